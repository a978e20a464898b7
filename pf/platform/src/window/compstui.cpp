/*
 * Drives an owner callback through the life of a common property sheet: INIT, a header request,
 * the modal sheet, then DESTROY. While it runs, the owner calls back through ComPropSheet with a
 * handle, and the shared maps turn that handle into the State that Run is working on. Pages, start
 * page and results therefore travel from owner to Run through State, with the lock held only
 * around the map and list updates. Separately, the end of the code holds one process-wide list of
 * applied settings that is stored once and taken once.
 */
#include "platform/compstui.h"

#include <map>
#include <mutex>

#include "platform/automation.h"
#include "platform/propsheet.h"
#include "ui_internal.h"

struct PfComPropSheetHost::State {
    HWND parent = nullptr;
    HANDLE handle = nullptr;
    // Borrowed from Run's argument, so it is set only while Run is executing; SET_RESULT is
    // refused when it is null.
    const Owner* owner = nullptr;
    PROPSHEETUI_INFO info{};
    // The pages in the order added, with the handle the owner was given.
    std::vector<HPROPSHEETPAGE> pages;
    // Outlives the entries of pages, which Run empties before showing the sheet, so page count and
    // result targets still work while the sheet is open.
    std::vector<HANDLE> pageHandles;
    int startPage = 0;
    PfComPropSheetRun run;
};

namespace {

// Sheet handles and page handles both lead to the same State. The maps do not own it, so entries
// must be erased before the State is deleted.
struct Hosts {
    std::mutex lock;
    std::map<HANDLE, PfComPropSheetHost::State*> byHandle;
    std::map<HANDLE, PfComPropSheetHost::State*> byPage;
    // Both kinds of handle come from this counter, 0xC5000010 then 0xC5000020 and so on, so no
    // value can stand in both maps. They are lookup keys and are not dereferenced.
    std::uintptr_t next = 0xC5000010;
};

Hosts& H() {
    // Left allocated on purpose of lifetime: a host destroyed during static destruction still
    // finds the lock and maps alive.
    static Hosts* hosts = new Hosts();
    return *hosts;
}

// The caller must hold the lock, since the counter is read and advanced in two steps.
HANDLE NewHandle() {
    HANDLE h = reinterpret_cast<HANDLE>(H().next);
    H().next += 0x10;
    return h;
}

// The fixed fields are rewritten before each call because the owner receives a writable pointer.
// The rest of info carries over between calls, which is how Run can read Result after DESTROY.
LONG CallOwner(PfComPropSheetHost::State& s, WORD reason, LPARAM lParam) {
    s.info.Reason = reason;
    s.info.cbSize = sizeof(PROPSHEETUI_INFO);
    s.info.Version = PROPSHEETUI_INFO_VERSION;
    s.info.hComPropSheet = s.handle;
    s.info.pfnComPropSheet = &PfComPropSheetHost::ComPropSheet;
    static const char* const names[] = {"INIT", "GET_INFO_HEADER", "DESTROY", "SET_RESULT"};
    pfui::Trace(std::string("compstui ") + (reason < 4 ? names[reason] : "reason") + " begin");
    // Called without the lock: the owner may re-enter ComPropSheet, which takes the same
    // non-recursive mutex.
    const LONG r = (*s.owner)(&s.info, lParam);
    pfui::Trace(std::string("compstui ") + (reason < 4 ? names[reason] : "reason") + " -> " +
                std::to_string(r));
    return r;
}

}  // namespace

PfComPropSheetHost::PfComPropSheetHost(HWND parent) : state_(new State()) {
    state_->parent = parent;
    std::lock_guard<std::mutex> guard(H().lock);
    state_->handle = NewHandle();
    H().byHandle[state_->handle] = state_;
}

PfComPropSheetHost::~PfComPropSheetHost() {
    {
        std::lock_guard<std::mutex> guard(H().lock);
        H().byHandle.erase(state_->handle);
        for (HANDLE h : state_->pageHandles) H().byPage.erase(h);
    }
    // Pages that a sheet took over are no longer in this list, so none is destroyed twice.
    for (HPROPSHEETPAGE page : state_->pages) DestroyPropertySheetPage(page);
    delete state_;
}

HANDLE PfComPropSheetHost::Handle() const { return state_->handle; }

PfComPropSheetRun PfComPropSheetHost::Run(const Owner& owner, LPARAM initParam, LPARAM lParam) {
    State& s = *state_;
    s.owner = &owner;
    s.run = PfComPropSheetRun{};
    s.info = PROPSHEETUI_INFO{};
    s.info.lParamInit = initParam;
    // The owner adds its pages through ComPropSheet during this call, so s.pages is complete when
    // it returns.
    s.run.initResult = CallOwner(s, PROPSHEETUI_REASON_INIT, lParam);
    if (s.run.initResult > 0) {
        PROPSHEETUI_INFO_HEADER header{};
        header.cbSize = sizeof(header);
        header.hWndParent = s.parent;
        CallOwner(s, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header));
        if (header.pTitle != nullptr) s.run.title = header.pTitle;
        s.run.pagesAdded = static_cast<int>(s.pages.size());
        if (!s.pages.empty()) {
            PROPSHEETHEADERW sheet{};
            sheet.dwSize = sizeof(sheet);
            sheet.dwFlags = (header.Flags & PSUIHDRF_NOAPPLYNOW) != 0 ? PSH_NOAPPLYNOW : 0;
            if ((header.Flags & PSUIHDRF_PROPTITLE) != 0) sheet.dwFlags |= PSH_PROPTITLE;
            sheet.hwndParent = s.parent;
            sheet.pszCaption = s.run.title.c_str();
            sheet.nPages = static_cast<UINT>(s.pages.size());
            sheet.nStartPage = static_cast<UINT>(s.startPage);
            // The local copy gives the sheet an array that survives the clear below, and the clear
            // keeps the later cleanup from destroying pages the sheet has already freed.
            std::vector<HPROPSHEETPAGE> pages = s.pages;
            sheet.phpage = pages.data();
            // The sheet takes the pages over; the handles stay valid for
            // SET_RESULT until the sheet is gone.
            s.pages.clear();
            s.run.sheetResult = PropertySheetW(&sheet);
            s.run.closedWithOk = PfLastPropertySheetClosedWithOk();
        }
    }
    // Sent even when INIT returned zero or less or no page was added. A sheet result of exactly 1
    // becomes TRUE; 0 and -1 become FALSE.
    CallOwner(s, PROPSHEETUI_REASON_DESTROY, s.run.sheetResult == 1 ? TRUE : FALSE);
    s.run.ownerResult = s.info.Result;
    {
        std::lock_guard<std::mutex> guard(H().lock);
        for (HANDLE h : s.pageHandles) H().byPage.erase(h);
    }
    s.pageHandles.clear();
    // Pages remain here when INIT added some and then returned zero or less, because no sheet took
    // them over.
    for (HPROPSHEETPAGE page : s.pages) DestroyPropertySheetPage(page);
    s.pages.clear();
    s.owner = nullptr;
    return s.run;
}

// Accepts the sheet's handle or that of one of its pages. The lookup releases the lock before the
// switch, as adding a page takes it again and SET_RESULT calls the owner.
LONG_PTR PfComPropSheetHost::ComPropSheet(HANDLE sheet, UINT function, LPARAM lParam1,
                                          LPARAM lParam2) {
    State* s = nullptr;
    {
        std::lock_guard<std::mutex> guard(H().lock);
        auto it = H().byHandle.find(sheet);
        if (it != H().byHandle.end())
            s = it->second;
        else {
            auto p = H().byPage.find(sheet);
            if (p != H().byPage.end()) s = p->second;
        }
    }
    if (s == nullptr) {
        pfui::Trace("compstui function " + std::to_string(function) + " on an unknown sheet");
        // Failure is -1 for SET_RESULT and 0 for the other functions.
        return function == CPSFUNC_SET_RESULT ? -1 : 0;
    }
    switch (function) {
        case CPSFUNC_ADD_PROPSHEETPAGEW:
        case CPSFUNC_ADD_HPROPSHEETPAGE:
        case CPSFUNC_ADD_PCOMPROPSHEETUIW: {
            HPROPSHEETPAGE page = nullptr;
            if (function == CPSFUNC_ADD_PROPSHEETPAGEW)
                page = CreatePropertySheetPageW(reinterpret_cast<const PROPSHEETPAGEW*>(lParam1));
            else if (function == CPSFUNC_ADD_PCOMPROPSHEETUIW)
                page = PfCreateTreeViewPage(reinterpret_cast<const COMPROPSHEETUI*>(lParam1));
            else
                page = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
            if (page == nullptr) return 0;
            // The tree page's out value: how many pages it added.
            if (function == CPSFUNC_ADD_PCOMPROPSHEETUIW && lParam2 != 0)
                *reinterpret_cast<ULONG_PTR*>(lParam2) = 1;
            std::lock_guard<std::mutex> guard(H().lock);
            HANDLE handle = NewHandle();
            s->pages.push_back(page);
            s->pageHandles.push_back(handle);
            H().byPage[handle] = s;
            pfui::Trace("compstui add page " + std::to_string(s->pageHandles.size() - 1));
            return reinterpret_cast<LONG_PTR>(handle);
        }
        case CPSFUNC_GET_PAGECOUNT:
            return static_cast<LONG_PTR>(s->pageHandles.size());
        case CPSFUNC_SET_HSTARTPAGE:
            // The start page is given by handle, not by index: the handle of the third page added
            // sets startPage to 2. An unknown handle leaves the old value.
            for (size_t i = 0; i < s->pageHandles.size(); ++i)
                if (reinterpret_cast<LPARAM>(s->pageHandles[i]) == lParam1) {
                    s->startPage = static_cast<int>(i);
                    return 1;
                }
            return 0;
        case CPSFUNC_SET_RESULT: {
            // Zero means the sheet itself. A handle belonging to another host fails the check
            // below and yields -1.
            HANDLE target = lParam1 != 0 ? reinterpret_cast<HANDLE>(lParam1) : s->handle;
            bool known = target == s->handle;
            for (HANDLE h : s->pageHandles) known = known || h == target;
            if (!known || s->owner == nullptr) return -1;
            // At once, inside the caller's PSN_APPLY: each call reaches the
            // owner, so a sheet whose tabs each report a result applies once
            // per tab.
            SETRESULT_INFO result{};
            result.cbSize = sizeof(result);
            result.hSetResult = target;
            result.Result = lParam2;
            ++s->run.setResultCalls;
            CallOwner(*s, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result));
            return 1;
        }
        default:
            pfui::Trace("compstui function " + std::to_string(function) + " not supported");
            return 0;
    }
}

namespace {
struct AppliedSettings {
    std::mutex lock;
    std::vector<PfAppliedSetting> settings;
};
AppliedSettings& Applied() {
    static AppliedSettings applied;
    return applied;
}
}  // namespace

void PfNoteAppliedSettings(std::vector<PfAppliedSetting> settings) {
    AppliedSettings& a = Applied();
    std::lock_guard<std::mutex> guard(a.lock);
    // Replaces the earlier list instead of appending, so settings that nobody took are dropped.
    a.settings = std::move(settings);
}

// Taking empties the list; a second call with no new note in between returns an empty vector.
std::vector<PfAppliedSetting> PfTakeAppliedSettings() {
    AppliedSettings& a = Applied();
    std::lock_guard<std::mutex> guard(a.lock);
    std::vector<PfAppliedSetting> out = std::move(a.settings);
    a.settings.clear();
    return out;
}
