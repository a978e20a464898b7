// Putting the features shown on one display (a tab or dialog of the layout)
// back to their description defaults, as its "Defaults" button does.  The
// watermark list resets the edit dialog's features this way before it
// selects a watermark.  This is the least of the display framework's
// reset command that the list needs: the features of the display's layout
// elements (menus, trees and nodes searched through), plus the display's
// features that no element shows, each returned to its "DefaultOption" in
// at most two passes (a change through the constraint engine can move
// another feature off its default).  The display framework's command takes
// its place once it exists.
#pragma once

#include <string>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"

namespace Zqpf {

// The features of the display, in layout order, each once.
std::vector<std::string> CollectDisplayFeatures(IDataMgr* dataMgr, const std::string& display);

// Returns 1, as a command does; nothing happens without a layout.
int ResetDisplayToDefaults(IDataMgr* dataMgr, const std::string& display);

}  // namespace Zqpf
