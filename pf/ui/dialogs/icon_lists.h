// Owner-drawn lists that show an icon and a text per option: the dual-colour
// hue and image-type lists.  Each list keeps its own default icon, icon
// size, row height and offsets (in 96-dpi pixels, scaled to the screen).
#pragma once

#include <string>

#include "ui/controls/ctrl_list.h"

namespace Zqpf {

struct IconicListMetrics {
    DWORD defaultIcon = 0;
    WORD iconSize = 0;
    WORD itemHeight = 0;
    WORD textOffset = 0;
    WORD iconOffset = 0;
};

// The icon number of an option: the second value of its "*Icon:"
// attribute when it has one and it is a decimal number, else the default.
DWORD IconicListIconNumber(IDataMgr* data, const std::string& feature, const std::string& option,
                           DWORD defaultIcon);

class CIconicListBox : public CListBox {
  public:
    CIconicListBox(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                   const IconicListMetrics& metrics)
        : CListBox(info, data, dialog, name), m_metrics(metrics) {}

    // The warning mark of a refused option, then the option's icon.
    void DrawStateIcon(DRAWITEMSTRUCT* item) override;
    virtual void DrawItemIcon(DRAWITEMSTRUCT* item);
    void DrawItemText(DRAWITEMSTRUCT* item) override;
    void SetItemHeights(HDC dc) override;

    const IconicListMetrics& GetMetrics() const { return m_metrics; }

  private:
    IconicListMetrics m_metrics;
};

class CListBox_DualColorHue : public CIconicListBox {
  public:
    CListBox_DualColorHue(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name)
        : CIconicListBox(info, data, dialog, name, {28242, 32, 34, 53, 12}) {}
};

class CListBox_ImageType : public CIconicListBox {
  public:
    CListBox_ImageType(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name)
        : CIconicListBox(info, data, dialog, name, {22142, 36, 38, 57, 18}) {}
};

}  // namespace Zqpf
