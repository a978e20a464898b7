// The core driver's side of a plug-in's DevMode entry: the plug-in's block in
// a default DEVMODE, and the conversion and merge of a DEVMODE taken from an
// application.
#pragma once

#include <string>
#include <vector>

#include "coredriver_devmode.h"
#include "coredriver_model.h"
#include "platform/printcore.h"

namespace pf_coredrv {

struct PlugInEntry {
    HANDLE printer = nullptr;
    PfPlugInDevMode call;
};

// `base` is a default DEVMODE of the public and core parts only; answers it
// with the plug-in's default block behind the core part, or `base` as it is
// when the plug-in gives none.
std::vector<BYTE> AddPlugInDefault(const std::vector<BYTE>& base, const PlugInEntry& entry);

enum class TakeRoad { Merge, Convert };

// Takes `in` (`inSize` bytes) into a fresh default made from `base` (see
// printcore.h).  E_INVALIDARG when the input's own sizes are not sound.
HRESULT TakeDevmode(const Model& model, const SlotMap& slots, const std::vector<BYTE>& base,
                    const PlugInEntry& entry, const BYTE* in, DWORD inSize, TakeRoad road,
                    std::vector<BYTE>& out);

}  // namespace pf_coredrv
