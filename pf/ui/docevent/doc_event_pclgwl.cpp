#include "ui/docevent/doc_event_pclgwl.h"

#include <cstring>

namespace Zqpf {

WORD CDocEventPCLGWL::GetCorePrivateSize(const DEVMODEW* devmode) {
    if (devmode == nullptr || devmode->dmDriverExtra <= 10) return 0;
    const BYTE* p = reinterpret_cast<const BYTE*>(devmode) + devmode->dmSize + 8;
    WORD size = 0;
    std::memcpy(&size, p, sizeof(size));
    return size;
}

void CDocEventPCLGWL::LocateOemDevmode() {
    const DEVMODEW* kept = GetKeptDevmode();
    LocateBlockBehindCore(kept != nullptr ? GetCorePrivateSize(kept) : 0);
}

}  // namespace Zqpf
