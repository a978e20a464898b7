// What the kelhost print tests share: the watermark settings a copy of the
// sample adds, and the decoded job a `print --json` run spooled.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/pclxl_reader.h"
#include "support/run_process.h"
#include "support/sample_model_copy.h"
#include "support/test_machine.h"

namespace printjob {

inline const std::string kPrinter = "Larkfield LC-450";

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Decodes the job that the answer of a successful `print ... --json` names,
// from the spool folder of the machine at `root`.
// "NAME=VALUE" lines that start with `prefix` ("@PJL SET ", "@PJL COMMENT
// ZQJOBINFO "), by name (the last of each name).
inline std::map<std::string, std::string> Keywords(const std::vector<std::string>& lines,
                                                   const std::string& prefix) {
    std::map<std::string, std::string> found;
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) != 0) continue;
        const std::string item = line.substr(prefix.size());
        const size_t equals = item.find('=');
        if (equals != std::string::npos) found[item.substr(0, equals)] = item.substr(equals + 1);
    }
    return found;
}

// The job-information comment's page lines, in order.
inline std::vector<std::string> PageInfoLines(const pclxl_test::Job& job) {
    std::vector<std::string> lines;
    for (const std::string& line : job.TrailingLines())
        if (line.rfind("@PJL COMMENT ZQJOBINFO PAGEINFO=", 0) == 0) lines.push_back(line);
    return lines;
}

inline void DecodePrintedJob(const std::string& root, const ProcessResult& r,
                             pclxl_test::Job* job) {
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    const size_t at = r.out.find("\"job\": ");
    ASSERT_NE(at, std::string::npos) << r.out;
    char name[32];
    std::snprintf(name, sizeof name, "%05d.SPL", std::stoi(r.out.substr(at + 7)));
    const std::string bytes = ReadFile(root + "/c/Windows/System32/spool/PRINTERS/" + name);
    std::string error;
    ASSERT_TRUE(pclxl_test::DecodeJob(bytes, job, &error)) << error;
}

// The watermark settings of the plug-in's settings block, with the kinds and
// the positions a test offers; `afterBitmap` holds settings that go in after
// the bitmap's.
inline std::string WatermarkFeatures(const std::vector<std::string>& kinds,
                                     const std::vector<std::string>& positions,
                                     const std::string& afterBitmap = "") {
    auto options = [](const std::vector<std::string>& names) {
        std::string out;
        for (const std::string& name : names) out += "    *Option: " + name + "\n";
        return out;
    };
    return R"(
*Feature: wmName
{
    *Name: "Watermark name"
    *OEMDataType: OEMDM
    *DdmMap: 297
    *InputType: Text
    *DataType: STR(64)
    *DefaultOption: ""
}
*Feature: wmType
{
    *Name: "Watermark kind"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Text
)" + options(kinds) +
           R"(}
*Feature: wmText
{
    *Name: "Watermark text"
    *OEMDataType: OEMDM
    *DdmMap: 299
    *InputType: Text
    *DataType: STR(64)
    *DefaultOption: ""
}
*Feature: wmBitmap
{
    *Name: "Watermark bitmap"
    *OEMDataType: OEMDM
    *DdmMap: 1857
    *InputType: Text
    *DataType: STR(260)
    *DefaultOption: ""
}
)" + afterBitmap +
           R"(*Feature: wmLogfont
{
    *Name: "Watermark font"
    *OEMDataType: OEMDM
    *DataType: STR(184)
    *DefaultOption: 0
}
*Feature: wmColor
{
    *Name: "Watermark colour"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: 0
    *MaxValue: 16777215
    *DefaultOption: 0
}
*Feature: wmAngle
{
    *Name: "Watermark angle"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: -360
    *MaxValue: 360
    *DefaultOption: 0
}
*Feature: wmScale
{
    *Name: "Watermark scale"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: 1
    *MaxValue: 1000
    *DefaultOption: 100
}
*Feature: wmDensity
{
    *Name: "Watermark density"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: 0
    *MaxValue: 100
    *DefaultOption: 100
}
*Feature: wmPosition
{
    *Name: "Watermark position"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Center
)" + options(positions) +
           R"(}
*Feature: wmHorizontal
{
    *Name: "Watermark offset across"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: -10000
    *MaxValue: 10000
    *DefaultOption: 0
}
*Feature: wmVertical
{
    *Name: "Watermark offset down"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: -10000
    *MaxValue: 10000
    *DefaultOption: 0
}
*Feature: wmBorder
{
    *Name: "Watermark border"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: Circle
    *Option: Square
}
*Feature: WatermarkOptions
{
    *Name: "Watermark layer"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Foreground
    *Option: Foreground
    *Option: Transparency
    *Option: Background
}
*Feature: wmRepeatOnWholePage
{
    *Name: "Watermark on the whole page"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
)";
}

// The page number of the header and footer, in the bottom middle of the
// page, with the font and colour it prints in.
inline constexpr char kHeaderFooterFeatures[] = R"(
*Feature: HFPageNumberToPrint
{
    *Name: "Print the page number"
    *OEMDataType: OEMDM
    *DdmMap: 1299
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    {
        *DdmMap: 0
    }
    *Option: On
    {
        *DdmMap: 1
    }
}
*Feature: HFPageNumberPosition
{
    *Name: "Page number position"
    *OEMDataType: OEMDM
    *DdmMap: 354
    *InputType: PickOne
    *DataType: WORD
    *DefaultOption: BottomCenter
    *Option: TopLeft
    {
        *DdmMap: 257
    }
    *Option: BottomCenter
    {
        *DdmMap: 515
    }
}
*Feature: HFFont
{
    *Name: "Header and footer font"
    *OEMDataType: OEMDM
    *InputType: Text
    *DataType: STR(32)
    *DefaultOption: ""
}
*Feature: HFFontSize
{
    *Name: "Header and footer size"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: 4
    *MaxValue: 72
    *DefaultOption: 10
}
*Feature: HFFontColor
{
    *Name: "Header and footer colour"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Black
    *Option: Black
    *Option: Red
    *Option: Blue
}
)";

// A machine with the printer installed from a model; prints drawing scripts.
class PrintJobTest : public ::testing::Test {
  protected:
    void Install(const std::string& model) {
        ProcessResult r = Kelhost({"install", "--model", model});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    ProcessResult Kelhost(const std::vector<std::string>& args) {
        return RunKelhost(machine_.root(), args);
    }
    // Prints the drawing script with the job's own settings (feature=option)
    // and decodes the spooled job.
    void PrintScriptAndDecode(const std::string& script, pclxl_test::Job* job,
                              const std::vector<std::string>& settings = {}) {
        const std::string path = machine_.root() + "/doc.kds";
        WriteFile(path, script);
        std::vector<std::string> args{"print", kPrinter, path, "--json"};
        for (const std::string& setting : settings) {
            args.push_back("--set");
            args.push_back(setting);
        }
        DecodePrintedJob(machine_.root(), Kelhost(args), job);
    }

    TestMachine machine_;
};

}  // namespace printjob
