// The paper-type items (bypass tray and job), the sharpness item and the
// energy-saving mode item.  Each writes one job attribute line or nothing.
#pragma once

#include <string>

#include "framework/jobcontrol/header_items/jcl_item.h"

namespace Zqpf {

// The device value of a paper-type option keyword, or null when the table
// has no row for it.  Without `withEnvelopeBackside` the row
// "EnvelopeBackside" is not searched (the job paper type has none).
const char* JclPaperTypeValue(const std::string& option, bool withEnvelopeBackside);

// "MSIP": the paper type of the bypass tray.
class CJclItem_MSIP : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "APSP": the paper type of the job.
class CJclItem_APSP : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "IDFT": the sharpness.
class CJclItem_IDFT : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "EMOD": the energy-saving mode, on GWL jobs only.
class CJclItem_EMOD : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

}  // namespace Zqpf
