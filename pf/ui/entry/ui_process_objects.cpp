// The plug-in's process-wide objects, built in one place so that their order
// is fixed: a function-local instance, made at module load by the trigger at
// the end of this file (or earlier, by the first caller of an accessor).  The
// run-time library destroys function-local statics in reverse order of
// construction, so every singleton made later on first use (and guarded by
// one of these locks) is gone before its lock.

#include "ui/entry/ui_process_objects.h"

#include "framework/base/description/dxd_singleton.h"
#include "framework/base/description/resource_handler.h"
#include "framework/base/log.h"
#include "framework/persistence/custom_form.h"
#include "ui/docevent/doc_event.h"
#include "ui/tabs/favorite_command.h"

namespace Zqpf {

namespace {

// One step of the load: runs `build` and records its name.
struct Step {
    Step(std::vector<std::string>& order, const char* name, void (*build)()) {
        if (build != nullptr) build();
        order.emplace_back(name);
    }
};

struct UiProcessObjects {
    std::vector<std::string> order;
    // The framework's description lock comes first.  The public-model
    // feature table is constant data and the attribute-cache lock a
    // namespace-scope object of the framework: both exist before this runs.
    Step description{order, "description lock", [] { DescriptionCacheLock(); }};
    Step featureTable{order, "public feature table", nullptr};
    Step attributeCache{order, "attribute-cache lock", nullptr};
    // The log's shared state: the ".cfg" path, empty until the first DEVMODE
    // handler sets it, and the closed log stream.
    Step log{order, "log state", [] { (void)CLog::GetConfigPath(); }};
    Step resource{order, "resource-library lock", [] { ResourceLock(); }};
    Step form{order, "custom-form lock", [] { FormLock(); }};
    CCriticalSection2 devmode;
    Step devmodeStep{order, "DEVMODE lock", nullptr};
    CCriticalSection2 spListView;
    Step spListViewStep{order, "special-pages list-view lock", nullptr};
    CCriticalSection2 docEvent;
    Step docEventStep{order, "document-event lock", nullptr};
};

UiProcessObjects& Objects() {
    static UiProcessObjects objects;
    return objects;
}

// The objects guarded by the locks, built right after them (each asks for
// its lock, so it must come once the set is whole): the document-event
// state map, then the favourites' savable-feature list.  Destroyed in
// reverse, before the locks.
bool BuildGuardedObjects() {
    UiProcessObjects& objects = Objects();
    (void)DocEventStateCount();
    objects.order.emplace_back("document-event state map");
    BuildFavoriteSavableList();
    objects.order.emplace_back("savable-feature list");
    return true;
}

// Builds the set when the module loads.
const bool g_builtAtLoad = BuildGuardedObjects();

}  // namespace

CCriticalSection2& UiDevModeLock() { return Objects().devmode; }
CCriticalSection2& UiSPListViewLock() { return Objects().spListView; }
CCriticalSection2& UiDocEventLock() { return Objects().docEvent; }

const std::vector<std::string>& UiProcessObjectLoadOrder() {
    (void)g_builtAtLoad;
    return Objects().order;
}

}  // namespace Zqpf
