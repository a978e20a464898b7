// The capability handler: one answer object per DC_ index, made on first use
// and kept, and the store they share.  The plug-in object keeps one for its
// life and asks it for every overridden query; short-lived handlers refresh
// the stored answers after a printer upgrade or initialisation, an applied
// property sheet and a settings-exchange save.
//
// The device variant answers for the printer's default settings: it binds a
// private device-model manager to a copy of the printer's default DEVMODE.
//
// One thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/types.h"
#include "ui/devcaps/devcaps.h"
#include "ui/devcaps/devcaps_cache.h"

namespace Zqpf {

class CDeviceModelMgr;

// The indices that the refreshes store, in the order they run.
inline constexpr WORD kDevCapsRefreshAll[] = {2, 6, 5, 22, 7, 30, 13, 32};
inline constexpr WORD kDevCapsRefreshSheet[] = {2, 6, 5, 22, 7, 30};

class CDevCaps_Handler {
  public:
    // The manager and the printer are borrowed; the store is the handler's.
    CDevCaps_Handler(IDeviceModelMgr* manager, bool isPostScript, HANDLE printer,
                     bool stampPrinterEntries);
    virtual ~CDevCaps_Handler();
    CDevCaps_Handler(const CDevCaps_Handler&) = delete;
    CDevCaps_Handler& operator=(const CDevCaps_Handler&) = delete;

    // False when the index has no answer object or the answer fails.
    virtual bool Answer(int mode, WORD index, void* output, DWORD outputSize, DWORD old,
                        DWORD* result);
    // Refreshes the admitted indices of the list, then clears the change
    // flags when asked.
    virtual void UpdateCache(const WORD* indices, DWORD count, int kind, bool clearFlags);

    // The object answering the index, made on first use; null when none does.
    CDevCaps* GetDevCap(WORD index);
    CDevCaps* CreateDevCap(WORD index);
    void ClearChangeFlags();

    IDeviceModelMgr* GetDeviceModelMgr() const { return m_manager; }
    CDevCapsCache* GetCache() const { return m_cache.get(); }
    bool IsPostScript() const { return m_isPostScript; }

  protected:
    // For the device variant, which picks its manager before the store.
    CDevCaps_Handler(bool isPostScript, HANDLE printer);
    void MakeCache(bool stampPrinterEntries);

    IDeviceModelMgr* m_manager = nullptr;
    std::vector<std::unique_ptr<CDevCaps>> m_devCaps;
    bool m_isPostScript;
    HANDLE m_printer;
    std::unique_ptr<CDevCapsCache> m_cache;
};

class CDevCaps_HandlerForDevice : public CDevCaps_Handler {
  public:
    // The printer's default DEVMODE as the spooler keeps it.
    CDevCaps_HandlerForDevice(CDeviceModelMgr* manager, bool isPostScript, HANDLE printer);
    // The default DEVMODE given (its bytes are copied; none or an empty one
    // uses `manager` itself).
    CDevCaps_HandlerForDevice(CDeviceModelMgr* manager, bool isPostScript, HANDLE printer,
                              const BYTE* defaultDevmode, DWORD size);
    ~CDevCaps_HandlerForDevice() override;

    // True when the answers come from the handler's own manager.
    bool HasPrivateManager() const { return m_privateManager != nullptr; }

  private:
    void Setup(CDeviceModelMgr* manager, const BYTE* defaultDevmode, DWORD size);

    std::vector<BYTE> m_devmodeCopy;
    std::unique_ptr<CDeviceModelMgr> m_privateManager;
};

// The platform method's road through the handler: the object of the index
// (none: E_NOTIMPL), an answer from stored entries, else `bindModel` (which
// binds the device model to the caller's DEVMODE and loads the settings;
// false: E_NOTIMPL) and a computed answer.  A successful answer returns the
// object's result code.
HRESULT AnswerDeviceCapabilities(CDevCaps_Handler& handler, WORD index, void* output,
                                 DWORD outputSize, DWORD old, DWORD* result,
                                 const std::function<bool()>& bindModel);

}  // namespace Zqpf
