/*
 * Sends a prepared print file to the printer as one spooler job of the type "Form". Execute opens
 * the file and hands it to SendFormJob, which opens the printer, settles the accounting, fills the
 * job-information block, starts the document and writes header, body and, unless the file's own
 * tail is sent, a trailer. CZqFormFile finds the body by its framing; its offsets hold good once
 * Scan has succeeded. CFormPrinter holds the printer handle with an abort flag, so an early return
 * drops the unfinished job.
 */
#include "framework/jobcontrol/form_registration.h"

#include <cstring>
#include <vector>

#include "framework/base/system/driver_info.h"
#include "framework/base/text_helpers.h"
#include "framework/base/value_encoders.h"
#include "framework/devicemodel/features/feature_kinds.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/jobcontrol/doc_mon_job_record.h"
#include "framework/jobcontrol/header_items/jcl_account_predicates.h"
#include "framework/jobcontrol/jcl_maker.h"
#include "platform/com.h"
#include "platform/spooler.h"

namespace Zqpf {

namespace {

constexpr DWORD kHeadLineLimit = 1024;
// The last universal exit must start within this many bytes of the end; one further back is not
// seen and the scan fails.
constexpr DWORD kTailWindow = 1024;
constexpr DWORD kBodyChunk = 512;
const char kUniversalExit[] = "%-12345X";  // follows the escape byte
const char kJobInfoEnd[] = "@PJL COMMENT ZQJOBINFO END";

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool BytesBeginWith(const std::vector<BYTE>& bytes, size_t at, const char* prefix) {
    const size_t length = std::strlen(prefix);
    // The offset may lie one past the last byte, so the length test has to come before the address
    // is formed.
    return at + length <= bytes.size() && std::memcmp(&bytes[at], prefix, length) == 0;
}

}  // namespace

// ---- CZqFormFile ---------------------------------------------------------------

bool CZqFormFile::Open(const std::u16string& path, int mode, const std::u16string& extension) {
    m_path = path;
    m_extension = extension;
    m_kind = kFormFileNone;
    m_fileSize = m_bodyStart = m_bodyEnd = 0;
    return CZqFile::Open(path, mode);
}

// The file object reads forward only, so a move opens the file again and
// reads up to the offset.
bool CZqFormFile::SeekTo(DWORD offset) {
    // Calls the base class's open on purpose: the override would reset the offsets that Scan found
    // and the caller is about to use.
    if (!IsOpen() || !CZqFile::Open(m_path, kRead)) return false;
    BYTE skip[kBodyChunk];
    while (offset > 0) {
        // An offset of 1300 is skipped as 512, 512 and 276 bytes when the reads come back full; a
        // shorter read just adds a turn.
        const DWORD read = Read(skip, offset < kBodyChunk ? offset : kBodyChunk);
        if (read == 0) return false;
        offset -= read;
    }
    return true;
}

bool CZqFormFile::Scan() {
    if (!SeekTo(0)) return false;

    // The head: lines up to and including the first marker line.
    LONG kind = kFormFileNone;
    DWORD position = 0;
    std::string line;
    while (kind == kFormFileNone) {
        const int byte = ReadByte();
        if (byte < 0) return false;  // the end before a marker line
        // Counts line endings too, so after the marker line it is the offset of the first body
        // byte: a file opening with "@PL>" and a line feed has its body at 5.
        ++position;
        bool ended = byte == '\n';
        // The limit holds for the text without its line ending. It also gives up early on a file
        // without line breaks instead of gathering it all in memory.
        if (!ended && line.size() == kHeadLineLimit) {
            // A full line may still end with a carriage return and line feed.
            if (byte != '\r' || ReadByte() != '\n') return false;
            ++position;
            ended = true;
        }
        if (!ended) {
            line.push_back(static_cast<char>(byte));
            continue;
        }
        if (StartsWith(line, "@PL>")) {
            kind = kFormFilePl;
        } else if (StartsWith(line, "@PJL ENTER LANGUAGE=")) {
            kind = kFormFileLanguage;
        }
        line.clear();
    }
    const DWORD bodyStart = position;

    // The tail: the last universal exit within the file's last bytes.
    const DWORD size = GetSize();
    const DWORD window = size < kTailWindow ? size : kTailWindow;
    std::vector<BYTE> tail(window);
    if (!SeekTo(size - window)) return false;
    for (DWORD got = 0; got < window;) {
        const DWORD read = Read(&tail[got], window - got);
        if (read == 0) return false;
        got += read;
    }
    bool found = false;
    DWORD bodyEnd = 0;
    // Runs from the last byte down, so the first exit met is the last one in the file. The final
    // turn has index 0.
    for (DWORD i = window; i-- > 0;) {
        // What follows the last exit must hold no zero byte. Zeros in front of that exit are not
        // looked at, so a binary body passes.
        if (tail[i] == 0) return false;
        // The text counts only at the beginning of a line and behind the last exit, where the loop
        // ends. It replaces the kind found in the head, so WriteFormData sends the tail too.
        if (tail[i] == '\n' && BytesBeginWith(tail, i + 1, kJobInfoEnd)) kind = kFormFileWithTail;
        if (tail[i] == 0x1B && BytesBeginWith(tail, i + 1, kUniversalExit)) {
            // Turns the window index into a file offset: with 5000 bytes, a window of 1024 and the
            // escape at index 1000, the body ends at 4976, just before the escape.
            bodyEnd = size - window + i;
            found = true;
            break;
        }
    }
    // A final exit inside the head leaves no body between them.
    if (!found || bodyEnd < bodyStart) return false;

    m_kind = kind;
    m_bodyStart = bodyStart;
    m_bodyEnd = bodyEnd;
    m_fileSize = size;
    return SeekTo(0);
}

std::u16string CZqFormFile::GetFormName() const {
    const size_t slash = m_path.rfind(u'\\');
    std::u16string name = slash == std::u16string::npos ? m_path : m_path.substr(slash + 1);
    if (!m_extension.empty()) {
        // With ".xyz", "letter.xyz" is cut at 6, since 6 + 4 is its length of 10. In "a.xyz.bak"
        // the match is not at the end and the name stays whole.
        const size_t at = name.rfind(m_extension);
        if (at != std::u16string::npos && at + 4 == name.size()) name.erase(at);
    }
    return name;
}

// ---- CFormPrinter --------------------------------------------------------------

CFormPrinter::~CFormPrinter() {
    if (m_printer == nullptr) return;
    if (m_abort) AbortPrinter(m_printer);
    ClosePrinter(m_printer);
}

bool CFormPrinter::Open(const std::u16string& printerName) {
    std::u16string name = printerName;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr) || printer == nullptr) return false;
    m_printer = printer;
    // From here until Close succeeds the destructor aborts the job; the early returns in
    // SendFormJob rely on this.
    m_abort = true;
    return true;
}

bool CFormPrinter::Close() {
    // When closing fails, the handle and the flag stay set, so the destructor still aborts and
    // closes.
    if (m_printer == nullptr || !ClosePrinter(m_printer)) return false;
    m_printer = nullptr;
    m_abort = false;
    return true;
}

bool CFormPrinter::WriteAll(const void* bytes, DWORD size) {
    DWORD written = 0;
    if (!WritePrinter(m_printer, const_cast<void*>(bytes), size, &written)) return false;
    return written == size;
}

// ---- CUICmd_RegisterForm -------------------------------------------------------

CUICmd_RegisterForm::CUICmd_RegisterForm(IDataMgr* dataMgr, ILayoutHandler* layout,
                                         std::u16string formPath)
    : m_dataMgr(dataMgr), m_layout(layout), m_formPath(std::move(formPath)) {}

CUICmd_RegisterForm::~CUICmd_RegisterForm() { WipeAccount(); }

void CUICmd_RegisterForm::WipeAccount() {
    WipeAccountCopy(m_userId, sizeof(m_userId));
    WipeAccountCopy(m_password, sizeof(m_password));
    WipeAccountCopy(m_accountId, sizeof(m_accountId));
}

bool CUICmd_RegisterForm::Execute() {
    IDeviceModelMgr* manager = m_dataMgr != nullptr ? m_dataMgr->GetDeviceModelMgr() : nullptr;
    if (manager == nullptr) return false;
    // A pattern "*.xyz" gives the extension ".xyz".
    std::u16string pattern;
    manager->GetFeatureDisplayNameStr("FormBrowseFilter", pattern);
    // The empty pattern is kept apart because substr(1) on an empty text would throw.
    const std::u16string extension = pattern.empty() ? pattern : pattern.substr(1);
    CZqFormFile formFile;
    // A file that cannot be opened fails later, as a body that cannot be read.
    formFile.Open(m_formPath, CZqFile::kRead, extension);
    return SendFormJob(manager, formFile) == 0;
}

LONG CUICmd_RegisterForm::SendFormJob(IDeviceModelMgr* manager, CZqFormFile& formFile) {
    if (manager == nullptr) return -1;
    PrinterInfoBuffer info(manager->GetPrinterHandle(), 2);
    const PRINTER_INFO_2W* printerInfo = info.Load() ? info.As<PRINTER_INFO_2W>() : nullptr;
    if (printerInfo == nullptr || printerInfo->pPrinterName == nullptr) return -1;

    CFormPrinter printer;
    if (!printer.Open(printerInfo->pPrinterName)) return -1;
    // Comes before the document is started, so a cancelled prompt leaves no job in the spooler,
    // and before FillJobInfo, which reads the account texts and the flag gathered here.
    if (!PrepareAccounting(m_dataMgr, m_layout)) return -1;

    std::u16string formName = formFile.GetFormName();
    DOC_INFO_1W document{};
    document.pDocName = formName.data();
    FillJobInfo(m_jobInfo, formName);
    if (StartDocPrinterW(printer.Handle(), 1, reinterpret_cast<LPBYTE>(&document)) == 0 ||
        !StartPagePrinter(printer.Handle()))
        return -1;

    std::unique_ptr<CDocMonJobRecord> record;
    // The monitor is optional: an unusable client or a record that does not open leaves the print
    // job to go on without it.
    if (IsDocumentMonitorUsable(manager, m_docMon)) {
        record = std::make_unique<CDocMonJobRecord>(m_docMon);
        if (record->Open(m_jobInfo, manager) && record->GetHandle() != 0) record->Submit();
    }

    std::unique_ptr<CJclMakerBase> maker = CreateMaker(manager, &m_jobInfo);
    if (!maker || !WriteHeader(printer, *maker) || !WriteFormData(printer, formFile)) return -1;
    // The kind is set by the scan inside WriteFormData, so this test must follow it. A file sent
    // with its own tail gets no second ending.
    if (formFile.GetKind() != kFormFileWithTail && !WriteTrailer(printer, *maker)) return -1;

    // A job that could not be ended is not reported as sent: the holder
    // aborts it.
    if (!EndPagePrinter(printer.Handle()) || !EndDocPrinter(printer.Handle())) return -1;
    printer.Close();
    if (record) {
        // Reached only after the print job has ended, so a failed job never runs Exec.
        if (record->IsHandedOver()) m_docMon->Exec(record->GetHandle());
        record->Reset();
    }
    return 0;
}

bool CUICmd_RegisterForm::PrepareAccounting(IDataMgr* dataMgr, ILayoutHandler* layout) {
    std::string system;
    if (dataMgr == nullptr || dataMgr->GetOptionString("AccountingSystem", system) != S_OK)
        return true;
    if (system == "UseTool") {
        if (!IsToolInstalled()) return true;
        // A thread that already has COM initialised gives S_FALSE, which passes here and still
        // needs the matching CoUninitialize. A conflicting threading model is a failure and
        // cancels the job.
        if (FAILED(CoInitialize(nullptr))) return false;
        m_accountFromTool = AcquireAccountInfo(layout, m_userId, m_password, m_accountId);
        CoUninitialize();
        return m_accountFromTool;
    }
    if (system == "Standard") {
        if (!IsEnterUserDetailsNeeded(dataMgr->GetDeviceModelMgr(), "Form")) return true;
        return ShowEnterUserDetailsDialog(dataMgr, layout) != 2;
    }
    return true;
}

// For an account from the tool the record is written in two rounds: its flag before the fill
// calls, its texts at the end, after which nothing here writes the record again. On false, items
// already set stay in the block.
bool CUICmd_RegisterForm::FillJobInfo(CJobInfoBlock& block, const std::u16string& formName) {
    if (m_dataMgr == nullptr || !block.IsValid()) return false;
    block.SetDeviceModelMgr(m_dataMgr->GetDeviceModelMgr());
    const CJobInfoBlock::SlotDescriptor* account = CJobInfoBlock::TableRow(kJobItemAccountRecord);
    const bool accountIsRecord = account != nullptr && account->type == kJobItemRecord;

    AccountRecord record{};
    if (accountIsRecord) {
        // Starting from the stored record keeps its other fields; one that cannot be read is
        // replaced by zeros before the flag goes in.
        if (!block.GetAccountRecord(record)) std::memset(&record, 0, sizeof(record));
        if (m_accountFromTool) record.flags |= kAccountFlagFromTool;
        block.SetItem(kJobItemAccountRecord, &record, sizeof(record));
        WipeAccountCopy(&record, sizeof(record));
    }

    PrinterInfoBuffer info(m_dataMgr->GetPrinterHandle(), 5);
    const PRINTER_INFO_5W* printer = info.Load() ? info.As<PRINTER_INFO_5W>() : nullptr;
    if (printer == nullptr) return false;
    if (printer->pPortName != nullptr) block.SetStringW(kJobItemPortName, printer->pPortName);
    if (printer->pPrinterName != nullptr)
        block.SetStringW(kJobItemPrinterName, printer->pPrinterName);

    // The name comes from a file name, which may hold line breaks; they
    // would end a job-control line.
    std::u16string name = formName;
    for (char16_t& c : name) {
        if (c == u'\r' || c == u'\n') c = u' ';
    }
    block.SetStringW(kJobItemDestination, name);
    block.SetStringW(kJobItemDocumentName, name);
    block.FillAccountAndJobItems();
    block.FillHelperItems();

    block.SetString(kJobItemJobType, "Form");
    const CJobInfoBlock::SlotDescriptor* pages = CJobInfoBlock::TableRow(kJobItemPagesPerSheet);
    if (pages != nullptr && pages->type == kJobItemInt16) block.SetInt16(kJobItemPagesPerSheet, 1);

    if (m_accountFromTool && accountIsRecord) {
        if (!block.GetAccountRecord(record)) std::memset(&record, 0, sizeof(record));
        SetAccountField(record.jobOwnerName, 33, AccountFieldText(m_userId, 33));
        SetAccountField(record.accountId, 33, AccountFieldText(m_accountId, 33));
        // The record keeps its passwords in their stored, encoded form.
        std::string plain = WideToUtf8(AccountFieldText(m_password, 17));
        std::string encoded = EncodeSecuredValue(plain);
        std::u16string wide = Utf8ToWide(encoded);
        SetAccountField(record.jobOwnerPassword, 17, wide);
        WipeAccountCopy(plain.data(), plain.size());
        WipeAccountCopy(encoded.data(), encoded.size());
        WipeAccountCopy(wide.data(), wide.size() * sizeof(char16_t));
        // Billing values from the earlier record must not travel with the tool's account.
        std::memset(record.billingId, 0, sizeof(record.billingId));
        std::memset(record.billingPassword, 0, sizeof(record.billingPassword));
        block.SetItem(kJobItemAccountRecord, &record, sizeof(record));
        WipeAccountCopy(&record, sizeof(record));
    }
    return true;
}

bool CUICmd_RegisterForm::WriteHeader(CFormPrinter& printer, CJclMakerBase& maker) {
    std::string header;
    if (!maker.Make(header)) return false;
    return printer.WriteAll(header.data(), static_cast<DWORD>(header.size()));
}

bool CUICmd_RegisterForm::WriteTrailer(CFormPrinter& printer, CJclMakerBase& maker) {
    std::string trailer;
    if (!maker.MakeTrailer(trailer)) return false;
    return printer.WriteAll(trailer.data(), static_cast<DWORD>(trailer.size()));
}

bool CUICmd_RegisterForm::WriteFormData(CFormPrinter& printer, CZqFormFile& formFile) {
    if (!formFile.Scan() || !formFile.SeekTo(formFile.GetBodyStart())) return false;
    const DWORD end =
        formFile.GetKind() == kFormFileWithTail ? formFile.GetFileSize() : formFile.GetBodyEnd();
    // Scan ensures that start, body end and file size are in rising order, so this cannot wrap. A
    // body from 100 to 4000 in a file of 4300 bytes gives 3900, or 4200 when the tail goes along.
    const DWORD length = end - formFile.GetBodyStart();
    BYTE chunk[kBodyChunk];
    for (DWORD remaining = length; remaining > 0;) {
        const DWORD read = formFile.Read(chunk, remaining < kBodyChunk ? remaining : kBodyChunk);
        if (read == 0 || !printer.WriteAll(chunk, read)) return false;
        remaining -= read;
    }
    // An empty body counts as a failure, so the job is aborted.
    return length != 0;
}

bool CUICmd_RegisterForm::IsToolInstalled() { return IsAccountingToolInstalled(); }

bool CUICmd_RegisterForm::AcquireAccountInfo(ILayoutHandler*, WCHAR*, WCHAR*, WCHAR*) {
    return false;
}

bool CUICmd_RegisterForm::IsEnterUserDetailsNeeded(IDeviceModelMgr*, const std::string&) {
    return false;
}

int CUICmd_RegisterForm::ShowEnterUserDetailsDialog(IDataMgr*, ILayoutHandler*) { return 1; }

std::unique_ptr<CJclMakerBase> CUICmd_RegisterForm::CreateMaker(IDeviceModelMgr* manager,
                                                                CJobInfoBlock* block) {
    // The block is a member of the command and so outlives the maker, which is a local of
    // SendFormJob.
    return std::make_unique<CJclMaker>(manager, block);
}

int CCstMessage_Completed::Show(const std::u16string& fileName) {
    return ShowSimple(kMessageInfoOkCancel, 23084, 23085, {fileName});
}

std::u16string FormOverlayNameOf(const std::u16string& fileName) {
    // "letter.v2.xyz" gives "letter.v2", and ".xyz" gives an empty text.
    const size_t dot = fileName.rfind(u'.');
    return dot == std::u16string::npos ? fileName : fileName.substr(0, dot);
}

bool IsDocumentMonitorUsable(IDeviceModelMgr* manager, IDocMonClient* client) {
    if (manager == nullptr || client == nullptr) return false;
    std::string value;
    // An attribute or option that cannot be read counts as not usable, while a readable option
    // passes with any value but "Off".
    if (manager->GetGlobalAttributeString("*CapSupport_DOCMON:", value) != S_OK || value != "True")
        return false;
    if (manager->GetOptionString("UseDocumentMonitor", value) != S_OK || value == "Off")
        return false;
    const ULONG_PTR handle = client->Initialize(0);
    if (handle == 0) return false;
    // The handle was only a probe and is given back at once, so the caller has nothing to release.
    client->Uninitialize(handle);
    return true;
}

}  // namespace Zqpf
