// The user-interface plug-in's side of printing.  The core driver hands
// every document event of a printer device context to the plug-in;
// DispatchDocumentEvent answers the filter query, keeps one state object per
// printer handle from the creation of the device context to its deletion,
// and routes every other event to that state.  The state orders the work of
// a document: checks and prompts at its start, the hand-over of the job's
// data to the render plug-in once the spooler has the job, and the refresh
// of the kept DEVMODE after a ResetDC.  Its answers decide whether the
// platform goes on with the document or fails it.
//
// The events of one device context arrive in sequence on the printing
// thread; the state map is the only structure shared between threads and is
// used only under its lock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/items/ddm_escape_session.h"
#include "framework/items/handover/render_data_block.h"
#include "framework/jobcontrol/job_info_block.h"
#include "framework/persistence/private_devmode.h"
#include "platform/docevent.h"
#include "platform/printcore.h"
#include "platform/types.h"
#include "platform/window.h"
#include "ui/docevent/accounting_client.h"
#include "ui/docevent/fax_library_proxy.h"

namespace Zqpf {

class CDeviceDescription_PlugIn;

// Driver kinds: the core driver the plug-in runs under.
constexpr int kDriverKindPS = 1;
constexpr int kDriverKindUni = 3;
constexpr int kDriverKindIgnored = 4;

// A DEVMODE answer of the render side smaller than the public part is
// ignored; one larger than any DEVMODE can be is refused unread.
constexpr int kMinRenderDevmodeSize = 220;
constexpr int kMaxRenderDevmodeSize = 0xFFFF;
// The largest option-pair list taken from the render side.
constexpr int kMaxRenderOptionPairsSize = 1 << 20;

// The named mutexes an outside settings-exchange client holds while it runs.
inline constexpr char16_t kDdmMutexPS[] = u"Local\\Mutex for DDM IF";
inline constexpr char16_t kDdmMutexUni[] = u"Local\\Mutex for UniDrv DDM IF";

// Event filter tables (index = event code; entry 0 unused).
extern const BYTE kDocEventFilterPS[15];
extern const BYTE kDocEventFilterUni[15];

// Hand-over modes of a state.
constexpr BYTE kHandOverAnnounced = 1;  // after STARTDOCPRE
constexpr BYTE kHandOverDirect = 2;     // the render side behind the DC started the document
constexpr BYTE kHandOverElsewhere = 3;  // the job is rendered elsewhere, later

// Process kinds.
constexpr BYTE kProcessUntested = 0;
constexpr BYTE kProcessOrdinary = 1;
constexpr BYTE kProcessPrintHost32 = 2;

class CDocEvent {
  public:
    // Stores the printer handle and the kind; the settings view is
    // `settingsView` when given (tests), else a new CDeviceModelMgr.
    CDocEvent(HANDLE printer, int driverKind,
              std::unique_ptr<IDeviceModelMgr> settingsView = nullptr);
    // Releases the kept DEVMODE, the settings-exchange session, the fax
    // address block, the job information and the settings view, in order.
    virtual ~CDocEvent();
    CDocEvent(const CDocEvent&) = delete;
    CDocEvent& operator=(const CDocEvent&) = delete;

    virtual int DispatchEvent(int event, HDC dc, DWORD inSize, PVOID in, DWORD outSize, PVOID out,
                              IPrintCoreHelper* core);
    virtual int OnCreateDCPre(DWORD inSize, PVOID in, DWORD outSize, PVOID out);
    virtual int OnCreateDCPost(DWORD inSize, PVOID in, DWORD outSize, PVOID out);
    virtual int OnResetDCPre(DWORD inSize, PVOID in, DWORD outSize, PVOID out);
    virtual int OnResetDCPost(DWORD inSize, PVOID in, DWORD outSize, PVOID out);
    virtual int OnStartDocPre(DWORD inSize, PVOID in, DWORD outSize, PVOID out);
    virtual int OnStartDocPost(DWORD inSize, PVOID in, DWORD outSize, PVOID out);
    virtual int OnStartPage(DWORD inSize, PVOID in, DWORD outSize, PVOID out);
    virtual int OnEndPage(DWORD inSize, PVOID in, DWORD outSize, PVOID out);
    virtual int OnEscape(DWORD inSize, PVOID in, DWORD outSize, PVOID out);
    virtual int OnAbortDoc(DWORD inSize, PVOID in, DWORD outSize, PVOID out);
    virtual int OnEndDocPre(DWORD inSize, PVOID in, DWORD outSize, PVOID out);
    virtual int OnEndDocPost(DWORD inSize, PVOID in, DWORD outSize, PVOID out);
    virtual int OnDeleteDC(DWORD inSize, PVOID in, DWORD outSize, PVOID out);
    // Sets the private-block pointer to the block inside the kept DEVMODE,
    // or to null.
    virtual void LocateOemDevmode() = 0;
    // The size of the core driver's private part of `devmode`.
    virtual WORD GetCorePrivateSize(const DEVMODEW* devmode) = 0;
    // Hands the job's data to the render side; 1, or -1 on failure.
    virtual int SendDataToRender();
    // The mode-query command that answers the render side's DEVMODE.
    virtual DWORD GetDevmodeQueryCode() = 0;
    virtual int AddDeviceOptions(CRenderSendData& sendData);
    virtual int AddJobInfo(CRenderSendData& sendData);
    virtual bool CollectDeviceOptions(std::vector<BYTE>& list);
    virtual int AddFaxCoverSheet(CRenderSendData& sendData);
    virtual int SendDataBlock(CRenderSendData& sendData);
    // The prompts at the start of a job; 1 to go on.
    virtual int RunJobPrompts();

    int BindSettingsView();
    // Keeps a copy of `devmode` (dmSize + dmDriverExtra bytes; `available`,
    // when not 0, is how many bytes the caller's buffer really holds).  The
    // size of the copy, 0 when nothing was kept.
    DWORD KeepDevmode(const DEVMODEW* devmode, bool merge, DWORD available = 0);
    void FetchRenderDevmode(bool merge);
    bool IsSplwow64();
    bool MayUseJobInfoFile();
    bool WriteJobInfoFile(DWORD size, const BYTE* block);
    void FetchRenderDeviceOptions();

    // ---- Print-time checks of the job ----------------------------------
    // Job-information item 17 receives the resolved job type, "NormalPrint"
    // when none can be read; true.
    virtual bool SetEffectiveJobType();
    // False when the job type cannot be read.  A type that the
    // pre-configuration enforces or the customisation fixes is never
    // replaced for lack of the device option.
    bool ResolveJobType(std::string& jobType);
    bool RequireHardDisk(std::string& jobType);
    bool RequireJobStorage(std::string& jobType);
    bool RequireFaxOption(std::string& jobType);
    // Takes a one-time fax destination file of 1 to 25711 bytes as item 22
    // and deletes it; false (file left alone) otherwise.
    bool ReadOneTimeFaxFile(CJobInfoBlock& jobInfo);
    virtual bool RunFaxPrompt(IDataMgr* data, HWND owner, CJobInfoBlock& jobInfo, bool& cancelled);
    // Items 23 and 24 (first two lines, with the document monitor) and 22
    // (the rest) from the fax helper's answer.
    void StoreFaxAnswer(const std::string& text, bool docMon, CJobInfoBlock& jobInfo);
    bool CheckSecureSamplePrint(IDataMgr* data, HWND owner);
    // A secure job set to be confirmed at print time shows the secure-print
    // dialog before the job checks; false when the user cancelled it (the
    // job is then cancelled).  What the user types there is this job's.
    bool ConfirmSecurePrint(IDataMgr* data, HWND owner);
    // Runs a print-time dialog `show` over `data` with the printer's rules
    // as its constraint handler; its answer (IDOK when there are no rules to
    // build the dialog's controls on).
    int ShowPromptUnderRules(IDataMgr* data, HWND owner, int (*show)(IDataMgr* data, HWND owner));
    // The checks after the prompts: 1, or -1 after the first refusal's message.
    virtual int CheckJobSettings();
    bool IsBillingPasswordTooShort();
    int GetMinPasscodeDigits();
    // False refuses the job at STARTDOCPOST.
    virtual bool CheckFormRegistration();
    virtual bool IsFormJobOnSharedConnection();
    // The account and user-details prompt that follows the job prompts; 1
    // to go on.  With the driver's own accounting and the pop-up switched
    // on, the user-details dialog is shown; its Cancel cancels the job.
    virtual int RunAccountPrompt(IDataMgr* data, HWND owner);
    // "UseTool": the installed accounting tool gives the job's account (its
    // password kept scrambled); a failure or the user's cancel in the tool
    // cancels the job.  Without the tool the job goes on without it.
    int RunAccountingTool(HWND owner);

    // ---- Job information once the spooler has the job -------------------
    // Completes the job information: the job id, the output destination,
    // the items of the spooler job and the settings, and the account data
    // the accounting tool gave at the start of the document.
    virtual void CompleteJobInfo(DWORD jobId);
    bool SetOutputDestinationText();
    bool SetSystemMailboxItem();
    // Registers the job with the document monitor when the model and the
    // user ask for it.
    virtual void SubmitDocMonRecord();
    bool IsDocMonApplicable();

    // ---- Work of the neighbouring steps of a document ------------------
    // The defaults let a document pass; the steps that prompt override them.
    // The account service's page for the job's user: only an "http" or
    // "https" address is handed to the shell (ui/docevent/doc_event_account.cpp).
    virtual void LaunchWebPage();
    // The wide setting reads and passes its character rules.
    virtual bool CheckNameSetting(const std::string& feature);
    // Carries the block by a side job of one page on the same printer; its
    // answer is not examined.
    virtual void RunSideJob(DWORD size, const BYTE* block);
    // The fax cover sheet's whole spool-buffer block; false without one.
    virtual bool GenerateFaxCoverSheet(std::vector<BYTE>& spoolBlock);

    // ---- Accessors ------------------------------------------------------
    HANDLE GetPrinter() const { return m_printer; }
    // The printer's description once the settings view was bound; may be null.
    CDeviceDescription_PlugIn* GetDescription() const { return m_description; }
    HDC GetDC() const { return m_dc; }
    int GetDriverKind() const { return m_driverKind; }
    IDeviceModelMgr* GetSettingsView() const { return m_view.get(); }
    CJobInfoBlock& GetJobInfo() { return m_jobInfo; }
    const DEVMODEW* GetKeptDevmode() const {
        return m_devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(m_devmode.data());
    }
    DWORD GetKeptDevmodeSize() const { return m_devmodeSize; }
    const BYTE* GetPrivateBlock() const { return m_privateBlock; }
    bool IsDocumentStarted() const { return m_documentStarted; }
    bool IsDevmodeFetched() const { return m_devmodeFetched; }
    bool IsResetPending() const { return m_resetPending; }
    bool IsJobTypeFixed() const { return m_jobTypeFixed; }
    void SetJobTypeFixed(bool fixed) { m_jobTypeFixed = fixed; }
    BYTE GetHandOverMode() const { return m_handOverMode; }
    DWORD GetJobId() const { return m_jobId; }
    bool IsSettingsViewBound() const { return m_viewBound; }
    bool AreDeviceOptionsFetched() const { return m_deviceOptionsFetched; }
    bool GetAccountToolAnswer() const { return m_accountToolAnswer; }
    void SetAccountToolAnswer(bool answer) { m_accountToolAnswer = answer; }
    FaxAddressHolder& GetFaxAddress() { return m_faxAddress; }
    // The account data the accounting tool gave for this document (valid
    // when GetAccountToolAnswer holds).
    ToolAccountRecord& GetToolAccount() { return m_toolAccount; }
    CDdmEscapeSession* GetEscapeSession() const { return m_session.get(); }

  protected:
    // Seams over the description cache, the process test and the clean-up
    // of document-property files.
    virtual CDeviceDescription_PlugIn* FetchDescription();
    virtual bool TestSplwow64Process();
    virtual void RemoveStaleDocPropFiles();
    virtual std::unique_ptr<CDdmEscapeSession> CreateEscapeSession(DWORD escape, BYTE* record,
                                                                   DWORD recordSize);
    // The data manager of the prompts and checks, over the settings view;
    // lives for one call.
    virtual std::unique_ptr<IDataMgr> CreatePromptDataMgr();
    // The job type the printer's pre-configuration enforces.
    virtual bool GetEnforcedJobType(std::string& jobType);
    virtual bool IsJobTypeNotChangeable();
    // The printer's attributes (PRINTER_INFO_5); false when they cannot be read.
    virtual bool ReadPrinterAttributes(DWORD& attributes);

    // An escape to the render side on the state's device context.
    int SendEscape(int escape, DWORD inSize, const void* in, DWORD outSize, void* out);
    // The mode query {command, 0} into an 8-byte answer; the first int32 of
    // the answer, or `fallback` when the escape failed.
    LONG QueryMode(DWORD command, LONG fallback);
    // Reads "DocEventCreateJobType"; false when it cannot be read.
    bool ReadCreateJobType(LONG& value);
    bool OptionIs(const char* feature, const char* option);
    // The private block behind the core driver's part (of the driver kind)
    // when the kept DEVMODE holds the whole block there with the signature.
    void LocateBlockBehindCore(DWORD coreDriverKind);
    BYTE* KeptDevmodeBytes() { return m_devmode.empty() ? nullptr : m_devmode.data(); }

  private:
    BYTE* m_privateBlock = nullptr;
    std::vector<BYTE> m_devmode;  // at least a whole DEVMODEW, zero-filled behind the copy
    DWORD m_devmodeSize = 0;      // bytes copied
    HANDLE m_printer;
    HDC m_dc = nullptr;
    CDeviceDescription_PlugIn* m_description = nullptr;
    bool m_viewPrepared = false;
    std::unique_ptr<IDeviceModelMgr> m_view;
    IPrintCoreHelper* m_core = nullptr;
    bool m_coreSeen = false;
    bool m_documentStarted = false;
    bool m_devmodeFetched = false;
    bool m_resetPending = false;
    bool m_jobTypeFixed = false;
    BYTE m_handOverMode = 0;
    BYTE m_processKind = kProcessUntested;
    int m_driverKind;
    CJobInfoBlock m_jobInfo;
    bool m_accountToolAnswer = false;
    ToolAccountRecord m_toolAccount{};
    FaxAddressHolder m_faxAddress;
    DWORD m_jobId = 0;
    bool m_viewBound = false;
    bool m_deviceOptionsFetched = false;
    std::unique_ptr<CDdmEscapeSession> m_session;
};

// The entry of the plug-in's document events: the answer of the event.
int DispatchDocumentEvent(HANDLE printer, HDC dc, int event, DWORD inSize, PVOID in, DWORD outSize,
                          PVOID out, IPrintCoreHelper* core, int driverKind);
// Makes and stores the state of a printer handle (replacing an earlier one)
// and takes the module reference of the state; null for a kind other than
// 1 and 3.
CDocEvent* CreateDocEventState(HANDLE printer, int driverKind);
// Removes and destroys the handle's state, releasing its module reference;
// called with the state-map lock held.  False without a state.
bool RemoveDocEventState(HANDLE printer);
// The resource context of the print-time messages: the layout's library
// list of the kind "String"; empty when the data manager has no layout.
std::u16string MessageContextOf(IDataMgr* data);
// True when the description keyword "*" + name + ":" reads exactly "True".
bool IsDescriptionKeywordTrue(IDeviceModelMgr* view, const std::string& name);

// ---- Process-wide observation and seams ----------------------------------
// The module references held by live states (the module must not unload
// while one is held).
int DocEventModuleReferences();
// The number of live states.
size_t DocEventStateCount();
// The state of a handle, or null (for tests and the host program).
CDocEvent* FindDocEventState(HANDLE printer);
// Replaces how states are made (tests); an empty factory restores the
// plug-in's own.
using DocEventStateFactory = std::function<std::unique_ptr<CDocEvent>(HANDLE, int)>;
void SetDocEventStateFactory(DocEventStateFactory factory);

}  // namespace Zqpf
