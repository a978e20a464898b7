// Fits a favourite read from an export file to this printer before the edit
// dialog adds it: values this model refuses are reported, and values the
// constraint engine would change are offered and, when the user agrees,
// written into the favourite.  The check runs on the sheet's live settings
// and leaves them exactly as it found them.
#pragma once

#include <string>
#include <vector>

#include "framework/constraint/cst_info.h"
#include "platform/types.h"
#include "platform/window.h"
#include "ui/favorites/favorite_ini_file.h"
#include "ui/tabs/favorite_command.h"

namespace Zqpf {

class IDataMgr;

// One favourite read from a file, as the constraint messages and the
// header/footer reconciliation see it.
class CFavoriteFromFile : public IFavoriteInterfaceForCstMsg {
  public:
    explicit CFavoriteFromFile(FavoriteEntry* entry) : m_entry(entry) {}
    bool ReadValue(const std::string& feature, std::u16string& value) override;
    bool DeleteValue(const std::string& feature) override;

  private:
    FavoriteEntry* m_entry;
};

struct FavoriteImportCheck {
    // A value of the favourite cannot be applied to this model.
    bool refused = false;
    // The changes the constraint engine (and the header/footer rules) make,
    // limited to features a favourite stores.
    std::vector<CFeatureOptionEntry> changes;
    // Header and footer features to drop from the favourite.
    std::vector<std::string> dropped;
};

// Tries the favourite's values on the live settings and puts every setting
// it or the constraint engine touched back.
FavoriteImportCheck CheckImportedFavorite(IDataMgr* data, CUICmd_Favorite& command,
                                          FavoriteEntry& entry);

// Writes accepted changes into the favourite: the dropped features leave
// it; a changed feature is stored only when it differs from the default, and
// "DocProp" is never stored.
void ApplyImportChanges(CUICmd_Favorite& command, FavoriteEntry& entry,
                        const FavoriteImportCheck& check);

// The whole step as the dialog runs it: a refused value shows its warning
// and leaves the favourite as read; changes are listed and then applied.
void ResolveImportedFavorite(IDataMgr* data, CUICmd_Favorite& command, FavoriteEntry& entry,
                             HWND parent);

}  // namespace Zqpf
