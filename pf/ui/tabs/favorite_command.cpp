/*
 * Keeps a printer's favourites in the current user's registry, one sub-key per favourite, named by
 * the hexadecimal text of its name. A stored favourite holds its place, perhaps a comment, and the
 * feature values that differ from the defaults; the values of a built-in one come from the option
 * attributes of "FavoriteDefaultList". Constructing a command creates or updates the store, fills
 * the savable feature list shared by all commands if it is empty, and removes stored secrets, so
 * the other methods find the store prepared. Writers go through IsWritable or checks of their own,
 * and the readers at the end work on the same keys.
 */
#include "ui/tabs/favorite_command.h"

#include <algorithm>
#include <map>
#include <set>

#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/persistence/current_user_reg_access.h"

namespace Zqpf {

namespace {

// The options of this feature are the built-in favourites. An option's display name is the
// favourite's name, and its "*<feature>:" attributes are the favourite's values.
constexpr char kDefaultList[] = "FavoriteDefaultList";
// Order and Comment lie in each favourite's own sub-key, next to its feature values; DriverVersion
// lies once in the key above them.
constexpr char16_t kOrder[] = u"Order";
constexpr char16_t kComment[] = u"Comment";
constexpr char16_t kDriverVersion[] = u"DriverVersion";

// Filled by the first command that finds it empty; lives until unload.
std::vector<std::string>& SavableList() {
    static std::vector<std::string> list;
    return list;
}

// Only A to Z are folded, which is enough for the hexadecimal digits that the sub-key names
// consist of.
char16_t LowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; }

// Registry names compare without case.
bool SameKeyName(const std::u16string& a, const std::u16string& b) {
    // Only the case of the hexadecimal digits is ignored, not that of the favourite's name:
    // "Draft" and "draft" have different character codes, so they are two favourites.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// The favourite name of a sub-key, empty when the sub-key is no favourite's
// (not four hexadecimal digits per unit, or a group of value 0).
std::u16string DecodeSubKey(const std::u16string& subKey) {
    std::u16string name = HexTextToWide(subKey);
    // Encoding the decoded name again must give the same text. This rejects keys that decode only
    // in part, and it accepts digits in either case.
    if (name.empty() || !SameKeyName(WideToHexText(name), subKey)) return {};
    return name;
}

std::u16string DecimalText(DWORD value) { return Utf8ToWide(std::to_string(value)); }

bool Contains(const std::vector<std::u16string>& list, const std::u16string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

bool IsSavableFavoriteFeature(const std::string& feature) {
    // The comparison is exact and anything not listed passes, so a new feature counts as savable
    // here until its name is added.
    static const char* const kNever[] = {"DocProp", "PrintPositionBitmap", "PJLOutputBin",
                                         "OpenAdvancedPaperSelection", "PageLayout_Poster"};
    for (const char* name : kNever) {
        if (feature == name) return false;
    }
    return true;
}

// ---- Construction --------------------------------------------------------------

CUICmd_Favorite::CUICmd_Favorite(IDataMgr* data) : CUICmd_DefaultBase(data, 1) {
    HANDLE printer = data != nullptr ? data->GetPrinterHandle() : nullptr;
    m_keyPath = GetFavoriteKeyPath(printer);
    if (!m_keyPath.empty()) {
        if (CCurrentUserRegAccess(m_keyPath).KeyExists()) {
            CheckFavoriteVersion(m_keyPath);
        } else {
            // The per-printer key is made marked, so that the purge of stale
            // printers recognises it later.
            std::u16string printerKey;
            if (GetPrinterUserKeyPath(printer, printerKey))
                EnsurePrinterUserKey(printer, printerKey);
            InitializeFavoriteKey(m_keyPath);
        }
    }
    // The list is built from the data of the first command that finds it empty and then serves
    // every later one. A command without data leaves it empty, so the next command tries again;
    // ResetSavableFeatureList forces the same rebuild.
    if (SavableList().empty()) FilterSavableFeatures(SavableList());
    DropStoredSecrets();
}

CUICmd_Favorite::~CUICmd_Favorite() = default;

void CUICmd_Favorite::DropStoredSecrets() {
    // Favourites an older driver saved may hold a secret in the clear: it is
    // never read back (secrets are not savable), and is taken out.
    if (m_data == nullptr || m_keyPath.empty()) return;
    std::vector<std::string> features;
    m_data->GetFeatureNameList(features);
    std::set<std::u16string> secrets;
    for (const std::string& feature : features)
        if (IsSecretFeature(feature)) secrets.insert(Utf8ToWide(feature));
    std::vector<std::u16string> subKeys;
    // Without secret features there is nothing to look for, so the sub-keys are not even
    // enumerated. This runs for every command constructed, and CFavoriteFromReg constructs one per
    // value read.
    if (secrets.empty() || !EnumFavoriteSubKeys(subKeys)) return;
    for (const std::u16string& subKey : subKeys) {
        CCurrentUserRegAccess key(m_keyPath + u"\\" + subKey);
        std::vector<std::u16string> names;
        if (!key.EnumValueNames(names)) continue;
        for (const std::u16string& name : names)
            if (secrets.count(name) != 0) key.DeleteValue(name);
    }
}

std::u16string CUICmd_Favorite::GetFavoriteKeyPath(HANDLE printer) {
    if (printer == nullptr) return {};
    return GetFavoritesKeyPath(printer);
}

bool CUICmd_Favorite::InitializeFavoriteKey(const std::u16string& keyPath) {
    if (keyPath.empty()) return false;
    CCurrentUserRegAccess key(keyPath);
    // An existing key is left alone, so the orders the user has arranged are never overwritten by
    // those of the built-in favourites.
    if (key.KeyExists()) return false;
    if (!key.WriteString(kDriverVersion, kFavoriteStoreVersion)) return false;
    std::vector<std::u16string> builtIn;
    GetDefaultFavoriteNames(builtIn);
    // The built-in favourites take the orders 0, 1, 2 and so on, in the order of the option list.
    // Only the order is written, since their values are read from the device model.
    for (DWORD i = 0; i < builtIn.size(); ++i) {
        if (!WriteOrder(builtIn[i], i)) return false;
    }
    return true;
}

bool CUICmd_Favorite::CheckFavoriteVersion(const std::u16string& keyPath) {
    if (keyPath.empty()) return false;
    CCurrentUserRegAccess key(keyPath);
    if (!key.KeyExists()) return false;
    std::u16string version;
    // A store with the current version is left as it is; everything below runs only when the
    // version is missing or different.
    if (key.ReadString(kDriverVersion, version) && version == kFavoriteStoreVersion) return true;

    std::vector<std::u16string> names;
    std::vector<std::u16string> builtIn;
    GetFavoriteNames(names);
    GetDefaultFavoriteNames(builtIn);
    std::vector<std::u16string> kept;
    for (const std::u16string& name : names) {
        // A favourite survives the update if it has a comment or is built in; any other is deleted
        // with all its values.
        if (HasComment(name) || Contains(builtIn, name)) {
            kept.push_back(name);
            continue;
        }
        // Returning here leaves the old version in place, so the next command starts the update
        // again. The new version is therefore written last, after all the other steps.
        if (!key.DeleteKey(WideToHexText(name))) return false;
    }
    // ReorderFavorites accepts only a list that names exactly the stored favourites, so the
    // deletions must come first. Built-in favourites the store lacks then follow: with two kept,
    // the first missing one gets order 2.
    ReorderFavorites(kept);
    DWORD next = static_cast<DWORD>(kept.size());
    for (const std::u16string& name : builtIn) {
        if (Contains(kept, name)) continue;
        if (!WriteOrder(name, next++)) return false;
    }
    return key.WriteString(kDriverVersion, kFavoriteStoreVersion);
}

void CUICmd_Favorite::FilterSavableFeatures(std::vector<std::string>& features) {
    features.clear();
    if (m_data == nullptr) return;
    m_data->GetFeatureNameList(features);
    RemoveInvocationFeatures(features);
    RemoveFeaturesWithoutData(features);
    FilterPrinterProperties(features);
    DropExternalFeatures(features);
    RemoveTemporaryFeatures(features);
    std::string pdl;
    // For this kind of driver the feature belongs in the list even if the filters above took it
    // out. The search keeps it from being listed twice.
    if (m_data->GetOptionString("PDLKind", pdl) == S_OK && pdl == "GWL" &&
        std::find(features.begin(), features.end(), "WarningDisplaying") == features.end()) {
        features.push_back("WarningDisplaying");
    }
    auto seal = std::find(features.begin(), features.end(), "Sealwise");
    if (seal != features.end()) features.erase(seal);
    // Secrets (passcodes, passwords) are never kept in a favourite, which
    // lies in the registry in the clear, as the exported file leaves them out.
    features.erase(std::remove_if(features.begin(), features.end(),
                                  [this](const std::string& f) { return IsSecretFeature(f); }),
                   features.end());
}

// A feature is secret when the first value of its "*Security:" attribute is "Encrypt". Without
// data the answer is false. The savable list, WriteFavoriteValue and DropStoredSecrets all rely on
// this one test.
bool CUICmd_Favorite::IsSecretFeature(const std::string& feature) const {
    std::vector<std::string> values;
    return m_data != nullptr &&
           m_data->GetFeatureDDAttribute(feature, "*Security:", values) == S_OK &&
           !values.empty() && values.front() == "Encrypt";
}

bool CUICmd_Favorite::IsPersistentFeature(const std::string& feature) {
    return feature == "Booklet" || CUICmd_DefaultBase::IsPersistentFeature(feature);
}

// ---- Helpers -------------------------------------------------------------------

std::u16string CUICmd_Favorite::SubKeyPath(const std::u16string& name) const {
    // An empty result means there is no such key, and callers must not open it. Because the name
    // is written in hexadecimal, a backslash in it cannot split the registry path.
    if (m_keyPath.empty() || name.empty()) return {};
    return m_keyPath + u"\\" + WideToHexText(name);
}

bool CUICmd_Favorite::EnumFavoriteSubKeys(std::vector<std::u16string>& subKeys) {
    subKeys.clear();
    if (m_keyPath.empty()) return false;
    return CCurrentUserRegAccess(m_keyPath).EnumSubKeys(subKeys);
}

// The order is kept as decimal text. SetOrder and InitializeFavoriteKey call this for names that
// have no sub-key yet, so this write is also what brings a favourite into being.
bool CUICmd_Favorite::WriteOrder(const std::u16string& name, DWORD order) {
    const std::u16string path = SubKeyPath(name);
    if (path.empty()) return false;
    return CCurrentUserRegAccess(path).WriteString(kOrder, DecimalText(order));
}

bool CUICmd_Favorite::IsPrevious(const std::u16string& name) {
    const std::u16string previous = GetPreviousName();
    return !previous.empty() && previous == name;
}

bool CUICmd_Favorite::IsWritable(const std::u16string& name) {
    // Built-in favourites are read-only, apart from "Previous", whose values are kept in the
    // registry like those of a user's favourite.
    return FavoriteExists(name) && (!IsDefaultFavorite(name) || IsPrevious(name));
}

bool CUICmd_Favorite::ReadOrder(const std::u16string& subKey, DWORD& order) {
    std::u16string text;
    // A missing or empty order gives false and leaves the caller's number untouched;
    // GetFavoriteNames then treats the favourite as misplaced.
    if (!CCurrentUserRegAccess(m_keyPath + u"\\" + subKey).ReadString(kOrder, text)) return false;
    const std::string narrow = WideToUtf8(text);
    if (narrow.empty()) return false;
    order = StringToUInt(narrow);
    return true;
}

// ---- Names and order -------------------------------------------------------------

bool CUICmd_Favorite::FavoriteExists(const std::u16string& name) {
    if (name.empty()) return false;
    const std::u16string hex = WideToHexText(name);
    std::vector<std::u16string> subKeys;
    if (!EnumFavoriteSubKeys(subKeys)) return false;
    return std::any_of(subKeys.begin(), subKeys.end(),
                       [&](const std::u16string& s) { return SameKeyName(s, hex); });
}

DWORD CUICmd_Favorite::GetFavoriteCount() {
    std::vector<std::u16string> subKeys;
    EnumFavoriteSubKeys(subKeys);
    return static_cast<DWORD>(subKeys.size());
}

void CUICmd_Favorite::GetFavoriteNames(std::vector<std::u16string>& names) {
    names.clear();
    std::vector<std::u16string> subKeys;
    if (!EnumFavoriteSubKeys(subKeys)) return;
    // There is one place per sub-key, so a usable order lies below their count. With three
    // favourites of orders 0, 0 and 7, the first one enumerated gets place 0 and the other two are
    // misplaced; the list is then rewritten as 0, 1, 2.
    std::vector<std::u16string> slots(subKeys.size());
    // Favourites whose order is missing, beyond the list or taken by another
    // one: kept, listed after the others and given the free places.
    std::vector<std::u16string> misplaced;
    for (const std::u16string& subKey : subKeys) {
        const std::u16string name = DecodeSubKey(subKey);
        if (name.empty()) continue;  // a key that is no favourite's
        DWORD order = 0;
        if (ReadOrder(subKey, order) && order < slots.size() && slots[order].empty()) {
            slots[order] = name;
        } else {
            misplaced.push_back(name);
        }
    }
    // A place can stay empty when a sub-key is no favourite's or when its favourite was misplaced;
    // the list closes such gaps.
    for (std::u16string& slot : slots) {
        if (!slot.empty()) names.push_back(std::move(slot));
    }
    // In the usual case nothing is written. Only a misplaced favourite makes this reading method
    // change the registry, which also affects its callers, such as ReorderFavorites and
    // DeleteFavorite.
    if (misplaced.empty()) return;
    names.insert(names.end(), misplaced.begin(), misplaced.end());
    // Only the orders are repaired: 0, 1, 2 ... in the list's order.  A write
    // that fails leaves that order as it was; the list is still whole.
    for (DWORD i = 0; i < names.size(); ++i) WriteOrder(names[i], i);
}

void CUICmd_Favorite::GetDefaultFavoriteNames(std::vector<std::u16string>& names) {
    names.clear();
    if (m_data == nullptr) return;
    std::vector<std::string> options;
    if (m_data->GetOptionNameList(kDefaultList, options, 0) != S_OK) return;
    IDeviceModelMgr* manager = m_data->GetDeviceModelMgr();
    const bool customized = manager != nullptr && manager->IsCustomizedDriver();
    for (const std::string& option : options) {
        // A customised driver offers only these two built-in favourites. The test uses the option
        // names, because the display names returned here can differ from them.
        if (customized && option != "Standard" && option != "Previous") continue;
        std::u16string display;
        if (m_data->GetOptionDisplayNameStr(kDefaultList, option, display) && !display.empty()) {
            names.push_back(display);
        }
    }
}

// "Previous" counts as built in as well, so code that reads or writes stored values has to ask
// IsPrevious too.
bool CUICmd_Favorite::IsDefaultFavorite(const std::u16string& name) {
    std::vector<std::u16string> builtIn;
    GetDefaultFavoriteNames(builtIn);
    return Contains(builtIn, name);
}

std::u16string CUICmd_Favorite::GetPreviousName() {
    std::u16string name;
    if (m_data == nullptr || !m_data->GetOptionDisplayNameStr(kDefaultList, "Previous", name)) {
        return {};
    }
    return name;
}

bool CUICmd_Favorite::GetDefaultFavoriteOption(const std::u16string& name, std::string& option) {
    if (m_data == nullptr || name.empty()) return false;
    std::vector<std::string> options;
    if (m_data->GetOptionNameList(kDefaultList, options, 0) != S_OK) return false;
    // Every option is searched, including those GetDefaultFavoriteNames leaves out on a customised
    // driver. The first one whose display name matches wins, and the caller's option is unchanged
    // when none does.
    for (const std::string& candidate : options) {
        std::u16string display;
        if (m_data->GetOptionDisplayNameStr(kDefaultList, candidate, display) && display == name) {
            option = candidate;
            return true;
        }
    }
    return false;
}

bool CUICmd_Favorite::HasComment(const std::u16string& name) {
    const std::u16string path = SubKeyPath(name);
    if (path.empty()) return false;
    std::u16string comment;
    // What the comment says does not matter, only that it can be read. CheckFavoriteVersion keeps
    // favourites by this test and GetValidFavoriteNames lists them by it.
    return CCurrentUserRegAccess(path).ReadString(kComment, comment);
}

void CUICmd_Favorite::GetValidFavoriteNames(std::vector<std::u16string>& names) {
    std::vector<std::u16string> all;
    GetFavoriteNames(all);
    names.clear();
    for (const std::u16string& name : all) {
        if (HasComment(name)) names.push_back(name);
    }
}

bool CUICmd_Favorite::ReorderFavorites(const std::vector<std::u16string>& names) {
    std::vector<std::u16string> stored;
    GetFavoriteNames(stored);
    // Equal length, every name stored and no name twice together mean that the new list is a
    // rearrangement of the stored one. All of this is checked before the first new order is
    // written: for stored A, B, C, the list C, A, B gives C 0, A 1 and B 2.
    if (names.size() != stored.size()) return false;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!Contains(stored, names[i])) return false;
        // A name twice would leave another favourite's order behind, and that
        // favourite would drop out of the list.
        if (std::find(names.begin(), names.begin() + i, names[i]) != names.begin() + i) {
            return false;
        }
    }
    for (DWORD i = 0; i < names.size(); ++i) {
        if (!WriteOrder(names[i], i)) return false;
    }
    return true;
}

bool CUICmd_Favorite::SetOrder(const std::u16string& name) {
    if (name.empty() || m_keyPath.empty() || FavoriteExists(name)) return false;
    // After every order in use, not only after the count: a store whose
    // orders have a gap would otherwise give two favourites one place.
    std::vector<std::u16string> subKeys;
    EnumFavoriteSubKeys(subKeys);
    // The search starts at the count and moves past any higher order: two sub-keys with orders 0
    // and 5 start it at 2 and end it at 6. Orders from 0xFFFF up are ignored, so one absurd number
    // cannot push the next order out of range.
    DWORD next = static_cast<DWORD>(subKeys.size());
    for (const std::u16string& subKey : subKeys) {
        DWORD order = 0;
        if (ReadOrder(subKey, order) && order < 0xFFFF && order >= next) next = order + 1;
    }
    return WriteOrder(name, next);
}

bool CUICmd_Favorite::DeleteFavorite(const std::u16string& name) {
    if (IsDefaultFavorite(name)) return false;
    std::vector<std::u16string> names;
    GetFavoriteNames(names);
    const auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end()) return false;
    // A favourite that is still there was not deleted.
    if (!CCurrentUserRegAccess(m_keyPath).DeleteKey(WideToHexText(name))) return false;
    // The names were read before the deletion, so those behind the deleted one are known and each
    // moves up by one. With A 0, B 1 and C 2, deleting B gives C order 1; an order of 0 stays 0.
    for (auto it = at + 1; it != names.end(); ++it) {
        CCurrentUserRegAccess key(SubKeyPath(*it));
        std::u16string text;
        if (!key.ReadString(kOrder, text)) return false;
        const DWORD order = StringToUInt(WideToUtf8(text));
        if (!key.WriteString(kOrder, DecimalText(order > 0 ? order - 1 : 0))) return false;
    }
    return true;
}

bool CUICmd_Favorite::RenameFavorite(const std::u16string& oldName, const std::u16string& newName) {
    if (newName.empty() || !FavoriteExists(oldName) || IsDefaultFavorite(oldName) ||
        FavoriteExists(newName)) {
        return false;
    }
    // The rename copies every value to a new sub-key and then deletes the old one. The order and
    // the comment are values too, so the favourite keeps its place and its comment.
    CCurrentUserRegAccess from(SubKeyPath(oldName));
    std::map<std::u16string, std::u16string> values;
    std::vector<std::u16string> valueNames;
    if (!from.EnumValues(values) || !from.EnumValueNames(valueNames)) return false;
    // A value the enumeration could not take whole would be lost with the
    // old key.
    if (values.size() != valueNames.size()) return false;
    CCurrentUserRegAccess to(SubKeyPath(newName));
    for (const auto& [valueName, text] : values) {
        if (!to.WriteString(valueName, text)) {
            // A partial copy would be a second favourite: it goes again.
            CCurrentUserRegAccess(m_keyPath).DeleteKey(WideToHexText(newName));
            return false;
        }
    }
    if (CCurrentUserRegAccess(m_keyPath).DeleteKey(WideToHexText(oldName))) return true;
    // The old one stays: the copy must not remain beside it.
    CCurrentUserRegAccess(m_keyPath).DeleteKey(WideToHexText(newName));
    return false;
}

// ---- Values ------------------------------------------------------------------

bool CUICmd_Favorite::DeleteFavoriteValues(const std::u16string& name) {
    if (!IsWritable(name)) return false;
    std::vector<std::string> features;
    GetFavoriteFeatures(name, features);
    CCurrentUserRegAccess key(SubKeyPath(name));
    bool all = true;
    // Only savable features are removed; other values in the sub-key stay. A failed deletion does
    // not stop the loop, but it makes the result false.
    for (const std::string& feature : features) {
        if (!key.DeleteValue(Utf8ToWide(feature))) all = false;
    }
    return all;
}

bool CUICmd_Favorite::WriteFavoriteValue(const std::u16string& name, const std::string& feature,
                                         const std::u16string& value) {
    if (feature.empty() || !IsWritable(name)) return false;
    CCurrentUserRegAccess key(SubKeyPath(name));
    // A secret is left out (and one an older store kept goes).
    if (IsSecretFeature(feature)) {
        key.DeleteValue(Utf8ToWide(feature));
        return true;
    }
    // A default value is stored by having no value at all, and LoadFavorite supplies the default
    // again. The old value has to be deleted: with default "1" and "2" stored, saving "1" must not
    // leave the "2" behind.
    if (IsDefaultValue(feature, value)) {
        key.DeleteValue(Utf8ToWide(feature));
        return true;
    }
    return key.WriteString(Utf8ToWide(feature), value);
}

bool CUICmd_Favorite::WritePaperSizeValue(const std::u16string& name, const std::string& feature,
                                          const std::u16string& value) {
    if (feature.empty() || !IsWritable(name)) return false;
    CCurrentUserRegAccess key(SubKeyPath(name));
    // Every write counts: a paper size without its value is not saved.
    bool written = key.WriteString(Utf8ToWide(feature), value);
    // The write stands before "&& written" so that it is still carried out when an earlier one has
    // failed.
    written = key.WriteString(u"SelectedFormName", value) && written;
    std::string formType;
    m_data->GetOptionString("SelectedFormType", formType);
    return key.WriteString(u"SelectedFormType", Utf8ToWide(formType)) && written;
}

bool CUICmd_Favorite::LoadFavorite(const std::u16string& name, const std::string& feature,
                                   std::u16string& value, bool& usedDefault) {
    // False has two meanings. Here the favourite does not exist and neither output is touched; at
    // the end it exists without a value of its own, value holds the default and usedDefault is
    // true.
    if (!FavoriteExists(name)) return false;
    bool found = false;
    std::u16string stored;
    if (IsDefaultFavorite(name) && !IsPrevious(name)) {
        std::string option;
        std::vector<std::string> values;
        if (GetDefaultFavoriteOption(name, option) &&
            m_data->GetOptionDDAttribute(kDefaultList, option, "*" + feature + ":", values) ==
                S_OK &&
            !values.empty()) {
            stored = Utf8ToWide(values.front());
            found = true;
        }
    } else if (!feature.empty()) {
        found = CCurrentUserRegAccess(SubKeyPath(name)).ReadString(Utf8ToWide(feature), stored);
    }
    if (found) {
        value = stored;
        usedDefault = false;
        return true;
    }
    value = GetDefaultValue(feature);
    usedDefault = true;
    return false;
}

bool CUICmd_Favorite::SetComment(const std::u16string& name, const std::u16string& comment) {
    if (!FavoriteExists(name) || IsDefaultFavorite(name) || IsPrevious(name)) return false;
    return CCurrentUserRegAccess(SubKeyPath(name)).WriteString(kComment, comment);
}

bool CUICmd_Favorite::GetComment(const std::u16string& name, std::u16string& comment) {
    if (!FavoriteExists(name)) return false;
    // "Previous" takes this branch too: its values lie in the registry, but its comment comes from
    // the device model.
    if (IsDefaultFavorite(name)) {
        std::string option;
        std::vector<std::string> values;
        if (!GetDefaultFavoriteOption(name, option) ||
            m_data->GetOptionDDAttribute(kDefaultList, option, "*Comment:", values) != S_OK ||
            values.empty()) {
            return false;
        }
        comment = Utf8ToWide(values.front());
        return true;
    }
    return CCurrentUserRegAccess(SubKeyPath(name)).ReadString(kComment, comment);
}

const std::vector<std::string>& CUICmd_Favorite::GetSavableFeatures() { return SavableList(); }

void BuildFavoriteSavableList() { (void)SavableList(); }

bool CUICmd_Favorite::GetFavoriteFeatures(const std::u16string& name,
                                          std::vector<std::string>& features) {
    if (!FavoriteExists(name)) return false;
    features.clear();
    const std::vector<std::string>& savable = SavableList();
    if (IsDefaultFavorite(name) && !IsPrevious(name)) {
        std::string option;
        // A built-in favourite without an option still exists, so the answer is true with an empty
        // list.
        if (!GetDefaultFavoriteOption(name, option)) return true;
        for (const std::string& feature : savable) {
            std::vector<std::string> values;
            if (m_data->GetOptionDDAttribute(kDefaultList, option, "*" + feature + ":", values) ==
                S_OK) {
                features.push_back(feature);
            }
        }
        return true;
    }
    std::vector<std::u16string> valueNames;
    CCurrentUserRegAccess(SubKeyPath(name)).EnumValueNames(valueNames);
    for (const std::u16string& valueName : valueNames) {
        const std::string feature = WideToUtf8(valueName);
        // The sub-key also holds values that are not features, such as the order and the comment.
        // Only names in the savable list pass, so those are not taken for settings.
        if (std::find(savable.begin(), savable.end(), feature) != savable.end()) {
            features.push_back(feature);
        }
    }
    return true;
}

std::u16string CUICmd_Favorite::GetDefaultValue(const std::string& feature) {
    if (m_data == nullptr || feature.empty()) return {};
    if (IsByteArrayFeature(feature)) {
        DWORD size = 0;
        // The call without a buffer only asks for the size of the current value. That many bytes
        // are then taken from the front of the default: with a current size of 4 and a default of
        // 8 bytes, the first 4 become the text.
        m_data->GetOptionBinary(feature, nullptr, &size);
        DWORD type = 0, attributeSize = 0;
        const BYTE* data = nullptr;
        // The default must hold as many bytes as the current value; a shorter
        // one is not read past.
        if (size == 0 ||
            m_data->GetFeatureAttribute(feature.c_str(), "DefaultOption", &type, &data,
                                        &attributeSize) != S_OK ||
            data == nullptr || attributeSize < size) {
            return {};
        }
        return Utf8ToWide(BytesToHexText(data, size));
    }
    std::vector<std::string> values;
    if (m_data->GetFeatureDDAttribute(feature, "DefaultOption", values) != S_OK || values.empty()) {
        return {};
    }
    return Utf8ToWide(values.front());
}

bool CUICmd_Favorite::IsDefaultValue(const std::string& feature, const std::u16string& value) {
    // A feature without a default yields empty text, so an empty value counts as its default and
    // WriteFavoriteValue does not store it.
    return value == GetDefaultValue(feature);
}

// ---- Header and footer -----------------------------------------------------------

bool CUICmd_Favorite::ExcludeHeaderFooterFeatures(std::vector<std::string>& features) {
    RemoveHeaderFooterFeatures(features);
    return true;
}

void CUICmd_Favorite::MergeHeaderFooter(IFavoriteInterfaceForCstMsg& source,
                                        CFinalSolutionsInfo& solutions,
                                        std::vector<std::string>& touched, bool& changed) {
    if (m_data == nullptr) return;
    std::string enabled;
    // Nothing is merged unless this option is exactly "True". The results are only ever added to,
    // so the caller has to start with an empty list and with changed set to false.
    if (m_data->GetOptionString("IsEnableChangeHF", enabled) != S_OK || enabled != "True") return;
    auto current = [this](const std::string& feature) {
        std::u16string value;
        m_data->GetOptionW(feature, value);
        return value;
    };
    static const char* const kPairs[][2] = {{"HFUserNameToPrint", "HFUserNamePosition"},
                                            {"HFUserIDToPrint", "HFUserIDPosition"},
                                            {"HFDocNameToPrint", "HFDocNamePosition"},
                                            {"HFPageNumberToPrint", "HFPageNumberPosition"},
                                            {"HFDateToPrint", "HFDatePosition"},
                                            {"HFTimeToPrint", "HFTimePosition"}};
    for (const auto& pair : kPairs) {
        const std::string print = pair[0];
        const std::string position = pair[1];
        std::u16string sourcePrint, sourcePosition;
        // A pair whose print value the source lacks is skipped whole, even if the source has a
        // position for it.
        if (!source.ReadValue(print, sourcePrint)) continue;
        const bool hasPosition = source.ReadValue(position, sourcePosition);
        const std::u16string currentPosition = current(position);
        // When the print values differ, the position is given an empty solution. When they agree,
        // only the position can differ, and the solution is the current one: source "Top" against
        // current "Bottom" gives "Bottom" and touches both features.
        if (sourcePrint != current(print)) {
            changed = true;
            solutions.SetSolution(position, std::string());
            touched.push_back(print);
            if (hasPosition) touched.push_back(position);
        } else if (hasPosition) {
            if (sourcePosition != currentPosition) {
                changed = true;
                solutions.SetSolution(position, WideToUtf8(currentPosition));
                touched.push_back(print);
                touched.push_back(position);
            }
        } else if (currentPosition != GetDefaultValue(position)) {
            changed = true;
            solutions.SetSolution(position, WideToUtf8(currentPosition));
            touched.push_back(print);
        }
    }
    for (const char* feature :
         {"HFFont", "HFFontSize", "HFFontBold", "HFFontItalic", "HFFontColor"}) {
        std::u16string sourceValue;
        if (!source.ReadValue(feature, sourceValue)) continue;
        std::u16string value = current(feature);
        // An empty current font is replaced by a text from the description before the comparison,
        // so that both the comparison and the solution use that text.
        if (std::string(feature) == "HFFont" && value.empty())
            m_data->LoadDescriptionString(20540, value);
        if (sourceValue != value) {
            changed = true;
            solutions.SetSolution(feature, WideToUtf8(value));
            touched.push_back(feature);
        }
    }
}

// ---- Readers of stored favourites ------------------------------------------------

void ResetSavableFeatureList() { SavableList().clear(); }

CFavoriteRegInfo LoadFavoriteRegInfo(HANDLE printer) {
    CFavoriteRegInfo info(printer != nullptr ? GetFavoritesKeyPath(printer) : std::u16string());
    // Without a printer or a key path, the result has an empty path and its names are not filled.
    if (!info.GetKeyPath().empty()) EnumFavoriteKeys(info, info.GetNames());
    return info;
}

bool CFavoriteFromReg::ReadValue(const std::string& feature, std::u16string& value) {
    // Each read builds a whole command, so it also runs the constructor's work on the store:
    // creating it, updating its version and removing secrets.
    CUICmd_Favorite command(m_data);
    std::u16string stored;
    bool usedDefault = false;
    if (command.LoadFavorite(m_name, feature, stored, usedDefault)) {
        value = stored;
        return true;
    }
    // LoadFavorite may have supplied a default, but it is dropped here. False thus means that the
    // favourite has no value of its own, which MergeHeaderFooter depends on to skip a feature.
    value.clear();
    return false;
}

bool CFavoriteFromReg::DeleteValue(const std::string& feature) {
    if (m_data == nullptr || m_name.empty() || feature.empty()) return false;
    // The path is built directly, without a command, so deleting a value does not set off the
    // constructor's work on the store.
    const std::u16string keyPath = GetFavoritesKeyPath(m_data->GetPrinterHandle());
    if (keyPath.empty()) return false;
    return CCurrentUserRegAccess(keyPath + u"\\" + WideToHexText(m_name))
        .DeleteValue(Utf8ToWide(feature));
}

}  // namespace Zqpf
