// The predefined watermarks: the options of the description feature
// "WaterMarkDefaultList", each carrying a watermark's properties as option
// attributes.  The catalogue keeps their names in description order (the
// first option of a name wins), finds one by name and applies it, that is,
// copies its properties into the "wm" settings.  It never changes the
// description.
//
// One catalogue per printer model (per description), built on the first
// request for that model and read-only afterwards; see GetInstance.  The data
// manager is not kept: every operation that reads attributes takes it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/logfont.h"

namespace Zqpf {

class CDeviceDescription_PlugIn;

// The description the data manager's settings come from: its device model's,
// else the one loaded for its printer; null when neither is known.  It names
// the model whose watermarks and watermark store apply.
CDeviceDescription_PlugIn* WatermarkDescriptionOf(IDataMgr* dataMgr);

class CWaterMarkPreDef {
  public:
    // Reads the names of the list through `dataMgr` (none when it is null or
    // the description has no such feature).
    explicit CWaterMarkPreDef(IDataMgr* dataMgr);
    virtual ~CWaterMarkPreDef() = default;
    CWaterMarkPreDef(const CWaterMarkPreDef&) = delete;
    CWaterMarkPreDef& operator=(const CWaterMarkPreDef&) = delete;

    // The catalogue of the data manager's model: the first call for a model
    // builds it from that data manager, later calls for the same model return
    // it; a printer of another model gets its own.  Without a data manager,
    // the catalogue asked for last (null while none is built).  Catalogues
    // live until the process ends.
    static CWaterMarkPreDef* GetInstance(IDataMgr* dataMgr);
    // Tests only: destroys every catalogue so that the next GetInstance
    // builds a new one.  Nothing may hold the old ones.
    static void DestroyInstanceForTests();

    // Exact comparison, case included; the empty name is never listed.
    virtual bool Contains(const std::u16string& name) const;
    // Copies the watermark's properties into the settings; E_FAIL when the
    // name is not listed.  A setting that refuses its value is not reported.
    virtual HRESULT Apply(IDataMgr* dataMgr, const std::u16string& name);
    virtual DWORD GetCount() const;
    virtual DWORD GetMaxCount() const;
    virtual const std::vector<std::u16string>& GetNames() const;
    // The font words of the option; a word the option lacks gives 0, false
    // or the empty face name.
    virtual void ReadLogFont(IDataMgr* dataMgr, const std::string& option, LOGFONTW& font);
    // The parts between vertical bars through ParseConstant, ORed; empty
    // parts are skipped and blanks are not removed.
    virtual int ParseFlags(const std::string& text);
    // A GDI constant's value by name, else the text's leading decimal number
    // (0 without one).
    virtual int ParseConstant(const std::string& text);
    // The option's attribute; when it lacks one that stands for a setting,
    // the description default of that setting; else the empty text.
    virtual std::string GetAttributeString(IDataMgr* dataMgr, const std::string& option,
                                           const std::string& attribute);
    // True only for the exact text "True".
    virtual bool GetAttributeBool(IDataMgr* dataMgr, const std::string& option,
                                  const std::string& attribute);
    // The option's attribute as wide text (resource references resolved by
    // the device model), with the same default as GetAttributeString.
    virtual std::u16string GetAttributeWide(IDataMgr* dataMgr, const std::string& option,
                                            const std::string& attribute);
    virtual int GetAttributeInt(IDataMgr* dataMgr, const std::string& option,
                                const std::string& attribute);

    // The option keyword of a listed name; empty when not listed.
    std::string OptionOf(const std::u16string& name) const;

  private:
    // The setting whose description default stands in for a missing
    // attribute; null for attributes without one (the font words).
    const char* DefaultSettingOf(const std::string& attribute) const;
    std::string DefaultOf(IDataMgr* dataMgr, const std::string& attribute) const;

    std::string m_feature = "WaterMarkDefaultList";
    std::vector<std::u16string> m_names;
    std::map<std::u16string, std::string> m_nameMap;
    std::map<std::string, std::string> m_defaultMap;
};

// The wide text of an attribute answer: up to its first terminator, never
// past `size` bytes; false unless it is wide text with an even byte count.
bool WideAttributeText(DWORD type, const BYTE* data, DWORD size, std::u16string& text);

}  // namespace Zqpf
