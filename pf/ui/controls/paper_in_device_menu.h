// The paper-in-device lines of a paper menu: one line per tray with the
// paper the device reports as loaded in it (size with its feed direction,
// colour, type); choosing a line sets the job's paper size, type and colour
// together, so that the job takes its paper from that tray.  Trays whose
// paper the rules hide are left out, those the rules dim are grayed, and
// two trays holding the same paper give one line.  Nothing shows unless the
// device may be asked and its information is switched on.
#pragma once

#include <string>
#include <vector>

#include "ui/controls/ctrl_menu.h"

namespace Zqpf {

struct CTrayEntry {
    std::string size;  // a size option, or "SpecifySize"
    std::string colour;
    std::string type;
    std::u16string text;
    LONG width = 0;   // micrometres, with "SpecifySize"
    LONG length = 0;  // micrometres, with "SpecifySize"
};

class CMenuItems_PaperInDevice : public CMenuItems {
  public:
    using CMenuItems::CMenuItems;
    ~CMenuItems_PaperInDevice() override;

    void Build() override;
    bool OnMenuCommand(WORD id) override;
    void BuildItem() override;

    virtual void SetFeatureNames();
    virtual bool CollectTrays();
    virtual void GetConstrainedOptions(const std::string& feature, std::vector<std::string>& list,
                                       LONG action);
    virtual bool IsEntryConstrained(const CTrayEntry& entry, const std::vector<std::string>& sizes,
                                    const std::vector<std::string>& types,
                                    const std::vector<std::string>& colours);
    virtual bool IsInList(const std::string& option, const std::vector<std::string>& list);
    virtual bool IsEntryCurrent(const CTrayEntry& entry);
    virtual bool SelectEntry(const CTrayEntry& entry);
    virtual bool SetFeatureOption(const std::string& feature, const std::string& option);
    virtual bool FillTrayEntry(DWORD tray, CTrayEntry& entry);
    virtual std::string MakeTrayFeatureName(const std::string& prefix, DWORD tray);
    virtual bool GetSizeText(const CTrayEntry& entry, std::u16string& text);
    virtual bool GetTypeText(const std::string& type, std::u16string& text);
    virtual bool GetColourText(const std::string& colour, std::u16string& text);
    virtual bool IsEntryDefined(const CTrayEntry& entry);

    const std::vector<CTrayEntry>& GetEntries() const { return m_entries; }

  protected:
    // Whether the device's tray information may be used.
    bool IsTrayInfoUsable();
    std::string Read(const std::string& feature, bool& ok);

    std::string m_sizeFeature;
    std::string m_colourFeature;
    std::string m_typeFeature;
    std::vector<CTrayEntry> m_entries;
    std::u16string m_ambiguousNames;
};

// Reads "*Size:<width>,<length>" (micrometres); false for a malformed value.
bool ParseCustomTraySize(const std::string& value, LONG& width, LONG& length);

}  // namespace Zqpf
