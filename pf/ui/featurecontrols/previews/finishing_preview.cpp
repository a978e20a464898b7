/*
 * Shows the finishing settings as one layered picture over a pattern and keeps the tool tips of
 * its icons in step with them. Refresh reads a new FinishingState, compares it with the stored one
 * and calls RedrawPicture only when they differ; BuildLayers turns the stored record into bitmap
 * layers. PrepareBackground fills the picture with the transparent colour, and PresentPicture lets
 * the pattern through where that colour is left, so the two must agree on it. The tip object's
 * Update does nothing until OnActivate has had its text table allocated.
 */
#include "ui/featurecontrols/previews/finishing_preview.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/gdi_print.h"
#include "platform/paint.h"
#include "platform/raster.h"
#include "ui/controls/tool_tip.h"
#include "ui/entry/dsp_info.h"
#include "ui/tabs/main_tabs.h"

namespace Zqpf {

namespace {

constexpr UINT kNameValueString = 26300;  // between a name and its value
constexpr UINT kLineString = 26301;       // between two lines of a tip
constexpr UINT kOnString = 26302;         // the "on" word of a summary line
constexpr UINT kHeaderFooterString = 20510;

constexpr UINT kRedrawFlags = RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_FRAME;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

// ---- The tool tips ----------------------------------------------------------------------

CFinishingBitmapTT::CFinishingBitmapTT(CToolTip* toolTip, IDataMgr* data, CFinishingBitmap* owner,
                                       double scaleX, double scaleY)
    : m_toolTip(toolTip), m_data(data), m_owner(owner), m_scaleX(scaleX), m_scaleY(scaleY) {}

CFinishingBitmapTT::~CFinishingBitmapTT() = default;

// The text table is allocated once and kept, so the buffers handed to AddToolRect stay at one
// address. The tools cover nothing until Update gives them a rectangle.
bool CFinishingBitmapTT::RegisterTools() {
    if (m_toolTip == nullptr) return false;
    if (!m_texts) m_texts = std::make_unique<TipText[]>(kTipCount);
    const RECT empty{};
    for (size_t i = 0; i < kTipCount; ++i)
        m_toolTip->AddToolRect(kFirstTipId + static_cast<UINT>(i), empty, m_texts[i].text);
    return true;
}

// Places the tips in columns of four, 34 apart and starting 2 in, with rows 32 apart: index 5
// gives 5 / 4 = 1 and 5 % 4 = 1, so left + 36 and top + 32. A tip that is not shown gets an
// all-zero rectangle, which takes it off its icon.
bool CFinishingBitmapTT::Update(HWND dialog, int controlId) {
    if (dialog == nullptr || !m_texts || m_toolTip == nullptr) return false;
    BuildTexts();
    RECT control{};
    HWND item = GetDlgItem(dialog, controlId);
    if (item != nullptr) {
        GetWindowRect(item, &control);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&control), 2);
    }
    for (size_t i = 0; i < kTipCount; ++i) {
        RECT rect{};
        if (m_texts[i].shown != 0) {
            rect.left = control.left + static_cast<LONG>(i / 4) * 34 + 2;
            rect.top = control.top + static_cast<LONG>(i % 4) * 32;
            rect.right = rect.left + 32;
            rect.bottom = rect.top + 32;
        }
        const UINT id = kFirstTipId + static_cast<UINT>(i);
        m_toolTip->NewToolRect(id, rect);
        m_toolTip->UpdateRectText(id, m_texts[i].text);
    }
    return true;
}

// The && chain ends at the first false, so the slots of later builders keep the text and shown
// flag of the previous run.
bool CFinishingBitmapTT::BuildTexts() {
    if (!m_texts) return false;
    return BuildOrientationTip() && BuildCollateTip() && BuildInsertsTip() && BuildOverlayTip() &&
           BuildStaplePunchTip() && BuildFoldTip();
}

// Gives true even when the piece was cut. With 250 characters held the room is 255 - 250 = 5; the
// inner min keeps the unsigned subtraction from wrapping.
bool CFinishingBitmapTT::Work::Append(const std::u16string& piece) {
    // The record holds 255 characters and its end mark; a longer text is
    // cut there rather than written past the record.
    const size_t room = kTipLength - 1 - std::min(text.size(), kTipLength - 1);
    text.append(piece, 0, std::min(room, piece.size()));
    return true;
}

// The mnemonic marks are removed after translation, so marks in the translated text go too.
// Without an owner the text is used untranslated.
bool CFinishingBitmapTT::Piece(Work& work, const std::u16string& text) {
    std::u16string piece = m_owner != nullptr ? m_owner->TranslateText(text) : text;
    return work.Append(RemoveMnemonicMarks(piece));
}

bool CFinishingBitmapTT::DescriptionPiece(Work& work, UINT id) {
    std::u16string text;
    if (m_data == nullptr || !m_data->LoadDescriptionString(id, text)) return false;
    return Piece(work, text);
}

// Looks up both display names before adding anything, so a failed lookup leaves the work text as
// it was. A missing string between name and value does not fail the line.
bool CFinishingBitmapTT::AppendFeatureLine(Work& work, const std::string& feature,
                                           const std::string& option) {
    if (m_data == nullptr) return false;
    std::u16string name;
    std::u16string value;
    if (!m_data->GetFeatureDisplayNameStr(feature, name)) return false;
    if (!m_data->GetOptionDisplayNameStr(feature, option, value)) return false;
    Piece(work, name);
    std::u16string between;
    if (m_data->LoadDescriptionString(kNameValueString, between)) Piece(work, between);
    return Piece(work, value);
}

bool CFinishingBitmapTT::AppendSeparator(Work& work) {
    std::u16string text;
    if (m_data != nullptr && m_data->LoadDescriptionString(kLineString, text)) Piece(work, text);
    return true;
}

// Each builder calls this before anything that can fail, so an early return leaves its tip hidden
// and empty rather than stale.
void CFinishingBitmapTT::Clear(size_t index) {
    m_texts[index].shown = 0;
    m_texts[index].text[0] = u'\0';
}

// With shown false the slot is left alone, which relies on the Clear at the start of the builder.
void CFinishingBitmapTT::Store(size_t index, const Work& work, bool shown) {
    if (!shown) return;
    const size_t length = std::min(work.text.size(), kTipLength - 1);
    std::copy(work.text.begin(), work.text.begin() + static_cast<std::ptrdiff_t>(length),
              m_texts[index].text);
    m_texts[index].text[length] = u'\0';
    m_texts[index].shown = 1;
}

// An unreadable setting gives an empty string. It equals none of the option names tested here, so
// a test for "On" fails while a test against "Off" or "None" passes.
std::string CFinishingBitmapTT::Read(const std::string& feature) {
    std::string value;
    if (m_data == nullptr || m_data->GetOptionString(feature, value) != S_OK) value.clear();
    return value;
}

bool CFinishingBitmapTT::BuildOrientationTip() {
    Clear(0);
    Work work;
    if (!AppendFeatureLine(work, "Orientation", Read("Orientation"))) return false;
    const std::string rotation = Read("ImageRotation");
    if (rotation != "Off") {
        AppendSeparator(work);
        if (!AppendFeatureLine(work, "ImageRotation", rotation)) return false;
    }
    Store(0, work, true);
    return true;
}

bool CFinishingBitmapTT::BuildCollateTip() {
    Clear(1);
    Work work;
    if (!AppendFeatureLine(work, "Collate", Read("Collate"))) return false;
    Store(1, work, true);
    return true;
}

bool CFinishingBitmapTT::BuildInsertsTip() {
    Clear(2);
    Work work;
    bool any = false;
    // Puts a separator before each line but the first. The flag is shared with the banner sheet
    // test and finally decides whether the tip is shown.
    auto line = [&](const char* feature) {
        if (any) AppendSeparator(work);
        any = true;
        return AppendFeatureLine(work, feature, Read(feature));
    };
    for (const char* feature :
         {"OHPInsertEnabled", "AddFrontCover", "AddBackCover", "InsertSeparators"})
        if (Read(feature) == "On" && !line(feature)) return false;
    if (Read("BannerSheet") == "StartPage" && !line("BannerSheet")) return false;
    Store(2, work, any);
    return true;
}

bool CFinishingBitmapTT::BuildOverlayTip() {
    Clear(3);
    Work work;
    bool any = false;
    std::u16string watermark;
    if (m_data != nullptr && m_data->GetOptionW("wmName", watermark) == S_OK &&
        !watermark.empty()) {
        std::u16string name;
        if (!m_data->GetFeatureDisplayNameStr("Watermark", name)) return false;
        Piece(work, name);
        DescriptionPiece(work, kNameValueString);
        Piece(work, watermark);
        any = true;
    }
    std::vector<std::string> items;
    if (m_data != nullptr && m_data->GetOptionNameList("HFPrintedItems", items, 0) == S_OK) {
        for (const std::string& item : items) {
            // The setting's name is composed from the list item. The first item that is on ends
            // the loop, so several printed items still give one line.
            if (Read("HF" + item + "ToPrint") != "On") continue;
            if (any) AppendSeparator(work);
            std::u16string headerFooter;
            if (!m_data->LoadDescriptionString(kHeaderFooterString, headerFooter)) return false;
            Piece(work, headerFooter);
            DescriptionPiece(work, kNameValueString);
            DescriptionPiece(work, kOnString);
            any = true;
            break;
        }
    }
    if (Read("FormOverlay") == "On") {
        if (any) AppendSeparator(work);
        if (!AppendFeatureLine(work, "FormOverlay", "On")) return false;
        any = true;
    }
    Store(3, work, any);
    return true;
}

// Staple and punch lines are gathered first but shown only along with mixed sizes, because Store
// gets mixed and not any. A failed staple or punch lookup still ends the builder with false.
bool CFinishingBitmapTT::BuildStaplePunchTip() {
    Clear(4);
    Work work;
    bool any = false;
    const std::string staple = Read("StapleInMenu");
    if (staple != "Off") {
        if (!AppendFeatureLine(work, "StapleInMenu", staple)) return false;
        any = true;
    }
    const std::string punch = Read("PunchHoleInMenu");
    if (punch != "None") {
        if (any) AppendSeparator(work);
        if (!AppendFeatureLine(work, "PunchHoleInMenu", punch)) return false;
        any = true;
    }
    // The icon this tip covers is drawn only for mixed sizes.
    const bool mixed = Read("EnableMixSizePrint") == "True";
    if (mixed) {
        if (any) AppendSeparator(work);
        std::u16string name;
        if (m_data == nullptr || !m_data->GetFeatureDisplayNameStr("EnableMixSizePrint", name))
            return false;
        Piece(work, name);
        DescriptionPiece(work, kNameValueString);
        DescriptionPiece(work, kOnString);
    }
    Store(4, work, mixed);
    return true;
}

// FoldingType has precedence: ZFoldHalfSheet is read only when the folding is "Off", so the tip
// names one of them at most.
bool CFinishingBitmapTT::BuildFoldTip() {
    Clear(5);
    Work work;
    const std::string folding = Read("FoldingType");
    bool built = false;
    if (folding != "Off") {
        if (!AppendFeatureLine(work, "FoldingType", folding)) return false;
        built = true;
    } else if (Read("ZFoldHalfSheet") == "On") {
        if (!AppendFeatureLine(work, "ZFoldHalfSheet", "On")) return false;
        built = true;
    }
    Store(5, work, built);
    return true;
}

// ---- The preview ------------------------------------------------------------------------

CFinishingBitmap::CFinishingBitmap(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                   const std::string& name)
    : CBitmapCtrl(info, data, dialog, name) {
    if (m_data == nullptr || m_data->GetOptionString("PDLKind", m_pdlKind) != S_OK)
        m_pdlKind.clear();
    SetDesignSize(kFinishingPictureWidth, kFinishingPictureHeight);
    SetDisplayClassName(m_window, u"CFinishingBitmap");
}

CFinishingBitmap::~CFinishingBitmap() = default;

// The factors lead from client to design units: a client 406 wide with a design width of 203 gives
// 0.5. InitializePreview copies them into the tip object by value, so they must be set before it
// runs.
void CFinishingBitmap::SetDesignSize(int width, int height) {
    RECT client{};
    if (m_window == nullptr || !GetClientRect(m_window, &client)) return;
    // A window without a client area keeps the screen factors: a factor of
    // design size / 0 would scale every coordinate to nothing sensible.
    if (Width(client) <= 0 || Height(client) <= 0) return;
    m_scaleX = static_cast<double>(width) / Width(client);
    m_scaleY = static_cast<double>(height) / Height(client);
}

// Bound display information marks the work as done: a second call returns true and keeps the first
// tip object. Without a tool tip window no tip object is made, which is why its users test the
// pointer.
bool CFinishingBitmap::InitializePreview(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    SetDspInfo(CDspInfo::Create(m_data, LayoutFeature()));
    if (toolTip != nullptr)
        m_toolTips =
            std::make_unique<CFinishingBitmapTT>(toolTip, m_data, this, m_scaleX, m_scaleY);
    if (!IsFeatureAvailable()) {
        ApplyState();
        return false;
    }
    return true;
}

bool CFinishingBitmap::Initialize(CToolTip* toolTip) { return InitializePreview(toolTip); }

int CFinishingBitmap::OnActivate(CMsgInfo& message) {
    if (m_toolTips) m_toolTips->RegisterTools();
    return CBitmapCtrl::OnActivate(message);
}

void CFinishingBitmap::SetupWindow() {
    if (m_window == nullptr) return;
    const LONG_PTR style = GetWindowLongPtrW(m_window, GWL_EXSTYLE);
    SetWindowLongPtrW(m_window, GWL_EXSTYLE, style | static_cast<LONG_PTR>(WS_EX_CLIENTEDGE));
    // SWP_FRAMECHANGED makes the system recompute the frame, which the new edge style needs to
    // take effect; the other flags make it ignore the zeros.
    SetWindowPos(m_window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    UpdateWindow(m_window);
}

void CFinishingBitmap::RedrawPicture() {
    if (m_window != nullptr) RedrawWindow(m_window, nullptr, nullptr, kRedrawFlags);
}

// The first call reads a baseline, so the second reading normally equals it and no redraw is asked
// for. Later calls compare the whole record through its defaulted operator==. The tips are updated
// whether or not it changed, since their texts are read from the settings directly.
int CFinishingBitmap::Refresh(CMsgInfo&) {
    (void)GetChangeFlags();
    if (!m_state) {
        m_state = std::make_unique<FinishingState>();
        ReadFinishingState(m_data, *m_state);
    }
    SubclassWindow();
    ApplyState();
    FinishingState fresh;
    if (ReadFinishingState(m_data, fresh) && !(fresh == *m_state)) {
        *m_state = fresh;
        RedrawPicture();
    }
    if (m_toolTips) m_toolTips->Update(m_dialog, m_controlId);
    return 1;
}

bool CFinishingBitmap::BuildLayers() {
    // The layers may be wanted before the first Refresh, so a missing record is read here as well.
    if (!m_state) {
        m_state = std::make_unique<FinishingState>();
        ReadFinishingState(m_data, *m_state);
    }
    std::vector<BitmapLayer> layers;
    // A false result discards nothing: the layers built so far are still appended, in their order.
    const bool result = BuildFinishingLayers(*m_state, m_pdlKind, layers);
    for (const BitmapLayer& layer : layers)
        m_layers.push_back(std::make_unique<BitmapLayer>(layer));
    return result;
}

// The fill must be exactly kTransparentColour, since PresentPicture finds uncovered pixels by
// colour match.
bool CFinishingBitmap::PrepareBackground(HDC dc, int width, int height) {
    HBRUSH brush = CreateSolidBrush(kTransparentColour);
    if (brush == nullptr) return false;
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    return true;
}

// Composes off screen at the window's size and copies the result over in one step. It alters the
// picture passed in: the transparent pixels end up black, so the same picture cannot be presented
// a second time. Only its text and background colours are put back.
void CFinishingBitmap::PresentPicture(HDC dc, int width, int height, HDC picture, int pictureWidth,
                                      int pictureHeight) {
    if (width <= 0 || height <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return;
    HDC memory = CreateCompatibleDC(dc);
    // Made from dc and not from memory: a new memory DC holds a one-bit bitmap, and a bitmap
    // compatible with it would be monochrome.
    HBITMAP bitmap = memory != nullptr ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (memory == nullptr || bitmap == nullptr) {
        if (memory != nullptr) DeleteDC(memory);
        return;
    }
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);

    // The pattern under the whole picture.
    std::u16string layout;
    if (m_data != nullptr && m_data->GetLayoutText("Layout", layout)) {
        HMODULE module = m_data->FindResourceModule(
            layout, static_cast<UINT>(kFinishingPatternBitmap), RT_BITMAP);
        HBITMAP pattern = LoadBitmapResource(module, kFinishingPatternBitmap);
        if (pattern != nullptr) {
            HBRUSH brush = CreatePatternBrush(pattern);
            if (brush != nullptr) {
                const RECT all{0, 0, width, height};
                FillRect(memory, &all, brush);
                DeleteObject(brush);
            }
            DeleteObject(pattern);
        }
    }

    // A one-bit mask of the picture's magenta pixels.
    HDC maskDc = CreateCompatibleDC(dc);
    HBITMAP mask = CreateBitmap(pictureWidth, pictureHeight, 1, 1, nullptr);
    if (maskDc != nullptr && mask != nullptr) {
        HGDIOBJ oldMask = SelectObject(maskDc, mask);
        // Copying colour to one bit turns pixels of the source's background colour to 1 and the
        // others to 0, so this call is what selects magenta for the mask.
        const COLORREF back = SetBkColor(picture, kTransparentColour);
        BitBlt(maskDc, 0, 0, pictureWidth, pictureHeight, picture, 0, 0, SRCCOPY);
        // The transparent pixels of the picture turn black.
        SetBkColor(picture, RGB(0, 0, 0));
        const COLORREF text = SetTextColor(picture, RGB(255, 255, 255));
        // When a one-bit source is copied to colour, 1 takes the background colour and 0 the text
        // colour. Black and white here make the AND clear the magenta pixels and spare the others,
        // as the later OR needs.
        BitBlt(picture, 0, 0, pictureWidth, pictureHeight, maskDc, 0, 0, SRCAND);
        SetBkColor(picture, back);
        SetTextColor(picture, text);
        // Clear the pattern where the picture is opaque, then lay it on.
        SetBkColor(memory, RGB(255, 255, 255));
        SetTextColor(memory, RGB(0, 0, 0));
        // With the colours reversed, 1 becomes white and keeps the pattern, while 0 becomes black
        // and clears it. Mask and picture are stretched alike so that their edges meet.
        StretchBlt(memory, 0, 0, width, height, maskDc, 0, 0, pictureWidth, pictureHeight, SRCAND);
        StretchBlt(memory, 0, 0, width, height, picture, 0, 0, pictureWidth, pictureHeight,
                   SRCPAINT);
        SelectObject(maskDc, oldMask);
    }
    if (mask != nullptr) DeleteObject(mask);
    if (maskDc != nullptr) DeleteDC(maskDc);

    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

}  // namespace Zqpf
