#include "ui/favorites/favorite_import_resolve.h"

#include <map>
#include <utility>

#include "framework/base/text_helpers.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/manager/data_mgr.h"

namespace Zqpf {

bool CFavoriteFromFile::ReadValue(const std::string& feature, std::u16string& value) {
    value.clear();
    if (m_entry == nullptr) return false;
    const auto found = m_entry->settings.find(feature);
    if (found == m_entry->settings.end()) return false;
    value = found->second;
    return true;
}

bool CFavoriteFromFile::DeleteValue(const std::string& feature) {
    return m_entry != nullptr && m_entry->settings.erase(feature) != 0;
}

namespace {

// The live options the check may disturb, kept to be put back.
class SettingsSnapshot {
  public:
    explicit SettingsSnapshot(IDataMgr* data) : m_data(data) {}
    // Remembers the current option the first time a feature is named.
    void Keep(const std::string& feature) {
        if (m_saved.count(feature) != 0) return;
        std::string option;
        if (m_data->GetOptionString(feature, option) == S_OK) m_saved.emplace(feature, option);
    }
    void Restore() {
        for (const auto& [feature, option] : m_saved) {
            std::string current;
            if (m_data->GetOptionString(feature, current) != S_OK || current != option)
                m_data->SetOptionString(feature, option);
        }
    }

  private:
    IDataMgr* m_data;
    std::map<std::string, std::string> m_saved;
};

}  // namespace

FavoriteImportCheck CheckImportedFavorite(IDataMgr* data, CUICmd_Favorite& command,
                                          FavoriteEntry& entry) {
    FavoriteImportCheck check;
    if (data == nullptr) return check;

    std::vector<std::string> features = command.GetSavableFeatures();
    std::string hf;
    if (data->GetOptionString("IsEnableChangeHF", hf) == S_OK && hf == "True")
        command.ExcludeHeaderFooterFeatures(features);

    // Every savable feature is kept, not only those the favourite sets: the
    // constraint check below may move any of them, and the sheet must not
    // come out of an import with settings nobody chose.
    SettingsSnapshot snapshot(data);
    for (const std::string& feature : features) snapshot.Keep(feature);

    for (const std::string& feature : features) {
        const auto found = entry.settings.find(feature);
        const std::u16string value =
            found != entry.settings.end() ? found->second : command.GetDefaultOptionW(feature);
        const std::string option = WideToUtf8(value);
        if (!IsChangeAllowedOnCustomizedDriver(data, feature, option)) {
            check.refused = true;
            continue;
        }
        std::string current;
        if (data->GetOptionString(feature, current) == S_OK && current == option) continue;
        data->SetOptionW(feature, value);
    }

    CFinalSolutionsInfo solutions;
    data->CstCheckAndConfirm(nullptr, 0, "DocProp", "OPEN", &solutions);
    for (const CFeatureOptionEntry& solution : solutions.GetList()) snapshot.Keep(solution.feature);

    CFavoriteFromFile source(&entry);
    bool hfChanged = false;
    command.MergeHeaderFooter(source, solutions, check.dropped, hfChanged);

    snapshot.Restore();

    for (const CFeatureOptionEntry& solution : solutions.GetList()) {
        if (IsSavableFavoriteFeature(solution.feature)) check.changes.push_back(solution);
    }
    return check;
}

void ApplyImportChanges(CUICmd_Favorite& command, FavoriteEntry& entry,
                        const FavoriteImportCheck& check) {
    for (const std::string& feature : check.dropped) entry.settings.erase(feature);
    for (const CFeatureOptionEntry& change : check.changes) {
        const std::u16string option = Utf8ToWide(change.option);
        const auto found = entry.settings.find(change.feature);
        if (found != entry.settings.end()) {
            entry.settings.erase(found);
            if (!command.IsDefaultValue(change.feature, option))
                entry.settings[change.feature] = option;
        } else if (change.feature != "DocProp") {
            entry.settings[change.feature] = option;
        }
    }
}

void ResolveImportedFavorite(IDataMgr* data, CUICmd_Favorite& command, FavoriteEntry& entry,
                             HWND parent) {
    const FavoriteImportCheck check = CheckImportedFavorite(data, command, entry);
    // The messages' texts are sought in the libraries the layout names for
    // them (its text "String"); the key itself names no library, and a
    // message over it would come up empty.
    std::u16string context;
    if (data != nullptr) data->GetLayoutText("String", context);
    if (check.refused) {
        CCstMessage_112(data, context, parent).Show();
        return;
    }
    if (check.changes.empty()) return;
    CCstMessage_61 message(data, context, parent, "Favorites", entry.name);
    if (message.ShowList(check.changes)) ApplyImportChanges(command, entry, check);
}

}  // namespace Zqpf
