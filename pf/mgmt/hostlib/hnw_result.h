// Result codes of the management host's operations (stand-in for the host's
// libraries; see hnw_plugin_common.h): 0 for success, negative for failure,
// shared by the host and its plug-ins.
#pragma once

#include <cstdint>

using HNWRESULT = int32_t;

inline constexpr HNWRESULT HNW_OK = 0;
inline constexpr HNWRESULT HNW_E_NO_MODEL = -1;       // no model name for the product id
inline constexpr HNWRESULT HNW_E_NULL_ARGUMENT = -2;  // a required argument is null
inline constexpr HNWRESULT HNW_E_OUT_OF_MEMORY = -3;  // the object could not be allocated
inline constexpr HNWRESULT HNW_E_NOT_SUPPORTED = -5;  // interface, type or operation
inline constexpr HNWRESULT HNW_E_TRAY_NOT_AVAILABLE = -9202;
inline constexpr HNWRESULT HNW_E_VALUE_REFUSED = -9204;
inline constexpr HNWRESULT HNW_E_NOT_STAGED = -9205;
inline constexpr HNWRESULT HNW_E_DEVICE_NOT_KNOWN = -9206;
inline constexpr HNWRESULT HNW_E_NO_DRIVER_INFO = -9231;
inline constexpr HNWRESULT HNW_E_NOT_AVAILABLE = -9232;  // the host refuses the property
inline constexpr HNWRESULT HNW_E_NOT_ACCESSIBLE = -9233;
inline constexpr HNWRESULT HNW_E_INFO_VALUE_REFUSED = -9234;
inline constexpr HNWRESULT HNW_E_READ_ONLY = -9242;
inline constexpr HNWRESULT HNW_I_OPENED_FOR_READING = -9243;  // still counts as an opening

// Codes of the stand-in host's own operations.
inline constexpr HNWRESULT HNW_E_NO_SUCH_SETTING = -9235;    // the driver holds no such value
inline constexpr HNWRESULT HNW_E_BUFFER_TOO_SMALL = -9236;   // the size needed is given back
inline constexpr HNWRESULT HNW_E_VALUE_TOO_LONG = -9237;     // a text longer than its field
inline constexpr HNWRESULT HNW_E_BAD_ARGUMENT = -9238;       // a number out of its range
inline constexpr HNWRESULT HNW_E_PRINTER_NOT_FOUND = -9240;  // the printer cannot be opened
inline constexpr HNWRESULT HNW_E_STORE_FAILED = -9241;       // the settings cannot be written
inline constexpr HNWRESULT HNW_E_NO_DDM_FILE = -9244;        // no settings-interface library named
inline constexpr HNWRESULT HNW_E_MIB_NO_VALUE = -9210;       // the printer does not answer the key
