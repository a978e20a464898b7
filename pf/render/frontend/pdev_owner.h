// What the render engine needs of the plug-in PDEV that owns its record: the
// job's device-model manager, the printer, the compiled description and the
// job information of the running document.  The plug-in PDEV implements it;
// the engine record keeps a pointer to it, so engine code reaches the job's
// settings without knowing the plug-in's own classes.
#pragma once

#include "platform/types.h"

namespace Zqpf {

class CDeviceDescription_PlugIn;
class CDeviceModelMgrDdm;
class CJobInfoBlock;

class IRenderPdevOwner {
  public:
    virtual ~IRenderPdevOwner() = default;

    // The job's manager, owned by the plug-in PDEV; null when it has none.
    virtual CDeviceModelMgrDdm* GetDeviceModelMgr() = 0;
    // The device context's printer.
    virtual HANDLE GetPrinterHandle() = 0;
    // The printer's compiled description (borrowed); null when none.
    virtual CDeviceDescription_PlugIn* GetDescription() = 0;
    // The job information of the running document; null outside a document.
    virtual CJobInfoBlock* GetJobInfo() = 0;
    // True when the job information came whole from the user-interface
    // plug-in; while false, the job header fills it from the settings.
    virtual bool IsJobInfoLoaded() = 0;
};

}  // namespace Zqpf
