// The two tree tabs of the sheets: the advanced tab of the document sheet
// ("TAB_T007_Advanced") and the advanced-configuration tab of the printer
// sheet ("TAB_T008_AdvancedConfiguration").  Both are tree tabs with a
// window subclass of their page for the context menu; the advanced tab adds
// three real buttons below the tree (Versions, Defaults, Help), a
// document-options header, the node of the settings no other page shows and
// a constraint-handler decorator; the configuration tab adds the unit texts
// of its ranges and the rows of the TrueType font substitution table.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/constraint/output_bin_rules.h"
#include "ui/controls/ctrl_button.h"
#include "ui/tabs/tree_tab.h"

namespace Zqpf {

class CFontSubstitute;

// Hides what the tree must never show: the resource-library feature, the
// page region, and the document-monitor option when its client library is
// not there.
class CCstHandler_Hollen : public CCstHandler_Override {
  public:
    CCstHandler_Hollen(ICstHandler* wrapped, bool documentMonitor)
        : CCstHandler_Override(wrapped), m_documentMonitor(documentMonitor) {}

    LONG GetFeatureState(const std::string& feature) override;
    bool HasDocumentMonitor() const { return m_documentMonitor; }

  private:
    bool m_documentMonitor;
};

// The page window's subclass of a tree tab.
class CTreeTabSubClass : public CSubClassBase {
  public:
    CTreeTabSubClass(CSystemUIInfo* info, IDataMgr* data, const std::string& layout)
        : m_info(info), m_data(data), m_layout(layout) {}

  protected:
    CSystemUIInfo* m_info;
    IDataMgr* m_data;
    std::string m_layout;
};

// A push button made at run time below the tree.
class CButton_Advanced : public CButton {
  public:
    CButton_Advanced(CSystemUIInfo* info, IDataMgr* data, HWND page, const std::string& name,
                     const std::string& tab, int id, HWND window);

    HWND GetWindow() const override { return m_button; }
    HWND GetTitleWindow() const override { return m_button; }
    int GetControlID() const override { return m_id; }
    int GetTitleID() const override { return m_id; }
    int RunDefault() override;

  private:
    std::string m_tab;
    int m_id;
    HWND m_button;
};

class CAdvancedTabSubClass : public CTreeTabSubClass {
  public:
    // Makes the three buttons on the page.
    CAdvancedTabSubClass(CSystemUIInfo* info, IDataMgr* data, const std::string& layout, HWND page,
                         bool permission);
    ~CAdvancedTabSubClass() override;

    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual bool OwnsButton(HWND window) const;
    // The button made for the layout element (null for none).
    HWND ButtonWindow(const std::string& name) const;

  private:
    void CreateButtons(bool permission);

    HWND m_page;
    std::map<HWND, std::unique_ptr<CButton_Advanced>> m_buttons;
};

class CDspAdvanced : public CDspTreeTab {
  public:
    CDspAdvanced(CSystemUIInfo* info, IDataMgr* data, const std::string& name, bool permission);
    ~CDspAdvanced() override;

    LONG OnSelectOption(CPSUICBPARAM* param) override;
    LONG OnOpenDialogItem(CPSUICBPARAM* param) override;
    LONG OnItemFocus(CPSUICBPARAM* param) override;
    bool InitTree() override;
    OPTTYPE* CreateRangeParam(const std::string& feature) override;
    bool AddNodeItem(const std::string& element, bool forced) override;
    void CreatePageSubclass(HWND page) override;
    void PlaceTreeView(HWND tree) override;

    CCstHandler_Hollen* GetHandlerDecorator() const { return m_handler.get(); }
    const std::u16string& GetCopiesUnit() const { return m_copiesUnit; }

  private:
    // The offset-stacking dialog of the current option; 0 when it has none.
    LONG OpenOffsetDialog(HWND window, bool* opened);

    std::u16string m_copiesUnit;
    std::unique_ptr<CCstHandler_Hollen> m_handler;
    std::list<std::u16string> m_headerNames;
};

class CAdvancedConfigurationTabSubClass : public CTreeTabSubClass {
  public:
    using CTreeTabSubClass::CTreeTabSubClass;
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Items of the font table carry this user item id ('f').
constexpr BYTE kFontItemId = 102;

class CDspAdvancedConfiguration : public CDspTreeTab {
  public:
    CDspAdvancedConfiguration(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                              bool permission);
    ~CDspAdvancedConfiguration() override;

    LONG OnApply(CPSUICBPARAM* param) override;
    LONG OnSelectOption(CPSUICBPARAM* param) override;
    LONG OnItemFocus(CPSUICBPARAM* param) override;
    bool InitTree() override;
    OPTTYPE* CreateRangeParam(const std::string& feature) override;
    bool AddNodeItem(const std::string& element, bool forced) override;
    bool ResetToDefaults() override;
    void CreatePageSubclass(HWND page) override;
    // 0 for a feature the driver keeps outside ("*OEMDataType:" "EXTERNAL")
    // when `style` is below 6; else `fallback`.
    virtual LONG GetItemHelpStyle(const std::string& feature, LONG style, LONG fallback);
    virtual void AddFontItems();
    virtual OPTTYPE* CreateFontOptionType();

    const std::vector<std::u16string>& GetDeviceFonts() const { return m_deviceFonts; }
    CFontSubstitute* GetFontSubstitute() const { return m_fonts.get(); }
    // For tests: a substitution object of the caller's (taken over).
    void SetFontSubstitute(std::unique_ptr<CFontSubstitute> fonts);

  private:
    int DeviceFontIndex(const std::u16string& trueTypeFont);

    std::map<std::string, std::u16string> m_units;
    std::vector<std::u16string> m_trueTypeFonts;
    std::vector<std::u16string> m_deviceFonts;
    std::unique_ptr<CFontSubstitute> m_fonts;
    std::list<std::u16string> m_fontNames;
};

// The tree tab for a tab name, or none.
CDspTreeTab* CreateTreeTab(CSystemUIInfo* info, IDataMgr* data, bool permission,
                           const std::string& name);

}  // namespace Zqpf
