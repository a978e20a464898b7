// The document name as the job shows it: the application prefixes the
// description lists are taken off its front when the settings say so.
#pragma once

#include <string>
#include <vector>

namespace Zqpf {

class IDeviceModelMgr;

// The "*Description:" texts of the options of "ExePrefixInfo", in order,
// appended to `prefixes`.
void LoadExePrefixList(IDeviceModelMgr* manager, std::vector<std::u16string>& prefixes);
// With "RemoveAppNamefromDocName" "On", removes each known application
// prefix once from the front of the document name.
void RemoveAppNameFromDocName(IDeviceModelMgr* manager, std::u16string& documentName);

}  // namespace Zqpf
