// The client of the accounting tool: an in-process COM server of the
// printer's maker, installed apart from the driver, that prompts the user
// for the user ID, password and account ID of a job in a window of its own.
// When "AccountingSystem" is "UseTool" the start-of-document prompts and the
// form registration ask it for the three values through this client.
//
// The tool is outside input.  Its answer buffer is kept terminated whatever
// it writes, a field's answer is taken only from a string that starts with
// the field's name, every value is measured against its field before it is
// copied, and a value that does not fit leaves the field as it was.  The password
// passes through the keyed scrambler and Base64 before it reaches the
// record, and every working copy of it is zeroed before the buffers go.
// Nothing of the answers is logged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/base/multi_sz.h"
#include "platform/com.h"
#include "platform/types.h"
#include "platform/window.h"

namespace Zqpf {

// The tool's interface, made for class kAccountingToolClsid with id
// kAccountingToolIid (the ids the device model's installation probe asks
// for, framework/devicemodel/features/feature_kinds.h).  Only the positions of the operations in its table
// are fixed (a replacement tool keeps them): 3 SetLanguageId, 5 DefineField,
// 6 QueryFields after the three of IUnknown.
struct IAccountingTool : IUnknown {
    // The language of the tool's prompt texts; the result is not used.
    virtual LONG SetLanguageId(std::int32_t languageId) = 0;
    // Position 4: the client never calls it.
    virtual LONG Reserved4() = 0;
    // Describes one field: its name and its attributes as a narrow
    // multi-string ("CodeRange=...", "ValidLength=min-max", "NullValid=...").
    // 0 when the tool accepts it.
    virtual LONG DefineField(const char* fieldName, const char* attributes) = 0;
    // Prompts the user for the fields named by the multi-string and writes
    // the answers into `answer` (at most `answerSize` bytes) as a multi-string
    // of "name=value" strings.  0 success, 1 cancelled by the user, any other
    // value a failure.
    virtual LONG QueryFields(HWND parent, const char* fieldNames, char* answer,
                             DWORD answerSize) = 0;

  protected:
    ~IAccountingTool() = default;
};

// What QueryFields answers.
constexpr LONG kAccountingToolOk = 0;
constexpr LONG kAccountingToolCancelled = 1;

// Capacities of the account fields in characters, terminator included.
constexpr size_t kToolUserIdChars = 33;
constexpr size_t kToolPasswordChars = 17;
constexpr size_t kToolAccountIdChars = 33;

// The caller's account record that the client fills: UTF-16 texts, each
// terminated within its field.  The password is the plain text or, when the
// client scrambles, the Base64 text of the scrambled bytes.
struct ToolAccountRecord {
    WCHAR userId[kToolUserIdChars];
    WCHAR password[kToolPasswordChars];
    WCHAR accountId[kToolAccountIdChars];
};
static_assert(sizeof(ToolAccountRecord) == 166);
static_assert(offsetof(ToolAccountRecord, password) == 66);
static_assert(offsetof(ToolAccountRecord, accountId) == 100);

// Bytes of the answer buffer given to the tool.
constexpr DWORD kToolAnswerBytes = 1024;
// The string of the add-in library that holds the language identifier of
// the user-interface texts, and the characters read of it.
constexpr UINT kToolLanguageIdString = 8308;
constexpr int kToolLanguageIdChars = 1024;

// Flags of a field's attribute list: the first code-range flag set, in the
// order 0x1, 0x4, 0x2, 0x8, picks the code range; 0x20 forbids an empty value.
constexpr DWORD kFieldCodeDoubleByte = 0x1;
constexpr DWORD kFieldCodeAscii = 0x2;
constexpr DWORD kFieldCodeHighBytes = 0x4;
constexpr DWORD kFieldCodeDigits = 0x8;
constexpr DWORD kFieldNotEmpty = 0x20;

// The caller's record: a plain record that the caller fills and keeps; the
// client has no state beyond it.
struct CAccountingToolClient {
    // Store the password in its scrambled Base64 form (both callers set it).
    bool scramblePassword = false;
    // Receives the three values; not owned.
    ToolAccountRecord* account = nullptr;
    // The tool's object while AcquireAccountInfo runs, null otherwise.
    IAccountingTool* tool = nullptr;

    // Makes the tool's object, runs QueryAccountFields with it and releases
    // it.  Ends with one CoUninitialize on every path, balancing the caller's
    // CoInitialize.  True when the record was filled; false with *cancelled
    // set when the user cancelled in the tool; false otherwise for any other
    // failure (the tool missing among them).  *cancelled starts false.
    bool AcquireAccountInfo(HWND parent, bool* cancelled);

    // The dialogue with `tool`: the language of its texts, the three field
    // descriptions, the prompt and the copy of the answers.  Answers missing
    // or too long for their field leave that field as it was and still
    // succeed.
    bool QueryAccountFields(HWND parent, bool* cancelled);
};

// Builds a field's attribute list into the (emptied) list: the code range
// when a code-range flag is set, "ValidLength=<min>-<max>", then the
// empty-value rule.  False when a string does not fit.
bool BuildAccountFieldAttributes(DWORD flags, DWORD minLength, DWORD maxLength,
                                 Zqps::CMultiSzA& list);

}  // namespace Zqpf
