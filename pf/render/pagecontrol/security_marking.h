// The end-of-job security marking: a marked job is written whole into a
// temporary file; at the end of the document the marking library makes one
// marked copy of that file per marking output, and each copy is sent as a
// print job of its own (the first into the document's own job).
//
// The marking library is a companion product installed apart from the
// driver.  When it is not there the job is sent as it was written, unmarked,
// and the document does not fail.
#pragma once

#include <cstddef>
#include <string>

#include "platform/types.h"

namespace Zqpf {

class IDocMonClient;
struct JobMarkingData;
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
    // The same with the output's record (kMarkingOutputRecordSize bytes, or
    // null when the output has none); used instead of addMarking when set.
    int (*addMarkedOutput)(void* handle, const char* input, const char* output,
                           const BYTE* outputRecord, int number) = nullptr;
    // 0 when the session was released.
    int (*releaseHandle)(void* handle) = nullptr;
};

// Tests and the render plug-in's loader put the library in place; the
// default finds none.
void SetSecurityMarkingLibrary(const SecurityMarkingLibrary& library);
void ResetSecurityMarkingLibrary();

// The record that tells the library which monitored job an output is: its
// size (68) and the document monitor's combined id (client id "." job id,
// narrow text with its zero in 64 bytes).
constexpr size_t kMarkingOutputRecordSize = 68;
constexpr size_t kMarkingOutputIdAt = 4;
// Items that ask for a monitored job per marked output after the first
// (the first is the document's own job, which the user-interface plug-in
// registers).
constexpr WORD kItemMarkingMonitorOutputs = 8201;
constexpr WORD kItemMarkingMonitorRecords = 1321;

// The document monitor the marking registers its further outputs with; null
// (the default) is the installed client library.
void SetMarkingMonitorClient(IDocMonClient* client);

// The marking data the document brought: the settings block (data-block
// entry 0x2005), the data block (0x2006) and the two hand-over values
// (0x2007: the library is in use, the number of marked outputs).  False
// when the document carries neither block.
bool ReadDocumentMarkingData(RenderPDEV* pdev, JobMarkingData* data);

// Sends the marked outputs of the closed marked-job file; without the
// library, the file unmarked into the document's job.  0 or -1.
int ApplySecurityMarking(RenderPDEV* pdev, const std::u16string& markedJobFile);

}  // namespace Zqpf
