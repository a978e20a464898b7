// The set of adapters a manager owns, in creation order, chosen by the
// model class ("*ModelID:") and the "PDLKind" option at the first load.
#pragma once

#include <functional>
#include <memory>

namespace Zqpf {

class CDdmAdapter;
class CDdmFeature;
class CDeviceModelMgrDdm;

// Creates every adapter over the manager and adds it at once, so the first
// adapter that lists an item ID serves it.
void BuildDdmAdapterList(CDeviceModelMgrDdm& manager);

// The same list for a holder other than the manager: every adapter is made
// over `owner` (which also answers the model class and "PDLKind" that choose
// the list), the description's own mappings read through `reader`, and each
// adapter is handed to `add` in list order as soon as it is made.
using DdmAdapterSink = std::function<void(std::unique_ptr<CDdmAdapter>)>;
void BuildDdmAdapterList(CDeviceModelMgrDdm& owner, CDdmFeature* reader, const DdmAdapterSink& add);

}  // namespace Zqpf
