// The PostScript watermark tests' settings: the "wm" settings and the layout
// settings the placement reads, a job DEVMODE whose options the settings
// view answers from a table, and a drawing generator that records what it
// was asked for.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/devmode.h"
#include "ui/docevent/watermark_placement.h"
#include "ui/watermark/watermark_support.h"

namespace pswmtest {

class PsManager : public wmtest::WmManager {
  public:
    HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                                 const char** option) override {
        lastDevmode = devmode;
        lastDevmodeSize = size;
        const auto it = devmodeOptions.find(feature != nullptr ? feature : "");
        if (it == devmodeOptions.end() || option == nullptr) return E_FAIL;
        *option = it->second.c_str();
        return S_OK;
    }
    // A description paper of the "PaperSize" feature, micrometres.
    void AddPaper(const std::string& name, LONG width, LONG height, LONG left, LONG top, LONG right,
                  LONG bottom) {
        SetOptionAttribute("PaperSize", name, "PaperDimension",
                           {std::to_string(width), std::to_string(height)});
        // The attribute's order: bottom, top, right, left.
        SetOptionAttribute("PaperSize", name, "ImageableArea",
                           {std::to_string(bottom), std::to_string(top), std::to_string(right),
                            std::to_string(left)});
    }

    std::map<std::string, std::string> devmodeOptions;
    DEVMODEW* lastDevmode = nullptr;
    DWORD lastDevmodeSize = 0;
};

struct DrawingCall {
    SIZE paper;
    RECT area;
    HANDLE printer;
    DEVMODEW* devmode;
};

class FakeGenerator : public Zqpf::IWMJobGenerator {
  public:
    std::string GenerateDrawing(Zqpf::IDeviceModelMgr*, const SIZE& paperSize,
                                const RECT& imageableArea, HANDLE printer,
                                DEVMODEW* devmode) override {
        calls.push_back({paperSize, imageableArea, printer, devmode});
        return drawing;
    }
    std::string drawing = "<drawing>";
    std::vector<DrawingCall> calls;
};

// A selected text watermark, foreground, one page per sheet, A4 portrait at
// 600 dots per inch with 4 mm margins; no rotation, mirror, booklet or
// fit-to-new-page.
// The settings of the fixture below on a settings view of a test's own.
inline void AddPsWatermarkSettings(PsManager& m) {
    m.AddWithDefault("wmName", "Draft");
    m.AddWithDefault("wmType", "Text");
    m.AddWithDefault("wmText", "DRAFT");
    m.AddWithDefault("wmBitmap", "");
    m.AddWithDefault("wmTimeFormat", "DateAndTime");
    m.AddWithDefault("wmColor", "0");
    m.AddWithDefault("wmAngle", "45");
    m.AddWithDefault("wmScale", "100");
    m.AddWithDefault("wmDensity", "100");
    m.AddWithDefault("wmPosition", "Center");
    m.AddWithDefault("wmHorizontal", "0");
    m.AddWithDefault("wmVertical", "0");
    m.AddWithDefault("wmBorder", "Off");
    m.AddWithDefault("wmRepeatOnWholePage", "Off");
    m.binaries["wmLogfont"] = std::vector<BYTE>(sizeof(LOGFONTW), 0);
    for (const char* text : {"wmName", "wmText", "wmBitmap"})
        m.SetFeatureAttribute(text, "*DataType:", {"STR(64)"});
    m.AddFeature("PDLKind", {"PS", "PCL"}, "PS");
    m.AddFeature("WatermarkOptions", {}, "Transparency");
    m.AddFeature("WatermarkFirstPageOnly", {}, "Off");
    m.AddFeature("MultipleUp", {}, "None");
    m.AddFeature("EnableMixSizePrint", {}, "False");
    m.AddFeature("ImageRotation", {}, "Off");
    m.AddFeature("MirroringImage", {}, "False");
    m.AddFeature("BookletLayout", {}, "Off");
    m.AddFeature("FitToNewPage", {}, "Off");
    m.AddFeature("OutputPaperSize", {}, "SameAsPaperSize");
    m.AddFeature("PaperSize", {}, "A4");
    m.devmodeOptions["PaperSize"] = "A4";
    m.devmodeOptions["OutputPaperSize"] = "SameAsPaperSize";
    m.AddPaper("A4", 210000, 297000, 4000, 4000, 206000, 293000);
}

class PsWatermark {
  public:
    PsWatermark() {
        AddPsWatermarkSettings(m);
        devmode.dmSize = sizeof(DEVMODEW);
        devmode.dmDriverExtra = 0;
        context.generator = &generator;
        context.pagesPerSheet = 1;
        context.resolution = 600;
        context.settings = &m;
        context.devmode = &devmode;
        context.landscape = false;
        context.paperLength = 2970;
        context.paperWidth = 2100;
        context.imageableArea = RECT{4000, 4000, 206000, 293000};
        context.printer = reinterpret_cast<HANDLE>(0x1234);
        context.pageIndex = 0;
    }
    // "MultipleUp" and the pages per sheet it gives.
    void SetLayout(const std::string& multipleUp) {
        m.SetCurrent("MultipleUp", multipleUp);
        context.pagesPerSheet = Zqpf::GetPagesPerSheet(context);
    }
    void SetLandscape() {
        context.landscape = true;
        devmode.dmOrientation = 2;
    }

    PsManager m;
    FakeGenerator generator;
    DEVMODEW devmode{};
    Zqpf::WatermarkPageContext context;
};

}  // namespace pswmtest
