// The built sample model's layout library, loaded as the driver loads it
// (from the machine's driver folder, as a data file), for tests that check
// which pictures and templates it holds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/library.h"
#include "support/test_machine.h"

// Copies the sample's "lc450lay.dll" into the machine and loads it; null when
// it does not load.
inline HMODULE LoadSampleLayoutLibrary(TestMachine& machine) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(machine.root()) / "c" / "dxd";
    fs::create_directories(folder);
    fs::copy_file(fs::path(KEL_BUILT_MODELS_DIR) / "lc450" / "lc450lay.dll",
                  folder / "lc450lay.dll", fs::copy_options::overwrite_existing);
    return LoadLibraryExW(u"C:\\dxd\\lc450lay.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

// Whether the library holds the bitmap `id`.
inline bool HoldsBitmap(HMODULE library, LONG id) {
    HANDLE picture = LoadImageW(library, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0);
    if (picture == nullptr) return false;
    DeleteObject(static_cast<HGDIOBJ>(picture));
    return true;
}
