// The TrueType font substitution table: which device font the printer uses
// in place of a TrueType font.
//
// With the PostScript core driver the table is the core driver's own,
// reached through the data manager.  With Unidrv the plug-in keeps it
// itself, in the printer's driver data:
//   "FontSubTable"      REG_BINARY: pairs of zero-terminated UTF-16LE texts
//                       {TrueType name, device font's "*XFMName:"} in
//                       ascending order of the TrueType name, then one empty
//                       text;
//   "FontSubTableSize"  REG_DWORD: that size in bytes.
// The stored table is outside input: it is read pair by pair within its
// bytes, and a text without its terminator ends the reading.
//
// The choice not to substitute is shown with the display name of the
// description feature "DontSubstiture".  One thread at a time.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/types.h"

namespace Zqpf {

class IDataMgr;

using FontNameList = std::vector<std::u16string>;
// Ordered by the UTF-16 code units of the TrueType name.
using FontSubstitutionMap = std::map<std::u16string, std::u16string>;

inline constexpr char16_t kFontSubTable[] = u"FontSubTable";
inline constexpr char16_t kFontSubTableSize[] = u"FontSubTableSize";

class CFontSubstitute {
  public:
    // The kind that fits the core driver ("PluginType" "PScript": the
    // PostScript kind), its fonts enumerated; the caller deletes it.  Null
    // when memory runs out.
    static CFontSubstitute* Create(IDataMgr* dataMgr, HANDLE printer);

    CFontSubstitute(IDataMgr* dataMgr, HANDLE printer);
    virtual ~CFontSubstitute();
    CFontSubstitute(const CFontSubstitute&) = delete;
    CFontSubstitute& operator=(const CFontSubstitute&) = delete;

    virtual HRESULT GetDeviceFontChoices(FontNameList& list);
    // E_FAIL when no TrueType font was found.
    virtual HRESULT GetTrueTypeFonts(FontNameList& list);
    virtual HRESULT GetSubstitute(const std::u16string& trueTypeFont, std::u16string& deviceFont);
    virtual HRESULT SetSubstitute(const std::u16string& trueTypeFont,
                                  const std::u16string& deviceFont);
    virtual void Save();
    virtual void Load();
    virtual void SetDefaults();
    virtual void GetTable(FontSubstitutionMap& table);
    // Takes the entries; the given map is left empty.
    virtual void SetTable(FontSubstitutionMap& table);
    virtual void AddTrueTypeFont(const std::u16string& name);
    virtual void EnumerateFonts();
    virtual void AddDeviceFont(const std::u16string& name);

  protected:
    // The display name of "DontSubstiture"; false when the model has none.
    bool GetNoSubstituteName(std::u16string& name);
    static void SortUnique(FontNameList& list);

    IDataMgr* m_dataMgr;
    HANDLE m_printer;
    HDC m_screen;
    FontNameList m_trueTypeFonts;
};

class CFontSubstitutePS : public CFontSubstitute {
  public:
    CFontSubstitutePS(IDataMgr* dataMgr, HANDLE printer);
    ~CFontSubstitutePS() override;

    HRESULT GetDeviceFontChoices(FontNameList& list) override;
    HRESULT GetSubstitute(const std::u16string& trueTypeFont, std::u16string& deviceFont) override;
    HRESULT SetSubstitute(const std::u16string& trueTypeFont,
                          const std::u16string& deviceFont) override;
    void Save() override;
    void EnumerateFonts() override;
    void AddDeviceFont(const std::u16string& name) override;

  private:
    FontNameList m_deviceFonts;
    HDC m_printerContext = nullptr;
};

class CFontSubstituteUni : public CFontSubstitute {
  public:
    using CFontSubstitute::CFontSubstitute;

    HRESULT GetDeviceFontChoices(FontNameList& list) override;
    HRESULT GetSubstitute(const std::u16string& trueTypeFont, std::u16string& deviceFont) override;
    HRESULT SetSubstitute(const std::u16string& trueTypeFont,
                          const std::u16string& deviceFont) override;
    void Save() override;
    void Load() override;
    void SetDefaults() override;
    void GetTable(FontSubstitutionMap& table) override;
    void SetTable(FontSubstitutionMap& table) override;
    void EnumerateFonts() override;

    // The description's device fonts with an "*XFMName:": XFM name to
    // display name (`xfmToDisplay`) or the other way round.  E_FAIL when the
    // fonts cannot be listed or one has no "DisplayName".
    HRESULT BuildDeviceNameMap(FontSubstitutionMap& map, bool xfmToDisplay);

    // The stored form of a table whose device names are already XFM names.
    static std::vector<BYTE> EncodeTable(const FontSubstitutionMap& xfmTable);
    // The pairs of stored bytes, up to the empty text or the last whole pair.
    static std::vector<std::pair<std::u16string, std::u16string>> DecodeTable(
        const std::vector<BYTE>& bytes);

  private:
    FontSubstitutionMap m_table;
};

}  // namespace Zqpf
