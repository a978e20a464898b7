// The watermark preview: a miniature of the preview paper with its drop
// shadow, its printable area and the user's print margins, and the current
// watermark drawn on it by the painter that places it in print jobs.  The
// page is drawn at the screen resolution of the whole paper and shrunk onto
// the control; everything reaches the window in one copy of a back buffer.
//
// The editor's preview also lets the user drag the watermark: the drag
// rewrites "wmHorizontal" and "wmVertical" in whole millimetres and shows
// them in the editor while the button is held.  The watermark tab's preview
// only shows.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/ctrl_bitmap.h"
#include "ui/watermark/preview_geometry.h"

namespace Zqpf {

// Dialog items of the editor that show the offsets during a drag.
constexpr int kWatermarkHorizontalItem = 41038;
constexpr int kWatermarkVerticalItem = 41040;

class CBitmapCtrl_WatermarkPreview : public CBitmapCtrl {
  public:
    CBitmapCtrl_WatermarkPreview(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                 const std::string& name);
    ~CBitmapCtrl_WatermarkPreview() override;

    int OnActivate(CMsgInfo& message) override;
    int Refresh(CMsgInfo& message) override;
    LRESULT OnWindowMessage(CMsgInfo& message) override;
    LRESULT OnPaint() override;

    // The editor's preview (it frames the page and can be dragged); the
    // tab's only shows.
    bool IsEditorPreview() const { return m_editor; }
    bool IsDragging() const { return m_dragging; }
    const PreviewBox& GetPageBox() const { return m_box; }
    // The printable area in page pixels.
    const RECT& GetPrintableRect() const { return m_printable; }
    const RECT& GetPageRect() const { return m_page; }
    float GetScale() const { return m_scale; }

    // Builds the surfaces for the current preview paper; false when the
    // paper has no size or a surface cannot be made.
    bool PreparePage();
    // A press (`press`) or a move of the pointer at (x, y), client pixels.
    void TrackDrag(bool press, LONG x, LONG y);

  private:
    struct Surface {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ previous = nullptr;
    };
    bool MakeSurface(HDC compatible, int width, int height, Surface& surface);
    void FreeSurface(Surface& surface);
    void FreePageSurfaces();
    void FreeAll();
    // The painter over the page surface; false when nothing was drawn.
    bool PaintWatermark(float drawScale, bool sample);
    bool PaintWatermarkOnPage(float drawScale, bool sample);
    void DrawDragSprite();
    void DrawMarginsAndMarkers(const RECT* bounds);
    void ComposeBackBuffer();
    // Where the pointer lies in the placement area; false when it does not
    // count (outside at the press, or after a press outside).
    bool PointerToArea(bool press, LONG x, LONG y, LONG& px, LONG& py);
    bool IsOn(const char* feature, const char* option);

    bool m_editor;
    Surface m_back;
    Surface m_background;
    Surface m_pageSurface;
    Surface m_shadow;
    Surface m_pageBox;
    Surface m_sprite;
    int m_backWidth = 0;
    int m_backHeight = 0;
    bool m_dragging = false;
    bool m_pressedOutside = false;
    bool m_rebuild = true;
    PreviewBox m_box;
    RECT m_page{};
    RECT m_printable{};
    HBRUSH m_white = nullptr;
    HBRUSH m_shadowBrush = nullptr;
    std::string m_paper;
    std::string m_orientation;
    int m_dpiX = 96;
    int m_dpiY = 96;
    LONG m_marginX = 0;
    LONG m_marginY = 0;
    PreviewRect m_boxMargins;
    PreviewRect m_pageMargins;
    RECT m_watermarkSize{};
    float m_scale = 1.0F;
};

}  // namespace Zqpf
