/*
 * Keeps the item query behind one atomic function pointer, so callers need no link to its
 * implementation; a call before installation returns 16 and leaves the outputs untouched.
 */
#include "render/frontend/devicedata/device_item_seam.h"

#include <atomic>

namespace Zqpf {

namespace {
std::atomic<QueryDeviceItemFn> g_query{nullptr};
}  // namespace

void SetQueryDeviceItemFunction(QueryDeviceItemFn query) { g_query.store(query); }

DWORD CallQueryDeviceItem(WORD id, RenderPDEV* pdev, WORD* type, DWORD* length, void* slot) {
    const QueryDeviceItemFn query = g_query.load();
    if (query == nullptr) return kDeviceItemNotAvailable;
    return query(id, pdev, type, length, slot);
}

}  // namespace Zqpf
