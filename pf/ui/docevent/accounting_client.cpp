#include "ui/docevent/accounting_client.h"

#include <cstdio>
#include <cstring>

#include "framework/base/system/addin_library.h"
#include "framework/devicemodel/features/feature_kinds.h"
#include "framework/jobcontrol/header_items/jcl_account_predicates.h"
#include "framework/jobcontrol/header_items/jcl_identity_items.h"
#include "platform/library.h"
#include "platform/nls.h"

namespace Zqpf {

namespace {

// The three fields, in the order the tool learns them, with their flag
// words (bit 0x10 adds no attribute of its own).
struct FieldRule {
    const char* name;
    DWORD flags;
    DWORD minLength;
    DWORD maxLength;
};
constexpr FieldRule kFieldRules[] = {
    {"UserID", 0x31, 1, 32},
    {"Password", 0x2, 4, 12},
    {"AccountID", 0x12, 0, 32},
};
// The field names as a multi-string (the literal adds the closing NUL).
constexpr char kFieldNames[] = "UserID\0Password\0AccountID\0";

// A byte buffer that is zeroed however the function that holds it ends,
// because it may hold a password.
template <size_t N>
struct WipedBytes {
    char bytes[N] = {};
    WipedBytes() = default;
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() { WipeAccountCopy(bytes, N); }
};

// The parsed answer holds the password as well.
struct WipedPairs {
    Zqps::CMultiSzPairA pairs{'='};
    WipedPairs() = default;
    WipedPairs(const WipedPairs&) = delete;
    WipedPairs& operator=(const WipedPairs&) = delete;
    ~WipedPairs() {
        WipeAccountCopy(const_cast<char*>(pairs.Buffer()), Zqps::CMultiSzA::kCapacity);
    }
};

// The value of one field in the parsed answer: the text behind "<name>="
// at the start of one of its strings.  Only the start counts: a name that a
// user typed inside another field's value (a user ID "Password", an account
// given as "UserID=x") must neither hide the real answer nor stand in for it.
const char* FieldValue(const Zqps::CMultiSzPairA& pairs, const char* name) {
    const size_t nameLength = std::strlen(name);
    const char* const end = pairs.Buffer() + pairs.UsedBytes();
    // The list holds whole terminated strings up to its end.
    for (const char* at = pairs.Buffer(); at < end; at += std::strlen(at) + 1) {
        if (std::strncmp(at, name, nameLength) == 0 && at[nameLength] == pairs.Separator())
            return at + nameLength + 1;
    }
    return nullptr;
}

// The language identifier of the add-in's texts: string 8308 of the add-in
// library read as a decimal number (leading blanks, then digits up to the
// first other character); 0 when there is no library, no string or no
// number, or the number does not fit.
std::int32_t AddinLanguageId() {
    const HMODULE addin = GetAddinLibrary();
    // A null module would make LoadStringW read the program's own strings.
    if (addin == nullptr) return 0;
    WCHAR text[kToolLanguageIdChars] = {};
    if (LoadStringW(addin, kToolLanguageIdString, text, kToolLanguageIdChars) <= 0) return 0;
    const WCHAR* at = text;
    while (*at == u' ' || *at == u'\t') ++at;
    std::int64_t value = 0;
    for (; *at >= u'0' && *at <= u'9'; ++at) {
        value = value * 10 + (*at - u'0');
        if (value > INT32_MAX) return 0;
    }
    return static_cast<std::int32_t>(value);
}

// Copies an answer of the tool, converted from the ANSI code page, whole
// into a field of `capacity` characters (terminator included).  A value
// that is missing, too long (more than capacity - 1 bytes) or not valid in
// the code page leaves the field as it was.
void CopyAnswer(const char* value, WCHAR* field, size_t capacity) {
    if (value == nullptr) return;
    const size_t length = strnlen(value, capacity);
    if (length + 1 > capacity) return;
    WCHAR wide[kToolUserIdChars] = {};
    static_assert(kToolUserIdChars >= kToolPasswordChars &&
                  kToolUserIdChars >= kToolAccountIdChars);
    int units = 0;
    if (length > 0) {
        units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, value, static_cast<int>(length),
                                    wide, static_cast<int>(capacity - 1));
        if (units <= 0) {
            WipeAccountCopy(wide, sizeof(wide));
            return;
        }
    }
    // The whole field is rewritten, so that no character of an earlier value
    // stays behind the terminator.
    WipeAccountCopy(field, capacity * sizeof(WCHAR));
    std::memcpy(field, wide, static_cast<size_t>(units) * sizeof(WCHAR));
    WipeAccountCopy(wide, sizeof(wide));
}

// Stores the password in its scrambled Base64 form.  Missing, longer than
// the plain field would take, failing the scrambler or giving Base64 text
// that does not fit the field (a password of more than 12 bytes, which the
// tool was told not to accept): the field stays as it was.
void StoreScrambledPassword(const char* value, WCHAR* field) {
    if (value == nullptr) return;
    const size_t length = strnlen(value, kToolPasswordChars);
    if (length + 1 > kToolPasswordChars) return;
    if (length == 0) {
        WipeAccountCopy(field, kToolPasswordChars * sizeof(WCHAR));
        return;
    }
    WipedBytes<kSecretTextBufferBytes> plain;
    std::memcpy(plain.bytes, value, length);
    WipedBytes<kSecretTextBufferBytes> encoded;
    if (ScrambleSecretText(plain.bytes, encoded.bytes) != 1) return;
    const size_t encodedLength = strnlen(encoded.bytes, kSecretTextBufferBytes);
    if (encodedLength + 1 > kToolPasswordChars) return;
    WipeAccountCopy(field, kToolPasswordChars * sizeof(WCHAR));
    // Base64 text is plain ASCII.
    for (size_t i = 0; i < encodedLength; ++i)
        field[i] = static_cast<WCHAR>(static_cast<unsigned char>(encoded.bytes[i]));
}

}  // namespace

bool BuildAccountFieldAttributes(DWORD flags, DWORD minLength, DWORD maxLength,
                                 Zqps::CMultiSzA& list) {
    list = Zqps::CMultiSzA();
    const char* range = nullptr;
    if ((flags & kFieldCodeDoubleByte) != 0)
        range = "CodeRange=0x20-0x7e,0xa1-0xdf,0x8140-0xfcfc";
    else if ((flags & kFieldCodeHighBytes) != 0)
        range = "CodeRange=0xa0-0xff";
    else if ((flags & kFieldCodeAscii) != 0)
        range = "CodeRange=0x20-0x7e";
    else if ((flags & kFieldCodeDigits) != 0)
        range = "CodeRange=0x30-0x39";
    if (range != nullptr && !list.Add(range)) return false;
    char length[48];
    std::snprintf(length, sizeof(length), "ValidLength=%u-%u", static_cast<unsigned>(minLength),
                  static_cast<unsigned>(maxLength));
    if (!list.Add(length)) return false;
    return list.Add((flags & kFieldNotEmpty) != 0 ? "NullValid=False" : "NullValid=True");
}

bool CAccountingToolClient::AcquireAccountInfo(HWND parent, bool* cancelled) {
    if (cancelled != nullptr) *cancelled = false;
    tool = nullptr;
    bool filled = false;
    if (account != nullptr) {
        void* made = nullptr;
        const HRESULT hr = CoCreateInstance(kAccountingToolClsid, nullptr, CLSCTX_INPROC_SERVER,
                                            kAccountingToolIid, &made);
        if (SUCCEEDED(hr) && made != nullptr) {
            tool = static_cast<IAccountingTool*>(made);
            filled = QueryAccountFields(parent, cancelled);
            tool->Release();
            tool = nullptr;
        }
    }
    // Balances the caller's CoInitialize, whatever happened above.
    CoUninitialize();
    return filled;
}

bool CAccountingToolClient::QueryAccountFields(HWND parent, bool* cancelled) {
    if (cancelled != nullptr) *cancelled = false;
    if (tool == nullptr || account == nullptr) return false;

    // Only for its strings; whether it has its entry does not matter here.
    LoadAddinLibrary();
    tool->SetLanguageId(AddinLanguageId());

    Zqps::CMultiSzA attributes;
    for (const FieldRule& rule : kFieldRules) {
        if (!BuildAccountFieldAttributes(rule.flags, rule.minLength, rule.maxLength, attributes))
            return false;
        if (tool->DefineField(rule.name, attributes.Buffer()) != 0) return false;
    }

    // Two bytes behind what the tool may write stay zero, so the answer is
    // a terminated multi-string whatever the tool leaves in the buffer.
    WipedBytes<kToolAnswerBytes + 2> answer;
    const LONG result = tool->QueryFields(parent, kFieldNames, answer.bytes, kToolAnswerBytes);
    if (result == kAccountingToolCancelled && cancelled != nullptr) *cancelled = true;
    if (result != kAccountingToolOk) return false;
    answer.bytes[kToolAnswerBytes] = '\0';
    answer.bytes[kToolAnswerBytes + 1] = '\0';

    WipedPairs parsed;
    parsed.pairs.Assign(answer.bytes);
    CopyAnswer(FieldValue(parsed.pairs, "UserID"), account->userId, kToolUserIdChars);
    CopyAnswer(FieldValue(parsed.pairs, "AccountID"), account->accountId, kToolAccountIdChars);
    if (scramblePassword)
        StoreScrambledPassword(FieldValue(parsed.pairs, "Password"), account->password);
    else
        CopyAnswer(FieldValue(parsed.pairs, "Password"), account->password, kToolPasswordChars);
    return true;
}

}  // namespace Zqpf
