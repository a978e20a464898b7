// One favourite as a text file ("kfv", INI format), for exchange between
// users and machines.
//
// "Header" names the driver ("Model Name"), its version, the user's language,
// a customised driver's ID ("CustomizeID") and the favourite ("Sel Name");
// "Sel Comment" holds the comment one line per key; every other section is
// one setting, named by the feature keyword, whose first line's value is the
// setting.  A file is read only for the driver (and customisation) that wrote
// it.  The file is outside input: every read is bounded, and a file that
// lacks what an import needs, or whose lines are not "key=value", is refused.
//
// Settings marked "*Security:" "Encrypt" are never written to the file: a file
// leaves the user's protected store, and such values would stand in it in
// the clear.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

class IDataMgr;

// One favourite as the edit dialog's cache and the export file see it.
struct FavoriteEntry {
    // The name it is stored under (for an imported entry, the file's).
    std::u16string storedName;
    // The current name, which the user may edit; look-ups use it.
    std::u16string name;
    // Lines separated by carriage return and line feed.
    std::u16string comment;
    // Feature keyword (UTF-8) to value, for entries not in the registry.
    std::map<std::string, std::u16string> settings;
    // Loaded from the store (its values live there under `storedName`), as
    // against read from a file or made for an export.
    bool fromStore = false;
};

inline constexpr char16_t kFavoriteFileExtension[] = u"kfv";

// No file this system writes comes near this size (an export of every
// setting of the sample is a few kilobytes): the reads are bounded anyway,
// and a larger file is refused before the INI calls load it whole.  Each
// section is read through a call that loads the file, so the import's work
// grows with this size times the sections the names' room lets through.
inline constexpr DWORD kMaxFavoriteFileBytes = 256u << 10;

// The file exists and is no larger than kMaxFavoriteFileBytes.
bool IsFavoriteFileSizeAcceptable(const std::u16string& path);

// A favourite's name becomes a key of the user's store and a line of its
// exported file: no control character (U+0000 included), no backslash, and
// not only blanks unless `blankAllowed` (a box still being typed in).  The
// sheet's name boxes and the import judge a name by this one rule, so a
// favourite the sheet saved is one its own export brings back.
bool IsStorableFavoriteName(const std::u16string& name, bool blankAllowed = false);

class CFavoriteINIFileInfo {
  public:
    // The data manager is the caller's and must outlive this object; the
    // path is kept as a copy, so that one built from a temporary name is safe.
    CFavoriteINIFileInfo(std::u16string path, IDataMgr* data)
        : m_path(std::move(path)), m_data(data) {}
    virtual ~CFavoriteINIFileInfo() = default;

    // Replaces the file with the entry.  A failed export leaves what was
    // written before the failure.
    bool Write(const FavoriteEntry& entry);
    bool WriteComment(const std::u16string& comment);
    // A customised driver's ID ("*PDCTID:", else the printer's "PRNID");
    // false for a driver that is not customised.
    bool GetCustomizeID(std::u16string& id);
    // The file was written for this printer's driver and customisation.
    bool CheckModel();
    // Fills `entry` (name, stored name, comment, settings) from the file.
    // The file is outside input: a name the naming rules refuse (too long,
    // a character no favourite name holds) or settings beyond what can be
    // read are refused, never cut; Problem() then says what was wrong.
    bool Read(FavoriteEntry& entry);
    // Why the last CheckModel or Read refused the file; empty when it was
    // only another model's or its reason has no words of its own.
    const std::u16string& Problem() const { return m_problem; }
    // The settings the last Read found in the file and left out of the
    // entry because they are secrets (no favourite holds one), so that the
    // user can be told.
    const std::vector<std::string>& SecretsLeftOut() const { return m_secretsLeftOut; }

  private:
    bool DriverName(std::u16string& name);
    bool IsSecret(const std::string& feature);

    const std::u16string m_path;
    IDataMgr* m_data;
    std::u16string m_problem;
    std::vector<std::string> m_secretsLeftOut;
};

// Why the settings read from a file cannot be stored for this printer: the
// first setting whose value is no option of its feature or lies outside its
// limits, as a sentence that names it; empty when every value may be stored.
// Settings of features this printer lacks are left to the caller (they are
// never stored).
std::u16string CheckImportedSettings(IDataMgr* data, const FavoriteEntry& entry);

// Splits the lines of one section (each ended by a zero, the list by an
// empty line; `text` may be cut anywhere) into (UTF-8 key, value) pairs at
// the first "=" of each line.  Stops at the first line without "=" and
// answers false when one was met.
bool ParseIniSection(const std::u16string& text,
                     std::vector<std::pair<std::string, std::u16string>>& pairs);

}  // namespace Zqpf
