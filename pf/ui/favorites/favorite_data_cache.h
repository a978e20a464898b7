// The favourites edit dialog's working copy: every favourite as an entry, in
// display order, with the one the dialog shows.  Stored favourites read their
// values through the favourites command; imported ones carry their own.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"
#include "ui/favorites/favorite_ini_file.h"
#include "ui/tabs/favorite_command.h"

namespace Zqpf {

class IDataMgr;

class CFavoriteDataCache {
  public:
    // Binds the favourites command to the data manager and loads the stored
    // favourites.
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

    IDataMgr* m_data;
    std::vector<std::unique_ptr<FavoriteEntry>> m_entries;
    LONG m_current = 0;
    CUICmd_Favorite m_command;
};

// The non-zero numbers of the features' values, in decimal, joined with ","
// in list order; features without a value are skipped.
void JoinFeatureNumbers(std::u16string& text, const std::vector<std::string>& features,
                        CFavoriteDataCache& cache);

}  // namespace Zqpf
