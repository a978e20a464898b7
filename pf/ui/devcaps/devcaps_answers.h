// The answers of the DC_ indices the plug-in overrides, built from the
// device model that each object was given.
//
// | index            | class                       | buffer element          |
// |------------------|-----------------------------|-------------------------|
// | 2, 3, 16 papers  | CDevCap_PaperCaps_PS / _Uni | WORD / 2 LONG / 64 WCHAR|
// | 4, 5 extents     | CDevCap_xxxExtentCaps       | none (packed in result) |
// | 6, 12 bins       | CDevCap_InputBinCaps        | WORD / 24 WCHAR         |
// | 7 duplex         | CDevCap_Duplex              | none                    |
// | 13 resolutions   | CDevCap_EnumResolutions     | 2 LONG                  |
// | 15 TrueType      | CDevCap_TrueType            | none                    |
// | 17 orientation   | CDevCap_OrientationCaps     | none                    |
// | 22 collate       | CDevCap_CollateCaps(_PS)    | none                    |
// | 30 staple        | CDevCap_Staple              | none                    |
// | 32 colour device | CDevCap_ColorDevice         | none                    |
// | 33 N-up          | CDevCap_NupCaps             | DWORD                   |
//
// Lists are built on first use and kept for the object's life.  Names too
// long for their slot are cut, the terminator always kept.
#pragma once

#include <string>
#include <vector>

#include "framework/persistence/dme_table.h"
#include "ui/devcaps/devcaps.h"

namespace Zqpf {

// Bytes of one element of each list answer.
constexpr DWORD kDevCapsPaperNumberSize = 2;
constexpr DWORD kDevCapsPaperSizeSize = 8;
constexpr DWORD kDevCapsPaperNameSize = 128;
constexpr DWORD kDevCapsBinNumberSize = 2;
constexpr DWORD kDevCapsBinNameSize = 48;
constexpr DWORD kDevCapsResolutionSize = 8;
constexpr DWORD kDevCapsNupSize = 4;

// The paper number of a size the user types in.
constexpr DWORD kDevCapsCustomPaperNumber = 256;
// The highest paper number the platform predefines.
constexpr SHORT kDevCapsLastPredefinedPaper = 118;

// One paper of the list (sizes in tenths of a millimetre).
struct DevCapsPaper {
    DWORD number = 0;
    LONG width = 0;
    LONG length = 0;
    LONG formType = 0;
    std::string keyword;
    std::u16string formName;
    std::u16string displayName;
};

// One form of the spooler's database (sizes in thousandths of a millimetre).
struct DevCapsSpoolerForm {
    std::u16string name;
    LONG width = 0;
    LONG length = 0;
};

// The spooler's forms of the printer, in enumeration order; false when they
// cannot be enumerated.
bool EnumSpoolerForms(HANDLE printer, std::vector<DevCapsSpoolerForm>& forms);

// The option's "PaperDimension" of "PaperSize" (exactly two 32-bit values,
// thousandths of a millimetre) in tenths of a millimetre, truncated toward
// zero.
bool ReadPaperDimension(IDeviceModelMgr* manager, const std::string& option, LONG& width,
                        LONG& length);

// Wide text of an answer, cut to `slotChars` characters with the terminator.
void CopyToSlot(const std::u16string& text, char16_t* slot, DWORD slotChars);

// ---- Papers ------------------------------------------------------------------
class CDevCap_PaperCaps : public CDevCaps {
  public:
    CDevCap_PaperCaps(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode,
                      bool isPostScript, HANDLE printer);
    ~CDevCap_PaperCaps() override;

    bool HandlesIndex(WORD index) const override;
    bool Compute(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result) override;
    bool ComputeAndStore(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result,
                         int kind) override;
    bool GetCacheName(WORD index, std::u16string& name) override;
    DWORD GetElementSize(WORD index) override;
    bool ReadLongCache(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result,
                       int mode) override;
    bool IsChanged(WORD index, int kind, bool onlyIfChanged) override;

    virtual bool LoadPapers();
    virtual void AddPapers(const std::vector<std::string>& options);
    virtual bool AddPaper(const std::string& option);
    virtual bool IsCustomFormSelected(int mode);
    virtual void AddSelectedForm();
    // The list into a buffer that takes it whole.
    virtual void FillAnswer(WORD index, void* output);
    virtual void FillPaperNumbers(WORD* output);
    virtual void FillPaperNames(char16_t* output);
    virtual void FillPaperSizes(LONG* output);
    virtual LONG ToTenthsOfMillimetre(LONG thousandths);
    virtual bool GetFormName(const std::string& option, std::u16string& name);
    virtual bool GetDisplayName(const std::string& option, std::u16string& name);
    virtual const std::u16string& GetAnswerName(const DevCapsPaper& paper);
    // Width and length in tenths of a millimetre.
    virtual bool GetPaperDimension(const std::string& option, LONG& width, LONG& length);
    virtual bool GetFormId(const std::string& option, DWORD& id);
    virtual LONG GetFormType(const std::string& option);
    virtual bool FillAndStoreLong(WORD index, DWORD count, int kind);
    virtual bool StoreAllLong(DWORD count, int kind);

    const std::vector<DevCapsPaper>& GetPapers() const { return m_papers; }

  protected:
    std::vector<DevCapsPaper> m_papers;
    bool m_isPostScript;
    HANDLE m_printer;
    // Unidrv: the spooler's forms, read once.
    std::vector<DevCapsSpoolerForm> m_spoolerForms;
    bool m_spoolerFormsRead = false;
};

class CDevCap_PaperCaps_PS : public CDevCap_PaperCaps {
  public:
    CDevCap_PaperCaps_PS(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode,
                         HANDLE printer);

    bool LoadPapers() override;
    bool AddPaper(const std::string& option) override;
    const std::u16string& GetAnswerName(const DevCapsPaper& paper) override;

  private:
    std::vector<DevCapsSpoolerForm> m_formTable;
};

class CDevCap_PaperCaps_Uni : public CDevCap_PaperCaps {
  public:
    CDevCap_PaperCaps_Uni(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode,
                          HANDLE printer);
};

// ---- Input bins --------------------------------------------------------------
struct DevCapsBin {
    DWORD number = 0;
    std::u16string name;
};

class CDevCap_InputBinCaps : public CDevCaps {
  public:
    using CDevCaps::CDevCaps;

    bool HandlesIndex(WORD index) const override { return index == 6 || index == 12; }
    bool Compute(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result) override;
    bool ComputeAndStore(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result,
                         int kind) override;
    bool GetCacheName(WORD index, std::u16string& name) override;
    DWORD GetElementSize(WORD index) override;
    bool IsChanged(WORD, int, bool) override { return IsFlagOn("CapsInputBinsChanged"); }

    virtual bool LoadBins();
    virtual void AddBins(const std::vector<std::string>& options);
    virtual void FillAnswer(WORD index, void* output);
    virtual void FillBinNumbers(WORD* output);
    virtual void FillBinNames(char16_t* output);

    const std::vector<DevCapsBin>& GetBins() const { return m_bins; }

  protected:
    // The DEVMODE-emulation pairs {driver bin, application bin}; false when
    // there are none to use.
    virtual bool LoadDmePairs(std::vector<DmePair>& pairs);
    // The "*DdmMap:" numbers of the bins the constraints hide.
    virtual void CollectHiddenBinNumbers(std::vector<DWORD>& numbers);
    bool GetBinNumber(const std::string& option, DWORD& number);

    std::vector<DevCapsBin> m_bins;
};

// ---- Extents -----------------------------------------------------------------
struct DevCapsExtent {
    LONG width = 0;
    LONG length = 0;
};

class CDevCap_xxxExtentCaps : public CDevCaps {
  public:
    using CDevCaps::CDevCaps;

    bool HandlesIndex(WORD index) const override { return index == 4 || index == 5; }
    bool Compute(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result) override;
    bool ComputeAndStore(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result,
                         int kind) override;
    bool GetCacheName(WORD index, std::u16string& name) override;
    bool IsChanged(WORD, int, bool) override { return IsFlagOn("CapsExtentChanged"); }

    virtual bool LoadExtents();
    virtual void AddExtents(const std::vector<std::string>& options);
    virtual bool GetPaperDimension(const std::string& option, LONG& width, LONG& length);
    // Width in the low, length in the high 16 bits.
    virtual DWORD GetMaxExtent();
    virtual DWORD GetMinExtent();

  protected:
    std::vector<DevCapsExtent> m_extents;
};

// ---- Resolutions -------------------------------------------------------------
struct DevCapsResolution {
    LONG x = 0;
    LONG y = 0;
};

class CDevCap_EnumResolutions : public CDevCaps {
  public:
    using CDevCaps::CDevCaps;

    // Always computes and rewrites the printer-wide entry, keeping its stamp.
    bool Refresh(WORD index, int kind, bool onlyIfChanged) override;
    bool HandlesIndex(WORD index) const override { return index == 13; }
    bool Compute(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result) override;
    bool ComputeAndStore(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result,
                         int kind) override;
    bool GetCacheName(WORD index, std::u16string& name) override;
    DWORD GetElementSize(WORD index) override;
    bool ReadLongCache(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result,
                       int mode) override;

    virtual bool LoadResolutions();
    virtual void FillResolutions(LONG* output);

  protected:
    std::vector<DevCapsResolution> m_resolutions;
};

// ---- Scalars -----------------------------------------------------------------
// The stored scalar answers: one index, one entry, "Result" only.
class CDevCap_StoredValue : public CDevCaps {
  public:
    CDevCap_StoredValue(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode,
                        WORD index, const char16_t* entryName);

    bool HandlesIndex(WORD index) const override { return index == m_index; }
    bool ComputeAndStore(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result,
                         int kind) override;
    bool GetCacheName(WORD index, std::u16string& name) override;

  protected:
    // The value of a setting as the model reports it; false when unreadable.
    bool ReadValue(const char* keyword, std::string& value);

    WORD m_index;
    const char16_t* m_entryName;
};

class CDevCap_Duplex : public CDevCap_StoredValue {
  public:
    CDevCap_Duplex(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode);
    bool Compute(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result) override;
};

class CDevCap_Staple : public CDevCap_StoredValue {
  public:
    CDevCap_Staple(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode);
    bool Compute(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result) override;
};

class CDevCap_ColorDevice : public CDevCap_StoredValue {
  public:
    CDevCap_ColorDevice(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode);
    // Always computes and rewrites the printer-wide "Result", keeping its
    // stamp.
    bool Refresh(WORD index, int kind, bool onlyIfChanged) override;
    bool Compute(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result) override;
    bool ReadLongCache(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result,
                       int mode) override;
};

class CDevCap_CollateCaps : public CDevCaps {
  public:
    using CDevCaps::CDevCaps;
    bool HandlesIndex(WORD index) const override { return index == 22; }
    bool Compute(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result) override;
};

// Collation needs the job to be kept (metafile spooling, a hard disk or a RAM
// disk); answered only after the model was bound to the caller's DEVMODE.
class CDevCap_CollateCaps_PS : public CDevCap_CollateCaps {
  public:
    using CDevCap_CollateCaps::CDevCap_CollateCaps;
    bool Answer(WORD index, int mode, void* output, DWORD outputSize, DWORD old,
                DWORD* result) override;
    bool Compute(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result) override;
    bool ComputeAndStore(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result,
                         int kind) override;
};

class CDevCap_OrientationCaps : public CDevCaps {
  public:
    using CDevCaps::CDevCaps;
    bool HandlesIndex(WORD index) const override { return index == 17; }
    bool Compute(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result) override;
};

class CDevCap_TrueType : public CDevCaps {
  public:
    using CDevCaps::CDevCaps;
    bool HandlesIndex(WORD index) const override { return index == 15; }
    bool Compute(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result) override;
};

class CDevCap_NupCaps : public CDevCaps {
  public:
    using CDevCaps::CDevCaps;
    bool HandlesIndex(WORD index) const override { return index == 33; }
    bool Compute(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result) override;
    DWORD GetElementSize(WORD index) override;
};

}  // namespace Zqpf
