// The page list of the separators-and-covers dialog: the pages before which
// separator sheets go, typed as a comma-separated list and kept in twenty
// numbered integer features ("SeparatorLocation01" ...), ascending, the rest
// 0.  The list holds digits and commas only, each number 2 to 9999, at most
// twenty numbers; the empty text is the empty list.
#pragma once

#include <string>
#include <vector>

#include "ui/controls/ctrl_edit.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

// Results of ParseSeparatorLocations.
enum SeparatorListCode : int {
    kSeparatorListOk = 0,
    kSeparatorListOnlyCommas = 1,
    kSeparatorListBadCharacter = 2,
    kSeparatorListOutOfRange = 3,
    kSeparatorListTooMany = 4,
};
constexpr size_t kSeparatorLocationCount = 20;

int ParseSeparatorLocations(const std::u16string& text, std::vector<LONG>* numbers);
// The stored non-zero values joined with ",".
std::u16string FormatSeparatorLocations(const std::vector<std::string>& features, IDataMgr* data);
// Message 68 for codes 1 to 3, 70 for code 4, none for 0.
void ShowSeparatorLocationsError(int code, IDataMgr* data, HWND owner);
// "SeparatorLocation01" ... "SeparatorLocation20".
const std::vector<std::string>& SeparatorLocationFeatures();

class CDspInfo_SeparatorLocations : public CDspInfo_Text {
  public:
    explicit CDspInfo_SeparatorLocations(IDataMgr* data) : CDspInfo_Text(data) {}

    // The held text (the box's) stored when it parses; false otherwise.
    bool CommitValue() override { return CommitText(); }
    // An empty held text takes the stored list.
    bool UpdateValue() override { return ReloadText(); }
    virtual bool CommitText();
    virtual bool ReloadText();
};

class CEditBox_SeparatorLocations : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    bool Initialize(CToolTip* toolTip) override;
    bool Validate() override;
    int OnKillFocus(CMsgInfo& message) override;

  private:
    // The text back to the stored list, the message, the focus.
    void Refuse(int code);
};

}  // namespace Zqpf
