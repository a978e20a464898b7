// The image-quality and colour items of the PCL XL and GWL header:
// smoothing of text, lines and bitmaps, image enhancement, trapping,
// sharpness correction, print-as-gray, guaranteed gray, the rendering
// mode, colour-balance steps, transparency processing and the barcode mode.
#pragma once

#include <string>

#include "framework/jobcontrol/header_items/jcl_item.h"

namespace Zqpf {

// An item that maps "On"/"Off" of one option to "ON"/"OFF" of one job
// attribute, for print jobs; any other option writes nothing.
class CJclOnOffAttrItem : public CJclItem {
  public:
    CJclOnOffAttrItem(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo, const char* feature,
                      const char* code)
        : CJclItem(manager, jobInfo), m_feature(feature), m_code(code) {}
    bool Write(std::string& output) override;

  protected:
    // Whether the item's conditions of job and language hold.
    virtual bool Applies() const { return IsPrintJobCondition(); }

  private:
    const char* m_feature;
    const char* m_code;
};

// False while the constraint engine holds the feature back; true when the
// manager has no constraint engine to ask.
bool IsJclFeatureSelectable(IDeviceModelMgr* manager, const char* feature);

class CJclItem_TGRT : public CJclOnOffAttrItem {
  public:
    CJclItem_TGRT(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo)
        : CJclOnOffAttrItem(manager, jobInfo, "TextSmoothing", "TGRT") {}
};

class CJclItem_GGRT : public CJclOnOffAttrItem {
  public:
    CJclItem_GGRT(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo)
        : CJclOnOffAttrItem(manager, jobInfo, "LineSmoothing", "GGRT") {}
};

class CJclItem_TRAP : public CJclOnOffAttrItem {
  public:
    CJclItem_TRAP(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo)
        : CJclOnOffAttrItem(manager, jobInfo, "Trapping", "TRAP") {}
};

class CJclItem_DSHP : public CJclOnOffAttrItem {
  public:
    CJclItem_DSHP(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo)
        : CJclOnOffAttrItem(manager, jobInfo, "MTFCorrection", "DSHP") {}
};

// GWL only, and neither a fax nor a form job.
class CJclItem_AOTB : public CJclOnOffAttrItem {
  public:
    CJclItem_AOTB(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo)
        : CJclOnOffAttrItem(manager, jobInfo, "BarcodeMode", "AOTB") {}

  protected:
    bool Applies() const override;
};

class CJclItem_IREC : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_RET : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// GWL only.
class CJclItem_PBLK : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_RENDERMODE : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_GRGU : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_COLORBALANCE : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

class CJclItem_FSCM : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

}  // namespace Zqpf
