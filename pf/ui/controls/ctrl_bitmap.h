// Bitmap controls: pictures painted into static dialog items.  The picture
// is a bitmap resource of a resource library, named by the description's
// "*Bitmap:" of the feature or of its current option ("<libraries>=<id>");
// magenta pixels are transparent, and pictures are scaled to the screen's
// resolution.  A mixed picture lays the bitmaps of several options over
// each other: those the constraint rules set to state 7, each at its
// "*XOffset:"/"*YOffset:".  Clickable variants show the hand cursor; a
// click opens the feature's dialog ("*Action:") or steps the feature to its
// next selectable option.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/library.h"
#include "platform/window.h"
#include "ui/controls/ctrl_base.h"

namespace Zqpf {

// One bitmap placed in a picture.
struct BitmapLayer {
    LONG bitmapId = 0;
    LONG x = 0;
    LONG y = 0;
    LONG kind = 0;  // 1 for the layers the bitmap controls make
};

// A bitmap whose magenta pixels were turned white, with the mask that is
// black where they were and white elsewhere.
struct TransparentBitmap {
    HDC imageDc = nullptr;
    HBITMAP image = nullptr;
    HDC maskDc = nullptr;
    HBITMAP mask = nullptr;
    LONG width = 0;
    LONG height = 0;
};

// The magenta of the pictures' transparent pixels.
constexpr COLORREF kTransparentColour = RGB(255, 0, 255);
// Bits of the description attributes: the bitmap number of an attribute
// with exactly two values ("<libraries>", "<number>"), else 0.
LONG BitmapNumberOf(const std::vector<std::string>& values);

class CBitmapCtrl : public CCtrlBase {
  public:
    using Layers = std::vector<std::unique_ptr<BitmapLayer>>;

    CBitmapCtrl(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name);
    ~CBitmapCtrl() override;

    int OnActivate(CMsgInfo& message) override;
    int Refresh(CMsgInfo& message) override;

    virtual void MoveToRect(const RECT& rect);
    virtual LRESULT OnWindowMessage(CMsgInfo& message);
    virtual LRESULT OnPaint();
    virtual void GetRect(RECT& rect);
    virtual int Redraw();
    virtual bool NeedsRedraw(bool textChanged, bool valueChanged);
    virtual bool LoadTransparentBitmap(HMODULE module, LONG id, TransparentBitmap& out);
    virtual void FreeTransparentBitmap(TransparentBitmap& bitmap);
    virtual void SubclassWindow();
    virtual LRESULT CallPreviousProc(CMsgInfo& message);
    virtual bool PaintLayers(const Layers& layers);
    virtual bool AddLayerAndPaint(LONG id, LONG x, LONG y);
    virtual void DrawLayers(HDC dc, const Layers& layers);
    virtual HBITMAP LoadBitmapResource(HMODULE module, LONG id);
    virtual void PrepareWindow() {}
    virtual LONG GetBitmapID();
    virtual bool CollectLayers();
    virtual bool CaptureBackground(HDC dc, int width, int height);
    virtual HMODULE FindBitmapModule(LONG id);
    virtual void ClearLayers();
    virtual bool IsImageMixed();
    virtual int GetImageSize(int& width, int& height);
    virtual int ScaleX(int value);
    virtual int ScaleY(int value);
    // The width of a single picture on screen: scaled like ScaleX; a bar
    // picture answers its control's width instead.
    virtual int ScaleWidth(int width) { return ScaleX(width); }
    virtual bool GetBitmapSize(RECT& rect);
    virtual void Present(HDC dc, int width, int height, HDC source, int sourceWidth,
                         int sourceHeight);

    const Layers& GetLayers() const { return m_layers; }
    Layers& GetLayersForTest() { return m_layers; }
    int GetDrawnWidth() const { return m_drawnWidth; }
    int GetDrawnHeight() const { return m_drawnHeight; }
    WNDPROC GetPreviousProc() const { return m_previous; }

  protected:
    // The "*Bitmap:" values of the current option (when the feature lists
    // options) or of the feature; false when the lookup fails.
    bool BitmapValues(std::vector<std::string>& values);
    // A description attribute; false when it is absent or unreadable.
    bool FeatureValues(const std::string& keyword, std::vector<std::string>& values);
    bool OptionValues(const std::string& option, const std::string& keyword,
                      std::vector<std::string>& values);
    // The message creator's context: the layout's "String" list.
    std::u16string StringContext();
    void RestoreWindowProc();

    static LRESULT BitmapWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    Layers m_layers;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    HDC m_backgroundDc = nullptr;
    HBITMAP m_background = nullptr;
    int m_backgroundWidth = 0;
    int m_backgroundHeight = 0;
    WNDPROC m_previous = nullptr;
    int m_drawnWidth = 0;
    int m_drawnHeight = 0;
};

// A picture that reacts to the mouse: the hand cursor, single clicks only.
class CClickBitmap : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    ~CClickBitmap() override = default;

    int OnActivate(CMsgInfo& message) override;
    LRESULT OnWindowMessage(CMsgInfo& message) override;
    virtual int OnSetCursor(CMsgInfo& message);
    virtual int OnBitmapClick(CMsgInfo&) { return 1; }
};

// A click runs the feature's "*Action:" "OpenDialog".
class CActionBitmap : public CClickBitmap {
  public:
    using CClickBitmap::CClickBitmap;
    int OnBitmapClick(CMsgInfo& message) override;
};

// A click selects the feature's next selectable option.
class CSelectOptionBitmap : public CClickBitmap {
  public:
    using CClickBitmap::CClickBitmap;
    bool NeedsRedraw(bool textChanged, bool valueChanged) override;
    int Redraw() override;
    int OnBitmapClick(CMsgInfo& message) override;
    bool IsSelectionChanged() const { return m_selectionChanged != 0; }

  private:
    BYTE m_selectionChanged = 0;
};

}  // namespace Zqpf
