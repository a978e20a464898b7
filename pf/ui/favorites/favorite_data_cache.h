// The favourites edit dialog's working copy: every favourite as an entry, in
// display order, with the one the dialog shows.  Order, names, comments and
// imported favourites change only this copy, which Commit writes to the
// store when the dialog ends with OK; a deletion reaches the store at once.
//
// Entries loaded from the store keep the name they are stored under, and
// every read or deletion in the store goes by that name, so an entry that
// was renamed, or an imported one that carries a stored favourite's name,
// never reads, exports or deletes another favourite's values.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"
#include "ui/favorites/favorite_ini_file.h"
#include "ui/tabs/favorite_command.h"

namespace Zqpf {

class IDataMgr;

// Feature states the dialog's constraint handler answers.
inline constexpr LONG kFavoriteStateEnabled = 0;
inline constexpr LONG kFavoriteStateDisabled = 8;

enum class FavoriteImportResult {
    // The file is not for this driver, or cannot be read: nothing changed.
    Refused,
    // Added at the end of the list; the current entry is unchanged.
    Added,
    // Added at the end and made current: its name is taken and the user must
    // give it another.
    NameTaken,
    // A setting of the file this printer cannot take (a feature it lacks,
    // a value outside the feature's options or limits): nothing changed.
    SettingsRefused,
};

class CFavoriteDataCache {
  public:
    // Binds the favourites command to the data manager, loads the stored
    // favourites and shows the one last chosen while the sheet still holds
    // it.
    explicit CFavoriteDataCache(IDataMgr* data);
    virtual ~CFavoriteDataCache();
    CFavoriteDataCache(const CFavoriteDataCache&) = delete;
    CFavoriteDataCache& operator=(const CFavoriteDataCache&) = delete;

    void LoadList();
    void CollectNames(std::vector<std::u16string>& names) const;
    // Takes the entry; an entry whose name is taken becomes current, so that
    // the dialog asks for another name.
    void AddEntry(std::unique_ptr<FavoriteEntry> entry);
    bool GetEntrySettings(std::map<std::string, std::u16string>& settings);
    // 0 when no entry has the name.
    LONG FindIndex(const std::u16string& name) const;
    bool Contains(const std::u16string& name) const;
    bool DeleteCurrent();
    bool GetValue(const std::string& feature, std::u16string& value, bool& isDefault);
    bool GetValueUtf8(const std::string& feature, std::string& value, bool& isDefault);
    bool GetValueNumber(const std::string& feature, DWORD& value, bool& isDefault);
    bool IsExternalFeature(const std::string& feature);

    // ---- What the dialog's controls run ----
    // Another entry than the current one has the name.
    bool IsNameUsedByOther(const std::u16string& name) const;
    // Gives the current entry the name; false (nothing changes) without a
    // current entry or when another entry has the name.
    bool RenameCurrent(const std::u16string& name);
    bool SetCurrentComment(const std::u16string& comment);
    // Swap the current entry with its neighbour and follow it; false when it
    // is at that end of the list or its name is used by another entry.
    bool MoveCurrentUp();
    bool MoveCurrentDown();
    // The state (enabled or disabled) of one of the dialog's pseudo-features
    // for the current entry.
    LONG GetFeatureState(const std::string& feature);
    // Reads a favourite file into a new entry.  `resolve` (may be empty)
    // fits the values of an entry whose name is free to this model before it
    // is added.  Every name and value is checked before the entry is added;
    // `why` (may be null) says what a refused file holds that cannot be
    // taken, where there are words for it.
    // `leftOut` (may be null) names, for an entry that was added, the
    // settings of the file that no favourite of this printer keeps (not its
    // settings, or secrets), which the store will not get; empty when none.
    FavoriteImportResult ImportFile(const std::u16string& path,
                                    const std::function<void(FavoriteEntry&)>& resolve = {},
                                    std::u16string* why = nullptr,
                                    std::u16string* leftOut = nullptr);
    // Writes the current entry, named `name`, to the file; false for a
    // built-in favourite, when its values cannot be read or the file cannot
    // be written.
    bool ExportCurrent(const std::u16string& path, const std::u16string& name);
    // Writes the list to the store: imported favourites are created, renamed
    // ones renamed, comments written and "Order" rewritten as list positions.
    // Failures of single store operations are passed over.
    void Commit();

    LONG GetCurrentIndex() const { return m_current; }
    void SetCurrentIndex(LONG index) { m_current = index; }
    size_t GetCount() const { return m_entries.size(); }
    FavoriteEntry* GetEntry(size_t index) const {
        return index < m_entries.size() ? m_entries[index].get() : nullptr;
    }
    CUICmd_Favorite& GetCommand() { return m_command; }

  private:
    // The entry the dialog shows, none when the index is outside the list.
    FavoriteEntry* Current() const;
    // The name the entry's values are stored under; empty for an entry that
    // is not (or no longer) in the store.
    std::u16string StoreName(const FavoriteEntry& entry);
    // A built-in favourite of the store (an imported entry never is one).
    bool IsBuiltIn(const FavoriteEntry& entry);
    bool MoveCurrent(LONG step);
    // Renames the store's favourites to their entries' current names; a
    // chain of names that swap places goes through a free name.
    void CommitRenames();

    IDataMgr* m_data;
    std::vector<std::unique_ptr<FavoriteEntry>> m_entries;
    LONG m_current = 0;
    CUICmd_Favorite m_command;
};

// The non-zero numbers of the features' values, in decimal, joined with ","
// in list order; features without a value are skipped.
void JoinFeatureNumbers(std::u16string& text, const std::vector<std::string>& features,
                        CFavoriteDataCache& cache);

// The file name an export proposes for a favourite: blanks at both ends and
// the characters \ / : , ; * ? " < > | removed.
std::u16string MakeFavoriteFileName(const std::u16string& name);

}  // namespace Zqpf
