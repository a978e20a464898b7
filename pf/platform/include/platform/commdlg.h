// The common file dialogs: the classic ones (GetOpenFileNameW,
// GetSaveFileNameW) and the shell's item dialogs (CLSID_FileOpenDialog,
// CLSID_FileSaveDialog with their shell items), with the path helpers of
// the shell's light library.
//
// No window is shown.  Each dialog takes the next answer queued with
// PfAnswerFileDialog, checks it as the platform's dialog checks what a user
// types, and records the request (PfTakeFileDialogRequests).  An answer is
// a full path ("C:\Users\me\x.kdf") or a bare file name, which lands in the
// dialog's folder; anything else is refused:
//   - a name with a folder part but no drive ("sub\x", "..\x", "/etc/x"),
//   - a path outside the machine's drives or leading out of them ("\\server
//     \share\x", ".." above the drive, a link out of the root),
//   - a name longer than 255 characters or a path longer than 32,767,
//   - characters no file name may hold (< > " | ? * and controls),
//   - a name the platform keeps for a device (CON, PRN, AUX, NUL, COM1 to
//     COM9, LPT1 to LPT9, with or without an extension), as any step,
//   - "." or ".." steps that stay on the drive ("C:\Docs\..\x", ".."),
//   - for a save, a file in the spooler's folders (the driver's folder
//     among them), which only the spooler and the driver's installer write,
//   - with PATHMUSTEXIST a missing folder, with FILEMUSTEXIST a missing file,
//   - with OVERWRITEPROMPT an existing file the user will not replace (a
//     message box asks).
// A refused answer is recorded with its reason and the dialog takes the
// next answer, as a user tries again; with no answer left it is cancelled.
// The classic dialogs answer FALSE with CommDlgExtendedError 0 when
// cancelled, and FNERR_BUFFERTOOSMALL (the size needed in the first
// character of the file buffer) when the chosen path does not fit.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/com.h"
#include "platform/gdi_draw.h"
#include "platform/logfont.h"
#include "platform/window.h"

// ---- Path helpers -------------------------------------------------------------------------

// TRUE when the path (a relative one from the current folder) names an
// existing folder of the machine.
BOOL PathIsDirectoryW(LPCWSTR path);
// TRUE when the path names an existing file or folder, read the same way.
BOOL PathFileExistsW(LPCWSTR path);
// Joins a folder and a relative path (an absolute `more` replaces the
// folder), taking out "." and ".." steps; at most MAX_PATH characters with
// the terminator into `out`, else null.
LPWSTR PathCombineW(LPWSTR out, LPCWSTR folder, LPCWSTR more);

// ---- Classic dialogs ----------------------------------------------------------------------

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
constexpr DWORD OFN_NONETWORKBUTTON = 0x00020000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_LONGNAMES = 0x00200000;

constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;  // pairs of texts, each ended by a zero, then an empty one
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
static_assert(sizeof(OPENFILENAMEW) == 152);
using LPOPENFILENAMEW = OPENFILENAMEW*;

// The hook of a classic dialog (OFN_ENABLEHOOK, `lpfnHook`).  Before the
// automation driver answers, the dialog is set up as windows: an explorer
// frame ("#32770") holding its OK button (IDOK, "Open" or "Save") and, for
// OFN_EXPLORER, a child dialog that the hook serves.  The hook gets
// WM_INITDIALOG (lParam: the OPENFILENAMEW) and then, explorer style only,
// WM_NOTIFY with CDN_INITDONE; the OK button's text it leaves is the
// request's `okLabel` when it differs from the default.
using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
constexpr UINT CDN_FIRST = 0u - 601u;
constexpr UINT CDN_INITDONE = CDN_FIRST;
struct OFNOTIFYW {
    NMHDR hdr;
    LPOPENFILENAMEW lpOFN;
    LPWSTR pszFile;
};

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
// The reason of the calling thread's last failed classic dialog; 0 after a
// cancel.
DWORD CommDlgExtendedError();

// ---- Item dialogs -------------------------------------------------------------------------

PF_DEFINE_GUID(CLSID_FileOpenDialog, 0xDC1C5A9C, 0xE88A, 0x4DDE, 0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20,
               0xAE, 0xF7);
PF_DEFINE_GUID(CLSID_FileSaveDialog, 0xC0B4E2F3, 0xBA21, 0x4773, 0x8D, 0xBA, 0x33, 0x5E, 0xC9, 0x46,
               0xEB, 0x8B);
PF_DEFINE_GUID(IID_IShellItem, 0x43826D1E, 0xE718, 0x42EE, 0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B,
               0xFE);
PF_DEFINE_GUID(IID_IFileDialog, 0x42F85136, 0xDB7E, 0x439C, 0x85, 0xF1, 0xE4, 0x07, 0x5D, 0x13,
               0x5F, 0xC8);
PF_DEFINE_GUID(IID_IFileOpenDialog, 0xD57C7288, 0xD4AD, 0x4768, 0xBE, 0x02, 0x9D, 0x96, 0x95, 0x32,
               0xD9, 0x60);
PF_DEFINE_GUID(IID_IFileSaveDialog, 0x84BCCD23, 0x5FDE, 0x4CDB, 0xAE, 0xA4, 0xAF, 0x64, 0xB8, 0x3D,
               0x78, 0xAB);

enum SIGDN : LONG { SIGDN_NORMALDISPLAY = 0, SIGDN_FILESYSPATH = static_cast<LONG>(0x80058000) };

// The item dialogs' options: the same bits as the classic flags.
using FILEOPENDIALOGOPTIONS = DWORD;
constexpr DWORD FOS_OVERWRITEPROMPT = OFN_OVERWRITEPROMPT;
constexpr DWORD FOS_NOCHANGEDIR = OFN_NOCHANGEDIR;
constexpr DWORD FOS_PATHMUSTEXIST = OFN_PATHMUSTEXIST;
constexpr DWORD FOS_FILEMUSTEXIST = OFN_FILEMUSTEXIST;

struct COMDLG_FILTERSPEC {
    LPCWSTR pszName;
    LPCWSTR pszSpec;
};

struct IBindCtx;

// One file or folder of the machine.
struct IShellItem : IUnknown {
    // SIGDN_FILESYSPATH: the path in task memory the caller frees.
    virtual HRESULT GetDisplayName(SIGDN kind, LPWSTR* name) = 0;
    virtual HRESULT GetParent(IShellItem** parent) = 0;

  protected:
    ~IShellItem() = default;
};

struct IModalWindow : IUnknown {
    // S_OK when a file was chosen; HRESULT_FROM_WIN32(ERROR_CANCELLED) when
    // the dialog was cancelled (no acceptable answer was left).
    virtual HRESULT Show(HWND owner) = 0;

  protected:
    ~IModalWindow() = default;
};

struct IFileDialog : IModalWindow {
    virtual HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) = 0;
    virtual HRESULT SetOptions(FILEOPENDIALOGOPTIONS options) = 0;
    virtual HRESULT GetOptions(FILEOPENDIALOGOPTIONS* options) = 0;
    virtual HRESULT SetFolder(IShellItem* folder) = 0;
    virtual HRESULT SetFileName(LPCWSTR name) = 0;
    virtual HRESULT SetTitle(LPCWSTR title) = 0;
    // E_UNEXPECTED before a successful Show.
    virtual HRESULT GetResult(IShellItem** item) = 0;
    virtual HRESULT SetDefaultExtension(LPCWSTR extension) = 0;
    // The text of the dialog's OK button in place of its own ("Open",
    // "Save"); E_INVALIDARG for a null text.
    virtual HRESULT SetOkButtonLabel(LPCWSTR text) = 0;

  protected:
    ~IFileDialog() = default;
};

struct IFileOpenDialog : IFileDialog {
  protected:
    ~IFileOpenDialog() = default;
};

struct IFileSaveDialog : IFileDialog {
  protected:
    ~IFileSaveDialog() = default;
};

// The shell item of an existing file or folder of the machine;
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) for one that does not exist,
// E_INVALIDARG for a path the machine cannot have.  Exported by the
// built-in module "Shell32.dll".
HRESULT SHCreateItemFromParsingName(LPCWSTR path, IBindCtx* context, REFIID riid, void** ppv);

// The class objects of the item dialogs (CLSID_FileOpenDialog,
// CLSID_FileSaveDialog; CLASS_E_CLASSNOTAVAILABLE for any other class), and
// the registration of "Shell32.dll".  Installed at start (window_start.cpp).
HRESULT PfFileDialogClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv);
void PfRegisterShellModule();

// ---- The layer's own: answers and records -----------------------------------------------------

// Queues the answer of a next file dialog: a path or bare name, or (with
// `cancel`) the user cancelling it.
void PfAnswerFileDialog(const std::u16string& answer);
void PfCancelNextFileDialog();
void PfForgetFileDialogAnswers();
// How many queued answers no file dialog has taken yet.
std::size_t PfPendingFileDialogAnswers();

struct PfFileDialogRequest {
    bool save = false;
    bool item = false;  // the shell's item dialog, not the classic one
    HWND owner = nullptr;
    std::u16string title;
    std::u16string folder;    // the folder it started in
    std::u16string fileName;  // the name proposed
    std::u16string defaultExtension;
    std::u16string okLabel;  // the OK text set by its caller or its hook; empty: its own
    std::vector<std::pair<std::u16string, std::u16string>> filters;
    DWORD flags = 0;
    std::vector<std::pair<std::u16string, std::string>> refused;  // answer, reason
    std::u16string chosen;                                        // empty when cancelled
};
// The dialogs shown since the last call, oldest first, and forgets them.
std::vector<PfFileDialogRequest> PfTakeFileDialogRequests();

// ---- Colour and font dialogs ------------------------------------------------------------------
//
// As the file dialogs: no window, the next answer queued with
// PfAnswerColorDialog or PfAnswerFontDialog (or a cancel) is taken, checked
// as the dialog checks what a user picks, and the request recorded.  The
// font dialog refuses an empty face, a face longer than LF_FACESIZE - 1
// characters and, with CF_LIMITSIZE, a size outside nSizeMin..nSizeMax (a
// user is told and tries again); a refused answer is recorded with its
// reason and the next one taken, and with no answer left it is cancelled.
// Both answer FALSE with CommDlgExtendedError 0 when cancelled,
// CDERR_STRUCTSIZE for a wrong lStructSize and CDERR_INITIALIZATION for a
// missing colour table or font record; a cancel leaves the caller's
// structure as it was.

constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;
constexpr DWORD CC_PREVENTFULLOPEN = 0x00000004;
constexpr DWORD CC_ANYCOLOR = 0x00000100;

struct CHOOSECOLORW {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF* lpCustColors;  // 16 entries, required
    DWORD Flags;
    LPARAM lCustData;
    void* lpfnHook;
    LPCWSTR lpTemplateName;
};
static_assert(sizeof(CHOOSECOLORW) == 72);
using LPCHOOSECOLORW = CHOOSECOLORW*;

constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_PRINTERFONTS = 0x00000002;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_EFFECTS = 0x00000100;
constexpr DWORD CF_LIMITSIZE = 0x00002000;
constexpr DWORD CF_TTONLY = 0x00040000;

constexpr WORD BOLD_FONTTYPE = 0x0100;
constexpr WORD ITALIC_FONTTYPE = 0x0200;
constexpr WORD REGULAR_FONTTYPE = 0x0400;
constexpr WORD SCREEN_FONTTYPE = 0x2000;

struct CHOOSEFONTW {
    DWORD lStructSize;
    HWND hwndOwner;
    HDC hDC;
    LOGFONTW* lpLogFont;  // required: the chosen font is written here
    INT iPointSize;       // tenths of a point, written
    DWORD Flags;
    COLORREF rgbColors;
    LPARAM lCustData;
    void* lpfnHook;
    LPCWSTR lpTemplateName;
    HINSTANCE hInstance;
    LPWSTR lpszStyle;
    WORD nFontType;
    WORD reserved;
    INT nSizeMin;  // points, with CF_LIMITSIZE
    INT nSizeMax;
};
static_assert(sizeof(CHOOSEFONTW) == 104);
using LPCHOOSEFONTW = CHOOSEFONTW*;

// On OK: rgbResult is the chosen colour.
BOOL ChooseColorW(LPCHOOSECOLORW cc);
// On OK: the face, lfHeight = -MulDiv(points, screen LOGPIXELSY, 72),
// lfWidth 0, lfWeight 700 or 400, lfItalic, iPointSize and nFontType;
// the rest of the font record is kept.
BOOL ChooseFontW(LPCHOOSEFONTW cf);

void PfAnswerColorDialog(COLORREF colour);
void PfCancelNextColorDialog();
void PfAnswerFontDialog(const std::u16string& face, int points, bool bold, bool italic);
void PfCancelNextFontDialog();
// How many queued answers no colour or font dialog has taken yet.
std::size_t PfPendingColorDialogAnswers();
std::size_t PfPendingFontDialogAnswers();

struct PfColorDialogRequest {
    HWND owner = nullptr;
    DWORD flags = 0;
    COLORREF initial = 0;  // rgbResult as given
    COLORREF firstCustom = 0;
    bool chosen = false;
    COLORREF result = 0;
};
struct PfFontDialogRequest {
    HWND owner = nullptr;
    DWORD flags = 0;
    std::u16string initialFace;
    LONG initialHeight = 0;
    INT sizeMin = 0;
    INT sizeMax = 0;
    std::vector<std::string> refused;  // reasons
    bool chosen = false;
    std::u16string face;
    int points = 0;
};
// The dialogs shown since the last call, oldest first, and forgets them.
std::vector<PfColorDialogRequest> PfTakeColorDialogRequests();
std::vector<PfFontDialogRequest> PfTakeFontDialogRequests();
