// A copy of the built sample model with more settings, for tests that
// install a variant of the printer with `kelhost install --model`.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/run_process.h"

// The built sample model copied into `folder` of the machine root with
// `features` added to its settings and `modelLines` added to its description
// after the model id, its main file renamed `mainFile` (a process keeps
// descriptions by their files, and the sample's may be loaded already).
// Answers the copy's folder.
inline std::string CopySampleModel(const std::string& root, const std::string& folder,
                                   const std::string& mainFile, const std::string& features,
                                   const std::string& modelLines = "") {
    namespace fs = std::filesystem;
    auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const fs::path target = fs::path(root) / folder;
    fs::create_directories(target);
    for (const auto& entry : fs::directory_iterator(BuiltSampleModel()))
        fs::copy_file(entry.path(), target / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    std::ofstream(target / "lc450kinds.dxdi", std::ios::app) << features;
    std::string text = read(target / "lc450.dxd");
    const std::string anchor = "*ModelID: 0x4C50\n";
    const size_t at = text.find(anchor);
    if (at != std::string::npos) text.insert(at + anchor.size(), modelLines);
    fs::remove(target / "lc450.dxd");
    std::ofstream(target / mainFile, std::ios::binary) << text;
    std::string model = read(target / "model.ini");
    const size_t name = model.find("=lc450.dxd;");
    if (name != std::string::npos) model.replace(name, 11, "=" + mainFile + ";");
    std::ofstream(target / "model.ini", std::ios::binary | std::ios::trunc) << model;
    return target.string();
}
