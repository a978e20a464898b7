// The core drivers' helper interfaces that the plug-ins receive in
// PublishDriverInterface, and the layer's stand-in for the core drivers
// themselves: a helper object made from the model's GPD file (the Unidrv
// core driver) or PPD file (the PostScript core driver).
//
// The stand-in keeps the selected option of every document feature in its
// own private part of the DEVMODE, right behind the public 220-byte part and
// before any plug-in's block.  Layout of that part (little-endian):
//    0  u32  signature: "KUNI" (Unidrv) or "KPSD" (PostScript), first
//            character in the lowest byte
//    4  u16  layout version, 1
//    6  u16  number of option slots
//    8  u16  size of the part (Unidrv kind; 0 for PostScript)
//   12  u32  stamp of the model (its feature and option keywords), so that a
//            DEVMODE of another model is told apart
//   16  64 bytes  the "%CustomPageSize" text (PostScript), zero-terminated
//  114  u16  size of the part (PostScript kind; 0 for Unidrv)
//  128  u32 per slot: the index of the selected option
// Both kinds use PF_CORE_PRIVATE_SIZE bytes.  Printer-sticky features of the
// core driver ("%PSMemory", "%JobTimeout", ...) and the font substitution
// table live in the helper object, not in the DEVMODE.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/devmode.h"

// ---- Records and constants ---------------------------------------------------

struct PRINT_FEATURE_OPTION {
    LPCSTR pszFeature;
    LPCSTR pszOption;
};
using PPRINT_FEATURE_OPTION = PRINT_FEATURE_OPTION*;
using PCPRINT_FEATURE_OPTION = const PRINT_FEATURE_OPTION*;

// Data types of attribute answers.  kADT_BOOL is one byte (1 or 0); SIZE
// and RECT values are in micrometres.
enum EATTRIBUTE_DATATYPE : DWORD {
    kADT_UNKNOWN = 0,
    kADT_BOOL = 1,
    kADT_INT = 2,
    kADT_LONG = 3,
    kADT_DWORD = 4,
    kADT_ASCII = 5,
    kADT_UNICODE = 6,
    kADT_BINARY = 7,
    kADT_SIZE = 8,
    kADT_RECT = 9,
    kADT_CUSTOMSIZEPARAMS = 10,
    kADT_MAX = 11,
};

// One custom page size parameter: its place on the operand stack and its
// range (micrometres; the orientation parameter 0 to 3).
struct CUSTOMSIZEPARAM {
    LONG dwOrder;
    LONG lMinVal;
    LONG lMaxVal;
};
static_assert(sizeof(CUSTOMSIZEPARAM) == 12);
constexpr int CUSTOMPARAM_WIDTH = 0;
constexpr int CUSTOMPARAM_HEIGHT = 1;
constexpr int CUSTOMPARAM_WIDTHOFFSET = 2;
constexpr int CUSTOMPARAM_HEIGHTOFFSET = 3;
constexpr int CUSTOMPARAM_ORIENTATION = 4;
constexpr int CUSTOMPARAM_MAX = 5;

constexpr DWORD SETOPTIONS_FLAG_RESOLVE_CONFLICT = 0x1;
constexpr DWORD SETOPTIONS_FLAG_KEEP_CONFLICT = 0x2;
constexpr DWORD SETOPTIONS_RESULT_NO_CONFLICT = 0;
constexpr DWORD SETOPTIONS_RESULT_CONFLICT_RESOLVED = 1;
constexpr DWORD SETOPTIONS_RESULT_CONFLICT_REMAINED = 2;

// The core UI's context of one user-interface call.
struct OEMUIOBJ {
    DWORD cbSize;
    PVOID pOemUIProcs;
};
using POEMUIOBJ = OEMUIOBJ*;

// ---- The core driver's DevMode requests of a plug-in -------------------------

// Requests of the plug-ins' DevMode entry point.
constexpr DWORD OEMDM_SIZE = 1;     // the size of the plug-in's block, into cbBufSize
constexpr DWORD OEMDM_DEFAULT = 2;  // a default block into pOEMDMOut
constexpr DWORD OEMDM_CONVERT = 3;  // pOEMDMIn (older or foreign) into pOEMDMOut
constexpr DWORD OEMDM_MERGE = 4;    // pOEMDMIn merged into pOEMDMOut

// One DevMode request.  The core driver guarantees that each public DEVMODE
// it passes holds dmSize + dmDriverExtra bytes and that pOEMDMOut has
// cbBufSize bytes.  pOEMDMIn points at the plug-in's part inside
// pPublicDMIn; whether it really lies there whole, and everything else the
// DEVMODEs say about themselves, is the plug-in's to check.
struct OEMDMPARAM {
    HANDLE hPrinter;
    PDEVMODEW pPublicDMIn;
    PDEVMODEW pPublicDMOut;
    PVOID pOEMDMIn;
    PVOID pOEMDMOut;
    DWORD cbBufSize;
};
using POEMDMPARAM = OEMDMPARAM*;

// ---- Interface ids -------------------------------------------------------------

PF_DEFINE_GUID(IID_IPrintCoreHelper, 0xA89EC53E, 0x3905, 0x49C6, 0x9C, 0x1A, 0xC0, 0xA8, 0x81, 0x17,
               0xFD, 0xB6);
PF_DEFINE_GUID(IID_IPrintCoreHelperUni, 0x7E8E51D6, 0xE5EE, 0x4426, 0x81, 0x7B, 0x95, 0x8B, 0x94,
               0x44, 0xEB, 0x79);
PF_DEFINE_GUID(IID_IPrintCoreHelperPS, 0xC2C14F6F, 0x95D3, 0x4D63, 0x96, 0xCF, 0x6B, 0xD9, 0xE6,
               0xC9, 0x07, 0xC2);
PF_DEFINE_GUID(IID_IPrintCoreUI2, 0x085CCFCA, 0x3ADF, 0x4C9E, 0xB4, 0x91, 0xD8, 0x51, 0xA6, 0xED,
               0xC9, 0x97);

// ---- Interfaces -----------------------------------------------------------------
//
// Every text and array that a helper answers belongs to the helper and stays
// valid until its last reference is released; callers never free them.
// Feature and option keywords compare exactly (case-sensitive).

struct IPrintCoreHelper : IUnknown {
    // The selected option of a feature: from `pDevmode` (the core driver's
    // private part of it, bounds-checked against `cbSize`) or, when
    // `pDevmode` is null, from the helper's current DEVMODE.  E_FAIL for an
    // unknown feature; E_INVALIDARG for missing arguments or a DEVMODE that
    // is too small, whose sizes disagree or whose core part is not this
    // model's.
    virtual HRESULT GetOption(const DEVMODEW* pDevmode, DWORD cbSize, LPCSTR pszFeatureRequested,
                              LPCSTR* ppszOption) = 0;
    // Selects the options of the pairs, in order, in `pDevmode` or the
    // current DEVMODE.  All pairs are checked before any is set: an unknown
    // feature or option makes E_INVALIDARG with nothing changed and no pair
    // written.  The stand-in has no constraints, so the result is always
    // SETOPTIONS_RESULT_NO_CONFLICT.  `pcPairsWritten` and `pdwResult` may
    // be null.
    virtual HRESULT SetOptions(DEVMODEW* pDevmode, DWORD cbSize, BOOL bResolveConflicts,
                               const PRINT_FEATURE_OPTION* pFOPairs, DWORD cPairs,
                               DWORD* pcPairsWritten, DWORD* pdwResult) = 0;
    // All feature keywords, the model's then the core driver's own ones
    // (those beginning with "%"); the array ends with a null entry.
    virtual HRESULT EnumFeatures(LPCSTR** pFeatureList, DWORD* pdwNumFeatures) = 0;
    // The options of a feature in model order, the array ending with a null
    // entry.  A numeric feature answers S_OK with a null list and count 0.
    // E_INVALIDARG for an unknown feature.
    virtual HRESULT EnumOptions(LPCSTR pszFeatureKeyword, LPCSTR** pOptionList,
                                DWORD* pdwNumOptions) = 0;
    // The device font that replaces a TrueType font; S_OK with null when the
    // table has none for it.
    virtual HRESULT GetFontSubstitution(LPCWSTR pszTrueTypeFontName, LPCWSTR* ppszDevFontName) = 0;
    // Sets (or, with a null or empty device font, removes) a substitution.
    virtual HRESULT SetFontSubstitution(LPCWSTR pszTrueTypeFontName, LPCWSTR pszDevFontName) = 0;
    // An object of an XML class, made as CoCreateInstance makes it.
    virtual HRESULT CreateInstanceOfMSXMLObject(REFCLSID rclsid, IUnknown* pUnkOuter,
                                                DWORD dwClsContext, REFIID riid, LPVOID* ppv) = 0;

  protected:
    ~IPrintCoreHelper() = default;
};

struct IPrintCoreHelperUni : IPrintCoreHelper {
  protected:
    ~IPrintCoreHelperUni() = default;
};

// Attributes of the PPD.  `pszAttribute` null asks for the list of the
// names available there (kADT_ASCII, each name terminated, the list ending
// with an empty name).  E_INVALIDARG for an unknown feature, option or
// attribute; E_INVALIDARG for missing out pointers.
struct IPrintCoreHelperPS : IPrintCoreHelper {
    virtual HRESULT GetGlobalAttribute(LPCSTR pszAttribute, DWORD* pdwDataType, PBYTE* ppbData,
                                       DWORD* pcbSize) = 0;
    virtual HRESULT GetFeatureAttribute(LPCSTR pszFeatureKeyword, LPCSTR pszAttribute,
                                        DWORD* pdwDataType, PBYTE* ppbData, DWORD* pcbSize) = 0;
    virtual HRESULT GetOptionAttribute(LPCSTR pszFeatureKeyword, LPCSTR pszOptionKeyword,
                                       LPCSTR pszAttribute, DWORD* pdwDataType, PBYTE* ppbData,
                                       DWORD* pcbSize) = 0;

  protected:
    ~IPrintCoreHelperPS() = default;
};

struct IPrintCoreUI2 : IUnknown {
    // Sets the pairs of a feature/option list ("feature", zero, "option",
    // zero, ..., a final zero) within `cbIn` bytes in the current DEVMODE.
    // `dwFlags` is SETOPTIONS_FLAG_RESOLVE_CONFLICT or _KEEP_CONFLICT; pairs
    // of unknown features or options are ignored.  E_INVALIDARG for other
    // flags, a missing context or a list not terminated inside `cbIn`.  The
    // Unidrv core driver does not offer it (E_NOTIMPL).
    virtual HRESULT SetOptions(POEMUIOBJ poemuiobj, DWORD dwFlags, LPCSTR pmszFeatureOptionBuf,
                               DWORD cbIn, DWORD* pdwResult) = 0;

  protected:
    ~IPrintCoreUI2() = default;
};

// ---- Faults inside the core driver --------------------------------------------
//
// On the platform a memory-access fault inside the core driver raises a
// structured exception with this code, which callers that guard their calls
// turn into an error.  A real memory fault cannot be caught portably on
// Linux, so the stand-in raises its faults as a C++ exception of the type
// below instead, and the guards catch that type.  Tests make the stand-in
// fault with PfInjectFault("IPrintCoreHelper::GetOption", code) or
// PfInjectFault("IPrintCoreHelper::SetOptions", code): the next call throws
// PfCoreDriverFault{code} before doing anything.
constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005;

struct PfCoreDriverFault {
    DWORD code;
};

// ---- The core-driver stand-in (the layer's own) -------------------------------

enum class PfCoreDriverKind { Unidrv = 0, PostScript = 1 };

// Size of the core driver's private part of the DEVMODE, both kinds.
constexpr WORD PF_CORE_PRIVATE_SIZE = 1024;

// Reads the model file (a GPD for Unidrv, a PPD for PostScript; a platform
// path such as "C:\...\x.gpd") and makes a helper object with one reference.
// Its QueryInterface answers IUnknown, IPrintCoreHelper, IPrintCoreUI2 and
// the helper interface of its kind only (a Unidrv helper refuses
// IPrintCoreHelperPS).  Its current DEVMODE starts as the default one.
// Errors: E_POINTER, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) (or another
// file error), HRESULT_FROM_WIN32(ERROR_INVALID_DATA) for a file that does not
// parse; `diagnostic`, when given, receives a message naming the line.
HRESULT PfCreateCoreHelper(PfCoreDriverKind kind, LPCWSTR modelFilePath, IUnknown** helper,
                           std::string* diagnostic = nullptr);

// The core driver's default DEVMODE: the public part filled from the model's
// defaults (dmSize 220, dmDriverExtra PF_CORE_PRIVATE_SIZE) followed by the
// private part with every default option.  `deviceName` (at most 31
// characters are kept) defaults to the model's name.  E_INVALIDARG when
// `helper` is not a core-driver helper.
HRESULT PfCoreDriverDefaultDevmode(IUnknown* helper, std::vector<BYTE>& out,
                                   LPCWSTR deviceName = nullptr);

// The helper's current DEVMODE (the one GetOption and SetOptions use without
// a DEVMODE argument): replaced by a copy of dmSize + dmDriverExtra bytes,
// which must hold this model's core part (E_INVALIDARG otherwise), or read.
HRESULT PfCoreDriverSetCurrentDevmode(IUnknown* helper, const DEVMODEW* devmode, DWORD size);
HRESULT PfCoreDriverGetCurrentDevmode(IUnknown* helper, std::vector<BYTE>& out);

// The helper's core UI context for IPrintCoreUI2 calls; null when `helper`
// is not a core-driver helper.  Valid while the helper lives.
POEMUIOBJ PfCoreDriverUiObject(IUnknown* helper);

// ---- The plug-in's DevMode entry, called as the core driver calls it ---------
//
// A plug-in that keeps a block of its own in the DEVMODE registers its DevMode
// entry (request, parameters) -> HRESULT with the helper.  From then on the
// stand-in builds and takes DEVMODEs as a core driver does:
//  - a default DEVMODE asks OEMDM_SIZE (the block's size into cbBufSize;
//    12 bytes, an OEM_DMEXTRAHEADER, at the least), then OEMDM_DEFAULT into a
//    buffer of exactly that size, and puts the block right behind the core
//    part (dmDriverExtra grows by it);
//  - a DEVMODE taken from an application is checked first (at least the
//    bytes through dmDriverExtra, dmSize at least that, dmSize +
//    dmDriverExtra within the bytes given; E_INVALIDARG otherwise) and
//    merged into a fresh default: the core part and public fields are taken
//    when the core part is this model's, else the default's are kept; the
//    plug-in's part of the input (behind a core part of this kind, its
//    header inside dmDriverExtra) is offered through OEMDM_CONVERT when its
//    size, signature or version differ from the default block's, then
//    through OEMDM_MERGE into the default block.
// Every public DEVMODE passed holds exactly dmSize + dmDriverExtra bytes,
// pOEMDMIn lies inside pPublicDMIn with its header's size, and pOEMDMOut has
// exactly cbBufSize bytes.  A plug-in that fails OEMDM_SIZE or OEMDM_DEFAULT
// (or answers a size that does not fit, or a block whose size field is not
// the size it announced) gets no part in the DEVMODE; one that fails
// OEMDM_CONVERT or OEMDM_MERGE gets its default block, with the output's
// public fields as they were before the failed call.  The entry is never
// called with the helper's lock held, so it may call the helper back.
using PfPlugInDevMode = std::function<HRESULT(DWORD mode, POEMDMPARAM param)>;

// Registers (or, with an empty entry, removes) the entry; `printer` is the
// handle passed in hPrinter.  The current DEVMODE is left as it is: set it
// afterwards to give it the plug-in's part.  E_INVALIDARG when `helper` is
// not a core-driver helper.  Without an entry the stand-in makes and takes
// DEVMODEs of the public and core parts only, as before.
HRESULT PfCoreDriverSetPlugInDevMode(IUnknown* helper, HANDLE printer, PfPlugInDevMode entry);

// With an entry registered, PfCoreDriverDefaultDevmode answers the default
// with the plug-in's block and PfCoreDriverSetCurrentDevmode takes the
// DEVMODE through the merge below (the merged one becomes current).

// Merges `in` (`inSize` bytes) into a fresh default DEVMODE as above.
// `deviceName` names the fresh default as in PfCoreDriverDefaultDevmode.
HRESULT PfCoreDriverMergeDevmode(IUnknown* helper, const DEVMODEW* in, DWORD inSize,
                                 std::vector<BYTE>& out, LPCWSTR deviceName = nullptr);

// As the merge, but the plug-in's part of the input is always offered
// through OEMDM_CONVERT (when there is one) and OEMDM_MERGE is not asked:
// the road of a DEVMODE of an older or foreign driver.
HRESULT PfCoreDriverConvertDevmode(IUnknown* helper, const DEVMODEW* in, DWORD inSize,
                                   std::vector<BYTE>& out, LPCWSTR deviceName = nullptr);
