// The items that tell the printer how to rasterise a job: the halftone
// screens (TSCR, GSCR, ISCR), the colour-processing curves and under-colour
// removal (TCPR, GCPR, ICPR, TUCR, GUCR, IUCR), the resolution lines
// (RESOLUTION, BITSPERPIXEL, IMAGEADAPT, DRDM, DDQM) and the gradation
// correction (GREN).
//
// The first three turn the job's image settings into bit masks, one bit per
// option, and take the first row of the imager type's decision table whose
// masks each share a bit with the job's.  A setting that cannot be read, or
// holds an option the table does not know, leaves its mask 0; a 0 mask
// matches no row, so nothing is written rather than a guess.
#pragma once

#include <string>

#include "framework/jobcontrol/header_items/jcl_item.h"

namespace Zqpf {

// A table mask that accepts every option the selector knows.
constexpr WORD kJclAnyMask = 255;

// ---- Screening -------------------------------------------------------------------

struct JclScreenSelector {
    WORD adjust = 0;
    WORD colour = 0;
    WORD quality = 0;
    WORD type = 0;
    WORD screen = 0;
    WORD guarantee = 0;
    WORD halftone = 0;
};

class CJclItem_SCREEN : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
    JclScreenSelector BuildSelector();
};

// ---- Colour processing -----------------------------------------------------------

struct JclCprSelector {
    WORD adjust = 0;
    WORD colour = 0;
    WORD quality = 0;
    WORD type = 0;
    WORD guarantee = 0;
};

class CJclItem_CPR : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
    JclCprSelector BuildSelector();
};

// ---- Resolution and gradation ----------------------------------------------------

struct JclResolutionSelector {
    WORD quality = 0;
    WORD colour = 0;
    WORD halftone = 0;
    WORD guarantee = 0;
};

class CJclItem_RESOLUTION : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
    JclResolutionSelector BuildSelector();
};

class CJclItem_GREN : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

}  // namespace Zqpf
