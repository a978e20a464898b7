#include "ui/docevent/doc_event_ps.h"

#include <cstring>

namespace Zqpf {

namespace {

// A 16-bit size at `offset` behind the public part, when the driver part
// holds it.
WORD CoreSizeAt(const DEVMODEW* devmode, WORD minExtra, DWORD offset) {
    if (devmode == nullptr || devmode->dmDriverExtra <= minExtra) return 0;
    const BYTE* p = reinterpret_cast<const BYTE*>(devmode) + devmode->dmSize + offset;
    WORD size = 0;
    std::memcpy(&size, p, sizeof(size));
    return size;
}

}  // namespace

int CDocEventPS::OnStartPage(DWORD, PVOID, DWORD, PVOID) {
    if (IsResetPending()) {
        // The same refresh the Unidrv path makes at ENDPAGE.
        return CDocEvent::OnEndPage(0, nullptr, 0, nullptr);
    }
    return DOCUMENTEVENT_SUCCESS;
}

WORD CDocEventPS::GetCorePrivateSize(const DEVMODEW* devmode) {
    return CoreSizeAt(devmode, 116, 114);
}

void CDocEventPS::LocateOemDevmode() {
    const DEVMODEW* kept = GetKeptDevmode();
    LocateBlockBehindCore(kept != nullptr ? GetCorePrivateSize(kept) : 0);
}

}  // namespace Zqpf
