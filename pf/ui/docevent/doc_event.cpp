/*
 * Routes a printer's document events to one state object per printer handle, and carries the
 * settings of a job over to the render side. The dispatcher answers the filter query without a
 * state, makes the state at CREATEDCPRE, looks it up for the later events and drops it after
 * DELETEDC; the state map and its factory share one lock, which is not held while a handler runs.
 * Inside a state, a DEVMODE fetched from the render side has to be bound to the settings view
 * before options are read from it. The start-of-document events then run in order: prompts and
 * checks first, then the hand-over mode and job number, then one data block sent by escape, file
 * or side job.
 */
#include "ui/docevent/doc_event.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <stdexcept>

#include "framework/base/byte_order.h"
#include "framework/base/critical_section.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/locale_helpers.h"
#include "framework/base/system/driver_info.h"
#include "framework/base/system/printer_data.h"
#include "framework/base/system/system_info.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/qsb_info.h"
#include "framework/items/handover/job_info_file_name.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/private_devmode.h"
#include "platform/files.h"
#include "platform/mutex.h"
#include "platform/spooler.h"
#include "ui/docevent/doc_event_pclgwl.h"
#include "ui/docevent/doc_event_ps.h"
#include "ui/docevent/render_escapes.h"
#include "ui/docevent/settings_exchange_session.h"
#include "ui/docevent/temp_docprop_files.h"
#include "ui/entry/ui_process_objects.h"

namespace Zqpf {

//                                        0  1  2  3  4  5  6  7  8  9 10 11 12 13 14
const BYTE kDocEventFilterPS[15] = {0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 1};
// Both tables are indexed by the event code itself, so they need a slot for each code up to
// DOCUMENTEVENT_QUERYFILTER, 14; slot 0 belongs to no event. IsEventWanted settles codes 1, 10 and
// 11 before it looks here, so the entries for those three decide nothing.
const BYTE kDocEventFilterUni[15] = {0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1};

namespace {

constexpr LONG kLoadSourceDocEvent = 4;

// ---- The state map ----------------------------------------------------------
// States are held shared so that a state whose event is being handled stays
// alive even if another thread replaces it; in the ordinary sequence of
// events the map holds the only reference and removal destroys the state.
struct StateMap {
    // The module's document-event lock, built at load.
    CCriticalSection2& lock = UiDocEventLock();
    // Keyed by printer handle, so a handle has at most one state. Read and changed only with the
    // lock held.
    std::map<HANDLE, std::shared_ptr<CDocEvent>> states;
    // When empty, CreateDocEventState falls back to MakeOwnState.
    DocEventStateFactory factory;
};

// Built at the first call; the language lets one thread run the construction while others wait, so
// no lock is needed to reach the map itself.
StateMap& States() {
    static StateMap map;
    return map;
}

// One reference on the module per live state: the platform must not unload
// the plug-in between the events of a device context.
std::atomic<int> g_moduleReferences{0};

// Null for any other driver kind, which makes CREATEDCPRE answer DOCUMENTEVENT_UNSUPPORTED.
std::unique_ptr<CDocEvent> MakeOwnState(HANDLE printer, int driverKind) {
    if (driverKind == kDriverKindPS) return std::make_unique<CDocEventPS>(printer);
    if (driverKind == kDriverKindUni) return std::make_unique<CDocEventPCLGWL>(printer);
    return nullptr;
}

// The shared reference is copied while the lock is held and returned after it is released. The
// caller can then run a long handler without blocking other printers, and the state outlives a
// removal in the meantime.
std::shared_ptr<CDocEvent> LookUp(HANDLE printer) {
    StateMap& map = States();
    CCriticalSectionLock guard(map.lock);
    auto it = map.states.find(printer);
    return it != map.states.end() ? it->second : nullptr;
}

// An outside settings-exchange client holds the mutex while it runs.
bool IsNamedMutexPresent(const char16_t* name) {
    // Creating a mutex whose name exists succeeds and reports ERROR_ALREADY_EXISTS, which is the
    // whole test. When the name was free, closing the handle removes the mutex made here again. A
    // creation that fails outright counts as absent.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
    if (mutex == nullptr) return false;
    // Read before CloseHandle, which may change the thread's last error.
    const bool present = GetLastError() == ERROR_ALREADY_EXISTS;
    CloseHandle(mutex);
    return present;
}

// CREATEDCPRE and DELETEDC are wanted for every kind, because they make and remove the state. The
// table lookup has no bounds check, so `code` must lie between 1 and 14.
bool IsEventWanted(int driverKind, int code) {
    if (code == DOCUMENTEVENT_CREATEDCPRE || code == DOCUMENTEVENT_DELETEDC) return true;
    if (driverKind != kDriverKindPS && driverKind != kDriverKindUni) return false;
    // The answer holds for the moment of the query: a client that starts afterwards does not
    // change a filter already given.
    if (code == DOCUMENTEVENT_ESCAPE)
        return IsNamedMutexPresent(driverKind == kDriverKindPS ? kDdmMutexPS : kDdmMutexUni);
    const BYTE* table = driverKind == kDriverKindPS ? kDocEventFilterPS : kDocEventFilterUni;
    return table[code] == 1;
}

// The filter answer.  The record's own count is not trusted beyond the
// output size the caller gave.
int AnswerFilter(int driverKind, DWORD outSize, PVOID out) {
    // The bytes in front of the code list; an output smaller than this could not even take the
    // counts.
    constexpr DWORD kHeader = offsetof(DOCEVENT_FILTER, aDocEventCall);
    if (out == nullptr || outSize < kHeader) return DOCUMENTEVENT_UNSUPPORTED;
    BYTE* record = static_cast<BYTE*>(out);
    // Collected in ascending order of code, so a short output receives the lowest codes.
    std::vector<DWORD> wanted;
    for (int code = 1; code <= DOCUMENTEVENT_QUERYFILTER; ++code)
        if (IsEventWanted(driverKind, code)) wanted.push_back(static_cast<DWORD>(code));
    const DWORD allocated = ReadLe32(record + offsetof(DOCEVENT_FILTER, cElementsAllocated));
    // The smaller of what the record states and what the output really holds. With 36 bytes, a
    // 16-byte header and 15 elements stated, (36 - 16) / 4 = 5 codes fit. The subtraction cannot
    // wrap, since a shorter output was turned away above.
    const DWORD room = std::min<DWORD>(allocated, (outSize - kHeader) / sizeof(DWORD));
    const UINT needed = static_cast<UINT>(wanted.size());
    const UINT returned = std::min<UINT>(needed, room);
    // The full count is reported even when fewer codes are returned. A PS driver without the
    // exchange mutex wants 1, 4, 5, 6, 10, 13 and 14; with room for 5, the record says 7 needed
    // and 5 returned. Copying by bytes keeps the record free of any alignment demand.
    std::memcpy(record + offsetof(DOCEVENT_FILTER, cElementsNeeded), &needed, sizeof(needed));
    if (returned > 0) std::memcpy(record + kHeader, wanted.data(), returned * sizeof(DWORD));
    std::memcpy(record + offsetof(DOCEVENT_FILTER, cElementsReturned), &returned, sizeof(returned));
    return DOCUMENTEVENT_SUCCESS;
}

// Null for a missing or short record. The callers take that as no details given, not as an error:
// the state is still made, only without a DEVMODE.
const DOCEVENT_CREATEDCPRE* CreateRecord(DWORD inSize, PVOID in) {
    if (in == nullptr || inSize < sizeof(DOCEVENT_CREATEDCPRE)) return nullptr;
    return static_cast<const DOCEVENT_CREATEDCPRE*>(in);
}

}  // namespace

// ---- The entry ----------------------------------------------------------------

int DispatchDocumentEvent(HANDLE printer, HDC dc, int event, DWORD inSize, PVOID in, DWORD outSize,
                          PVOID out, IPrintCoreHelper* core, int driverKind) {
    // Stands before the filter query, so an ignored driver does not even get a list of events.
    if (driverKind == kDriverKindIgnored) return DOCUMENTEVENT_UNSUPPORTED;
    if (event == DOCUMENTEVENT_QUERYFILTER) return AnswerFilter(driverKind, outSize, out);

    if (event == DOCUMENTEVENT_CREATEDCPRE) {
        const DOCEVENT_CREATEDCPRE* record = CreateRecord(inSize, in);
        // An information context prints nothing, so no state is made for it, and one already kept
        // for the handle stays as it is.
        if (record != nullptr && record->bIC) return DOCUMENTEVENT_SUCCESS;
        if (CreateDocEventState(printer, driverKind) == nullptr) return DOCUMENTEVENT_UNSUPPORTED;
        // Looked up again instead of using the raw pointer just returned: only a shared reference
        // keeps the state alive if another thread replaces it before the handler ends.
        std::shared_ptr<CDocEvent> state = LookUp(printer);
        if (!state) return DOCUMENTEVENT_UNSUPPORTED;
        return state->DispatchEvent(event, dc, inSize, in, outSize, out, core);
    }

    std::shared_ptr<CDocEvent> state = LookUp(printer);
    if (!state) return DOCUMENTEVENT_UNSUPPORTED;
    int answer = state->DispatchEvent(event, dc, inSize, in, outSize, out, core);
    if (event == DOCUMENTEVENT_DELETEDC) {
        // Given up before the removal, so that in the ordinary case the map's reference is the
        // last one and the state is destroyed inside RemoveDocEventState, before the module
        // reference is dropped.
        state.reset();
        StateMap& map = States();
        CCriticalSectionLock guard(map.lock);
        RemoveDocEventState(printer);
        // OnDeleteDC of this class answers unsupported, but the event did have an effect here, as
        // the state is gone. Other answers pass unchanged.
        if (answer == DOCUMENTEVENT_UNSUPPORTED) answer = DOCUMENTEVENT_SUCCESS;
    }
    return answer;
}

// Replaces a state already kept for the handle. The pointer returned belongs to the map and is
// good only until that state is removed or replaced.
CDocEvent* CreateDocEventState(HANDLE printer, int driverKind) {
    StateMap& map = States();
    DocEventStateFactory factory;
    {
        CCriticalSectionLock guard(map.lock);
        // Copied under the lock, so that the copy can run outside it while another thread sets a
        // new factory.
        factory = map.factory;
    }
    // The object is made outside the lock; only storing it happens inside.
    std::unique_ptr<CDocEvent> made;
    // A failed allocation becomes a null result. As the older state is removed only further down,
    // it survives a failure here.
    try {
        made = factory ? factory(printer, driverKind) : MakeOwnState(printer, driverKind);
    } catch (const std::bad_alloc&) {
        made.reset();
    }
    if (!made) return nullptr;
    CDocEvent* raw = made.get();
    {
        CCriticalSectionLock guard(map.lock);
        // Needed before emplace, which leaves an existing key alone and would discard the new
        // state. Both steps happen under one lock, so no other thread finds the handle without a
        // state in between.
        RemoveDocEventState(printer);
        map.states.emplace(printer, std::shared_ptr<CDocEvent>(std::move(made)));
        // Taken while the state is stored, so that the count never shows a
        // state without its reference.
        ++g_moduleReferences;
    }
    return raw;
}

// False when the handle has no state; the module count then stays as it was.
bool RemoveDocEventState(HANDLE printer) {
    StateMap& map = States();
    CCriticalSectionLock guard(map.lock);  // re-entrant: callers already hold it
    auto it = map.states.find(printer);
    if (it == map.states.end()) return false;
    // Moved out first, so the destructor runs when the map no longer holds the entry. The module
    // reference is dropped after it, because until then code of this module is still running for
    // the state.
    std::shared_ptr<CDocEvent> state = std::move(it->second);
    map.states.erase(it);
    state.reset();
    --g_moduleReferences;
    return true;
}

int DocEventModuleReferences() { return g_moduleReferences.load(); }

size_t DocEventStateCount() {
    StateMap& map = States();
    CCriticalSectionLock guard(map.lock);
    return map.states.size();
}

// The shared reference ends with this statement, so nothing but the map keeps the object behind
// the returned pointer alive.
CDocEvent* FindDocEventState(HANDLE printer) { return LookUp(printer).get(); }

// Affects states made from now on; those in the map stay. An empty function brings MakeOwnState
// back.
void SetDocEventStateFactory(DocEventStateFactory factory) {
    StateMap& map = States();
    CCriticalSectionLock guard(map.lock);
    map.factory = std::move(factory);
}

// The name is given bare and wrapped here: "Abc" is looked up as "*Abc:". The comparison is exact,
// so "TRUE", a missing keyword and a null view all give false.
bool IsDescriptionKeywordTrue(IDeviceModelMgr* view, const std::string& name) {
    if (view == nullptr) return false;
    std::string text;
    if (FAILED(view->GetGlobalAttributeString("*" + name + ":", text))) return false;
    return text == "True";
}

// ---- The state --------------------------------------------------------------

CDocEvent::CDocEvent(HANDLE printer, int driverKind, std::unique_ptr<IDeviceModelMgr> settingsView)
    : m_printer(printer),
      m_view(settingsView ? std::move(settingsView) : std::make_unique<CDeviceModelMgr>()),
      m_driverKind(driverKind) {}

// The order matters. The private block points into the DEVMODE copy and goes first; the copy and
// the tool's account are zeroed while their memory is still owned, as clear() alone leaves the
// bytes in place; the job information lets go of the view before the view is destroyed.
CDocEvent::~CDocEvent() {
    m_privateBlock = nullptr;
    ZeroSecretBytes(m_devmode.data(), m_devmode.size());
    m_devmode.clear();
    ZeroSecretBytes(&m_toolAccount, sizeof(m_toolAccount));
    m_session.reset();
    m_faxAddress.Release();
    m_jobInfo.SetDeviceModelMgr(nullptr);
    m_jobInfo.Reset();
    m_view.reset();
}

int CDocEvent::DispatchEvent(int event, HDC dc, DWORD inSize, PVOID in, DWORD outSize, PVOID out,
                             IPrintCoreHelper* core) {
    // Stored for each event, because SendEscape sends to the DC of the event being handled.
    m_dc = dc;
    // The view is bound again only when the core helper changes. The separate flag makes the first
    // event bind whatever helper it brings, a null one included.
    if (!m_coreSeen || core != m_core) {
        m_coreSeen = true;
        m_core = core;
        BindSettingsView();
    }
    switch (event) {
        case DOCUMENTEVENT_CREATEDCPRE:
            return OnCreateDCPre(inSize, in, outSize, out);
        case DOCUMENTEVENT_CREATEDCPOST:
            return OnCreateDCPost(inSize, in, outSize, out);
        case DOCUMENTEVENT_RESETDCPRE:
            return OnResetDCPre(inSize, in, outSize, out);
        case DOCUMENTEVENT_RESETDCPOST:
            return OnResetDCPost(inSize, in, outSize, out);
        case DOCUMENTEVENT_STARTDOCPRE:
            return OnStartDocPre(inSize, in, outSize, out);
        case DOCUMENTEVENT_STARTPAGE:
            return OnStartPage(inSize, in, outSize, out);
        case DOCUMENTEVENT_ENDPAGE:
            return OnEndPage(inSize, in, outSize, out);
        case DOCUMENTEVENT_ENDDOCPRE:
            return OnEndDocPre(inSize, in, outSize, out);
        case DOCUMENTEVENT_ABORTDOC:
            return OnAbortDoc(inSize, in, outSize, out);
        case DOCUMENTEVENT_DELETEDC:
            return OnDeleteDC(inSize, in, outSize, out);
        case DOCUMENTEVENT_ESCAPE:
            return OnEscape(inSize, in, outSize, out);
        case DOCUMENTEVENT_ENDDOCPOST:
            return OnEndDocPost(inSize, in, outSize, out);
        case DOCUMENTEVENT_STARTDOCPOST:
            return OnStartDocPost(inSize, in, outSize, out);
        default:
            return DOCUMENTEVENT_UNSUPPORTED;
    }
}

// Only a DEVMODE with a driver part is worth keeping. With merging asked for and nothing kept
// before, KeepDevmode stores the copy but locates no private block, so the settings are not loaded
// from it yet.
int CDocEvent::OnCreateDCPre(DWORD inSize, PVOID in, DWORD, PVOID) {
    const DOCEVENT_CREATEDCPRE* record = CreateRecord(inSize, in);
    if (record != nullptr && record->pdm != nullptr && record->pdm->dmDriverExtra > 0)
        KeepDevmode(record->pdm, true);
    return DOCUMENTEVENT_SUCCESS;
}

int CDocEvent::OnCreateDCPost(DWORD, PVOID, DWORD, PVOID) { return DOCUMENTEVENT_SUCCESS; }
int CDocEvent::OnResetDCPre(DWORD, PVOID, DWORD, PVOID) { return DOCUMENTEVENT_UNSUPPORTED; }
int CDocEvent::OnStartPage(DWORD, PVOID, DWORD, PVOID) { return DOCUMENTEVENT_UNSUPPORTED; }
int CDocEvent::OnAbortDoc(DWORD, PVOID, DWORD, PVOID) { return DOCUMENTEVENT_UNSUPPORTED; }
int CDocEvent::OnEndDocPre(DWORD, PVOID, DWORD, PVOID) { return DOCUMENTEVENT_UNSUPPORTED; }
int CDocEvent::OnEndDocPost(DWORD, PVOID, DWORD, PVOID) { return DOCUMENTEVENT_UNSUPPORTED; }
int CDocEvent::OnDeleteDC(DWORD, PVOID, DWORD, PVOID) { return DOCUMENTEVENT_UNSUPPORTED; }

int CDocEvent::OnStartDocPre(DWORD, PVOID, DWORD, PVOID) {
    // One device context can print several documents, so what the last one left is reset here.
    // Until OnStartDocPost sets this flag again, OnResetDCPost sends nothing.
    m_documentStarted = false;
    m_resetPending = false;
    m_deviceOptionsFetched = false;
    // Set because the fetch follows below. From here on OnResetDCPost only marks a reset as
    // pending, and FetchRenderDeviceOptions skips its own DEVMODE fetch.
    m_devmodeFetched = true;
    RemoveStaleDocPropFiles();
    const int32_t announce[2] = {1, 0};
    SendEscape(kEscapeAnnounce, sizeof(announce), announce, 0, nullptr);
    // Provisional: OnStartDocPost asks the render side and replaces it with the direct or the
    // elsewhere mode.
    m_handOverMode = kHandOverAnnounced;
    FetchRenderDevmode(false);
    // Has to follow the fetch, so that the job type and the prompts below read the settings of the
    // render side's DEVMODE.
    const int bound = BindSettingsView();
    m_jobInfo.SetDeviceModelMgr(m_view.get());
    LONG createJobType = 0;
    // An unreadable type counts as 0, an ordinary job, so that a missing option does not skip the
    // prompts.
    if (!ReadCreateJobType(createJobType)) createJobType = 0;
    // The plug-in's own side job passes without prompts and checks.
    if (createJobType != 0) return bound;
    SetEffectiveJobType();
    // The settings are checked only after the prompts succeed; any other answer ends the event and
    // is handed on as it is.
    const int prompts = RunJobPrompts();
    if (prompts == DOCUMENTEVENT_SUCCESS) return CheckJobSettings();
    return prompts;
}

int CDocEvent::OnStartDocPost(DWORD inSize, PVOID in, DWORD, PVOID) {
    // Settled before anything is sent, since SendDataBlock picks its route by it. Only an answer
    // of 2 means elsewhere; a query that fails gives 0 and so the direct mode.
    m_handOverMode = QueryMode(kModeQueryAnnounced, 0) == 2 ? kHandOverElsewhere : kHandOverDirect;
    // CompleteJobInfo and WriteJobInfoFile depend on this number. With a missing or short input
    // the earlier value stays.
    if (in != nullptr && inSize >= 4) m_jobId = ReadLe32(in);
    LONG createJobType = 0;
    if (!ReadCreateJobType(createJobType)) createJobType = 0;
    if (createJobType == 0) {
        // The registration comes first, so that a failure stops the event before any data is sent.
        // The job information is completed before SendDataToRender serialises it.
        if (!CheckFormRegistration()) return DOCUMENTEVENT_FAILURE;
        CompleteJobInfo(m_jobId);
        SubmitDocMonRecord();
        if (SendDataToRender() == DOCUMENTEVENT_FAILURE) return DOCUMENTEVENT_FAILURE;
        if (OptionIs("LaunchWebBrowser", "On")) LaunchWebPage();
    }
    // Reached only when the steps above did not fail; from now on a reset may send the data again.
    m_documentStarted = true;
    // Outside the job-type test, so it applies to side jobs too. Either name failing its check
    // fails the event.
    if (OptionIs("pfsst_ZO4520", "On")) {
        if (!CheckNameSetting("MAVOName") || !CheckNameSetting("QUELName"))
            return DOCUMENTEVENT_FAILURE;
    }
    return DOCUMENTEVENT_SUCCESS;
}

int CDocEvent::OnResetDCPost(DWORD, PVOID, DWORD, PVOID) {
    int answer = DOCUMENTEVENT_SUCCESS;
    if (m_devmodeFetched) {
        // A document begun through OnStartDocPre does not fetch here: OnEndPage does it once the
        // current page is finished.
        m_resetPending = true;
    } else {
        // No start-of-document fetch has happened, so the render side is asked. An answer of 1
        // takes its DEVMODE whole and stops further asking; otherwise the flag stays false and the
        // next reset asks again.
        if (QueryMode(kModeQueryStarted, 0) == 1) {
            m_devmodeFetched = true;
            m_handOverMode = kHandOverElsewhere;
            FetchRenderDevmode(false);
        } else {
            // Merging keeps the driver part held so far, if it has a located private block and the
            // same length as the new one.
            FetchRenderDevmode(true);
        }
        BindSettingsView();
    }
    if (!m_documentStarted) return DOCUMENTEVENT_SUCCESS;
    if (m_handOverMode == kHandOverElsewhere && !IsSplwow64()) {
        LONG createJobType = 0;
        // Stricter than the start events, which take an unreadable type as 0: here it fails the
        // event and nothing is sent.
        if (!ReadCreateJobType(createJobType)) {
            answer = DOCUMENTEVENT_FAILURE;
        } else if (createJobType == 0) {
            if (SendDataToRender() == DOCUMENTEVENT_FAILURE) return DOCUMENTEVENT_FAILURE;
        }
    }
    // OptionIs is also false when the option cannot be read, so only a readable "PCL" skips this
    // step.
    if (!OptionIs("PDLKind", "PCL") && IsFormJobOnSharedConnection()) {
        if (DisableFormFile(m_dc, 1) <= 0) answer = DOCUMENTEVENT_FAILURE;
    }
    return answer;
}

int CDocEvent::OnEndPage(DWORD, PVOID, DWORD, PVOID) {
    // Does the fetch that OnResetDCPost put off. The flag is cleared even when the fetch brought
    // nothing, so one reset leads to one attempt.
    if (m_resetPending) {
        FetchRenderDevmode(false);
        BindSettingsView();
        m_resetPending = false;
    }
    return DOCUMENTEVENT_SUCCESS;
}

int CDocEvent::OnEscape(DWORD inSize, PVOID in, DWORD, PVOID) {
    if (in == nullptr || inSize < sizeof(DOCEVENT_ESCAPE)) return DOCUMENTEVENT_UNSUPPORTED;
    const DOCEVENT_ESCAPE* escape = static_cast<const DOCEVENT_ESCAPE*>(in);
    // The application's record: its size must be sound before anyone reads it.
    if (escape->cjInput < 0 || (escape->cjInput > 0 && escape->pvInData == nullptr))
        return DOCUMENTEVENT_UNSUPPORTED;
    BYTE* data = static_cast<BYTE*>(escape->pvInData);
    const DWORD size = static_cast<DWORD>(escape->cjInput);
    const DWORD code = static_cast<DWORD>(escape->iEscape);
    // The first escape serves to create the session and is not passed to HandleEscape. If no
    // session comes of it, the member stays null and the next escape tries again.
    if (!m_session) {
        m_session = CreateEscapeSession(code, data, size);
        return m_session ? DOCUMENTEVENT_SUCCESS : DOCUMENTEVENT_UNSUPPORTED;
    }
    return m_session->HandleEscape(m_core, code, data, size, m_driverKind == kDriverKindPS)
               ? DOCUMENTEVENT_SUCCESS
               : DOCUMENTEVENT_UNSUPPORTED;
}

// ---- Settings view and DEVMODE ------------------------------------------------

int CDocEvent::BindSettingsView() {
    // The description and the printer handle are set once per state. The flag is raised first, so
    // a description that could not be fetched is not asked for at every bind.
    if (!m_viewPrepared) {
        m_viewPrepared = true;
        if (m_description == nullptr) m_description = FetchDescription();
        m_view->SetDescription(m_description);
        m_view->SetPrinterHandle(m_printer);
    }
    if (m_core != nullptr) {
        // The core driver publishes the helper interface of its own kind.
        if (m_driverKind == kDriverKindPS)
            m_view->SetCoreHelperPS(static_cast<IPrintCoreHelperPS*>(m_core));
        else if (m_driverKind == kDriverKindUni)
            m_view->SetCoreHelperUni(static_cast<IPrintCoreHelperUni*>(m_core));
    }
    DEVMODEW* kept = m_devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(m_devmode.data());
    // Both pointers lead into m_devmode, whose storage KeepDevmode replaces; that is why every
    // fetch in this class is followed by a bind.
    if (kept != nullptr) m_view->SetPublicModelSource(kept);
    if (m_privateBlock != nullptr) m_view->SetDevmode(m_privateBlock);
    HRESULT initialized = S_OK;
    // Without both the copy and its private block there is nothing to initialise, and the bind
    // still reports success.
    if (kept != nullptr && m_privateBlock != nullptr) {
        initialized = m_view->Initialize(1);
        // Later binds with new DEVMODE data skip the load once the view reports its settings as
        // loaded.
        if (!m_view->IsSettingsLoaded()) {
            m_view->LoadSettings(m_printer, kLoadSourceDocEvent, true, false);
            if (CQsbInfo* qsb = m_view->GetQsbInfo()) qsb->Load(m_printer, kLoadSourceDocEvent);
        }
    }
    m_viewBound = true;
    return FAILED(initialized) ? DOCUMENTEVENT_FAILURE : DOCUMENTEVENT_SUCCESS;
}

// Returns the bytes kept, or 0 when the DEVMODE is refused, in which case the earlier copy and its
// block stay valid. `available` is the size of the source buffer, 0 when it is not known.
DWORD CDocEvent::KeepDevmode(const DEVMODEW* devmode, bool merge, DWORD available) {
    if (devmode == nullptr) return 0;
    const DWORD publicSize = devmode->dmSize;
    // dmSize does not count the driver part: 220 public and 1000 driver bytes make 1220.
    const DWORD total = publicSize + devmode->dmDriverExtra;
    // A DEVMODE too short for its own size fields, or one whose two sizes
    // overflow 16 bits, would give a copy shorter than the sizes it states:
    // such a DEVMODE is not kept.
    if (publicSize < offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD) || total > 0xFFFF) return 0;
    if (available != 0 && total > available) return 0;
    // At least a full structure, zero-filled, so that a shorter DEVMODE can be read through the
    // whole type: with a total of 200 bytes, those from 200 to 219 read as zero.
    std::vector<BYTE> copy(std::max<size_t>(total, sizeof(DEVMODEW)), 0);
    std::memcpy(copy.data(), devmode, total);
    const DEVMODEW* fresh = reinterpret_cast<const DEVMODEW*>(copy.data());
    if (!m_devmode.empty()) {
        const DEVMODEW* old = reinterpret_cast<const DEVMODEW*>(m_devmode.data());
        // Puts the old driver part over the new one. Equal lengths keep the copy inside both
        // buffers, while each part starts behind its own dmSize: from offset 188 in an old copy to
        // offset 220 in a new one, for example.
        if (m_privateBlock != nullptr && merge && old->dmDriverExtra == fresh->dmDriverExtra)
            std::memcpy(copy.data() + fresh->dmSize, m_devmode.data() + old->dmSize,
                        fresh->dmDriverExtra);
        // The merge is done, or did not apply, so the block must be located in the new copy below.
        // The old bytes are zeroed only now, after the merge has read them and before the
        // assignment frees them.
        merge = false;
        ZeroSecretBytes(m_devmode.data(), m_devmode.size());
    }
    m_devmode = std::move(copy);
    // The true size, which can be smaller than the padded vector.
    m_devmodeSize = total;
    const DEVMODEW* kept = reinterpret_cast<const DEVMODEW*>(m_devmode.data());
    if (merge) {
        // Only possible when nothing was kept before, so no block was
        // located in an earlier copy.
        m_privateBlock = nullptr;
    } else if (kept->dmDriverExtra > GetCorePrivateSize(kept)) {
        // The driver part is longer than the core driver's own share, so a private block can lie
        // behind it.
        LocateOemDevmode();
    } else {
        m_privateBlock = nullptr;
    }
    return total;
}

// The pointer leads into m_devmode and is stale as soon as that copy is replaced.
void CDocEvent::LocateBlockBehindCore(DWORD coreDriverKind) {
    // The whole block (its own size says how long) must lie in the driver
    // part behind the core driver's own; the framework's finder checks that.
    m_privateBlock = m_devmode.empty()
                         ? nullptr
                         : FindPrivateDevmode(reinterpret_cast<DEVMODEW*>(m_devmode.data()),
                                              static_cast<DWORD>(m_devmode.size()), coreDriverKind);
}

// Asks twice: once without an output for the size, then with a buffer of that size. A failure at
// any step leaves the DEVMODE kept so far in use, and the callers are not told.
void CDocEvent::FetchRenderDevmode(bool merge) {
    const DWORD request[2] = {GetDevmodeQueryCode(), 0};
    const int size = SendEscape(kEscapeModeQuery, sizeof(request), request, 0, nullptr);
    // Bounds what the render side can make this allocate.
    if (size < kMinRenderDevmodeSize || size > 2 * kMaxRenderDevmodeSize) return;
    std::vector<BYTE> buffer(static_cast<size_t>(size), 0);
    if (SendEscape(kEscapeModeQuery, sizeof(request), request, static_cast<DWORD>(size),
                   buffer.data()) != size)
        return;
    const DEVMODEW* devmode = reinterpret_cast<const DEVMODEW*>(buffer.data());
    // The sizes inside the DEVMODE must fit the bytes received, or the copy would read behind the
    // buffer.
    if (DWORD{devmode->dmSize} + devmode->dmDriverExtra > static_cast<DWORD>(size)) return;
    KeepDevmode(devmode, merge, static_cast<DWORD>(size));
}

bool CDocEvent::IsSplwow64() {
    // Tested once and remembered, as the kind of a process does not change while it runs.
    if (m_processKind == kProcessUntested)
        m_processKind = TestSplwow64Process() ? kProcessPrintHost32 : kProcessOrdinary;
    return m_processKind == kProcessPrintHost32;
}

// ---- Hand-over to the render side ---------------------------------------------

int CDocEvent::SendDataToRender() {
    CRenderSendData sendData;
    AddJobInfo(sendData);
    AddDeviceOptions(sendData);
    AddFaxCoverSheet(sendData);
    SendDataBlock(sendData);
    return DOCUMENTEVENT_SUCCESS;
}

int CDocEvent::AddJobInfo(CRenderSendData& sendData) {
    if (!m_jobInfo.IsValid()) return DOCUMENTEVENT_SUCCESS;
    // Each filled item costs its length plus one record header, an empty one nothing: items of 10
    // and 6 bytes need the block header, 16 bytes and two record headers. Items count from 1.
    DWORD size = kJobInfoHeaderSize;
    for (LONG item = 1; item < kJobInfoSlotCount; ++item) {
        const DWORD length = m_jobInfo.GetItemLength(item);
        if (length != 0) size += length + kJobInfoRecordHeaderSize;
    }
    std::vector<BYTE> buffer(size, 0);
    const DWORD written = m_jobInfo.Serialize(buffer.data(), size);
    if (written != 0) sendData.AddItem(kItemJobInfo, written, buffer.data());
    // The serialised block holds the job's passwords as entered.
    ZeroSecretBytes(buffer.data(), buffer.size());
    return DOCUMENTEVENT_SUCCESS;
}

// Builds name, NUL, option, NUL for each pair and one more NUL at the end: "A" with "1" gives the
// five bytes A, 0, 1, 0, 0. With no pair it returns false and leaves the list empty.
bool CDocEvent::CollectDeviceOptions(std::vector<BYTE>& list) {
    list.clear();
    std::vector<std::string> features;
    if (FAILED(m_view->GetFeatureNameList(features))) return false;
    for (const std::string& feature : features) {
        std::vector<std::string> type;
        if (FAILED(m_view->GetFeatureDDAttribute(feature, "*OEMDataType:", type)) || type.empty())
            continue;
        bool qualifies = false;
        // This type qualifies by itself; an "OEMDM" feature needs the property "DEVICE_OPTIONS" as
        // well.
        if (type[0] == "EXTERNAL_PRINTERDATA") {
            qualifies = true;
        } else if (type[0] == "OEMDM") {
            std::vector<std::string> property;
            qualifies =
                SUCCEEDED(m_view->GetFeatureDDAttribute(feature, "*FeatureProperty:", property)) &&
                !property.empty() && property[0] == "DEVICE_OPTIONS";
        }
        if (!qualifies) continue;
        std::string option;
        // An unreadable option costs only its own pair.
        if (FAILED(m_view->GetOptionString(feature, option))) continue;
        // An empty name would end the list for the reader and drop the
        // pairs behind it.
        if (feature.empty() || option.empty()) continue;
        list.insert(list.end(), feature.begin(), feature.end());
        list.push_back(0);
        list.insert(list.end(), option.begin(), option.end());
        list.push_back(0);
    }
    if (list.empty()) return false;
    list.push_back(0);
    return true;
}

int CDocEvent::AddDeviceOptions(CRenderSendData& sendData) {
    std::vector<BYTE> list;
    // Failure here also covers the plain case of having no pairs.
    if (!CollectDeviceOptions(list)) return DOCUMENTEVENT_FAILURE;
    return sendData.AddItem(kItemDeviceOptions, static_cast<DWORD>(list.size()), list.data()) != 0
               ? DOCUMENTEVENT_SUCCESS
               : DOCUMENTEVENT_FAILURE;
}

int CDocEvent::AddFaxCoverSheet(CRenderSendData& sendData) {
    const FaxAddressBlock* block = m_faxAddress.Block();
    // A job without a cover sheet answers failure as well; it only means that no item was added.
    if (block == nullptr || block->coverSheet == 0) return DOCUMENTEVENT_FAILURE;
    std::vector<BYTE> spoolBlock;
    if (!GenerateFaxCoverSheet(spoolBlock) || spoolBlock.empty()) return DOCUMENTEVENT_FAILURE;
    const DWORD added = sendData.AddItem(kItemFaxCoverSheet, static_cast<DWORD>(spoolBlock.size()),
                                         spoolBlock.data());
    return added != 0 ? DOCUMENTEVENT_SUCCESS : DOCUMENTEVENT_FAILURE;
}

int CDocEvent::SendDataBlock(CRenderSendData& sendData) {
    DWORD size = 0;
    const BYTE* block = nullptr;
    if (sendData.GetBlock(&size, &block) == 0) return DOCUMENTEVENT_SUCCESS;
    // Both conditions are needed; in every other case the block goes to the current DC by escape.
    if (IsSplwow64() && m_handOverMode == kHandOverElsewhere) {
        // The render side that prints the job is not behind this DC: the
        // block goes by file, or by the side job when no file will reach it.
        if (!(MayUseJobInfoFile() && WriteJobInfoFile(size, block))) RunSideJob(size, block);
    } else {
        SendEscape(kEscapeDataBlock, size, block, 0, nullptr);
    }
    return DOCUMENTEVENT_SUCCESS;
}

bool CDocEvent::MayUseJobInfoFile() {
    if (m_handOverMode != kHandOverElsewhere) return true;
    // Only a shared network printer may render where the file cannot reach.
    constexpr DWORD kSharedNetwork = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK;
    DWORD attributes = 0;
    // Both bits must be set to rule the file out here: a printer that is shared but not a network
    // one leaves only the shared bit after masking, and the file is used. Unreadable attributes
    // fall through to the stricter tests.
    if (ReadPrinterAttributes(attributes) && (attributes & kSharedNetwork) != kSharedNetwork)
        return true;
    if (!IsOSVersion6OrLater()) return false;
    DWORD setting = 0;
    // A setting that is not there allows the file, as 0 does; any other value sends the caller to
    // the side job.
    if (!GetPrinterDataDword(m_printer, u"", u"EMFDespoolingSetting", setting)) return true;
    return setting == 0;
}

bool CDocEvent::WriteJobInfoFile(DWORD size, const BYTE* block) {
    if (block == nullptr || size == 0) return false;
    // The file name comes from the spooler's record of this job, so m_jobId must already hold the
    // number from OnStartDocPost.
    JobInfoBuffer job(m_printer, m_jobId, 1);
    if (!job.Load()) return false;
    const JOB_INFO_1W* record = job.As<JOB_INFO_1W>();
    if (record == nullptr) return false;
    CJobInfoFileName fileName;
    std::u16string name;
    if (FAILED(fileName.SetJob(*record)) || FAILED(fileName.GetFileName(name))) return false;
    std::u16string folder;
    if (!GetTempFolderFromEnvironment(folder)) return false;
    // Joined as they are, so the folder has to end with its separator.
    const std::u16string path = folder + name;
    // Sharing mode 0 keeps others from opening the file while it is half written, and
    // CREATE_ALWAYS empties a leftover of the same name.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, block, size, &written, nullptr);
    // Closed before the size check, because a file opened without delete sharing cannot be deleted
    // while the handle is open.
    CloseHandle(file);
    if (!wrote || written != size) {
        // A short file would only fail the render side's reading, and it
        // carries the job's data: it is not left behind.
        DeleteFileW(path.c_str());
        return false;
    }
    return true;
}

void CDocEvent::FetchRenderDeviceOptions() {
    // Covers a job whose start event did not fetch the DEVMODE. It goes first, so that the option
    // pairs are applied to a view bound to the current settings.
    if (!m_devmodeFetched) {
        FetchRenderDevmode(false);
        BindSettingsView();
        m_devmodeFetched = true;
    }
    if (m_deviceOptionsFetched) return;
    const DWORD request[2] = {kModeQueryOptionPairs, 0};
    const int size = SendEscape(kEscapeModeQuery, sizeof(request), request, 0, nullptr);
    // Leaves the flag unset, so a later call asks again.
    if (size <= 0 || size > kMaxRenderOptionPairsSize) return;
    std::vector<BYTE> buffer(static_cast<size_t>(size), 0);
    const int filled = SendEscape(kEscapeModeQuery, sizeof(request), request,
                                  static_cast<DWORD>(size), buffer.data());
    // The count is held to the buffer: if 100 bytes were announced and the second call reports
    // 120, only 100 are read.
    if (filled > 0)
        ApplyOptionPairs(m_view.get(), static_cast<DWORD>(std::min(filled, size)), buffer.data());
    // Set even when the second call brought nothing; OnStartDocPre clears it for the next
    // document.
    m_deviceOptionsFetched = true;
}

// ---- Helpers and seams ------------------------------------------------------

int CDocEvent::SendEscape(int escape, DWORD inSize, const void* in, DWORD outSize, void* out) {
    // ExtEscape takes signed sizes, and a larger value would turn negative. The callers that look
    // at the result treat -1 like any failed escape.
    if (inSize > 0x7FFFFFFF || outSize > 0x7FFFFFFF) return -1;
    return ExtEscape(m_dc, escape, static_cast<int>(inSize), static_cast<LPCSTR>(in),
                     static_cast<int>(outSize), static_cast<LPSTR>(out));
}

LONG CDocEvent::QueryMode(DWORD command, LONG fallback) {
    const DWORD request[2] = {command, 0};
    // Filled with the fallback beforehand, so an escape that reports success without writing still
    // gives a defined answer.
    LONG answer[2] = {fallback, 0};
    if (SendEscape(kEscapeModeQuery, sizeof(request), request, sizeof(answer), answer) <= 0)
        return fallback;
    return answer[0];
}

// On failure `value` is left alone, so the callers set their own default.
bool CDocEvent::ReadCreateJobType(LONG& value) {
    LONG read = 0;
    if (FAILED(m_view->GetOptionInt("DocEventCreateJobType", &read))) return false;
    value = read;
    return true;
}

// False both for another option and for one that cannot be read; a negated test therefore also
// holds when reading fails.
bool CDocEvent::OptionIs(const char* feature, const char* option) {
    std::string value;
    return SUCCEEDED(m_view->GetOptionString(feature, value)) && value == option;
}

CDeviceDescription_PlugIn* CDocEvent::FetchDescription() {
    // A description that cannot be had must not break the event: the exception becomes null, and
    // the view is given no description.
    try {
        return CDXDSingleton::GetInstance().GetDescription(m_printer);
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool CDocEvent::ReadPrinterAttributes(DWORD& attributes) {
    PrinterInfoBuffer info(m_printer, 5);
    if (!info.Load()) return false;
    const PRINTER_INFO_5W* printer = info.As<PRINTER_INFO_5W>();
    if (printer == nullptr) return false;
    attributes = printer->Attributes;
    return true;
}

bool CDocEvent::TestSplwow64Process() { return IsSplwow64Process(); }

void CDocEvent::RemoveStaleDocPropFiles() {
    CDocPropFile files(m_printer);
    files.RemoveStaleFiles();
}

std::unique_ptr<CDdmEscapeSession> CDocEvent::CreateEscapeSession(DWORD escape, BYTE* record,
                                                                  DWORD recordSize) {
    return CSettingsExchangeSession::Create(m_printer, m_core, escape, record, recordSize);
}

}  // namespace Zqpf
