// Fuzz target of the files and blobs from outside that the framework and the
// platform layer read: the driver's ".cfg" file (its DEVMODE-emulation table,
// pre-configuration, log and render-trace sections, all read through the
// platform's settings-file reader), the same reader over document-property
// and favourites files, resource libraries, the GPD and PPD of the
// core-driver stand-ins and the compiled image read from a file (the
// printer-data blobs read back have a target of their own,
// fuzz_printer_data: their stores cost a hundred times more a run).  A refused
// input is a fine answer; a crash, a sanitizer report, a hang or a blow-up is
// a failure.
//
// Input layout: byte 0 picks the reader (its value modulo the number of
// kinds, 7), the rest is the file or blob.
//   0  a ".cfg" file: the DEVMODE-emulation table (both versions) and its
//      translations, the pre-configuration tables and their description
//      text, and the sections and keys the log and the render trace read
//   1  a settings file read as document properties and favourites are:
//      section names, whole sections split into pairs, single keys
//   2  a resource library
//   3  a GPD (an include reads the same bytes again)
//   4  a PPD
//   5  a compiled description image read from a file
//   6  a field-layout cache blob

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "coredriver_model.h"
#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/base/description/pre_config_info.h"
#include "framework/base/system/printer_data.h"
#include "framework/persistence/dme_table.h"
#include "framework/persistence/field_layout.h"
#include "fuzz_file_root.h"
#include "platform/devmode.h"
#include "platform/machine.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "resfile.h"

namespace {

using namespace Zqpf;

using fuzzroot::Touch;

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_files: %s\n", what);
    std::abort();
}

fuzzroot::FileRoot& TheRoot() {
    static fuzzroot::FileRoot root("files");
    return root;
}

// ---- settings files ----

void ReadSections(const std::u16string& path) {
    std::vector<char16_t> names(4096);
    const DWORD got = GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()),
                                                     path.c_str());
    if (got >= names.size()) Fail("section names ran past their buffer");
    // Every section the input names, whole, and a key of it.
    int sections = 0;
    for (size_t at = 0; at < got && names[at] != 0 && sections < 16; ++sections) {
        const std::u16string section(names.data() + at);
        at += section.size() + 1;
        std::vector<char16_t> text(8192);
        const DWORD length = GetPrivateProfileSectionW(
            section.c_str(), text.data(), static_cast<DWORD>(text.size()), path.c_str());
        if (length >= text.size()) Fail("a section ran past its buffer");
        Touch(text.data(), length * sizeof(char16_t));
        const std::u16string firstLine(text.data());
        const size_t equals = firstLine.find(u'=');
        if (equals != std::u16string::npos) {
            const std::u16string key = firstLine.substr(0, equals);
            char16_t value[64];
            const DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), u"", value, 64,
                                                     path.c_str());
            if (n >= 64) Fail("a value ran past its buffer");
            GetPrivateProfileIntW(section.c_str(), key.c_str(), 7, path.c_str());
        }
    }
}

void FuzzCfg(const uint8_t* data, size_t size) {
    const std::u16string path = TheRoot().Put("driver.cfg", data, size);
    for (int version : {1, 2}) {
        std::unique_ptr<DmeTable, DmeTableDeleter> table(DmeTable::Load(path.c_str(), version));
        if (!table) continue;
        DWORD fields = 0;
        ComputeDmeFields(table.get(), 0xFFFFFFFF, 1, &fields);
        DEVMODEW devmode{};
        devmode.dmSize = sizeof devmode;
        devmode.dmFields = 0xFFFFFFFF;
        devmode.dmPaperSize = 9;
        devmode.dmDefaultSource = 258;
        devmode.dmMediaType = 257;
        TranslateDmeFields(table.get(), &devmode);
        for (int entry = 0; entry < 8; ++entry) {
            WORD merge = 0;
            GetDmeMerge(table.get(), entry, &merge);
            std::vector<DmePair> pairs;
            GetDmeEntryList(table.get(), entry, &pairs);
        }
    }
    CPreConfigInfo preConfig(nullptr, &path);
    const std::string text = preConfig.MakeDescriptionText();
    Touch(text.data(), text.size());
    // The log word and the trace switches are single keys of their own
    // sections.
    for (const char16_t* section : {u"Log", u"LOG"}) {
        GetPrivateProfileIntW(section, u"Log", 0, path.c_str());
        char16_t value[64];
        GetPrivateProfileStringW(section, u"Log", u"0", value, 64, path.c_str());
    }
    ReadSections(path);
}

void FuzzSettingsFile(const uint8_t* data, size_t size) {
    const std::u16string path = TheRoot().Put("settings.ini", data, size);
    ReadSections(path);
    // A key written into the file as the document properties do: the rest
    // of the file stays readable.
    WritePrivateProfileStringW(u"NonDev", u"Value0", u"1", path.c_str());
    ReadSections(path);
}

// ---- resource libraries ----

void FuzzResources(const uint8_t* data, size_t size) {
    pfres::HasResourceMagic(data, size);
    // Exactly the bytes handed over.
    std::vector<uint8_t> bytes(data, data + size);
    pfres::ResourceContent content;
    std::string reason;
    if (!pfres::ReadResourceFile(bytes.data(), bytes.size(), content, &reason)) return;
    for (const pfres::ResourceItem& item : content.resources)
        Touch(item.data.data(), item.data.size());
    for (const pfres::StringItem& s : content.strings)
        Touch(s.text.data(), s.text.size() * sizeof(char16_t));
    // What was read is written again and read back alike.
    std::vector<uint8_t> again;
    if (!pfres::WriteResourceFile(content, again, &reason)) return;
    pfres::ResourceContent reread;
    if (!pfres::ReadResourceFile(again.data(), again.size(), reread, &reason))
        Fail("a written resource library does not read back");
    if (reread.resources.size() != content.resources.size() ||
        reread.strings.size() != content.strings.size())
        Fail("a resource library read back differs");
}

// ---- the core-driver stand-ins' descriptions ----

void FuzzGpd(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int includes = 0;
    const pf_coredrv::IncludeReader include = [&](const std::string&, std::string* out) {
        // A bounded number of includes of the same bytes: nesting and cycles
        // come from the reader's own bounds.
        if (++includes > 64) return false;
        *out = text;
        return true;
    };
    pf_coredrv::Model model;
    std::string error;
    if (pf_coredrv::ParseGpd(text, include, &model, &error)) pf_coredrv::AddCoreFeatures(&model);
}

void FuzzPpd(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    pf_coredrv::Model model;
    std::string error;
    if (pf_coredrv::ParsePpd(text, &model, &error)) pf_coredrv::AddCoreFeatures(&model);
}

// ---- the compiled image read from a file ----

void FuzzImageFile(const uint8_t* data, size_t size) {
    const std::u16string path = TheRoot().Put("model.dxdb", data, size);
    std::unique_ptr<CDxdImage> image = CDxdImage::LoadFile(path);
    if (!image || !image->IsValid()) return;
    const DWORD count = image->GetRecordCount();
    for (DWORD n = 0; n < count && n < 4096; ++n) {
        if (const char* keyword = image->GetKeyword(n)) Touch(keyword, std::strlen(keyword));
        if (const char* value = image->GetValue(n)) Touch(value, std::strlen(value));
    }
}

// ---- printer-data blobs ----

void FuzzLayoutCache(const uint8_t* data, size_t size) {
    // Exactly the bytes handed over.
    auto blob = std::make_unique<BYTE[]>(std::max<size_t>(size, 1));
    if (size) std::memcpy(blob.get(), data, size);
    std::vector<FieldEntry> entries;
    if (ParseFieldEntries(blob.get(), static_cast<DWORD>(size), entries)) {
        if (kFeatureDataCacheHeaderSize + entries.size() * kFieldEntrySize > size)
            Fail("more entries than the blob holds");
        // Entries serialise into the bytes they came from.
        const std::vector<BYTE> again = SerializeFieldEntries(entries);
        if (blob[6] == kFeatureDataCacheHeaderSize &&
            std::memcmp(again.data() + kFeatureDataCacheHeaderSize,
                        blob.get() + kFeatureDataCacheHeaderSize,
                        again.size() - kFeatureDataCacheHeaderSize) != 0)
            Fail("entries do not serialise as they were read");
        for (const FieldEntry& e : entries) {
            FindDataTypeById(e.TypeId());
            Touch(&e, sizeof e);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TheRoot();
    const uint8_t kind = data[0] % 7;
    ++data;
    --size;
    switch (kind) {
        case 0:
            FuzzCfg(data, size);
            break;
        case 1:
            FuzzSettingsFile(data, size);
            break;
        case 2:
            FuzzResources(data, size);
            break;
        case 3:
            FuzzGpd(data, size);
            break;
        case 4:
            FuzzPpd(data, size);
            break;
        case 5:
            FuzzImageFile(data, size);
            break;
        default:
            FuzzLayoutCache(data, size);
            break;
    }
    return 0;
}
