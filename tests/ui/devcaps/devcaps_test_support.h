// A fresh machine with an opened printer, and a device model whose features,
// options and attributes a test writes down directly: the answers read
// nothing else of the model.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "framework/base/system/printer_data.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/persistence/current_user_reg_access.h"
#include "framework/persistence/printer_user_registry.h"
#include "platform/forms.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "support/test_machine.h"
#include "ui/devcaps/devcaps_cache.h"

namespace dctest {

// Stands in for the device model and the machine around the capability code. Tests write features,
// options and values straight into public maps, and the model's overrides look them up there, so a
// changed map entry shows in the next answer. Small helpers encode paper sizes and texts as the
// bytes such attributes carry. PrinterFixture installs and opens a printer before the test body
// runs, hands its handle to the model and closes it afterwards. ClockedCache is the real store
// with its clock and its local-printer answer under the test's control.
struct FakeOption {
    std::string keyword;
    std::u16string display;
    // Binary attributes as GetOptionAttribute answers them.
    std::map<std::string, std::vector<BYTE>> attributes;
    // Description attributes as GetOptionDDAttribute answers them.
    std::map<std::string, std::vector<std::string>> described;
};

// Puts the width before the length as two 4-byte integers in machine order. On a little-endian
// machine a width of 210000 (0x33450) gives the bytes 50 34 03 00.
inline std::vector<BYTE> Dimension(LONG width, LONG length) {
    std::vector<BYTE> bytes(8);
    std::memcpy(bytes.data(), &width, 4);
    std::memcpy(bytes.data() + 4, &length, 4);
    return bytes;
}

// Two bytes per character plus a terminator, so "A4" gives 6 bytes. The vector starts zeroed and
// the copy stops before the last two bytes, which leaves the terminator in place.
inline std::vector<BYTE> Wide(const std::u16string& text) {
    std::vector<BYTE> bytes((text.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
}

// The range runs one past the text to take in the terminator of c_str(), so a two-letter text
// gives 3 bytes.
inline std::vector<BYTE> Narrow(const std::string& text) {
    return std::vector<BYTE>(text.c_str(), text.c_str() + text.size() + 1);
}

// A paper option with everything a paper entry needs.
inline FakeOption Paper(const std::string& keyword, const std::string& formId, LONG width,
                        LONG length, const std::u16string& display,
                        const std::u16string& formName) {
    FakeOption o;
    o.keyword = keyword;
    o.display = display;
    // FormID goes with the description attributes and the two below with the binary ones; the
    // model looks these up through different methods, so a name in the wrong map is not found.
    o.described["FormID"] = {formId};
    o.attributes["FormName"] = Wide(formName);
    o.attributes["PaperDimension"] = Dimension(width, length);
    return o;
}

// Answers from its maps, with E_FAIL or false for most names it does not know. Pointers it hands
// out belong to the model and hold until the string or vector behind them is changed.
class FakeModel : public Zqpf::CDeviceModelMgr {
  public:
    // The options of a feature keep the order they were written in, and the lists built from them
    // follow it.
    std::map<std::string, std::vector<FakeOption>> features;
    // The key is the feature and the attribute name joined by a slash, as GetFeatureDDAttribute
    // builds it.
    std::map<std::string, std::vector<std::string>> featureAttributes;
    // Current options and switch values; a missing one cannot be read.
    std::map<std::string, std::string> values;
    std::map<std::string, std::u16string> featureDisplay;
    // Not owned. It stays null unless a test sets it, and a test that does must keep the structure
    // alive while the model is used.
    DEVMODEW* publicDevmode = nullptr;
    HANDLE printer = nullptr;
    // Counts failed lookups as well, since it goes up before the feature is searched.
    int listCalls = 0;
    // Holds the feature names in the order they were set, repeats included; the options are found
    // in values.
    std::vector<std::string> setCalls;

    // Appends to names without clearing it. An unknown feature fails, while a known one with no
    // options succeeds and adds nothing.
    HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                              DWORD) override {
        ++listCalls;
        auto it = features.find(feature);
        if (it == features.end()) return E_FAIL;
        for (const FakeOption& o : it->second) names.push_back(o.keyword);
        return S_OK;
    }
    bool GetOptionDisplayNameStr(const std::string& feature, const std::string& option,
                                 std::u16string& name) override {
        const FakeOption* o = Find(feature, option);
        // An option without a display text is treated like a missing one, and name is left
        // untouched.
        if (o == nullptr || o->display.empty()) return false;
        name = o->display;
        return true;
    }
    bool GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) override {
        auto it = featureDisplay.find(feature);
        if (it == featureDisplay.end()) return false;
        name = it->second;
        return true;
    }
    // The reply points into the stored vector and is not a copy. The type is always given as 0, so
    // callers learn no data type from it.
    HRESULT GetOptionAttribute(const char* feature, const char* option, const char* name,
                               DWORD* type, const BYTE** data, DWORD* size) override {
        const FakeOption* o = Find(feature, option);
        if (o == nullptr) return E_FAIL;
        auto it = o->attributes.find(name);
        if (it == o->attributes.end()) return E_FAIL;
        *type = 0;
        *data = it->second.data();
        *size = static_cast<DWORD>(it->second.size());
        return S_OK;
    }
    HRESULT GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                 const std::string& name, std::vector<std::string>& out) override {
        const FakeOption* o = Find(feature, option);
        if (o == nullptr) return E_FAIL;
        auto it = o->described.find(name);
        if (it == o->described.end()) return E_FAIL;
        out = it->second;
        return S_OK;
    }
    HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                  std::vector<std::string>& out) override {
        auto it = featureAttributes.find(feature + "/" + name);
        if (it == featureAttributes.end()) return E_FAIL;
        out = it->second;
        return S_OK;
    }
    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        auto it = values.find(feature);
        if (it == values.end()) {
            // Clears the output on failure, unlike the other getters here, so a caller that
            // ignores the result sees an empty option and not an old one.
            option.clear();
            return E_FAIL;
        }
        option = it->second;
        return S_OK;
    }
    // Accepts any text without checking it against the feature's options. The change is seen at
    // once by GetOptionString and GetOptionFromDevmode, which read the same map.
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override {
        values[feature] = option;
        setCalls.push_back(feature);
        return S_OK;
    }
    // The DEVMODE is ignored and the current value answers instead. The pointer holds until that
    // value is changed.
    HRESULT GetOptionFromDevmode(DEVMODEW*, DWORD, const char* feature,
                                 const char** option) override {
        auto it = values.find(feature);
        if (it == values.end()) return E_FAIL;
        *option = it->second.c_str();
        return S_OK;
    }
    DEVMODEW* GetPublicModelSource() override { return publicDevmode; }

    // Device fonts of the description: name, "DisplayName", "*XFMName:"
    // (none when empty) and the TrueType fonts it replaces by default.
    struct DeviceFont {
        std::string name;
        std::u16string display;
        std::string xfm;
        std::vector<std::string> replaces;
    };
    std::vector<DeviceFont> deviceFonts;
    // Shared by the replies of GetDeviceFontAttribute: each successful call overwrites it, so a
    // caller must copy the bytes before asking for the next attribute.
    std::vector<BYTE> attributeBuffer;
    // The core driver's table.
    std::map<std::u16string, std::u16string> coreTable;
    // Kept apart from the features map: a feature is listed by GetFeatureNameVector only if a test
    // adds it here.
    std::vector<std::string> featureOrder;
    std::map<std::string, LONG> printerProperty;

    HRESULT GetDeviceFontNames(std::vector<std::string>& names) override {
        for (const DeviceFont& f : deviceFonts) names.push_back(f.name);
        return S_OK;
    }
    // Replaces names when the font is found. An unknown font still returns S_OK and leaves names
    // as they were.
    HRESULT GetDeviceFontSubstitutes(const std::string& font,
                                     std::vector<std::string>& names) override {
        for (const DeviceFont& f : deviceFonts)
            if (f.name == font) names = f.replaces;
        return S_OK;
    }
    HRESULT GetDeviceFontAttribute(const char* font, const char* name, DWORD* type,
                                   const BYTE** data, DWORD* size) override {
        for (const DeviceFont& f : deviceFonts) {
            if (f.name != font) continue;
            // The display name is handed out as 16-bit text and the "*XFMName:" value as single
            // bytes, both with their terminator counted in the size. An empty field falls through
            // to E_FAIL, as does any other attribute name.
            if (std::string(name) == "DisplayName" && !f.display.empty()) {
                attributeBuffer = Wide(f.display);
            } else if (std::string(name) == "*XFMName:" && !f.xfm.empty()) {
                attributeBuffer = Narrow(f.xfm);
            } else {
                return E_FAIL;
            }
            *type = 0;
            *data = attributeBuffer.data();
            *size = static_cast<DWORD>(attributeBuffer.size());
            return S_OK;
        }
        return E_FAIL;
    }
    // A font without an entry is no failure: the call returns S_OK with a null device, so callers
    // must test the pointer.
    HRESULT GetFontSubstitution(LPCWSTR trueType, LPCWSTR* device) override {
        auto it = coreTable.find(trueType);
        *device = it != coreTable.end() ? it->second.c_str() : nullptr;
        return S_OK;
    }
    HRESULT SetFontSubstitution(LPCWSTR trueType, LPCWSTR device) override {
        // A null device removes the entry; removing one that is not there changes nothing.
        if (device == nullptr) {
            coreTable.erase(trueType);
        } else {
            coreTable[trueType] = device;
        }
        return S_OK;
    }
    HRESULT GetFeatureNameVector(std::list<std::string>& names) override {
        names.assign(featureOrder.begin(), featureOrder.end());
        return S_OK;
    }
    LONG IsPrinterPropertyStr(const std::string& feature) override {
        auto it = printerProperty.find(feature);
        return it != printerProperty.end() ? it->second : 0;
    }
    HANDLE GetPrinterHandle() override { return printer; }

  private:
    // Takes the first option with the keyword, so a repeated keyword hides the later one. The
    // pointer goes stale when the feature's option list changes.
    const FakeOption* Find(const std::string& feature, const std::string& option) const {
        auto it = features.find(feature);
        if (it == features.end()) return nullptr;
        for (const FakeOption& o : it->second)
            if (o.keyword == option) return &o;
        return nullptr;
    }
};

// A machine with one opened printer (local, administrable).
class PrinterFixture : public ::testing::Test {
  protected:
    PrinterFixture() {
        std::u16string name = machine_.InstallPrinter();
        PRINTER_DEFAULTSW defaults{};
        // Full access is asked for because tests add forms and write printer data through this
        // handle.
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        // A constructor cannot use the fatal ASSERT macros, so a failed open is recorded and the
        // test goes on with what printer_ then holds.
        EXPECT_TRUE(OpenPrinterW(name.data(), &printer_, &defaults));
        model_.printer = printer_;
    }
    ~PrinterFixture() override {
        if (printer_) ClosePrinter(printer_);
    }

    // The printer's per-user key, made.
    std::u16string MakeUserKey() {
        std::u16string path;
        // The path has to be known before the key can be made. Both checks are non-fatal because
        // the ASSERT macros need a function that returns void.
        EXPECT_TRUE(Zqpf::GetPrinterUserKeyPath(printer_, path));
        EXPECT_TRUE(Zqpf::EnsurePrinterUserKey(printer_, path));
        return path;
    }

    // Adds a form to the spooler (this also writes the forms key).
    void AddForm(const std::u16string& name, LONG width, LONG length) {
        FORM_INFO_1W form{};
        form.Flags = FORM_USER;
        // pName takes a writable string, so the constant name is copied; the copy has to live
        // until AddFormW returns.
        std::u16string copy = name;
        form.pName = copy.data();
        form.Size.cx = width;
        form.Size.cy = length;
        // The printable area covers the whole sheet, as left and top are 0 from the
        // initialisation. Sizes are in thousandths of a millimetre, so 50000 by 30000 is a label
        // of 50 by 30 mm.
        form.ImageableArea.right = width;
        form.ImageableArea.bottom = length;
        ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
    }

    std::u16string UserEntry(const std::u16string& userKey, const std::u16string& name) {
        return userKey + u"\\DriverSettings\\Capabilities\\" + name;
    }
    bool UserValueExists(const std::u16string& userKey, const std::u16string& name,
                         const std::u16string& value) {
        // The value may be binary or a DWORD, so both reads are tried. The null buffer asks the
        // first for presence alone, and size then serves as the throwaway output of the second.
        DWORD size = 0;
        return Zqpf::CCurrentUserRegAccess(UserEntry(userKey, name))
                   .ReadBinary(value, nullptr, size) ||
               Zqpf::CCurrentUserRegAccess(UserEntry(userKey, name)).ReadDword(value, size);
    }
    bool PrinterValueExists(const std::u16string& name, const std::u16string& value) {
        DWORD size = 0;
        DWORD type = 0;
        const std::u16string key = u"PrinterDriverData\\DriverSettings\\Capabilities\\" + name;
        const DWORD rc =
            GetPrinterDataExW(printer_, key.c_str(), value.c_str(), &type, nullptr, 0, &size);
        // No buffer is passed, so a value that has data is reported as ERROR_MORE_DATA. That
        // counts as present just like success.
        return rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA;
    }

    // Declared first, so it is built before the other members and destroyed after them. The
    // printer is closed in the destructor body, while the machine still exists.
    TestMachine machine_;
    HANDLE printer_ = nullptr;
    FakeModel model_;
};

// A store whose clock a test sets.
class ClockedCache : public Zqpf::CDevCapsCache {
  public:
    using Zqpf::CDevCapsCache::CDevCapsCache;
    bool useClock = false;
    // Starts as all zeros, which is no valid date, so a test sets it before a stamp is written
    // with useClock on.
    SYSTEMTIME now{};
    bool local = true;
    bool IsLocalPrinter() override { return local; }

  protected:
    // The stamping and the freshness check both take their time from here, so moving now between
    // two calls ages an entry without waiting. With useClock off the real clock answers.
    void CurrentSystemTime(SYSTEMTIME& out) override {
        if (useClock) {
            out = now;
        } else {
            Zqpf::CDevCapsCache::CurrentSystemTime(out);
        }
    }
};

}  // namespace dctest
