/*
 * Supplies what item adapters have in common: the value kind and size, the ID lookup, font record
 * conversion and the ANSI text calls. The typed reads and writes of integers, wide texts and fonts
 * refuse here, so a subclass overrides just the ones its items support. The ANSI and pointer forms
 * of text run on top of GetTextW and SetTextW, and GetItemInfo tells them through TextCapacity
 * whether the item is a text and how long it may be. An adapter that overrides these three
 * therefore gets the other text calls without further code.
 */
#include "framework/items/adapters/ddm_adapter.h"

#include <algorithm>
#include <cstring>

#include "framework/base/text_helpers.h"
#include "framework/items/device_model_mgr_ddm.h"

namespace Zqpf {

void FontWToA(const LOGFONTW& wide, LOGFONTA& ansi) {
    // Both record forms have the same layout up to the face name, so the head is copied as bytes;
    // the name differs in character width and has to be converted.
    std::memcpy(&ansi, &wide, kFontRecordHead);
    std::u16string face;
    for (int i = 0; i < LF_FACESIZE && wide.lfFaceName[i] != 0; ++i) face += wide.lfFaceName[i];
    const std::string narrow = WideToAnsi(face);
    std::memset(ansi.lfFaceName, 0, sizeof(ansi.lfFaceName));
    // One place is kept for the terminator: at most 31 characters are copied, and the zero fill
    // above ends the name.
    const size_t count = std::min<size_t>(narrow.size(), LF_FACESIZE - 1);
    std::memcpy(ansi.lfFaceName, narrow.data(), count);
}

void FontAToW(const LOGFONTA& ansi, LOGFONTW& wide) {
    std::memcpy(&wide, &ansi, kFontRecordHead);
    const std::string narrow(ansi.lfFaceName, strnlen(ansi.lfFaceName, LF_FACESIZE));
    const std::u16string face = AnsiToWide(narrow);
    std::memset(wide.lfFaceName, 0, sizeof(wide.lfFaceName));
    const size_t count = std::min<size_t>(face.size(), LF_FACESIZE - 1);
    std::copy_n(face.begin(), count, wide.lfFaceName);
}

CDdmAdapter::CDdmAdapter(CDeviceModelMgrDdm* owner, LONG dataType, DWORD sizeArg)
    : m_owner(owner), m_dataType(dataType) {
    switch (dataType) {
        case kDdmOptionChoice:
        case kDdmInteger:
            m_valueKind = kDdmKindInt;
            m_valueSize = 4;
            break;
        case kDdmText:
            m_valueKind = kDdmKindText;
            // The argument counts bytes of two-byte characters: 64 gives a capacity of 32, which
            // GetItemInfo turns back into 64.
            m_valueSize = sizeArg / 2;
            break;
        case kDdmFont:
            m_valueKind = kDdmKindFont;
            m_valueSize = kFontRecordA;
            break;
        case kDdmPerItem:
            break;  // the subclass answers per item
        default:
            m_valueSize = 0;
            break;
    }
}

CDdmAdapter::~CDdmAdapter() = default;

// The list is asked for anew on each call, so an adapter whose IDs depend on the model's options
// answers for their present state.
bool CDdmAdapter::HasItem(WORD itemId) {
    std::vector<WORD> ids;
    GetItemIds(ids);
    return std::find(ids.begin(), ids.end(), itemId) != ids.end();
}

HRESULT CDdmAdapter::SetInt(DEVMODEW*, DWORD, WORD, LONG) { return E_FAIL; }
HRESULT CDdmAdapter::GetInt(DEVMODEW*, DWORD, WORD, LONG*) { return E_FAIL; }

bool CDdmAdapter::TextCapacity(WORD itemId, DWORD* capacity) {
    std::string feature;
    LONG dataType = -1;
    DWORD byteSize = 0;
    // This is a virtual call, so an adapter with several kinds of items can give each its own type
    // and size. The base answer ignores the item ID and does not tell whether the item is served.
    if (GetItemInfo(itemId, feature, &dataType, &byteSize) != S_OK) return false;
    if (dataType != kDdmText) return false;
    *capacity = byteSize / 2;
    return true;
}

HRESULT CDdmAdapter::SetTextA(DEVMODEW* dm, DWORD size, WORD itemId, const char* text,
                              DWORD length) {
    DWORD capacity = 0;
    if (!TextCapacity(itemId, &capacity)) return E_FAIL;
    // The stated length is compared, not the text's own: with a capacity of 32, a length of 40 is
    // refused even for a text of three characters.
    if (text == nullptr || length > capacity) return E_FAIL;
    // The text ends at its terminating zero, but never beyond the length the
    // caller vouches for: an escape record's entry need not be terminated.
    const std::string narrow(text, strnlen(text, length));
    const std::u16string wide = AnsiToWide(narrow);
    return SetTextW(dm, size, itemId, wide.c_str());
}

HRESULT CDdmAdapter::GetTextWPointer(DEVMODEW* dm, DWORD size, WORD itemId, const WCHAR** text) {
    DWORD capacity = 0;
    if (!TextCapacity(itemId, &capacity) || text == nullptr) return E_FAIL;
    // The text is moved from here into a std::set, which does not move its elements on later
    // inserts; an equal text reuses the stored copy.
    std::u16string value;
    const HRESULT hr = GetTextW(dm, size, itemId, value);
    if (hr != S_OK) return hr;
    // Every distinct text stays for the adapter's lifetime, so callers may
    // keep the pointer.
    const auto stored = m_returnedTexts.insert(std::move(value)).first;
    *text = stored->c_str();
    return S_OK;
}

HRESULT CDdmAdapter::GetTextA(DEVMODEW* dm, DWORD size, WORD itemId, char* buffer, DWORD* length) {
    DWORD capacity = 0;
    if (!TextCapacity(itemId, &capacity) || length == nullptr) return E_FAIL;
    // A short length doubles as a size query: a length of 0 for a capacity of 32 fails but leaves
    // 32 in it. It comes before the buffer test, so a null buffer may be used to ask.
    if (*length < capacity) {
        *length = capacity;
        return E_FAIL;
    }
    if (buffer == nullptr) return E_FAIL;
    std::u16string value;
    const HRESULT hr = GetTextW(dm, size, itemId, value);
    if (hr != S_OK) return hr;
    const std::string narrow = WideToAnsi(value);
    // A length of 0 gets this far only when the capacity is 0 too; the subtraction below would
    // then wrap to a huge count.
    if (*length == 0) return E_FAIL;
    const size_t count = std::min<size_t>(narrow.size(), *length - 1);
    std::memcpy(buffer, narrow.data(), count);
    buffer[count] = '\0';
    // A text that did not convert at all leaves nothing to hand back.
    if (count == 0 && !value.empty()) return E_FAIL;
    return S_OK;
}

HRESULT CDdmAdapter::SetFontW(WORD, const LOGFONTW&) { return E_FAIL; }
HRESULT CDdmAdapter::SetFontA(WORD, const LOGFONTA&) { return E_FAIL; }
HRESULT CDdmAdapter::GetFontW(WORD, LOGFONTW*) { return E_FAIL; }
HRESULT CDdmAdapter::GetFontA(WORD, LOGFONTA*) { return E_FAIL; }

DWORD CDdmAdapter::GetValueSize(WORD, LONG* kind) {
    if (kind != nullptr) *kind = m_valueKind;
    return m_valueSize;
}

bool CDdmAdapter::GetValueList(WORD, std::vector<LONG>&) { return false; }
HRESULT CDdmAdapter::GetTextW(DEVMODEW*, DWORD, WORD, std::u16string&) { return E_FAIL; }
HRESULT CDdmAdapter::SetTextW(DEVMODEW*, DWORD, WORD, const WCHAR*) { return E_FAIL; }

HRESULT CDdmAdapter::GetItemInfo(WORD, std::string& feature, LONG* dataType, DWORD* byteSize) {
    feature.clear();
    if (dataType != nullptr) *dataType = m_dataType;
    if (byteSize != nullptr) *byteSize = m_dataType == kDdmText ? m_valueSize * 2 : m_valueSize;
    return S_OK;
}

bool CDdmAdapter::IsOptionAvailable(const std::string& feature, const std::string& option) {
    if (m_owner == nullptr) return false;
    std::vector<std::string> options;
    if (m_owner->GetOptionNameList(feature, options, 0) != S_OK) return false;
    return std::find(options.begin(), options.end(), option) != options.end();
}

}  // namespace Zqpf
