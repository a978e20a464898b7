// The items that carry the job's paper, finishing, output and copy settings:
// paper colour (a comment block), finisher (FINISH), blank-page skipping
// (SBKP), input tray for a chosen paper type (INPT), toner saving
// (ECONOMODE), punch position and hole count (PUNCH, PNHN), output bin and
// page order (OUTBIN, PODR), copies and collation (COPIES, QTY) and banner
// sheet (BANR).
#pragma once

#include <string>

#include "framework/jobcontrol/header_items/jcl_item.h"

namespace Zqpf {

class CJclItem_PAPERCOLOR : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_FINISH : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_SBKP : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_INPT : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_ECONOMODE : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_PUNCH : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;

  private:
    // The mixed-size rules; false when they leave the choice to the edge.
    bool WriteMixedSize(std::string& output);
};

class CJclItem_PNHN : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_OUTBIN : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_COPIES : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_BANR : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

}  // namespace Zqpf
