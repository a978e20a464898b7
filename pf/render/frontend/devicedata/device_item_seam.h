// The engine's read of one numbered device item.  The item model provides
// the query and installs it here at module load; the services that sit below
// it (the trace's item dumps, the everyday item read) call through this seam.
#pragma once

#include "platform/types.h"

namespace Zqpf {

struct RenderPDEV;

// Answer of the item query: 0 success, 16 not available.
constexpr DWORD kDeviceItemOk = 0;
constexpr DWORD kDeviceItemNotAvailable = 16;

// (id, record, type in/out, length in/out, value slot of at least 8 bytes).
using QueryDeviceItemFn = DWORD (*)(WORD id, RenderPDEV* pdev, WORD* type, DWORD* length,
                                    void* slot);

void SetQueryDeviceItemFunction(QueryDeviceItemFn query);
// The installed query; 16 when none is installed.
DWORD CallQueryDeviceItem(WORD id, RenderPDEV* pdev, WORD* type, DWORD* length, void* slot);

}  // namespace Zqpf
