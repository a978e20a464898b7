// Stand-in for the management host's "HNWPluginCommon" (see the header).

#include "mgmt/hostlib/hnw_plugin_common.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Compares ids by content, so equal texts from different modules match. A null id matches nothing.
bool Is(const char* interface_id, const char* wanted) {
    return interface_id != nullptr && std::strcmp(interface_id, wanted) == 0;
}

// Entries of a null-terminated column; counting stops at `limit`.
size_t ColumnLength(const char* const* column, size_t limit) {
    // A null column counts as empty, which leaves the factory's table with no rows.
    size_t n = 0;
    if (column == nullptr) return 0;
    while (n < limit && column[n] != nullptr) ++n;
    return n;
}

// No product table of the host is longer; it bounds the walk of a column whose
// terminator is missing.
constexpr size_t kMaxProductRows = 4096;

}  // namespace

// ---- CPmdNetworkAddress ----------------------------------------------------------

HNWRESULT CPmdNetworkAddress::get_text(char* buffer, uint32_t size) const {
    if (buffer == nullptr) return HNW_E_NULL_ARGUMENT;
    // size must cover the terminator: a text of 8 characters needs 9 bytes. A smaller buffer gets
    // an empty string, not a cut address, and a size of 0 is not written to at all.
    if (text_.size() + 1 > size) {
        if (size > 0) buffer[0] = '\0';
        return HNW_E_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, text_.c_str(), text_.size() + 1);
    return HNW_OK;
}

// ---- CPmdObject -------------------------------------------------------------------

CPmdObject::~CPmdObject() = default;

// The answer is a void pointer made from an IPmdObject pointer, so the caller must cast it back to
// exactly that type. An unknown id sets *object to null; a null id leaves it as it was.
HNWRESULT CPmdObject::query_interface(const char* interface_id, const void** object) const {
    if (interface_id == nullptr || object == nullptr) return HNW_E_NULL_ARGUMENT;
    if (Is(interface_id, HNW_IID_OBJECT) || Is(interface_id, HNW_IID_COMPONENT)) {
        *object = static_cast<const IPmdObject*>(this);
        return HNW_OK;
    }
    *object = nullptr;
    return HNW_E_NOT_SUPPORTED;
}

// The const overload holds the list of ids, so a new id is added there alone. Casting const away
// is sound because this object was reached as non-const. Unlike the const overload, this one also
// sets *object to null on a null id, as found is still null then.
HNWRESULT CPmdObject::query_interface(const char* interface_id, void** object) {
    const void* found = nullptr;
    if (object == nullptr) return HNW_E_NULL_ARGUMENT;
    const HNWRESULT rc =
        static_cast<const CPmdObject*>(this)->query_interface(interface_id, &found);
    *object = const_cast<void*>(found);
    return rc;
}

// Creates nothing for any id, but clears *object so that the caller does not go on with an old
// pointer.
HNWRESULT CPmdObject::create_interface(const char* interface_id, void** object) {
    if (interface_id == nullptr || object == nullptr) return HNW_E_NULL_ARGUMENT;
    *object = nullptr;
    return HNW_E_NOT_SUPPORTED;
}

// The object must come from new, and neither it nor a pointer got from query_interface may be used
// afterwards.
void CPmdObject::destroy() { delete this; }

HNWRESULT CPmdObject::get_class_id(const char** class_id) const {
    if (class_id == nullptr) return HNW_E_NULL_ARGUMENT;
    *class_id = HNW_IID_OBJECT;
    return HNW_OK;
}

HNWRESULT CPmdObject::create_supported_property_list(CPmdPropertyList** list) {
    if (list == nullptr) return HNW_E_NULL_ARGUMENT;
    *list = new (std::nothrow) CPmdPropertyList;
    if (*list == nullptr) return HNW_E_OUT_OF_MEMORY;
    // Indexing alone creates each name with an empty value. The list therefore tells which
    // properties exist; get_property_list fills in the values. The pointer is not kept here, so
    // the list passes to the caller.
    for (const auto& [name, value] : properties_) (*list)->values[name];
    return HNW_OK;
}

HNWRESULT CPmdObject::get_property_list(CPmdPropertyList* list) {
    if (list == nullptr) return HNW_E_NULL_ARGUMENT;
    for (auto& [name, value] : list->values) {
        const auto it = properties_.find(name);
        // A name the object does not have gets an empty text, and the result is still HNW_OK: the
        // caller cannot tell it from a property that is empty. Values left from an earlier use of
        // the list are overwritten.
        value = it != properties_.end() ? it->second : std::string();
    }
    return HNW_OK;
}

HNWRESULT CPmdObject::set_property_list(const CPmdPropertyList* list) {
    if (list == nullptr) return HNW_E_NULL_ARGUMENT;
    // Merges into the existing properties: names missing from the list keep their values, and
    // unknown names are added and appear in later supported lists.
    for (const auto& [name, value] : list->values) properties_[name] = value;
    return HNW_OK;
}

// The new list is empty; the caller fills it and takes it over.
HNWRESULT CPmdObject::create_object_list(CPmdObjectList** list) {
    if (list == nullptr) return HNW_E_NULL_ARGUMENT;
    *list = new (std::nothrow) CPmdObjectList;
    return *list != nullptr ? HNW_OK : HNW_E_OUT_OF_MEMORY;
}

// ---- CPmdDevice -------------------------------------------------------------------

CPmdDevice::CPmdDevice(const char* product_id, const char* model_name)
    : product_id_(product_id != nullptr ? product_id : ""),
      model_name_(model_name != nullptr ? model_name : "") {}

CPmdDevice::~CPmdDevice() = default;

// Null until initialize has run. The device keeps ownership, and another initialize replaces the
// object, so the pointer should not be held across that call.
const CPmdNetworkAddress* CPmdDevice::get_network_address() const { return address_.get(); }

HNWRESULT CPmdDevice::initialize(const CPmdNetworkAddress& address, const char* address_text) {
    // A given address_text takes precedence over the text of address. The new object is built
    // before the old one is released, so passing the device's own current address works.
    address_ = std::make_unique<CPmdNetworkAddress>(address_text != nullptr ? address_text
                                                                            : address.text());
    return initialize_target();
}

HNWRESULT CPmdDevice::initialize(const CPmdNetworkAddress& address) {
    address_ = std::make_unique<CPmdNetworkAddress>(address);
    return initialize_target();
}

// target_ is a copy of the address text, not a view of it. Both initialize overloads must
// therefore set address_ first and call this afterwards; without an address the target becomes
// empty.
HNWRESULT CPmdDevice::initialize_target() {
    target_ = address_ ? address_->text() : std::string();
    return HNW_OK;
}

HNWRESULT CPmdDevice::query_interface(const char* interface_id, const void** object) const {
    if (interface_id == nullptr || object == nullptr) return HNW_E_NULL_ARGUMENT;
    // The pointers for the device id and for the object id may differ in value, because each is
    // converted to its own interface before it becomes void. The caller must cast to the interface
    // whose id it asked for.
    if (Is(interface_id, HNW_IID_DEVICE)) {
        *object = static_cast<const IPmdDevice*>(this);
    } else if (Is(interface_id, HNW_IID_OBJECT) || Is(interface_id, HNW_IID_COMPONENT)) {
        *object = static_cast<const IPmdObject*>(this);
    } else {
        *object = nullptr;
        return HNW_E_NOT_SUPPORTED;
    }
    return HNW_OK;
}

HNWRESULT CPmdDevice::query_interface(const char* interface_id, void** object) {
    const void* found = nullptr;
    if (object == nullptr) return HNW_E_NULL_ARGUMENT;
    // The ids are matched in the const overload; found stays null when it refuses, so *object is
    // null on each failure past the check above.
    const HNWRESULT rc =
        static_cast<const CPmdDevice*>(this)->query_interface(interface_id, &found);
    *object = const_cast<void*>(found);
    return rc;
}

void CPmdDevice::destroy() { delete this; }

HNWRESULT CPmdDevice::get_class_id(const char** class_id) const {
    if (class_id == nullptr) return HNW_E_NULL_ARGUMENT;
    *class_id = HNW_CLSID_DEVICE;
    return HNW_OK;
}

// ---- CPmdDeviceFactory -------------------------------------------------------------

CPmdDeviceFactory::~CPmdDeviceFactory() = default;

// HNW_IID_OBJECT is not among the ids answered here: a factory can be asked for its factory
// interface or as a component, but not as an object.
HNWRESULT CPmdDeviceFactory::query_interface(const char* interface_id, const void** object) const {
    if (interface_id == nullptr || object == nullptr) return HNW_E_NULL_ARGUMENT;
    if (Is(interface_id, HNW_IID_DEVICE_FACTORY) || Is(interface_id, HNW_IID_COMPONENT)) {
        *object = static_cast<const IPmdDeviceFactory*>(this);
        return HNW_OK;
    }
    *object = nullptr;
    return HNW_E_NOT_SUPPORTED;
}

HNWRESULT CPmdDeviceFactory::query_interface(const char* interface_id, void** object) {
    const void* found = nullptr;
    if (object == nullptr) return HNW_E_NULL_ARGUMENT;
    const HNWRESULT rc =
        static_cast<const CPmdDeviceFactory*>(this)->query_interface(interface_id, &found);
    *object = const_cast<void*>(found);
    return rc;
}

// Devices do not come from here but from create_device_object, which takes a product id.
HNWRESULT CPmdDeviceFactory::create_interface(const char* interface_id, void** object) {
    if (interface_id == nullptr || object == nullptr) return HNW_E_NULL_ARGUMENT;
    *object = nullptr;
    return HNW_E_NOT_SUPPORTED;
}

void CPmdDeviceFactory::destroy() { delete this; }

// Clears *device first, so a refused product leaves null and not an old pointer. The support check
// comes before any construction and reports HNW_E_NO_MODEL; otherwise the result is that of
// create_device.
HNWRESULT CPmdDeviceFactory::create_device_object(const char* product_id, IPmdDevice** device) {
    if (device == nullptr) return HNW_E_NULL_ARGUMENT;
    *device = nullptr;
    if (!is_supported_product_id(product_id)) return HNW_E_NO_MODEL;
    return create_device_object_imp(product_id, device);
}

// Makes no support check of its own, so the product id must already have passed the one in
// create_device_object.
HNWRESULT CPmdDeviceFactory::create_device_object_imp(const char* product_id, IPmdDevice** device) {
    return create_device(product_id, device);
}

bool CPmdDeviceFactory::is_supported_type(const char* interface_id) const {
    return Is(interface_id, HNW_IID_DEVICE);
}

// ---- CHNWDeviceFactory ---------------------------------------------------------------

CHNWDeviceFactory::CHNWDeviceFactory(const char* const* product_ids, const char* const* model_names,
                                     const char* const* sales_product_ids,
                                     const uint16_t* server_types, const bool* flags,
                                     const char* factory_guid)
    : product_ids_(product_ids),
      model_names_(model_names),
      sales_ids_(sales_product_ids),
      server_types_(server_types),
      flags_(flags),
      factory_guid_(factory_guid != nullptr ? factory_guid : "") {
    // A row needs all three texts; a column that ends early ends the table.
    rows_ = ColumnLength(product_ids, kMaxProductRows);
    // The shortest column decides: 5 ids, 4 model names and 5 sales ids give 4 rows. The flags
    // have no terminator to count by, so when given they must hold an entry for each row. The
    // arrays are kept by pointer and have to outlive the factory.
    rows_ = std::min(rows_, ColumnLength(model_names, kMaxProductRows));
    rows_ = std::min(rows_, ColumnLength(sales_product_ids, kMaxProductRows));
}

CHNWDeviceFactory::~CHNWDeviceFactory() = default;

// Handles the two interfaces that this class adds and leaves the factory and component ids to the
// base class.
HNWRESULT CHNWDeviceFactory::query_interface(const char* interface_id, const void** object) const {
    if (interface_id == nullptr || object == nullptr) return HNW_E_NULL_ARGUMENT;
    if (Is(interface_id, HNW_IID_SNMP_USER_DEVICE_FACTORY)) {
        *object = static_cast<const IPmdSNMPUserDeviceFactory*>(this);
        return HNW_OK;
    }
    if (Is(interface_id, HNW_IID_SAP_DEVICE_INFORMATION)) {
        *object = static_cast<const IPmdSAPDeviceInformation*>(this);
        return HNW_OK;
    }
    return CPmdDeviceFactory::query_interface(interface_id, object);
}

HNWRESULT CHNWDeviceFactory::query_interface(const char* interface_id, void** object) {
    const void* found = nullptr;
    if (object == nullptr) return HNW_E_NULL_ARGUMENT;
    const HNWRESULT rc =
        static_cast<const CHNWDeviceFactory*>(this)->query_interface(interface_id, &found);
    *object = const_cast<void*>(found);
    return rc;
}

// Answers rows_ for "not found", so each caller must compare with rows_ before it indexes a
// column. The match is exact, case included, and the first of two equal ids wins.
size_t CHNWDeviceFactory::FindRow(const char* product_id) const {
    if (product_id == nullptr) return rows_;
    for (size_t row = 0; row < rows_; ++row) {
        if (std::strcmp(product_ids_[row], product_id) == 0) return row;
    }
    return rows_;
}

// Does not look at the flags: a product that is_supported_product_id turns down because of its
// flag still has a model name here. Null means the id is not in the table.
const char* CHNWDeviceFactory::get_model_name(const char* product_id,
                                              const CPmdNetworkAddress* /*address*/) const {
    const size_t row = FindRow(product_id);
    return row < rows_ ? model_names_[row] : nullptr;
}

bool CHNWDeviceFactory::is_supported_product_id(const char* product_id) const {
    const size_t row = FindRow(product_id);
    // The row test must stand first, since for an unknown id row equals rows_ and lies past the
    // last flag. Without a flags array each listed product counts as supported.
    return row < rows_ && (flags_ == nullptr || flags_[row]);
}

// Takes the same path as an ordinary device, including the support check.
HNWRESULT CHNWDeviceFactory::create_snmp_user_device_object(const char* product_id,
                                                            IPmdDevice** device) {
    return create_device_object(product_id, device);
}

// ---- CHNWOption ------------------------------------------------------------------

CHNWOption::CHNWOption(CPmdDevice* device) : device_(device) {}

CHNWOption::~CHNWOption() = default;

void CHNWOption::destroy() { delete this; }

// With several bits in the argument, one match is enough: 0x4 set and 0x6 asked gives true. An
// argument of 0 gives false.
bool CHNWOption::has_option(uint32_t option_bit) const {
    return (option_area_.option_bits & option_bit) != 0;
}

// The output pointer is not written, so the caller must go by the result code before using it.
HNWRESULT CHNWOption::get_option_area(int32_t, int32_t, HNW_OPTION_AREA**) {
    return HNW_E_NOT_SUPPORTED;
}

bool CHNWOption::is_supported_driver_type(int32_t) const { return false; }

// This and the operations down to apply_to_printer_driver refuse without looking at their
// arguments and without recording a host call.
HNWRESULT CHNWOption::set_option(int32_t, const char*, const char*, int32_t) {
    return HNW_E_NOT_SUPPORTED;
}
HNWRESULT CHNWOption::set_option(int32_t, const char*, int32_t, int32_t) {
    return HNW_E_NOT_SUPPORTED;
}
HNWRESULT CHNWOption::load_driver_info(const char*, int32_t, int32_t) {
    return HNW_E_NOT_SUPPORTED;
}
HNWRESULT CHNWOption::load_driver_info(const char*, int32_t, int32_t, HNW_READ_ONLY_T) {
    return HNW_E_NOT_SUPPORTED;
}
HNWRESULT CHNWOption::save_driver_info() { return HNW_E_NOT_SUPPORTED; }
// Neither the buffer nor the size is touched, so what the caller had in them is still there after
// the refusal.
HNWRESULT CHNWOption::get_driver_info(const char*, char*, uint32_t*, int32_t) {
    return HNW_E_NOT_SUPPORTED;
}
HNWRESULT CHNWOption::get_driver_info(const char*, int32_t*, int32_t) {
    return HNW_E_NOT_SUPPORTED;
}
HNWRESULT CHNWOption::set_driver_info(const char*, const char*, int32_t) {
    return HNW_E_NOT_SUPPORTED;
}
HNWRESULT CHNWOption::set_driver_info(const char*, int32_t, int32_t) { return HNW_E_NOT_SUPPORTED; }
HNWRESULT CHNWOption::not_supported_operation(int32_t) { return HNW_E_NOT_SUPPORTED; }
HNWRESULT CHNWOption::apply_to_printer_driver(const char*, int32_t) { return HNW_E_NOT_SUPPORTED; }

// Judges by the name alone once data_type is 1 or 2; whether the type suits the name is not
// checked. The name must start with "Driver_", case included, and not be listed in unavailable_. A
// bad type is reported before a bad name.
HNWRESULT CHNWOption::is_available_driver_info(const char* name, int32_t data_type) const {
    if (name == nullptr) return HNW_E_NULL_ARGUMENT;
    if (data_type != 1 && data_type != 2) return HNW_E_BAD_ARGUMENT;
    if (std::strncmp(name, "Driver_", 7) != 0 || unavailable_.count(name) != 0) {
        return HNW_E_NOT_AVAILABLE;
    }
    return HNW_OK;
}

HNWRESULT CHNWOption::set_option_header_info(const char* name, int32_t value) {
    if (name == nullptr) return HNW_E_NULL_ARGUMENT;
    // Header switches, colours and sizes are never negative.
    if (value < 0) return HNW_E_VALUE_REFUSED;
    // Staged here until set_driver_info_PCL passes it on; a second call with the same name
    // replaces the value. A refused value changes nothing and is not recorded.
    header_info_[name] = value;
    RecordHostCall(std::string("set_option_header_info ") + name + "=" + std::to_string(value));
    return HNW_OK;
}

HNWRESULT CHNWOption::set_option_ttfont_type_PCL2(int32_t value) {
    // -1 is accepted because it stands for "not set": it withdraws an earlier choice, and
    // set_driver_info_PCL then skips the font type.
    if (value < -1 || value > 2) return HNW_E_VALUE_REFUSED;
    ttfont_type_ = value;
    RecordHostCall("set_option_ttfont_type_PCL2 " + std::to_string(value));
    return HNW_OK;
}

HNWRESULT CHNWOption::set_option_for_PS_DMP(const char* name, const char* value) {
    if (name == nullptr || value == nullptr) return HNW_E_NULL_ARGUMENT;
    // The text may be a secret: only the name is recorded.
    RecordHostCall(std::string("set_option_for_PS_DMP ") + name + " (text)");
    return HNW_OK;
}

HNWRESULT CHNWOption::set_option_for_PS_DMP(const char* name, int32_t value) {
    if (name == nullptr) return HNW_E_NULL_ARGUMENT;
    // Unlike the text overload, this one records the value too. Neither overload stages anything
    // for set_driver_info_PCL.
    RecordHostCall(std::string("set_option_for_PS_DMP ") + name + "=" + std::to_string(value));
    return HNW_OK;
}

HNWRESULT CHNWOption::set_driver_info_PCL(CHNWDeviceInfoPCL* info, bool all) {
    if (info == nullptr) return HNW_E_NULL_ARGUMENT;
    // The flag shows up only in this record; the fields passed on below are the same for both
    // values.
    RecordHostCall(std::string("set_driver_info_PCL ") + (all ? "all" : "some"));
    // Each field carries its own "not set" value. Where 0 is a real choice the mark is -1, so a
    // duplex_print of 0 is sent; for counts and sizes the mark is 0, so a copies of 0 is skipped.
    const struct {
        const char* name;
        int32_t value;
        int32_t unset;
    } staged[] = {
        {"Driver_DuplexPrint", pending_.duplex_print, -1},
        {"Driver_NupType", pending_.nup_type, -1},
        {"Driver_InputTray", pending_.input_tray, -1},
        {"Driver_ColorMode", pending_.color_mode, -1},
        {"Driver_OutputTray", pending_.output_tray, -1},
        {"Driver_StaplePosition", pending_.staple_position, -1},
        {"Driver_NupNumber", pending_.nup_number, 0},
        {"Driver_Copies", pending_.copies, 0},
        {"Driver_HeaderFontSize", pending_.header_font_size, 0},
    };
    for (const auto& field : staged) {
        if (field.value == field.unset) continue;
        const HNWRESULT rc = info->set_driver_info(field.name, field.value, 0);
        // The first refusal ends the whole transfer: fields already passed on stay with info, and
        // the later ones, header values and font type included, are not sent. The staged values
        // are not cleared, so another call sends them again.
        if (rc != HNW_OK) return rc;
    }
    // The length is bounded because the array may be full without a terminator. In that case
    // fontLength equals the array size and the name is skipped, since set_driver_info gets it as a
    // plain C string.
    const size_t fontLength = strnlen(pending_.header_font_name, sizeof pending_.header_font_name);
    if (fontLength > 0 && fontLength < sizeof pending_.header_font_name) {
        const HNWRESULT rc =
            info->set_driver_info("Driver_HeaderFontName", pending_.header_font_name, 0);
        if (rc != HNW_OK) return rc;
    }
    // Sent after the staged fields, so a name that occurs in both is passed to info twice, with
    // the header value second.
    for (const auto& [name, value] : header_info_) {
        const HNWRESULT rc = info->set_driver_info(name.c_str(), value, 0);
        if (rc != HNW_OK) return rc;
    }
    // Comes last and is reached only when all earlier fields were accepted; its result is then the
    // result of the whole call.
    if (ttfont_type_ != -1) return info->SetTTFontTypeIKVF(ttfont_type_);
    return HNW_OK;
}
