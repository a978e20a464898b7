// The set of adapters a manager owns, in creation order, chosen by the
// model class ("*ModelID:") and the "PDLKind" option at the first load.
#pragma once

namespace Zqpf {

class CDeviceModelMgrDdm;

// Creates every adapter over the manager and adds it at once, so the first
// adapter that lists an item ID serves it.
void BuildDdmAdapterList(CDeviceModelMgrDdm& manager);

}  // namespace Zqpf
