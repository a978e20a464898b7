// The driver-settings object of a family printer.  Through it the management
// host stages driver options and applies them to an installed driver, opens,
// reads, writes and saves single settings of an installed driver, derives the
// model's installed options from the printer's management information, and
// names the family's PostScript driver.
//
// Driver types are the host's numbers: 3 and 5 are the PCL-family drivers
// served here, 4 the family's PostScript driver, whose staged options go to
// the host's PostScript routine.
#pragma once

#include <cstdint>

#include "mgmt/hostlib/hnw_plugin_qnsm_common.h"

class CKisyu2WJOption final : public CQNSMCommonOption {
  public:
    // Device-option bits this class sets from the printer, named by the
    // hardware-device index that sets them.
    static constexpr uint32_t kOptionBitIndex11 = 0x4;
    static constexpr uint32_t kOptionBitIndex113 = 0x800;
    static constexpr uint32_t kOptionBitBooklet = 0x2000000;  // index 124
    static constexpr uint32_t kOptionBitIndex104 = 0x10000000;
    static constexpr uint32_t kOptionBitNoFinisher = 0x20000000;  // index 168 or 132

    // The name of the driver's settings-interface library.
    static constexpr const char kDdmFileName[] = "zqzddmif.dll";

    // Bound to the device that hands it out.  Only what the host's device base
    // offers is read from it (the model name and the network address), so the
    // settings object does not depend on the device class that creates it.
    explicit CKisyu2WJOption(CQNSMCommonDevice* device);
    ~CKisyu2WJOption() override;

    // ---- Operations of the host's interface ---------------------------------------
    // The option area for types 3 and 5; -2 without an out pointer, -5 for
    // other types.
    HNWRESULT get_option_area(int32_t driver_type, int32_t unused, HNW_OPTION_AREA** area) override;
    bool is_supported_driver_type(int32_t driver_type) const override;
    // Names the PostScript driver again; always 0.
    HNWRESULT refresh_driver_name() override;
    // Stage a value: types 3 and 5 here, 4 for the PostScript driver, -5 for
    // others; a null name (or text) answers -9204.
    HNWRESULT set_option(int32_t driver_type, const char* name, const char* value,
                         int32_t extra) override;
    HNWRESULT set_option(int32_t driver_type, const char* name, int32_t value,
                         int32_t extra) override;
    // Open the printer's installed driver settings for writing (first form)
    // or reading only (second form): 0 or -9243 when opened.
    HNWRESULT load_driver_info(const char* printer_name, int32_t info_type,
                               int32_t access_type) override;
    HNWRESULT load_driver_info(const char* printer_name, int32_t info_type, int32_t access_type,
                               HNW_READ_ONLY_T) override;
    HNWRESULT save_driver_info() override;
    HNWRESULT get_driver_info(const char* name, char* buffer, uint32_t* size,
                              int32_t extra) override;
    HNWRESULT get_driver_info(const char* name, int32_t* value, int32_t extra) override;
    HNWRESULT set_driver_info(const char* name, const char* value, int32_t extra) override;
    HNWRESULT set_driver_info(const char* name, int32_t value, int32_t extra) override;
    HNWRESULT not_supported_operation(int32_t argument) override;
    // Writes the staged options and the model's installed options into the
    // printer's driver settings, through a driver information of its own.
    HNWRESULT apply_to_printer_driver(const char* printer_name, int32_t driver_type) override;
    void empty_override_a() override;
    void empty_override_b() override;
    // "ZQ <model> PS" into the host's PostScript driver name; the length
    // written, 0 without a model name.
    int32_t build_ps_driver_name(int32_t unused) override;
    // Reads the model's installed options from the printer.
    HNWRESULT refresh_model_options() override;

    // ---- Model options (meaningful after refresh_model_options) ------------------
    int32_t hcf_type() const { return hcf_type_; }
    int32_t paper_size_group() const { return paper_size_group_; }
    int32_t paper_8k16k() const { return paper_8k16k_; }
    int32_t password_min() const { return password_min_; }
    int32_t custom_user_prompt() const { return custom_user_prompt_; }
    int32_t booklet_max() const { return booklet_max_; }
    int32_t finisher_type() const { return finisher_type_; }
    int32_t option_tray_module() const { return option_tray_module_; }
    int32_t punch_hole_select() const { return punch_hole_select_; }
    int32_t two_color_print() const { return two_color_print_; }
    uint8_t long_size_print_detection() const { return long_size_print_detection_; }

    // ---- Helpers, public for the tests -----------------------------------------------
    static bool check_nup_type(int32_t nup_type);
    static bool is_known_tray_paper_size(int32_t code);
    static HNWRESULT map_tray_for_module(int32_t* tray, int32_t tray_module);
    bool map_input_tray(int32_t* tray) const;
    HNWRESULT check_input_tray(int32_t* tray) const;
    bool has_pending_options() const;

  private:
    HNWRESULT open_driver_info(const char* printer_name, bool read_only, int32_t info_type,
                               int32_t access_type);
    HNWRESULT set_header_font_name(const char* name, const char* text, int32_t extra);
    HNWRESULT set_integer_option(const char* name, int32_t value, int32_t extra);
    HNWRESULT copy_options_to_device_info(CHNWDeviceInfoPCL* info);
    void set_paper_size_group(int32_t mib_value);
    // The common checks of get_driver_info (writing false) and
    // set_driver_info (writing true); `data_type` 1 text, 2 integer.
    HNWRESULT check_driver_info_access(const char* name, bool writing, int32_t data_type) const;
    HNWRESULT set_input_tray_info(const char* name, int32_t value, int32_t extra);
    void set_option_bit(uint32_t bit, bool on);

    // Model options.  The printer has not been read yet: no options, the
    // default booklet limit.
    int32_t hcf_type_ = 0;
    int32_t paper_size_group_ = 0;
    int32_t paper_8k16k_ = 0;
    int32_t password_min_ = 0;
    int32_t custom_user_prompt_ = 0;
    int32_t booklet_max_ = 15;
    int32_t finisher_type_ = 0;
    int32_t option_tray_module_ = 0;
    int32_t punch_hole_select_ = 0;
    int32_t two_color_print_ = 0;
    uint8_t long_size_print_detection_ = 0;
};
