// The end-of-job security marking: a marked job is written whole into a
// temporary file; at the end of the document the marking library makes one
// marked copy of that file per marking output, and each copy is sent as a
// print job of its own (the first into the document's own job).
//
// The marking library is a companion product installed apart from the
// driver.  When it is not there the job is sent as it was written, unmarked,
// and the document does not fail.
#pragma once

#include <string>

#include "platform/types.h"

namespace Zqpf {

struct RenderPDEV;

// The marking library's entry points as the job end calls them.  A null
// entry is one the library does not have; a null createHandle means the
// library is not installed.
struct SecurityMarkingLibrary {
    // False when the library is not installed (the job then prints
    // unmarked); a null entry counts as installed.
    bool (*installed)() = nullptr;
    // A session for the model and PDL; null when none can be made.
    void* (*createHandle)(RenderPDEV* pdev, const char* pdl) = nullptr;
    int (*setSettings)(void* handle, const BYTE* settings, int settingsSize, const BYTE* data,
                       int dataSize) = nullptr;
    // The number of marked outputs, -1 when it cannot be told.
    int (*getNumOfOutputs)(void* handle) = nullptr;
    // 1 when the settings do not conflict.
    int (*checkConflict)(void* handle) = nullptr;
    // Writes marked output `number` (from 1) of `input` into `output`
    // (narrow paths); non-zero for success.
    int (*addMarking)(void* handle, const char* input, const char* output, int number) = nullptr;
    // 0 when the session was released.
    int (*releaseHandle)(void* handle) = nullptr;
};

// Tests and the render plug-in's loader put the library in place; the
// default finds none.
void SetSecurityMarkingLibrary(const SecurityMarkingLibrary& library);
void ResetSecurityMarkingLibrary();

// Sends the marked outputs of the closed marked-job file; without the
// library, the file unmarked into the document's job.  0 or -1.
int ApplySecurityMarking(RenderPDEV* pdev, const std::u16string& markedJobFile);

}  // namespace Zqpf
