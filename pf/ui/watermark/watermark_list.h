// The one list of watermarks the user interface shows: the predefined
// watermarks of the description followed by the user's own.  It keeps the
// rules between the two catalogues: predefined watermarks are read-only,
// their names cannot be taken by a user watermark, and a name is looked up
// among the predefined ones first when it is selected.  The current
// watermark is always the one "wmName" names (the empty name: none), and
// selecting a watermark copies it into the "wm" settings.
//
// Lifetime: one list per printer model, over that model's two catalogues
// (shared with the settings-exchange session), built by the first
// GetInstance for the model; a printer of another model gets its own list,
// with its own watermarks and store.  Lists and catalogues live until the
// process ends; ResetInstanceForTests is the only way to build them afresh.
#pragma once

#include <string>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/watermark/watermark_predef.h"
#include "ui/watermark/watermark_userdef.h"

namespace Zqpf {

// The edit dialog whose features a selection first returns to defaults.
inline constexpr char kEditWatermarkDisplay[] = "DLG_D026_EditWatermark";

class CWaterMarkList {
  public:
    // Borrows both catalogues.
    CWaterMarkList(CWaterMarkPreDef* predefined, CWaterMarkUserDef* user);
    virtual ~CWaterMarkList() = default;
    CWaterMarkList(const CWaterMarkList&) = delete;
    CWaterMarkList& operator=(const CWaterMarkList&) = delete;

    // The list of the data manager's model; without a data manager the list
    // asked for last (null while none is built).
    static CWaterMarkList* GetInstance(IDataMgr* dataMgr);
    // Tests only: destroys every list and catalogue, so that the next
    // GetInstance builds them from its data manager.  Nothing may hold the
    // old objects.
    static void ResetInstanceForTests();

    virtual bool IsPredefined(const std::u16string& name);
    virtual bool IsUserDefined(const std::u16string& name);
    virtual bool Contains(const std::u16string& name);
    // Only a user watermark can be modified: false unless "wmName" names
    // one, else whether the settings differ from what is stored.
    virtual bool IsModified(IDataMgr* dataMgr);
    // E_FAIL unless "wmName" names a user watermark; then `reload` puts the
    // stored values back, otherwise the settings are stored under the name.
    virtual HRESULT Sync(IDataMgr* dataMgr, bool reload);
    // Returns the edit dialog's settings to defaults, then copies the named
    // watermark in (predefined first).  The empty name selects none; a name
    // found nowhere leaves the defaults and gives E_FAIL.
    virtual HRESULT Select(IDataMgr* dataMgr, const std::u16string& name);
    // User watermarks only; afterwards none is selected.
    virtual HRESULT Delete(IDataMgr* dataMgr, const std::u16string& name);
    virtual HRESULT DeleteAll(IDataMgr* dataMgr);
    // Stores the current settings as a user watermark; the empty name and
    // predefined names are refused, an existing user name is overwritten.
    virtual HRESULT Add(IDataMgr* dataMgr, const std::u16string& name);
    virtual DWORD GetMaxCount(IDataMgr* dataMgr);
    virtual DWORD GetUserMaxCount(IDataMgr* dataMgr);
    virtual DWORD GetCount();
    // Predefined names in description order, then the user's in their order.
    virtual HRESULT GetNames(std::vector<std::u16string>& names);
    virtual void ResetToDefaults(IDataMgr* dataMgr);

  private:
    bool NamesUserWatermark(IDataMgr* dataMgr);

    CWaterMarkPreDef* m_predefined;
    CWaterMarkUserDef* m_user;
};

// The preview's own settings: the default colour mode, the document's paper
// and orientation.  Called when a watermark tab becomes active, after the
// selection changes, and by the edit dialog.
void InitWatermarkPreviewSettings(IDataMgr* dataMgr);

}  // namespace Zqpf
