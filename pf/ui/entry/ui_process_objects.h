// The plug-in's process-wide objects: the locks that guard its shared caches
// and singletons, built together when the module loads (before any interface
// call can reach them) and destroyed when it unloads, in reverse order.
//
// Which lock guards what:
//  - description lock (DescriptionCacheLock): loading and holding the parsed
//    descriptions;
//  - attribute-cache lock: the attribute-keyword cache and the settings
//    stores' attribute look-ups (kept by the framework, built at load);
//  - resource-library lock (ResourceLock): the table of loaded resource
//    libraries and the resource folder;
//  - custom-form lock (FormLock): the custom-form store and its operations;
//  - DEVMODE lock (UiDevModeLock): every DevMode call of the plug-in object,
//    with the private-DEVMODE handler it makes on first use;
//  - special-pages list-view lock (UiSPListViewLock): the map from key to
//    special-pages list-view information;
//  - document-event lock (UiDocEventLock): the map of document-event states
//    per printer handle.
// Right after the locks come the objects two of them guard and that live
// until unload: the document-event state map and the favourites'
// savable-feature list (empty until a favourites command fills it).
// The framework's locks stay with their owners, because the framework is
// shared with the rendering plug-in; each plug-in links its own copy, so
// building them here makes them this module's, built at its load.
#pragma once

#include <string>
#include <vector>

#include "framework/base/critical_section.h"

namespace Zqpf {

CCriticalSection2& UiDevModeLock();
CCriticalSection2& UiSPListViewLock();
CCriticalSection2& UiDocEventLock();

// The names of the objects in the order the module built them.
const std::vector<std::string>& UiProcessObjectLoadOrder();

}  // namespace Zqpf
