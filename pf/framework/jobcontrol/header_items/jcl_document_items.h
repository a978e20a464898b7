// The items that name the document and the device's accounting in the
// header: the job name of held jobs (JOBNAME) and of all jobs (ACNA), the
// job-owner password and account ID of the device's accounting (JOEP,
// DAID), three attributes of the GWL sequence behind the "pfsst_ZO4520"
// switch (SFNA, SSNA, MSCF) and the document's sequence number (MDOC).
#pragma once

#include <string>

#include "framework/jobcontrol/header_items/jcl_item.h"

namespace Zqpf {

// A printer device ("pfsst_DeviceType" "Printer") names its documents as
// the multi-function models do when "pfsst_PJLDocNameSameAsMF_Ponly" is
// "True"; the document-name limits then come from "MFPJLInfo_Ponly" in
// place of "PJLInfo".
struct JclDocNameContext {
    bool printerDevice = false;
    bool sameAsMf = false;
    std::string feature = "PJLInfo";
};
JclDocNameContext ReadDocNameContext(CJclItem& item);

class CJclItem_JOBNAME : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_ACNA : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// The job-owner password, in the encoded form the account record keeps.
class CJclItem_JOEP : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_DAID : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_SFNA : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_SSNA : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_MSCF : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_MDOC : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

}  // namespace Zqpf
