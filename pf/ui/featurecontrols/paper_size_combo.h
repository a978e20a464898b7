// The paper-size list of the paper dialogs: a combo box whose custom-size
// row shows the custom width and length the user set.
#pragma once

#include <string>

#include "ui/controls/ctrl_combo.h"

namespace Zqpf {

class CComboBox_PaperSize : public CComboBox {
  public:
    using CComboBox::CComboBox;
    ~CComboBox_PaperSize() override;

    bool Initialize(CToolTip* toolTip) override;
};

}  // namespace Zqpf
