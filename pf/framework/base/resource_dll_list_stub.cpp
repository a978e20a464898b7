// TODO(description): stands in for resource_dll_list.cpp.pending until the
// description lookup (CDeviceDescription_PlugIn, CDXDAccess) exists.  Then
// this file is deleted and the pending file renamed to resource_dll_list.cpp.
// Until then no description names a resource library.
#include "framework/base/resource_handler.h"

namespace Zqpf {

bool GetResourceDllListOfDescription(CDeviceDescription_PlugIn*, const std::string&,
                                     std::u16string&) {
    return false;
}

}  // namespace Zqpf
