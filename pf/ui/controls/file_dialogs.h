// The pages' and dialogs' file pickers: an open dialog and a save dialog,
// each made on the caller's stack, filled, shown once, answering the chosen
// folder (drive and directory, ending in a backslash) and file name.  On
// platform version 6.0 and later they use the shell's item dialogs, on
// older ones the classic common dialogs; both make sure the initial folder
// exists first.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/commdlg.h"
#include "platform/window.h"

namespace Zqpf {

class IDataMgr;

// The classic dialogs' buffers, in characters.
constexpr size_t kFileDialogBufferChars = 260;

using FileFilters = std::vector<std::pair<std::u16string, std::u16string>>;

class CCommOpenFileDlg {
  public:
    // The work area of the classic dialog: five 260-character buffers and
    // the dialog's record.
    struct WorkArea {
        WCHAR file[kFileDialogBufferChars];
        WCHAR fileTitle[kFileDialogBufferChars];
        WCHAR title[kFileDialogBufferChars];
        WCHAR filter[kFileDialogBufferChars];
        WCHAR initialFolder[kFileDialogBufferChars];
        OPENFILENAMEW ofn;
    };

    CCommOpenFileDlg(HWND owner, IDataMgr* data) : m_owner(owner), m_data(data) {}
    virtual ~CCommOpenFileDlg() = default;

    virtual void SetTitle(const std::u16string& title) { m_title = title; }
    virtual void SetInitialFolder(const std::u16string& folder) { m_initialFolder = folder; }
    virtual void SetFlags(DWORD flags) { m_flags = flags; }
    virtual void AddFilter(const std::u16string& description, const std::u16string& pattern) {
        m_filters.emplace_back(description, pattern);
    }
    // True when the user chose a file.
    virtual bool Show(std::u16string& folder, std::u16string& fileName);
    // True when the folder exists; otherwise creates it (create-folders set)
    // or replaces it, and answers false.
    virtual bool EnsureFolder(std::u16string& folder);
    virtual bool ShowClassicDialog(std::u16string& folder, std::u16string& fileName);
    virtual bool ShowItemDialog(std::u16string& folder, std::u16string& fileName);
    virtual bool FillOpenFileName(WorkArea& area);
    // Hands filters, folder, title and options to the dialog; on failure
    // releases it and answers false.
    virtual bool PrepareItemDialog(IFileOpenDialog* dialog);

    HWND m_owner;
    IDataMgr* m_data;
    std::u16string m_title;
    std::u16string m_initialFolder;
    FileFilters m_filters;
    DWORD m_flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    bool m_createFolders = false;
};

class CCommSaveFileDlg {
  public:
    CCommSaveFileDlg(HWND owner, IDataMgr* data) : m_owner(owner), m_data(data) {}
    virtual ~CCommSaveFileDlg() = default;

    virtual void SetTitle(const std::u16string& title) { m_title = title; }
    virtual void SetFileName(const std::u16string& name) { m_fileName = name; }
    virtual void SetInitialFolder(const std::u16string& folder) { m_initialFolder = folder; }
    virtual void SetFlags(DWORD flags) { m_flags = flags; }
    virtual void AddFilter(const std::u16string& description, const std::u16string& pattern) {
        m_filters.emplace_back(description, pattern);
    }
    virtual void SetDefaultExtension(const std::u16string& extension) {
        m_defaultExtension = extension;
    }
    virtual bool Show(std::u16string& folder, std::u16string& fileName);
    // Creates every missing level of the folder; true in the end.
    virtual bool EnsureFolder(std::u16string& folder);
    virtual bool ShowClassicDialog(std::u16string& folder, std::u16string& fileName);
    virtual bool ShowItemDialog(std::u16string& folder, std::u16string& fileName);

    HWND m_owner;
    IDataMgr* m_data;
    std::u16string m_title;
    std::u16string m_fileName;
    std::u16string m_initialFolder;
    std::u16string m_defaultExtension;
    FileFilters m_filters;
    DWORD m_flags = 0;
};

// Splits a chosen path into its folder (drive and directory, ending in a
// backslash) and its file name (name and extension).
void SplitChosenPath(const std::u16string& path, std::u16string& folder, std::u16string& fileName);
// The classic dialogs' filter string: each description and pattern followed
// by a zero, the whole ended by an empty string; false when it does not fit
// `size` characters.
bool BuildFilterString(const FileFilters& filters, WCHAR* out, size_t size);

}  // namespace Zqpf
