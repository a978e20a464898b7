/*
 * Finds or creates the object that answers a capability index, keeps it for later questions and
 * drives it through stored and computed answers. AnswerDeviceCapabilities tries the store first
 * and binds the device model only after a miss. The answer objects receive raw pointers to the
 * manager and the cache, so both must be in place before the first GetDevCap call. The device
 * variant sees to that in Setup, where it may replace the caller's manager with a private one
 * built on a copy of the printer's default DEVMODE.
 */
#include "ui/devcaps/devcaps_handler.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "framework/base/system/driver_info.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/persistence/private_devmode.h"
#include "platform/devcaps_query.h"
#include "platform/devmode.h"
#include "platform/spooler.h"
#include "ui/devcaps/devcaps_answers.h"

namespace Zqpf {

CDevCaps_Handler::CDevCaps_Handler(IDeviceModelMgr* manager, bool isPostScript, HANDLE printer,
                                   bool stampPrinterEntries)
    : m_manager(manager), m_isPostScript(isPostScript), m_printer(printer) {
    MakeCache(stampPrinterEntries);
}

// Sets up neither manager nor cache. The derived constructor has to supply both through Setup
// before any index is asked for.
CDevCaps_Handler::CDevCaps_Handler(bool isPostScript, HANDLE printer)
    : m_isPostScript(isPostScript), m_printer(printer) {}

CDevCaps_Handler::~CDevCaps_Handler() = default;

void CDevCaps_Handler::MakeCache(bool stampPrinterEntries) {
    // Replacing the cache destroys the old one, whose raw pointer CreateDevCap hands to answer
    // objects; call this before any of them exists.
    m_cache = std::make_unique<CDevCapsCache>(m_printer, stampPrinterEntries);
}

bool CDevCaps_Handler::Answer(int mode, WORD index, void* output, DWORD outputSize, DWORD old,
                              DWORD* result) {
    CDevCaps* devCap = GetDevCap(index);
    return devCap != nullptr && devCap->Answer(index, mode, output, outputSize, old, result);
}

void CDevCaps_Handler::UpdateCache(const WORD* indices, DWORD count, int kind, bool clearFlags) {
    // A null list skips the loop, but the flags below are still cleared when asked for.
    for (DWORD i = 0; indices != nullptr && i < count; ++i) {
        // Indices that do not apply to this printer language are passed over, and the rest of the
        // list is still refreshed.
        if (!IsPluginDevCapsIndex(indices[i], m_isPostScript)) continue;
        if (CDevCaps* devCap = GetDevCap(indices[i])) devCap->Refresh(indices[i], kind, clearFlags);
    }
    if (clearFlags) ClearChangeFlags();
}

CDevCaps* CDevCaps_Handler::GetDevCap(WORD index) {
    // The first object that claims the index is used, so one object can serve related questions
    // such as DC_PAPERS and DC_PAPERNAMES.
    for (const std::unique_ptr<CDevCaps>& devCap : m_devCaps) {
        if (devCap->HandlesIndex(index)) return devCap.get();
    }
    CDevCaps* created = CreateDevCap(index);
    // The list owns the object and callers only borrow the pointer. A null is not recorded, so the
    // next question for that index tries again.
    if (created != nullptr) m_devCaps.emplace_back(created);
    return created;
}

CDevCaps* CDevCaps_Handler::CreateDevCap(WORD index) {
    CDevCapsCache* cache = m_cache.get();
    // Handed to the kinds that answer with a list (papers, bins, resolutions, n-up); the
    // single-value kinds get S_OK.
    const HRESULT replace = S_DEVCAP_OUTPUT_FULL_REPLACEMENT;
    switch (index) {
        case DC_PAPERS:
        case DC_PAPERSIZE:
        case DC_PAPERNAMES:
            if (m_isPostScript) {
                // The non-throwing form turns a failed allocation into null, which callers treat
                // like an index without an answer object.
                return new (std::nothrow)
                    CDevCap_PaperCaps_PS(m_manager, cache, replace, m_printer);
            }
            return new (std::nothrow) CDevCap_PaperCaps_Uni(m_manager, cache, replace, m_printer);
        case DC_MINEXTENT:
        case DC_MAXEXTENT:
            return new (std::nothrow) CDevCap_xxxExtentCaps(m_manager, cache, S_OK);
        case DC_BINS:
        case DC_BINNAMES:
            return new (std::nothrow) CDevCap_InputBinCaps(m_manager, cache, replace);
        case DC_DUPLEX:
            return new (std::nothrow) CDevCap_Duplex(m_manager, cache, S_OK);
        case DC_ENUMRESOLUTIONS:
            return new (std::nothrow) CDevCap_EnumResolutions(m_manager, cache, replace);
        case DC_TRUETYPE:
            // This kind gets no cache, nor do orientation, collate and n-up; the others share the
            // handler's store.
            return new (std::nothrow) CDevCap_TrueType(m_manager, nullptr, S_OK);
        case DC_ORIENTATION:
            return new (std::nothrow) CDevCap_OrientationCaps(m_manager, nullptr, S_OK);
        case DC_COLLATE:
            if (m_isPostScript)
                return new (std::nothrow) CDevCap_CollateCaps_PS(m_manager, nullptr, S_OK);
            return new (std::nothrow) CDevCap_CollateCaps(m_manager, nullptr, S_OK);
        case DC_STAPLE:
            return new (std::nothrow) CDevCap_Staple(m_manager, cache, S_OK);
        case DC_COLORDEVICE:
            // PostScript has no object for this index, so AnswerDeviceCapabilities ends with
            // E_NOTIMPL for it.
            if (m_isPostScript) return nullptr;
            return new (std::nothrow) CDevCap_ColorDevice(m_manager, cache, S_OK);
        case DC_NUP:
            return new (std::nothrow) CDevCap_NupCaps(m_manager, nullptr, replace);
        default:
            return nullptr;
    }
}

void CDevCaps_Handler::ClearChangeFlags() {
    if (m_manager == nullptr) return;
    // NeedsUpdate looks for "On" in these same flags, so after this only an outdated forms time
    // can make it report an update.
    for (const char* flag : kDevCapsChangeFlags) m_manager->SetOptionString(flag, "Off");
}

// ---- Device variant ----------------------------------------------------------

CDevCaps_HandlerForDevice::CDevCaps_HandlerForDevice(CDeviceModelMgr* manager, bool isPostScript,
                                                     HANDLE printer)
    : CDevCaps_Handler(isPostScript, printer) {
    // Level 8 carries the printer's global default DEVMODE. If it cannot be loaded, devmode stays
    // null and Setup keeps the caller's manager.
    PrinterInfoBuffer info(printer, 8);
    const PRINTER_INFO_8W* level8 = info.Load() ? info.As<PRINTER_INFO_8W>() : nullptr;
    const BYTE* devmode = nullptr;
    DWORD size = 0;
    if (level8 != nullptr && level8->pDevMode != nullptr) {
        // The DEVMODE must lie inside the spooler's answer.
        const BYTE* start = info.Data();
        const BYTE* at = reinterpret_cast<const BYTE*>(level8->pDevMode);
        if (at >= start && at < start + info.Size()) {
            devmode = at;
            // All bytes from the DEVMODE to the end of the answer: at offset 200 of 1000 bytes,
            // 800 remain. Setup checks the DEVMODE's own sizes against this limit.
            size = static_cast<DWORD>(info.Size() - static_cast<DWORD>(at - start));
        }
    }
    // The DEVMODE still points into info, which ends with this constructor; Setup therefore works
    // on its own copy.
    Setup(manager, devmode, size);
}

CDevCaps_HandlerForDevice::CDevCaps_HandlerForDevice(CDeviceModelMgr* manager, bool isPostScript,
                                                     HANDLE printer, const BYTE* defaultDevmode,
                                                     DWORD size)
    : CDevCaps_Handler(isPostScript, printer) {
    Setup(manager, defaultDevmode, size);
}

CDevCaps_HandlerForDevice::~CDevCaps_HandlerForDevice() {
    // The answers borrow the private manager: they go first.
    m_devCaps.clear();
}

void CDevCaps_HandlerForDevice::Setup(CDeviceModelMgr* manager, const BYTE* defaultDevmode,
                                      DWORD size) {
    // The fallback: it stays in force unless a private manager is set up completely below.
    m_manager = manager;
    // The bytes needed before both size fields can be read: dmDriverExtra is at offset 70, which
    // makes 72.
    constexpr DWORD kSizeFields = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
    if (defaultDevmode != nullptr && size >= kSizeFields && manager != nullptr) {
        WORD dmSize = 0;
        WORD dmDriverExtra = 0;
        // Copied out rather than read through a DEVMODEW pointer, as the bytes may not be aligned.
        std::memcpy(&dmSize, defaultDevmode + offsetof(DEVMODEW, dmSize), sizeof(WORD));
        std::memcpy(&dmDriverExtra, defaultDevmode + offsetof(DEVMODEW, dmDriverExtra),
                    sizeof(WORD));
        // Sizes of 220 and 1000 make 1220: with 1500 bytes given, the first 1220 are copied; with
        // 1200, none. Two WORD values cannot overflow the DWORD sum.
        const DWORD total = static_cast<DWORD>(dmSize) + dmDriverExtra;
        // A DEVMODE whose own sizes run past its bytes, or whose public part
        // cannot hold its fields, is not used.
        if (total != 0 && total <= size && dmSize >= kSizeFields) {
            // Held in a member because the private manager is given pointers into it; it must not
            // be resized or reassigned while that manager is in use.
            m_devmodeCopy.assign(defaultDevmode, defaultDevmode + total);
        }
    }
    if (!m_devmodeCopy.empty()) {
        auto* copy = reinterpret_cast<DEVMODEW*>(m_devmodeCopy.data());
        BYTE* privateBlock = FindPrivateDevmode(copy, static_cast<DWORD>(m_devmodeCopy.size()),
                                                m_isPostScript ? 1 : 0);
        auto own = std::make_unique<CDeviceModelMgr>();
        // Printer handle, DEVMODE, helper and description are all taken over before Initialize,
        // which sets the model up from them.
        own->SetPrinterHandle(manager->GetPrinterHandle());
        own->SetDevmode(privateBlock);
        own->SetPublicModelSource(copy);
        if (m_isPostScript) {
            own->SetCoreHelperPS(manager->GetCoreHelperPS());
        } else {
            own->SetCoreHelperUni(manager->GetCoreHelperUni());
        }
        own->SetDescription(manager->GetDescription());
        // A model that cannot be set up answers nothing: the caller's manager
        // answers instead.
        if (own->Initialize(1) == S_OK) {
            own->LoadSettings(manager->GetPrinterHandle(), 0, false, false);
            // Copied after LoadSettings so that the caller's values have the last word; answers
            // ask the private manager from now on and would otherwise miss a flag set in the
            // caller's.
            for (const char* flag : kDevCapsChangeFlags) {
                std::string value;
                if (manager->GetOptionString(flag, value) == S_OK)
                    own->SetOptionString(flag, value);
            }
            // Ownership goes to the member, and m_manager becomes a plain pointer to it. If
            // Initialize fails, own is destroyed at the end of the block instead.
            m_privateManager = std::move(own);
            m_manager = m_privateManager.get();
        }
    }
    // Runs on every path, with or without a private manager, since the base constructor used here
    // made no cache.
    MakeCache(true);
}

// ---- The platform method's road ----------------------------------------------

HRESULT AnswerDeviceCapabilities(CDevCaps_Handler& handler, WORD index, void* output,
                                 DWORD outputSize, DWORD old, DWORD* result,
                                 const std::function<bool()>& bindModel) {
    // Fetched first because its result code is needed after either attempt; both Answer calls then
    // find this same object.
    CDevCaps* devCap = handler.GetDevCap(index);
    if (devCap == nullptr || result == nullptr) return E_NOTIMPL;
    // Needs no bound model, so a hit avoids the cost of bindModel altogether.
    if (handler.Answer(kDevCapsStoredOnly, index, output, outputSize, old, result)) {
        return devCap->GetResultCode();
    }
    // An empty function means there is nothing to bind and the computation goes ahead; a binding
    // that fails ends the request.
    if (bindModel && !bindModel()) return E_NOTIMPL;
    if (handler.Answer(kDevCapsCompute, index, output, outputSize, old, result)) {
        return devCap->GetResultCode();
    }
    return E_NOTIMPL;
}

}  // namespace Zqpf
