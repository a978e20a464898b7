/*
 * Holds the favourites dialog's working list, filled from the store when the cache is built and
 * written back by Commit. Names, comments, order and imported entries change only in memory until
 * then, while a deletion reaches the store at once. Values of a stored favourite are read from the
 * store on demand, and those of an imported one come from the entry's own settings. The methods
 * share the entry list and the index of the current entry, so whatever adds, removes or moves
 * entries must keep that index in step. Imports and exports go through the INI file class, and an
 * imported entry gets its place in the store in Commit.
 */
#include "ui/favorites/favorite_data_cache.h"

#include <algorithm>
#include <set>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"

namespace Zqpf {

namespace {

constexpr char kNameEdit[] = "FavoriteNameEdit";
constexpr char kCommentEdit[] = "FavoriteCommentEdit";
constexpr char kDeleteButton[] = "FavoriteDelete";
constexpr char kSaveButton[] = "OpenFavoriteFileSave";
constexpr char kReadButton[] = "OpenFavoriteFileRead";
constexpr char kUpButton[] = "FavoriteUp";
constexpr char kDownButton[] = "FavoriteDown";
// The option that remembers the favourite last chosen; it is read to preselect an entry and
// rewritten when that favourite is deleted.
constexpr char kCurrentSelName[] = "FavoriteCurrentSelName";

}  // namespace

CFavoriteDataCache::CFavoriteDataCache(IDataMgr* data) : m_data(data), m_command(data) {
    LoadList();
    // While the sheet still holds exactly the favourite last chosen, the
    // dialog opens on it.
    std::string changed;
    if (m_data != nullptr && m_data->GetOptionString("IsFavoriteChanged", changed) == S_OK &&
        changed == "False") {
        // A failed read leaves the name empty, and since LoadList skips empty names, FindIndex
        // then falls back to the first entry.
        std::u16string selected;
        m_data->GetOptionW(kCurrentSelName, selected);
        m_current = FindIndex(selected);
    }
}

CFavoriteDataCache::~CFavoriteDataCache() = default;

// The range check lets the index go stale harmlessly: on an empty list index 0 yields null, so
// callers test the pointer and not the index.
FavoriteEntry* CFavoriteDataCache::Current() const {
    if (m_current < 0 || static_cast<size_t>(m_current) >= m_entries.size()) return nullptr;
    return m_entries[static_cast<size_t>(m_current)].get();
}

// Gives the key under which the store holds the entry, or an empty string if it is not there. The
// store is asked on each call, so an import, or an entry whose stored name no longer exists, is
// handled as unstored.
std::u16string CFavoriteDataCache::StoreName(const FavoriteEntry& entry) {
    if (!entry.fromStore || !m_command.FavoriteExists(entry.storedName)) return {};
    return entry.storedName;
}

// Goes by the stored name and not the shown one, so editing the name cannot change the answer.
bool CFavoriteDataCache::IsBuiltIn(const FavoriteEntry& entry) {
    // An imported favourite that carries a built-in name is the user's own:
    // it must stay renamable and deletable.
    return entry.fromStore && m_command.IsDefaultFavorite(entry.storedName);
}

// Loads names and comments only; settings stay empty, because GetValue and GetEntrySettings fetch
// a stored favourite's values when asked.
void CFavoriteDataCache::LoadList() {
    std::vector<std::u16string> names;
    m_command.GetFavoriteNames(names);
    for (const std::u16string& name : names) {
        // A slot that two orders left empty is no favourite.
        if (name.empty()) continue;
        auto entry = std::make_unique<FavoriteEntry>();
        entry->name = name;
        // The name is what the dialog edits, while the stored name stays the store's key; a
        // difference between the two is what tells CommitRenames to act.
        entry->storedName = name;
        entry->fromStore = true;
        m_command.GetComment(name, entry->comment);
        m_entries.push_back(std::move(entry));
    }
}

void CFavoriteDataCache::CollectNames(std::vector<std::u16string>& names) const {
    for (const auto& entry : m_entries) names.push_back(entry->name);
}

// Takes ownership and ignores null. A newcomer whose name is already in the list becomes the
// current entry; otherwise the selection stays where it was.
void CFavoriteDataCache::AddEntry(std::unique_ptr<FavoriteEntry> entry) {
    if (!entry) return;
    // The size before the push is the index the new entry will get: with three entries it lands at
    // 3. Both this and the name test must come before the push, or the entry would find itself.
    if (Contains(entry->name)) m_current = static_cast<LONG>(m_entries.size());
    m_entries.push_back(std::move(entry));
}

// Returns the first entry with the name, and 0 if there is none, so a failed search selects the
// top entry. Use Contains where a miss must be told from a hit at 0.
LONG CFavoriteDataCache::FindIndex(const std::u16string& name) const {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i]->name == name) return static_cast<LONG>(i);
    }
    return 0;
}

bool CFavoriteDataCache::Contains(const std::u16string& name) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const auto& entry) { return entry->name == name; });
}

// Replaces the map with the current entry's settings, from memory for an unstored entry and from
// the store otherwise. One unreadable value makes it return false with the map only partly filled,
// so the caller must discard it then.
bool CFavoriteDataCache::GetEntrySettings(std::map<std::string, std::u16string>& settings) {
    const FavoriteEntry* entry = Current();
    if (entry == nullptr) return false;
    const std::u16string store = StoreName(*entry);
    if (store.empty()) {
        settings = entry->settings;
        return true;
    }
    settings.clear();
    std::vector<std::string> features;
    m_command.GetFavoriteFeatures(store, features);
    for (const std::string& feature : features) {
        std::u16string value;
        bool usedDefault = false;
        if (!m_command.LoadFavorite(store, feature, value, usedDefault)) return false;
        settings[feature] = value;
    }
    return true;
}

// Removes the current entry from the list and, if it is stored, from the store without waiting for
// Commit. A built-in favourite is left alone, yet the call returns true.
bool CFavoriteDataCache::DeleteCurrent() {
    const FavoriteEntry* entry = Current();
    if (entry == nullptr || m_data == nullptr) return false;
    if (IsBuiltIn(*entry)) return true;
    // The entry shown goes, not the first of its name: an imported duplicate
    // must not take a stored favourite with it.
    const std::u16string store = StoreName(*entry);
    // Erasing destroys the entry, so its store name has to be copied before this and the entry
    // pointer must not be used after it.
    m_entries.erase(m_entries.begin() + m_current);

    std::u16string defaultName;
    std::vector<std::string> values;
    if (m_data->GetFeatureDDAttribute("FavoriteDefaultList", "DefaultOption", values) == S_OK &&
        !values.empty()) {
        m_data->GetOptionDisplayNameStr("FavoriteDefaultList", values.front(), defaultName);
    }
    bool result = true;
    // An unstored import has nothing to delete in the store. If the sheet's last chosen favourite
    // is the one deleted, it is switched to the default's display name, so that it no longer names
    // a deleted one.
    if (!store.empty()) {
        result = m_command.DeleteFavorite(store);
        std::u16string selected;
        if (m_data->GetOptionW(kCurrentSelName, selected) == S_OK && !selected.empty() &&
            selected == store) {
            m_data->SetOptionW(kCurrentSelName, defaultName);
        }
    }
    // Selects the default favourite, or the first entry if the default's name was not found.
    m_current = FindIndex(defaultName);
    return result;
}

// Looks in the store first, then takes the sheet's present value for an external feature, then the
// imported settings, and last the model's default. It returns false only without a current entry
// or data manager, so a missing value shows up through isDefault and not as a failure.
bool CFavoriteDataCache::GetValue(const std::string& feature, std::u16string& value,
                                  bool& isDefault) {
    const FavoriteEntry* entry = Current();
    if (entry == nullptr || m_data == nullptr) return false;
    const std::u16string store = StoreName(*entry);
    if (!store.empty()) {
        std::u16string loaded;
        bool usedDefault = false;
        if (m_command.LoadFavorite(store, feature, loaded, usedDefault)) {
            value = loaded;
            isDefault = false;
            return true;
        }
    }
    // An external feature's value comes from the sheet, even when an imported entry has a setting
    // of that name; isDefault is then worked out by comparison.
    if (IsExternalFeature(feature)) {
        value.clear();
        m_data->GetOptionW(feature, value);
        isDefault = m_command.IsDefaultValue(feature, value);
        return true;
    }
    const auto it = entry->settings.find(feature);
    // A stored favourite that failed to load the feature gets the default and not the entry's
    // in-memory settings, which an import still carries after Commit has stored it.
    if (!store.empty() || it == entry->settings.end()) {
        value = m_command.GetDefaultOptionW(feature);
        isDefault = true;
        return true;
    }
    value = it->second;
    isDefault = false;
    return true;
}

bool CFavoriteDataCache::GetValueUtf8(const std::string& feature, std::string& value,
                                      bool& isDefault) {
    std::u16string wide;
    if (!GetValue(feature, wide, isDefault)) return false;
    value = WideToUtf8(wide);
    return true;
}

// Converts the text that GetValueUtf8 delivers; on failure the number is left as the caller set
// it.
bool CFavoriteDataCache::GetValueNumber(const std::string& feature, DWORD& value, bool& isDefault) {
    std::string text;
    if (!GetValueUtf8(feature, text, isDefault)) return false;
    value = StringToUInt(text);
    return true;
}

// Uses the data manager without a check, so the caller must have ruled out null, as GetValue does.
// Only the first value of the attribute counts.
bool CFavoriteDataCache::IsExternalFeature(const std::string& feature) {
    std::vector<std::string> values;
    return m_data->GetFeatureDDAttribute(feature, "*OEMDataType:", values) == S_OK &&
           !values.empty() && values.front() == "EXTERNAL";
}

// Builds a comma-separated list, leaving out features that read as 0 or cannot be read: values 3,
// 0 and 7 give "3,7". The separator depends on the text so far and not on the position, so a
// skipped first feature leaves no leading comma.
void JoinFeatureNumbers(std::u16string& text, const std::vector<std::string>& features,
                        CFavoriteDataCache& cache) {
    text.clear();
    for (const std::string& feature : features) {
        DWORD number = 0;
        bool isDefault = false;
        if (!cache.GetValueNumber(feature, number, isDefault) || number == 0) continue;
        if (!text.empty()) text += u',';
        text += Utf8ToWide(std::to_string(number));
    }
}

// Compares the first holder of the name with the current entry. Contains is needed as well,
// because FindIndex also returns 0 for a name nobody has.
bool CFavoriteDataCache::IsNameUsedByOther(const std::u16string& name) const {
    return Contains(name) && FindIndex(name) != m_current;
}

// Changes only the shown name; the stored name keeps pointing at the store until CommitRenames.
// Giving an entry the name it already has succeeds if it is the first holder.
bool CFavoriteDataCache::RenameCurrent(const std::u16string& name) {
    FavoriteEntry* entry = Current();
    if (entry == nullptr || IsBuiltIn(*entry) || IsNameUsedByOther(name)) return false;
    entry->name = name;
    return true;
}

bool CFavoriteDataCache::SetCurrentComment(const std::u16string& comment) {
    FavoriteEntry* entry = Current();
    if (entry == nullptr || IsBuiltIn(*entry)) return false;
    entry->comment = comment;
    return true;
}

// Swaps the current entry with its neighbour and lets the selection follow it. A step past either
// end is refused with nothing changed. The new order reaches the store when Commit passes the
// names to ReorderFavorites.
bool CFavoriteDataCache::MoveCurrent(LONG step) {
    const FavoriteEntry* entry = Current();
    // An entry whose name another one has must get its own name first.
    if (entry == nullptr || IsNameUsedByOther(entry->name)) return false;
    const LONG target = m_current + step;
    if (target < 0 || static_cast<size_t>(target) >= m_entries.size()) return false;
    std::swap(m_entries[static_cast<size_t>(m_current)], m_entries[static_cast<size_t>(target)]);
    m_current = target;
    return true;
}

bool CFavoriteDataCache::MoveCurrentUp() { return MoveCurrent(-1); }

bool CFavoriteDataCache::MoveCurrentDown() { return MoveCurrent(1); }

// Tells the dialog whether a control is usable for the present list and selection; names not
// handled here count as enabled.
LONG CFavoriteDataCache::GetFeatureState(const std::string& feature) {
    if (feature == kNameEdit || feature == kCommentEdit || feature == kDeleteButton ||
        feature == kSaveButton) {
        const FavoriteEntry* entry = Current();
        return entry == nullptr || IsBuiltIn(*entry) ? kFavoriteStateDisabled
                                                     : kFavoriteStateEnabled;
    }
    if (feature == kReadButton) {
        // Reading a file needs a free slot: the entries that are not built in, unsaved imports
        // included, must be fewer than the options of SelectFavoriteName. With 20 options, 19 such
        // entries still allow an import and 20 do not.
        size_t userFavorites = 0;
        for (const auto& entry : m_entries) {
            if (!IsBuiltIn(*entry)) ++userFavorites;
        }
        std::vector<std::string> options;
        if (m_data == nullptr ||
            m_data->GetOptionNameList("SelectFavoriteName", options, 0) != S_OK ||
            options.empty() || userFavorites >= options.size()) {
            return kFavoriteStateDisabled;
        }
        return kFavoriteStateEnabled;
    }
    if (feature == kUpButton)
        return m_current <= 0 ? kFavoriteStateDisabled : kFavoriteStateEnabled;
    if (feature == kDownButton) {
        // The addition is done in signed arithmetic, so an empty list gives 1 >= 0 and the button
        // is disabled.
        return m_current + 1 >= static_cast<LONG>(m_entries.size()) ? kFavoriteStateDisabled
                                                                    : kFavoriteStateEnabled;
    }
    return kFavoriteStateEnabled;
}

namespace {

// The names of `features`, each cut short (the file is anyone's), joined
// with commas; a long list ends with how many more there are.
std::u16string NameList(const std::vector<std::string>& features) {
    // With 12 names, ten are listed and the text ends in " and 2 more". A name of 40 characters
    // stays whole, while one of 45 is cut to 40 and gets three dots.
    constexpr size_t kShown = 10;
    std::u16string text;
    for (size_t i = 0; i < features.size() && i < kShown; ++i) {
        if (!text.empty()) text += u", ";
        const std::u16string name = Utf8ToWide(features[i]);
        text += name.size() > 40 ? name.substr(0, 40) + u"..." : name;
    }
    if (features.size() > kShown)
        text += u" and " + Utf8ToWide(std::to_string(features.size() - kShown)) + u" more";
    return text;
}

}  // namespace

// Checks run from cheap to specific: a free slot, the model, a full read, then the values. A
// refusal leaves the list untouched, and the reason goes to why, except when the read button's
// state already forbids the import. Both text outputs are optional and are cleared first, so no
// message from an earlier call remains.
FavoriteImportResult CFavoriteDataCache::ImportFile(
    const std::u16string& path, const std::function<void(FavoriteEntry&)>& resolve,
    std::u16string* why, std::u16string* leftOut) {
    if (why != nullptr) why->clear();
    if (leftOut != nullptr) leftOut->clear();
    // This state is also disabled without a data manager, so the code below can count on having
    // one.
    if (GetFeatureState(kReadButton) != kFavoriteStateEnabled) return FavoriteImportResult::Refused;
    CFavoriteINIFileInfo file(path, m_data);
    if (!file.CheckModel()) {
        if (why != nullptr) *why = file.Problem();
        return FavoriteImportResult::Refused;
    }
    auto entry = std::make_unique<FavoriteEntry>();
    // A file that cannot be read whole adds nothing, rather than a nameless
    // favourite.
    if (!file.Read(*entry)) {
        if (why != nullptr) *why = file.Problem();
        return FavoriteImportResult::Refused;
    }
    // The file is anyone's: a value this printer cannot hold never reaches
    // the store, and the user is told which.
    if (const std::u16string refused = CheckImportedSettings(m_data, *entry); !refused.empty()) {
        if (why != nullptr) *why = refused;
        return FavoriteImportResult::SettingsRefused;
    }
    // Marks the entry as not in the store, even if a stored favourite has the same name; StoreName
    // then returns empty and Commit takes the creating path.
    entry->fromStore = false;
    // What the store will not get (Commit keeps only what a favourite may
    // hold) is named, not dropped without a word.
    if (leftOut != nullptr) {
        const std::vector<std::string>& savable = m_command.GetSavableFeatures();
        std::vector<std::string> unkept;
        for (const auto& [feature, value] : entry->settings) {
            if (std::find(savable.begin(), savable.end(), feature) == savable.end())
                unkept.push_back(feature);
        }
        // The names the file reader held back are added to those the store would not keep, so the
        // user sees both in one list.
        const std::vector<std::string>& secrets = file.SecretsLeftOut();
        unkept.insert(unkept.end(), secrets.begin(), secrets.end());
        *leftOut = NameList(unkept);
    }
    // With a taken name, AddEntry also makes the import current, so a following RenameCurrent
    // applies to it. The resolve callback is run only for a free name, and before the entry joins
    // the list.
    if (Contains(entry->name)) {
        AddEntry(std::move(entry));
        return FavoriteImportResult::NameTaken;
    }
    if (resolve) resolve(*entry);
    AddEntry(std::move(entry));
    return FavoriteImportResult::Added;
}

// Writes the current favourite, stored or imported, to a file; built-in ones are refused. An empty
// name argument keeps the favourite's own name, and the list entry itself is not changed.
bool CFavoriteDataCache::ExportCurrent(const std::u16string& path, const std::u16string& name) {
    const FavoriteEntry* entry = Current();
    if (entry == nullptr || IsBuiltIn(*entry)) return false;
    FavoriteEntry exported;
    // A favourite whose values cannot all be read is not written in part.
    if (!GetEntrySettings(exported.settings)) return false;
    exported.comment = entry->comment;
    exported.name = name.empty() ? entry->name : name;
    exported.storedName = exported.name;
    const bool written = CFavoriteINIFileInfo(path, m_data).Write(exported);
    exported = FavoriteEntry();
    return written;
}

// Carries shown names over to the store in an order that never renames onto an existing favourite.
// An entry leaves the pending list when renamed, when its rename fails, or when its target belongs
// to a favourite that stays put; in the last two cases the stored name is kept.
void CFavoriteDataCache::CommitRenames() {
    std::vector<FavoriteEntry*> pending;
    for (const auto& entry : m_entries) {
        if (!StoreName(*entry).empty() && !IsBuiltIn(*entry) && entry->name != entry->storedName &&
            !entry->name.empty()) {
            // Plain pointers are enough here, since nothing in this function adds or removes list
            // entries.
            pending.push_back(entry.get());
        }
    }
    // Reads the stored names afresh on each call, so a favourite that has stepped aside no longer
    // holds its old name.
    auto heldByPending = [&](const std::u16string& name) {
        return std::any_of(pending.begin(), pending.end(),
                           [&](const FavoriteEntry* e) { return e->storedName == name; });
    };
    unsigned temporary = 0;
    // Each round renames at least one favourite or frees a name in a cycle,
    // so twice the number of renames bounds the rounds.
    for (size_t round = 0; !pending.empty() && round <= 2 * pending.size() + 1; ++round) {
        bool progress = false;
        for (auto it = pending.begin(); it != pending.end();) {
            FavoriteEntry* entry = *it;
            if (!m_command.FavoriteExists(entry->name)) {
                if (m_command.RenameFavorite(entry->storedName, entry->name)) {
                    entry->storedName = entry->name;
                }
                it = pending.erase(it);
                progress = true;
            } else if (!heldByPending(entry->name)) {
                // The name belongs to a favourite that does not move away.
                it = pending.erase(it);
                progress = true;
            } else {
                ++it;
            }
        }
        // Getting past this line means each target is held by another pending entry. For A to B
        // and B to A, the first round changes nothing, so A becomes "~1". The next round finds A
        // free and renames B to A, and the one after renames "~1" to B.
        if (progress || pending.empty()) continue;
        // Names that swap places: one of them steps aside first.
        FavoriteEntry* entry = pending.front();
        std::u16string free;
        // The temporary name must be unused both in the store and in the list, or a later rename
        // or import could run into it.
        do {
            free = u"~" + Utf8ToWide(std::to_string(++temporary));
        } while (m_command.FavoriteExists(free) || Contains(free));
        if (m_command.RenameFavorite(entry->storedName, free)) {
            entry->storedName = free;
        } else {
            // Without a way to step aside the entry is given up, which shortens the list and lets
            // the loop end.
            pending.erase(pending.begin());
        }
    }
}

// Writes the list to the store: renames first, then comments and new favourites, and the order
// last, once the imports have their places. If stored A was renamed to B and an import is called
// A, renaming first frees A for the import.
void CFavoriteDataCache::Commit() {
    CommitRenames();
    const std::vector<std::string>& savable = m_command.GetSavableFeatures();
    std::set<std::u16string> claimed;
    std::vector<std::u16string> names;
    for (const auto& entry : m_entries) {
        names.push_back(entry->name);
        const std::u16string store = StoreName(*entry);
        // The set lets one entry at most stand for a stored favourite; a second one with the same
        // store name goes on to the creating path. Built-in favourites are claimed too, but their
        // comments are not written.
        if (!store.empty() && claimed.insert(store).second) {
            if (!IsBuiltIn(*entry)) m_command.SetComment(store, entry->comment);
            continue;
        }
        // An imported favourite: created under its name, never written into
        // a favourite that already has it.
        if (!m_command.SetOrder(entry->name)) continue;
        for (const auto& [feature, value] : entry->settings) {
            // Only what a favourite of this model may hold goes to the store.
            if (std::find(savable.begin(), savable.end(), feature) == savable.end()) continue;
            m_command.WriteFavoriteValue(entry->name, feature, value);
        }
        m_command.SetComment(entry->name, entry->comment);
        // From here on the entry counts as stored, so a second Commit updates its comment instead
        // of creating it again.
        entry->storedName = entry->name;
        entry->fromStore = true;
        claimed.insert(entry->name);
    }
    m_command.ReorderFavorites(names);
}

// Makes a file name from a favourite's name: outer spaces are trimmed, then the listed characters
// are dropped without a substitute, so "  Draft 1/2 " becomes "Draft 12". The result is empty if
// nothing else was there, which the caller must expect.
std::u16string MakeFavoriteFileName(const std::u16string& name) {
    size_t first = 0, last = name.size();
    while (first < last && name[first] == u' ') ++first;
    while (last > first && name[last - 1] == u' ') --last;
    // These are the printable characters Windows forbids in file names, plus the comma and the
    // semicolon.
    static constexpr char16_t kRemoved[] = u"\\/:,;*?\"<>|";
    std::u16string cleaned;
    for (size_t i = first; i < last; ++i) {
        if (std::u16string_view(kRemoved).find(name[i]) == std::u16string_view::npos) {
            cleaned += name[i];
        }
    }
    return cleaned;
}

}  // namespace Zqpf
