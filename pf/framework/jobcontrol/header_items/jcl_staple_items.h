// The stapling item and the mixed-size rotation item.  The device places
// staples relative to the sheet as it leaves the device, so the user's
// page-relative choice is turned into a device position that depends on the
// orientation, the pages-per-sheet layout and the mixed-size settings.
#pragma once

#include <string>

#include "framework/jobcontrol/header_items/jcl_item.h"

namespace Zqpf {

// "@PJL SET STAPLE=<position>" on print jobs.
class CJclItem_STAPLE : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;

    // The sheet stands upright: the page orientation, turned by the layouts
    // that lay pages across the sheet.
    virtual bool IsPortraitSheet();
    // The mixed-size job holds a large sheet size.
    virtual bool IsLargeMixedSize();
    virtual void WriteMixedStaple1(std::string& output);
    virtual void WriteMixedStaple2(std::string& output);
    virtual void WriteMixedStaple4(std::string& output);
    virtual void WriteStaple1(std::string& output);
    virtual void WriteStaple2(std::string& output);
    virtual void WriteStaple4(std::string& output);
    // The second mixed-size pattern with fit to orientation.
    virtual void WriteMixedPatternStaple(std::string& output, const std::string& choice);

  private:
    void WriteStaple(std::string& output, const char* position);
};

// "MSDA": how the pages of a mixed-size job are rotated.
class CJclItem_MSDA : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

}  // namespace Zqpf
