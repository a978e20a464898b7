// Stand-in for the management host's "HNWPluginQNSMCommon" (see the header).

#include "mgmt/hostlib/hnw_plugin_qnsm_common.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies a device text into a fixed field as the printer's octet string would
// arrive: terminated only when it is shorter than the field.
void CopyField(char (&field)[HNW_TRAY_TEXT_SIZE], const std::string& text) {
    // The zero fill matters because the copy can be shorter than the field. A 10-byte text leaves
    // 54 zero bytes behind it, while a text of 64 bytes or more is cut at 64 and has no
    // terminator.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field));
}

}  // namespace

// A scripted failure for the key wins over a stored value, so a test can break one reading without
// removing its data. The caller's value is written only on success.
HNWRESULT CQNSMMibAccess::get_detail_integer(const char* key, int32_t* value) const {
    if (key == nullptr || value == nullptr) return HNW_E_NULL_ARGUMENT;
    const auto failure = detail_failures.find(key);
    if (failure != detail_failures.end()) return failure->second;
    const auto it = detail_integers.find(key);
    if (it == detail_integers.end()) return HNW_E_MIB_NO_VALUE;
    *value = it->second;
    return HNW_OK;
}

HNWRESULT CQNSMMibAccess::get_detail_string(const char* key, char* buffer, uint32_t size) const {
    if (key == nullptr || buffer == nullptr) return HNW_E_NULL_ARGUMENT;
    if (size == 0) return HNW_E_BUFFER_TOO_SMALL;
    // Emptying the buffer before the lookups means a scripted failure, a missing key or a value
    // that does not fit leaves a terminated empty text rather than old bytes.
    buffer[0] = '\0';
    const auto failure = detail_failures.find(key);
    if (failure != detail_failures.end()) return failure->second;
    const auto it = detail_strings.find(key);
    if (it == detail_strings.end()) return HNW_E_MIB_NO_VALUE;
    // The terminator counts: "abc" needs a size of 4, and a size of 3 is refused instead of cut.
    if (it->second.size() + 1 > size) return HNW_E_BUFFER_TOO_SMALL;
    std::memcpy(buffer, it->second.c_str(), it->second.size() + 1);
    return HNW_OK;
}

CQNSMCommonDevice::CQNSMCommonDevice(const char* product_id, const char* model_name)
    : CPmdDevice(product_id, model_name) {}

CQNSMCommonDevice::~CQNSMCommonDevice() = default;

// The same pointer is kept twice: the base holds it as a plain device, while qnsm_device_ keeps
// the type that gives access to mib(). The device must outlive the option's use of it.
CQNSMCommonOption::CQNSMCommonOption(CQNSMCommonDevice* device)
    : CHNWOption(device), qnsm_device_(device) {}

CQNSMCommonOption::~CQNSMCommonOption() = default;

// The default offers no PostScript driver name: it empties the shared buffer, so
// get_ps_driver_name then returns an empty text.
int32_t CQNSMCommonOption::build_ps_driver_name(int32_t) {
    ps_driver_name_[0] = '\0';
    return 0;
}

// An option without a device answers false, just as for an index the printer does not list.
bool CQNSMCommonOption::HasDeviceIndex(int32_t index) const {
    return qnsm_device_ != nullptr && qnsm_device_->mib().has_device_index(index);
}

HNWRESULT CQNSMCommonOption::get_qns_hrdev_detail_value_integer(const char* key,
                                                                int32_t* value) const {
    if (qnsm_device_ == nullptr) return HNW_E_MIB_NO_VALUE;
    return qnsm_device_->mib().get_detail_integer(key, value);
}

HNWRESULT CQNSMCommonOption::get_qns_hrdev_detail_value_string(const char* key, char* buffer,
                                                               uint32_t size) const {
    if (qnsm_device_ == nullptr) return HNW_E_MIB_NO_VALUE;
    return qnsm_device_->mib().get_detail_string(key, buffer, size);
}

HNWRESULT CQNSMCommonOption::RefreshPrtInputTableDetail() {
    if (qnsm_device_ == nullptr) return HNW_E_MIB_NO_VALUE;
    const CQNSMMibAccess& mib = qnsm_device_->mib();
    // Checked before anything is cleared, so a failed table read keeps the trays of the previous
    // refresh.
    if (mib.input_table_result != HNW_OK) return mib.input_table_result;
    // The configuration number comes from get_proprietary_prtinput, not from this table. Carrying
    // it across the reset lets the two reads run in either order.
    const int32_t configuration = input_trays_.tray_configuration;
    input_trays_ = HNW_INPUT_TRAY_TABLE{};
    input_trays_.tray_configuration = configuration;
    // Only the copying is bounded. With 20 trays and no claimed count, 16 records are filled but
    // record_count becomes 20, so loops over the records need their own limit.
    const size_t held = std::min(mib.trays.size(), static_cast<size_t>(HNW_MAX_INPUT_TRAYS));
    for (size_t i = 0; i < held; ++i) {
        const HNWMibTrayRecord& from = mib.trays[i];
        HNW_INPUT_TRAY_RECORD& to = input_trays_.records[i];
        to.kind = from.kind;
        to.paper_size = from.paper_size;
        to.media = from.media;
        CopyField(to.paper_text, from.paper_text);
        CopyField(to.color_text, from.color_text);
        to.custom_width = from.custom_width;
        to.custom_height = from.custom_height;
    }
    // The count is the printer's own answer, passed on unchanged.
    input_trays_.record_count =
        mib.claimed_tray_count >= 0
            ? mib.claimed_tray_count
            : static_cast<int32_t>(std::min<size_t>(mib.trays.size(), INT32_MAX));
    return HNW_OK;
}

// Changes only the configuration number and leaves the records alone; on failure the earlier
// number stays.
HNWRESULT CQNSMCommonOption::get_proprietary_prtinput() {
    if (qnsm_device_ == nullptr) return HNW_E_MIB_NO_VALUE;
    const CQNSMMibAccess& mib = qnsm_device_->mib();
    if (mib.proprietary_input_result != HNW_OK) return mib.proprietary_input_result;
    input_trays_.tray_configuration = mib.tray_configuration;
    return HNW_OK;
}
