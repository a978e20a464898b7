// The common file dialogs, answered from the automation's queue and checked
// as the platform's dialogs check what a user types (see commdlg.h).

#include "platform/commdlg.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

#include "com/com_object.h"
#include "platform/automation.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/library.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "ui_internal.h"

namespace {

// Counted in UTF-16 units without a terminator. FullPath tests this limit on its input, which is
// enough for its result too, since it drops or keeps steps but adds none. Choose tests it again
// after it has appended a default extension.
constexpr size_t kMaxPathChars = 32767;
constexpr size_t kMaxNameChars = 255;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// The names the platform keeps for its devices, with or without an
// extension ("CON", "nul.txt", "COM1.kfv"): a file of that name cannot be
// made, and writing to it would reach the device.
bool IsReservedName(const std::u16string& step) {
    // Only the part before the first dot counts, so "nul.tar.gz" gives "nul". Trailing spaces then
    // go, so that "NUL .txt" is caught as well.
    std::u16string base = step.substr(0, step.find(u'.'));
    while (!base.empty() && base.back() == u' ') base.pop_back();
    // Upper-cases ASCII letters only, which is enough because the names compared below are plain
    // ASCII.
    for (char16_t& c : base)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - (u'a' - u'A'));
    if (base == u"CON" || base == u"PRN" || base == u"AUX" || base == u"NUL") return true;
    // Exactly four characters: "COM1" and "lpt9" are reserved, while "COM", "COM0" and "COM10" are
    // ordinary names.
    if (base.size() == 4 && (base.compare(0, 3, u"COM") == 0 || base.compare(0, 3, u"LPT") == 0)) {
        const char16_t n = base[3];
        // The superscript digits one, two and three count as port numbers too, besides 1 to 9.
        return (n >= u'1' && n <= u'9') || n == u'\u00B9' || n == u'\u00B2' || n == u'\u00B3';
    }
    return false;
}

// Why a file-name step cannot be, or empty.
std::string BadStep(const std::u16string& step) {
    if (step.size() > kMaxNameChars) return "a name longer than 255 characters";
    for (char16_t c : step) {
        // The colon is refused here because the drive's colon never gets this far: FullPath cuts
        // off "X:\" first, and Choose passes only answers without a drive. So "a.txt:b" is refused
        // in either form.
        if (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' ||
            c == u'?' || c == u'*') {
            return "a character no file name may hold";
        }
    }
    if (IsReservedName(step)) return "a name the platform keeps for a device";
    return {};
}

// Whether an answer steps up or in place ("..", "."): what is typed stays in
// the dialog's folder tree, or names its folder in full.
bool HasDotStep(const std::u16string& answer) {
    size_t start = 0;
    while (start <= answer.size()) {
        size_t end = start;
        while (end < answer.size() && answer[end] != u'\\' && answer[end] != u'/') ++end;
        const std::u16string step = answer.substr(start, end - start);
        if (step == u".." || step == u".") return true;
        // Steps over the separator. With no separator left, end is the length and start becomes
        // one more, which ends the loop.
        start = end + 1;
    }
    return false;
}

// The character after the prefix must be a slash, so "/m/spool/x" lies within "/m/spool" but
// "/m/spooler" does not. The folder must come without a trailing slash for this to hold.
bool Within(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

// Whether a path lies in the spooler's folders (the driver's folder among
// them), which only the spooler and the driver's installer write: a file
// saved there could take the place of the printer's own files.  Compared as
// host paths, so that case and links inside the machine change nothing.
bool InSpoolerFolders(const std::u16string& path) {
    // Both sides go through the same mapping before they are compared. If either has no host path
    // the answer is false; Choose calls this after FullPath, which has already refused a path
    // without one.
    const std::string spool = PfConfinedHostPath(u"C:\\Windows\\System32\\spool");
    const std::string host = PfConfinedHostPath(path);
    return !spool.empty() && !host.empty() && Within(host, spool);
}

// "X:\a\b" from a full path, with "." and ".." steps taken out; nullopt and
// the reason when the path is not one of the machine's.
std::optional<std::u16string> FullPath(const std::u16string& path, std::string& why) {
    if (path.size() > kMaxPathChars) {
        why = "a path longer than 32,767 characters";
        return std::nullopt;
    }
    // A drive-relative path such as "C:name" fails here, since its third character is not a
    // separator, and so does a path without a drive or an empty one.
    if (path.size() < 3 || !IsDriveLetter(path[0]) || path[1] != u':' || !IsSeparator(path[2])) {
        why = "not a path on one of the machine's drives";
        return std::nullopt;
    }
    std::vector<std::u16string> steps;
    size_t start = 3;
    // Runs while start is at most the length, so the text after the last separator is handled too.
    // After a trailing separator that text is empty and adds no step, and "C:\" yields no steps at
    // all.
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        std::u16string step = path.substr(start, end - start);
        if (step == u"..") {
            // "C:\a\..\b" pops "a" and goes on, but "C:\..\b" has nothing to pop and is refused
            // rather than held at the root.
            if (steps.empty()) {
                why = "a path that climbs above its drive";
                return std::nullopt;
            }
            steps.pop_back();
        } else if (!step.empty() && step != u".") {
            // Each step is checked as it is met, before a later ".." could take it out again, so
            // "C:\nul\..\a" is refused although its result would be harmless to name.
            if (std::string bad = BadStep(step); !bad.empty()) {
                why = bad;
                return std::nullopt;
            }
            steps.push_back(step);
        }
        start = end + 1;
    }
    std::u16string out;
    out += static_cast<char16_t>(path[0] >= u'a' ? path[0] - (u'a' - u'A') : path[0]);
    out += u":\\";
    // The root already ends in a backslash, so only the second and later steps are preceded by
    // one.
    for (size_t i = 0; i < steps.size(); ++i) out += (i ? u"\\" : u"") + steps[i];
    // Inside the machine's drives, and not out of them through a link.
    if (PfHostPath(out).empty() || PfConfinedHostPath(out).empty()) {
        why = "a path outside the machine";
        return std::nullopt;
    }
    return out;
}

DWORD Attributes(const std::u16string& path) { return GetFileAttributesW(path.c_str()); }

// The INVALID_FILE_ATTRIBUTES test must come along with the bit test: that value has all its bits
// set and would otherwise pass for a folder.
bool IsFolder(const std::u16string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::u16string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Keeps the backslash of a root: "C:\a.txt" has its last one at index 2 and gives "C:\", while
// "C:\a\b.txt" has it at 4 and gives "C:\a". Only backslashes are looked for, so the path should
// have come through FullPath.
std::u16string FolderOf(const std::u16string& path) {
    const size_t at = path.find_last_of(u'\\');
    return at == std::u16string::npos ? path : path.substr(0, at == 2 ? 3 : at);
}

// Gives an empty string for a root such as "C:\", which Choose takes as a missing file name.
std::u16string NameOf(const std::u16string& path) {
    const size_t at = path.find_last_of(u'\\');
    return at == std::u16string::npos ? path : path.substr(at + 1);
}

std::u16string CurrentFolder() {
    WCHAR buffer[MAX_PATH] = {};
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, buffer);
    // GetCurrentDirectoryW returns 0 on failure and the size needed when the buffer is too small.
    // In both cases the buffer holds no usable path and the root of C: stands in.
    return n > 0 && n < MAX_PATH ? std::u16string(buffer, n) : u"C:\\";
}

// ---- Answers and records ---------------------------------------------------------------------

struct State {
    std::mutex lock;
    std::deque<std::optional<std::u16string>> answers;  // nullopt: cancel
    std::deque<PfFileDialogRequest> requests;
};
State& Dialogs() {
    static State* state = new State();  // outlives exit-time callers
    return *state;
}

// Two levels of optional keep two cases apart: an empty outer one means the queue held nothing, an
// empty inner one is a queued cancel. A caller must test the outer before it looks at the inner.
std::optional<std::optional<std::u16string>> NextAnswer() {
    State& s = Dialogs();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.answers.empty()) return std::nullopt;
    auto answer = s.answers.front();
    s.answers.pop_front();
    return answer;
}

void Record(const PfFileDialogRequest& request) {
    State& s = Dialogs();
    std::lock_guard<std::mutex> guard(s.lock);
    // The oldest records go first once there are more than 1000, so a run that never collects them
    // does not grow without end.
    s.requests.push_back(request);
    while (s.requests.size() > 1000) s.requests.pop_front();
}

constexpr char kDeclinedReplace[] = "the user would not replace the file";

// Takes answers until one is acceptable; empty when the dialog ends
// cancelled.  The request gets what was refused and what was chosen.
std::u16string Choose(PfFileDialogRequest& request) {
    std::u16string folder = request.folder;
    std::string ignored;
    // An initial folder that is empty, malformed or not there is replaced by the current folder
    // without an error. The request then shows the folder really used.
    if (auto full = FullPath(folder, ignored); full && IsFolder(*full)) {
        folder = *full;
    } else {
        folder = CurrentFolder();
    }
    request.folder = folder;
    for (;;) {
        // The queue's lock is held only inside NextAnswer, so it is free while the checks, the
        // message box and the failure report below run.
        auto next = NextAnswer();
        if (!next || !*next) break;  // no answer left, or the user cancelled
        const std::u16string answer = **next;
        std::string why;
        std::u16string path;
        const bool hasSeparator =
            std::any_of(answer.begin(), answer.end(), [](char16_t c) { return IsSeparator(c); });
        // Only the drive prefix is tested here. "C:name" counts as having a drive and is refused
        // later by FullPath, while "sub\name" is refused below at once.
        const bool hasDrive = answer.size() >= 2 && IsDriveLetter(answer[0]) && answer[1] == u':';
        if (answer.empty()) {
            why = "an empty name";
        } else if (!hasDrive && hasSeparator) {
            why = "a name with a folder part but no drive";
        } else if (!hasDrive) {
            why = BadStep(answer);
            // The folder ends in a backslash only when it is a root: "C:\" and "a.txt" join to
            // "C:\a.txt", "C:\docs" and "a.txt" to "C:\docs\a.txt".
            if (why.empty()) path = folder + (folder.back() == u'\\' ? u"" : u"\\") + answer;
        } else {
            path = answer;
        }
        if (why.empty()) {
            auto full = FullPath(path, why);
            if (full) path = *full;
        }
        if (why.empty() && HasDotStep(answer)) why = "a path that steps out of its folder";
        if (why.empty() && NameOf(path).empty()) why = "no file name";
        // Comes before the tests on the disk, so those look at the final name: with "txt" as the
        // extension, "report" is tested as "report.txt" even if a folder "report" exists. A name
        // with a dot anywhere is left alone, so "report.v2" gains nothing.
        if (why.empty() && !request.defaultExtension.empty() &&
            NameOf(path).find(u'.') == std::u16string::npos) {
            path += u"." + request.defaultExtension;
            if (path.size() > kMaxPathChars || NameOf(path).size() > kMaxNameChars) {
                why = "a name longer than 255 characters";
            }
        }
        if (why.empty() && IsFolder(path)) why = "a folder, not a file";
        // Applies to saving only; a file in those folders can still be chosen for opening.
        if (why.empty() && request.save && InSpoolerFolders(path))
            why = "a file in the printer driver's or the spooler's folders";
        // The two must-exist checks follow the caller's flags, so a dialog without
        // OFN_PATHMUSTEXIST can return a path whose folder is yet to be made.
        if (why.empty() && (request.flags & OFN_PATHMUSTEXIST) != 0 && !IsFolder(FolderOf(path))) {
            why = "the folder does not exist";
        }
        if (why.empty() && (request.flags & OFN_FILEMUSTEXIST) != 0 && !IsFile(path)) {
            why = "the file does not exist";
        }
        // Asked last, so that the replace question appears only for an answer that has passed
        // every other check. Anything but IDYES refuses this answer and lets the next one in the
        // queue be tried.
        if (why.empty() && request.save && (request.flags & OFN_OVERWRITEPROMPT) != 0 &&
            IsFile(path)) {
            const std::u16string text =
                NameOf(path) + u" already exists.\nDo you want to replace it?";
            const std::u16string caption = request.title.empty() ? u"Save As" : request.title;
            if (MessageBoxW(request.owner, text.c_str(), caption.c_str(),
                            MB_YESNO | MB_ICONWARNING) != IDYES) {
                why = kDeclinedReplace;
            }
        }
        if (why.empty()) {
            request.chosen = path;
            return path;
        }
        // The answer is stored as it was queued, not as the completed path, beside the first
        // reason found. The loop then goes on to the next answer.
        request.refused.emplace_back(answer, why);
        // A script answers for its user: an answer the dialog refuses is a
        // failed step (a declined replacement is the user's own choice).
        if (why != kDeclinedReplace) {
            std::string shown = pfwin::Utf8(answer.substr(0, 80));
            if (answer.size() > 80) shown += "...";
            pfui::Fail("the file dialog refused \"" + shown + "\": " + why);
        }
    }
    return {};
}

// ---- Classic dialogs ---------------------------------------------------------------------------

thread_local DWORD tExtendedError = 0;

// The pairs of a filter string, within a sane bound.
std::vector<std::pair<std::u16string, std::u16string>> ReadFilters(LPCWSTR filter) {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    if (filter == nullptr) return out;
    const WCHAR* p = filter;
    for (int i = 0; i < 1024 && *p != 0; ++i) {
        std::u16string name(p);
        // Moves past the text and its terminator to the next text in the run.
        p += name.size() + 1;
        std::u16string spec(p);
        p += spec.size() + 1;
        out.emplace_back(std::move(name), std::move(spec));
        if (spec.empty()) break;
    }
    return out;
}

// Runs the caller's hook over the dialog's windows, as the dialog starts,
// and keeps the OK text it leaves.  False when the windows cannot be made.
bool RunClassicHook(LPOPENFILENAMEW ofn, bool save, PfFileDialogRequest& request) {
    auto hook = reinterpret_cast<LPOFNHOOKPROC>(ofn->lpfnHook);
    const char16_t* defaultLabel = save ? u"Save" : u"Open";
    HWND frame = CreateWindowExW(0, u"#32770", request.title.c_str(), WS_POPUP, 0, 0, 400, 300,
                                 ofn->hwndOwner, nullptr, nullptr, nullptr);
    if (frame == nullptr) return false;
    HWND ok = CreateWindowExW(0, u"Button", defaultLabel, WS_CHILD | BS_DEFPUSHBUTTON, 300, 260, 80,
                              24, frame, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDOK)),
                              nullptr, nullptr);
    const bool explorer = (ofn->Flags & OFN_EXPLORER) != 0;
    // An Explorer-style hook is given a child of the dialog and reaches the dialog itself through
    // GetParent, so it needs a window of its own. An old-style hook gets the frame directly.
    HWND child = explorer ? CreateWindowExW(0, u"#32770", u"", WS_CHILD, 0, 0, 400, 250, frame,
                                            nullptr, nullptr, nullptr)
                          : frame;
    if (ok == nullptr || child == nullptr) {
        // Destroying the frame takes its child windows with it, so whichever of the two was made
        // needs no cleanup of its own.
        DestroyWindow(frame);
        return false;
    }
    hook(child, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ofn));
    // The hook has just run and may have destroyed windows, so each one is tested with IsWindow
    // before it is used again.
    if (explorer && IsWindow(child)) {
        OFNOTIFYW notify{};
        notify.hdr.hwndFrom = frame;
        notify.hdr.code = CDN_INITDONE;
        notify.lpOFN = ofn;
        notify.pszFile = ofn->lpstrFile;
        hook(child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
    }
    WCHAR label[256] = {};
    if (IsWindow(ok)) GetWindowTextW(ok, label, 256);
    // Only a label that differs from the default is recorded, so an empty okLabel means the hook
    // left the button alone. Text beyond 255 characters is cut off by the buffer.
    if (std::u16string(label) != defaultLabel) request.okLabel = label;
    if (IsWindow(frame)) DestroyWindow(frame);
    return true;
}

// Checks the structure, copies it into a request, runs the hook, lets Choose find a path and
// writes it back. Only success fills in the path, offsets and title; of the failures, a buffer
// that is too small changes lpstrFile, and only its first character.
BOOL ClassicDialog(LPOPENFILENAMEW ofn, bool save) {
    // Cleared at the start, so an error from an earlier call on this thread cannot be taken for
    // the outcome of this one.
    tExtendedError = 0;
    if (ofn == nullptr || ofn->lStructSize != sizeof(OPENFILENAMEW)) {
        tExtendedError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) {
        tExtendedError = CDERR_INITIALIZATION;
        return FALSE;
    }
    PfFileDialogRequest request;
    request.save = save;
    request.owner = ofn->hwndOwner;
    if (ofn->lpstrTitle != nullptr) request.title = ofn->lpstrTitle;
    if (ofn->lpstrInitialDir != nullptr) request.folder = ofn->lpstrInitialDir;
    if (ofn->lpstrDefExt != nullptr) request.defaultExtension = ofn->lpstrDefExt;
    // The proposed name, within its buffer.
    size_t proposed = 0;
    while (proposed < ofn->nMaxFile && ofn->lpstrFile[proposed] != 0) ++proposed;
    // The length was counted up to nMaxFile, so a buffer without a terminator is not read past its
    // end.
    request.fileName.assign(ofn->lpstrFile, proposed);
    request.filters = ReadFilters(ofn->lpstrFilter);
    request.flags = ofn->Flags;
    // The request has been filled by now, so changes the hook makes to the structure's title,
    // flags or folder do not reach Choose. The output fields are read afterwards and do take
    // effect. If the windows cannot be made, the call ends without a record.
    if ((ofn->Flags & OFN_ENABLEHOOK) != 0 && ofn->lpfnHook != nullptr &&
        !RunClassicHook(ofn, save, request)) {
        tExtendedError = CDERR_INITIALIZATION;
        return FALSE;
    }
    const std::u16string path = Choose(request);
    // Recorded before the result is looked at, so cancelled dialogs and those whose buffer proves
    // too small leave a record too.
    Record(request);
    if (path.empty()) return FALSE;  // cancelled: CommDlgExtendedError 0
    // The terminator needs room as well: a path of 13 characters needs nMaxFile to be at least 14.
    if (path.size() + 1 > ofn->nMaxFile) {
        // The size needed, as the platform reports it, in the buffer's first
        // character.
        if (ofn->nMaxFile >= 1) ofn->lpstrFile[0] = static_cast<WCHAR>(path.size() + 1);
        tExtendedError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::copy(path.begin(), path.end(), ofn->lpstrFile);
    ofn->lpstrFile[path.size()] = 0;
    const std::u16string name = NameOf(path);
    // Offsets count characters from the start of the path. For "C:\docs\a.txt", 13 characters with
    // a name of 5, the file offset is 8; the dot is at 1 in the name, so the extension offset is 8
    // + 1 + 1 = 10. Without a dot the extension offset points at the terminator.
    ofn->nFileOffset = static_cast<WORD>(path.size() - name.size());
    const size_t dot = name.find_last_of(u'.');
    ofn->nFileExtension =
        static_cast<WORD>(dot == std::u16string::npos ? path.size() : ofn->nFileOffset + dot + 1);
    if (ofn->lpstrFileTitle != nullptr && ofn->nMaxFileTitle > 0) {
        // A title buffer that is too small gets a shortened name, not an error: with room for 8, a
        // name of 10 characters is cut to 7 and the terminator.
        const size_t n = std::min<size_t>(name.size(), ofn->nMaxFileTitle - 1);
        std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), ofn->lpstrFileTitle);
        ofn->lpstrFileTitle[n] = 0;
    }
    return TRUE;
}

// ---- Item dialogs ------------------------------------------------------------------------------

// A private interface that hands an item's own object back, so a folder
// given to SetFolder is known to be one of ours.
PF_DEFINE_GUID(IID_PfShellItemSelf, 0x7A31C0DE, 0x44B2, 0x4E5F, 0x9C, 0x10, 0x2B, 0x6E, 0x81, 0x3F,
               0x55, 0x02);

// An immutable item holding a path in the form FullPath gives. SHCreateItemFromParsingName makes
// one from a caller's path, GetParent and FileDialog::GetResult make others from paths already
// checked.
class ShellItem final : public pfcom::ComObject<IShellItem> {
  public:
    explicit ShellItem(std::u16string path) : path_(std::move(path)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // The pointer handed out is a ShellItem, not an IShellItem, so whoever asks with this id
        // must cast the void pointer back to exactly ShellItem, as SetFolder does, and must not
        // release it.
        if (ppv != nullptr && IsEqualIID(riid, IID_PfShellItemSelf)) {
            *ppv = this;  // no reference: the caller holds the item
            return S_OK;
        }
        return Serve(riid, ppv, IsEqualIID(riid, IID_IShellItem));
    }
    HRESULT GetDisplayName(SIGDN kind, LPWSTR* name) override {
        if (name == nullptr) return E_INVALIDARG;
        *name = nullptr;
        // Every kind other than SIGDN_FILESYSPATH gives the last step of the path alone, which is
        // empty for a drive's root.
        const std::u16string text = kind == SIGDN_FILESYSPATH ? path_ : NameOf(path_);
        // The text comes from the COM task allocator because ownership passes to the caller, who
        // frees it with CoTaskMemFree.
        auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
        if (out == nullptr) return E_OUTOFMEMORY;
        std::copy(text.begin(), text.end(), out);
        out[text.size()] = 0;
        *name = out;
        return S_OK;
    }
    HRESULT GetParent(IShellItem** parent) override {
        if (parent == nullptr) return E_INVALIDARG;
        *parent = nullptr;
        // Three characters is a bare root such as "C:\", which has no parent.
        if (path_.size() <= 3) return E_FAIL;
        *parent = new (std::nothrow) ShellItem(FolderOf(path_));
        return *parent == nullptr ? E_OUTOFMEMORY : S_OK;
    }
    const std::u16string& Path() const { return path_; }

  private:
    // Private, so that outside code cannot delete an item or place one on the stack; its life is
    // governed by its reference count.
    ~ShellItem() override = default;
    std::u16string path_;
};

template <typename I>
class FileDialog final : public pfcom::ComObject<I> {
  public:
    explicit FileDialog(bool save) : save_(save) {
        // The FOS_ options have the same bit values as the OFN_ flags of the same names, which is
        // why Choose can test request.flags with the OFN_ names for both families.
        options_ = save ? (FOS_OVERWRITEPROMPT | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR)
                        : (FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR);
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        const IID& own = save_ ? IID_IFileSaveDialog : IID_IFileOpenDialog;
        return this->Serve(riid, ppv, IsEqualIID(riid, IID_IFileDialog) || IsEqualIID(riid, own));
    }
    // Copies the settings into a fresh request each time, so the dialog can be shown again. The
    // path is kept for GetResult; a cancel is reported as HRESULT_FROM_WIN32(ERROR_CANCELLED),
    // which callers can tell from a real failure.
    HRESULT Show(HWND owner) override {
        PfFileDialogRequest request;
        request.save = save_;
        request.item = true;
        request.owner = owner;
        request.title = title_;
        request.folder = folder_;
        request.fileName = fileName_;
        request.defaultExtension = extension_;
        request.okLabel = okLabel_;
        request.filters = types_;
        request.flags = options_;
        const std::u16string path = Choose(request);
        Record(request);
        if (path.empty()) return HRESULT_FROM_WIN32(ERROR_CANCELLED);
        result_ = path;
        return S_OK;
    }
    HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) override {
        if (count > 0 && types == nullptr) return E_INVALIDARG;
        // Tests whether the list has entries, so a first call with a count of zero does not use up
        // the one chance.
        if (!types_.empty()) return E_UNEXPECTED;  // once per dialog, as the platform allows
        for (UINT i = 0; i < count; ++i) {
            if (types[i].pszName == nullptr || types[i].pszSpec == nullptr) return E_INVALIDARG;
            types_.emplace_back(types[i].pszName, types[i].pszSpec);
        }
        return S_OK;
    }
    HRESULT SetOptions(FILEOPENDIALOGOPTIONS options) override {
        // Replaces the whole set, defaults included. A caller who wants to add one option should
        // read the present ones with GetOptions first, or the overwrite prompt and the must-exist
        // checks are lost.
        options_ = options;
        return S_OK;
    }
    HRESULT GetOptions(FILEOPENDIALOGOPTIONS* options) override {
        if (options == nullptr) return E_INVALIDARG;
        *options = options_;
        return S_OK;
    }
    HRESULT SetFolder(IShellItem* folder) override {
        void* self = nullptr;
        // A foreign implementation of IShellItem does not know the private id and fails here, so
        // the cast below is reached only for a ShellItem.
        if (folder == nullptr || FAILED(folder->QueryInterface(IID_PfShellItemSelf, &self))) {
            return E_INVALIDARG;
        }
        // Copies the path, so the item need not outlive this call. Whether it names a folder is
        // looked at only when Choose runs.
        folder_ = static_cast<ShellItem*>(self)->Path();
        return S_OK;
    }
    HRESULT SetFileName(LPCWSTR name) override {
        if (name == nullptr) return E_INVALIDARG;
        fileName_ = name;
        return S_OK;
    }
    HRESULT SetTitle(LPCWSTR title) override {
        if (title == nullptr) return E_INVALIDARG;
        title_ = title;
        return S_OK;
    }
    HRESULT GetResult(IShellItem** item) override {
        if (item == nullptr) return E_INVALIDARG;
        *item = nullptr;
        // Empty until a Show has succeeded, so asking earlier is an error rather than an item
        // without a path.
        if (result_.empty()) return E_UNEXPECTED;
        *item = new (std::nothrow) ShellItem(result_);
        return *item == nullptr ? E_OUTOFMEMORY : S_OK;
    }
    HRESULT SetDefaultExtension(LPCWSTR extension) override {
        if (extension == nullptr) return E_INVALIDARG;
        extension_ = extension;
        // Choose puts in the dot itself; without this, ".txt" would turn "a" into "a..txt". One
        // leading dot is removed.
        if (!extension_.empty() && extension_[0] == u'.') extension_.erase(0, 1);
        return S_OK;
    }
    HRESULT SetOkButtonLabel(LPCWSTR text) override {
        if (text == nullptr) return E_INVALIDARG;
        okLabel_ = text;
        return S_OK;
    }

  private:
    ~FileDialog() override = default;
    bool save_;
    DWORD options_ = 0;
    std::u16string title_;
    std::u16string folder_;
    std::u16string fileName_;
    std::u16string extension_;
    std::u16string okLabel_;
    std::u16string result_;
    std::vector<std::pair<std::u16string, std::u16string>> types_;
};

IUnknown* MakeOpenDialog() {
    // The cast goes through the dialog's own interface to reach IUnknown. When memory runs out the
    // null pointer passes through it unchanged.
    return static_cast<IFileOpenDialog*>(new (std::nothrow) FileDialog<IFileOpenDialog>(false));
}

IUnknown* MakeSaveDialog() {
    return static_cast<IFileSaveDialog*>(new (std::nothrow) FileDialog<IFileSaveDialog>(true));
}

}  // namespace

// ---- Exported functions --------------------------------------------------------------------

namespace {

// A path as the file functions read it: a relative one from the current
// folder.
std::optional<std::u16string> Resolved(LPCWSTR path) {
    std::u16string text = path;
    if (text.empty()) return std::nullopt;
    if (!(text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == u':')) {
        const std::u16string current = CurrentFolder();
        // With "D:\work" as the current folder, "\tmp" takes only the drive and gives "D:\tmp",
        // while "tmp" gives "D:\work\tmp".
        text = IsSeparator(text[0]) ? current.substr(0, 2) + text
                                    : current + (current.back() == u'\\' ? u"" : u"\\") + text;
    }
    std::string why;
    return FullPath(text, why);
}

}  // namespace

BOOL PathIsDirectoryW(LPCWSTR path) {
    if (path == nullptr) return FALSE;
    auto full = Resolved(path);
    return full && IsFolder(*full) ? TRUE : FALSE;
}

BOOL PathFileExistsW(LPCWSTR path) {
    if (path == nullptr) return FALSE;
    auto full = Resolved(path);
    // Any attributes will do, so folders count as existing here as well as files.
    return full && Attributes(*full) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

// Joins as text without looking at the disk. The output buffer must have room for MAX_PATH
// characters, since no size is passed in. A null folder or addition counts as empty.
LPWSTR PathCombineW(LPWSTR out, LPCWSTR folder, LPCWSTR more) {
    if (out == nullptr) return nullptr;
    out[0] = 0;
    std::u16string a = folder != nullptr ? folder : u"";
    std::u16string b = more != nullptr ? more : u"";
    std::u16string joined;
    // An addition with a drive replaces the folder altogether. One that starts with a separator
    // keeps just the folder's drive: "C:\a" and "\b" give "C:\b".
    if (b.size() >= 2 && b[1] == u':') {
        joined = b;
    } else if (!b.empty() && IsSeparator(b[0]) && a.size() >= 2 && a[1] == u':') {
        joined = a.substr(0, 2) + b;
    } else if (a.empty()) {
        joined = b;
    } else if (b.empty()) {
        joined = a;
    } else {
        joined = a + (IsSeparator(a.back()) ? u"" : u"\\") + b;
    }
    // "." and ".." steps out; a path that climbs above its start keeps the
    // rest as it is.
    std::u16string prefix;
    size_t start = 0;
    if (joined.size() >= 3 && joined[1] == u':' && IsSeparator(joined[2])) {
        // The root is set apart from the steps, so that a ".." cannot remove the drive.
        prefix = joined.substr(0, 2) + u"\\";
        start = 3;
    }
    std::vector<std::u16string> steps;
    while (start <= joined.size()) {
        size_t end = start;
        while (end < joined.size() && !IsSeparator(joined[end])) ++end;
        std::u16string step = joined.substr(start, end - start);
        // A ".." removes the step before it unless that is itself a kept "..", so "a\..\..\b" ends
        // as "..\b": the first removes "a", the second finds nothing to remove and stays.
        if (step == u".." && !steps.empty() && steps.back() != u"..") {
            // Empty steps in the middle are dropped, which folds doubled separators, but an empty
            // last step is kept. That is what preserves a trailing backslash: "C:\a\" stays as it
            // is.
            steps.pop_back();
        } else if (step != u"." && !(step.empty() && end < joined.size())) {
            steps.push_back(step);
        }
        start = end + 1;
    }
    std::u16string result = prefix;
    for (size_t i = 0; i < steps.size(); ++i) result += (i ? u"\\" : u"") + steps[i];
    // The length includes the terminator, so the longest result is MAX_PATH - 1 characters. A
    // longer one leaves the buffer as the empty string set at the start.
    if (result.size() + 1 > MAX_PATH) return nullptr;
    std::copy(result.begin(), result.end(), out);
    out[result.size()] = 0;
    return out;
}

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return ClassicDialog(ofn, false); }

BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return ClassicDialog(ofn, true); }

DWORD CommDlgExtendedError() { return tExtendedError; }

HRESULT SHCreateItemFromParsingName(LPCWSTR path, IBindCtx*, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (path == nullptr) return E_INVALIDARG;
    std::string why;
    // The path must be a full one with a drive; unlike PathFileExistsW, this does not complete a
    // relative path from the current folder. The item keeps the normalised form.
    auto full = FullPath(path, why);
    if (!full) return E_INVALIDARG;
    if (Attributes(*full) == INVALID_FILE_ATTRIBUTES)
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // The private id stays inside the layer.
    if (IsEqualIID(riid, IID_PfShellItemSelf)) return E_NOINTERFACE;
    return pfcom::HandOut(new (std::nothrow) ShellItem(*full), riid, ppv);
}

namespace {
// Declared ahead because PfForgetFileDialogAnswers needs it before its definition further down.
// Unnamed namespaces in one file are the same namespace, so both name one function.
void ForgetChooserAnswers();
}  // namespace

void PfAnswerFileDialog(const std::u16string& answer) {
    State& s = Dialogs();
    std::lock_guard<std::mutex> guard(s.lock);
    s.answers.emplace_back(answer);
}

void PfCancelNextFileDialog() {
    State& s = Dialogs();
    std::lock_guard<std::mutex> guard(s.lock);
    // Queues an entry that holds no text. It takes its turn like any answer, so answers queued
    // before it are tried first.
    s.answers.emplace_back(std::nullopt);
}

std::size_t PfPendingFileDialogAnswers() {
    State& s = Dialogs();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.answers.size();
}

void PfForgetFileDialogAnswers() {
    {
        // The inner block frees this lock before the choosers' lock is taken, so the two are never
        // held together here. Only the answers go; the recorded requests stay until they are
        // taken.
        State& s = Dialogs();
        std::lock_guard<std::mutex> guard(s.lock);
        s.answers.clear();
    }
    // The colour and font dialogs' answers go with them.
    ForgetChooserAnswers();
}

std::vector<PfFileDialogRequest> PfTakeFileDialogRequests() {
    State& s = Dialogs();
    std::lock_guard<std::mutex> guard(s.lock);
    // Copying and clearing happen under one lock, so a request recorded by another thread lands
    // either in this result or in the next one, not in neither.
    std::vector<PfFileDialogRequest> out(s.requests.begin(), s.requests.end());
    s.requests.clear();
    return out;
}

// Gives out a class object for the two file dialogs, which makes dialogs through MakeSaveDialog or
// MakeOpenDialog. For another class the output is null and the code tells the caller that it is
// not served here.
HRESULT PfFileDialogClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualCLSID(clsid, CLSID_FileSaveDialog)) {
        return pfcom::ServeClassObject(&MakeSaveDialog, riid, ppv);
    }
    if (IsEqualCLSID(clsid, CLSID_FileOpenDialog)) {
        return pfcom::ServeClassObject(&MakeOpenDialog, riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

void PfRegisterShellModule() {
    PfRegisterBuiltinModule(
        u"SHELL32",
        {{"SHCreateItemFromParsingName", reinterpret_cast<FARPROC>(&SHCreateItemFromParsingName)}});
}

// ---- Colour and font dialogs ------------------------------------------------------------------

namespace {

struct FontAnswer {
    std::u16string face;
    int points = 0;
    bool bold = false;
    bool italic = false;
};

// The counterpart of State for the colour and font dialogs, with a lock of its own. Each kind of
// dialog has its own answers and records, so a queued font answer cannot be taken by a colour
// dialog.
struct ChooserState {
    std::mutex lock;
    std::deque<std::optional<COLORREF>> colours;  // nullopt: cancel
    std::deque<std::optional<FontAnswer>> fonts;
    std::deque<PfColorDialogRequest> colourRequests;
    std::deque<PfFontDialogRequest> fontRequests;
};
ChooserState& Choosers() {
    static ChooserState* state = new ChooserState();  // outlives exit-time callers
    return *state;
}

// The same two-level result as NextAnswer. It takes no lock itself, so the caller must hold the
// one that guards the queue; the same goes for Keep.
template <typename T>
std::optional<std::optional<T>> TakeFront(std::deque<std::optional<T>>& queue) {
    if (queue.empty()) return std::nullopt;
    auto front = queue.front();
    queue.pop_front();
    return front;
}

template <typename T>
void Keep(std::deque<T>& records, const T& record) {
    records.push_back(record);
    while (records.size() > 1000) records.pop_front();
}

int ScreenPixelsPerInchY() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // Falls back to 96, the usual screen resolution, so that a screen without a usable value does
    // not turn every font height into zero.
    return dpi > 0 ? dpi : 96;
}

// Why the font dialog would not take the answer; empty when it does.
std::string RefusalOf(const FontAnswer& answer, const CHOOSEFONTW& cf) {
    if (answer.face.empty()) return "no face name";
    // LF_FACESIZE counts the terminator, so a name must be at least one character shorter.
    // ChooseFontW relies on this when it copies the name without a length check.
    if (answer.face.size() >= static_cast<size_t>(LF_FACESIZE)) return "face name too long";
    if (answer.points <= 0) return "size not positive";
    // The caller's limits count only with CF_LIMITSIZE, and both ends are allowed: with 8 to 72,
    // both 8 and 72 pass and 73 is refused.
    if ((cf.Flags & CF_LIMITSIZE) != 0 &&
        (answer.points < cf.nSizeMin || answer.points > cf.nSizeMax))
        return "size outside " + std::to_string(cf.nSizeMin) + ".." + std::to_string(cf.nSizeMax);
    return {};
}

// Stops at the array's end, so a name that fills it without a terminator is still read correctly.
std::u16string FaceOf(const LOGFONTW& font) {
    size_t n = 0;
    while (n < static_cast<size_t>(LF_FACESIZE) && font.lfFaceName[n] != 0) ++n;
    return std::u16string(font.lfFaceName, n);
}

void ForgetChooserAnswers() {
    ChooserState& s = Choosers();
    std::lock_guard<std::mutex> guard(s.lock);
    s.colours.clear();
    s.fonts.clear();
}

}  // namespace

BOOL ChooseColorW(LPCHOOSECOLORW cc) {
    if (cc == nullptr || cc->lStructSize != sizeof(CHOOSECOLORW)) {
        tExtendedError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (cc->lpCustColors == nullptr) {
        tExtendedError = CDERR_INITIALIZATION;
        return FALSE;
    }
    tExtendedError = 0;
    PfColorDialogRequest request;
    request.owner = cc->hwndOwner;
    request.flags = cc->Flags;
    request.initial = cc->rgbResult;
    // Reads the first custom colour, which is why a null array is refused above.
    request.firstCustom = cc->lpCustColors[0];
    ChooserState& s = Choosers();
    std::lock_guard<std::mutex> guard(s.lock);
    auto next = TakeFront(s.colours);
    // A queued cancel and an empty queue both end here as a cancel: rgbResult keeps the caller's
    // value, the extended error stays 0 and the request is still recorded.
    if (next && *next) {
        request.chosen = true;
        // Keeps the three colour bytes and clears the top one, so 0xFF102030 is returned as
        // 0x00102030.
        request.result = **next & 0x00FFFFFF;
        cc->rgbResult = request.result;
    }
    Keep(s.colourRequests, request);
    return request.chosen ? TRUE : FALSE;
}

BOOL ChooseFontW(LPCHOOSEFONTW cf) {
    if (cf == nullptr || cf->lStructSize != sizeof(CHOOSEFONTW)) {
        tExtendedError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (cf->lpLogFont == nullptr ||
        ((cf->Flags & CF_LIMITSIZE) != 0 && cf->nSizeMin > cf->nSizeMax)) {
        tExtendedError = CDERR_INITIALIZATION;
        return FALSE;
    }
    tExtendedError = 0;
    PfFontDialogRequest request;
    request.owner = cf->hwndOwner;
    request.flags = cf->Flags;
    request.sizeMin = cf->nSizeMin;
    request.sizeMax = cf->nSizeMax;
    // The caller's font is read only when this flag says that it has been filled in; otherwise its
    // contents may be undefined.
    if ((cf->Flags & CF_INITTOLOGFONTSTRUCT) != 0) {
        request.initialFace = FaceOf(*cf->lpLogFont);
        request.initialHeight = cf->lpLogFont->lfHeight;
    }
    std::optional<FontAnswer> chosen;
    {
        ChooserState& s = Choosers();
        // Held while answers are taken and checked, then released at the end of the block, because
        // the same lock is taken again below to store the record and a std::mutex cannot be locked
        // twice by one thread.
        std::lock_guard<std::mutex> guard(s.lock);
        for (;;) {
            auto next = TakeFront(s.fonts);
            if (!next || !*next) break;  // nothing left, or the user cancelled
            const std::string why = RefusalOf(**next, *cf);
            if (why.empty()) {
                chosen = **next;
                break;
            }
            // A refused answer is noted and the next one tried, as in Choose, but here the reason
            // goes only into the request and no failure is reported.
            request.refused.push_back(why);
        }
    }
    if (chosen) {
        LOGFONTW& font = *cf->lpLogFont;
        // Clearing the whole array first supplies the terminator, since RefusalOf has made sure
        // the name is shorter than the array. Fields not set below, such as the character set and
        // underline, keep the caller's values.
        std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
        std::copy(chosen->face.begin(), chosen->face.end(), font.lfFaceName);
        // A point is 1/72 inch, so 12 points at 96 pixels per inch give 12 * 96 / 72 = 16, stored
        // as -16. The minus sign asks for that character height without the internal leading.
        font.lfHeight = -MulDiv(chosen->points, ScreenPixelsPerInchY(), 72);
        font.lfWidth = 0;
        font.lfWeight = chosen->bold ? 700 : FW_NORMAL;
        font.lfItalic = chosen->italic ? 1 : 0;
        // In tenths of a point: 12 points are stored as 120.
        cf->iPointSize = chosen->points * 10;
        // Bold and italic can both be set, while the regular bit appears only when neither is.
        cf->nFontType =
            static_cast<WORD>(SCREEN_FONTTYPE | (chosen->bold ? BOLD_FONTTYPE : 0) |
                              (chosen->italic ? ITALIC_FONTTYPE : 0) |
                              (!chosen->bold && !chosen->italic ? REGULAR_FONTTYPE : 0));
        request.chosen = true;
        request.face = chosen->face;
        request.points = chosen->points;
    }
    ChooserState& s = Choosers();
    std::lock_guard<std::mutex> guard(s.lock);
    // Reached for a cancel as well, so the record shows the refused answers even when no font was
    // chosen.
    Keep(s.fontRequests, request);
    return request.chosen ? TRUE : FALSE;
}

void PfAnswerColorDialog(COLORREF colour) {
    ChooserState& s = Choosers();
    std::lock_guard<std::mutex> guard(s.lock);
    s.colours.emplace_back(colour);
}

void PfCancelNextColorDialog() {
    ChooserState& s = Choosers();
    std::lock_guard<std::mutex> guard(s.lock);
    s.colours.emplace_back(std::nullopt);
}

void PfAnswerFontDialog(const std::u16string& face, int points, bool bold, bool italic) {
    ChooserState& s = Choosers();
    std::lock_guard<std::mutex> guard(s.lock);
    // Queued without any check. The size limits belong to the caller's structure, so an answer can
    // be judged only when ChooseFontW takes it.
    s.fonts.emplace_back(FontAnswer{face, points, bold, italic});
}

void PfCancelNextFontDialog() {
    ChooserState& s = Choosers();
    std::lock_guard<std::mutex> guard(s.lock);
    s.fonts.emplace_back(std::nullopt);
}

std::size_t PfPendingColorDialogAnswers() {
    ChooserState& s = Choosers();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.colours.size();
}

std::size_t PfPendingFontDialogAnswers() {
    ChooserState& s = Choosers();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.fonts.size();
}

std::vector<PfColorDialogRequest> PfTakeColorDialogRequests() {
    ChooserState& s = Choosers();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<PfColorDialogRequest> out(s.colourRequests.begin(), s.colourRequests.end());
    s.colourRequests.clear();
    return out;
}

std::vector<PfFontDialogRequest> PfTakeFontDialogRequests() {
    ChooserState& s = Choosers();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<PfFontDialogRequest> out(s.fontRequests.begin(), s.fontRequests.end());
    s.fontRequests.clear();
    return out;
}
