// Between the file functions and the layer's link-proof writes.
#pragma once

#include <string>
#include <vector>

namespace pf_hostwrite {

// The host folders that drives are mapped to in this process (files.cpp).
std::vector<std::string> MappedDriveFolders();

// The folder of the entry `host` (a host path inside the machine root or a
// mapped drive's folder) opened as a descriptor for the *at calls, every
// folder from the root down opened without following a link; `*name` is the
// entry's name in it.  With `followLast` a link at the entry that stays
// inside is resolved too (and `*name` is its target's).  `make` creates
// missing folders.  -1 with errno set: ELOOP for a link that leads out or to
// nothing, or one found in place of a folder; EPERM for a path outside.
int OpenParent(const std::string& host, bool followLast, bool make, std::string* name);

// `folder` with its links resolved, kept per process while the machine root
// stays the same; empty when it is missing.  For the folders that confine
// the layer's files (the machine root, a drive's folder): the user's choice,
// reached through whatever links of the host lead there, whose resolution
// every file operation would otherwise read again link by link.
std::string ResolvedFolder(const std::string& folder);

}  // namespace pf_hostwrite
