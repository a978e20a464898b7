// The items that tell the device how to finish and deliver a job and how to
// handle special sheets: duplex and binding (DUPLEX, BINDING), booklet
// subsets (BKTP), offset stacking (JOBOFFSET, OCSN), booklet trimming
// (TRMR), square folding (SQFD), bypass feed direction (PAPERDIRECTION),
// tray substitution (SPSE), sheets between transparencies or copies and
// their feeder (SLIPSHEET, SLIPSHEETFEEDER) and separator sheets (SPRT).
#pragma once

#include <string>

#include "framework/jobcontrol/header_items/jcl_item.h"

namespace Zqpf {

class CJclItem_DUPLEX : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// Writes the count the maker hands over; without one it writes nothing.
class CJclItem_BKTP : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_JOBOFFSET : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;

  private:
    // False when the paper type or size keeps the job from being offset.
    bool PaperTypeAllowsOffset();
    bool PaperSizeAllowsOffset();
};

class CJclItem_TRMR : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;

    // The trim width from the standard paper size and "TrimWidth"; 0 when
    // any of them cannot be read.
    LONG ComputeTrim();
};

class CJclItem_SQFD : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_PAPERDIRECTION : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_SPSE : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_SLIPSHEET : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;

  private:
    void WriteSheet(std::string& output, const char* value);
};

class CJclItem_SPRT : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

}  // namespace Zqpf
