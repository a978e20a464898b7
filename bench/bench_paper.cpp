// The paper-size feature's list: a new feature object building its paper
// list (30 description sizes matched against 150 added spooler forms behind
// the built-in ones) and its custom-form list (the 150 shared forms and 50
// per-user forms), then the option list that every later call builds again.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/devicemodel/features/feature_paper_size.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/persistence/custom_form.h"
#include "platform/forms.h"
#include "platform/printcore.h"
#include "platform/spooler.h"

namespace {

namespace fs = std::filesystem;
using benchmachine::Die;

// Description() spreads the named sizes over these forms, so kNamedSizes must not exceed
// kSpoolerForms: with more, the division would name "Form 000" or the same form twice.
constexpr int kSpoolerForms = 150;
constexpr int kLocalForms = 50;
constexpr int kNumberedSizes = 10;
constexpr int kNamedSizes = 20;

// Widens byte by byte, which is right for ASCII only; the callers pass names such as "Form 007"
// and "Local 01".
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Ten sizes by paper number, twenty by the name of an added form, and the
// user-defined size.
std::string Description() {
    // The form limits, 100 and 200, lie above the 50 and 150 forms that Machine adds. The default
    // N1 is written by the loop below, so kNumberedSizes must be at least 1. The brace opened for
    // PaperSize stays open until after SpecifySize.
    std::string out =
        "*ModelName: \"Paper Bench\"\r\n*RegSubKey: \"PaperBench\\Print Driver Data\"\r\n"
        "*MaxLocalForm: 100\r\n*MaxCommonForm: 200\r\n*MasterUnits: PAIR(1200, 1200)\r\n"
        "*Feature: PaperSize\r\n{\r\n*OEMDataType: TEMPORARY\r\n*InputType: PickOne\r\n"
        "*DataType: BYTE\r\n*DefaultOption: N1\r\n";
    // snprintf cuts a longer text silently. The longest block, for N10, takes 143 characters and
    // the terminator, so a new line in the format needs a larger buffer.
    char line[160];
    for (int i = 1; i <= kNumberedSizes; ++i) {
        // The printable area is the page less a margin of 100 on each side: 9921 - 200 = 9721 and
        // 14031 - 200 = 13831.
        std::snprintf(line, sizeof line,
                      "*Option: N%d\r\n{\r\n*dmPaperSize: %d\r\n*PageDimensions: PAIR(9921, "
                      "14031)\r\n*PrintableOrigin: PAIR(100, 100)\r\n*PrintableArea: PAIR(9721, "
                      "13831)\r\n}\r\n",
                      i, i);
        out += line;
    }
    // Multiplying before dividing makes the steps reach the last form: i = 1 gives 150 / 20 = 7, i
    // = 2 gives 15 and i = 20 gives 150. The "%03d" must match the names given to AddFormW.
    for (int i = 1; i <= kNamedSizes; ++i) {
        // Spread over the added forms, so that the search runs far.
        std::snprintf(line, sizeof line,
                      "*Option: F%d\r\n{\r\n*rcRegisterNameID: \"Form %03d\"\r\n}\r\n", i,
                      i * kSpoolerForms / kNamedSizes);
        out += line;
    }
    // The second closing brace ends the PaperSize feature.
    out +=
        "*Option: SpecifySize\r\n{\r\n*CustPrintableOriginX: 100\r\n*CustPrintableOriginY: "
        "100\r\n*MaxPrintableWidth: 9000\r\n}\r\n}\r\n";
    for (const char* feature : {"CustomPageWidth", "CustomPageLength"}) {
        out += std::string("*Feature: ") + feature +
               "\r\n{\r\n*OEMDataType: TEMPORARY\r\n*InputType: Integer\r\n*DataType: "
               "LONG\r\n*MinValue: 100\r\n*MaxValue: 9000\r\n*DefaultOption: 2100\r\n}\r\n";
    }
    out +=
        "*Feature: pfsst_DisplayUserSize\r\n{\r\n*OEMDataType: TEMPORARY\r\n*InputType: "
        "PickOne\r\n*DataType: BYTE\r\n*DefaultOption: On\r\n*Option: Off\r\n*Option: On\r\n}\r\n";
    return out;
}

const char kGpd[] =
    "*GPDSpecVersion: \"1.0\"\r\n*GPDFileName: \"paper.gpd\"\r\n*ModelName: \"Paper\"\r\n"
    "*MasterUnits: PAIR(1200, 1200)\r\n*PrinterType: PAGE\r\n*Feature: Orientation\r\n{\r\n"
    "*Name: \"Orientation\"\r\n*DefaultOption: Portrait\r\n*Option: Portrait { *Name: "
    "\"Portrait\" }\r\n}\r\n";

// A COM object is given back through Release and frees itself with its last reference, so
// unique_ptr must not use its default delete.
struct ReleaseUnknown {
    void operator()(IUnknown* p) const {
        if (p) p->Release();
    }
};

struct Machine {
    Machine() {
        root = benchmachine::MakeRoot("paper");
        const std::string folder = benchmachine::DriverFolder(root);
        fs::create_directories(folder);
        // Each temporary stream is closed at the end of its statement, so the files are complete
        // before InstallPrinter registers them. Binary mode keeps the line ends as written.
        std::ofstream(folder + "paper.dxd", std::ios::binary) << Description();
        std::ofstream(folder + "paper.gpd", std::ios::binary) << kGpd;
        for (const char* f : {"render.dll", "ui.dll"}) std::ofstream(folder + f);
        benchmachine::InstallPrinter(u"Paper", u"Paper Driver", u"paper.gpd", {u"paper.dxd"});
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        std::u16string name = u"Paper";
        if (!OpenPrinterW(name.data(), &printer, &defaults)) Die("opening the printer");

        for (int i = 1; i <= kSpoolerForms; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "Form %03d", i);
            std::u16string formName = Wide(text);
            FORM_INFO_1W form{};
            form.Flags = FORM_USER;
            form.pName = formName.data();
            // Every form gets a size of its own, in thousandths of a millimetre: 101 x 151 mm for
            // the first, 250 x 300 mm for the last.
            form.Size = {100000 + 1000 * i, 150000 + 1000 * i};
            form.ImageableArea = {0, 0, form.Size.cx, form.Size.cy};
            if (!AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form))) Die("adding a form");
        }

        description = process.GetDescription(printer);
        if (description == nullptr) Die("loading the description");
        // The platform's name for the file written above through its host path.
        const std::u16string gpd = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\paper.gpd";
        IUnknown* raw = nullptr;
        if (FAILED(PfCreateCoreHelper(PfCoreDriverKind::Unidrv, gpd.c_str(), &raw))) {
            Die("making the core helper");
        }
        helper.reset(raw);
        if (FAILED(raw->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni)))) {
            Die("asking for the Unidrv helper");
        }
        // QueryInterface added a reference, which is dropped at once. `uni` is therefore borrowed
        // and stays valid only while `helper` holds the object.
        uni->Release();
        if (FAILED(PfCoreDriverDefaultDevmode(raw, devmode))) Die("making the DEVMODE");

        manager = std::make_unique<Zqpf::CDeviceModelMgr>();
        manager->SetPrinterHandle(printer);
        manager->SetDescription(description);
        manager->SetCoreHelperUni(uni);
        manager->SetPublicModelSource(reinterpret_cast<DEVMODEW*>(devmode.data()));
        // Stricter than FAILED: a success code other than S_OK ends the program too. The handle,
        // description, helper and DEVMODE are all set before this call.
        if (manager->Initialize(1) != S_OK) Die("initialising the manager");
        manager->LoadSettings(printer, 4, true, false);

        Zqpf::CForm* forms = Zqpf::CForm::GetInstance(manager.get());
        for (int i = 1; i <= kLocalForms; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "Local %02d", i);
            Zqpf::FormRecord record;
            record.kind = Zqpf::kFormKindLocal;
            record.formName = Wide(text);
            // Each size repeats that of a spooler form under another name: Local 01 is 102000 x
            // 152000, as Form 002 is, and Local 50 matches Form 100.
            record.width = 100000 + 2000 * i;
            record.length = 150000 + 2000 * i;
            if (!forms->AddForm(record)) Die("adding a per-user form");
        }
        forms->Reload();

        // The cast gives null both for a missing feature and for one of another type, so one check
        // covers both.
        auto* paper = dynamic_cast<Zqpf::CFeature_PlugIn*>(manager->FindFeature("PaperSize"));
        if (paper == nullptr) Die("finding the paper-size feature");
        entry = paper->GetEntry();
    }
    // The manager goes first, while the printer handle, DEVMODE and helper it was given still
    // exist. The error_code overload keeps a failed removal from throwing out of the destructor.
    ~Machine() {
        manager.reset();
        if (printer) ClosePrinter(printer);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    std::string root;
    HANDLE printer = nullptr;
    Zqpf::CDXDSingleton process;
    Zqpf::CDeviceDescription_PlugIn* description = nullptr;
    // Members are destroyed in reverse order, so `helper` is released before `process`, which
    // supplied the description.
    std::unique_ptr<IUnknown, ReleaseUnknown> helper;
    IPrintCoreHelperUni* uni = nullptr;
    std::vector<BYTE> devmode;
    std::unique_ptr<Zqpf::CDeviceModelMgr> manager;
    Zqpf::DxdEntryRef entry;
};

Machine& TheMachine() {
    // Built at the first call and shared by both benchmarks, which call it ahead of their loops so
    // that the set-up is not timed.
    static Machine machine;
    return machine;
}

// A new feature object: the paper list and the custom-form list are built
// from nothing, then the option list of every kind.
void BM_BuildPaperList(benchmark::State& state) {
    Machine& m = TheMachine();
    DWORD count = 0;
    for (auto _ : state) {
        // Constructed inside the loop so that no list survives from the iteration before; its
        // destruction is timed as well.
        Zqpf::CFeature_PaperSize_Uni feature(m.manager.get(), &m.manager->GetContainer(),
                                             "PaperSize", m.entry, 1);
        const char* const* options = nullptr;
        if (feature.GetOptionList(&options, &count, 0) != S_OK) {
            state.SkipWithError("GetOptionList failed");
            break;
        }
        benchmark::DoNotOptimize(options);
    }
    // Shows the length of the last list built, so that a time can be read against the amount of
    // work.
    state.counters["options"] = static_cast<double>(count);
}
BENCHMARK(BM_BuildPaperList)->Unit(benchmark::kMicrosecond);

// The same feature again: the paper list is kept, the custom-form list is
// collected again and the option list rebuilt.
void BM_OptionListAgain(benchmark::State& state) {
    Machine& m = TheMachine();
    Zqpf::CFeature_PaperSize_Uni feature(m.manager.get(), &m.manager->GetContainer(), "PaperSize",
                                         m.entry, 1);
    const char* const* options = nullptr;
    DWORD count = 0;
    // This untimed call builds the paper list, leaving only the repeated work to the loop.
    feature.GetOptionList(&options, &count, 0);
    for (auto _ : state) {
        if (feature.GetOptionList(&options, &count, 0) != S_OK) {
            state.SkipWithError("GetOptionList failed");
            break;
        }
        benchmark::DoNotOptimize(options);
    }
    state.counters["options"] = static_cast<double>(count);
}
BENCHMARK(BM_OptionListAgain)->Unit(benchmark::kMicrosecond);

}  // namespace
