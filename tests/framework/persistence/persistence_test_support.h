// A printer on a fresh machine with a description built from inline text,
// for the settings-store tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/base/system/printer_data.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

namespace persisttest {

// Description text with CR LF line ends, as description files have them.
inline std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Writes the description text to C:\model.dxd of the machine; the platform
// path.
inline std::u16string WriteModel(const TestMachine& machine, const std::string& text) {
    const std::filesystem::path host = std::filesystem::path(machine.root()) / "c" / "model.dxd";
    std::filesystem::create_directories(host.parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out << Crlf(text);
    return u"C:\\model.dxd";
}

// The description of `text`, compiled, with the given source hash.
inline std::unique_ptr<Zqpf::CDeviceDescription_PlugIn_bin> Describe(const TestMachine& machine,
                                                                     const std::string& text,
                                                                     DWORD sourceHash = 0) {
    Zqpf::CDxdTree tree(WriteModel(machine, text));
    auto description = std::make_unique<Zqpf::CDeviceDescription_PlugIn_bin>(
        Zqpf::CDxdImage::Build(tree.GetRootNode()));
    description->SetSourceHash(sourceHash);
    return description;
}

// A machine with one printer, opened, and its description.
class PrinterModel {
  public:
    explicit PrinterModel(const std::string& text, DWORD sourceHash = 0) {
        std::u16string name = machine_.InstallPrinter();
        // The stores write their layout caches: full access, as an
        // administrator's process has.
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        EXPECT_TRUE(OpenPrinterW(name.data(), &printer_, &defaults));
        description_ = Describe(machine_, text, sourceHash);
    }
    ~PrinterModel() {
        if (printer_) ClosePrinter(printer_);
    }
    PrinterModel(const PrinterModel&) = delete;
    PrinterModel& operator=(const PrinterModel&) = delete;

    // Another description for the same printer (an updated driver).
    void Redescribe(const std::string& text, DWORD sourceHash) {
        description_ = Describe(machine_, text, sourceHash);
    }

    HANDLE printer() const { return printer_; }
    Zqpf::CDeviceDescription_PlugIn_bin* description() const { return description_.get(); }
    const TestMachine& machine() const { return machine_; }

    // The record of a top-level feature and the first record of its block.
    DWORD FeatureRecord(const char* keyword) const {
        Zqpf::DxdEntryRef ref;
        EXPECT_EQ(description_->FindEntry(nullptr, &ref, "*Feature:", keyword), S_OK) << keyword;
        return ref.record;
    }
    DWORD ChildLevel(const char* keyword) const {
        const Zqpf::DxdEntryRef ref(FeatureRecord(keyword));
        return description_->GetChildLevel(&ref);
    }

    // A printer-data value's bytes; empty when it is missing.
    std::vector<BYTE> PrinterValue(const std::u16string& name) const {
        std::vector<BYTE> bytes;
        Zqpf::GetPrinterDataBinary(printer_, u"", name, bytes);
        return bytes;
    }

  private:
    TestMachine machine_;
    HANDLE printer_ = nullptr;
    std::unique_ptr<Zqpf::CDeviceDescription_PlugIn_bin> description_;
};

inline std::string Hex(const BYTE* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

}  // namespace persisttest
