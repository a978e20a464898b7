// Form registration: sending a prepared print file to the printer as a job of
// the job type "Form", so that the printer keeps it as an overlay for later
// jobs.  The file's own job framing is replaced by a header and trailer made
// for the form job; only the body between them is sent as it stands.
#pragma once

#include <memory>
#include <string>

#include "framework/base/system/zqfile.h"
#include "framework/constraint/cst_message.h"
#include "framework/jobcontrol/job_info_block.h"
#include "platform/types.h"

namespace Zqpf {

class IDataMgr;
class IDeviceModelMgr;
class IDocMonClient;
class ILayoutHandler;
class CJclMakerBase;

// How a form file frames its body (see CZqFormFile::Scan).
enum FormFileKind : LONG {
    kFormFileNone = 0,
    kFormFilePl = 1,        // marker line "@PL>"
    kFormFileLanguage = 2,  // marker line "@PJL ENTER LANGUAGE="
    kFormFileWithTail = 3,  // its tail carries the job-information end and is sent too
};

// A form file: a head of lines ending in a marker line, the body, and a tail
// from the file's last universal exit.
class CZqFormFile : public CZqFile {
  public:
    using CZqFile::Open;
    // Keeps the path and the form-file extension (with its dot) for the name.
    virtual bool Open(const std::u16string& path, int mode, const std::u16string& extension);
    // Finds the body; true when the head and the final universal exit were
    // found.  The position is back at the start afterwards.
    bool Scan();
    // The file name without its folder and, when it ends in it, the extension.
    std::u16string GetFormName() const;
    // Moves to `offset` from the start; false when the file is shorter.
    bool SeekTo(DWORD offset);

    LONG GetKind() const { return m_kind; }
    DWORD GetFileSize() const { return m_fileSize; }
    DWORD GetBodyStart() const { return m_bodyStart; }
    DWORD GetBodyEnd() const { return m_bodyEnd; }

  private:
    std::u16string m_path;
    LONG m_kind = kFormFileNone;
    DWORD m_fileSize = 0;
    DWORD m_bodyStart = 0;
    DWORD m_bodyEnd = 0;
    std::u16string m_extension;
};

// The printer handle of one form job: a job that is not finished is aborted
// when the holder goes, and the printer is closed.
class CFormPrinter {
  public:
    CFormPrinter() = default;
    virtual ~CFormPrinter();
    CFormPrinter(const CFormPrinter&) = delete;
    CFormPrinter& operator=(const CFormPrinter&) = delete;

    bool Open(const std::u16string& printerName);
    // Closes the printer; on success the job counts as finished.
    bool Close();
    // WritePrinter of all `size` bytes; a short write is false.
    bool WriteAll(const void* bytes, DWORD size);

    HANDLE Handle() const { return m_printer; }
    bool IsAbortPending() const { return m_abort; }

  private:
    HANDLE m_printer = nullptr;
    bool m_abort = false;
};

// The command that sends one form job.
class CUICmd_RegisterForm {
  public:
    CUICmd_RegisterForm(IDataMgr* dataMgr, ILayoutHandler* layout, std::u16string formPath);
    virtual ~CUICmd_RegisterForm();
    CUICmd_RegisterForm(const CUICmd_RegisterForm&) = delete;
    CUICmd_RegisterForm& operator=(const CUICmd_RegisterForm&) = delete;

    // True when the form job was sent completely.
    virtual bool Execute();

    // 0 when sent, -1 on any failure (a started job is then aborted).
    LONG SendFormJob(IDeviceModelMgr* manager, CZqFormFile& formFile);
    // False cancels the job.
    bool PrepareAccounting(IDataMgr* dataMgr, ILayoutHandler* layout);
    bool FillJobInfo(CJobInfoBlock& block, const std::u16string& formName);
    static bool WriteHeader(CFormPrinter& printer, CJclMakerBase& maker);
    static bool WriteFormData(CFormPrinter& printer, CZqFormFile& formFile);
    static bool WriteTrailer(CFormPrinter& printer, CJclMakerBase& maker);

    // The document-monitor client of the job (not owned); none by default.
    void SetDocMonClient(IDocMonClient* client) { m_docMon = client; }
    CJobInfoBlock& JobInfo() { return m_jobInfo; }
    bool IsAccountFromTool() const { return m_accountFromTool; }

  protected:
    // The outside pieces the accounting step asks.  The defaults answer as a
    // machine without the accounting tool's client and without a prompt.
    virtual bool IsToolInstalled();
    // Fills the user ID, password and account ID; false when the tool fails
    // or the user cancels.
    virtual bool AcquireAccountInfo(ILayoutHandler* layout, WCHAR* userId, WCHAR* password,
                                    WCHAR* accountId);
    virtual bool IsEnterUserDetailsNeeded(IDeviceModelMgr* manager, const std::string& jobType);
    // 2 when the user cancelled.
    virtual int ShowEnterUserDetailsDialog(IDataMgr* dataMgr, ILayoutHandler* layout);
    // Makes the job-control maker of the job.
    virtual std::unique_ptr<CJclMakerBase> CreateMaker(IDeviceModelMgr* manager,
                                                       CJobInfoBlock* block);

  private:
    void WipeAccount();

    IDataMgr* m_dataMgr;
    ILayoutHandler* m_layout;
    std::u16string m_formPath;
    bool m_accountFromTool = false;
    CJobInfoBlock m_jobInfo;
    WCHAR m_userId[33] = {};
    WCHAR m_password[17] = {};
    WCHAR m_accountId[33] = {};
    IDocMonClient* m_docMon = nullptr;
};

// The message that a form was registered (OK and Cancel, information icon).
class CCstMessage_Completed : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    using CCstMessage::Show;
    // `fileName` is the form file's name with its extension; the button.
    int Show(const std::u16string& fileName);
};

// The value of "FormOverlayName" for a registered form file: its name up to
// its last "." (the whole name when it has none).
std::u16string FormOverlayNameOf(const std::u16string& fileName);

// True when the model supports the document monitor, the user has it on and
// its client can be initialised.
bool IsDocumentMonitorUsable(IDeviceModelMgr* manager, IDocMonClient* client);

}  // namespace Zqpf
