#include "framework/base/system/adc_library_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/library.h"
#include "support/test_machine.h"

using namespace Zqpf;

namespace {

namespace fs = std::filesystem;

const char kPath[] = "C:\\Driver\\adc.dll";
const std::u16string kWidePath = u"C:\\Driver\\adc.dll";

// What the stand-in library saw, and whether it was loaded while it ran.
std::string g_resource;
std::string g_device;
// Nothing resets these values between tests, so they tell something only after an open in the same
// test.
ULONG_PTR g_openValue = 0;
bool g_loadedDuringCall = false;

// GetModuleHandleW takes no reference, so asking does not itself keep the library loaded.
bool Loaded() { return GetModuleHandleW(kWidePath.c_str()) != nullptr; }

ULONG_PTR OpenDevice(const char* resource, const char* device, ULONG_PTR value) {
    g_resource = resource;
    g_device = device;
    g_openValue = value;
    g_loadedDuringCall = Loaded();
    return 0xD0;
}
// Answers only to one handle, name and index and gives 5 otherwise, so reading 42 proves that all
// three arguments came through.
DWORD GetValueInteger(ULONG_PTR device, const char* name, WORD index, void* result) {
    if (device != 0xD0 || std::strcmp(name, "_ZQZADC_Trays") != 0 || index != 3) return 5;
    const LONG value = 42;
    std::memcpy(result, &value, sizeof(value));
    return kAdcSuccessWithInfo;
}
DWORD GetNumberOfInputTrayInfo(ULONG_PTR, WORD* count) {
    *count = 4;
    return kAdcSuccess;
}

class AdcLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetAdcLoader(); }
    void TearDown() override {
        PfUnregisterStandInLibrary(kWidePath);
        ResetAdcLoader();
    }
    // The close entry and the Ex form of the tray count are not registered, which lets a test meet
    // a missing entry in a library that does load.
    void Install() {
        const fs::path file = fs::path(machine_.root()) / "c" / "Driver" / "adc.dll";
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << "stand-in";
        PfRegisterStandInLibrary(
            kWidePath, {{"ZQZADC_OpenDevice", reinterpret_cast<FARPROC>(&OpenDevice)},
                        {"ZQZADC_GetValueInteger", reinterpret_cast<FARPROC>(&GetValueInteger)},
                        {"ZQZADC_GetNumberOfInputTrayInfo",
                         reinterpret_cast<FARPROC>(&GetNumberOfInputTrayInfo)}});
    }

    TestMachine machine_;
};

}  // namespace

TEST_F(AdcLoaderTest, PathIsKeptOnceForTheProcess) {
    EXPECT_EQ(AdcSetLibraryPath(nullptr), 0);
    EXPECT_EQ(AdcSetLibraryPath(std::string(260, 'p').c_str()), 0) << "too long, and not kept";
    EXPECT_EQ(AdcSetLibraryPath(kPath), 1);
    EXPECT_EQ(AdcSetLibraryPath(kPath), 1);
    // Differs from the kept path only in the case of one letter: the comparison is exact, though
    // Windows would find the same file.
    EXPECT_EQ(AdcSetLibraryPath("C:\\driver\\adc.dll"), 0);
    EXPECT_EQ(AdcSetLibraryPath("C:\\Other\\adc.dll"), 0);

    // The first path is the one that is loaded.
    Install();
    EXPECT_EQ(AdcOpenDevice("res.dll", "dev.dll", 0), 0xD0u);
}

TEST_F(AdcLoaderTest, MissingLibraryOrEntryGivesTheFailureValues) {
    ASSERT_EQ(AdcSetLibraryPath(kPath), 1);
    EXPECT_EQ(AdcGetValueInteger(0xD0, "_ZQZADC_Trays", 0, nullptr), kAdcUnavailable);
    EXPECT_EQ(AdcOpenDevice("a", "b", 0), 0u);

    // The earlier failures are not remembered: with the library in place, the next calls load it.
    Install();
    WORD count = 0;
    EXPECT_EQ(AdcGetNumberOfInputTrayInfoEx(0xD0, &count), kAdcUnavailable);
    EXPECT_EQ(AdcGetNumberOfInputTrayInfo(0xD0, &count), kAdcSuccess);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(AdcCloseDevice(0xD0), kAdcUnavailable);
    EXPECT_FALSE(AdcSucceeded(kAdcUnavailable));
}

TEST_F(AdcLoaderTest, AnOpenDeviceHoldsTheLibraryUntilItIsClosed) {
    ASSERT_EQ(AdcSetLibraryPath(kPath), 1);
    Install();
    EXPECT_EQ(AdcResolveKernelFunctions(), 1);
    const ULONG_PTR device = AdcOpenDevice("res.dll", "dev.dll", 0x77);
    EXPECT_EQ(device, 0xD0u);
    EXPECT_EQ(g_resource, "res.dll");
    EXPECT_EQ(g_device, "dev.dll");
    EXPECT_EQ(g_openValue, 0x77u);
    EXPECT_TRUE(g_loadedDuringCall);
    // The handle lives in the library: freeing it here would leave every
    // later call with a handle into a library that is gone.
    EXPECT_TRUE(Loaded());

    LONG value = 0;
    const DWORD result = AdcGetValueInteger(device, "_ZQZADC_Trays", 3, &value);
    EXPECT_TRUE(AdcSucceeded(result));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(Loaded());

    AdcCloseDevice(device);
    EXPECT_FALSE(Loaded()) << "the close lets go of the library";
    // A second close for the same handle must leave the library unloaded.
    AdcCloseDevice(device);
    EXPECT_FALSE(Loaded());

    // A failed open holds nothing; a call without an open device loads and
    // frees the library around itself.
    EXPECT_EQ(AdcGetValueInteger(0xD0, "_ZQZADC_Trays", 3, &value), kAdcSuccessWithInfo);
    EXPECT_FALSE(Loaded());
}
