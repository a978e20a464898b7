// Stand-in for the management host's plug-in library "HNWPluginCommon".
//
// The printer-management host loads device plug-ins and hands them its own
// factory, device, object and option bases to derive from.  That host and its
// libraries are not part of this system; this small library of our own keeps
// the same class names and exactly the operations the plug-in relies on, so
// that the plug-in builds, loads and can be tested here.  Everything else the
// host does (discovering printers, driving objects, keeping properties) is
// reduced to what a test needs to drive the plug-in.
//
// Objects follow the host's model, not COM: interfaces are found by text
// identifiers, created objects are ended through their `destroy`.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mgmt/hostlib/hnw_plugin_util.h"
#include "mgmt/hostlib/hnw_result.h"

// ---- Interface identifiers of the host's objects ------------------------------
inline constexpr const char HNW_IID_COMPONENT[] = "IPmcComponent";
inline constexpr const char HNW_IID_DEVICE_FACTORY[] = "IPmdDeviceFactory";
inline constexpr const char HNW_IID_SNMP_USER_DEVICE_FACTORY[] = "IPmdSNMPUserDeviceFactory";
inline constexpr const char HNW_IID_SAP_DEVICE_INFORMATION[] = "IPmdSAPDeviceInformation";
inline constexpr const char HNW_IID_OBJECT[] = "IPmdObject";
inline constexpr const char HNW_IID_DEVICE[] = "IPmdDevice";
inline constexpr const char HNW_CLSID_DEVICE[] = "CPmdDevice";

// ---- Network address -------------------------------------------------------------
// The address the host met a printer at, with the text form the host gives it.
class CPmdNetworkAddress {
  public:
    CPmdNetworkAddress() = default;
    explicit CPmdNetworkAddress(std::string text) : text_(std::move(text)) {}

    const std::string& text() const { return text_; }
    // The text form into the caller's buffer of `size` bytes, terminated.
    // Null buffer: -2; a buffer too small: -9236 and nothing written.
    HNWRESULT get_text(char* buffer, uint32_t size) const;

  private:
    std::string text_;
};

// ---- The host's component model ---------------------------------------------------
class IPmcComponent {
  public:
    virtual HNWRESULT query_interface(const char* interface_id, const void** object) const = 0;
    virtual HNWRESULT query_interface(const char* interface_id, void** object) = 0;
    virtual HNWRESULT create_interface(const char* interface_id, void** object) = 0;
    virtual void destroy() = 0;

  protected:
    ~IPmcComponent() = default;
};

// A list of named properties the host reads from and writes to objects.
struct CPmdPropertyList {
    std::map<std::string, std::string> values;
};
// The sub-objects of an object; the stand-in's objects have none.
struct CPmdObjectList {
    std::vector<IPmcComponent*> objects;
};

class IPmdObject : public IPmcComponent {
  public:
    virtual HNWRESULT get_class_id(const char** class_id) const = 0;
    // The caller owns the new list (delete).
    virtual HNWRESULT create_supported_property_list(CPmdPropertyList** list) = 0;
    virtual HNWRESULT get_property_list(CPmdPropertyList* list) = 0;
    virtual HNWRESULT set_property_list(const CPmdPropertyList* list) = 0;
    // The caller owns the new list (delete).
    virtual HNWRESULT create_object_list(CPmdObjectList** list) = 0;

  protected:
    ~IPmdObject() = default;
};

class IPmdDevice : public virtual IPmdObject {
  public:
    virtual const char* get_product_id() const = 0;
    virtual const char* get_model_name() const = 0;
    // Null until the host has initialised the device with an address.
    virtual const CPmdNetworkAddress* get_network_address() const = 0;
    virtual HNWRESULT initialize(const CPmdNetworkAddress& address, const char* address_text) = 0;
    virtual HNWRESULT initialize(const CPmdNetworkAddress& address) = 0;
    virtual HNWRESULT initialize_default_setting() = 0;
    virtual HNWRESULT initialize_target() = 0;
    virtual HNWRESULT initialize_mib_access() = 0;
    virtual const char* get_target() const = 0;

  protected:
    ~IPmdDevice() = default;
};

// The property store every host object has.
class CPmdObject : public virtual IPmdObject {
  public:
    CPmdObject() = default;
    CPmdObject(const CPmdObject&) = delete;
    CPmdObject& operator=(const CPmdObject&) = delete;
    virtual ~CPmdObject();

    HNWRESULT query_interface(const char* interface_id, const void** object) const override;
    HNWRESULT query_interface(const char* interface_id, void** object) override;
    HNWRESULT create_interface(const char* interface_id, void** object) override;
    void destroy() override;
    HNWRESULT get_class_id(const char** class_id) const override;
    HNWRESULT create_supported_property_list(CPmdPropertyList** list) override;
    HNWRESULT get_property_list(CPmdPropertyList* list) override;
    HNWRESULT set_property_list(const CPmdPropertyList* list) override;
    HNWRESULT create_object_list(CPmdObjectList** list) override;

  private:
    std::map<std::string, std::string> properties_;
};

// The device base: keeps the product id, model name and network address.
class CPmdDevice : public IPmdDevice {
  public:
    CPmdDevice(const char* product_id, const char* model_name);
    CPmdDevice(const CPmdDevice&) = delete;
    CPmdDevice& operator=(const CPmdDevice&) = delete;

    const char* get_product_id() const override { return product_id_.c_str(); }
    const char* get_model_name() const override { return model_name_.c_str(); }
    const CPmdNetworkAddress* get_network_address() const override;
    HNWRESULT initialize(const CPmdNetworkAddress& address, const char* address_text) override;
    HNWRESULT initialize(const CPmdNetworkAddress& address) override;
    HNWRESULT initialize_default_setting() override { return HNW_OK; }
    HNWRESULT initialize_target() override;
    HNWRESULT initialize_mib_access() override { return HNW_OK; }
    const char* get_target() const override { return target_.c_str(); }

    HNWRESULT query_interface(const char* interface_id, const void** object) const override;
    HNWRESULT query_interface(const char* interface_id, void** object) override;
    void destroy() override;
    HNWRESULT get_class_id(const char** class_id) const override;

    virtual ~CPmdDevice();

  private:
    std::string product_id_;
    std::string model_name_;
    std::unique_ptr<CPmdNetworkAddress> address_;
    std::string target_;
};

// ---- Device factory ---------------------------------------------------------------
class IPmdDeviceFactory : public IPmcComponent {
  public:
    // Null-terminated.
    virtual const char* const* get_supported_product_ids() const = 0;
    virtual const char* get_model_name(const char* product_id,
                                       const CPmdNetworkAddress* address) const = 0;
    virtual HNWRESULT create_device_object(const char* product_id, IPmdDevice** device) = 0;

  protected:
    ~IPmdDeviceFactory() = default;
};

class IPmdSNMPUserDeviceFactory {
  public:
    virtual HNWRESULT create_snmp_user_device_object(const char* product_id,
                                                     IPmdDevice** device) = 0;

  protected:
    ~IPmdSNMPUserDeviceFactory() = default;
};

class IPmdSAPDeviceInformation {
  public:
    // Ended by 0.
    virtual const uint16_t* get_supported_server_types() const = 0;
    // Null-terminated.
    virtual const char* const* get_supported_sap_product_ids() const = 0;

  protected:
    ~IPmdSAPDeviceInformation() = default;
};

class CPmdDeviceFactory : public IPmdDeviceFactory {
  public:
    CPmdDeviceFactory() = default;
    CPmdDeviceFactory(const CPmdDeviceFactory&) = delete;
    CPmdDeviceFactory& operator=(const CPmdDeviceFactory&) = delete;

    HNWRESULT query_interface(const char* interface_id, const void** object) const override;
    HNWRESULT query_interface(const char* interface_id, void** object) override;
    HNWRESULT create_interface(const char* interface_id, void** object) override;
    void destroy() override;
    // Null out pointer: -2; unsupported product id: -1 and nothing created;
    // otherwise the derived factory's device.
    HNWRESULT create_device_object(const char* product_id, IPmdDevice** device) override;

    virtual ~CPmdDeviceFactory();
    // The plug-in's device for a product id.
    virtual HNWRESULT create_device(const char* product_id, IPmdDevice** device) = 0;
    virtual bool is_supported_product_id(const char* product_id) const = 0;
    virtual HNWRESULT create_device_object_imp(const char* product_id, IPmdDevice** device);
    // The kinds of object the factory makes: devices.
    virtual bool is_supported_type(const char* interface_id) const;
};

// The factory base that keeps the plug-in's product table.
class CHNWDeviceFactory : public CPmdDeviceFactory,
                          public IPmdSNMPUserDeviceFactory,
                          public IPmdSAPDeviceInformation {
  public:
    // The three text columns end with a null entry; `flags` has one entry per
    // row; `server_types` ends with 0.  The arrays are not copied and must
    // outlive the factory.  A column that ends early shortens the table.
    CHNWDeviceFactory(const char* const* product_ids, const char* const* model_names,
                      const char* const* sales_product_ids, const uint16_t* server_types,
                      const bool* flags, const char* factory_guid);
    ~CHNWDeviceFactory() override;

    HNWRESULT query_interface(const char* interface_id, const void** object) const override;
    HNWRESULT query_interface(const char* interface_id, void** object) override;
    const char* const* get_supported_product_ids() const override { return product_ids_; }
    // The model name of the row whose product id equals `product_id` exactly;
    // null when there is none.  The address is not needed to decide.
    const char* get_model_name(const char* product_id,
                               const CPmdNetworkAddress* address) const override;
    bool is_supported_product_id(const char* product_id) const override;

    HNWRESULT create_snmp_user_device_object(const char* product_id, IPmdDevice** device) override;
    const uint16_t* get_supported_server_types() const override { return server_types_; }
    const char* const* get_supported_sap_product_ids() const override { return sales_ids_; }

    const char* factory_guid() const { return factory_guid_.c_str(); }
    size_t row_count() const { return rows_; }

  private:
    // The row of a product id, or rows_ when there is none.
    size_t FindRow(const char* product_id) const;

    const char* const* product_ids_;
    const char* const* model_names_;
    const char* const* sales_ids_;
    const uint16_t* server_types_;
    const bool* flags_;
    std::string factory_guid_;
    size_t rows_ = 0;
};

// ---- Option base ---------------------------------------------------------------
// The option area the host hands to its callers: the device-option bits.
struct HNW_OPTION_AREA {
    uint32_t option_bits = 0;
};

// Driver options staged for a later apply; a field at its unset value is not
// staged.
struct HNW_PENDING_DRIVER_OPTIONS {
    int32_t duplex_print = -1;
    int32_t nup_type = -1;
    int32_t input_tray = -1;
    int32_t color_mode = -1;
    int32_t output_tray = -1;
    int32_t staple_position = -1;
    int32_t nup_number = 0;
    int32_t copies = 0;
    int32_t header_font_size = 0;
    char header_font_name[64] = {};
};

// One input tray as the printer reports it.  The texts are the device's
// fixed-size fields: terminated only when shorter than the field.
inline constexpr size_t HNW_TRAY_TEXT_SIZE = 64;
struct HNW_INPUT_TRAY_RECORD {
    int32_t kind = 0;        // 5: not a paper tray
    int32_t paper_size = 0;  // 10000: user-defined size
    int32_t media = 0;
    char paper_text[HNW_TRAY_TEXT_SIZE] = {};
    char color_text[HNW_TRAY_TEXT_SIZE] = {};
    int32_t custom_width = -2;  // hundredths; -2: not given
    int32_t custom_height = -2;
};
inline constexpr int32_t HNW_MAX_INPUT_TRAYS = 16;
struct HNW_INPUT_TRAY_TABLE {
    // The printer's answer, passed on as it came: it may be negative or
    // larger than the records held, so readers bound it.
    int32_t record_count = 0;
    int32_t tray_configuration = 0;
    HNW_INPUT_TRAY_RECORD records[HNW_MAX_INPUT_TRAYS];
};

// The tag of the read-only form of `load_driver_info`.
struct HNW_READ_ONLY_T {};
inline constexpr HNW_READ_ONLY_T HNW_READ_ONLY{};

// The driver-settings interface a device hands out.
class IHNWOption {
  public:
    virtual void destroy() = 0;
    virtual HNWRESULT refresh_options() = 0;
    virtual bool has_option(uint32_t option_bit) const = 0;
    virtual HNWRESULT get_option_area(int32_t driver_type, int32_t unused,
                                      HNW_OPTION_AREA** area) = 0;
    virtual uint32_t get_options() const = 0;
    virtual bool is_supported_driver_type(int32_t driver_type) const = 0;
    virtual HNWRESULT refresh_driver_name() = 0;
    virtual const char* get_ps_driver_name() const = 0;
    virtual HNWRESULT set_option(int32_t driver_type, const char* name, const char* value,
                                 int32_t extra) = 0;
    virtual HNWRESULT set_option(int32_t driver_type, const char* name, int32_t value,
                                 int32_t extra) = 0;
    virtual HNWRESULT load_driver_info(const char* printer_name, int32_t info_type,
                                       int32_t access_type) = 0;
    virtual HNWRESULT load_driver_info(const char* printer_name, int32_t info_type,
                                       int32_t access_type, HNW_READ_ONLY_T) = 0;
    virtual HNWRESULT save_driver_info() = 0;
    // Text into the caller's buffer; `size` in: the buffer's bytes, out: the
    // bytes needed with the terminator.
    virtual HNWRESULT get_driver_info(const char* name, char* buffer, uint32_t* size,
                                      int32_t extra) = 0;
    virtual HNWRESULT get_driver_info(const char* name, int32_t* value, int32_t extra) = 0;
    virtual HNWRESULT set_driver_info(const char* name, const char* value, int32_t extra) = 0;
    virtual HNWRESULT set_driver_info(const char* name, int32_t value, int32_t extra) = 0;
    virtual HNWRESULT not_supported_operation(int32_t argument) = 0;
    virtual HNWRESULT apply_to_printer_driver(const char* printer_name, int32_t driver_type) = 0;

  protected:
    ~IHNWOption() = default;
};

class CHNWOption : public IHNWOption {
  public:
    explicit CHNWOption(CPmdDevice* device);
    CHNWOption(const CHNWOption&) = delete;
    CHNWOption& operator=(const CHNWOption&) = delete;
    virtual ~CHNWOption();

    // The host's defaults; a plug-in overrides what it serves.
    void destroy() override;
    HNWRESULT refresh_options() override { return HNW_OK; }
    bool has_option(uint32_t option_bit) const override;
    HNWRESULT get_option_area(int32_t driver_type, int32_t unused, HNW_OPTION_AREA** area) override;
    uint32_t get_options() const override { return option_area_.option_bits; }
    bool is_supported_driver_type(int32_t driver_type) const override;
    HNWRESULT refresh_driver_name() override { return HNW_OK; }
    const char* get_ps_driver_name() const override { return ps_driver_name_; }
    HNWRESULT set_option(int32_t driver_type, const char* name, const char* value,
                         int32_t extra) override;
    HNWRESULT set_option(int32_t driver_type, const char* name, int32_t value,
                         int32_t extra) override;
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
    HNWRESULT apply_to_printer_driver(const char* printer_name, int32_t driver_type) override;

    // ---- What the host sets and reads ------------------------------------------
    // Set by the host once it has identified the device's options.
    bool IsKnownDevice() const { return known_device_; }
    void set_known_device(bool known) { known_device_ = known; }
    const HNW_PENDING_DRIVER_OPTIONS& pending_options() const { return pending_; }
    void clear_pending_options() { pending_ = HNW_PENDING_DRIVER_OPTIONS{}; }
    const HNW_INPUT_TRAY_TABLE& input_tray_table() const { return input_trays_; }
    bool driver_info_loaded() const { return driver_info_loaded_; }
    bool driver_info_read_only() const { return driver_info_read_only_; }
    // The held driver information, or null.
    CHNWDeviceInfoPCL* held_driver_info() const { return driver_info_.get(); }
    // The host's record of the operations a plug-in handed to it (names and
    // numbers only, never text values).
    const std::vector<std::string>& host_calls() const { return host_calls_; }
    // Makes `is_available_driver_info` refuse a property, as a host does for
    // a driver that lacks it.
    void set_driver_info_unavailable(const std::string& name) { unavailable_.insert(name); }

  protected:
    // 0 when the property may be used with the held driver information: a
    // "Driver_" name the host has not been told to refuse; -9232 otherwise.
    // `data_type` is 1 for text, 2 for integers.
    HNWRESULT is_available_driver_info(const char* name, int32_t data_type) const;
    // Staging of the header-print and font settings, kept by the host.
    HNWRESULT set_option_header_info(const char* name, int32_t value);
    HNWRESULT set_option_ttfont_type_PCL2(int32_t value);
    // Staging for the PostScript driver.
    HNWRESULT set_option_for_PS_DMP(const char* name, const char* value);
    HNWRESULT set_option_for_PS_DMP(const char* name, int32_t value);
    // Writes the staged options into the driver information.
    HNWRESULT set_driver_info_PCL(CHNWDeviceInfoPCL* info, bool all);

    CPmdDevice* device_;
    bool known_device_ = false;
    char ps_driver_name_[256] = {};
    HNW_PENDING_DRIVER_OPTIONS pending_;
    std::unique_ptr<CHNWDeviceInfoPCL> driver_info_;
    bool driver_info_loaded_ = false;
    int32_t driver_info_code_a_ = 0;
    int32_t driver_info_code_b_ = 0;
    bool driver_info_read_only_ = false;
    HNW_OPTION_AREA option_area_;
    HNW_INPUT_TRAY_TABLE input_trays_;
    std::map<std::string, int32_t> header_info_;
    int32_t ttfont_type_ = -1;

    void RecordHostCall(std::string call) { host_calls_.push_back(std::move(call)); }

  private:
    std::vector<std::string> host_calls_;
    std::set<std::string> unavailable_;
};
