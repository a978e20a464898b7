/*
 * Carries settings between the printer, the values staged by the host and the settings of an
 * installed driver. `refresh_model_options` turns device indexes and management values into option
 * bits, unit types and tray records, while `set_option` checks single values and stages them in
 * `pending_`. `apply_to_printer_driver` opens a driver's settings, copies the printer's state into
 * them and saves. Apart from that path, `load_driver_info` keeps one driver's settings open for
 * reading, setting and saving by name. Refresh before staging a tray or applying, since the tray
 * checks and the copy read the fields a refresh fills.
 */
#include "mgmt/kisyu2wj_option.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// Exact, case-sensitive match. Neither argument may be null, which is why the entry points test
// `name` before they compare it.
bool Equals(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Driver types of the PCL-family drivers, and of the PostScript driver.
bool IsPclType(int32_t type) { return type == 3 || type == 5; }
constexpr int32_t kPostScriptType = 4;

// Also the code that `refresh_model_options` puts in place of a paper size it does not find in
// `kKnownTrayPaperSizes`.
constexpr int32_t kUserDefinedPaper = 10000;
// Records of this kind are skipped both when paper sizes are corrected and when trays are copied
// to a driver.
constexpr int32_t kNotATray = 5;
// Stands in a custom width or height; one such side is enough to leave the custom size out.
constexpr int32_t kSizeNotGiven = -2;

// Device-option bits and the driver option number each one switches.
constexpr HNW_DDM_OPTION_ENTRY kDriverOptionTable[] = {
    {CKisyu2WJOption::kOptionBitIndex11, 771},  {CKisyu2WJOption::kOptionBitIndex113, 780},
    {CKisyu2WJOption::kOptionBitBooklet, 794},  {CKisyu2WJOption::kOptionBitNoFinisher, 798},
    {CKisyu2WJOption::kOptionBitIndex104, 797},
};

// The driver's tray number of each of the first six tray records; -1: the
// record is not passed on.
constexpr int32_t kTraysWithModule2[6] = {0, 1, 4, 5, -1, 6};
// Indexed by record position. The third and fourth records become trays 2 and 3 here but 4 and 5
// with module 2; in both tables the fifth is dropped and the sixth becomes tray 6.
constexpr int32_t kTraysOtherwise[6] = {0, 1, 2, 3, -1, 6};

// Codes a tray record may keep. A code missing here is replaced during a refresh, so a new paper
// size has to be added to survive it.
constexpr int32_t kKnownTrayPaperSizes[] = {4,  5,  6,  32, 33, 44, 57, 45, 39, 46,
                                            70, 54, 58, 43, 83, 50, 78, 49, 77};

// The header-print settings the host stages itself.
constexpr const char* kHeaderInfoNames[] = {
    "Driver_HeaderLoginName",  "Driver_HeaderUserID",   "Driver_HeaderDocumentName",
    "Driver_HeaderPageNumber", "Driver_HeaderDate",     "Driver_HeaderTime",
    "Driver_HeaderFontColor",  "Driver_HeaderFontSize", "Driver_HeaderFontBold",
    "Driver_HeaderFontItalic",
};

// `Driver_HeaderFontName` is not in the list because it is text and is staged by
// `set_header_font_name`.
bool IsHeaderInfoName(const char* name) {
    return std::any_of(std::begin(kHeaderInfoNames), std::end(kHeaderInfoNames),
                       [name](const char* known) { return Equals(name, known); });
}

// A text field of the host's tray record, which is terminated only when the
// text is shorter than the field; a full field is cut to what the driver's
// field holds with its terminator.
std::string FieldText(const char (&field)[HNW_TRAY_TEXT_SIZE]) {
    return std::string(field, strnlen(field, sizeof field - 1));
}

// The number in "Max Impression = <n>", read as the printer writes it (any
// run of blanks matches the blanks of the pattern, blanks may precede the
// number, anything may follow it).  False when the text does not match or the
// number is no count of pages.
bool ParseMaxImpression(const char* text, int32_t* value) {
    // For "Max Impression = 20 sheets" the three literals match in turn, strtoll reads 20 and
    // stops at the blank. "MaxImpression=20" gives 20 as well, since a run of blanks may be empty.
    const char* p = text;
    auto skipBlanks = [&p] {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') {
            ++p;
        }
    };
    auto literal = [&p](const char* word) {
        const size_t n = std::strlen(word);
        if (std::strncmp(p, word, n) != 0) return false;
        p += n;
        return true;
    };
    if (!literal("Max")) return false;
    skipBlanks();
    if (!literal("Impression")) return false;
    skipBlanks();
    if (!literal("=")) return false;
    skipBlanks();
    // strtoll signals overflow through errno and does not clear it, so it is zeroed first. `end ==
    // p` catches text without digits. Zero passes, and the INT32_MAX bound keeps the cast below
    // from changing the number.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(p, &end, 10);
    if (end == p || errno != 0 || parsed < 0 || parsed > INT32_MAX) return false;
    *value = static_cast<int32_t>(parsed);
    return true;
}

}  // namespace

CKisyu2WJOption::CKisyu2WJOption(CQNSMCommonDevice* device) : CQNSMCommonOption(device) {}

// Releases the open settings without calling `Save`, so changes made with `set_driver_info` need
// `save_driver_info` first.
CKisyu2WJOption::~CKisyu2WJOption() { driver_info_.reset(); }

// ---- Small operations ---------------------------------------------------------------

HNWRESULT CKisyu2WJOption::get_option_area(int32_t driver_type, int32_t, HNW_OPTION_AREA** area) {
    if (area == nullptr) return HNW_E_NULL_ARGUMENT;
    // Types 3 and 5 get the area; type 4 is refused although `is_supported_driver_type` accepts
    // it. The caller receives a pointer to the member, not a copy, so it is good for the life of
    // this object and later refreshes show through it.
    if (!IsPclType(driver_type)) return HNW_E_NOT_SUPPORTED;
    *area = &option_area_;
    return HNW_OK;
}

bool CKisyu2WJOption::is_supported_driver_type(int32_t driver_type) const {
    return driver_type >= 3 && driver_type <= 5;
}

// Drops the length that comes back, so a device without a model name also answers success and
// leaves the name empty.
HNWRESULT CKisyu2WJOption::refresh_driver_name() {
    build_ps_driver_name(0);
    return HNW_OK;
}

HNWRESULT CKisyu2WJOption::not_supported_operation(int32_t) { return HNW_E_NOT_SUPPORTED; }

void CKisyu2WJOption::empty_override_a() {}
void CKisyu2WJOption::empty_override_b() {}

// Writes the name into `ps_driver_name_` and returns its length without the terminator: model
// "X100" gives "ZQ X100 PS" and 10. Without a device or model the name is emptied and the result
// is 0.
int32_t CKisyu2WJOption::build_ps_driver_name(int32_t) {
    ps_driver_name_[0] = '\0';
    const char* model = device_ != nullptr ? device_->get_model_name() : nullptr;
    if (model == nullptr) return 0;
    const int written =
        std::snprintf(ps_driver_name_, sizeof ps_driver_name_, "ZQ %s %s", model, "PS");
    if (written < 0) {
        ps_driver_name_[0] = '\0';
        return 0;
    }
    // A model name too long for the buffer leaves a cut name; report what
    // the buffer holds, not what would have been written.
    return std::min<int32_t>(written, static_cast<int32_t>(sizeof ps_driver_name_) - 1);
}

// Touches just the given bit, so the other options keep theirs. Clearing matters as much as
// setting: a unit found by an earlier refresh and since removed would otherwise stay switched on.
void CKisyu2WJOption::set_option_bit(uint32_t bit, bool on) {
    if (on) {
        option_area_.option_bits |= bit;
    } else {
        option_area_.option_bits &= ~bit;
    }
}

// ---- Staging --------------------------------------------------------------------------

HNWRESULT CKisyu2WJOption::set_option(int32_t driver_type, const char* name, const char* value,
                                      int32_t extra) {
    // A null argument answers -9204 here, not the -2 given by the calls on installed settings.
    // Types 3 and 5 then take the PCL path and type 4 the PostScript one.
    if (name == nullptr || value == nullptr) return HNW_E_VALUE_REFUSED;
    if (IsPclType(driver_type)) return set_header_font_name(name, value, extra);
    if (driver_type == kPostScriptType) return set_option_for_PS_DMP(name, value);
    return HNW_E_NOT_SUPPORTED;
}

HNWRESULT CKisyu2WJOption::set_option(int32_t driver_type, const char* name, int32_t value,
                                      int32_t extra) {
    if (name == nullptr) return HNW_E_VALUE_REFUSED;
    if (IsPclType(driver_type)) return set_integer_option(name, value, extra);
    if (driver_type == kPostScriptType) return set_option_for_PS_DMP(name, value);
    return HNW_E_NOT_SUPPORTED;
}

// The one text option staged for PCL drivers is the header font name. The job owner's name is
// refused with -9204, and other names answer -9205.
HNWRESULT CKisyu2WJOption::set_header_font_name(const char* name, const char* text, int32_t) {
    if (Equals(name, "Driver_JobOwnerName")) return HNW_E_VALUE_REFUSED;
    if (!Equals(name, "Driver_HeaderFontName")) return HNW_E_NOT_STAGED;
    // strnlen looks at no more than 32 bytes, so overlong text is refused without reading on: 31
    // characters pass, 32 do not.
    if (strnlen(text, 32) > 31) return HNW_E_VALUE_REFUSED;
    // The copy below leaves out the terminator, so the field is zeroed first; this also removes
    // the tail of a longer name staged earlier.
    std::memset(pending_.header_font_name, 0, sizeof pending_.header_font_name);
    std::memcpy(pending_.header_font_name, text, std::strlen(text));
    return HNW_OK;
}

bool CKisyu2WJOption::check_nup_type(int32_t nup_type) { return nup_type >= -1 && nup_type <= 6; }

// First of two steps for a staged tray: it translates the number, and `check_input_tray` then
// tests it against the printer. 11 becomes 13 with tray module 2 and 16 otherwise, 12 becomes 14,
// and 13 becomes 16. Numbers outside 11 to 16 pass unchanged and are left to the second step.
bool CKisyu2WJOption::map_input_tray(int32_t* tray) const {
    switch (*tray) {
        case 11:
            *tray = option_tray_module_ == 2 ? 13 : 16;
            return true;
        case 12:
            *tray = 14;
            return true;
        case 13:
            *tray = 16;
            return true;
        // Refused as input, although 14 and 16 also occur as results. A value must therefore be
        // mapped once: 11 with module 2 gives 13, and a second pass would make that 16.
        case 14:
        case 15:
        case 16:
            return false;
        default:
            return true;
    }
}

// Accepts a mapped tray according to the tray configuration and module, and may rewrite it. With
// configuration 4, tray 3 becomes 13 under module 2, stays 3 under module 1 and is refused with
// -9202 under module 0.
HNWRESULT CKisyu2WJOption::check_input_tray(int32_t* tray) const {
    const int32_t configuration = input_trays_.tray_configuration;
    const int32_t module = option_tray_module_;
    bool accepted = false;
    switch (*tray) {
        case -1:
        case 0:
        case 1:
        case 2:
            accepted = true;
            break;
        case 3:
        case 4:
            if (configuration < 4) break;
            if (module == 1) {
                accepted = true;
            } else if (module == 2) {
                *tray = *tray == 3 ? 13 : 14;
                accepted = true;
            }
            break;
        case 13:
        case 14:
            accepted = configuration >= 4 && module == 2;
            break;
        // Depends on the configuration alone. A staged 11 that was mapped to 16 under module 1
        // passes with configuration 5 and fails with 4.
        case 16:
            accepted = configuration == 3 || configuration == 5;
            break;
        default:
            break;
    }
    return accepted ? HNW_OK : HNW_E_TRAY_NOT_AVAILABLE;
}

// Checks one value and puts it into `pending_`. Each refusal in this method comes before its
// store, so the value staged earlier stays in place.
HNWRESULT CKisyu2WJOption::set_integer_option(const char* name, int32_t value, int32_t) {
    // Tested ahead of the value, so on an unknown device these two names answer -9206 even when
    // the value is bad too.
    const bool needsKnownDevice =
        Equals(name, "Driver_DuplexPrint") || Equals(name, "Driver_InputTray");
    if (needsKnownDevice && !IsKnownDevice()) return HNW_E_DEVICE_NOT_KNOWN;

    if (Equals(name, "Driver_DuplexPrint")) {
        if (value != -1 && value != 1 && value != 2 && value != 3) return HNW_E_VALUE_REFUSED;
        pending_.duplex_print = value;
        return HNW_OK;
    }
    if (Equals(name, "Driver_NupType")) {
        if (!check_nup_type(value)) return HNW_E_VALUE_REFUSED;
        pending_.nup_type = value;
        return HNW_OK;
    }
    // Stage the type first, because it decides how the number is taken. Type 4 with number 8
    // stores 8, and with 6 it is refused. Type 1 with number 8 stores 0 and still succeeds. Type
    // -1 refuses any number.
    if (Equals(name, "Driver_NupNumber")) {
        const int32_t type = pending_.nup_type;
        if (type >= 3 && type <= 6) {
            if (value != 4 && value != 8 && value != 16 && value != 32) {
                return HNW_E_VALUE_REFUSED;
            }
            pending_.nup_number = value;
            return HNW_OK;
        }
        if (type == -1) return HNW_E_VALUE_REFUSED;
        // Pages per sheet mean nothing for the other layouts.
        pending_.nup_number = 0;
        return HNW_OK;
    }
    // Works on a copy, since both steps may change the number and `pending_` takes just an
    // accepted result. With configuration 4, 12 becomes 14 and is staged under module 2, but
    // answers -9202 under module 1.
    if (Equals(name, "Driver_InputTray")) {
        int32_t tray = value;
        if (!map_input_tray(&tray)) return HNW_E_VALUE_REFUSED;
        const HNWRESULT rc = check_input_tray(&tray);
        if (rc != HNW_OK) return rc;
        pending_.input_tray = tray;
        return HNW_OK;
    }
    if (Equals(name, "Driver_ColorMode")) {
        if (value < -1 || value > 1) return HNW_E_VALUE_REFUSED;
        pending_.color_mode = value;
        return HNW_OK;
    }
    if (Equals(name, "Driver_JobOwnerNameType")) return HNW_E_VALUE_REFUSED;
    if (IsHeaderInfoName(name)) return set_option_header_info(name, value);
    if (Equals(name, "Driver_TTFontType")) return set_option_ttfont_type_PCL2(value);
    return HNW_E_NOT_STAGED;
}

// Compares with a default-made record, so the test holds whatever the defaults are. A new field
// counts here only once it is added to the list. `apply_to_printer_driver` picks the info type for
// `Load` by the answer: 0 with something staged, 2 without.
bool CKisyu2WJOption::has_pending_options() const {
    const HNW_PENDING_DRIVER_OPTIONS unset{};
    return pending_.duplex_print != unset.duplex_print || pending_.nup_type != unset.nup_type ||
           pending_.input_tray != unset.input_tray || pending_.color_mode != unset.color_mode ||
           pending_.output_tray != unset.output_tray ||
           pending_.staple_position != unset.staple_position ||
           pending_.nup_number != unset.nup_number || pending_.copies != unset.copies ||
           pending_.header_font_size != unset.header_font_size ||
           pending_.header_font_name[0] != '\0';
}

// ---- Installed driver settings ------------------------------------------------------------

HNWRESULT CKisyu2WJOption::open_driver_info(const char* printer_name, bool read_only,
                                            int32_t info_type, int32_t access_type) {
    if (printer_name == nullptr) return HNW_E_NULL_ARGUMENT;
    // Owned locally until loading has worked, so each early return frees the new object.
    std::unique_ptr<CHNWDeviceInfoPCL> info;
    try {
        info = std::make_unique<CHNWDeviceInfoPCL>(printer_name);
    } catch (const std::bad_alloc&) {
        return HNW_E_OUT_OF_MEMORY;
    }
    HNWRESULT rc = info->SetDdmFileName(kDdmFileName);
    if (rc == HNW_OK) rc = info->Load(read_only, info_type, access_type);
    // A failed opening keeps what was open before.
    if (rc != HNW_OK && rc != HNW_I_OPENED_FOR_READING) return rc;
    // Replaces the settings that were open until now, without a `Save` call for them; changes not
    // yet saved must be saved before opening another printer.
    driver_info_ = std::move(info);
    driver_info_loaded_ = true;
    // Records the mode asked for, not the one obtained. When opening for writing answers -9243
    // this stays false, and it is the settings object that refuses the later `Save` with -9242.
    driver_info_read_only_ = read_only;
    driver_info_code_a_ = 1;
    driver_info_code_b_ = 5;
    return rc;
}

HNWRESULT CKisyu2WJOption::load_driver_info(const char* printer_name, int32_t info_type,
                                            int32_t access_type) {
    return open_driver_info(printer_name, false, info_type, access_type);
}

// The unnamed last parameter has no use but to select this overload, which opens for reading.
HNWRESULT CKisyu2WJOption::load_driver_info(const char* printer_name, int32_t info_type,
                                            int32_t access_type, HNW_READ_ONLY_T) {
    return open_driver_info(printer_name, true, info_type, access_type);
}

HNWRESULT CKisyu2WJOption::save_driver_info() {
    // The read-only test comes first, so settings opened for reading answer -9242 and not -9231.
    if (driver_info_read_only_) return HNW_E_READ_ONLY;
    if (!driver_info_loaded_ || !driver_info_) return HNW_E_NO_DRIVER_INFO;
    return driver_info_->Save();
}

// Gate shared by the four calls that get or set by name: first the write permission, then whether
// settings are open, then whether the host offers the property. `data_type` is 1 for text and 2
// for integers. After HNW_OK `driver_info_` is not null, which the callers rely on when they
// dereference it.
HNWRESULT CKisyu2WJOption::check_driver_info_access(const char* name, bool writing,
                                                    int32_t data_type) const {
    if (writing && driver_info_read_only_) return HNW_E_READ_ONLY;
    if (!driver_info_loaded_ || !driver_info_) return HNW_E_NO_DRIVER_INFO;
    return is_available_driver_info(name, data_type);
}

HNWRESULT CKisyu2WJOption::get_driver_info(const char* name, char* buffer, uint32_t* size,
                                           int32_t extra) {
    if (name == nullptr || buffer == nullptr || size == nullptr) return HNW_E_NULL_ARGUMENT;
    const HNWRESULT rc = check_driver_info_access(name, false, 1);
    if (rc != HNW_OK) return rc;
    // The text setter has the same test, so the owner's name and password can be neither read nor
    // changed as text. It follows the gate, hence -9231 comes before -9233 when nothing is open.
    if (Equals(name, "Driver_JobOwnerName") || Equals(name, "Driver_JobOwnerPassword")) {
        return HNW_E_NOT_ACCESSIBLE;
    }
    return driver_info_->get_driver_info(name, buffer, size, extra);
}

HNWRESULT CKisyu2WJOption::set_driver_info(const char* name, const char* value, int32_t extra) {
    if (name == nullptr || value == nullptr) return HNW_E_NULL_ARGUMENT;
    const HNWRESULT rc = check_driver_info_access(name, true, 1);
    if (rc != HNW_OK) return rc;
    if (Equals(name, "Driver_JobOwnerName") || Equals(name, "Driver_JobOwnerPassword")) {
        return HNW_E_NOT_ACCESSIBLE;
    }
    return driver_info_->set_driver_info(name, value, extra);
}

HNWRESULT CKisyu2WJOption::get_driver_info(const char* name, int32_t* value, int32_t extra) {
    if (name == nullptr || value == nullptr) return HNW_E_NULL_ARGUMENT;
    HNWRESULT rc = check_driver_info_access(name, false, 2);
    if (rc != HNW_OK) return rc;
    CHNWDeviceInfoPCL& info = *driver_info_;

    // Reported as present without asking the driver. The setter matches this: it accepts 1,
    // refuses the rest and stores nothing.
    if (Equals(name, "Driver_DuplexModule")) {
        *value = 1;
        return HNW_OK;
    }
    if (Equals(name, "Driver_InputTray")) {
        int32_t bin = 0;
        rc = info.GetInputBin(&bin);
        if (rc != HNW_OK) return rc;
        // Bin 11 is ambiguous, so the driver's own number and the tray module settle it: driver
        // number 11 with module 2 is reported as 13, otherwise 11 stays. A driver without a number
        // of its own gives the bin back, which also counts as 11 here.
        if (bin == 11) {
            int32_t driverValue = 0;
            int32_t module = 0;
            rc = info.GetInputBinDriverValue(&driverValue);
            if (rc != HNW_OK) return rc;
            rc = info.GetOptionTrayModule(&module);
            if (rc != HNW_OK) return rc;
            if (driverValue == 11 && module == 2) bin = 13;
        }
        *value = bin;
        return HNW_OK;
    }
    if (Equals(name, "Driver_JobOwnerNameType")) return HNW_E_NOT_ACCESSIBLE;

    // Choosing the getter by name lets the three flags share one read and one inversion; null
    // means the name is none of them.
    HNWRESULT (CHNWDeviceInfoPCL::*flagGetter)(int32_t*) const = nullptr;
    if (Equals(name, "Driver_DispBeforeSetting")) {
        flagGetter = &CHNWDeviceInfoPCL::GetDispBeforeSetting;
    } else if (Equals(name, "Driver_DispUserIDAsterisk")) {
        flagGetter = &CHNWDeviceInfoPCL::GetDispUserIDAsterisk;
    } else if (Equals(name, "Driver_DispAccountIDAsterisk")) {
        flagGetter = &CHNWDeviceInfoPCL::GetDispAccountIDAsterisk;
    }
    // A stored 1 is reported as 0 and any other number as 1. A flag never set reads as 0 from the
    // driver and so is reported as on.
    if (flagGetter != nullptr) {
        int32_t stored = 0;
        rc = (info.*flagGetter)(&stored);
        // The driver keeps these flags the other way round.
        if (rc == HNW_OK) *value = stored == 1 ? 0 : 1;
        return rc;
    }
    if (Equals(name, "Driver_UserIDType")) return info.GetUserIDType2(value);
    if (Equals(name, "Driver_DualColorPrint")) return info.Get2ColorPrint(value);
    if (Equals(name, "Driver_DualColorMode")) return info.GetDualColorMode(value);
    return info.get_driver_info(name, value, extra);
}

// Does for an installed driver what `check_input_tray` does for staging, but judges by the module
// stored in the driver and answers -9234. Tray 4 becomes 14 with module 2, stays 4 with module 1
// and is refused with module 0. Tray 16 passes because `set_input_tray_info` has already tested it
// against the HCF type.
HNWRESULT CKisyu2WJOption::map_tray_for_module(int32_t* tray, int32_t tray_module) {
    switch (*tray) {
        case -1:
        case 0:
        case 1:
        case 2:
        case 16:
            return HNW_OK;
        case 3:
        case 4:
            if (tray_module == 1) return HNW_OK;
            if (tray_module == 2) {
                *tray = *tray == 3 ? 13 : 14;
                return HNW_OK;
            }
            return HNW_E_INFO_VALUE_REFUSED;
        case 13:
        case 14:
            return tray_module == 2 ? HNW_OK : HNW_E_INFO_VALUE_REFUSED;
        default:
            return HNW_E_INFO_VALUE_REFUSED;
    }
}

// Translates, checks and stores a tray using the module and HCF type held in the open settings,
// not those of the last refresh. The caller must have passed `check_driver_info_access`, because
// `driver_info_` is dereferenced at once.
HNWRESULT CKisyu2WJOption::set_input_tray_info(const char* name, int32_t value, int32_t extra) {
    CHNWDeviceInfoPCL& info = *driver_info_;
    int32_t module = 0;
    HNWRESULT rc = info.GetOptionTrayModule(&module);
    if (rc != HNW_OK) return rc;
    // One else-if chain, so that a result is not mapped again: 11 with module 2 ends as 13, while
    // separate tests would carry it on to 16.
    if (value == 11) {
        value = module == 2 ? 13 : 16;
    } else if (value == 12) {
        value = 14;
    } else if (value == 13) {
        value = 16;
    }
    // Tested after the translation, because 11 and 13 can turn into 16 as well: 11 with module 1
    // and HCF type 0 is refused.
    int32_t hcf = 0;
    rc = info.GetHCFType(&hcf);
    if (rc != HNW_OK) return rc;
    if (value == 16 && hcf == 0) return HNW_E_INFO_VALUE_REFUSED;
    rc = map_tray_for_module(&value, module);
    if (rc != HNW_OK) return rc;
    return info.set_driver_info(name, value, extra);
}

// Changes the open settings object; the printer's stored settings follow when `save_driver_info`
// is called. Names without a rule of their own go to the driver's setter by name at the end.
HNWRESULT CKisyu2WJOption::set_driver_info(const char* name, int32_t value, int32_t extra) {
    if (name == nullptr) return HNW_E_NULL_ARGUMENT;
    const HNWRESULT rc = check_driver_info_access(name, true, 2);
    if (rc != HNW_OK) return rc;
    CHNWDeviceInfoPCL& info = *driver_info_;

    // Here, and for the input tray, user ID type and font type below, -1 means leave the setting
    // alone: it succeeds and stores nothing.
    if (Equals(name, "Driver_DuplexPrint")) {
        if (value == -1) return HNW_OK;
        if (value < 1 || value > 3) return HNW_E_INFO_VALUE_REFUSED;
        return info.SetDuplex(value);
    }
    if (Equals(name, "Driver_DuplexModule")) {
        return value == 1 ? HNW_OK : HNW_E_INFO_VALUE_REFUSED;
    }
    if (Equals(name, "Driver_InputTray")) {
        if (value == -1) return HNW_OK;
        return set_input_tray_info(name, value, extra);
    }
    if (Equals(name, "Driver_JobOwnerNameType")) return HNW_E_NOT_ACCESSIBLE;
    if (Equals(name, "Driver_UserIDType")) {
        if (value == -1) return HNW_OK;
        if (value != 0 && value != 1) return HNW_E_INFO_VALUE_REFUSED;
        return info.SetUserIDType2(value);
    }

    // These setters take true for on, so the value is not turned round as it is when reading.
    // Setting 1 passes true, the driver then holds 0, and the getter reports 1 again.
    HNWRESULT (CHNWDeviceInfoPCL::*flagSetter)(bool) = nullptr;
    if (Equals(name, "Driver_DispBeforeSetting")) {
        flagSetter = &CHNWDeviceInfoPCL::SetDispBeforeSetting;
    } else if (Equals(name, "Driver_DispUserIDAsterisk")) {
        flagSetter = &CHNWDeviceInfoPCL::SetDispUserIDAsterisk;
    } else if (Equals(name, "Driver_DispAccountIDAsterisk")) {
        flagSetter = &CHNWDeviceInfoPCL::SetDispAccountIDAsterisk;
    }
    if (flagSetter != nullptr) {
        if (value != 0 && value != 1) return HNW_E_INFO_VALUE_REFUSED;
        return (info.*flagSetter)(value == 1);
    }
    if (Equals(name, "Driver_TTFontType")) {
        if (value == -1) return HNW_OK;
        return info.SetTTFontTypeIKVF(value);
    }
    if (Equals(name, "Driver_DualColorPrint")) return info.Set2ColorPrint(value);
    if (Equals(name, "Driver_DualColorMode")) return info.SetDualColorMode(value);
    return info.set_driver_info(name, value, extra);
}

// ---- Applying to an installed driver ---------------------------------------------------------

HNWRESULT CKisyu2WJOption::apply_to_printer_driver(const char* printer_name, int32_t driver_type) {
    if (driver_type < 3 || driver_type > 5) return HNW_E_NOT_SUPPORTED;
    if (printer_name == nullptr) return HNW_E_NULL_ARGUMENT;
    // A separate settings object, so whatever `load_driver_info` has open stays as it is.
    std::unique_ptr<CHNWDeviceInfoPCL> info;
    try {
        info = std::make_unique<CHNWDeviceInfoPCL>(printer_name);
    } catch (const std::bad_alloc&) {
        return HNW_E_OUT_OF_MEMORY;
    }
    HNWRESULT rc = info->SetDdmFileName(kDdmFileName);
    if (rc != HNW_OK) return rc;
    rc = info->Load(false, has_pending_options() ? 0 : 2, 0);
    // Applying needs settings open for writing: -9243 does not do.
    if (rc != HNW_OK) return rc;
    // Type 4 passes the range test above and is turned away here, after loading but before
    // anything is copied. A printer that cannot be opened therefore answers -9240 for it first.
    if (!IsPclType(driver_type)) return HNW_E_NOT_SUPPORTED;
    // A failed copy returns before `Save`, so the printer keeps its stored settings instead of a
    // half-copied set.
    rc = copy_options_to_device_info(info.get());
    if (rc != HNW_OK) return rc;
    return info->Save();
}

HNWRESULT CKisyu2WJOption::copy_options_to_device_info(CHNWDeviceInfoPCL* info) {
    if (info == nullptr) return HNW_E_NULL_ARGUMENT;
    // The printer's state is copied for a known device; `set_driver_info_PCL` at the end runs for
    // unknown ones too.
    if (IsKnownDevice()) {
        // Each row of the table is written, set or not, so a cleared bit switches its driver
        // option off: without the booklet bit, option 794 goes out as off.
        HNWRESULT rc = info->SetDDMOption(option_area_.option_bits, kDriverOptionTable,
                                          static_cast<int32_t>(std::size(kDriverOptionTable)));
        if (rc != HNW_OK) return rc;
        if ((rc = info->SetHCFType(hcf_type_)) != HNW_OK) return rc;
        if ((rc = info->SetFinisherType(finisher_type_)) != HNW_OK) return rc;
        if ((rc = info->SetBookletMAXNumber(booklet_max_)) != HNW_OK) return rc;
        // A refusal by this setter or the next does not end the copy, unlike the setters whose
        // result is tested.
        info->SetPunchHoleSelect(punch_hole_select_);
        info->SetPaperSizeGroup(paper_size_group_);
        if ((rc = info->Set8K16KPaperSize(paper_8k16k_)) != HNW_OK) return rc;
        if ((rc = info->Set2ColorPrint(two_color_print_)) != HNW_OK) return rc;
        info->SetPaswordMin(password_min_);
        info->SetCustomUserPrompt(custom_user_prompt_);
        if ((rc = info->SetOptionTrayModule(option_tray_module_)) != HNW_OK) return rc;

        // An older driver is left without the long-size flag, and a failed read of the version is
        // no error. A driver that names no version counts as 0x6180 and gets the flag.
        uint32_t version = 0;
        if (info->GetPrinterDriverStructVersion(&version) == HNW_OK && version >= 0x6180) {
            info->SetLongSizePrintDetection(long_size_print_detection_);
        }

        // Only the records the printer filled, and at most the six the driver
        // has places for.
        const int32_t filled = std::clamp(input_trays_.record_count, 0, HNW_MAX_INPUT_TRAYS);
        // Six is also the length of both tray tables, so this bound keeps `trays[i]` inside them.
        const int32_t count = std::min(filled, 6);
        const int32_t* trays = option_tray_module_ == 2 ? kTraysWithModule2 : kTraysOtherwise;
        for (int32_t i = 0; i < count; ++i) {
            const HNW_INPUT_TRAY_RECORD& record = input_trays_.records[i];
            const int32_t tray = trays[i];
            // A skipped record writes nothing, so the driver keeps what it held for that tray.
            if (record.kind == kNotATray || tray == -1) continue;
            // The setters take terminated strings, which the raw record fields may not be.
            const std::string paper = FieldText(record.paper_text);
            const std::string color = FieldText(record.color_text);
            rc = info->SetInputTrayInfoPFV(tray, record.paper_size, record.media, 1, paper.c_str(),
                                           color.c_str());
            if (rc != HNW_OK) return rc;
            rc = info->SetInputTrayUserPaperColorName(tray, color.c_str());
            if (rc != HNW_OK) return rc;
            // Custom sizes go out as a hundredth of the record's number, with the remainder
            // dropped: 21000 becomes 210 and 21590 becomes 215. Records whose unknown code was
            // replaced by 10000 during a refresh take this path too when both sides are given.
            if (record.paper_size == kUserDefinedPaper && record.custom_width != kSizeNotGiven &&
                record.custom_height != kSizeNotGiven) {
                rc = info->SetInputTrayInfoForUserDefineForIKVF(tray, record.custom_width / 100,
                                                                record.custom_height / 100);
                if (rc != HNW_OK) return rc;
            }
        }

        // The text form of the address the host met the printer at; none
        // before the host has given the device one.
        char address[64] = {};
        const CPmdNetworkAddress* network =
            device_ != nullptr ? device_->get_network_address() : nullptr;
        if (network != nullptr) {
            rc = network->get_text(address, sizeof address);
            if (rc != HNW_OK) return rc;
        }
        rc = info->SetNetworkAddressIPv6(address);
        if (rc != HNW_OK) return rc;
    }
    return set_driver_info_PCL(info, true);
}

// ---- Reading the printer ------------------------------------------------------------------

bool CKisyu2WJOption::is_known_tray_paper_size(int32_t code) {
    return std::find(std::begin(kKnownTrayPaperSizes), std::end(kKnownTrayPaperSizes), code) !=
           std::end(kKnownTrayPaperSizes);
}

// Translates the printer's number into the driver's group: 2 gives 4, 3 gives 0, 4 gives 2 and 5
// gives 3. Everything else, 0 included, falls to group 1.
void CKisyu2WJOption::set_paper_size_group(int32_t mib_value) {
    switch (mib_value) {
        case 2:
            paper_size_group_ = 4;
            break;
        case 3:
            paper_size_group_ = 0;
            break;
        case 4:
            paper_size_group_ = 2;
            break;
        case 5:
            paper_size_group_ = 3;
            break;
        default:
            paper_size_group_ = 1;
            break;
    }
}

// Works in a fixed order: units found by device index, then single management values, then the
// tray records. A failed read that is checked returns at once and leaves the fields filled so far,
// so rely on the result only after HNW_OK.
HNWRESULT CKisyu2WJOption::refresh_model_options() {
    HNWRESULT rc = RefreshPrtInputTableDetail();
    if (rc != HNW_OK) return rc;

    // Reset first, because the chains below assign on a match only. The booklet limit stays 15
    // unless the printer reports another.
    finisher_type_ = 0;
    punch_hole_select_ = 0;
    booklet_max_ = 15;

    // The order is a ranking: with 137 and 134 both present the type is 10, not 3.
    if (HasDeviceIndex(137)) {
        finisher_type_ = 10;
    } else if (HasDeviceIndex(134)) {
        finisher_type_ = 3;
    } else if (HasDeviceIndex(162)) {
        finisher_type_ = 7;
    }

    // Pairs are tested before single indexes, which would otherwise hide them: 122 with 128 gives
    // 4, 122 with 129 gives 2, 128 alone 3 and 122 alone 1. Index 129 without 122 adds nothing.
    const bool has122 = HasDeviceIndex(122);
    const bool has128 = HasDeviceIndex(128);
    if (has122 && has128) {
        punch_hole_select_ = 4;
    } else if (has122 && HasDeviceIndex(129)) {
        punch_hole_select_ = 2;
    } else if (has128) {
        punch_hole_select_ = 3;
    } else if (has122) {
        punch_hole_select_ = 1;
    }

    // The result steers the tray handling: `map_input_tray` and `check_input_tray` use it, and the
    // copy picks its tray table by it. With none of the three indexes it is 1, as for 111.
    if (HasDeviceIndex(110)) {
        option_tray_module_ = 0;
    } else if (HasDeviceIndex(111)) {
        option_tray_module_ = 1;
    } else if (HasDeviceIndex(112)) {
        option_tray_module_ = 2;
    } else {
        option_tray_module_ = 1;
    }

    set_option_bit(kOptionBitIndex11, HasDeviceIndex(11));

    if (HasDeviceIndex(107)) {
        hcf_type_ = 1;
        hcf_flag_ = true;
    } else {
        hcf_type_ = 0;
    }

    if (HasDeviceIndex(124)) {
        set_option_bit(kOptionBitBooklet, true);
        char detail[256] = {};
        rc = get_qns_hrdev_detail_value_string("124.6.1", detail, sizeof detail);
        if (rc != HNW_OK) return rc;
        // Whatever the host wrote, the text ends inside the buffer.
        detail[sizeof detail - 1] = '\0';
        // A detail text of "Max Impression = 20" makes the limit 20; text that does not match
        // leaves the 15 set above.
        int32_t limit = 0;
        if (ParseMaxImpression(detail, &limit)) booklet_max_ = limit;
    } else {
        set_option_bit(kOptionBitBooklet, false);
    }

    // Indexes 168 and 132 are looked at when no finisher was found, so the finisher chain has to
    // run before this.
    if (finisher_type_ == 0) {
        set_option_bit(kOptionBitNoFinisher, HasDeviceIndex(168) || HasDeviceIndex(132));
    }

    set_option_bit(kOptionBitIndex113, HasDeviceIndex(113));

    int32_t value = 0;
    if ((rc = get_qns_hrdev_detail_value_integer("1.1.1", &value)) != HNW_OK) return rc;
    set_paper_size_group(value);
    // Zeroed before each read, so a call that succeeds without storing anything cannot pass on the
    // number of the setting before.
    value = 0;
    if ((rc = get_qns_hrdev_detail_value_integer("1.1.2", &value)) != HNW_OK) return rc;
    paper_8k16k_ = value == 2 ? 1 : 0;
    value = 0;
    if ((rc = get_qns_hrdev_detail_value_integer("1.1.4", &value)) != HNW_OK) return rc;
    // Looks at one bit: 2 and 3 give 1, while 1 and 4 give 0.
    two_color_print_ = (value & 2) != 0 ? 1 : 0;
    value = 0;
    if ((rc = get_qns_hrdev_detail_value_integer("1.1.5", &value)) != HNW_OK) return rc;
    password_min_ = value;
    value = 0;
    if ((rc = get_qns_hrdev_detail_value_integer("1.1.6", &value)) != HNW_OK) return rc;
    // Swaps the two ends of the scale: 3 becomes 0 and 0 becomes 3, while 1, 2 and other numbers
    // stay as they are.
    custom_user_prompt_ = value == 3 ? 0 : value == 0 ? 3 : value;

    value = 0;
    // A printer that does not know the setting has no long-size detection.
    get_qns_hrdev_detail_value_integer("1.1.23", &value);
    long_size_print_detection_ = value >= 1 ? 1 : 0;

    set_option_bit(kOptionBitIndex104, HasDeviceIndex(104));

    rc = get_proprietary_prtinput();
    if (rc != HNW_OK) return rc;

    // A negative count becomes 0 and one too large becomes the array size, so the index stays
    // inside the records. Each filled record is corrected, although the copy to a driver takes six
    // at most.
    const int32_t count = std::clamp(input_trays_.record_count, 0, HNW_MAX_INPUT_TRAYS);
    for (int32_t i = 0; i < count; ++i) {
        HNW_INPUT_TRAY_RECORD& record = input_trays_.records[i];
        if (record.kind == kNotATray) continue;
        // Code 4 is in the list and stays; 99 is not and becomes 10000, so the driver sees a
        // user-defined paper and not a code outside the list.
        if (record.paper_size != kUserDefinedPaper &&
            !is_known_tray_paper_size(record.paper_size)) {
            record.paper_size = kUserDefinedPaper;
        }
    }
    return HNW_OK;
}
