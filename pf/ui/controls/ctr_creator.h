// The control factory: every dialog item a layout places on a tab, dialog
// or page becomes one control object.  The identifier (the layout element's
// name, compared whole and exactly) is offered first to the chain of named
// builders, which know the identifiers of feature-specific classes; when
// none claims it, the element's layout kind gives the generic class.  The
// factory only constructs: binding the object to its feature is the
// caller's `Initialize`.
#pragma once

#include <string>

#include "platform/types.h"
#include "platform/window.h"

namespace Zqpf {

class CCtrlBase;
class CMenuEntry;
class CSystemUIInfo;
class IDataMgr;

// Layout kinds the factory knows.
constexpr LONG kKindStaticText = 5;
constexpr LONG kKindStaticTextWithGroup = 6;
constexpr LONG kKindStaticTextTitle = 7;
constexpr LONG kKindStaticTextDescription = 8;
constexpr LONG kKindComboBox = 9;
constexpr LONG kKindIconicComboBox = 10;
constexpr LONG kKindListBox = 11;
constexpr LONG kKindEditBox = 12;
constexpr LONG kKindEditComboBox = 13;
constexpr LONG kKindPushButton = 14;
constexpr LONG kKindRadioButtons = 15;
constexpr LONG kKindRadioButtonsWithGroup = 16;
constexpr LONG kKindRadioButton = 17;
constexpr LONG kKindCheckBox = 18;
constexpr LONG kKindSpinEditBox = 19;
constexpr LONG kKindBitmap = 20;
constexpr LONG kKindClickBitmap = 21;
constexpr LONG kKindIcon = 22;
constexpr LONG kKindClickIcon = 23;
constexpr LONG kKindDateTime = 24;
constexpr LONG kKindSlider = 25;
constexpr LONG kKindMenu = 26;
constexpr LONG kKindMenuItem = 27;
constexpr LONG kKindMenuSeparator = 28;
constexpr LONG kKindStaticControl = 32;

class CCtrCreator {
  public:
    CCtrCreator(CSystemUIInfo* info, IDataMgr* data) : m_info(info), m_data(data) {}
    virtual ~CCtrCreator() = default;

    // A new control for the element (owned by the caller), or none.
    virtual CCtrlBase* Create(const std::string& name, HWND dialog, const std::string& display,
                              void* context);
    // The generic control for the element's layout kind, or none.
    virtual CCtrlBase* CreateByKind(const std::string& name, HWND dialog,
                                    const std::string& display);
    // The chain of named builders; none when no builder knows the name.
    CCtrlBase* CreateNamedControl(const std::string& name, HWND dialog, const std::string& display,
                                  void* context);

    // A built menu entry for a layout element of a menu (a submenu, an
    // item or a separator), numbered from `firstId`; none for other kinds,
    // for an item whose feature the rules hide, or when it cannot be made.
    virtual CMenuEntry* CreateMenu(HWND dialog, LONG kind, const std::string& name, WORD firstId);

    // The generic edit box chosen by the feature's "*InputType:" ("Text" or
    // "Integer"); none for any other or none.
    CCtrlBase* CreateEditBoxByInputType(const std::string& name, HWND dialog);

  private:
    // The named builders of the chain, in its order.
    CCtrlBase* CreateAccountingControls(const std::string& name, HWND dialog,
                                        const std::string& display);
    CCtrlBase* CreateStoredJobControls(const std::string& name, HWND dialog,
                                       const std::string& display);
    CCtrlBase* CreatePaperSummaryControls(const std::string& name, HWND dialog,
                                          const std::string& display);
    CCtrlBase* CreateSeparatorControls(const std::string& name, HWND dialog,
                                       const std::string& display);
    CCtrlBase* CreateMarginsControls(const std::string& name, HWND dialog,
                                     const std::string& display);
    CCtrlBase* CreateMixedSizeControls(const std::string& name, HWND dialog,
                                       const std::string& display);
    CCtrlBase* CreateEMailControls(const std::string& name, HWND dialog,
                                   const std::string& display);
    CCtrlBase* CreateAboutControls(const std::string& name, HWND dialog,
                                   const std::string& display);
    CCtrlBase* CreateCustomPaperSizeControls(const std::string& name, HWND dialog,
                                             const std::string& display);
    // The installable-options dialog of the printer's properties.
    CCtrlBase* CreateInstallableOptionsControls(const std::string& name, HWND dialog,
                                                const std::string& display);
    // The device-communication group of the printer's properties.
    CCtrlBase* CreateDeviceCommControls(const std::string& name, HWND dialog,
                                        const std::string& display);
    // The preview pictures of the page layout and of the image settings.
    CCtrlBase* CreatePreviewPictureControls(const std::string& name, HWND dialog,
                                            const std::string& display);
    // The clickable bitmap that fits the element's feature.
    CCtrlBase* CreateClickBitmap(const std::string& name, HWND dialog);
    // Lists, tray combos, paper menus and summaries.
    CCtrlBase* CreateListAndPaperControls(const std::string& name, HWND dialog,
                                          const std::string& display);
    // The named menu items with classes of their own; none for any other.
    CMenuEntry* CreateNamedMenuItem(HWND dialog, const std::string& name, WORD firstId);
    CCtrlBase* CreateFormBrowseControls(const std::string& name, HWND dialog,
                                        const std::string& display);
    CCtrlBase* CreateProfileControls(const std::string& name, HWND dialog,
                                     const std::string& display);
    CCtrlBase* CreateWatermarkEditControls(const std::string& name, HWND dialog,
                                           const std::string& display);
    // Decimal boxes, units and paper buttons of the remaining dialogs.
    CCtrlBase* CreateDecimalAndUnitControls(const std::string& name, HWND dialog,
                                            const std::string& display);
    // The booklet, folding, print-position and tab-margin option dialogs.
    CCtrlBase* CreateBookletOptionControls(const std::string& name, HWND dialog,
                                           const std::string& display);

    CSystemUIInfo* m_info;
    IDataMgr* m_data;
};

}  // namespace Zqpf
