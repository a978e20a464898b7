// The administrator's pre-configuration file: an INI file shipped among the
// driver's dependent files (extension ".cfg") that fixes, per printer model,
// the defaults and forced options of some features and whether the user
// interface shows, dims or hides them.  It is read into three tables and
// turned into description text (feature defaults and constraint rule groups)
// that the description cache compiles with the model's own files.
#pragma once

#include <map>
#include <string>

#include "platform/types.h"

namespace Zqpf {


class CPreConfigInfo {
  public:
    // Reads the file at `path`, or the driver's dependent ".cfg" file when no
    // path is given.  Never fails: a missing or unreadable file, or one
    // without a usable section, leaves the tables empty.
    explicit CPreConfigInfo(HANDLE printer, const std::u16string* path = nullptr);
    virtual ~CPreConfigInfo();

    // Writes the description text into a new file of the user's temporary
    // folder and answers its path; false when the text is empty or the file
    // cannot be written whole (nothing is left behind then).  The caller
    // parses and deletes the file.
    virtual bool Load(std::u16string& path);
    // True with the option when the table holds the feature.
    virtual bool GetEnforcedValue(const std::string& feature, std::string& option) const;
    virtual bool GetDefaultValue(const std::string& feature, std::string& option) const;
    // True only when the feature's display value is "SHOW"; a feature
    // without a display line is not shown.
    bool IsShown(const std::string& feature) const;

    // The description text Load writes: display groups, default blocks and
    // enforced blocks with their rule groups, each table in key order.
    std::string MakeDescriptionText() const;

    // The tables, feature keyword to value.
    const std::map<std::string, std::string>& GetDisplayTable() const { return m_display; }
    const std::map<std::string, std::string>& GetDefaultTable() const { return m_default; }
    const std::map<std::string, std::string>& GetEnforcedTable() const { return m_enforced; }

  private:
    void ReadFile(const std::u16string& path);
    void ParseLine(const std::string& line);

    HANDLE m_printer;
    std::map<std::string, std::string> m_display;
    std::map<std::string, std::string> m_default;
    std::map<std::string, std::string> m_enforced;
};

}  // namespace Zqpf
