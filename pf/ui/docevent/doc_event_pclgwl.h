// The document-event state under the Unidrv core driver.  Its core driver
// keeps the size of its private DEVMODE part 8 bytes behind the public part.
//
// On this path the user-interface plug-in does page-time work itself:
//   - at the end of every page and of the document it asks the render side
//     what the page needs and draws the watermark (in the render side's
//     stamp mode) or the header and footer into the page through the device
//     context; a sheet watermark or header/footer due at the end of the
//     document goes on an extra page, opened and always closed again here;
//   - at the start of the document it fetches the render side's
//     private-escape status, security-marking data and job-owner data and
//     hands them back with the header/footer record and the
//     security-marking settings in the data block;
//   - inside the platform's 32-bit print host it refuses documents that
//     need this page-time work, which cannot reach the render side there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/items/qsb_handler.h"
#include "ui/docevent/doc_event.h"
#include "ui/docevent/header_footer.h"
#include "ui/docevent/render_escapes.h"

namespace Zqpf {

// Characters of the document name kept for the header and footer.
constexpr size_t kHeaderFooterDocNameMax = 260;

class CDocEventPCLGWL : public CDocEvent {
  public:
    explicit CDocEventPCLGWL(HANDLE printer,
                             std::unique_ptr<IDeviceModelMgr> settingsView = nullptr)
        : CDocEvent(printer, kDriverKindUni, std::move(settingsView)) {}
    // Releases the header/footer context, the security-marking data and the
    // job-owner data, then the shared state.
    ~CDocEventPCLGWL() override;

    int OnResetDCPost(DWORD inSize, PVOID in, DWORD outSize, PVOID out) override;
    // `in` holds the address of StartDoc's DOCINFOW.
    int OnStartDocPre(DWORD inSize, PVOID in, DWORD outSize, PVOID out) override;
    int OnStartDocPost(DWORD inSize, PVOID in, DWORD outSize, PVOID out) override;
    int OnEndPage(DWORD inSize, PVOID in, DWORD outSize, PVOID out) override;
    int OnEndDocPre(DWORD inSize, PVOID in, DWORD outSize, PVOID out) override;
    void LocateOemDevmode() override;
    // The uint16 8 bytes behind the public part when dmDriverExtra is above
    // 10, else 0.
    WORD GetCorePrivateSize(const DEVMODEW* devmode) override;
    // 1, or -1 when the security-marking hand-over refused the job (the
    // block is sent in both cases).
    int SendDataToRender() override;
    DWORD GetDevmodeQueryCode() override { return kModeQueryDevmodeUni; }

    // The page work at the end of a page (0) or of the document (1).
    int OnPageBoundary(int32_t endOfDocument);
    // The watermark in stamp mode: 1, or -1 when stamp mode could not be
    // entered or left or the drawing failed.
    int DrawPageWatermark(const PageInfoRecord& record);
    bool BeginExtraPage();
    void EndExtraPage();
    bool IsRefusedInPrintHost();
    void ShowPrintHostMessage();
    // Items 0x2005 to 0x2007; -1 (last error ERROR_PRINT_CANCELLED) when the
    // number of security-marking outputs cannot be had.
    int AddQsbItems(CRenderSendData& sendData);

    HeaderFooterContext* GetHeaderFooterContext() const { return m_headerFooter.get(); }
    const PescStatus& GetPescStatus() const { return m_pescStatus; }
    const std::vector<BYTE>& GetQsbData() const { return m_qsbData; }
    const std::vector<BYTE>& GetJobOwnerData() const { return m_jobOwnerData; }

  protected:
    // Seams over the neighbouring drawing and the security-marking library.
    virtual std::unique_ptr<CQsbHandler> CreateQsbHandler();
    virtual bool DrawWatermarkOnPage(const PageInfoRecord& record);
    virtual int DrawHeaderFooterOnPage(PageInfoRecord& record, int32_t endOfDocument);
    virtual void FillHeaderFooter();
    virtual std::unique_ptr<HeaderFooterContext> CreateHeaderFooterContext();

  private:
    // Made when missing, over the state's current view, description,
    // DEVMODE and printer, with a zeroed record and no document name.
    HeaderFooterContext& EnsureHeaderFooterContext();
    void RefreshHeaderFooterContext();

    std::unique_ptr<HeaderFooterContext> m_headerFooter;
    // Set while the extra page of the document's end is open: its own end
    // of page carries the marks drawn on it already, and draws none again.
    bool m_extraPageOpen = false;
    PescStatus m_pescStatus{};
    std::vector<BYTE> m_qsbData;
    std::vector<BYTE> m_jobOwnerData;
};

}  // namespace Zqpf
