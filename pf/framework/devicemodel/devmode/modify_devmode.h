// Keeps the public DEVMODE fields and the maker's own features in step.
// Several settings exist twice: as a public field that applications read and
// write ("TTOption", "InputBin", "ColorMode", "DMFields", ...) and as a
// feature of the maker ("TrueTypeFont", "DefaultSource", "OutputColor",
// ...).  A property sheet copies the maker's features into the public fields
// when it applies, and the public fields into the features when it is first
// shown; the DEVMODE handler runs a few steps over the light settings access
// when it applies its initial settings.
//
// Each step works on option keywords only and answers true when every read
// and write that matters succeeded; a false answer never undoes earlier
// writes.  Which steps run depends on the core driver (Unidrv or
// PostScript).
#pragma once

#include <string>

#include "platform/printcore.h"
#include "platform/types.h"

namespace Zqpf {

class CDMLiteAccess;
class IDeviceModelMgr;

class CModifyDevmode {
  public:
    // Exactly one of the two is given; neither is owned.
    explicit CModifyDevmode(IDeviceModelMgr* manager) : m_manager(manager) {}
    explicit CModifyDevmode(CDMLiteAccess* lite) : m_lite(lite) {}
    virtual ~CModifyDevmode() = default;

    bool SyncPublicDevmodeAll();
    bool SyncPublicDevmodePartial();
    bool SyncTrueTypeOption(const std::string& feature);
    bool SyncInputBin(const std::string& feature);
    bool SyncIcmMethod();
    bool SyncColorMode();
    bool SyncOutputColor();
    bool SyncZoom();
    // `helper`: the PostScript core driver's helper, or none.
    bool SyncCollateAndSpool(IPrintCoreHelper* helper);
    bool SyncPaperSizeUni();
    bool ReapplyPaperSize();
    // The "PaperSize" option of that form number whose dimensions match the
    // public paper length and width (tenths of a millimetre); manager only.
    bool FindPaperSizeOption(WORD paperSize, std::string& option);
    bool SyncCustomSizeFromDevmode();
    bool IsSetByPrintTicket();

    // The four accessors that carry every read and write: through the
    // manager when there is one, else the light access, else E_FAIL.  A
    // failed string read through the manager leaves empty text; through the
    // light access the text is left as it was, so a preset default survives.
    HRESULT GetOptionString(const std::string& feature, std::string& option);
    HRESULT GetOptionInt(const std::string& feature, LONG* value);
    HRESULT SetOptionString(const std::string& feature, const std::string& option);
    HRESULT SetOptionInt(const std::string& feature, LONG value);

  private:
    // The option, or empty text when it cannot be read.
    std::string Read(const std::string& feature);
    // Changes bits of "DMFields"; false when the read or the write fails.
    bool ChangeFields(DWORD set, DWORD clear);
    bool IsPclTrueTypeBitmapCountry();

    IDeviceModelMgr* m_manager = nullptr;
    CDMLiteAccess* m_lite = nullptr;
};

}  // namespace Zqpf
