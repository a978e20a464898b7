// Shared pieces of the page-control tests: a fresh machine, platform files
// read back from the host side, a string library for the messages, and a
// printer with a running job to write into.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/machine.h"
#include "platform/msgbox.h"
#include "platform/spooler.h"
#include "render/frontend/render_pdev.h"
#include "render/pagecontrol/output_stream.h"
#include "resfile.h"
#include "support/test_machine.h"

// Gives each test its own machine, device and output stream. The machine is a member and so
// outlives TearDown, which still needs it to delete files.
class StreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PfResetMessageBoxes();
        Zqpf::InitRenderPDEV(&pdev);
        pdev.output = std::make_unique<Zqpf::OutputStream>();
        Zqpf::OutputStreamInit(pdev.output.get(), nullptr);
    }
    void TearDown() override {
        // Faults go first, so that one a test left unused cannot make the deletion below fail.
        PfClearFaults();
        PfResetMessageBoxes();
        if (pdev.output) Zqpf::TempFileDelete(&pdev.output->storeFile);
        for (HMODULE module : libraries_) FreeLibrary(module);
    }

    Zqpf::OutputStream* stream() { return pdev.output.get(); }

    // Reads through the host's file system, past the simulated handles. A file that is missing
    // reads as an empty string, so check FileExists where the difference matters.
    static std::string ReadFile(const std::u16string& platformPath) {
        std::ifstream in(PfHostPath(platformPath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // True for a directory as well, since only the attributes are asked for.
    static bool FileExists(const std::u16string& platformPath) {
        return GetFileAttributesW(platformPath.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    static std::string Pattern(size_t size, int seed = 0) {
        std::string s(size, '\0');
        // Seed 0 gives 0, 7, 14 and so on. As 7 and 256 share no factor, all 256 byte values occur
        // before the pattern repeats, so shifted or lost bytes show up.
        for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + seed) & 0xFF);
        return s;
    }

    // A resource library with the given strings, loaded as data.
    HMODULE StringLibrary(const std::map<UINT, std::u16string>& strings) {
        pfres::ResourceContent content;
        for (const auto& [id, text] : strings)
            content.strings.push_back(pfres::StringItem{static_cast<std::uint16_t>(id), 0, text});
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(pfres::WriteResourceFile(content, bytes));
        const std::u16string path = u"C:\\strings.dll";
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before it is loaded.
        std::ofstream(PfHostPath(path), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        EXPECT_NE(module, nullptr);
        // TearDown frees the module, so callers must not.
        libraries_.push_back(module);
        return module;
    }

    // Opens the installed printer and starts a job on it; the job's id.
    DWORD StartJob(HANDLE* printer) {
        std::u16string name = machine.InstallPrinter();
        EXPECT_TRUE(OpenPrinterW(name.data(), printer, nullptr));
        std::u16string doc = u"doc";
        std::u16string raw = u"RAW";
        // Holds pointers into the local strings, which must live until StartDocPrinterW returns.
        DOC_INFO_1W info{doc.data(), nullptr, raw.data()};
        const DWORD job = StartDocPrinterW(*printer, 1, reinterpret_cast<LPBYTE>(&info));
        EXPECT_NE(job, 0u);
        EXPECT_TRUE(StartPagePrinter(*printer));
        return job;
    }

    static std::string SpoolFile(DWORD job) {
        char name[64];
        // The job number is padded to five digits: job 7 is read from 00007.SPL.
        std::snprintf(name, sizeof name, "C:\\Windows\\System32\\spool\\PRINTERS\\%05u.SPL", job);
        std::u16string path;
        for (const char* c = name; *c; ++c) path += static_cast<char16_t>(*c);
        return ReadFile(path);
    }

    TestMachine machine;
    Zqpf::RenderPDEV pdev;

  private:
    std::vector<HMODULE> libraries_;
};
