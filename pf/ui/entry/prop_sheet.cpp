/*
 * Runs a property sheet from its creation to its end: Dispatch turns each PROPSHEETUI reason into
 * a call of OnInit, OnApply or OnDestroy and stores the result for the host. OnInit starts COM and
 * builds the tabs, OnApply settles conflicts before it saves anything, and OnDestroy takes down
 * the tabs before COM. The document sheet adds a per-user reference count around that span. The
 * sheet context and the data manager are shared with the tabs; the sheet never deletes the data
 * manager, which must therefore outlive it.
 */
#include "ui/entry/prop_sheet.h"

#include <vector>

#include "framework/base/system/zqfile.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/output_bin_rules.h"
#include "framework/devicemodel/devmode/modify_devmode.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/manager/listed_features.h"
#include "framework/devicemodel/qsb_info.h"
#include "framework/persistence/printer_user_registry.h"
#include "platform/com.h"
#include "platform/compstui.h"
#include "platform/library.h"
#include "ui/devcaps/devcaps_cache.h"
#include "ui/devcaps/devcaps_handler.h"
#include "ui/docevent/temp_docprop_files.h"
#include "ui/entry/dsp_creator.h"
#include "ui/tabs/advanced_tab.h"

namespace Zqpf {

namespace {

constexpr DWORD kErrorInvalidParameter = 87;
constexpr char16_t kBidiSubKey[] = u"Printer Bidi";
constexpr char16_t kReferenceCounter[] = u"ReferenceCounter";
// DC_PAPERS, DC_BINS, DC_MAXEXTENT, DC_COLLATE, DC_DUPLEX, DC_STAPLE.
constexpr WORD kApplyCapabilities[] = {2, 6, 5, 22, 7, 30};

}  // namespace

// ---- The reference counter of the bidirectional helper --------------------------------

DWORD ReadBidiReferenceCounter(HANDLE printer, const std::u16string& subKey, bool* found) {
    // The value is forced to 0 on a failed read, and found tells a missing counter from a stored
    // 0. The increment does not need that difference and passes null.
    DWORD value = 0;
    const bool read = ReadPrinterUserDword(printer, subKey, kReferenceCounter, value);
    if (found != nullptr) *found = read;
    return read ? value : 0;
}

void IncrementBidiReferenceCounter(HANDLE printer, const std::u16string& subKey) {
    const DWORD value = ReadBidiReferenceCounter(printer, subKey, nullptr);
    WritePrinterUserDword(printer, subKey, kReferenceCounter, value + 1);
}

void DecrementBidiReferenceCounter(HANDLE printer, const std::u16string& subKey) {
    bool found = false;
    const DWORD value = ReadBidiReferenceCounter(printer, subKey, &found);
    // Stops at 0 because the counter is unsigned: 0 - 1 would be stored as 4294967295. A counter
    // of 2 becomes 1.
    if (!found || value == 0) return;
    WritePrinterUserDword(printer, subKey, kReferenceCounter, value - 1);
}

bool IsIEProtectedModeProcess() {
    HMODULE library = LoadLibraryExW(u"ieframe.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) return false;
    // Stays FALSE if the export is missing, so the answer then is "not protected". The call has to
    // come before FreeLibrary, as the function's address is valid only while the module is loaded.
    BOOL isProtected = FALSE;
    using Query = HRESULT (*)(BOOL*);
    auto query = reinterpret_cast<Query>(GetProcAddress(library, "IEIsProtectedModeProcess"));
    if (query != nullptr) query(&isProtected);
    FreeLibrary(library);
    return isProtected != FALSE;
}

// ---- CPropSheet -------------------------------------------------------------------------

CPropSheet::CPropSheet(HANDLE comPropSheet, OEMUIPSPARAM* param, PFNCOMPROPSHEET callback,
                       LONG kind, IDataMgr* data)
    : m_info(comPropSheet, param, callback, kind), m_data(data) {}

CPropSheet::~CPropSheet() {
    // Members are destroyed only after this body has run, so without the explicit clear the tabs
    // would outlive CoUninitialize. The flag is still set only if DESTROY never came through.
    m_tabs.clear();
    if (m_comInitialized) CoUninitialize();
}

LONG CPropSheet::Dispatch(PPROPSHEETUI_INFO info, LPARAM lParam) {
    if (info == nullptr || info->Version != PROPSHEETUI_INFO_VERSION) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    LONG result = 0;
    switch (info->Reason) {
        case PROPSHEETUI_REASON_INIT:
            result = OnInit();
            break;
        case PROPSHEETUI_REASON_GET_INFO_HEADER: {
            auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
            if (header != nullptr) header->pTitle = const_cast<LPWSTR>(kSheetTitle);
            result = 0;
            break;
        }
        case PROPSHEETUI_REASON_DESTROY:
            result = OnDestroy();
            break;
        case PROPSHEETUI_REASON_SET_RESULT:
            result = OnApply(info, lParam);
            break;
        default:
            result = 0;
            break;
    }
    // The result goes through LONG_PTR so that a negative code such as E_FAIL keeps its sign when
    // widened to 64 bits.
    info->Result = static_cast<ULONG_PTR>(static_cast<LONG_PTR>(result));
    return result;
}

LONG CPropSheet::OnInit() {
    // S_FALSE, meaning COM was already running on this thread, counts as success and also needs
    // its CoUninitialize. A failed call must not be balanced, which is why the flag records the
    // outcome.
    if (!m_comInitialized) m_comInitialized = SUCCEEDED(CoInitialize(nullptr));
    return CreateTabs();
}

// Asks the data manager for the tab names of the layout and makes one tab for each, in that order.
// A name goes to the tree factory first; null from there sends it on to the ordinary creator, and
// a name neither of them knows is skipped.
LONG CPropSheet::CreateTabs() {
    if (m_data == nullptr) return 0;
    const char* layout = m_info.GetSheetKind() == 1 ? "DOCPROP" : "DEVPROP";
    std::vector<std::string> names;
    m_data->EnumTabs(layout, names);
    CDspCreator creator;
    for (const std::string& name : names) {
        // Tree tabs show their settings on the common UI's tree page.
        if (std::unique_ptr<CDspTreeTab> tree(
                CreateTreeTab(&m_info, m_data, m_info.HasPermission(), name));
            tree) {
            tree->CreatePage();
            m_tabs.push_back(std::move(tree));
            continue;
        }
        std::unique_ptr<CDspTab> tab(
            creator.CreateTab(&m_info, m_data, m_info.HasPermission(), name));
        if (!tab) continue;
        tab->CreatePage();
        m_tabs.push_back(std::move(tab));
    }
    return 0;
}

// The steps depend on their order: options are set first, then conflicts are resolved, the public
// DEVMODE is synchronised, the settings are saved and the capability cache is refreshed last. The
// launch context decides both which option is set and how the cache is treated.
LONG CPropSheet::OnApply(PPROPSHEETUI_INFO, LPARAM) {
    if (m_data == nullptr) return S_OK;
    OEMUIPSPARAM* param = m_info.GetSheetParam();
    HANDLE printer = param != nullptr ? param->hPrinter : m_info.GetPrinterHandle();
    const LONG context = m_info.GetKnownLaunchContext();
    IDeviceModelMgr* manager = m_data->GetDeviceModelMgr();

    if (context == kLaunchApplication) {
        std::string file;
        if (m_data->GetOptionString("DocPropFileName", file) != S_OK) file.clear();
        // The name came in with the application's DEVMODE: only one of the
        // driver's own temporary files is kept, never another file the
        // settings would then be written into.
        WIN32_FIND_DATAW found{};
        // The ownership test comes before the file search, so a name that is not the driver's own
        // is not even looked up. An empty, foreign or vanished file leads to a new one, whose path
        // replaces the option before SaveSettings runs.
        const std::u16string named = Utf8ToWide(file);
        const bool exists =
            !file.empty() && IsDriverDocPropFile(named) && FindFileData(named, found);
        if (!exists) {
            CDocPropFile temp(printer);
            std::u16string path;
            temp.CreateTempFile(path, m_info.GetSheetWindow());
            m_data->SetOptionString("DocPropFileName", WideToUtf8(path));
        }
    } else if (context == kLaunchPrintingPreferences) {
        m_data->SetOptionString("PrinterPreference", "True");
    }

    // The output-tray pass of the start of printing: one remaining solution
    // is set, more than one leaves everything unsaved as the user left it.
    if (m_data->GetCstHandler() != nullptr && manager != nullptr &&
        !RunOutputBinPass(m_data->GetCstHandler(), manager))
        return E_FAIL;

    // Reached only when the output-tray pass succeeded or was skipped for want of a handler or
    // manager. Synchronising has to precede SaveSettings, or the public DEVMODE would lag behind
    // the features being saved.
    if (manager != nullptr) {
        CModifyDevmode modify(manager);
        modify.SyncPublicDevmodeAll();
    }

    m_data->SaveSettings(printer, context);
    if (manager != nullptr && manager->GetQsbInfo() != nullptr)
        manager->GetQsbInfo()->Save(printer, static_cast<int>(context));

    // Null for a null manager and for any other implementation of the interface; the note of held
    // settings and the device handler below are then left out.
    auto* concrete = dynamic_cast<CDeviceModelMgr*>(manager);
    // What the sheet holds as it is saved, for the sheet's host to read back
    // against what the next process finds.
    if (concrete != nullptr) {
        std::vector<PfAppliedSetting> held;
        for (auto& [keyword, option] : ListedOptions(*concrete))
            held.push_back({std::move(keyword), std::move(option)});
        PfNoteAppliedSettings(std::move(held));
    }
    const bool postScript = GetUiCoreDriverKind() == kUiCoreKindPostScript;
    std::unique_ptr<CDevCaps_Handler> handler;
    int mode = 0;
    // Printer properties refresh the cache only with permission and when NeedsUpdate says so.
    // Printing defaults and preferences refresh it on every apply, with modes 1 and 2. For the
    // other contexts, such as an application or print time, no handler is made and the cache stays
    // as it is.
    if (context == kLaunchPrinterProperties && m_info.HasPermission() && concrete != nullptr) {
        if (CDevCapsCache::NeedsUpdate(printer, manager)) {
            handler = std::make_unique<CDevCaps_HandlerForDevice>(concrete, postScript, printer);
            mode = 1;
        }
    } else if (context == kLaunchPrintingDefaults && manager != nullptr) {
        handler = std::make_unique<CDevCaps_Handler>(manager, postScript, printer, false);
        mode = 1;
    } else if (context == kLaunchPrintingPreferences && manager != nullptr) {
        handler = std::make_unique<CDevCaps_Handler>(manager, postScript, printer, true);
        mode = 2;
    }
    if (handler) {
        handler->UpdateCache(kApplyCapabilities, static_cast<DWORD>(std::size(kApplyCapabilities)),
                             mode, true);
    }
    return S_OK;
}

LONG CPropSheet::OnDestroy() {
    // Same order as in the destructor: tabs first, then COM. Clearing the flag keeps the
    // destructor from calling CoUninitialize a second time, and lets a later INIT start COM again.
    m_tabs.clear();
    if (m_comInitialized) {
        CoUninitialize();
        m_comInitialized = false;
    }
    return 0;
}

// ---- CDocumentPropSheet --------------------------------------------------------------------

CDocumentPropSheet::~CDocumentPropSheet() { ReleaseBidiReference(); }

void CDocumentPropSheet::ReleaseBidiReference() {
    // The held record is the proof that this object counted itself. Resetting it after the
    // decrement means DESTROY followed by deletion lowers the counter once, not twice.
    if (!m_bidiReference) return;
    DecrementBidiReferenceCounter(m_bidiReference->printer, m_bidiReference->subKey);
    m_bidiReference.reset();
}

LONG CDocumentPropSheet::OnInit() {
    if (m_data != nullptr) {
        HANDLE printer = m_data->GetPrinterHandle();
        if (IsIEProtectedModeProcess()) {
            m_data->SetOptionString("IsIEProtectedProcess", "True");
            ResetPrinterUserState(printer);
            DeleteWaterMarkKey(printer);
            DeleteCustomFormsKey(printer);
        } else {
            m_data->SetOptionString("IsIEProtectedProcess", "False");
        }
        // A repeated INIT finds the record and does not count again. The printer and subkey are
        // stored with it so that the decrement reaches the same counter.
        if (!m_bidiReference) {
            m_bidiReference = std::make_unique<BidiReference>(BidiReference{printer, kBidiSubKey});
            IncrementBidiReferenceCounter(printer, kBidiSubKey);
        }
    }
    return CPropSheet::OnInit();
}

LONG CDocumentPropSheet::OnDestroy() {
    ReleaseBidiReference();
    return CPropSheet::OnDestroy();
}

std::unique_ptr<IUiPropertySheet> MakePropertySheet(HANDLE comPropSheet, OEMUIPSPARAM* param,
                                                    PFNCOMPROPSHEET callback, int kind,
                                                    IDataMgr* data) {
    // Any kind other than kUiDocumentSheet yields a device sheet, which takes no bidirectional
    // reference.
    if (kind == kUiDocumentSheet)
        return std::make_unique<CDocumentPropSheet>(comPropSheet, param, callback, kind, data);
    return std::make_unique<CDevicePropSheet>(comPropSheet, param, callback, kind, data);
}

}  // namespace Zqpf
