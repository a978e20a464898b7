// The adapter base of the numbered setting items.  An item is a 16-bit item
// ID with a typed value (a 32-bit integer, a text or a font record); one
// adapter serves one or more items and converts between the item value and
// the place where the setting really lives (a DEVMODE field, a feature
// option, a description attribute or another item).  Every operation takes
// the item ID, so that one adapter can serve several items.  Results are 0
// for success or E_FAIL.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/devmode.h"
#include "platform/logfont.h"
#include "platform/types.h"

namespace Zqpf {

class CDeviceModelMgrDdm;

// Data types of an adapter (the constructor argument and what GetItemInfo
// reports).
constexpr LONG kDdmOptionChoice = 0;
constexpr LONG kDdmInteger = 1;
constexpr LONG kDdmText = 2;
constexpr LONG kDdmFont = 3;
constexpr LONG kDdmPerItem = 4;

// Value kinds (what GetValueSize reports).
constexpr LONG kDdmKindInt = 0;
constexpr LONG kDdmKindText = 1;
constexpr LONG kDdmKindFont = 2;

// Bytes of the two font-record forms.
constexpr DWORD kFontRecordA = 60;
constexpr DWORD kFontRecordW = 92;
// The leading part both forms share: five integers and eight bytes.
constexpr DWORD kFontRecordHead = 28;

static_assert(sizeof(LOGFONTA) == kFontRecordA);
static_assert(sizeof(LOGFONTW) == kFontRecordW);

// Copies the head and converts the face name through the system ANSI code
// page, at most 32 characters with the terminating zero.  A face name
// without a terminator within its 32 characters is read no further.
void FontWToA(const LOGFONTW& wide, LOGFONTA& ansi);
void FontAToW(const LOGFONTA& ansi, LOGFONTW& wide);

class CDdmAdapter {
  public:
    // The data type decides the value kind and size: option choice and
    // integer are 4-byte integers (the size argument is ignored), text
    // holds sizeArg / 2 characters (sizeArg is the byte size of the wide
    // text), a font record reports 60; data type 4 leaves both to the
    // subclass.
    CDdmAdapter(CDeviceModelMgrDdm* owner, LONG dataType, DWORD sizeArg);
    CDdmAdapter(const CDdmAdapter&) = delete;
    CDdmAdapter& operator=(const CDdmAdapter&) = delete;
    virtual ~CDdmAdapter();

    virtual bool HasItem(WORD itemId);
    virtual HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value);
    virtual HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value);
    // Text operations of the ANSI form; they serve items whose data type is
    // 2 and go through the wide operations.
    virtual HRESULT SetTextA(DEVMODEW* dm, DWORD size, WORD itemId, const char* text, DWORD length);
    // The pointer stays valid as long as the adapter.
    virtual HRESULT GetTextWPointer(DEVMODEW* dm, DWORD size, WORD itemId, const WCHAR** text);
    virtual HRESULT GetTextA(DEVMODEW* dm, DWORD size, WORD itemId, char* buffer, DWORD* length);
    virtual HRESULT SetFontW(WORD itemId, const LOGFONTW& font);
    virtual HRESULT SetFontA(WORD itemId, const LOGFONTA& font);
    virtual HRESULT GetFontW(WORD itemId, LOGFONTW* font);
    virtual HRESULT GetFontA(WORD itemId, LOGFONTA* font);
    // Appends the served IDs in the adapter's own order.
    virtual void GetItemIds(std::vector<WORD>& ids) = 0;
    virtual DWORD GetValueSize(WORD itemId, LONG* kind);
    virtual bool GetValueList(WORD itemId, std::vector<LONG>& values);
    virtual HRESULT GetTextW(DEVMODEW* dm, DWORD size, WORD itemId, std::u16string& text);
    virtual HRESULT SetTextW(DEVMODEW* dm, DWORD size, WORD itemId, const WCHAR* text);
    // Keyword (empty in the base), data type, and byte size (wide bytes for
    // text); always succeeds.
    virtual HRESULT GetItemInfo(WORD itemId, std::string& feature, LONG* dataType, DWORD* byteSize);
    // True when the feature's option list could be read and holds the
    // option (exact comparison).
    virtual bool IsOptionAvailable(const std::string& feature, const std::string& option);
    // The class name, for diagnostics and for checking which adapters a
    // manager holds.
    virtual const char* Name() const = 0;

    CDeviceModelMgrDdm* Owner() const { return m_owner; }

  protected:
    // Capacity in characters of a text item from GetItemInfo; false when the
    // item is not a text item.
    bool TextCapacity(WORD itemId, DWORD* capacity);

    CDeviceModelMgrDdm* m_owner;
    std::set<std::u16string> m_returnedTexts;
    LONG m_dataType;
    DWORD m_valueSize = 0;
    LONG m_valueKind = 0;
};

}  // namespace Zqpf
