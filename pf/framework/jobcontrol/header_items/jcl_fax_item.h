// The header of a direct fax job: the transmission settings (resolution,
// transmission report, send header) and the destination lines that the
// document events stored ready-made in the job information.
#pragma once

#include <string>

#include "framework/jobcontrol/header_items/jcl_item.h"

namespace Zqpf {

// Writes only for the fax job type, in every PDL kind.
class CJclItem_FAX : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;

  private:
    void WriteResolution(std::string& output);
    void WriteReport(std::string& output);
    void WriteSendMarker(std::string& output);
    void WriteDestinations(std::string& output);
};

}  // namespace Zqpf
