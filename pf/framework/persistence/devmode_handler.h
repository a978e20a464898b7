// The handler of the plug-ins' private DEVMODE block: it answers the core
// driver's four DevMode requests (size, default, convert, merge), keeps the
// stored default block (printer data "Default OEM DevMode" and the driver's
// ".dxdm" file), keeps the public paper fields in step for the Unidrv core
// driver and owns the printer's DEVMODE-emulation table.
//
// Every block and DEVMODE that reaches the handler is checked before it is
// read: a stored default must be whole (its size field within the bytes read,
// the signature and the driver's major version); an input block must lie
// inside the input DEVMODE with its whole size; outputs are written only
// within cbBufSize.  A block that fails is treated as foreign and replaced by
// a fresh header, never read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/base/description/device_description.h"
#include "framework/devicemodel/models/device_model.h"
#include "framework/persistence/dm_lite_access.h"
#include "framework/persistence/dme_table.h"
#include "framework/persistence/layout_record.h"
#include "framework/persistence/preservation_stores.h"
#include "framework/persistence/private_devmode.h"
#include "platform/devmode.h"
#include "platform/printcore.h"
#include "platform/types.h"

namespace Zqpf {

class IDeviceModelMgr;

// The operations of the device-model manager that building a default block
// needs; the manager answers them with its own operations of these names.
class IDevmodeDefaultsSource {
  public:
    virtual ~IDevmodeDefaultsSource() = default;
    virtual HRESULT EnumFeatures(const char* const** features, DWORD* count) = 0;
    virtual HRESULT GetFeatureAttribute(const char* feature, const char* name, DWORD* type,
                                        const BYTE** data, DWORD* size) = 0;
    virtual HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                               const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                               DWORD* result) = 0;
    virtual HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) = 0;
};

// Upper 16 bits of the driver version that a stored default must carry.
constexpr DWORD kDriverMajorVersionMask = 0xFFFF0000;
// A stored default is read whole into a buffer of this size.
constexpr DWORD kStoredDefaultMaxSize = 65536;
// Older versions that decide how a block is converted.
constexpr DWORD kVersion60 = 0x60000000;
constexpr DWORD kVersion65 = 0x65000000;
// The version of a block without the header copies.
constexpr DWORD kVersionWithoutCopies = 0x50000000;

// The block's version: its version copy when the signature copy matches,
// else kVersionWithoutCopies.  `size` is the number of readable bytes.
DWORD GetPrivateDevmodeVersion(const BYTE* block, DWORD size);

// A stored default of `size` bytes read is taken only when it is longer than
// a header, carries the signature and the driver's major version, and its
// size field lies between the header size and `size`.
bool IsAcceptableStoredDefault(const BYTE* block, size_t size);

// The answer both plug-ins give to the core driver's GetInfo: the private
// block's signature, the driver version and the helper interfaces they ask
// for, as one DWORD each; E_FAIL with the last error set otherwise.
HRESULT AnswerPlugInInfo(DWORD mode, PVOID buffer, DWORD size, DWORD* needed);

// True when the user's locale asks for Letter paper.
bool IsLocalePaperLetter();

class CDevmodeHandler {
  public:
    // Locates the driver's ".cfg" file, hands it to the log when the log has
    // no configuration file yet, and loads the DEVMODE-emulation table.
    explicit CDevmodeHandler(HANDLE printer);
    CDevmodeHandler(const CDevmodeHandler&) = delete;
    CDevmodeHandler& operator=(const CDevmodeHandler&) = delete;
    virtual ~CDevmodeHandler();

    // The block size: the stored default's size field when one is accepted,
    // else the "OEMDM_MUST" layout's data size plus the header, rounded up to
    // a multiple of 4.
    virtual DWORD GetSize();
    // A copy of the stored default into pOEMDMOut.  E_FAIL without one (or,
    // with `localeCheck`, when it is stale for the user's locale),
    // E_OUTOFMEMORY when cbBufSize is too small.
    virtual HRESULT GetStoredDefault(OEMDMPARAM* param, bool localeCheck);
    // A new default block from the features' defaults; it becomes the stored
    // default (cache, printer data, ".dxdm" file).
    virtual HRESULT BuildDefault(OEMDMPARAM* param, IDevmodeDefaultsSource* source);
    virtual HRESULT Convert(OEMDMPARAM* param);
    // E_OUTOFMEMORY, nothing written, when cbBufSize is smaller than the
    // block; E_FAIL when the conversion fails.
    virtual HRESULT Merge(OEMDMPARAM* param);
    // True when printer data holds an accepted stored default; otherwise
    // copies the ".dxdm" file's block there and answers that write's result.
    virtual bool EnsureStoredDefault();
    // The cached block, read from printer data or the file; null when there
    // is none or it is not accepted.
    virtual const BYTE* ReadDefaultFromPrinterData();
    virtual const BYTE* ReadDefaultFromFile();
    virtual bool WriteDefaultToPrinterData(const BYTE* block);
    virtual bool WriteDefaultToFile(const BYTE* block);
    // True when the block's locale-Letter flag differs from the user's
    // locale and the printer may be rewritten by this user.
    virtual bool IsStoredDefaultStale(const BYTE* block);

    // Uses this description in place of the one of the printer's driver.
    void SetDescription(CDeviceDescription_PlugIn* description) { m_description = description; }
    const DmeTable* GetDmeTable() const { return m_dmeTable.get(); }
    DWORD GetCoreKind() const;
    // For tests and the host: forces the core-driver kind (else the
    // process-wide flag).
    void SetCoreKind(DWORD kind) { m_coreKind = static_cast<LONG>(kind); }

    // Header bytes 0-23: the block size twice, the signature twice, the
    // driver version twice.  The block must hold GetSize() bytes.
    void WritePrivateDevmodeHeader(BYTE* block);
    // Initial-settings flag 1, the locale-Letter flag, and with a source the
    // model id from "*ModelID:".
    void SetModelIdAndLocaleFlags(BYTE* block, IDevmodeDefaultsSource* source);
    // Public paper fields of the output from the input (Unidrv).
    virtual void SyncPublicDevmodeFields(OEMDMPARAM* param);
    // Width and length (tenths of a millimetre, width the smaller) of the
    // printer's form at 1-based position; false when there is none.
    virtual bool GetFormSize(LONG position, LONG* width, LONG* length);
    virtual void MatchPaperSizeToForm(const DEVMODEW* in, DEVMODEW* out);
    virtual bool ApplyDefaultOptions(DEVMODEW* devmode, IDevmodeDefaultsSource* source);
    // The printer's pre-configured duplex default set through the core
    // driver's interface into the DEVMODE (dmSize + dmDriverExtra bytes):
    // nothing without one or for "None"; E_FAIL for a value of no duplex
    // kind, a missing DEVMODE or interface; else the interface's answer.
    virtual HRESULT ApplyPreConfiguredDuplex(DEVMODEW* devmode, IPrintCoreHelper* core);
    // The option text of a feature held in the block's data area; false when
    // the block's store does not hold the feature.
    virtual bool ReadBlockOption(BYTE* block, DWORD blockSize, const char* feature,
                                 std::string& option);
    bool EnsureDescription();
    bool EnsureDevmodeLayout();
    // The mark of the layout of the block's data: kLayoutMarkBit and a
    // 15-bit hash of each field's keyword, offset, count, element size and
    // type in layout order; 0 without a layout.  The same description gives the
    // same mark in every process and plug-in.
    WORD LayoutMark();
    // A block of this driver whose mark names another layout (one without
    // the mark's bit, from before blocks carried one, names none).
    bool IsOfAnotherLayout(const BYTE* block);
    // This layout's field table (layout_record.h), keyed by name.
    std::vector<LayoutField> LayoutFields();
    // Keeps the field table under this layout's mark in the printer's data,
    // once for the handler, so that a later description can read blocks of
    // this layout by name.
    void KeepLayoutRecord();
    // Carries each setting of `in`, a block of the layout with `mark`, that
    // this layout still has (same keyword, same kind of value; a PickOne
    // setting by its option's keyword) into `out`, which holds this
    // layout's defaults.  False, nothing written, when that layout's table
    // is not kept or the blocks are too small for their layouts; `dropped`
    // counts the settings of the old layout that could not be taken.
    bool CarryByName(const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize, WORD mark,
                     DWORD* carried, DWORD* dropped);

    // A DEVMODE kept in a file (an application's saved settings, an export)
    // holds no secret.  KeepSecretsApart blanks the secret fields of the
    // DEVMODE's private block (one of this layout) and, with a place, keeps
    // them in the user's own store under it; false, the DEVMODE unchanged,
    // when they cannot be kept.  PutSecretsBack puts back what was kept for
    // the place.  A DEVMODE without a block of this layout is left as it is.
    bool KeepSecretsApart(std::vector<BYTE>& devmode, const std::u16string& place);
    void PutSecretsBack(std::vector<BYTE>& devmode, const std::u16string& place);

    // ---- Initial settings and customized defaults -------------------------------
    // Once per block, at the first merge of the user-interface plug-in: while
    // the block's initial-settings flag is set, the paper for the user's
    // locale, the pre-configured duplex, the TrueType default and the colour
    // intent; on a customized driver the customized defaults of the pass
    // (public dmFields left as they were); the public fields kept in step;
    // then the flag is cleared.  `block` is the private block of that
    // DEVMODE and `blockSize` the bytes the caller has from `block` on; a
    // block whose own size field says more (or a buffer too small for that
    // field) is not touched and nothing is applied.  The public DEVMODE
    // holds dmSize + dmDriverExtra bytes.
    virtual void ApplyInitialSettings(DEVMODEW* publicDevmode, BYTE* block, DWORD blockSize,
                                      IPrintCoreHelper* core);
    // At every merge of the render plug-in: the customized defaults that are
    // fixed ("NotChange").  False when the driver is not customized, or when
    // the block's size field does not fit `blockSize` as above.
    virtual bool ApplyCustomizedInitialSettings(DEVMODEW* publicDevmode, BYTE* block,
                                                DWORD blockSize, IPrintCoreHelper* core);
    // At printer initialisation under the PostScript core driver: the
    // customized defaults of the printer's own settings.
    virtual bool ApplyCustomizedDefaults(IDeviceModelMgr* manager);
    virtual bool ApplyCustomizedFeatures(CDMLiteAccess* reader, IPrintCoreHelper* core,
                                         bool initial);
    virtual bool ApplyCustomizedFeature(CDMLiteAccess* reader, const std::string& feature,
                                        IPrintCoreHelper* core, bool initial, bool postScriptList);
    virtual bool ApplyCustomizedResolution(CDMLiteAccess* reader, bool initial);
    virtual bool ApplyCustomizedTraySelection(DEVMODEW* publicDevmode, CDMLiteAccess* reader,
                                              IPrintCoreHelper* core, bool initial);
    // For a PCL model without a pre-configured "TrueTypeFont": "TTOption"
    // "Bitmap" in the countries whose PCL text goes as bitmaps, else
    // "SubDev".
    virtual HRESULT ApplyTrueTypeDefault(DEVMODEW* publicDevmode, BYTE* block);
    // In the initial pass a feature with the DefaultOption bit, in any other
    // pass one with the NotChange bit.
    virtual bool IsCustomizedFeature(const std::string& feature, CDMLiteAccess* reader,
                                     bool initial);
    // The light access of the last call (null before the first).
    CDMLiteAccess* GetReader() const { return m_reader.get(); }

    // ---- DEVMODE emulation ---------------------------------------------------
    // Applies the printer's emulation table to a merged DEVMODE: the public
    // output's collation, paper source, media type and dmFields through the
    // table, the resolution from the per-user default, and "OutputColor" and
    // "BypassPaperType" in the output block.  S_OK with nothing done without
    // an active table or when "DevmodeEmulation" is not "On"; E_FAIL without
    // a parameter record, when the output block's size field says more than
    // cbBufSize, or at the first failing step.  Public fields are read and
    // written only where their DEVMODE's dmSize covers them.
    virtual HRESULT ApplyDevmodeEmulation(OEMDMPARAM* param);
    // True when the model's "DevmodeEmulation" option (else the feature's
    // default option) is "On".
    virtual bool IsDevmodeEmulationEnabled(CDeviceModel* model);
    // With resolution merge 0, dmPrintQuality and dmYResolution of `out` from
    // the printer's per-user default DEVMODE (nothing without one).
    virtual HRESULT ApplyDmeResolution(DEVMODEW* out);
    // With a colour mode other than 0, "OutputColor" from the input's dmColor
    // (`inColor`; nothing when the input does not carry it).
    virtual HRESULT ApplyDmeColor(const SHORT* inColor, CDeviceModel* model);
    // With a media merge other than 0, the "BypassPaperType" option whose
    // "*DdmMap:" number plus 513 is `mediaType`; nothing when none matches.
    virtual HRESULT ApplyDmeMediaType(DWORD mediaType, CDeviceModel* model);
    // The printer's per-user default DEVMODE (printer information level 9),
    // whole; true with `devmode` empty when the printer has none.
    virtual bool ReadPerUserDefaultDevmode(std::vector<BYTE>* devmode);

  private:
    // Accepts `size` bytes read into the cache buffer as the stored default.
    const BYTE* AcceptStoredDefault(DWORD size);
    // A stored default made before the block grew, widened to the layout.
    void WidenStoredDefault();
    // The input block when it lies whole inside the input DEVMODE; else null.
    const BYTE* CheckedInputBlock(const OEMDMPARAM* param, DWORD* size) const;
    void CopyOldPrivateDevmode(const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize);
    // Points the light access at this DEVMODE and block, making it on first
    // use (`full`: with the external printer-data layouts).
    // `blockSize` (0: the block's size field alone) bounds the block further.
    CDMLiteAccess* PointReader(DEVMODEW* publicDevmode, BYTE* block, DWORD blockSize,
                               IPrintCoreHelper* core, bool full);
    // Sets one pair through the core driver's interface, conflicts resolved.
    HRESULT SetCoreOption(DEVMODEW* publicDevmode, IPrintCoreHelper* core, const char* feature,
                          const char* option);

    HANDLE m_printer;
    LONG m_coreKind = -1;
    std::u16string m_cfgPath;
    CDeviceDescription_PlugIn* m_description = nullptr;
    CPreservation_Devmode m_store;
    bool m_layoutTried = false;
    WORD m_layoutMark = 0;
    bool m_layoutRecordKept = false;
    bool m_layoutBuilt = false;
    bool m_cacheValid = false;
    std::vector<BYTE> m_cache;
    std::unique_ptr<DmeTable, DmeTableDeleter> m_dmeTable;
    std::unique_ptr<CDMLiteAccess> m_reader;
    IPrintCoreHelper* m_readerCore = nullptr;
};

}  // namespace Zqpf
