// The document-event state under the PostScript core driver.  Its core
// driver keeps the size of its private DEVMODE part 114 bytes behind the
// public part.
//
// On this path the watermark is PostScript text of the plug-in's own: at
// every page start the page's texts are handed to the PostScript render side
// through the private escape "oKVF", in fixed-size chunks, each tagged with
// the injection point of the job at which the text belongs and the page it
// belongs to:
//   102 (end of the page set-up)  the background text;
//    17 (end of the document set-up)  the drawing procedure, first page only;
//   105 (before the page's showpage)  the foreground text.
// The first page of every document sends the three in that order, every
// later page the two, whether or not a text is empty: the procedure belongs
// to the document's own set-up, so a second document on the same device
// context needs its own definition.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/docevent/doc_event.h"
#include "ui/docevent/watermark_placement.h"

namespace Zqpf {

// The platform's PostScript injection points used here.
constexpr WORD PSINJECT_ENDSETUP = 17;
constexpr WORD PSINJECT_ENDPAGESETUP = 102;
constexpr WORD PSINJECT_SHOWPAGE = 105;

// One "oKVF" chunk (little-endian): continuation uint32 (0 for the first
// chunk of a text, 1 for every further chunk), version uint32 0x10000,
// injection point uint16, page uint16, then the data area.  At most 65535
// text bytes travel in a chunk, so the data area always ends in a zero byte
// and the render side can take the text up to the first zero.
constexpr DWORD kPsInjectionHeaderSize = 12;
constexpr DWORD kPsInjectionDataSize = 65536;
constexpr DWORD kPsInjectionChunkSize = kPsInjectionHeaderSize + kPsInjectionDataSize;  // 65548
constexpr DWORD kPsInjectionTextPerChunk = kPsInjectionDataSize - 1;                    // 65535
constexpr DWORD kPsInjectionVersion = 0x10000;

class CDocEventPS : public CDocEvent {
  public:
    explicit CDocEventPS(HANDLE printer, std::unique_ptr<IDeviceModelMgr> settingsView = nullptr)
        : CDocEvent(printer, kDriverKindPS, std::move(settingsView)) {}
    // Releases the injection buffer, then the shared state.
    ~CDocEventPS() override;

    // A new document counts its pages from 0 again, so that its first page
    // defines the drawing procedure in its own set-up.
    int OnStartDocPre(DWORD inSize, PVOID in, DWORD outSize, PVOID out) override;

    // Catches up a ResetDC inside the document (this core driver does not
    // deliver ENDPAGE), fetches the render side's options once per document,
    // sends the page's watermark texts and counts the page; always 1.
    int OnStartPage(DWORD inSize, PVOID in, DWORD outSize, PVOID out) override;
    // True when the page's texts were sent; false (nothing sent) without a
    // selected watermark or a printable area of the job's paper.
    bool InjectWatermark();
    // Sends `text` at `point` for `page` in as many chunks as it needs (an
    // empty text is one chunk with no text); the answer of the last escape.
    int SendInjection(WORD point, const std::string& text, WORD page);
    // The printable area of the kept DEVMODE's paper, micrometres: left,
    // top, right, bottom.  False when the paper or its area cannot be read.
    bool GetImageableArea(LONG area[4]);

    void LocateOemDevmode() override;
    // The uint16 114 bytes behind the public part when dmDriverExtra is
    // above 116, else 0.
    WORD GetCorePrivateSize(const DEVMODEW* devmode) override;
    DWORD GetDevmodeQueryCode() override { return kModeQueryDevmodePS; }

    // Pages started in the current document so far.
    WORD GetPageCounter() const { return m_pageCounter; }
    bool HasInjectionBuffer() const { return m_injection != nullptr; }

  protected:
    // The drawing generator of one page (the driver's over the screen
    // resolution).
    virtual std::unique_ptr<IWMJobGenerator> CreatePageGenerator();

  private:
    WORD m_pageCounter = 0;
    // Made at the first chunk and reused for every chunk of every page.
    std::unique_ptr<BYTE[]> m_injection;
};

// Reads a decimal integer as the description writes it: leading blanks, an
// optional sign and digits, ending at the first other character (0 when no
// digit comes); held to the 32-bit range rather than wrapped.
LONG ParseDecimalWord(const std::string& word);

}  // namespace Zqpf
