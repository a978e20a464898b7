// Fuzz target of the management data the management plug-in takes from
// outside: the product id and address the management host found a printer
// at, the printer's answers to the management information it is asked (the
// hardware-device table, detail values and texts, the input-tray table with
// the count the printer claims, failures of any of them), the driver
// settings kept in the printer's data (entries and raw bytes), and the names
// and values the host stages, writes and reads.  A refused value is a fine
// answer; a crash, a sanitizer report, a hang, a blow-up, a secret text
// written to the shared printer data or a text answer past its buffer is a
// failure.
//
// Input: lines of fields separated by '|', run in order (at most 256 lines;
// unknown lines are skipped):
//   product|ID             the product id the host met (before any device use)
//   row|N                  the product id of row N of the table
//   address|TEXT           the device's address
//   index|N                an entry of the hardware-device table
//   int|KEY|N  str|KEY|TEXT  fail|KEY|CODE   a detail value, or its failure
//   tray|KIND|SIZE|MEDIA|PAPER|COLOR|W|H     an input-tray record
//   count|N  config|N  tableresult|CODE  propresult|CODE
//   refresh                the model options read from the printer
//   known|0/1              whether the host has identified the device
//   stage|TYPE|NAME|N  stagetext|TYPE|NAME|TEXT   staged driver options
//   stored|ENTRY           an entry of the printer's kept settings
//   raw|TYPE|HEX           the kept settings' value as raw bytes of a type
//   load|0/1|INFO|ACCESS   the driver settings opened (1: read only)
//   get|NAME  gettext|NAME|SIZE  set|NAME|N  settext|NAME|TEXT
//   save  apply|TYPE  psname
//   props|NAME|VALUE       a property list set on the device and read back
//   query|ID               an interface asked of the factory and the device by
//                          its identifier, and created by the device

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base/system/printer_data.h"
#include "framework/base/text_helpers.h"
#include "fuzz_file_root.h"
#include "fuzz_printer.h"
#include "mgmt/kisyu2wj_device.h"
#include "mgmt/kisyu2wj_factory.h"
#include "mgmt/kisyu2wj_option.h"
#include "mgmt/product_table.h"
#include "platform/registry.h"
#include "platform/spooler.h"

namespace {

constexpr char kPrinterName[] = "Fuzz Printer";
constexpr char16_t kStoreValue[] = u"ManagementDeviceInfo";
constexpr size_t kMaxLines = 256;

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_mgmt: %s\n", what);
    std::abort();
}

struct Fixture {
    Fixture() : root("mgmt") {
        const std::string drivers = root.root + "/c/Windows/System32/spool/drivers/x64/3";
        std::filesystem::create_directories(drivers);
        for (const char* file : {"kelrender.dll", "kelui.dll", "test.gpd"})
            std::ofstream(drivers + "/" + file, std::ios::binary);
        printer = fuzzprinter::AddAndOpenPrinter();
    }
    fuzzroot::FileRoot root;
    HANDLE printer = nullptr;
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (fields.size() < 16) {
        const size_t bar = line.find('|', start);
        fields.push_back(line.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return fields;
}

// A number of any size, wrapped to 32 bits as a careless host would pass it.
int32_t Number(const std::vector<std::string_view>& f, size_t i) {
    if (i >= f.size()) return 0;
    const std::string text(f[i]);
    return static_cast<int32_t>(std::strtoll(text.c_str(), nullptr, 0));
}

std::string Text(const std::vector<std::string_view>& f, size_t i) {
    return i < f.size() ? std::string(f[i]) : std::string();
}

std::vector<BYTE> Hex(std::string_view text) {
    std::vector<BYTE> bytes;
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) break;
        bytes.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return bytes;
}

struct DestroyDevice {
    void operator()(IPmdDevice* device) const { device->destroy(); }
};
struct DestroyOption {
    void operator()(IHNWOption* option) const { option->destroy(); }
};

class Session {
  public:
    explicit Session(HANDLE printer) : printer_(printer) {
        DeletePrinterDataExW(printer_, u"PrinterDriverData", kStoreValue);
    }

    void Run(const std::vector<std::string_view>& f) {
        const std::string_view verb = f[0];
        if (verb == "product") {
            if (!option_) productId_ = Text(f, 1);
        } else if (verb == "row") {
            const auto row = static_cast<uint32_t>(Number(f, 1));
            if (!option_) productId_ = kelmgmt::kProductIds[row % kelmgmt::kProductRows];
        } else if (verb == "address") {
            if (Option()) device_->initialize(CPmdNetworkAddress(Text(f, 1)));
        } else if (verb == "index") {
            if (Option() && mib().device_indexes.size() < 64)
                mib().device_indexes.insert(Number(f, 1));
        } else if (verb == "int") {
            if (Option()) mib().detail_integers[Text(f, 1)] = Number(f, 2);
        } else if (verb == "str") {
            if (Option()) mib().detail_strings[Text(f, 1)] = Text(f, 2);
        } else if (verb == "fail") {
            if (Option()) mib().detail_failures[Text(f, 1)] = Number(f, 2);
        } else if (verb == "tray") {
            if (!Option() || mib().trays.size() >= 32) return;
            HNWMibTrayRecord tray;
            tray.kind = Number(f, 1);
            tray.paper_size = Number(f, 2);
            tray.media = Number(f, 3);
            tray.paper_text = Text(f, 4);
            tray.color_text = Text(f, 5);
            tray.custom_width = f.size() > 6 ? Number(f, 6) : -2;
            tray.custom_height = f.size() > 7 ? Number(f, 7) : -2;
            mib().trays.push_back(tray);
        } else if (verb == "count") {
            if (Option()) mib().claimed_tray_count = Number(f, 1);
        } else if (verb == "config") {
            if (Option()) mib().tray_configuration = Number(f, 1);
        } else if (verb == "tableresult") {
            if (Option()) mib().input_table_result = Number(f, 1);
        } else if (verb == "propresult") {
            if (Option()) mib().proprietary_input_result = Number(f, 1);
        } else if (verb == "refresh") {
            if (Option()) Check(Settings()->refresh_model_options());
        } else if (verb == "known") {
            if (Option()) Settings()->set_known_device(Number(f, 1) != 0);
        } else if (verb == "stage") {
            if (Option()) option_->set_option(Number(f, 1), Text(f, 2).c_str(), Number(f, 3), 0);
        } else if (verb == "stagetext") {
            if (Option())
                option_->set_option(Number(f, 1), Text(f, 2).c_str(), Text(f, 3).c_str(), 0);
        } else if (verb == "stored") {
            if (stored_.size() < 64) stored_.push_back(Zqpf::Utf8ToWide(Text(f, 1)));
            storedDirty_ = true;
        } else if (verb == "raw") {
            static constexpr DWORD kTypes[] = {REG_MULTI_SZ, REG_SZ, REG_BINARY, REG_DWORD};
            const std::vector<BYTE> bytes = Hex(f.size() > 2 ? f[2] : std::string_view());
            SetPrinterDataExW(printer_, u"PrinterDriverData", kStoreValue,
                              kTypes[static_cast<uint32_t>(Number(f, 1)) % 4],
                              bytes.empty() ? nullptr : const_cast<BYTE*>(bytes.data()),
                              static_cast<DWORD>(bytes.size()));
            storedDirty_ = false;
        } else if (verb == "load") {
            if (!Option()) return;
            FlushStored();
            if (Number(f, 1) != 0) {
                option_->load_driver_info(kPrinterName, Number(f, 2), Number(f, 3), HNW_READ_ONLY);
            } else {
                option_->load_driver_info(kPrinterName, Number(f, 2), Number(f, 3));
            }
        } else if (verb == "get") {
            int32_t value = 0;
            if (Option()) option_->get_driver_info(Text(f, 1).c_str(), &value, 0);
        } else if (verb == "gettext") {
            if (Option()) GetText(Text(f, 1), static_cast<uint32_t>(Number(f, 2)) % 512);
        } else if (verb == "set") {
            if (Option()) option_->set_driver_info(Text(f, 1).c_str(), Number(f, 2), 0);
        } else if (verb == "settext") {
            if (Option()) option_->set_driver_info(Text(f, 1).c_str(), Text(f, 2).c_str(), 0);
        } else if (verb == "save") {
            if (Option() && option_->save_driver_info() == HNW_OK) CheckStore();
        } else if (verb == "apply") {
            if (!Option()) return;
            FlushStored();
            if (option_->apply_to_printer_driver(kPrinterName, Number(f, 1)) == HNW_OK)
                CheckStore();
        } else if (verb == "psname") {
            if (!Option()) return;
            const int32_t n = Settings()->build_ps_driver_name(0);
            const char* name = option_->get_ps_driver_name();
            if (n < 0 || static_cast<size_t>(n) != std::strlen(name) || n >= 256)
                Fail("the PostScript driver name's length is not what it holds");
        } else if (verb == "query") {
            const std::string id = Text(f, 1);
            void* found = nullptr;
            factory_.query_interface(id.c_str(), &found);
            if (!Option()) return;
            found = nullptr;
            device_->query_interface(id.c_str(), &found);
            void* created = nullptr;
            if (device_->create_interface(id.c_str(), &created) == HNW_OK && created != nullptr) {
                if (id != kelmgmt::kDriverSettingsInterfaceId) Fail("an unknown interface created");
                static_cast<IHNWOption*>(created)->destroy();
            }
        } else if (verb == "props") {
            if (!Option()) return;
            CPmdPropertyList list;
            list.values[Text(f, 1)] = Text(f, 2);
            auto* object = dynamic_cast<IPmdObject*>(device_.get());
            if (object == nullptr) return;
            object->set_property_list(&list);
            CPmdPropertyList back;
            object->get_property_list(&back);
        }
    }

  private:
    // The device and its settings object, made on first use from the product
    // id given so far (the table's first row when none or an unknown one).
    bool Option() {
        if (option_) return true;
        if (tried_) return false;
        tried_ = true;
        IPmdDevice* device = nullptr;
        factory_.get_model_name(productId_.c_str(), nullptr);
        if (factory_.create_device_object(productId_.c_str(), &device) != HNW_OK ||
            device == nullptr) {
            if (device != nullptr) Fail("a refused product id made a device");
            if (factory_.create_device_object(kelmgmt::kProductIds[0], &device) != HNW_OK)
                Fail("the table's first product makes no device");
        }
        device_.reset(device);
        void* object = nullptr;
        if (device->create_interface(kelmgmt::kDriverSettingsInterfaceId, &object) != HNW_OK)
            Fail("the device hands out no settings object");
        option_.reset(static_cast<IHNWOption*>(object));
        return true;
    }

    CKisyu2WJOption* Settings() { return static_cast<CKisyu2WJOption*>(option_.get()); }

    CQNSMMibAccess& mib() { return static_cast<CKisyu2WJDevice*>(device_.get())->mib(); }

    void Check(HNWRESULT) {
        if (Settings()->booklet_max() < 0) Fail("a negative booklet limit");
    }

    void FlushStored() {
        if (!storedDirty_) return;
        storedDirty_ = false;
        Zqpf::SetPrinterDataMultiString(printer_, u"", kStoreValue, stored_);
    }

    void GetText(const std::string& name, uint32_t bufferSize) {
        std::vector<char> buffer(bufferSize + 1, '\x5A');
        uint32_t size = bufferSize;
        const HNWRESULT rc = option_->get_driver_info(name.c_str(), buffer.data(), &size, 0);
        if (buffer[bufferSize] != '\x5A') Fail("a text answer ran past its buffer");
        if (rc == HNW_OK && (size > bufferSize || std::strlen(buffer.data()) + 1 != size))
            Fail("a text answer whose size is not what it wrote");
    }

    // What a save left in the printer's shared data: no secret, and only
    // entries a later load can read.
    void CheckStore() {
        std::vector<std::u16string> entries;
        if (!Zqpf::GetPrinterDataMultiString(printer_, u"", kStoreValue, entries)) return;
        for (const std::u16string& wide : entries) {
            const std::string entry = Zqpf::WideToUtf8(wide);
            const size_t secret = entry.find("Password");
            if (entry.rfind("s:", 0) == 0 && secret != std::string::npos &&
                secret < entry.find('='))
                Fail("a password kept in the shared printer data");
            if (entry.size() < 3 || entry[1] != ':' || (entry[0] != 'i' && entry[0] != 's'))
                Fail("a saved entry that no load reads");
        }
    }

    HANDLE printer_;
    CKisyu2WJFactory factory_;
    std::string productId_;
    bool tried_ = false;
    std::unique_ptr<IPmdDevice, DestroyDevice> device_;
    std::unique_ptr<IHNWOption, DestroyOption> option_;
    std::vector<std::u16string> stored_;
    bool storedDirty_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixture& fixture = TheFixture();
    // The settings object ends before the device it belongs to.
    Session session(fixture.printer);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t start = 0, lines = 0;
    while (start < input.size() && lines++ < kMaxLines) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(start, end - start);
        start = end + 1;
        if (!line.empty()) session.Run(Split(line));
    }
    return 0;
}
