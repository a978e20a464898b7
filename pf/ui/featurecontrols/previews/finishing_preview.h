// The finishing preview: one composed picture of what the printed job will
// look like (sheet, pages and their order, duplex and binding, staples and
// holes, posters and booklets) with a column of six small icons for
// rotation, collation, inserts and covers, overlays, mixed sizes and
// folding.  It never changes a setting: it reads them into a small state
// record, redraws when the record changes and lays the layers of that
// state over the pattern bitmap.  Each icon has a tool tip naming the
// settings behind it.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "ui/controls/ctrl_bitmap.h"
#include "ui/featurecontrols/previews/finishing_layers.h"

namespace Zqpf {

class CFinishingBitmap;
class CToolTip;

// The tool tips of the six icons, ids 23300 to 23305, each over its 32 by
// 32 square of the picture.
class CFinishingBitmapTT {
  public:
    static constexpr UINT kFirstTipId = 23300;
    static constexpr size_t kTipCount = 6;
    static constexpr size_t kTipLength = 256;

    struct TipText {
        DWORD shown = 0;
        char16_t text[kTipLength] = {};
    };

    CFinishingBitmapTT(CToolTip* toolTip, IDataMgr* data, CFinishingBitmap* owner, double scaleX,
                       double scaleY);
    virtual ~CFinishingBitmapTT();

    // Adds the six rectangle tools (allocating the text table first).
    bool RegisterTools();
    // Rebuilds the texts and moves each shown tip over its icon; false
    // without a dialog window or text table.
    bool Update(HWND dialog, int controlId);
    // Runs the six builders in order, stopping after the first that fails.
    bool BuildTexts();

    const TipText* GetTexts() const { return m_texts.get(); }

  private:
    // A work buffer of one tip: at most kTipLength - 1 characters.
    struct Work {
        std::u16string text;
        bool Append(const std::u16string& piece);
    };
    bool Piece(Work& work, const std::u16string& text);
    bool DescriptionPiece(Work& work, UINT id);
    bool AppendFeatureLine(Work& work, const std::string& feature, const std::string& option);
    bool AppendSeparator(Work& work);
    void Store(size_t index, const Work& work, bool shown);
    void Clear(size_t index);

    bool BuildOrientationTip();
    bool BuildCollateTip();
    bool BuildInsertsTip();
    bool BuildOverlayTip();
    bool BuildStaplePunchTip();
    bool BuildFoldTip();

    std::string Read(const std::string& feature);

    CToolTip* m_toolTip;
    IDataMgr* m_data;
    std::unique_ptr<TipText[]> m_texts;
    CFinishingBitmap* m_owner;
    double m_scaleX;
    double m_scaleY;
};

class CFinishingBitmap : public CBitmapCtrl {
  public:
    CFinishingBitmap(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name);
    ~CFinishingBitmap() override;

    bool Initialize(CToolTip* toolTip) override;
    int OnActivate(CMsgInfo& message) override;
    int Refresh(CMsgInfo& message) override;
    bool IsToolTipEnabled() override { return true; }
    // The preview keeps the size the dialog gives it.
    void MoveToRect(const RECT&) override {}
    void PrepareWindow() override { SetupWindow(); }
    bool CollectLayers() override { return BuildLayers(); }
    bool CaptureBackground(HDC dc, int width, int height) override {
        return PrepareBackground(dc, width, height);
    }
    bool IsImageMixed() override { return true; }
    void Present(HDC dc, int width, int height, HDC source, int sourceWidth,
                 int sourceHeight) override {
        PresentPicture(dc, width, height, source, sourceWidth, sourceHeight);
    }

    // A sunken edge around the picture.
    virtual void SetupWindow();
    // Fills the layer list for the current state.
    virtual bool BuildLayers();
    // Magenta everywhere: what no layer covers shows the pattern.
    virtual bool PrepareBackground(HDC dc, int width, int height);
    // Lays the picture over the pattern bitmap and copies it to the window.
    virtual void PresentPicture(HDC dc, int width, int height, HDC picture, int pictureWidth,
                                int pictureHeight);

    const FinishingState* GetState() const { return m_state.get(); }
    CFinishingBitmapTT* GetToolTips() const { return m_toolTips.get(); }
    const std::string& GetPdlKind() const { return m_pdlKind; }
    double GetScaleX() const { return m_scaleX; }
    double GetScaleY() const { return m_scaleY; }

  protected:
    // Replaces the scale factors by design size / client size (kept when
    // the window has no client area).
    void SetDesignSize(int width, int height);
    // Binds the display information and, with a tool-tip window, makes the
    // tip object; false when the bound feature is not available.
    bool InitializePreview(CToolTip* toolTip);
    // Redraws the whole control window.
    void RedrawPicture();

  private:
    std::unique_ptr<FinishingState> m_state;
    std::unique_ptr<CFinishingBitmapTT> m_toolTips;
    std::string m_pdlKind;
};

}  // namespace Zqpf
