// What `kelhost print` and `kelhost jobs` share: where a job's spool file
// lies, and the rendering plug-in the host loads as the core driver would.
#pragma once

#include <string>

#include "platform/types.h"

namespace kelhost {

// The spool file of a job: the platform path and the host path under the
// machine root.
std::string SpoolFilePlatformPath(DWORD jobId);
std::string SpoolFileHostPath(const std::string& root, DWORD jobId);

// The rendering plug-in's shared object: $KEL_RENDER_PLUGIN, else the one
// built with the host.
std::string RenderPluginPath();

}  // namespace kelhost
