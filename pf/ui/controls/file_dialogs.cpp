/*
 * Runs the file pickers: the caller's settings go into either the shell's item dialog or the
 * classic common dialog, and the path the user chooses comes back split into folder and file name.
 * Show takes the branch by platform version. Both branches work on a copy of the initial folder,
 * which EnsureFolder may create or replace, so the object's own setting stays as given. On a
 * cancel or a failed setup the caller's folder and file name keep their old contents. The item
 * dialogs need COM initialized on the calling thread.
 */
#include "ui/controls/file_dialogs.h"

#include <cstring>
#include <memory>
#include <vector>

#include "framework/base/system/system_info.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/library.h"

namespace Zqpf {

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// When the buffer is too small the call returns the length it needs, which is not below MAX_PATH,
// and on an error it returns 0. Both cases give an empty text here.
std::u16string CurrentFolder() {
    WCHAR buffer[MAX_PATH] = {};
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, buffer);
    return n > 0 && n < MAX_PATH ? std::u16string(buffer, n) : std::u16string();
}

// Copies a text into a 260-character buffer; false when it does not fit.
bool CopyInto(const std::u16string& text, WCHAR* out, size_t size) {
    // The extra character is the terminating zero, so 259 characters are the longest text for a
    // 260-character buffer. On false the buffer is untouched.
    if (text.size() + 1 > size) return false;
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return true;
}

// Creates each missing level of the folder, the outer ones first; false at
// the first level that cannot be made.
bool CreateLevels(const std::u16string& folder) {
    // Running i up to size() itself takes in the last level, which has no backslash after it:
    // "C:\a\b" yields "C:" at 2, "C:\a" at 4 and "C:\a\b" at 6. An empty folder creates nothing
    // and answers true.
    for (size_t i = 0; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != u'\\') continue;
        const std::u16string level = folder.substr(0, i);
        // The drive itself ("C:") is no level to make.
        if (level.empty() || (level.size() == 2 && level[1] == u':')) continue;
        // CreateDirectoryW fails for a folder that is already there, so without this test the loop
        // would stop at the first existing parent.
        if (PathIsDirectoryW(level.c_str())) continue;
        if (!CreateDirectoryW(level.c_str(), nullptr)) return false;
    }
    return true;
}

// The folder made the documents folder when one of its levels cannot be made.
void CreateOrFallBack(std::u16string& folder) {
    // Outer levels made before the failing one stay on the disk.
    if (!CreateLevels(folder)) folder = GetPersonalFolderPath();
}

// The shell's item maker, looked up in its module for each call.
HRESULT ItemFor(const std::u16string& path, IShellItem** item) {
    *item = nullptr;
    HMODULE shell = LoadLibraryExW(u"Shell32.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (shell == nullptr) return E_FAIL;
    using Maker = HRESULT (*)(LPCWSTR, IBindCtx*, REFIID, void**);
    // This shell function exists from Windows Vista on; importing it directly would keep the
    // program from loading on older platforms. When it is not found, hr stays E_FAIL and the item
    // stays null.
    auto make = reinterpret_cast<Maker>(GetProcAddress(shell, "SHCreateItemFromParsingName"));
    HRESULT hr = E_FAIL;
    if (make != nullptr)
        hr = make(path.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(item));
    FreeLibrary(shell);
    return hr;
}

// The chosen file's path from the dialog's result; false when it cannot be
// read.
bool ResultPath(IFileDialog* dialog, std::u16string& path) {
    IShellItem* item = nullptr;
    if (FAILED(dialog->GetResult(&item)) || item == nullptr) return false;
    LPWSTR text = nullptr;
    // An item without a file system path fails here, and `path` then keeps its old text.
    const bool ok = SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &text)) && text != nullptr;
    if (ok) path = text;
    // The shell allocated the text and the caller must free it, which is done after the copy into
    // `path`. CoTaskMemFree accepts null, so the failing case can share this clean-up.
    CoTaskMemFree(text);
    item->Release();
    return ok;
}

// The records point into the strings of `filters` and copy nothing, so the filters must stay
// unchanged while the records are in use. Both callers pass m_filters, which outlasts the dialog
// call.
std::vector<COMDLG_FILTERSPEC> Specs(const FileFilters& filters) {
    std::vector<COMDLG_FILTERSPEC> specs;
    for (const auto& [name, pattern] : filters) specs.push_back({name.c_str(), pattern.c_str()});
    return specs;
}

}  // namespace

// Cuts after the last separator of either kind: "C:\docs\a.txt" becomes "C:\docs\" and "a.txt",
// and a path ending in a separator gives an empty file name. The folder is written before the name
// is cut, so `path` must not be the same string as `folder`.
void SplitChosenPath(const std::u16string& path, std::u16string& folder, std::u16string& fileName) {
    size_t at = std::u16string::npos;
    for (size_t i = 0; i < path.size(); ++i)
        if (IsSeparator(path[i])) at = i;
    if (at == std::u16string::npos) {
        // "C:name": the drive is the folder.
        const size_t colon = path.find(u':');
        folder = colon == std::u16string::npos ? std::u16string() : path.substr(0, colon + 1);
        fileName = colon == std::u16string::npos ? path : path.substr(colon + 1);
        return;
    }
    folder = path.substr(0, at + 1);
    fileName = path.substr(at + 1);
}

// `at` counts the characters written so far, zeros included. One filter of "Text" and "*.txt"
// takes 4 + 1 + 5 + 1 characters and the closing zero, 12 in all. On false the buffer may hold the
// pairs that did fit.
bool BuildFilterString(const FileFilters& filters, WCHAR* out, size_t size) {
    size_t at = 0;
    auto put = [&](const std::u16string& text) {
        if (at + text.size() + 1 > size) return false;
        std::copy(text.begin(), text.end(), out + at);
        at += text.size();
        out[at++] = 0;
        return true;
    };
    for (const auto& [name, pattern] : filters) {
        if (!put(name) || !put(pattern)) return false;
    }
    if (at + 1 > size) return false;
    out[at] = 0;
    return true;
}

// ---- CCommOpenFileDlg ---------------------------------------------------------------------

bool CCommOpenFileDlg::Show(std::u16string& folder, std::u16string& fileName) {
    return IsOSVersion6OrLater() ? ShowItemDialog(folder, fileName)
                                 : ShowClassicDialog(folder, fileName);
}

// Both callers ignore the answer and go on with whatever folder is left in the string, so false
// does not stop the dialog. Without m_createFolders nothing is made on the disk and the current
// folder steps in.
bool CCommOpenFileDlg::EnsureFolder(std::u16string& folder) {
    if (PathIsDirectoryW(folder.c_str())) return true;
    if (!m_createFolders) {
        folder = CurrentFolder();
        return false;
    }
    CreateOrFallBack(folder);
    return false;
}

// The record points into `area`, so the area must stay in place until the dialog has closed and
// its results are read. It must arrive zeroed: the record's fields not set here have to be null,
// and the dialog shows the text in `file` as its first file name.
bool CCommOpenFileDlg::FillOpenFileName(WorkArea& area) {
    OPENFILENAMEW& ofn = area.ofn;
    ofn.lStructSize = sizeof(OPENFILENAMEW);
    ofn.hwndOwner = m_owner;
    ofn.Flags = m_flags;
    ofn.lpstrFile = area.file;
    ofn.nMaxFile = kFileDialogBufferChars;
    ofn.lpstrFileTitle = area.fileTitle;
    ofn.nMaxFileTitle = kFileDialogBufferChars;
    // Texts that do not fit their buffers are refused, not cut.
    if (!CopyInto(m_title, area.title, kFileDialogBufferChars)) return false;
    ofn.lpstrTitle = area.title;
    std::u16string folder = m_initialFolder;
    EnsureFolder(folder);
    if (!CopyInto(folder, area.initialFolder, kFileDialogBufferChars)) return false;
    ofn.lpstrInitialDir = area.initialFolder;
    if (!BuildFilterString(m_filters, area.filter, kFileDialogBufferChars)) return false;
    ofn.lpstrFilter = area.filter;
    // The dialog counts filters from 1, so this selects the first pair.
    ofn.nFilterIndex = 1;
    return true;
}

bool CCommOpenFileDlg::ShowClassicDialog(std::u16string& folder, std::u16string& fileName) {
    auto area = std::make_unique<WorkArea>();
    std::memset(area.get(), 0, sizeof(WorkArea));
    if (!FillOpenFileName(*area)) return false;
    // False stands for a cancel as well as for an error in the dialog.
    if (!GetOpenFileNameW(&area->ofn)) return false;
    std::u16string name;
    SplitChosenPath(area->file, folder, name);
    // The name from the split is dropped; the dialog has put the name and extension into its own
    // title buffer.
    fileName = area->fileTitle;
    return true;
}

bool CCommOpenFileDlg::PrepareItemDialog(IFileOpenDialog* dialog) {
    const std::vector<COMDLG_FILTERSPEC> specs = Specs(m_filters);
    dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    std::u16string folder = m_initialFolder;
    EnsureFolder(folder);
    if (folder.find(u':') == std::u16string::npos) {
        // A relative folder is taken from the current one, with runs of
        // separators made one backslash.
        const std::u16string current = CurrentFolder();
        // PathCombineW joins a lone backslash to the root of the current folder, so from "C:\work"
        // it gives "C:\". A forward slash has no such meaning to it and is exchanged first.
        if (folder == u"/") folder = u"\\";
        WCHAR combined[MAX_PATH] = {};
        std::u16string joined =
            PathCombineW(combined, current.c_str(), folder.c_str()) != nullptr ? combined : current;
        std::u16string collapsed;
        for (size_t i = 0; i < joined.size();) {
            if (!IsSeparator(joined[i])) {
                collapsed += joined[i++];
                continue;
            }
            size_t run = i;
            while (run < joined.size() && IsSeparator(joined[run])) ++run;
            // A single separator is kept as it stands, so "a/b" does not change, while a run of
            // two or more becomes one backslash.
            collapsed += run - i >= 2 ? u'\\' : joined[i];
            i = run;
        }
        // The joined folder counts if it exists; otherwise the dialog starts in the current one.
        folder = PathIsDirectoryW(collapsed.c_str()) ? collapsed : current;
    }
    IShellItem* item = nullptr;
    if (FAILED(ItemFor(folder, &item))) {
        // ItemFor sets the item to null before it tries, so a second failure is caught by the test
        // below.
        ItemFor(CurrentFolder(), &item);
    }
    if (item != nullptr) {
        const HRESULT hr = dialog->SetFolder(item);
        // Our reference ends here whether or not the dialog accepted the folder.
        item->Release();
        if (SUCCEEDED(hr)) {
            dialog->SetTitle(m_title.c_str());
            dialog->SetOptions(m_flags);
            return true;
        }
    }
    dialog->Release();
    return false;
}

bool CCommOpenFileDlg::ShowItemDialog(std::u16string& folder, std::u16string& fileName) {
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog))) ||
        dialog == nullptr) {
        return false;
    }
    if (!PrepareItemDialog(dialog)) return false;  // it released the dialog
    // The dialog reports a cancel as a failed HRESULT too, so this branch covers both.
    if (FAILED(dialog->Show(m_owner))) {
        dialog->Release();
        return false;
    }
    std::u16string path;
    if (ResultPath(dialog, path)) {
        SplitChosenPath(path, folder, fileName);
        // The current folder belongs to the whole process: relative paths used later, and the next
        // open dialog when it falls back to CurrentFolder, start from the folder chosen here.
        if (!folder.empty()) SetCurrentDirectoryW(folder.c_str());
    }
    dialog->Release();
    return true;
}

// ---- CCommSaveFileDlg ---------------------------------------------------------------------

bool CCommSaveFileDlg::Show(std::u16string& folder, std::u16string& fileName) {
    return IsOSVersion6OrLater() ? ShowItemDialog(folder, fileName)
                                 : ShowClassicDialog(folder, fileName);
}

// Missing levels are created without asking for a flag, unlike in the open dialog, and the answer
// is true even when the documents folder has taken over.
bool CCommSaveFileDlg::EnsureFolder(std::u16string& folder) {
    if (!PathIsDirectoryW(folder.c_str())) CreateOrFallBack(folder);
    return true;
}

bool CCommSaveFileDlg::ShowClassicDialog(std::u16string& folder, std::u16string& fileName) {
    struct Area {
        WCHAR file[kFileDialogBufferChars];
        WCHAR fileTitle[kFileDialogBufferChars];
        WCHAR title[kFileDialogBufferChars];
        WCHAR filter[kFileDialogBufferChars];
        WCHAR initialFolder[kFileDialogBufferChars];
        WCHAR extension[kFileDialogBufferChars];
    };
    auto area = std::make_unique<Area>();
    // Zeroing makes the file name an empty text when none was suggested. The record below points
    // into this area, so the area has to last until the chosen path has been split.
    std::memset(area.get(), 0, sizeof(Area));
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_owner;
    ofn.Flags = m_flags;
    // The suggested name shares its buffer with the result: the dialog reads it at the start and
    // writes the full chosen path over it.
    if (!m_fileName.empty() && !CopyInto(m_fileName, area->file, kFileDialogBufferChars)) {
        return false;
    }
    ofn.lpstrFile = area->file;
    ofn.nMaxFile = kFileDialogBufferChars;
    ofn.lpstrFileTitle = area->fileTitle;
    ofn.nMaxFileTitle = kFileDialogBufferChars;
    if (!CopyInto(m_title, area->title, kFileDialogBufferChars)) return false;
    ofn.lpstrTitle = area->title;
    std::u16string start = m_initialFolder;
    EnsureFolder(start);
    if (!CopyInto(start, area->initialFolder, kFileDialogBufferChars)) return false;
    ofn.lpstrInitialDir = area->initialFolder;
    if (!BuildFilterString(m_filters, area->filter, kFileDialogBufferChars)) return false;
    ofn.lpstrFilter = area->filter;
    ofn.nFilterIndex = 1;
    // With no extension set the pointer stays null, and the dialog adds nothing to a name typed
    // without one.
    if (!m_defaultExtension.empty()) {
        if (!CopyInto(m_defaultExtension, area->extension, kFileDialogBufferChars)) return false;
        ofn.lpstrDefExt = area->extension;
    }
    if (!GetSaveFileNameW(&ofn)) {
        CommDlgExtendedError();  // asked as the platform's callers do; not used
        return false;
    }
    std::u16string name;
    SplitChosenPath(area->file, folder, name);
    fileName = area->fileTitle;
    return true;
}

bool CCommSaveFileDlg::ShowItemDialog(std::u16string& folder, std::u16string& fileName) {
    IFileSaveDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileSaveDialog, reinterpret_cast<void**>(&dialog))) ||
        dialog == nullptr) {
        return false;
    }
    const std::vector<COMDLG_FILTERSPEC> specs = Specs(m_filters);
    dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    if (!m_defaultExtension.empty()) dialog->SetDefaultExtension(m_defaultExtension.c_str());
    std::u16string start = m_initialFolder;
    EnsureFolder(start);
    IShellItem* item = nullptr;
    // There is no second try with the current folder as in the open dialog. From here on each
    // early return has to release the dialog itself.
    if (FAILED(ItemFor(start, &item)) || item == nullptr) {
        dialog->Release();
        return false;
    }
    const HRESULT set = dialog->SetFolder(item);
    item->Release();
    if (FAILED(set)) {
        dialog->Release();
        return false;
    }
    dialog->SetTitle(m_title.c_str());
    if (!m_fileName.empty()) dialog->SetFileName(m_fileName.c_str());
    if (FAILED(dialog->Show(m_owner))) {
        dialog->Release();
        return false;
    }
    std::u16string path;
    if (ResultPath(dialog, path)) SplitChosenPath(path, folder, fileName);
    dialog->Release();
    return true;
}

}  // namespace Zqpf
