// The folder box of the background-form dialogs: free text in the feature
// set's code page, with no checks beyond those of its base.
#pragma once

#include "ui/controls/ctrl_edit.h"

namespace Zqpf {

class CEditBox_FormFolder : public CEditBoxMBCS {
  public:
    using CEditBoxMBCS::CEditBoxMBCS;
};

}  // namespace Zqpf
