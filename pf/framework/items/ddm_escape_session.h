// The settings-exchange session behind printer escape 4608: applications
// and setup tools read and change a printer's stored settings through it.
// A session works on a copy of the printer's DEVMODE (defaults or the
// caller's preferences) with an item manager over that copy; between open
// and close the caller reads and writes the numbered items, the DEVMODE and
// the lists (font substitutions, watermarks, margins entries, security
// marking data), and close writes everything back.  Every call carries one
// record from the application; all its lengths and offsets are checked
// before they are read.  One call at a time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/items/device_model_mgr_ddm.h"
#include "framework/items/handover/watermark_record.h"
#include "platform/printcore.h"
#include "platform/types.h"

namespace Zqpf {

constexpr DWORD kSettingsExchangeEscape = 4608;

// The record's fixed header; the command's data follows it.
struct SettingsExchangeRecord {
    int32_t result;
    int16_t category;
    int16_t command;
    int32_t flags;
    uint32_t size;
};
static_assert(sizeof(SettingsExchangeRecord) == 16);

// Results written into the record.
enum : int32_t {
    kExchangeDone = 1,
    kExchangeTooSmall = -5,
    kExchangeSizeDiffers = -8,
    kExchangeFailed = -10,
    kExchangeNoPaper = -21,
    kExchangeNoWatermark = -22,
};

class CDdmEscapeSession {
  public:
    // A session only for escape 4608, category 0, command 1000 (then result
    // 1 is written; the mode is bit 0 of flags); otherwise null with the
    // record unchanged.  `recordSize` is the size of the input buffer.
    static std::unique_ptr<CDdmEscapeSession> Create(HANDLE printer, IPrintCoreHelper* core,
                                                     DWORD escape, BYTE* record, DWORD recordSize);
    // The same with the session made by `make` (printer, core helper, mode):
    // the user-interface plug-in's session, which also reaches the font
    // substitutions, the watermarks and the capability cache.
    using Maker =
        std::function<std::unique_ptr<CDdmEscapeSession>(HANDLE, IPrintCoreHelper*, int32_t)>;
    static std::unique_ptr<CDdmEscapeSession> Create(HANDLE printer, IPrintCoreHelper* core,
                                                     DWORD escape, BYTE* record, DWORD recordSize,
                                                     const Maker& make);

    CDdmEscapeSession(HANDLE printer, IPrintCoreHelper* core, int32_t mode);
    virtual ~CDdmEscapeSession();
    CDdmEscapeSession(const CDdmEscapeSession&) = delete;
    CDdmEscapeSession& operator=(const CDdmEscapeSession&) = delete;

    // True when the escape was handled (its result written).  A record too
    // short for its header, or whose data runs past the buffer, is refused.
    bool HandleEscape(IPrintCoreHelper* core, DWORD escape, BYTE* record, DWORD recordSize,
                      bool postScript);

    int32_t Mode() const { return m_mode; }
    CDeviceModelMgrDdm* Manager() const { return m_manager.get(); }
    DEVMODEW* Copy() { return reinterpret_cast<DEVMODEW*>(m_copy.data()); }
    DWORD CopySize() const { return static_cast<DWORD>(m_copy.size()); }
    const std::array<WORD, 4>& Margins() const { return m_margins; }
    const std::map<std::string, std::string>& FontSubstitutions() const { return m_fonts; }
    const std::map<std::string, WatermarkRecord>& UserWatermarks() const { return m_userWm; }
    const std::vector<std::string>& MarginsEntries() const { return m_marginsEntries; }
    const std::vector<BYTE>& MarkingData() const { return m_marking; }
    const std::u16string& TempSettingsFile() const { return m_tempFile; }

    // Where the private block of `copy` starts (offset from the copy's
    // start); an offset word pointing outside the driver part gives the
    // plain dmSize.  0 when the copy is too short for its own header.
    static size_t PrivateBlockOffset(const BYTE* copy, size_t copySize, bool postScript);

  protected:
    // Seams over the spooler and the collaborators of open and close.
    virtual std::unique_ptr<CDeviceModelMgrDdm> CreateManager();
    // The printer's DEVMODE at `level` (2 or 8); false when it cannot be read.
    virtual bool LoadPrinterDevmode(DWORD level, std::vector<BYTE>& devmode);
    virtual CDeviceDescription_PlugIn* GetDescription();
    virtual void ApplyInitialSettings(BYTE* block);
    // Writes the copy back at `level` (8 or 9) through `printer`.
    virtual bool SaveDevmodeToPrinter(HANDLE printer, DWORD level);
    virtual bool ReadPrinterName(std::u16string& name);
    virtual HANDLE OpenPrinterForWriting(const std::u16string& name);
    virtual void ClosePrinterHandle(HANDLE printer);
    virtual void RefreshDeviceCaps(HANDLE printer, LONG value);
    // The collections.  The defaults of the font and watermark hooks leave
    // them empty or fail.
    virtual void LoadFontSubstitutions();
    virtual void SaveFontSubstitutions(HANDLE printer);
    virtual void LoadWatermarks();
    virtual void SaveUserWatermarks();
    virtual bool ReadCurrentWatermark(WatermarkRecord& record);
    virtual bool WriteCurrentWatermark(const WatermarkRecord& record);
    virtual void LoadMarkingData();
    virtual void SaveMarkingData();
    virtual std::string GetTempSettingsFileName();

    std::map<std::string, WatermarkRecord> m_predefinedWm;
    std::map<std::string, WatermarkRecord> m_userWm;
    std::map<std::string, std::string> m_fonts;
    std::vector<std::string> m_marginsEntries;
    std::vector<BYTE> m_marking;
    std::array<WORD, 4> m_margins{};
    HANDLE m_printer;
    IPrintCoreHelper* m_core;
    bool m_postScript = false;

  private:
    struct Call;
    int32_t Open();
    int32_t Close(BYTE flags);
    DWORD AllItemsSize(std::vector<WORD>& ids, DWORD& valueBytes);
    int32_t ReadAllItems(Call& call);
    int32_t WriteAllItems(const Call& call);
    int32_t ReadDevmode(Call& call, BYTE flags);
    int32_t WriteDevmode(const Call& call, BYTE flags);
    void BindCopy();
    // The private block of the copy, or null when it does not lie whole
    // inside the copy.
    BYTE* BlockInCopy();
    int32_t WriteFontList(const Call& call);
    int32_t Watermark(const Call& call, BYTE flags);
    int32_t MarginsEntry(const Call& call, BYTE flags);
    int32_t SelectMarginsEntry(const std::string& number);
    int32_t StoreMarginsEntry(const std::string& number);
    int32_t RemoveMarginsEntry(const std::string& number);
    int32_t LoadEntryMargins(const std::string& prefix);
    int32_t SaveEntryMargins(const std::string& prefix);
    std::vector<BYTE> FontList() const;
    std::vector<BYTE> WatermarkNameList() const;
    std::vector<BYTE> MarginsNumberList();

    std::unique_ptr<CDeviceModelMgrDdm> m_manager;
    std::vector<BYTE> m_copy;
    int32_t m_mode;
    std::u16string m_tempFile;
};

}  // namespace Zqpf
