// The display information behind the paper lists and menus of the special-
// page dialogs: a plain option list whose custom-size entry shows the
// special page's own custom size, and a list with a leading no-change entry
// for editing several selected inserts or exceptions together.  While the
// no-change entry is chosen, the companion flag (the feature name followed
// by "NoChange") reads "On" and the feature itself is left alone.
#pragma once

#include <string>

#include "ui/entry/dsp_info.h"

namespace Zqpf {

// The keyword of the leading entry and the description string of its text.
inline constexpr const char* kSPNoChangeOption = "NoChange";
constexpr UINT kSPNoChangeTextId = 54210;
// The capacity of the composed custom-size text, terminator included.
constexpr size_t kSPCustomSizeTextCapacity = 256;

// The display text of "SpecifySize" used as a format, its first two text
// placeholders filled with the first paper's "SPCustomPageWidth" and
// "SPCustomPageLength" in whole millimetres (tenths divided by 10); any
// other option keeps `displayName`.  A size that cannot be read counts 0.
std::u16string SPPaperOptionText(IDataMgr* data, const std::string& keyword,
                                 const std::u16string& displayName);

class CDspInfo_SPPaper : public CDspInfo_Select {
  public:
    explicit CDspInfo_SPPaper(IDataMgr* data, ICstHandler* handler = nullptr);
    ~CDspInfo_SPPaper() override;

    // The option's display text; for "SpecifySize" the composed custom-size
    // text, valid until the next call.
    const std::u16string& GetOptionDisplayName(DWORD index) override;

  private:
    std::u16string m_text;
};

class CDspInfo_NoChange : public CDspInfo_Select {
  public:
    explicit CDspInfo_NoChange(IDataMgr* data, ICstHandler* handler = nullptr);
    ~CDspInfo_NoChange() override;

    // Binds the feature with its options behind the leading "NoChange"
    // entry, and names the companion flag after the feature.
    bool SetFeature(const std::string& feature) override;
    // With the flag "On" the no-change entry is selected; otherwise the
    // feature's current option.  True when the selection moved.
    bool UpdateValue() override;
    // The no-change entry sets the flag "On" (a change only when it was not
    // "On"); any other entry sets it "Off" and writes the option when it
    // differs.  True when something was written.
    bool CommitValue() override;
    // The no-change entry sets the flag "On" without touching the feature;
    // any other entry sets it "Off" and changes the feature through the
    // constraint engine.  False when the pick is the selection already.
    bool OnUserSelect(CCstMessageCreator* creator, DWORD position) override;
    const std::u16string& GetOptionDisplayName(DWORD index) override;
    // The feature's options behind the leading entry, so that a reload of a
    // list that depends on other settings keeps the entry in place.
    bool LoadOptions(OptionList& options) override;

    const std::string& GetFlagName() const { return m_flagName; }

  private:
    bool IsFlagOn() const;

    std::string m_flagName;
    std::u16string m_text;
};

}  // namespace Zqpf
