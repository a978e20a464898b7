// The log's dump of the private settings, read through a device model or its
// manager.  The log itself (in the framework's base) knows no settings: the
// dump is handed to its DEVMODE dumps from here.
#pragma once

#include <ostream>

#include "framework/base/log.h"

namespace Zqpf {

class CDeviceModel;
class IDeviceModelMgr;

// "<PrivateDevmode>" and the current option of "OutputBin", "OutputMethod",
// "OutputColor" and "BypassPaperType" (the last only when the default option
// of "PDLKind" is "PS" or cannot be read), or "Failed to get the setting of "
// and the keyword.  Nothing is written without a model or manager.  A feature
// marked "*Security:" "Encrypt" shows CLog::Mask().
void DumpPrivateDevmode(std::ostream& out, CDeviceModel* model);
void DumpPrivateDevmode(std::ostream& out, IDeviceModelMgr* manager);

// The private dump over `manager` for CLog::DumpDevmode and CLog::LogDevmode;
// empty (no private part) without a manager.
CLog::PrivateSettingsDump PrivateSettingsOf(IDeviceModelMgr* manager);

}  // namespace Zqpf
