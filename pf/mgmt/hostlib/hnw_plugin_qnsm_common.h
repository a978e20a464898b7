// Stand-in for the management host's library "HNWPluginQNSMCommon": the device
// and option bases that read a printer's management information base.
//
// The host asks the printer over the network; here the printer's answers come
// from `CQNSMMibAccess`, a scriptable record that a test (or a host program)
// fills with the device indexes, detail values and input trays a printer would
// report, and with failure codes for its tables.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mgmt/hostlib/hnw_plugin_common.h"

// One input tray as the printer reports it.
struct HNWMibTrayRecord {
    int32_t kind = 0;
    int32_t paper_size = 0;
    int32_t media = 0;
    std::string paper_text;
    std::string color_text;
    int32_t custom_width = -2;
    int32_t custom_height = -2;
};

// The printer's management information base, as far as the option base reads
// it.
struct CQNSMMibAccess {
    // Entries of the hardware-device table.
    std::set<int32_t> device_indexes;
    // Detail values by key ("1.1.1", "124.6.1", ...).
    std::map<std::string, int32_t> detail_integers;
    std::map<std::string, std::string> detail_strings;
    // Keys whose reading fails with the given code.
    std::map<std::string, HNWRESULT> detail_failures;
    // The input-tray table: its records, and the count the printer claims
    // (-1: the number of records).
    std::vector<HNWMibTrayRecord> trays;
    int32_t claimed_tray_count = -1;
    int32_t tray_configuration = 0;
    HNWRESULT input_table_result = HNW_OK;
    HNWRESULT proprietary_input_result = HNW_OK;

    bool has_device_index(int32_t index) const { return device_indexes.count(index) != 0; }
    // 0, -2 for a null argument, -9210 when the printer has no such value.
    HNWRESULT get_detail_integer(const char* key, int32_t* value) const;
    // The value terminated in the caller's buffer of `size` bytes; -9236 and
    // an empty buffer when it does not fit.
    HNWRESULT get_detail_string(const char* key, char* buffer, uint32_t size) const;
};

class CQNSMCommonDevice : public CPmdDevice {
  public:
    CQNSMCommonDevice(const char* product_id, const char* model_name);
    ~CQNSMCommonDevice() override;

    HNWRESULT initialize_mib_access() override { return HNW_OK; }
    // The printer's answers, for the host (and tests) to fill.
    CQNSMMibAccess& mib() { return mib_; }
    const CQNSMMibAccess& mib() const { return mib_; }

  private:
    CQNSMMibAccess mib_;
};

class CQNSMCommonOption : public CHNWOption {
  public:
    explicit CQNSMCommonOption(CQNSMCommonDevice* device);
    ~CQNSMCommonOption() override;

    // The host's defaults; a plug-in overrides them.
    virtual void empty_override_a() {}
    virtual void empty_override_b() {}
    virtual int32_t build_ps_driver_name(int32_t unused);
    virtual HNWRESULT refresh_model_options() { return HNW_OK; }

    // Set by the host when the printer has a high-capacity feeder.
    bool has_hcf() const { return hcf_flag_; }

  protected:
    bool HasDeviceIndex(int32_t index) const;
    HNWRESULT get_qns_hrdev_detail_value_integer(const char* key, int32_t* value) const;
    HNWRESULT get_qns_hrdev_detail_value_string(const char* key, char* buffer, uint32_t size) const;
    // Fills the input-tray table's records and count from the printer.
    HNWRESULT RefreshPrtInputTableDetail();
    // Fills the tray-configuration number from the printer.
    HNWRESULT get_proprietary_prtinput();

    CQNSMCommonDevice* qnsm_device_;
    bool hcf_flag_ = false;
};
