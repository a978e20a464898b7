/*
 * Draws a small page with the watermark on it into a dialog control and, in the editor, lets the
 * user drag the watermark. On a normal paint PreparePage sizes and wipes the off-screen surfaces,
 * PaintWatermark draws on the page surface, ComposeBackBuffer shrinks that into the back buffer,
 * and OnPaint copies the buffer to the window. While m_dragging is set this drawing is skipped:
 * TrackDrag writes the new offsets and composes the buffer from the sprite kept since the last
 * normal paint. Releasing the button clears the flag and posts a refresh.
 */
#include "ui/watermark/watermark_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/capture.h"
#include "platform/dialog.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_print.h"
#include "platform/paint.h"
#include "platform/raster.h"
#include "platform/winddi.h"
#include "ui/dialogs/watermark_edit.h"
#include "ui/entry/dsp_base.h"
#include "ui/watermark/mini_gdi.h"
#include "ui/watermark/watermark_info.h"
#include "ui/watermark/watermark_painter.h"

namespace Zqpf {

namespace {

// The control of this name is the plain preview; any other name makes an editor, with frame,
// markers and dragging.
constexpr char kTabPreview[] = "BMP_T014_wmPreviewBitmap";
constexpr UINT kRedrawAll = 0x0407;  // RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_FRAME
constexpr COLORREF kMarkerColour = RGB(255, 0, 255);

// The first two numbers of the paper's "PaperDimension", micrometres.
bool PaperDimension(IDataMgr* data, const std::string& paper, LONG& width, LONG& height) {
    std::vector<std::string> values;
    if (data->GetOptionDDAttribute("PaperSize", paper, "PaperDimension", values) != S_OK ||
        values.size() < 2)
        return false;
    // The end pointer refuses a text without digits and one with anything after them: "210000"
    // passes, "210000 um" does not. A number too large for long long comes back as the largest one
    // and fails the range test.
    char* end = nullptr;
    const long long w = std::strtoll(values[0].c_str(), &end, 10);
    if (end == values[0].c_str() || *end != '\0') return false;
    const long long h = std::strtoll(values[1].c_str(), &end, 10);
    if (end == values[1].c_str() || *end != '\0') return false;
    // A paper of no size, or one beyond any sheet, draws nothing.
    if (w <= 0 || h <= 0 || w > 10000000 || h > 10000000) return false;
    width = static_cast<LONG>(w);
    height = static_cast<LONG>(h);
    return true;
}

LONG Scaled(LONG value, float scale) {
    // Adding a half before the cut rounds values from zero up to the nearest: 2338 at 0.1 gives
    // 233.8 + 0.5, cut to 234.
    return static_cast<LONG>(std::trunc(static_cast<float>(value) * scale + 0.5F));
}

std::string Option(IDataMgr* data, const char* feature) {
    std::string value;
    // Emptied on any answer but S_OK, so callers can compare the result with a keyword and get no
    // match.
    if (data == nullptr || data->GetOptionString(feature, value) != S_OK) value.clear();
    return value;
}

}  // namespace

CBitmapCtrl_WatermarkPreview::CBitmapCtrl_WatermarkPreview(CSystemUIInfo* info, IDataMgr* data,
                                                           HWND dialog, const std::string& name)
    : CBitmapCtrl(info, data, dialog, name), m_editor(name != kTabPreview) {
    m_paper = Option(data, "wmPreviewPaperSize");
    m_orientation = Option(data, "wmPreviewOrientation");
    HDC screen = GetDC(nullptr);
    if (screen != nullptr) {
        m_dpiX = std::max(1, GetDeviceCaps(screen, LOGPIXELSX));
        m_dpiY = std::max(1, GetDeviceCaps(screen, LOGPIXELSY));
        ReleaseDC(nullptr, screen);
    }
}

CBitmapCtrl_WatermarkPreview::~CBitmapCtrl_WatermarkPreview() { FreeAll(); }

bool CBitmapCtrl_WatermarkPreview::MakeSurface(HDC compatible, int width, int height,
                                               Surface& surface) {
    // Freeing first allows a call on a surface already in use, as after a change of the window's
    // size. After a failure the surface is empty, so a null dc means there is none.
    FreeSurface(surface);
    if (width <= 0 || height <= 0) return false;
    surface.dc = CreateCompatibleDC(compatible);
    if (surface.dc == nullptr) return false;
    // The bitmap is made to match `compatible` and not the new memory context, which starts with a
    // one-bit bitmap and would give a monochrome one.
    surface.bitmap = CreateCompatibleBitmap(compatible, width, height);
    if (surface.bitmap == nullptr) {
        FreeSurface(surface);
        return false;
    }
    // The bitmap the context came with is kept, because FreeSurface selects it again before ours
    // is deleted.
    surface.previous = SelectObject(surface.dc, surface.bitmap);
    return true;
}

void CBitmapCtrl_WatermarkPreview::FreeSurface(Surface& surface) {
    // The context goes before its bitmap.
    if (surface.dc != nullptr) {
        if (surface.previous != nullptr) SelectObject(surface.dc, surface.previous);
        DeleteDC(surface.dc);
    }
    if (surface.bitmap != nullptr) DeleteObject(surface.bitmap);
    surface = Surface{};
}

void CBitmapCtrl_WatermarkPreview::FreePageSurfaces() {
    // These four depend on the paper and its page box; the back buffer and the background depend
    // on the window and are kept.
    FreeSurface(m_pageSurface);
    FreeSurface(m_shadow);
    FreeSurface(m_pageBox);
    FreeSurface(m_sprite);
}

void CBitmapCtrl_WatermarkPreview::FreeAll() {
    FreePageSurfaces();
    FreeSurface(m_back);
    FreeSurface(m_background);
    if (m_white != nullptr) DeleteObject(m_white);
    if (m_shadowBrush != nullptr) DeleteObject(m_shadowBrush);
    m_white = nullptr;
    m_shadowBrush = nullptr;
}

bool CBitmapCtrl_WatermarkPreview::IsOn(const char* feature, const char* option) {
    return Option(m_data, feature) == option;
}

int CBitmapCtrl_WatermarkPreview::OnActivate(CMsgInfo& message) {
    if (m_white != nullptr) DeleteObject(m_white);
    if (m_shadowBrush != nullptr) DeleteObject(m_shadowBrush);
    m_white = CreateSolidBrush(RGB(255, 255, 255));
    m_shadowBrush = CreateSolidBrush(GetSysColor(m_editor ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW));
    RECT client{};
    if (m_window != nullptr && GetClientRect(m_window, &client)) {
        HDC dc = GetDC(m_window);
        if (dc != nullptr) {
            m_backWidth = client.right - client.left;
            m_backHeight = client.bottom - client.top;
            MakeSurface(dc, m_backWidth, m_backHeight, m_back);
            ReleaseDC(m_window, dc);
        }
    }
    return CBitmapCtrl::OnActivate(message);
}

int CBitmapCtrl_WatermarkPreview::Refresh(CMsgInfo&) {
    if (GetChangeFlags() != 0) UpdateTitle();
    SubclassWindow();
    ApplyState();
    // During a drag OnWindowMessage asks for the repaint itself, so a refresh that comes meanwhile
    // adds none.
    if (!m_dragging && m_window != nullptr) RedrawWindow(m_window, nullptr, nullptr, kRedrawAll);
    return 0;
}

// Reads the settings anew on each call and returns true only with the page surfaces made and the
// page wiped to white. OnPaint and TrackDrag rely on it for m_box, m_page, m_printable and the
// margins.
bool CBitmapCtrl_WatermarkPreview::PreparePage() {
    if (m_window == nullptr || m_data == nullptr) return false;
    HDC dc = GetDC(m_window);
    if (dc == nullptr) return false;
    const std::string paper = Option(m_data, "wmPreviewPaperSize");
    const std::string orientation = Option(m_data, "wmPreviewOrientation");
    RECT client{};
    GetClientRect(m_window, &client);
    const LONG cw = client.right - client.left;
    const LONG ch = client.bottom - client.top;
    if (m_back.dc == nullptr || m_backWidth != cw || m_backHeight != ch) {
        m_backWidth = cw;
        m_backHeight = ch;
        MakeSurface(dc, cw, ch, m_back);
    }
    // The background is taken from the window once, before OnPaint has copied a page onto it.
    // Putting it under each new frame also wipes what the last one left in the back buffer.
    if (m_background.dc == nullptr && MakeSurface(dc, cw, ch, m_background))
        BitBlt(m_background.dc, 0, 0, cw, ch, dc, 0, 0, SRCCOPY);
    if (m_back.dc != nullptr && m_background.dc != nullptr)
        BitBlt(m_back.dc, 0, 0, cw, ch, m_background.dc, 0, 0, SRCCOPY);

    bool force = false;
    if (IsOn("wmRepeatOnWholePage", "On")) {
        // A watermark repeated over the whole page ignores the user's margins, and the page is
        // rebuilt on every pass while this is on.
        m_pageMargins = PreviewRect{};
        force = true;
    } else {
        m_pageMargins = GetPreviewUserMargins(m_data, paper, m_dpiX, m_dpiY);
    }

    const bool landscape = orientation == "Landscape";
    // A null page surface also forces a rebuild, so a pass that failed half-way is tried again
    // although m_paper and m_orientation already hold the new values.
    if (m_rebuild || paper != m_paper || orientation != m_orientation || force ||
        m_pageSurface.dc == nullptr) {
        m_rebuild = false;
        FreePageSurfaces();
        m_paper = paper;
        m_orientation = orientation;
        LONG wp = 0;
        LONG hp = 0;
        if (!PaperDimension(m_data, paper, wp, hp)) {
            ReleaseDC(m_window, dc);
            return false;
        }
        PreviewRect area;
        if (!GetPreviewPrintableArea(m_data, paper, area)) area = PreviewRect{};
        // The short side is put first, so only `landscape` decides which way the page lies. A
        // paper of 420000 by 297000 becomes 297000 by 420000, and its printable area turns with
        // it.
        if (hp < wp) {
            std::swap(area.left, area.top);
            std::swap(area.right, area.bottom);
            std::swap(wp, hp);
        }
        m_box = ComputePreviewPageBox(cw, ch, wp, hp, landscape);
        m_printable = RECT{PreviewPixels(area.left, m_dpiX), PreviewPixels(area.top, m_dpiY),
                           PreviewPixels(area.right, m_dpiX), PreviewPixels(area.bottom, m_dpiY)};
        const LONG s = PreviewPixels(wp, m_dpiX);
        const LONG l = PreviewPixels(hp, m_dpiY);
        m_page = RECT{0, 0, s, l};
        if (landscape) {
            m_page = RECT{0, 0, l, s};
            std::swap(m_printable.left, m_printable.top);
            std::swap(m_printable.right, m_printable.bottom);
        }
        if (m_box.width <= 0 || m_box.height <= 0 || m_page.right <= 0 || m_page.bottom <= 0) {
            ReleaseDC(m_window, dc);
            return false;
        }
        // The unprintable edge in miniature pixels: a box 100 wide for a page of 800 with a
        // printable left of 24 gives 100 / 800 * 24 = 3. The same width is later taken off both
        // sides.
        m_marginX = static_cast<LONG>(
            std::trunc(static_cast<double>(m_box.width) / m_page.right * m_printable.left));
        m_marginY = static_cast<LONG>(
            std::trunc(static_cast<double>(m_box.height) / m_page.bottom * m_printable.top));
        m_scale = 1.0F;
        if (!MakeSurface(dc, m_page.right, m_page.bottom, m_pageSurface)) {
            // Too large for one bitmap: a tenth of the resolution.
            m_scale = 0.1F;
            // The page and its printable area shrink together, which keeps their ratio; the
            // painter later gets m_scale as its font scale.
            m_page = RECT{0, 0, Scaled(m_page.right, m_scale), Scaled(m_page.bottom, m_scale)};
            m_printable =
                RECT{Scaled(m_printable.left, m_scale), Scaled(m_printable.top, m_scale),
                     Scaled(m_printable.right, m_scale), Scaled(m_printable.bottom, m_scale)};
            MakeSurface(dc, m_page.right, m_page.bottom, m_pageSurface);
        }
        const bool made = m_pageSurface.dc != nullptr &&
                          MakeSurface(dc, m_box.width, m_box.height, m_shadow) &&
                          MakeSurface(dc, m_box.width, m_box.height, m_pageBox) &&
                          MakeSurface(dc, m_box.width * 3, m_box.height * 3, m_sprite);
        if (!made) {
            FreePageSurfaces();
            ReleaseDC(m_window, dc);
            return false;
        }
        const RECT sprite{0, 0, m_box.width * 3, m_box.height * 3};
        // The fill further down is skipped during a drag, so a newly made sprite has to be
        // whitened here.
        FillRect(m_sprite.dc, &sprite, m_white);
    }
    // Turns a margin in page pixels into miniature pixels: 40 on a page of 800 in a box of 100
    // gives 5. It runs on every pass, since margins can change without a rebuild.
    const auto toBox = [](LONG margin, LONG box, LONG page) {
        return page > 0 ? static_cast<LONG>(std::trunc(static_cast<double>(margin) * box / page))
                        : 0;
    };
    m_boxMargins.left = toBox(m_pageMargins.left, m_box.width, m_page.right);
    m_boxMargins.right = toBox(m_pageMargins.right, m_box.width, m_page.right);
    m_boxMargins.top = toBox(m_pageMargins.top, m_box.height, m_page.bottom);
    m_boxMargins.bottom = toBox(m_pageMargins.bottom, m_box.height, m_page.bottom);

    // During a drag the sprite must keep the watermark that DrawDragSprite put there, as TrackDrag
    // cuts its frames from it.
    if (!m_dragging) {
        const RECT sprite{0, 0, m_box.width * 3, m_box.height * 3};
        FillRect(m_sprite.dc, &sprite, m_white);
    }
    FillRect(m_pageSurface.dc, &m_page, m_white);
    const RECT box{0, 0, m_box.width, m_box.height};
    FillRect(m_shadow.dc, &box, m_shadowBrush);
    FillRect(m_pageBox.dc, &box, m_white);
    ReleaseDC(m_window, dc);
    return true;
}

bool CBitmapCtrl_WatermarkPreview::PaintWatermark(float drawScale, bool sample) {
    if (m_data == nullptr || m_pageSurface.dc == nullptr) return false;
    // The drawing library reports a failure (no memory, a drawing object
    // made outside a context) by throwing; from a paint message that would
    // take the whole sheet down.  A failed drawing leaves the page blank.
    try {
        return PaintWatermarkOnPage(drawScale, sample);
    } catch (const std::exception&) {
        FillRect(m_pageSurface.dc, &m_page, m_white);
        return false;
    }
}

bool CBitmapCtrl_WatermarkPreview::PaintWatermarkOnPage(float drawScale, bool sample) {
    CWatermarkInfo info(m_data->GetDeviceModelMgr());
    WatermarkRecord record{};
    if (!info.GetRecord(record)) return false;
    CPaintDC surface(m_pageSurface.dc, m_data->GetDeviceModelMgr());
    CGraphics graphics(&surface);
    const RECT margins{m_pageMargins.left, m_pageMargins.top, m_pageMargins.right,
                       m_pageMargins.bottom};
    CWatermarkPainter painter(&graphics, m_pageSurface.dc, SIZE{m_page.right, m_page.bottom},
                              m_printable, margins);
    painter.record = record;
    painter.inColor = IsOn("wmPreviewInColor", "On");
    painter.transparent = false;
    painter.drawScale = drawScale;
    painter.fontScale = m_scale;
    // The sample returns before the size is stored and the markers are drawn. So m_watermarkSize
    // describes the full-size drawing, which TrackDrag needs, and the sprite carries no frame or
    // dots.
    if (sample) return painter.DrawSample();
    const bool drawn = record.type == 1 ? painter.DrawBitmap() : painter.DrawText();
    RECT size{};
    if (painter.GetSize(&size)) m_watermarkSize = size;
    RECT bounds{};
    // Runs after the drawing because the margin bands are painted over it. The bands belong to
    // both kinds of control, the markers only to the editor.
    DrawMarginsAndMarkers(m_editor && painter.GetBounds(&bounds) ? &bounds : nullptr);
    return drawn;
}

void CBitmapCtrl_WatermarkPreview::DrawDragSprite() {
    // Uses the page surface as scratch space and leaves it white, so it must run before the real
    // watermark is drawn.
    if (!PaintWatermark(1.0F / 3.0F, true)) return;
    // The sample sits at a third of its size on the page; the canvas is
    // three page boxes wide, so it holds the watermark at the miniature's
    // scale with a page of room on every side.
    SetStretchBltMode(m_sprite.dc, static_cast<int>(HALFTONE));
    SetBrushOrgEx(m_sprite.dc, 0, 0, nullptr);
    StretchBlt(m_sprite.dc, 0, 0, m_box.width * 3, m_box.height * 3, m_pageSurface.dc, 0, 0,
               m_page.right, m_page.bottom, SRCCOPY);
    FillRect(m_pageSurface.dc, &m_page, m_white);
}

void CBitmapCtrl_WatermarkPreview::DrawMarginsAndMarkers(const RECT* bounds) {
    const LONG w = m_page.right;
    const LONG h = m_page.bottom;
    const LONG x0 = m_printable.left;
    const LONG y0 = m_printable.top;
    const LONG x1 = m_printable.right;
    const PreviewRect& m = m_pageMargins;
    // The watermark is cut at the user's margins.
    const auto band = [&](LONG margin, const RECT& r) {
        if (margin > 0) FillRect(m_pageSurface.dc, &r, m_white);
    };
    // The left band starts at the printable edge and reaches inward: with x0 = 20 and a margin of
    // 30 the pixels from 20 up to 50 turn white.
    band(m.left, RECT{x0, 0, x0 + m.left, h});
    band(m.top, RECT{0, y0, w, y0 + m.top});
    band(m.right, RECT{x1 - m.right, 0, x1, h});
    band(m.bottom, RECT{0, h - y0 - m.bottom, w, h});
    if (bounds == nullptr) return;

    HPEN pen = CreatePen(static_cast<int>(PS_DASH), 1, kMarkerColour);
    HBRUSH brush = CreateSolidBrush(kMarkerColour);
    HGDIOBJ oldPen = SelectObject(m_pageSurface.dc, pen);
    // The hollow brush lets the rectangle draw its outline and leave the watermark inside it
    // visible.
    HGDIOBJ oldBrush = SelectObject(m_pageSurface.dc, GetStockObject(NULL_BRUSH));
    Rectangle(m_pageSurface.dc, bounds->left, bounds->top, bounds->right, bounds->bottom);
    const std::string position = Option(m_data, "wmPosition");
    if (position != "Center") {
        const LONG l = bounds->left;
        const LONG t = bounds->top;
        const LONG r = bounds->right;
        const LONG b = bounds->bottom;
        const LONG cx = w / 2 + m.left - m.right;
        const LONG cy = h / 2 + m.top - m.bottom;
        const LONG leftX = x0 + m.left + 1;
        const LONG rightX = w - x0 - m.right - 1;
        const LONG topY = y0 + m.top + 1;
        const LONG bottomY = h - y0 - m.bottom - 1;
        // These values tie the bottom right corners and stay for any position not named below, an
        // empty one included.
        POINT from{rightX, bottomY};
        POINT to{r - 1, b - 1};
        // `from` is the anchor on the placement area and `to` the matching point of the
        // watermark's frame: here both top left corners, each one pixel inside.
        if (position == "LeftTop") {
            from = {leftX, topY};
            to = {l + 1, t + 1};
        } else if (position == "Top") {
            from = {cx, topY};
            to = {l + (r - l) / 2, t + 1};
        } else if (position == "RightTop") {
            from = {rightX, topY};
            to = {r - 1, t + 1};
        } else if (position == "Left") {
            from = {leftX, cy};
            to = {l + 1, t + (b - t) / 2};
        } else if (position == "Right") {
            from = {rightX, cy};
            to = {r - 1, t + (b - t) / 2};
        } else if (position == "LeftBottom") {
            from = {leftX, bottomY};
            to = {l + 1, b - 1};
        } else if (position == "Bottom") {
            from = {cx, bottomY};
            to = {l + (r - l) / 2, b - 1};
        }
        MoveToEx(m_pageSurface.dc, from.x, from.y, nullptr);
        LineTo(m_pageSurface.dc, to.x, to.y);
        const LONG radius = Scaled(15, m_scale);
        // Selected only after the frame is drawn, so the dots are filled while the frame stays
        // hollow.
        SelectObject(m_pageSurface.dc, brush);
        for (const POINT& p : {from, to})
            Ellipse(m_pageSurface.dc, p.x - radius, p.y - radius, p.x + radius, p.y + radius);
    }
    // A pen or brush must not be deleted while it is selected in a context, so the old ones go
    // back first.
    SelectObject(m_pageSurface.dc, oldBrush);
    SelectObject(m_pageSurface.dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

void CBitmapCtrl_WatermarkPreview::ComposeBackBuffer() {
    // The layers go from back to front: shadow, white page, then the shrunken watermark page.
    // Another order would let a lower layer cover a higher one.
    if (m_back.dc == nullptr || m_pageSurface.dc == nullptr) return;
    const LONG d = m_editor ? 5 : 3;
    BitBlt(m_back.dc, m_box.left + d, m_box.top + d, m_box.width, m_box.height, m_shadow.dc, 0, 0,
           SRCCOPY);
    BitBlt(m_back.dc, m_box.left, m_box.top, m_box.width, m_box.height, m_pageBox.dc, 0, 0,
           SRCCOPY);
    SetStretchBltMode(m_back.dc, static_cast<int>(HALFTONE));
    SetBrushOrgEx(m_back.dc, 0, 0, nullptr);
    // Only the printable part is copied, into the box less its edge on each side, so the white of
    // m_pageBox remains as the unprintable border.
    StretchBlt(m_back.dc, m_box.left + m_marginX, m_box.top + m_marginY,
               m_box.width - 2 * m_marginX, m_box.height - 2 * m_marginY, m_pageSurface.dc,
               m_printable.left, m_printable.top, m_printable.right - m_printable.left,
               m_printable.bottom - m_printable.top, SRCCOPY);
    if (!m_editor) return;
    HPEN frame = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW));
    HGDIOBJ oldPen = SelectObject(m_back.dc, frame);
    HGDIOBJ oldBrush = SelectObject(m_back.dc, GetStockObject(NULL_BRUSH));
    Rectangle(m_back.dc, m_box.left, m_box.top, m_box.left + m_box.width, m_box.top + m_box.height);
    SelectObject(m_back.dc, oldBrush);
    SelectObject(m_back.dc, oldPen);
    DeleteObject(frame);
}

LRESULT CBitmapCtrl_WatermarkPreview::OnPaint() {
    PAINTSTRUCT paint{};
    // In a drag the back buffer already holds the frame TrackDrag composed; drawing the page again
    // would replace it.
    if (!m_dragging) {
        if (!PreparePage()) {
            // BeginPaint marks the window as painted although nothing is drawn; without it Windows
            // would send WM_PAINT again and again.
            BeginPaint(m_window, &paint);
            EndPaint(m_window, &paint);
            return 0;
        }
        std::u16string name;
        if (m_data->GetOptionW("wmName", name) == S_OK && !name.empty()) {
            if (m_editor) DrawDragSprite();
            PaintWatermark(1.0F, false);
        }
        ComposeBackBuffer();
    }
    HDC dc = BeginPaint(m_window, &paint);
    if (dc != nullptr && m_back.dc != nullptr)
        BitBlt(dc, 0, 0, m_backWidth, m_backHeight, m_back.dc, 0, 0, SRCCOPY);
    EndPaint(m_window, &paint);
    ApplyState();
    return 0;
}

bool CBitmapCtrl_WatermarkPreview::PointerToArea(bool press, LONG x, LONG y, LONG& px, LONG& py) {
    // The origin of the placement area, the printable page less the user's margins. With the box
    // at 10, an edge of 3 and a margin of 5 it is 18, so x = 40 gives px = 22.
    const LONG ox = m_box.left + m_marginX + m_boxMargins.left;
    const LONG oy = m_box.top + m_marginY + m_boxMargins.top;
    const LONG aw = m_box.width - 2 * m_marginX - m_boxMargins.right - m_boxMargins.left;
    const LONG ah = m_box.height - 2 * m_marginY - m_boxMargins.bottom - m_boxMargins.top;
    px = x - ox;
    py = y - oy;
    if (press) {
        // The press decides for the whole drag: if it began outside, each later move is refused
        // until another press sets the flag anew. In an area of negative size no press is inside.
        m_pressedOutside = px < 0 || px > aw || py < 0 || py > ah;
        return !m_pressedOutside;
    }
    if (m_pressedOutside || aw < 0 || ah < 0) return false;
    // A move beyond the area is held at its edge. std::clamp needs bounds in order, which the test
    // for negative sizes ensures.
    px = std::clamp<LONG>(px, 0, aw);
    py = std::clamp<LONG>(py, 0, ah);
    return true;
}

void CBitmapCtrl_WatermarkPreview::TrackDrag(bool press, LONG x, LONG y) {
    // Puts the bare background back into the back buffer and brings the measures up to date. The
    // caller sets m_dragging first, so the sprite survives this call.
    if (!PreparePage()) return;
    LONG px = 0;
    LONG py = 0;
    if (!PointerToArea(press, x, y, px, py)) {
        m_dragging = false;
        return;
    }
    // The pointer's distance from the centre of the page box, with dy counted upward: in a box 140
    // high a pointer 50 below the top gives 70 - 50 = 20.
    const LONG dx = m_boxMargins.left + m_marginX + px - m_box.width / 2;
    const LONG dy = m_box.height / 2 - py - m_boxMargins.top - m_marginY;
    const PreviewRect printable{m_printable.left, m_printable.top, m_printable.right,
                                m_printable.bottom};
    const PreviewDrag drag = DragToOffsets(
        dx, dy, m_box, printable, m_pageMargins, m_watermarkSize.right - m_watermarkSize.left,
        m_watermarkSize.bottom - m_watermarkSize.top, Option(m_data, "wmPosition"), m_dpiX, m_dpiY);
    m_data->SetOptionInt("wmHorizontal", drag.horizontal);
    m_data->SetOptionInt("wmVertical", drag.vertical);

    const std::string units = Option(m_data, "Units");
    // The offsets come in millimetres: 25.4 shows as "1.0" for "Inches" and "25" for "Millimeter".
    // Any other unit shows millimetres with one decimal.
    const float factor = units == "Inches" ? 0.03937008F : 1.0F;
    const char* format = units == "Millimeter" ? "%.0f" : "%.1f";
    const auto show = [&](int item, float value) {
        char text[10] = {};
        std::snprintf(text, sizeof text, format, static_cast<double>(value * factor));
        std::u16string wide(text, text + std::char_traits<char>::length(text));
        SetDlgItemTextW(m_dialog, item, wide.c_str());
    };
    show(kWatermarkHorizontalItem, drag.millimetresX);
    show(kWatermarkVerticalItem, drag.millimetresY);

    // The drag frame: the page, and the sprite with its centre under the
    // pointer, cut to the placement area.
    if (m_back.dc == nullptr || m_sprite.dc == nullptr) return;
    BitBlt(m_back.dc, m_box.left + 5, m_box.top + 5, m_box.width, m_box.height, m_shadow.dc, 0, 0,
           SRCCOPY);
    BitBlt(m_back.dc, m_box.left, m_box.top, m_box.width, m_box.height, m_pageBox.dc, 0, 0,
           SRCCOPY);
    const LONG aw = m_box.width - 2 * m_marginX - m_boxMargins.right - m_boxMargins.left;
    const LONG ah = m_box.height - 2 * m_marginY - m_boxMargins.bottom - m_boxMargins.top;
    // The centre of the sprite lies at 1.5 box widths. For a box 100 wide, the pointer at 70 and
    // the area starting at 8, dx is 20 and copying starts at 100 + 8 - 20 = 88; column 150 then
    // lands at 8 + 62 = 70, under the pointer. dy counts upward and is therefore added.
    BitBlt(m_back.dc, m_box.left + m_marginX + m_boxMargins.left,
           m_box.top + m_marginY + m_boxMargins.top, aw, ah, m_sprite.dc,
           m_box.width + m_boxMargins.left + m_marginX - dx,
           m_boxMargins.top + m_marginY + m_box.height + dy, SRCCOPY);
}

LRESULT CBitmapCtrl_WatermarkPreview::OnWindowMessage(CMsgInfo& message) {
    const UINT code = message.GetMessage();
    if (code == WM_PAINT) return OnPaint();
    const bool mouse = code == WM_LBUTTONDOWN || code == WM_MOUSEMOVE || code == WM_LBUTTONUP;
    std::u16string name;
    const bool named =
        m_data != nullptr && m_data->GetOptionW("wmName", name) == S_OK && !name.empty();
    // Both kinds of control paint for themselves, but only an editor with a named watermark takes
    // the mouse.
    if (!mouse || !m_editor || !named) return CallPreviousProc(message);
    // The pointer in client pixels, signed 16-bit each.
    const auto lParam = static_cast<DWORD>(message.GetLParam());
    // With the mouse captured the pointer can be left of or above the window. The cast through
    // SHORT keeps such values negative: 0xFFFB becomes -5 and not 65531.
    const LONG x = static_cast<SHORT>(LOWORD(lParam));
    const LONG y = static_cast<SHORT>(HIWORD(lParam));
    if (code == WM_LBUTTONUP) {
        ReleaseCapture();
        // Cleared before the refresh is posted, because Refresh does not redraw while the flag is
        // set.
        m_dragging = false;
        message.PostRefresh();
        return 0;
    }
    // A repeated watermark has no single place to be dragged to. Any answer but "Off", the empty
    // one too, ends the message here.
    if (!IsOn("wmRepeatOnWholePage", "Off")) return 0;
    // The press or move that follows a file dialog's closing is not the
    // user's.
    if (TakeFileDialogClosed()) return 0;
    if (code == WM_LBUTTONDOWN) {
        // Capture keeps the moves coming after the pointer leaves the window; the button-up branch
        // gives it back.
        SetCapture(m_window);
        m_dragging = true;
        TrackDrag(true, x, y);
    } else {
        if ((message.GetWParam() & MK_LBUTTON) == 0) return 0;
        m_dragging = true;
        TrackDrag(false, x, y);
    }
    // Invalidates without erasing, since OnPaint covers the window from the back buffer and an
    // erase would only flicker.
    RedrawWindow(m_window, nullptr, nullptr, RDW_INVALIDATE);
    return 0;
}

}  // namespace Zqpf
