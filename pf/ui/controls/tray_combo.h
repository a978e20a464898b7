// The tray combo box: the drop-down list of input trays that also shows, on
// every line, what the device reports as loaded in that tray (paper size
// with a feed-direction picture, paper type and colour) in columns.  The
// Auto line can show the job's own paper type and colour, the Bypass line
// the bypass tray's paper type.  Which trays the device has, in its order,
// comes from a description macro, kept in "ValidTray" ("Tray1#Tray2#").
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls/ctrl_combo.h"
#include "ui/controls/tool_tip.h"

namespace Zqpf {

// The column texts of one line.
class CTrayInfo {
  public:
    virtual ~CTrayInfo() = default;
    std::u16string type;
    std::u16string size;
    std::u16string colour;
};

// The option keywords of `feature` the constraint engine currently gives
// `action` (8 dims, 9 hides), appended to `options`.
void CollectConstrainedOptions(IDataMgr* data, const std::string& feature, LONG action,
                               std::vector<std::string>& options);

class CComboBox_InputBinAndPaperInfo : public CComboBox {
  public:
    CComboBox_InputBinAndPaperInfo(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                   const std::string& name, bool autoPaper)
        : CComboBox(info, data, dialog, name), m_autoPaper(autoPaper) {}
    ~CComboBox_InputBinAndPaperInfo() override;

    bool Initialize(CToolTip* toolTip) override;
    int Refresh(CMsgInfo& message) override;
    void Update(BYTE flags, bool valueChanged) override;
    void DrawIcons(DRAWITEMSTRUCT* item) override;
    void DrawItemText(DRAWITEMSTRUCT* item) override;
    void SetToolTip(CToolTip* toolTip) override;
    void GetCurrentOptionText(std::u16string& text) override;

    // The tray number a display row names (counting the bypass tray as the
    // paper-in-device menu does); -1 for a row that is no valid tray.
    int TrayRowToTrayIndex(int row);
    const std::vector<std::string>& GetValidTrays() const { return m_validTrays; }
    // The line information of an option; none when it has none.
    const CTrayInfo* FindTrayInfo(const std::string& keyword) const;
    int GetNameWidth() const { return m_nameWidth; }
    int GetSizeWidth() const { return m_sizeWidth; }
    int GetTypeWidth() const { return m_typeWidth; }
    int GetColourWidth() const { return m_colourWidth; }
    int GetTotalWidth() const { return m_totalWidth; }
    bool HasAutoPaper() const { return m_autoPaper; }

  protected:
    void BuildValidTrays();
    void ReadValidTrays();
    void ComputeColumns();
    // The two-digit per-tray suffix of a tray index, empty when none.
    std::string TrayNumber(int trayIndex);
    std::u16string GetTraySizeText(const std::string& number);
    std::u16string GetTrayTypeText(const std::string& number);
    std::u16string GetTrayColourText(const std::string& number);
    bool HasTrayColour(const std::string& number);
    std::u16string GetAutoTypeText();
    std::u16string GetAutoColourText();
    std::u16string GetBypassTypeText();
    bool IsPdlTransparency(const std::string& paperType);
    HICON LoadFeedDirectionIcon(const std::string& direction);
    void AppendPadded(std::u16string& out, const std::u16string& text, int width);
    // The left edges of the picture and of the size, type and colour
    // columns, and the right edge of the line, for the line's rectangle.
    void ColumnEdges(const RECT& line, int edges[5]);
    std::string Read(const std::string& feature, bool& ok);

    std::vector<std::string> m_validTrays;
    bool m_autoPaper;
    std::map<std::string, std::unique_ptr<CTrayInfo>> m_lines;
    int m_nameWidth = 0;
    int m_typeWidth = 0;
    int m_sizeWidth = 0;
    int m_colourWidth = 0;
    int m_totalWidth = 0;
    CToolTip m_ownToolTip;
    std::u16string m_ambiguousNames;
};

}  // namespace Zqpf
