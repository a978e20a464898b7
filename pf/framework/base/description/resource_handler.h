// Resource libraries of a printer model: the model's texts, bitmaps and
// layouts live in libraries installed next to its description files, named
// by the description.  Each library is loaded once per process, as data only,
// and resources are looked up in an ordered list of libraries with fallback.
//
// A library list is wide text holding one or more file names separated by
// ","; blanks around a name are ignored and the first library of the list
// that holds a resource wins.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "framework/base/critical_section.h"
#include "platform/library.h"

namespace Zqpf {

class CDeviceDescription_PlugIn;
class CDXDAccess;

class IResourceHandler {
  public:
    virtual ~IResourceHandler() = default;
    // The module of the first library of the list that can be loaded and,
    // when `id` is not 0, holds a resource of that number and type; null when
    // no library qualifies.
    virtual HMODULE FindModule(const std::u16string& dllList, UINT id, LPCWSTR type) = 0;
    // Sets the folder of the libraries, for every handler of the process.
    virtual void SetFolder(const std::u16string& folder) = 0;
    // LoadString with the model's string-library list; false when the
    // description names none.
    virtual bool LoadStringFromStringDll(CDeviceDescription_PlugIn* description, UINT id,
                                         std::u16string& text) = 0;
    // The string from the first library of the list that holds it (with at
    // least one character); true when found, `text` unchanged otherwise.
    virtual bool LoadString(const std::u16string& dllList, UINT id, std::u16string& text) = 0;
};

// The process's table of loaded resource libraries.  Names compare exactly;
// a name whose load failed is kept with a null module so that it is never
// tried again.  Guarded by the resource lock.
class CResourceAccess {
  public:
    CResourceAccess() = default;
    // Frees every loaded library.
    ~CResourceAccess();
    CResourceAccess(const CResourceAccess&) = delete;
    CResourceAccess& operator=(const CResourceAccess&) = delete;

    // The process-wide table, created on first use and destroyed at exit.
    static CResourceAccess& Process();

    std::u16string m_folder;
    std::map<std::u16string, HMODULE> m_table;
};

// The process-wide resource lock: guards the table and its folder.
CCriticalSection2& ResourceLock();

class CResourceHandler : public IResourceHandler {
  public:
    // Makes sure the process-wide table exists and sets its folder.
    explicit CResourceHandler(const std::u16string& folder);
    // Deleting a handler frees nothing of the table.
    ~CResourceHandler() override = default;

    HMODULE FindModule(const std::u16string& dllList, UINT id, LPCWSTR type) override;
    void SetFolder(const std::u16string& folder) override;
    bool LoadStringFromStringDll(CDeviceDescription_PlugIn* description, UINT id,
                                 std::u16string& text) override;
    bool LoadString(const std::u16string& dllList, UINT id, std::u16string& text) override;

  private:
    CResourceAccess* m_access;
    // The model's string-library list, read from the description on first use.
    std::u16string m_stringDlls;
};

// Longest string that LoadString gives; longer strings are cut.
constexpr int kResourceStringMax = 8192;

// The module of one library of the table's folder, loaded at most once per
// process (a failed load is remembered as none).  Takes the resource lock.
HMODULE LoadResourceModule(CResourceAccess& access, const std::u16string& name);

// Removes spaces and tabs at both ends.
std::u16string TrimSpaces(const std::u16string& text);

// The model's library list for the kind "String" or "Layout": the
// process-wide list of that kind, read from the description the first time
// (through "*DefaultStringDLL:" or "*DefaultLayoutDLL:" and the feature
// "RESDLL") and kept for the life of the process.  False for any other kind
// or when the description names none.
bool GetResourceDllList(CDXDAccess& access, const std::string& kind, std::u16string& list);
bool GetResourceDllListOfDescription(CDeviceDescription_PlugIn* description,
                                     const std::string& kind, std::u16string& list);
// The list named through `keyword` and the feature "RESDLL".
bool ReadResourceDllName(CDXDAccess& access, const std::string& keyword, std::u16string& list);
// True when `value` is a resource reference "RESDLL.<option>.<number>" whose
// option exists; gives that option's library list and the number.
bool ParseResourceReference(CDeviceDescription_PlugIn* description, const std::string& value,
                            std::u16string& dllList, DWORD& number);

// The text part of a resource reference: the option name between "RESDLL."
// (anywhere in the value) and the next ".", and the number text after it.
// False when the value holds no such form.
bool SplitResourceReference(const std::string& value, std::string& option, std::string& numberText);

// The process-wide String and Layout lists.  Each is filled once, by the
// first caller whose reader succeeds, and never read from a description
// again.  The reader runs outside the lock (it reads the description, which
// takes its own lock); when two threads fill a list at once the first to
// finish wins, and both answer the same list.
class CResourceDllLists {
  public:
    using Reader = std::function<bool(const std::string& keyword, std::u16string& list)>;

    // The list of the kind ("String" reads "*DefaultStringDLL:", "Layout"
    // "*DefaultLayoutDLL:"); false for another kind or when `read` fails.
    bool Get(const std::string& kind, const Reader& read, std::u16string& list);

    static CResourceDllLists& Process();

  private:
    CCriticalSection2 m_lock;
    std::u16string m_string;
    std::u16string m_layout;
};

}  // namespace Zqpf
