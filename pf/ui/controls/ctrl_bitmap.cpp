/*
 * Paints a resource bitmap into a subclassed dialog item and lets clickable variants act on the
 * feature behind it. Refresh brings the value up to date, puts the shared window procedure on the
 * item once and, if something changed, invalidates the item's area. The WM_PAINT that follows
 * rebuilds the layer list from the description attributes, composes it over the captured
 * background in a memory bitmap and copies the result to the window. The size drawn last is
 * remembered, and GetRect uses it to let a single picture's item grow to its scaled size. Clicks
 * arrive through the same window procedure and end in a posted refresh, which starts the cycle
 * again.
 */
#include "ui/controls/ctrl_bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/capture.h"
#include "platform/library.h"
#include "platform/paint.h"
#include "platform/raster.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

// The cast through LONG makes the value negative before it widens, so a 64-bit LRESULT holds
// -2147467259 and not 2147500037.
constexpr LRESULT kEFail = static_cast<LRESULT>(static_cast<LONG>(0x80004005));
// RDW_ERASE matters because CaptureBackground reads the pixels standing in the window; an old
// picture left there would show through the new one's transparent pixels.
constexpr UINT kRedrawFlags = RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

// Text that is no number also gives 0, and LoadBitmapResource refuses 0, so a malformed attribute
// draws nothing. Two values with "120" as the second give 120; a lone "120" gives 0.
LONG BitmapNumberOf(const std::vector<std::string>& values) {
    if (values.size() != 2) return 0;
    return static_cast<LONG>(std::atoi(values[1].c_str()));
}

// ---- CBitmapCtrl ----------------------------------------------------------------------

CBitmapCtrl::CBitmapCtrl(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name)
    : CCtrlBase(info, data, dialog, name, kTitleSuffixColon) {
    // 96 dots per inch counts as scale 1.0, so a 144 DPI screen gives 1.5. The factors are read
    // once, at construction.
    HDC screen = GetDC(nullptr);
    m_scaleX = GetDeviceCaps(screen, LOGPIXELSX) / 96.0;
    m_scaleY = GetDeviceCaps(screen, LOGPIXELSY) / 96.0;
    ReleaseDC(nullptr, screen);
}

CBitmapCtrl::~CBitmapCtrl() {
    // The procedure goes first, since the window's user data points at this object. Each DC is
    // deleted before its bitmap because GDI does not delete a bitmap still selected into a DC.
    RestoreWindowProc();
    if (m_backgroundDc != nullptr) DeleteDC(m_backgroundDc);
    if (m_background != nullptr) DeleteObject(m_background);
    ClearLayers();
}

void CBitmapCtrl::RestoreWindowProc() {
    // The window may be destroyed before the control, hence the IsWindow test. Clearing m_previous
    // afterwards allows SubclassWindow to install the procedure again.
    if (m_previous != nullptr && IsWindow(m_window)) {
        SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    }
    m_previous = nullptr;
}

int CBitmapCtrl::OnActivate(CMsgInfo& message) {
    PrepareWindow();
    return Refresh(message);
}

// Returns 1 when a redraw was requested, else 0. Without display information only the text flag,
// bit 0 of the change flags, can ask for one here. The window is subclassed before the redraw so
// that the resulting WM_PAINT reaches OnPaint.
int CBitmapCtrl::Refresh(CMsgInfo&) {
    const BYTE flags = GetChangeFlags();
    const bool valueChanged = m_dspInfo && m_dspInfo->UpdateValue();
    SubclassWindow();
    ApplyState();
    if (NeedsRedraw((flags & 1) != 0, valueChanged)) return Redraw();
    return 0;
}

bool CBitmapCtrl::NeedsRedraw(bool textChanged, bool valueChanged) {
    return textChanged || valueChanged;
}

// The rectangle is in the dialog's client coordinates, so the dialog is the window invalidated and
// RDW_ALLCHILDREN carries the request to the item. Nothing is painted inside this call; the paint
// message comes later.
int CBitmapCtrl::Redraw() {
    RECT rect{};
    GetRect(rect);
    return RedrawWindow(m_dialog, &rect, nullptr, kRedrawFlags) ? 1 : 0;
}

void CBitmapCtrl::MoveToRect(const RECT& rect) {
    if (m_window == nullptr) return;
    // FALSE suppresses repainting. OnPaint calls this method, and a repaint here would raise
    // another WM_PAINT from within painting.
    MoveWindow(m_window, rect.left, rect.top, Width(rect), Height(rect), FALSE);
}

void CBitmapCtrl::SubclassWindow() {
    // Runs at every refresh but installs once. A second installation would store BitmapWindowProc
    // as its own predecessor, and CallPreviousProc would then recurse without end.
    if (m_window == nullptr || m_previous != nullptr) return;
    // The object pointer must be in place before the procedure is, because BitmapWindowProc finds
    // its control through it.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CBitmapCtrl::BitmapWindowProc)));
}

LRESULT CBitmapCtrl::BitmapWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* control = reinterpret_cast<CBitmapCtrl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (control == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    CMsgInfo info(message, wParam, lParam, control->m_dialog);
    return control->OnWindowMessage(info);
}

// WM_PAINT is answered completely here and never reaches the item's former procedure, which would
// paint its own content.
LRESULT CBitmapCtrl::OnWindowMessage(CMsgInfo& message) {
    if (message.GetMessage() == WM_PAINT) return OnPaint();
    return CallPreviousProc(message);
}

LRESULT CBitmapCtrl::CallPreviousProc(CMsgInfo& message) {
    if (m_previous == nullptr) return kEFail;
    return CallWindowProcW(m_previous, m_window, message.GetMessage(), message.GetWParam(),
                           message.GetLParam());
}

LRESULT CBitmapCtrl::OnPaint() {
    // Layers are only ever appended, so without this each paint would add the picture once more to
    // the list.
    ClearLayers();
    LRESULT result = 1;
    if (IsImageMixed()) {
        result = CollectLayers() ? 1 : 0;
        PaintLayers(m_layers);
    } else {
        // Painting comes before the move because DrawLayers records the drawn size from which
        // GetRect computes the new rectangle.
        AddLayerAndPaint(GetBitmapID(), 0, 0);
        RECT rect{};
        GetRect(rect);
        MoveToRect(rect);
    }
    ApplyState();
    return result;
}

// Paints the whole list and not just the new layer. BeginPaint clips to the invalid area, so a
// call outside WM_PAINT shows only what was already invalid.
bool CBitmapCtrl::AddLayerAndPaint(LONG id, LONG x, LONG y) {
    auto layer = std::make_unique<BitmapLayer>();
    layer->bitmapId = id;
    layer->x = x;
    layer->y = y;
    layer->kind = 1;
    m_layers.push_back(std::move(layer));
    return PaintLayers(m_layers);
}

bool CBitmapCtrl::PaintLayers(const Layers& layers) {
    if (m_window == nullptr) return false;
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_window, &paint);
    // EndPaint follows even when nothing could be drawn, so the area counts as painted and
    // WM_PAINT does not repeat.
    if (dc != nullptr) DrawLayers(dc, layers);
    EndPaint(m_window, &paint);
    return dc != nullptr;
}

// Composes off screen at the bitmap's own size and stretches only in the last copy. At 120 DPI a
// 40 by 20 picture is composed as 40 by 20 and presented as 50 by 25. A mixed picture is composed
// at the client size and copied unscaled.
void CBitmapCtrl::DrawLayers(HDC dc, const Layers& layers) {
    int width = 0;
    int height = 0;
    GetImageSize(width, height);
    const bool mixed = IsImageMixed();
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = memory != nullptr ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (memory == nullptr || bitmap == nullptr) {
        if (memory != nullptr) DeleteDC(memory);
        return;
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    const bool captured = mixed ? CaptureBackground(memory, width, height)
                                : CaptureBackground(memory, ScaleWidth(width), ScaleY(height));
    if (captured) {
        for (const auto& layer : layers) {
            if (!layer) continue;
            HMODULE module = FindBitmapModule(layer->bitmapId);
            TransparentBitmap picture;
            if (LoadTransparentBitmap(module, layer->bitmapId, picture)) {
                // The mask turns the picture's opaque pixels white and keeps the background
                // elsewhere; the AND then sets the colours. Over background C0C0C0, an opaque
                // 204060 goes to FFFFFF and then 204060, while a transparent pixel stays C0C0C0
                // through both steps.
                BitBlt(memory, layer->x, layer->y, picture.width, picture.height, picture.maskDc, 0,
                       0, SRCPAINT);
                BitBlt(memory, layer->x, layer->y, picture.width, picture.height, picture.imageDc,
                       0, 0, SRCAND);
                // Only a single picture records its size. GetRect ignores the size for mixed
                // pictures, whose layers lie inside the fixed client area.
                if (!mixed) {
                    m_drawnWidth = ScaleWidth(picture.width);
                    m_drawnHeight = ScaleY(picture.height);
                }
            }
            // Runs after a failed load too, because LoadTransparentBitmap leaves the handles it
            // had already created in the structure.
            FreeTransparentBitmap(picture);
        }
    }
    if (mixed)
        Present(dc, width, height, memory, width, height);
    else
        Present(dc, ScaleWidth(width), ScaleY(height), memory, width, height);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

HBITMAP CBitmapCtrl::LoadBitmapResource(HMODULE module, LONG id) {
    // Resource numbers have 16 bits, so MAKEINTRESOURCEW can carry only 1 to 65535.
    if (module == nullptr || id <= 0 || id > 0xFFFF) return nullptr;
    return static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
}

// On false, `out` may hold some of the handles, and the caller must still pass it to
// FreeTransparentBitmap.
bool CBitmapCtrl::LoadTransparentBitmap(HMODULE module, LONG id, TransparentBitmap& out) {
    out = TransparentBitmap{};
    HBITMAP image = LoadBitmapResource(module, id);
    if (image == nullptr) return false;
    out.image = image;
    BITMAP info{};
    if (GetObjectW(image, sizeof info, &info) != sizeof info || info.bmWidth <= 0 ||
        info.bmHeight <= 0)
        return false;
    out.width = info.bmWidth;
    out.height = info.bmHeight;
    out.imageDc = CreateCompatibleDC(nullptr);
    if (out.imageDc == nullptr) return false;
    SelectObject(out.imageDc, image);
    HDC monoDc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(out.width, out.height, 1, 1, nullptr);
    bool made = monoDc != nullptr && mono != nullptr;
    if (made) {
        HGDIOBJ oldMono = SelectObject(monoDc, mono);
        // A colour to one-bit copy turns pixels equal to the source DC's background colour white
        // and all others black, so this colour is what picks out magenta.
        const COLORREF oldBack = SetBkColor(out.imageDc, kTransparentColour);
        // Magenta turns white in the one-bit copy, everything else black.
        made = BitBlt(monoDc, 0, 0, out.width, out.height, out.imageDc, 0, 0, SRCCOPY) != FALSE;
        SetBkColor(out.imageDc, oldBack);
        if (made) {
            out.maskDc = CreateCompatibleDC(nullptr);
            // Made compatible with imageDc, which already holds the image, so the mask gets the
            // image's colour format. A fresh memory DC holds a one-bit bitmap and would yield a
            // one-bit mask.
            out.mask = CreateCompatibleBitmap(out.imageDc, out.width, out.height);
            made = out.maskDc != nullptr && out.mask != nullptr;
            if (made) {
                SelectObject(out.maskDc, out.mask);
                // Copying one-bit pixels to a colour DC paints 1 in the background colour and 0 in
                // the text colour. With white and black set, NOTSRCCOPY then inverts the copy:
                // magenta places end black, the rest white.
                SetBkColor(out.maskDc, RGB(255, 255, 255));
                SetTextColor(out.maskDc, RGB(0, 0, 0));
                made = BitBlt(out.maskDc, 0, 0, out.width, out.height, monoDc, 0, 0, NOTSRCCOPY) !=
                       FALSE;
            }
        }
        SelectObject(monoDc, oldMono);
    }
    if (mono != nullptr) DeleteObject(mono);
    if (monoDc != nullptr) DeleteDC(monoDc);
    if (!made) return false;
    // The image's magenta pixels turn white.
    return BitBlt(out.imageDc, 0, 0, out.width, out.height, out.maskDc, 0, 0, MERGEPAINT) != FALSE;
}

void CBitmapCtrl::FreeTransparentBitmap(TransparentBitmap& bitmap) {
    // The bitmaps are still selected into these DCs, so the DCs go first. Resetting the structure
    // makes a second call harmless.
    if (bitmap.imageDc != nullptr) DeleteDC(bitmap.imageDc);
    if (bitmap.maskDc != nullptr) DeleteDC(bitmap.maskDc);
    if (bitmap.image != nullptr) DeleteObject(bitmap.image);
    if (bitmap.mask != nullptr) DeleteObject(bitmap.mask);
    bitmap = TransparentBitmap{};
}

// An invalid_argument thrown by the lookup counts as an absent attribute; other exceptions pass
// through to the caller.
bool CBitmapCtrl::FeatureValues(const std::string& keyword, std::vector<std::string>& values) {
    values.clear();
    if (m_data == nullptr) return false;
    try {
        return m_data->GetFeatureDDAttribute(GetFeatureName(), keyword, values) == S_OK;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

bool CBitmapCtrl::OptionValues(const std::string& option, const std::string& keyword,
                               std::vector<std::string>& values) {
    values.clear();
    if (m_data == nullptr) return false;
    try {
        return m_data->GetOptionDDAttribute(GetFeatureName(), option, keyword, values) == S_OK;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

bool CBitmapCtrl::BitmapValues(std::vector<std::string>& values) {
    if (m_dspInfo && m_dspInfo->GetOptionCount() > 0) {
        const DWORD selection = m_dspInfo->GetSelection();
        // A selection outside the list means no current option. The lookup then fails and does not
        // fall back to the feature's own attribute.
        if (selection >= m_dspInfo->GetOptionCount()) return false;
        return OptionValues(m_dspInfo->GetOptionKeyword(selection), "*Bitmap:", values);
    }
    return FeatureValues("*Bitmap:", values);
}

LONG CBitmapCtrl::GetBitmapID() {
    std::vector<std::string> values;
    if (!BitmapValues(values)) return 0;
    return BitmapNumberOf(values);
}

HMODULE CBitmapCtrl::FindBitmapModule(LONG id) {
    if (m_data == nullptr || id <= 0 || id > 0xFFFF) return nullptr;
    const auto number = static_cast<UINT>(id);
    std::vector<std::string> values;
    HMODULE module = nullptr;
    if (BitmapValues(values) && !values.empty())
        module = m_data->FindResourceModule(Utf8ToWide(values.front()), number, RT_BITMAP);
    // The layout's "Layout" list is searched when the attribute is missing or its libraries lack
    // the bitmap.
    if (module == nullptr) {
        std::u16string layout;
        if (m_data->GetLayoutText("Layout", layout))
            module = m_data->FindResourceModule(layout, number, RT_BITMAP);
    }
    return module;
}

// Loads the bitmap only to measure it. The rectangle starts at 0,0, so right and bottom are width
// and height; it stays empty on failure.
bool CBitmapCtrl::GetBitmapSize(RECT& rect) {
    rect = RECT{};
    const LONG id = GetBitmapID();
    HBITMAP bitmap = LoadBitmapResource(FindBitmapModule(id), id);
    if (bitmap == nullptr) return false;
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    rect.right = info.bmWidth;
    rect.bottom = info.bmHeight;
    DeleteObject(bitmap);
    return true;
}

// The comparison is exact, so "true" or "TRUE" leaves the picture single.
bool CBitmapCtrl::IsImageMixed() {
    std::vector<std::string> values;
    return FeatureValues("*ImageMixed:", values) && !values.empty() && values.front() == "True";
}

bool CBitmapCtrl::CollectLayers() {
    if (!m_dspInfo) return true;
    const DWORD count = m_dspInfo->GetOptionCount();
    for (DWORD index = 0; index < count; ++index) {
        // State 7 selects an option for the picture here; options in other states are left out.
        // Layers keep the option order, so later options lie on top.
        if (m_dspInfo->GetOptionState(index) != kShowHidden) continue;
        const std::string& option = m_dspInfo->GetOptionKeyword(index);
        std::vector<std::string> values;
        auto layer = std::make_unique<BitmapLayer>();
        layer->kind = 1;
        // An option without a usable bitmap keeps number 0 and draws nothing; a missing offset
        // stays 0.
        if (OptionValues(option, "*Bitmap:", values)) layer->bitmapId = BitmapNumberOf(values);
        if (OptionValues(option, "*XOffset:", values) && !values.empty())
            layer->x = std::atoi(values.front().c_str());
        if (OptionValues(option, "*YOffset:", values) && !values.empty())
            layer->y = std::atoi(values.front().c_str());
        m_layers.push_back(std::move(layer));
    }
    return true;
}

void CBitmapCtrl::ClearLayers() { m_layers.clear(); }

// The result tells the kind of picture, 1 for mixed and 0 for single, not success. When a single
// bitmap cannot be loaded, width and height are left untouched, so callers set them beforehand.
int CBitmapCtrl::GetImageSize(int& width, int& height) {
    if (IsImageMixed()) {
        RECT client{};
        if (m_window != nullptr) GetClientRect(m_window, &client);
        width = Width(client);
        height = Height(client);
        return 1;
    }
    RECT size{};
    if (GetBitmapSize(size)) {
        width = size.right;
        height = size.bottom;
    }
    return 0;
}

// Adding 0.5 before truncation rounds values from zero up to the nearest pixel: at scale 1.25, 33
// gives 41 and 34 gives 43.
int CBitmapCtrl::ScaleX(int value) { return static_cast<int>(value * m_scaleX + 0.5); }
int CBitmapCtrl::ScaleY(int value) { return static_cast<int>(value * m_scaleY + 0.5); }

bool CBitmapCtrl::CaptureBackground(HDC dc, int width, int height) {
    // An empty picture needs no background and counts as captured; false means the window or its
    // DC is missing.
    if (width == 0 || height == 0) return true;
    HDC windowDc = m_window != nullptr ? GetDC(m_window) : nullptr;
    if (windowDc == nullptr) return false;
    int sizeX = 0;
    int sizeY = 0;
    if (IsImageMixed()) {
        RECT client{};
        GetClientRect(m_window, &client);
        sizeX = Width(client);
        sizeY = Height(client);
        if (m_backgroundDc == nullptr) {
            m_backgroundDc = CreateCompatibleDC(windowDc);
            m_background = CreateCompatibleBitmap(windowDc, sizeX, sizeY);
            if (m_backgroundDc != nullptr && m_background != nullptr)
                SelectObject(m_backgroundDc, m_background);
            m_backgroundWidth = sizeX;
            m_backgroundHeight = sizeY;
        }
    } else {
        RECT rect{};
        GetRect(rect);
        sizeX = std::max(Width(rect), width);
        sizeY = std::max(Height(rect), height);
        // The buffer is replaced only when it is too small in either direction, so it grows to the
        // largest size needed and is then reused.
        if (m_backgroundDc == nullptr || m_backgroundWidth < sizeX || m_backgroundHeight < sizeY) {
            if (m_backgroundDc != nullptr) DeleteDC(m_backgroundDc);
            if (m_background != nullptr) DeleteObject(m_background);
            m_backgroundDc = CreateCompatibleDC(windowDc);
            m_background = CreateCompatibleBitmap(windowDc, sizeX, sizeY);
            if (m_backgroundDc != nullptr && m_background != nullptr)
                SelectObject(m_backgroundDc, m_background);
            m_backgroundWidth = sizeX;
            m_backgroundHeight = sizeY;
        }
    }
    if (m_backgroundDc != nullptr && m_background != nullptr) {
        BitBlt(m_backgroundDc, 0, 0, sizeX, sizeY, windowDc, 0, 0, SRCCOPY);
        BitBlt(dc, 0, 0, width, height, m_backgroundDc, 0, 0, SRCCOPY);
    }
    ReleaseDC(m_window, windowDc);
    return true;
}

void CBitmapCtrl::Present(HDC dc, int width, int height, HDC source, int sourceWidth,
                          int sourceHeight) {
    if (IsImageMixed())
        BitBlt(dc, 0, 0, width, height, source, 0, 0, SRCCOPY);
    else
        StretchBlt(dc, 0, 0, width, height, source, 0, 0, sourceWidth, sourceHeight, SRCCOPY);
}

void CBitmapCtrl::GetRect(RECT& rect) {
    rect = RECT{};
    if (m_window == nullptr) return;
    GetWindowRect(m_window, &rect);
    // Converts both corners from screen to dialog coordinates, as MoveToRect and Redraw expect.
    MapWindowPoints(nullptr, m_dialog, reinterpret_cast<POINT*>(&rect), 2);
    if (!IsImageMixed()) {
        // The item grows to the last drawn size but does not shrink to it: from left 10 and right
        // 40, a drawn width of 50 moves right to 60, while 20 leaves it at 40.
        rect.right = std::max(rect.right, rect.left + m_drawnWidth);
        rect.bottom = std::max(rect.bottom, rect.top + m_drawnHeight);
    }
}

std::u16string CBitmapCtrl::StringContext() {
    std::u16string context;
    if (m_data != nullptr) m_data->GetLayoutText("String", context);
    return context;
}

// ---- Clickable bitmaps ------------------------------------------------------------------

int CClickBitmap::OnActivate(CMsgInfo& message) {
    if (m_window != nullptr) {
        const ULONG_PTR style = GetClassLongPtrW(m_window, GCL_STYLE);
        // Without CS_DBLCLKS the second press of a quick pair arrives as another WM_LBUTTONDOWN,
        // so fast clicks all count. The style belongs to the window class and so affects every
        // window of that class in the process.
        SetClassLongPtrW(m_window, GCL_STYLE, static_cast<LONG_PTR>(style & ~CS_DBLCLKS));
    }
    return Refresh(message);
}

LRESULT CClickBitmap::OnWindowMessage(CMsgInfo& message) {
    if (message.GetMessage() == WM_SETCURSOR) {
        OnSetCursor(message);
        // Answering 1 ends the cursor handling, so default processing cannot replace the hand. A
        // disabled or hidden item leaves the cursor as it is.
        return 1;
    }
    if (message.GetMessage() == WM_LBUTTONDOWN && OnBitmapClick(message) != 0) return 1;
    return CBitmapCtrl::OnWindowMessage(message);
}

int CClickBitmap::OnSetCursor(CMsgInfo&) {
    if (m_window != nullptr && IsWindowEnabled(m_window) && IsWindowVisible(m_window))
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return 1;
}

int CActionBitmap::OnBitmapClick(CMsgInfo& message) {
    std::vector<std::string> values;
    if (FeatureValues("*Action:", values)) {
        // Other actions are ignored, yet the refresh is posted whenever the attribute exists. For
        // a dialog it is posted after OpenDialog returns.
        if (values.size() >= 2 && values[0] == "OpenDialog") OpenDialog(values[1]);
        message.PostRefresh();
    }
    return 1;
}

bool CSelectOptionBitmap::NeedsRedraw(bool textChanged, bool valueChanged) {
    return textChanged || valueChanged || m_selectionChanged != 0;
}

int CSelectOptionBitmap::Redraw() {
    // Cleared as the redraw is requested, so one accepted click forces one redraw and later
    // refreshes depend on real changes again.
    m_selectionChanged = 0;
    return CBitmapCtrl::Redraw();
}

int CSelectOptionBitmap::OnBitmapClick(CMsgInfo& message) {
    if (!m_dspInfo || m_dspInfo->GetOptionCount() == 0) return 1;
    CCstMessageCreator creator(m_data, StringContext(), m_dialog);
    const DWORD next = m_dspInfo->NextSelectableOption();
    // OnUserSelect receives the count that CountShownBefore gives for the option, not the option's
    // own index. Only an accepted selection sets the flag that makes the posted refresh redraw,
    // even if the text and value report no change.
    if (m_dspInfo->OnUserSelect(&creator, m_dspInfo->CountShownBefore(next))) {
        m_selectionChanged = 1;
        message.PostRefresh();
    }
    return 1;
}

}  // namespace Zqpf
