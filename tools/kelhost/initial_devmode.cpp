/*
 * Runs a caller's DEVMODE through a temporary core driver and a device model manager, then merges
 * the two results byte by byte. The core driver gets the DEVMODE first, and the manager then works
 * on that driver through its helper interface and on a separate copy of the bytes for the public
 * fields. Three buffers meet at the end: the starting bytes, the manager's copy and what the core
 * driver gives back.
 */
#include "initial_devmode.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/manager/initial_defaults.h"
#include "platform/printcore.h"

namespace kelhost {

bool ApplyInitialDefaultsToDevmode(HANDLE printer, Zqpf::CDeviceDescription_PlugIn* description,
                                   const std::u16string& modelFile, bool ps,
                                   std::vector<BYTE>& devmode, std::string& error) {
    if (description == nullptr || devmode.size() < sizeof(DEVMODEW)) {
        error = "no DEVMODE or description to start from";
        return false;
    }
    IUnknown* helper = nullptr;
    if (FAILED(PfCreateCoreHelper(ps ? PfCoreDriverKind::PostScript : PfCoreDriverKind::Unidrv,
                                  modelFile.c_str(), &helper))) {
        error = "cannot play the core driver";
        return false;
    }
    // Gives the helper back on every return below. Being declared before the manager, it also
    // outlives it.
    struct Release {
        IUnknown* p;
        ~Release() { p->Release(); }
    } release{helper};
    if (FAILED(PfCoreDriverSetCurrentDevmode(helper, reinterpret_cast<DEVMODEW*>(devmode.data()),
                                             static_cast<DWORD>(devmode.size())))) {
        error = "the core driver does not take the DEVMODE";
        return false;
    }
    // The manager reads and writes public fields in `publicPart` and the
    // core driver's options in the core driver's current DEVMODE.
    std::vector<BYTE> publicPart = devmode;
    {
        // The manager lives only in this block, so it is gone before the core driver's DEVMODE is
        // read back.
        Zqpf::CDeviceModelMgr manager;
        if (ps) {
            IPrintCoreHelperPS* helperPS = nullptr;
            if (FAILED(helper->QueryInterface(IID_IPrintCoreHelperPS,
                                              reinterpret_cast<void**>(&helperPS)))) {
                error = "the core driver has no PostScript helper";
                return false;
            }
            // The reference from QueryInterface is dropped at once; the one held by `release`
            // keeps the object alive while the manager uses the pointer.
            helperPS->Release();
            manager.SetCoreHelperPS(helperPS);
        } else {
            IPrintCoreHelperUni* helperUni = nullptr;
            if (FAILED(helper->QueryInterface(IID_IPrintCoreHelperUni,
                                              reinterpret_cast<void**>(&helperUni)))) {
                error = "the core driver has no Unidrv helper";
                return false;
            }
            helperUni->Release();
            manager.SetCoreHelperUni(helperUni);
        }
        manager.SetPrinterHandle(printer);
        manager.SetDescription(description);
        manager.SetPublicModelSource(reinterpret_cast<DEVMODEW*>(publicPart.data()));
        if (manager.Initialize(1) != S_OK) {
            error = "cannot initialise the device models";
            return false;
        }
        manager.LoadSettings(printer, Zqpf::kLoadBeforePrinting, true, false);
        Zqpf::ApplyInitialDefaults(manager);
    }
    std::vector<BYTE> current;
    if (FAILED(PfCoreDriverGetCurrentDevmode(helper, current)) ||
        current.size() < sizeof(DEVMODEW)) {
        error = "cannot read the DEVMODE back";
        return false;
    }
    // The public fields the manager set come from its copy; the sizes and
    // everything behind the public part stay the core driver's.
    const DEVMODEW* mine = reinterpret_cast<const DEVMODEW*>(publicPart.data());
    const DEVMODEW* theirs = reinterpret_cast<const DEVMODEW*>(current.data());
    const size_t common = std::min<size_t>(mine->dmSize, theirs->dmSize);
    constexpr size_t kSizesBegin = offsetof(DEVMODEW, dmSize);
    constexpr size_t kSizesEnd = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
    for (size_t i = 0; i < common; ++i) {
        // In the standard layout these are bytes 68 to 71, dmSize and dmDriverExtra, which must go
        // on describing the core driver's buffer.
        if (i >= kSizesBegin && i < kSizesEnd) continue;
        // Fields the core driver set through an option are its own.
        if (current[i] != devmode[i]) continue;
        // With a starting byte of 1 and 2 from the manager, a core driver byte still at 1 becomes
        // 2, but one changed to 3 stays 3.
        current[i] = publicPart[i];
    }
    // Replaced only now, because the loop compares against the starting bytes; the vector's length
    // may change here.
    devmode = std::move(current);
    return true;
}

}  // namespace kelhost
