// The items that describe how the printed sheets are laid out and finished:
// booklet subsets and binding edge, folding, the face the output lies on,
// poster pieces or pages per sheet, tab stock in the interposer, tab margin
// shift, image extension and automatic tray switching.  Each writes one
// job attribute line or nothing.
#pragma once

#include <string>

#include "framework/jobcontrol/header_items/jcl_item.h"

namespace Zqpf {

// "BKLT": how a finished booklet is divided into subsets.
class CJclItem_BKLT : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "BKDN": the size of the booklet subsets.
class CJclItem_BKDN : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "BKSG": the binding edge of a finished booklet.
class CJclItem_BKSG : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "FOLD": the folding of the sheets.
class CJclItem_FOLD : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "FACE": which face the output lies on.
class CJclItem_FACE : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
    // The automatic choice: face up where coil punching needs it.
    virtual void WriteAutoFace(std::string& output);
    // Coil punching needs face-up output on tab stock and coated paper.
    virtual bool NeedsFaceUp();
    static bool IsTabPaper(const std::string& paper);
};

// "NLPP": poster pieces or pages per sheet.  Written on every job type.
class CJclItem_NLPP : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "TABD": tab stock in the interposer.
class CJclItem_TABD : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "TABS": the tab margin shift.
class CJclItem_TABS : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "IEXT": whether the image extends into the margins.
class CJclItem_IEXT : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "TRCH": automatic tray switching.
class CJclItem_TRCH : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

}  // namespace Zqpf
