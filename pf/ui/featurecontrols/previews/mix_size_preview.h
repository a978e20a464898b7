// The preview picture of the mixed-size settings dialog.  Three designs:
// the first chooses one of 770 ready pictures by a bit code, the second
// one of 96 by a pattern code (both in mix_size_pictures.h), and the third
// composes the picture from layers the way the finishing preview does: the
// settings become a small state of case numbers, and each case (or, for
// the Z-fold-only pictures, a short key) selects one layer.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/featurecontrols/previews/finishing_preview.h"
#include "ui/featurecontrols/previews/mix_size_pictures.h"

namespace Zqpf {

// The bit-code design.  The picture follows the dialog's check box as the
// user sees it.
class CBitmapCtrl_MixBitmap : public CBitmapCtrl {
  public:
    CBitmapCtrl_MixBitmap(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                          const std::string& name);
    ~CBitmapCtrl_MixBitmap() override;

    void MoveToRect(const RECT&) override {}
    bool NeedsRedraw(bool, bool) override { return true; }
    LONG GetBitmapID() override;
    bool CaptureBackground(HDC dc, int width, int height) override {
        return PrepareBackground(dc, width, height);
    }

    // Copies what the control shows now under the picture.
    virtual bool PrepareBackground(HDC dc, int width, int height);
    virtual LONG ComputePictureID();
    virtual void LoadBitmapTable();

    const CMixBitmapCodes& GetCodes() const { return m_codes; }

  private:
    CMixBitmapCodes m_codes;
    HDC m_captureDc = nullptr;
    HBITMAP m_capture = nullptr;
    HGDIOBJ m_captureOld = nullptr;
};

// The pattern-code design.
class CBitmapCtrl_MixBitmap_Second : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    ~CBitmapCtrl_MixBitmap_Second() override = default;
    bool NeedsRedraw(bool, bool) override { return true; }
    LONG GetBitmapID() override { return MixSecondBitmapID(m_data); }
};

// The state the composed design draws; 32767 stands for no case.
struct MixPictureState {
    static constexpr SHORT kNone = 32767;
    SHORT sheetCase = 0;
    SHORT pageCase = 0;
    SHORT foldCase = 0;
    SHORT stapleCase = 0;
    SHORT punchCase = 0;
    BYTE mixActive = 0;
    SHORT zFoldBinding = 0;  // 0 none, 1 bound left, 2 bound right

    bool operator==(const MixPictureState&) const = default;
};

// Fills the state from the current settings; always true.
bool ComputeMixPictureState(IDataMgr* data, MixPictureState& state);

// The layers of the composed design for a state: true when every step
// found a layer.  `data` answers the keyed steps' settings.
bool BuildMixSizeLayers(IDataMgr* data, const MixPictureState& state,
                        const std::map<std::string, BitmapLayer>& keys,
                        std::vector<BitmapLayer>& layers);

// The layer tables of the composed design, by step (1 to 8; 0 is the
// single sheet).
const std::vector<BitmapLayer>& MixSizeLayerTable(int step);

// The composed design, for models of the "GWL" page description.
class CBitmapCtrl_MixBitmap_GWL : public CFinishingBitmap {
  public:
    static constexpr int kDesignWidth = 154;
    static constexpr int kDesignHeight = 143;

    CBitmapCtrl_MixBitmap_GWL(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                              const std::string& name);
    ~CBitmapCtrl_MixBitmap_GWL() override;

    int Refresh(CMsgInfo& message) override;
    bool BuildLayers() override;

    const MixPictureState* GetMixState() const { return m_mixState.get(); }
    const std::map<std::string, BitmapLayer>& GetKeyMap() const { return m_keys; }

  private:
    std::unique_ptr<MixPictureState> m_mixState;
    std::map<std::string, BitmapLayer> m_keys;
};

// The picture control of "BMP_D010_MixBitmap" for this model.
CBitmapCtrl* NewMixBitmapControl(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                 const std::string& name);

}  // namespace Zqpf
