// The property-sheet object: one per plug-in object, handed every
// PROPSHEETUI call of its sheet.  INIT makes the tabs the layout names under
// "DOCPROP" or "DEVPROP" through the tab factory, each adding its page to the
// core driver's sheet; SET_RESULT applies (records where the sheet was
// opened from, resolves the remaining constraint conflicts, synchronises the
// public DEVMODE, saves the settings and refreshes the capability cache);
// DESTROY deletes the tabs.  Every display of the sheet shares the one sheet
// context the object embeds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/printoem.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/ui_plugin.h"

namespace Zqpf {

class CDspBase;
class IDataMgr;

// The title the sheet's header gets.
inline constexpr char16_t kSheetTitle[] = u"OEM UI Page";

class CPropSheet : public IUiPropertySheet {
  public:
    CPropSheet(HANDLE comPropSheet, OEMUIPSPARAM* param, PFNCOMPROPSHEET callback, LONG kind,
               IDataMgr* data);
    ~CPropSheet() override;
    CPropSheet(const CPropSheet&) = delete;
    CPropSheet& operator=(const CPropSheet&) = delete;

    // A null info or one of another version: last error 87 and 0.
    LONG Dispatch(PPROPSHEETUI_INFO info, LPARAM lParam) override;

    virtual LONG OnInit();
    virtual LONG OnApply(PPROPSHEETUI_INFO info, LPARAM setResult);
    virtual LONG OnDestroy();
    virtual LONG CreateTabs();

    CSystemUIInfo& GetSystemUIInfo() { return m_info; }
    IDataMgr* GetDataMgr() const { return m_data; }
    const std::vector<std::unique_ptr<CDspBase>>& GetTabs() const { return m_tabs; }

  protected:
    CSystemUIInfo m_info;
    IDataMgr* m_data;
    std::vector<std::unique_ptr<CDspBase>> m_tabs;
    bool m_comInitialized = false;
};

class CDocumentPropSheet : public CPropSheet {
  public:
    using CPropSheet::CPropSheet;
    ~CDocumentPropSheet() override;

    LONG OnInit() override;
    LONG OnDestroy() override;

    bool HasBidiReference() const { return m_bidiReference != nullptr; }

  private:
    struct BidiReference {
        HANDLE printer;
        std::u16string subKey;
    };
    void ReleaseBidiReference();

    std::unique_ptr<BidiReference> m_bidiReference;
};

class CDevicePropSheet : public CPropSheet {
  public:
    using CPropSheet::CPropSheet;
    ~CDevicePropSheet() override = default;
};

// The sheet object of a kind, as the plug-in object makes it.
std::unique_ptr<IUiPropertySheet> MakePropertySheet(HANDLE comPropSheet, OEMUIPSPARAM* param,
                                                    PFNCOMPROPSHEET callback, int kind,
                                                    IDataMgr* data);

// "IEIsProtectedModeProcess" of "ieframe.dll"; false on any failure.
bool IsIEProtectedModeProcess();

// The per-user "ReferenceCounter" of the printer's bidirectional helper
// ("Printer Bidi"): a failed read makes the increment write 1; a failed
// read or 0 makes the decrement write nothing.
void IncrementBidiReferenceCounter(HANDLE printer, const std::u16string& subKey);
void DecrementBidiReferenceCounter(HANDLE printer, const std::u16string& subKey);
DWORD ReadBidiReferenceCounter(HANDLE printer, const std::u16string& subKey, bool* found);

}  // namespace Zqpf
