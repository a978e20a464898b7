/*
 * Keeps named sets of watermark settings in the registry and moves them between there and a data
 * manager. The table kStoredValues drives Save, Apply and IsModified, with ReadCurrent and
 * ReadStored bringing both sides into one form, CurrentValue. EnumNames rebuilds the user's list
 * from the sub keys and their Order; Contains and Delete rest on it, and through Contains so do
 * Save, Apply and IsModified. A lock guards the set of catalogues, but not the registry work of a
 * catalogue.
 */
#include "ui/watermark/watermark_userdef.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "framework/base/description/device_description.h"
#include "framework/base/text_helpers.h"
#include "platform/logfont.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "ui/watermark/watermark_predef.h"

namespace Zqpf {

namespace {

// How each stored value is taken from its setting.
enum class ValueKind { Narrow, Wide, Font, Number };

// Watermarks stored before a row was added to kStoredValues lack its value, so IsModified reports
// them as changed until a save writes it.
struct StoredValue {
    const char* setting;
    const char16_t* value;
    ValueKind kind;
};

// The values of a watermark's sub key, in the order they are written,
// applied and compared.
constexpr StoredValue kStoredValues[] = {
    {"wmType", u"wmType", ValueKind::Narrow},
    {"wmText", u"wmText", ValueKind::Wide},
    {"wmBitmap", u"wmBitmap", ValueKind::Wide},
    {"wmTimeFormat", u"wmTimeFormat", ValueKind::Narrow},
    {"wmLogfont", u"wmLogfont", ValueKind::Font},
    {"wmColor", u"wmColor", ValueKind::Number},
    {"wmAngle", u"wmAngle", ValueKind::Number},
    {"wmDensity", u"wmDensity", ValueKind::Number},
    {"wmScale", u"wmScale", ValueKind::Number},
    {"wmPosition", u"wmPosition", ValueKind::Narrow},
    {"wmHorizontal", u"wmHorizontal", ValueKind::Number},
    {"wmVertical", u"wmVertical", ValueKind::Number},
    {"wmRepeatOnWholePage", u"wmRepeatOnWholePage", ValueKind::Narrow},
    {"wmBorder", u"wmBorder", ValueKind::Narrow},
};

constexpr char16_t kOrder[] = u"Order";
// A registry key name holds at most this many characters.
constexpr DWORD kMaxKeyName = 255;

// The current value of a setting in the form it is stored in.
struct CurrentValue {
    bool ok = false;
    std::u16string text;
    BYTE font[sizeof(LOGFONTW)] = {};
    DWORD number = 0;
};

CurrentValue ReadCurrent(IDataMgr* dataMgr, const StoredValue& v) {
    CurrentValue c;
    switch (v.kind) {
        case ValueKind::Narrow: {
            std::string option;
            c.ok = dataMgr->GetOptionString(v.setting, option) == S_OK;
            c.text = Utf8ToWide(option);
            break;
        }
        case ValueKind::Wide:
            c.ok = dataMgr->GetOptionW(v.setting, c.text) == S_OK;
            break;
        case ValueKind::Font: {
            DWORD size = sizeof c.font;
            c.ok = dataMgr->GetOptionBinary(v.setting, c.font, &size) == S_OK;
            break;
        }
        case ValueKind::Number: {
            LONG value = 0;
            c.ok = dataMgr->GetOptionInt(v.setting, &value) == S_OK;
            // The cast keeps the bits of a negative number: an angle of -45 is stored as
            // 4294967251, and the opposite cast in Apply gives -45 again.
            c.number = static_cast<DWORD>(value);
            break;
        }
    }
    return c;
}

// The stored value; a font longer than the record's 92 bytes is refused.
CurrentValue ReadStored(CCurrentUserRegAccess& access, const StoredValue& v, DWORD& fontBytes) {
    CurrentValue s;
    switch (v.kind) {
        case ValueKind::Narrow:
        case ValueKind::Wide:
            s.ok = access.ReadString(v.value, s.text);
            break;
        case ValueKind::Font:
            fontBytes = sizeof s.font;
            s.ok = access.ReadBinary(v.value, s.font, fontBytes);
            break;
        case ValueKind::Number:
            s.ok = access.ReadDword(v.value, s.number);
            break;
    }
    return s;
}

// Folds only A to Z, which is enough for hexadecimal digits: 004a and 004A name the same key. The
// sizes are compared first because std::equal walks b for as long as a lasts.
bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               const auto lower = [](char16_t c) {
                   return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Save, Delete and DeleteKey refuse other names. At the limit, 63 units give 252 hexadecimal
// digits; 64 would give 256, one more than a key name holds.
bool UsableName(const std::u16string& name) {
    return !name.empty() && name.size() <= kMaxUserWatermarkName;
}

std::mutex& InstanceLock() {
    static std::mutex lock;
    return lock;
}
// Both members are read and changed under InstanceLock. latest points to an object that byKey
// owns, so the two have to be cleared together.
struct UserDefInstances {
    std::map<std::u16string, std::unique_ptr<CWaterMarkUserDef>> byKey;
    CWaterMarkUserDef* latest = nullptr;
};
UserDefInstances& Instances() {
    // Destroyed with the process's other statics.
    static UserDefInstances instances;
    return instances;
}

}  // namespace

CWaterMarkUserDef::CWaterMarkUserDef(IDataMgr* dataMgr)
    : CWaterMarkUserDef(dataMgr, StoreKeyOf(dataMgr)) {}

std::u16string CWaterMarkUserDef::StoreKeyOf(IDataMgr* dataMgr) {
    return GetUserSettingsRegistryKeyOf(WatermarkDescriptionOf(dataMgr)) + u"\\WaterMark";
}

CWaterMarkUserDef::CWaterMarkUserDef(IDataMgr* dataMgr, std::u16string keyPath)
    : m_dataMgr(dataMgr), m_keyPath(std::move(keyPath)) {}

CWaterMarkUserDef* CWaterMarkUserDef::GetInstance(IDataMgr* dataMgr) {
    // The key is found before the lock: finding it may load the description.
    const std::u16string key = dataMgr != nullptr ? StoreKeyOf(dataMgr) : std::u16string();
    std::lock_guard<std::mutex> lock(InstanceLock());
    UserDefInstances& instances = Instances();
    if (dataMgr == nullptr) return instances.latest;
    // A new key gets an empty slot, which the next line fills. A known key keeps its first
    // catalogue even for a different data manager; Save, Apply and IsModified work on the one
    // passed to them.
    std::unique_ptr<CWaterMarkUserDef>& slot = instances.byKey[key];
    if (!slot) slot = std::make_unique<CWaterMarkUserDef>(dataMgr, key);
    instances.latest = slot.get();
    return slot.get();
}

void CWaterMarkUserDef::DestroyInstanceForTests() {
    std::lock_guard<std::mutex> lock(InstanceLock());
    Instances().byKey.clear();
    Instances().latest = nullptr;
}

// The hexadecimal form lets a name contain a backslash, which would otherwise split the path into
// two keys. "AB" becomes 00410042.
CCurrentUserRegAccess CWaterMarkUserDef::Access(const std::u16string& name) const {
    return CCurrentUserRegAccess(m_keyPath + u"\\" + WideToHexText(name));
}

// The empty name is refused first because EnumNames leaves empty entries for places that no sub
// key holds, and std::find would match one of them. After a failed enumeration, the names found so
// far are searched.
bool CWaterMarkUserDef::Contains(const std::u16string& name) {
    if (name.empty()) return false;
    std::vector<std::u16string> names;
    EnumNames(names);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Counts sub keys without decoding them, so those that EnumNames passes over count as well, also
// towards the limit in Save.
DWORD CWaterMarkUserDef::GetCount() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, m_keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD count = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        count = 0;
    }
    RegCloseKey(key);
    return count;
}

DWORD CWaterMarkUserDef::GetMaxCount(IDataMgr* dataMgr) {
    std::vector<std::string> options;
    if (dataMgr != nullptr) dataMgr->GetOptionNameList("Watermark", options, 0);
    // Unsigned on purpose: a list without options sets no limit.
    return static_cast<DWORD>(options.size()) - 1u;
}

// Each name goes straight to the index its Order gives; nothing is sorted. Three sub keys with the
// orders 0, 2 and 2 give four entries: the name at 0, an empty one, the first name found for 2,
// and the other at the end. Callers have to expect empty entries. When the store does not open,
// names stays as it was passed in, so pass an empty vector.
HRESULT CWaterMarkUserDef::EnumNames(std::vector<std::u16string>& names) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, m_keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return S_OK;
    DWORD count = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return E_FAIL;
    }
    names.assign(count, std::u16string());
    std::vector<std::u16string> withoutPlace;
    HRESULT result = S_OK;
    for (DWORD i = 0; i < count; ++i) {
        char16_t buffer[kMaxKeyName + 1] = {};
        DWORD length = kMaxKeyName + 1;
        const LONG rc = RegEnumKeyExW(key, i, buffer, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) continue;  // too long to name a watermark
        if (rc != ERROR_SUCCESS) {
            result = E_FAIL;
            break;
        }
        const std::u16string subKey(buffer, std::min<DWORD>(length, kMaxKeyName));
        const std::u16string name = HexTextToWide(subKey);
        // A sub key that is not the exact hexadecimal form of a name (bad
        // digits, a length not a multiple of four, zero units) names no
        // watermark that could be applied or deleted: it is passed over.
        if (name.empty() || !SameIgnoringCase(WideToHexText(name), subKey)) continue;
        // A sub key without an order, or with a place another one holds,
        // goes last rather than taking the place from its holder.
        DWORD order = 0;
        const bool ordered =
            CCurrentUserRegAccess(m_keyPath + u"\\" + subKey).ReadDword(kOrder, order);
        if (ordered && order < count && names[order].empty()) {
            names[order] = name;
        } else {
            withoutPlace.push_back(name);
        }
    }
    RegCloseKey(key);
    names.insert(names.end(), withoutPlace.begin(), withoutPlace.end());
    return result;
}

// Removes this sub key alone and leaves the Order of the others as it is; Delete is the call that
// closes the gap.
HRESULT CWaterMarkUserDef::DeleteKey(const std::u16string& name) {
    if (!UsableName(name)) return E_FAIL;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, m_keyPath.c_str(), 0, KEY_ALL_ACCESS, &key) !=
        ERROR_SUCCESS) {
        return E_FAIL;
    }
    const LONG rc = RegDeleteKeyW(key, WideToHexText(name).c_str());
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT CWaterMarkUserDef::Delete(const std::u16string& name) {
    if (!UsableName(name)) return E_FAIL;
    std::vector<std::u16string> names;
    EnumNames(names);
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return E_FAIL;
    // The names behind the deleted one move up by one: with places 0, 1 and 2, deleting the second
    // turns 2 into 1.
    for (auto later = it + 1; later != names.end(); ++later) {
        if (later->empty()) continue;
        CCurrentUserRegAccess access = Access(*later);
        DWORD order = 0;
        // The test for 0 keeps the subtraction from wrapping to 4294967295. A sub key without an
        // Order gets none here.
        if (access.ReadDword(kOrder, order) && order > 0) access.WriteDword(kOrder, order - 1);
    }
    return DeleteKey(name);
}

HRESULT CWaterMarkUserDef::DeleteAll() {
    // RegDeleteTreeW reports an error when the key does not exist, so an empty or absent store is
    // answered with success beforehand.
    if (GetCount() == 0) return S_OK;
    return RegDeleteTreeW(HKEY_CURRENT_USER, m_keyPath.c_str()) == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT CWaterMarkUserDef::Save(IDataMgr* dataMgr, const std::u16string& name) {
    if (dataMgr == nullptr || !UsableName(name)) return E_FAIL;
    CCurrentUserRegAccess access = Access(name);
    // A name already listed keeps its place and is not held to the limit. A new one takes the
    // number of sub keys as its place: with 0, 1 and 2 in use it gets 3. The limit is tested
    // before the first value is written.
    if (!Contains(name)) {
        const DWORD count = GetCount();
        if (count >= GetMaxCount(dataMgr)) return E_FAIL;
        if (!access.WriteDword(kOrder, count)) return E_FAIL;
    }
    for (const StoredValue& v : kStoredValues) {
        const CurrentValue c = ReadCurrent(dataMgr, v);
        // An unreadable setting leaves the value stored earlier under this name untouched, and
        // IsModified reports a difference while it stays unreadable.
        if (!c.ok) continue;
        switch (v.kind) {
            case ValueKind::Narrow:
            case ValueKind::Wide:
                access.WriteString(v.value, c.text);
                break;
            case ValueKind::Font:
                access.WriteBinary(v.value, c.font, sizeof c.font);
                break;
            case ValueKind::Number:
                access.WriteDword(v.value, c.number);
                break;
        }
    }
    return S_OK;
}

HRESULT CWaterMarkUserDef::Apply(IDataMgr* dataMgr, const std::u16string& name) {
    if (dataMgr == nullptr || !Contains(name)) return E_FAIL;
    std::string oldType;
    // Has to be read before the loop replaces wmType: the check at the end needs the old type to
    // tell a change to a bitmap from a bitmap that stays one.
    dataMgr->GetOptionString("wmType", oldType);
    dataMgr->SetOptionW("wmName", name);
    CCurrentUserRegAccess access = Access(name);
    for (const StoredValue& v : kStoredValues) {
        DWORD fontBytes = 0;
        const CurrentValue s = ReadStored(access, v, fontBytes);
        if (!s.ok) continue;
        switch (v.kind) {
            case ValueKind::Narrow:
                dataMgr->SetOptionString(v.setting, WideToUtf8(s.text));
                break;
            case ValueKind::Wide:
                dataMgr->SetOptionW(v.setting, s.text);
                break;
            case ValueKind::Font:
                // A shorter stored font is completed with zeros.
                dataMgr->SetOptionBinary(v.setting, s.font, sizeof s.font);
                break;
            case ValueKind::Number:
                dataMgr->SetOptionInt(v.setting, static_cast<LONG>(s.number));
                break;
        }
    }
    // On the PostScript path a bitmap cannot be drawn transparently over the
    // page: a watermark that becomes a bitmap goes behind it.
    std::string pdl, options, newType;
    // newType is read back from the data manager, so it is what the setting now holds even when no
    // wmType was stored. Going from one bitmap to another leaves "Transparency" as it is.
    if (dataMgr->GetOptionString("PDLKind", pdl) == S_OK && pdl == "PS" &&
        dataMgr->GetOptionString("WatermarkOptions", options) == S_OK &&
        options == "Transparency" && dataMgr->GetOptionString("wmType", newType) == S_OK &&
        newType != oldType && newType == "Bitmap") {
        dataMgr->SetOptionString("WatermarkOptions", "Background");
    }
    return S_OK;
}

bool CWaterMarkUserDef::IsModified(IDataMgr* dataMgr) {
    std::u16string name;
    if (dataMgr == nullptr || dataMgr->GetOptionW("wmName", name) != S_OK || !Contains(name))
        return false;
    CCurrentUserRegAccess access = Access(name);
    for (const StoredValue& v : kStoredValues) {
        DWORD fontBytes = 0;
        const CurrentValue s = ReadStored(access, v, fontBytes);
        const CurrentValue c = ReadCurrent(dataMgr, v);
        if (!s.ok || !c.ok) return true;
        switch (v.kind) {
            case ValueKind::Narrow:
            case ValueKind::Wide:
                if (s.text != c.text) return true;
                break;
            case ValueKind::Font:
                // The comparison is bytewise, so differences behind the end of the face name count
                // too.
                if (std::memcmp(s.font, c.font, fontBytes) != 0) return true;
                break;
            case ValueKind::Number:
                if (s.number != c.number) return true;
                break;
        }
    }
    return false;
}

// Both branches refuse an empty wmName: Apply through Contains, Save through UsableName.
HRESULT CWaterMarkUserDef::Sync(IDataMgr* dataMgr, bool reload) {
    std::u16string name;
    if (dataMgr == nullptr || dataMgr->GetOptionW("wmName", name) != S_OK) return E_FAIL;
    return reload ? Apply(dataMgr, name) : Save(dataMgr, name);
}

}  // namespace Zqpf
