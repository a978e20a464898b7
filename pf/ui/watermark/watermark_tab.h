// The page-layout and watermark tab: before its controls refresh, the
// document's watermark is reconciled with the watermark list and the
// preview settings start from the document's paper.
#pragma once

#include "ui/entry/dsp_kinds.h"

namespace Zqpf {

class CTabLayoutWatermark : public CDspTab {
  public:
    using CDspTab::CDspTab;
    INT_PTR OnSetActive(CMsgInfo& message) override;
};

}  // namespace Zqpf
