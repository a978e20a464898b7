// Between the file layer and the file mappings: CloseHandle closes mapping
// handles too, which live in the mappings' own table.
#pragma once

#include "platform/types.h"

// Closes a mapping handle; false when the handle is not a live mapping.
bool PfCloseMappingHandle(HANDLE handle);
