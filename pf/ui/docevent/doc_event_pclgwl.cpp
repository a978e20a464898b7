/*
 * Adds watermarks, headers and footers and the render side's own data to the document events. The
 * start events take the document's name and fetch bytes through the device context;
 * SendDataToRender later packs these with the header and footer record into one block. End of page
 * and end of document both lead to OnPageBoundary, which asks what is due and draws it on the
 * current page or on an extra one. The header and footer context is created on first use and
 * shared by these steps, so it is reached through EnsureHeaderFooterContext, which renews its
 * pointers.
 */
#include "ui/docevent/doc_event_pclgwl.h"

#include <cstring>

#include "framework/constraint/input_message.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/qsb_info.h"
#include "framework/persistence/core_driver_kind.h"
#include "platform/docevent.h"
#include "platform/spooler.h"
#include "platform/window.h"
#include "ui/docevent/watermark_unidrv.h"

namespace Zqpf {

namespace {

// The document name of StartDoc's record, at most `max` characters; the
// name is scanned no further than that, so an unterminated one is cut.
std::u16string DocumentNameOf(DWORD inSize, PVOID in, size_t max) {
    // The buffer holds a pointer to the record and not the record itself, so its size is compared
    // with a pointer's. The pointer is copied out, which needs no alignment of the buffer.
    if (in == nullptr || inSize < sizeof(const DOCINFOW*)) return {};
    const DOCINFOW* info = nullptr;
    std::memcpy(&info, in, sizeof(info));
    if (info == nullptr || info->lpszDocName == nullptr) return {};
    size_t length = 0;
    while (length < max && info->lpszDocName[length] != u'\0') ++length;
    return std::u16string(info->lpszDocName, length);
}

}  // namespace

CDocEventPCLGWL::~CDocEventPCLGWL() {
    // The context exists only if some event has asked for it.
    if (m_headerFooter) {
        // The record carries the user's name and ID; it is not left behind.
        ZeroSecretBytes(&m_headerFooter->record, sizeof(m_headerFooter->record));
        m_headerFooter->documentName.clear();
        m_headerFooter.reset();
    }
    // Clearing a vector does not overwrite its bytes, so they are zeroed first.
    ZeroSecretBytes(m_qsbData.data(), m_qsbData.size());
    m_qsbData.clear();
    ZeroSecretBytes(m_jobOwnerData.data(), m_jobOwnerData.size());
    m_jobOwnerData.clear();
}

// ---- Header/footer context --------------------------------------------------

std::unique_ptr<HeaderFooterContext> CDocEventPCLGWL::CreateHeaderFooterContext() {
    return std::make_unique<HeaderFooterContext>();
}

// The context must already exist. All four pointers are borrowed and nothing here frees them.
void CDocEventPCLGWL::RefreshHeaderFooterContext() {
    m_headerFooter->settings = GetSettingsView();
    m_headerFooter->description = GetDescription();
    m_headerFooter->devmode = reinterpret_cast<DEVMODEW*>(KeptDevmodeBytes());
    m_headerFooter->printer = GetPrinter();
}

HeaderFooterContext& CDocEventPCLGWL::EnsureHeaderFooterContext() {
    if (!m_headerFooter) {
        m_headerFooter = CreateHeaderFooterContext();
        // Only a new context is zeroed; later calls keep the filled record and the name and renew
        // just the pointers.
        std::memset(&m_headerFooter->record, 0, sizeof(m_headerFooter->record));
        m_headerFooter->documentName.clear();
    }
    // The kept DEVMODE is replaced by every fetch from the render side: the
    // context never holds an earlier copy's address.
    RefreshHeaderFooterContext();
    return *m_headerFooter;
}

// ---- Document events --------------------------------------------------------

int CDocEventPCLGWL::OnStartDocPre(DWORD inSize, PVOID in, DWORD outSize, PVOID out) {
    // The name and the status are taken whatever the base class answers, and its answer is what
    // the caller gets.
    const int answer = CDocEvent::OnStartDocPre(inSize, in, outSize, out);
    HeaderFooterContext& context = EnsureHeaderFooterContext();
    context.documentName = DocumentNameOf(inSize, in, kHeaderFooterDocNameMax);
    Zqpf::GetPescStatus(GetDC(), m_pescStatus);
    return answer;
}

int CDocEventPCLGWL::OnStartDocPost(DWORD inSize, PVOID in, DWORD outSize, PVOID out) {
    // Each document carries its own render-side data: a second document on
    // the same device context replaces the first one's bytes (a refused
    // fetch keeps what was there).
    std::vector<BYTE> fetched;
    if (Zqpf::GetQsbData(GetDC(), fetched)) {
        // The old bytes are zeroed before the move, because the move assignment gives up the
        // buffer that holds them.
        ZeroSecretBytes(m_qsbData.data(), m_qsbData.size());
        m_qsbData = std::move(fetched);
    }
    // The vector may just have been moved from, so it is brought back to a known empty state
    // before its second use.
    fetched.clear();
    if (GetJobOwnerInfo(GetDC(), fetched)) {
        ZeroSecretBytes(m_jobOwnerData.data(), m_jobOwnerData.size());
        m_jobOwnerData = std::move(fetched);
    }
    const int answer = CDocEvent::OnStartDocPost(inSize, in, outSize, out);
    if (answer == DOCUMENTEVENT_FAILURE) return answer;
    // The test comes after the base class has succeeded, so a document that already failed does
    // not get this message too.
    if (IsRefusedInPrintHost()) {
        ShowPrintHostMessage();
        return DOCUMENTEVENT_FAILURE;
    }
    return answer;
}

int CDocEventPCLGWL::OnResetDCPost(DWORD inSize, PVOID in, DWORD outSize, PVOID out) {
    const int answer = CDocEvent::OnResetDCPost(inSize, in, outSize, out);
    // Before the document starts, or without a context, there is no record to send again after the
    // reset.
    if (!IsDocumentStarted() || !m_headerFooter) return answer;
    if (SendEscape(GWLESC_SETHEADERFOOTER, sizeof(m_headerFooter->record), &m_headerFooter->record,
                   0, nullptr) < 1)
        return DOCUMENTEVENT_FAILURE;
    return answer;
}

int CDocEventPCLGWL::OnEndPage(DWORD inSize, PVOID in, DWORD outSize, PVOID out) {
    CDocEvent::OnEndPage(inSize, in, outSize, out);
    FetchRenderDeviceOptions();
    // EndExtraPage calls EndPage while this flag is still set. An end-of-page event raised by that
    // call stops here instead of drawing on the extra page again.
    if (m_extraPageOpen) return DOCUMENTEVENT_SUCCESS;
    return OnPageBoundary(kPageInfoEndOfPage);
}

int CDocEventPCLGWL::OnEndDocPre(DWORD, PVOID, DWORD, PVOID) {
    // Without a fetched DEVMODE the end of the document draws nothing.
    if (!IsDevmodeFetched()) return DOCUMENTEVENT_SUCCESS;
    return OnPageBoundary(kPageInfoEndOfDocument);
}

// ---- Page work --------------------------------------------------------------

int CDocEventPCLGWL::OnPageBoundary(int32_t endOfDocument) {
    HDC dc = GetDC();
    if (dc == nullptr) return DOCUMENTEVENT_FAILURE;
    PageInfoRecord record{};
    // No page information means that nothing is due on this page, which is not an error.
    if (!GetPageInfo(dc, endOfDocument, record)) return DOCUMENTEVENT_SUCCESS;

    const bool atEnd = endOfDocument != 0;
    int answer = DOCUMENTEVENT_SUCCESS;
    bool extraPage = false;
    if (IsWatermarkSelected(GetSettingsView())) {
        if (record.pageStamp != 0) answer = DrawPageWatermark(record);
        if (record.sheetStamp != 0) {
            // At the end of the document the last page is already closed, so the stamp needs a
            // page of its own; otherwise it goes on the current one.
            if (atEnd) {
                if (!BeginExtraPage()) {
                    // BeginExtraPage has started the page even when it returns false, so the page
                    // must be closed here too.
                    EndExtraPage();
                    return answer;
                }
                extraPage = true;
            }
            answer = DrawPageWatermark(record);
        }
    }
    if (record.headerFooter != 0) {
        EnsureHeaderFooterContext();
        // A page already opened for the sheet's watermark is reused: when both are due at the end,
        // they share one extra page.
        if (atEnd && !extraPage) {
            if (!BeginExtraPage()) {
                EndExtraPage();
                return answer;
            }
            extraPage = true;
        }
        const int drawn = DrawHeaderFooterOnPage(record, endOfDocument);
        // A watermark that failed on this page is not hidden by a header
        // and footer drawn after it.
        if (answer != DOCUMENTEVENT_FAILURE) answer = drawn;
    }
    if (extraPage) EndExtraPage();
    return answer;
}

int CDocEventPCLGWL::DrawPageWatermark(const PageInfoRecord& record) {
    HDC dc = GetDC();
    int32_t mode = 0;
    if (SetStampMode(dc, 1, &mode) > 0) {
        const bool drawn = DrawWatermarkOnPage(record);
        // Stamp mode is left before the two results are combined, so a failed drawing does not
        // skip this call. Success needs both.
        const int left = SetStampMode(dc, 0, &mode);
        return drawn && left > 0 ? DOCUMENTEVENT_SUCCESS : DOCUMENTEVENT_FAILURE;
    }
    // The render side may be half-way into stamp mode: it is always told to
    // leave it.
    SetStampMode(dc, 0, &mode);
    return DOCUMENTEVENT_FAILURE;
}

bool CDocEventPCLGWL::BeginExtraPage() {
    StartPage(GetDC());
    // Set whatever the render side answers next, because the page has been started by then.
    m_extraPageOpen = true;
    return SetCallStartPage(GetDC(), 1) > 0;
}

void CDocEventPCLGWL::EndExtraPage() {
    EndPage(GetDC());
    // Cleared only after EndPage, since OnEndPage depends on the flag during that call.
    m_extraPageOpen = false;
    SetCallStartPage(GetDC(), 0);
}

bool CDocEventPCLGWL::DrawWatermarkOnPage(const PageInfoRecord& record) {
    WatermarkUniContext context;
    context.settings = GetSettingsView();
    context.devmode = reinterpret_cast<DEVMODEW*>(KeptDevmodeBytes());
    context.dc = GetDC();
    return DrawWatermarkUni(context, record);
}

int CDocEventPCLGWL::DrawHeaderFooterOnPage(PageInfoRecord& record, int32_t endOfDocument) {
    return DrawHeaderFooter(EnsureHeaderFooterContext(), GetDC(), record, endOfDocument);
}

void CDocEventPCLGWL::FillHeaderFooter() { FillHeaderFooterRecord(EnsureHeaderFooterContext()); }

// ---- The 32-bit print host ----------------------------------------------------

std::unique_ptr<CQsbHandler> CDocEventPCLGWL::CreateQsbHandler() {
    return std::make_unique<CQsbHandler>(GetPrinter(), GetSettingsView());
}

// Besides answering, this may switch the marking setting off in the view, so calling it is not a
// plain query.
bool CDocEventPCLGWL::IsRefusedInPrintHost() {
    if (!IsSplwow64() || GetHandOverMode() == kHandOverElsewhere) return false;
    IDeviceModelMgr* view = GetSettingsView();
    // Headers, footers and watermarks are refused for any page language, marking only for "GWL".
    if (IsAnyHeaderFooterItemOn(view) || IsWatermarkSelected(view)) return true;
    if (OptionIs("PDLKind", "GWL") && OptionIs(kQsbMarkingFeature, "On")) {
        std::unique_ptr<CQsbHandler> handler = CreateQsbHandler();
        if (handler->IsEnabled()) return true;
        // Marking that cannot be done is switched off rather than failing
        // the job.
        view->SetOptionString(kQsbMarkingFeature, "Off");
    }
    return false;
}

void CDocEventPCLGWL::ShowPrintHostMessage() {
    std::unique_ptr<IDataMgr> data = CreatePromptDataMgr();
    CCstMessage_111 message(data.get(), MessageContextOf(data.get()), GetActiveWindow());
    message.Show();
}

// ---- Hand-over ----------------------------------------------------------------

int CDocEventPCLGWL::SendDataToRender() {
    CRenderSendData sendData;
    AddJobInfo(sendData);
    AddDeviceOptions(sendData);
    AddFaxCoverSheet(sendData);
    HeaderFooterContext& context = EnsureHeaderFooterContext();
    // The record has to be filled before it is added. Filling goes through the same context, so
    // the reference taken above stays valid.
    FillHeaderFooter();
    sendData.AddItem(kItemHeaderFooter, sizeof(context.record), &context.record);
    const int qsb = AddQsbItems(sendData);
    sendData.AddItem(kItemPescStatus, sizeof(m_pescStatus), &m_pescStatus);
    if (!m_jobOwnerData.empty())
        sendData.AddItem(kItemJobOwnerInfo, static_cast<DWORD>(m_jobOwnerData.size()),
                         m_jobOwnerData.data());
    SendDataBlock(sendData);
    // A failed marking step does not keep the other items from being sent; it is reported after
    // the block has gone out.
    return qsb == DOCUMENTEVENT_FAILURE ? DOCUMENTEVENT_FAILURE : DOCUMENTEVENT_SUCCESS;
}

int CDocEventPCLGWL::AddQsbItems(CRenderSendData& sendData) {
    std::unique_ptr<CQsbHandler> handler = CreateQsbHandler();
    const bool wanted = !m_qsbData.empty() || OptionIs(kQsbMarkingFeature, "On");
    std::vector<BYTE> settings;
    if (wanted) {
        if (CQsbInfo* info = GetSettingsView()->GetQsbInfo()) settings = info->GetData();
        // The view's own data comes first; the bytes fetched from the render side stand in only
        // when it has none.
        if (settings.empty() && !m_qsbData.empty()) settings = m_qsbData;
    }
    int32_t handOver[2] = {0, 0};  // enabled, number of outputs
    if (handler->IsEnabled()) {
        int32_t count = 0;
        // The outputs are counted even when the settings are empty. If the count fails, the job
        // ends as cancelled and none of the marking items is added.
        if (!handler->GetNumOfOutputs(settings, m_qsbData, &count)) {
            SetLastError(ERROR_PRINT_CANCELLED);
            ZeroSecretBytes(settings.data(), settings.size());
            return DOCUMENTEVENT_FAILURE;
        }
        handOver[0] = 1;
        handOver[1] = count;
    }
    // Two outputs with settings present give a hand-over of {1, 2}. Without settings nothing is
    // added, even if the handler is enabled.
    if (!settings.empty() && handOver[0] == 1) {
        sendData.AddItem(kItemQsbSettings, static_cast<DWORD>(settings.size()), settings.data());
        if (!m_qsbData.empty())
            sendData.AddItem(kItemQsbRenderData, static_cast<DWORD>(m_qsbData.size()),
                             m_qsbData.data());
        sendData.AddItem(kItemQsbHandOver, sizeof(handOver), handOver);
    }
    ZeroSecretBytes(settings.data(), settings.size());
    return DOCUMENTEVENT_SUCCESS;
}

// ---- DEVMODE layout -------------------------------------------------------------

WORD CDocEventPCLGWL::GetCorePrivateSize(const DEVMODEW* devmode) {
    // The size is a WORD at bytes 8 and 9 of the driver's part, so a part of 10 bytes or less
    // gives 0. With a dmSize of 220 it is read from offset 228.
    if (devmode == nullptr || devmode->dmDriverExtra <= 10) return 0;
    WORD size = 0;
    // Copied bytewise because the address need not be aligned for a WORD.
    std::memcpy(&size, reinterpret_cast<const BYTE*>(devmode) + devmode->dmSize + 8, sizeof(size));
    return size;
}

void CDocEventPCLGWL::LocateOemDevmode() {
    // The block is taken only where it lies wholly inside the driver part.
    LocateBlockBehindCore(kCoreDriverUnidrv);
}

}  // namespace Zqpf
