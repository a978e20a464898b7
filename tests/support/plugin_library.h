// A built plug-in library loaded the way the platform loads one, with the two
// entry points the platform calls.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/com.h"

class PluginLibraryTest : public ::testing::Test {
  protected:
    explicit PluginLibraryTest(const char* path) : path_(path) {}

    void SetUp() override {
        module_ = dlopen(path_, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        getClassObject_ = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(module_, "DllGetClassObject"));
        canUnloadNow_ = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(module_, "DllCanUnloadNow"));
        ASSERT_NE(getClassObject_, nullptr);
        ASSERT_NE(canUnloadNow_, nullptr);
    }
    void TearDown() override {
        if (module_ != nullptr) dlclose(module_);
    }

    const char* path_;
    void* module_ = nullptr;
    LPFNGETCLASSOBJECT getClassObject_ = nullptr;
    LPFNCANUNLOADNOW canUnloadNow_ = nullptr;
};
