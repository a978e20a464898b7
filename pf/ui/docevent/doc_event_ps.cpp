#include "ui/docevent/doc_event_ps.h"

#include <cctype>
#include <cstring>
#include <limits>

#include "framework/devicemodel/feature_set_switches.h"
#include "framework/persistence/core_driver_kind.h"
#include "ui/docevent/watermark_job_generator.h"
#include "ui/docevent/watermark_ps_procedure.h"

namespace Zqpf {

namespace {

// dmOrientation of a landscape DEVMODE (DMORIENT_LANDSCAPE); 1 and every
// other value are portrait.
constexpr SHORT kOrientationLandscape = 2;

void PutLE32(BYTE* p, DWORD v) { std::memcpy(p, &v, sizeof(v)); }
void PutLE16(BYTE* p, WORD v) { std::memcpy(p, &v, sizeof(v)); }

}  // namespace

LONG ParseDecimalWord(const std::string& word) {
    size_t i = 0;
    while (i < word.size() && std::isspace(static_cast<unsigned char>(word[i]))) ++i;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    // Gathered in 64 bits and held there, so that a long run of digits
    // from a damaged description cannot overflow.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<LONG>::max()} + 1;
    int64_t value = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        value = value * 10 + (word[i] - '0');
        if (value > kLimit) value = kLimit;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<LONG>::max()) value = std::numeric_limits<LONG>::max();
    return static_cast<LONG>(value);
}

CDocEventPS::~CDocEventPS() { m_injection.reset(); }

int CDocEventPS::OnStartDocPre(DWORD inSize, PVOID in, DWORD outSize, PVOID out) {
    m_pageCounter = 0;
    return CDocEvent::OnStartDocPre(inSize, in, outSize, out);
}

int CDocEventPS::OnStartPage(DWORD, PVOID, DWORD, PVOID) {
    // The shared refresh after a ResetDC inside the document (fetch the
    // render side's DEVMODE without merging, bind the view again, clear the
    // pending flag) is the base's ENDPAGE work; this core driver never
    // delivers ENDPAGE, so it runs here.
    if (IsResetPending()) CDocEvent::OnEndPage(0, nullptr, 0, nullptr);
    FetchRenderDeviceOptions();
    InjectWatermark();
    ++m_pageCounter;  // wraps at 65536 by its type
    return DOCUMENTEVENT_SUCCESS;
}

std::unique_ptr<IWMJobGenerator> CDocEventPS::CreatePageGenerator() {
    return std::make_unique<CWMJobGenerator<CDeviceModelMgr>>(std::make_unique<GDIInfo>());
}

bool CDocEventPS::InjectWatermark() {
    IDeviceModelMgr* view = GetSettingsView();
    if (!IsWatermarkSelected(view)) return false;
    LONG area[4] = {0, 0, 0, 0};
    if (!GetImageableArea(area)) return false;

    std::unique_ptr<IWMJobGenerator> generator = CreatePageGenerator();
    DEVMODEW* devmode = reinterpret_cast<DEVMODEW*>(KeptDevmodeBytes());
    WatermarkPageContext context;
    context.generator = generator.get();
    context.resolution = static_cast<int16_t>(devmode->dmPrintQuality);
    context.settings = view;
    context.devmode = devmode;
    context.landscape = devmode->dmOrientation == kOrientationLandscape;
    context.paperLength = devmode->dmPaperLength;
    context.paperWidth = devmode->dmPaperWidth;
    context.imageableArea = RECT{area[0], area[1], area[2], area[3]};
    context.printer = GetPrinter();
    context.pageIndex = m_pageCounter;
    context.pagesPerSheet = GetPagesPerSheet(context);

    const WORD page = m_pageCounter;
    std::string text;
    BuildBackgroundWatermarkText(context, text);
    SendInjection(PSINJECT_ENDPAGESETUP, text, page);
    if (m_pageCounter == 0) {
        text.clear();
        BuildWatermarkProcedureText(context, text);
        SendInjection(PSINJECT_ENDSETUP, text, page);
    }
    text.clear();
    BuildForegroundWatermarkText(context, text);
    SendInjection(PSINJECT_SHOWPAGE, text, page);
    generator.reset();
    return true;
}

int CDocEventPS::SendInjection(WORD point, const std::string& text, WORD page) {
    if (!m_injection) m_injection = std::make_unique<BYTE[]>(kPsInjectionChunkSize);
    BYTE* chunk = m_injection.get();
    const size_t whole = text.size() / kPsInjectionTextPerChunk;
    const size_t rest = text.size() % kPsInjectionTextPerChunk;
    auto send = [&](DWORD continuation, const char* data, size_t length) {
        std::memset(chunk, 0, kPsInjectionChunkSize);
        PutLE32(chunk, continuation);
        PutLE32(chunk + 4, kPsInjectionVersion);
        PutLE16(chunk + 8, point);
        PutLE16(chunk + 10, page);
        if (length > 0) std::memcpy(chunk + kPsInjectionHeaderSize, data, length);
        return SendEscape(kEscapePsInjection, kPsInjectionChunkSize, chunk, 0, nullptr);
    };
    int answer = 0;
    for (size_t i = 0; i < whole; ++i)
        answer = send(i == 0 ? 0 : 1, text.data() + i * kPsInjectionTextPerChunk,
                      kPsInjectionTextPerChunk);
    // A text that fills its last chunk exactly is complete; any other text,
    // the empty one too, has one more chunk.
    if (text.empty() || rest != 0)
        answer = send(whole > 0 ? 1 : 0, text.data() + whole * kPsInjectionTextPerChunk, rest);
    return answer;
}

bool CDocEventPS::GetImageableArea(LONG area[4]) {
    DEVMODEW* devmode = reinterpret_cast<DEVMODEW*>(KeptDevmodeBytes());
    IDeviceModelMgr* view = GetSettingsView();
    if (devmode == nullptr || view == nullptr) return false;
    const char* paper = nullptr;
    if (FAILED(view->GetOptionFromDevmode(devmode, GetKeptDevmodeSize(), "PaperSize", &paper)) ||
        paper == nullptr)
        return false;
    std::vector<std::string> words;
    if (FAILED(view->GetOptionDDAttribute("PaperSize", paper, "ImageableArea", words)))
        return false;
    // The description writes bottom, top, right, left; a shorter list is
    // not an area.
    if (words.size() < 4) return false;
    area[0] = ParseDecimalWord(words[3]);
    area[1] = ParseDecimalWord(words[1]);
    area[2] = ParseDecimalWord(words[2]);
    area[3] = ParseDecimalWord(words[0]);
    return true;
}

WORD CDocEventPS::GetCorePrivateSize(const DEVMODEW* devmode) {
    if (devmode == nullptr || devmode->dmDriverExtra <= 116) return 0;
    WORD size = 0;
    std::memcpy(&size, reinterpret_cast<const BYTE*>(devmode) + devmode->dmSize + 114,
                sizeof(size));
    return size;
}

void CDocEventPS::LocateOemDevmode() {
    // The block is taken only where it lies wholly inside the driver part.
    LocateBlockBehindCore(kCoreDriverPostScript);
}

}  // namespace Zqpf
