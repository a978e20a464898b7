// The layers of the Z-fold pictures of the mixed-size preview: a short key
// (binding side, paper code, orientation letters, rotation) names one
// bitmap of the resource library and where it lies in the 154 by 143
// picture (y -1 for the big-paper landscape pages).  The table is a
// constant of the module; keys are unique, bitmap numbers may repeat.
#pragma once

#include <cstddef>
#include <string>

#include "ui/controls/ctrl_bitmap.h"

namespace Zqpf {

struct MixedSizeLayerRow {
    const char* key;
    LONG bitmapId;
    LONG x;
    LONG y;
};

// The kind of every layer of this table.
constexpr LONG kMixedSizeLayerKind = 3;

// The rows, in table order.
const MixedSizeLayerRow* MixedSizeLayerRows(size_t& count);
// The layer of a key; false for a key the table does not hold.
bool FindMixedSizeLayer(const std::string& key, BitmapLayer& layer);

}  // namespace Zqpf
