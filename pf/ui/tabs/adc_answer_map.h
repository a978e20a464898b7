// The rules that turn the answers of the bidirectional-communication
// library into option keywords of the driver's features: the installed
// options, the dual-colour switch, the diffusion values and the paper loaded
// in each tray.  They read the device through `IAdcDeviceAnswers` and the
// description and settings through `IAdcModelAccess`, so the rules run the
// same over the open device of a read-back and over a test's table.
//
// A device value that does not fit its setting's text (a diffusion value or
// minimum passcode length outside 0 to 99, a booklet count outside 0 to 999,
// a ROM version part outside 0 to 255) counts as a failed read: its entry is
// left out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

class IDataMgr;

// The fields of one input-tray record that the rules read.
struct AdcTrayRecord {
    int32_t width = 0;
    int32_t length = 0;
    std::string mediaType;
    std::string mediaColour;
    int32_t mediumSizeCode = 0;
};

// The reads of the open device; false for a failed read.
class IAdcDeviceAnswers {
  public:
    virtual ~IAdcDeviceAnswers() = default;
    virtual bool ReadBoolean(const std::string& name, bool& value) = 0;
    virtual bool ReadInteger(const std::string& name, int32_t& value) = 0;
    virtual bool ReadTrayCount(bool extended, WORD& count) = 0;
    // The record at the device index; a plain record has no size code (0).
    // False also for a record whose texts are not terminated in their fields.
    virtual bool ReadTray(bool extended, WORD index, AdcTrayRecord& record) = 0;
};

// What the rules read of the description and the settings, and the wide
// settings they write at once.
class IAdcModelAccess {
  public:
    virtual ~IAdcModelAccess() = default;
    // The feature's options in description order; empty when it has none.
    virtual std::vector<std::string> Options(const std::string& feature) = 0;
    // The values of an option's attribute ("*DdmMap:", "PaperDimension" ...);
    // false when it cannot be read or has no value.
    virtual bool OptionAttribute(const std::string& feature, const std::string& option,
                                 const std::string& attribute,
                                 std::vector<std::string>& values) = 0;
    // The first value of the feature's "DefaultOption".
    virtual bool FeatureDefault(const std::string& feature, std::string& value) = 0;
    // The feature's current option.
    virtual bool Current(const std::string& feature, std::string& value) = 0;
    // The options that the constraint engine hides (state 9) for the feature.
    virtual std::vector<std::string> HiddenOptions(const std::string& feature) = 0;
    // The code page of the feature set's texts.
    virtual UINT CodePage() = 0;
    // Writes a setting at once.
    virtual void SetOption(const std::string& feature, const std::string& option) = 0;
    virtual void SetWide(const std::string& feature, const std::u16string& text) = 0;
};

// Feature keyword to option keyword, in byte-wise ascending keyword order.
using AdcSettingMap = std::map<std::string, std::string>;

// The installable options named by "InstallableOptionList", then the dual
// colour and the diffusion values, into `pending` (emptied first).
void MapInstalledOptions(IAdcDeviceAnswers& device, IAdcModelAccess& model, AdcSettingMap& pending);
// Clears the ten custom names, then reads every tray into `trays` (emptied
// first).  False when the count or a record cannot be read; `trays` is empty
// then.
bool ReadTrayInformation(IAdcDeviceAnswers& device, IAdcModelAccess& model,
                         const AdcSettingMap& pending, AdcSettingMap& trays);
// The "PaperSize" option for a tray's size, or "*Size:short,long", or
// "*Undefined".
std::string LookUpPaperSize(IAdcModelAccess& model, int32_t width, int32_t length, int32_t code);
// The media type or colour option for a device text; writes the custom name
// of a custom medium.  `colour` picks table B and "PaperColor".
std::string MapMediaName(IAdcModelAccess& model, const std::string& text, bool colour);

// The model access over a sheet's data manager.
class CAdcModelAccess : public IAdcModelAccess {
  public:
    explicit CAdcModelAccess(IDataMgr* data) : m_data(data) {}
    std::vector<std::string> Options(const std::string& feature) override;
    bool OptionAttribute(const std::string& feature, const std::string& option,
                         const std::string& attribute, std::vector<std::string>& values) override;
    bool FeatureDefault(const std::string& feature, std::string& value) override;
    bool Current(const std::string& feature, std::string& value) override;
    std::vector<std::string> HiddenOptions(const std::string& feature) override;
    UINT CodePage() override;
    void SetOption(const std::string& feature, const std::string& option) override;
    void SetWide(const std::string& feature, const std::u16string& text) override;

  private:
    IDataMgr* m_data;
};

// The device answers over the library's open device handle.
class CAdcDeviceAnswers : public IAdcDeviceAnswers {
  public:
    explicit CAdcDeviceAnswers(ULONG_PTR device) : m_device(device) {}
    bool ReadBoolean(const std::string& name, bool& value) override;
    bool ReadInteger(const std::string& name, int32_t& value) override;
    bool ReadTrayCount(bool extended, WORD& count) override;
    bool ReadTray(bool extended, WORD index, AdcTrayRecord& record) override;

  private:
    ULONG_PTR m_device;
};

}  // namespace Zqpf
