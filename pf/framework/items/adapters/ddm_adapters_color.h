// The adapters of the colour and image-quality items: colour temperature and
// gamma (one feature per page-description kind), the colour-management mode,
// the twelve density levels packed as single bits, negative image, toner
// saving, gradation enhancement, the input-image profile and the summary of
// the object-wise image adjustment.  Features are read and written on the
// DEVMODE in hand; other items go through the owning manager.
#pragma once

#include "framework/items/adapters/ddm_adapter.h"
#include "framework/items/adapters/ddm_adapters.h"

namespace Zqpf {

// Item 287: "5000K", "6500K", "9300K" as 0 to 2.
class CDdmAdpt_ColorTemperature : public CDdmAdapter {
  public:
    explicit CDdmAdpt_ColorTemperature(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_ColorTemperature"; }
};

// Item 288: "Lightest" to "Darkest" as 0 to 4.
class CDdmAdpt_GammaCorrection : public CDdmAdapter {
  public:
    explicit CDdmAdpt_GammaCorrection(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_GammaCorrection"; }
};

// Item 293: 2 general, 1/3/4 the three expert adjustments.  A read of an
// option it does not know succeeds and leaves the value as passed in.
class CDdmAdpt_ICMMode : public CDdmAdapter {
  public:
    explicit CDdmAdpt_ICMMode(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_ICMMode"; }
};

// One density item: its feature and where its seven-bit field sits.
struct DensityItem {
    WORD itemId;
    const char* feature;
    int shift;
};

// Items 392 to 403: a level -3..3 of one density feature as one bit of a
// seven-bit field at the item's shift.
class CDdmAdpt_FixedQuality : public CDdmAdapter {
  public:
    explicit CDdmAdpt_FixedQuality(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_FixedQuality"; }

    // The rows, ended by a row with item 0.
    static const DensityItem DensityItemTable[];
    // False (feature empty, shift untouched) for an item without a row.
    static bool FindDensityEntry(WORD itemId, int* shift, std::string& feature);
};

// Item 29215 ("NegativeImage"), served only for a monochrome imager (the
// listing rule is the base's).
class CDdmAdpt_NegativeImageValues final : public CDdmAdpt_NegativeImage {
  public:
    explicit CDdmAdpt_NegativeImageValues(CDeviceModelMgrDdm* owner)
        : CDdmAdpt_NegativeImage(owner) {}
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
};

// Items 1320 (toner saving on or off) and 29199 (its level).
class CDdmAdpt_TonerSave : public CDdmAdapter {
  public:
    explicit CDdmAdpt_TonerSave(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_TonerSave"; }
};

// Item 1366: "GradationCorrection" on as 1, inverted for the special model
// classes.
class CDdmAdpt_GradationEnhance : public CDdmAdapter {
  public:
    explicit CDdmAdpt_GradationEnhance(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_GradationEnhance"; }
};

// Items 1304 (a profile is used) and 1305 (it is the monitor's).
class CDdmAdpt_ProfileInputImage : public CDdmAdpt_MultiIDs {
  public:
    explicit CDdmAdpt_ProfileInputImage(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    const char* Name() const override { return "CDdmAdpt_ProfileInputImage"; }
};

// Item 273: which object kinds have an image adjustment (bits 1, 2, 4, or 7
// for all when they are not told apart).  Writes are accepted and ignored.
class CDdmAdpt_AdjustObject : public CDdmAdapter {
  public:
    explicit CDdmAdpt_AdjustObject(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_AdjustObject"; }
};

}  // namespace Zqpf
