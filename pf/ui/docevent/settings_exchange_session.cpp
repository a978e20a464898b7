/*
 * Carries font substitutions and watermarks between the printer's settings and the tables of the
 * framework's session, and refreshes the capability cache. A load fills the ANSI-keyed maps
 * m_fonts, m_predefinedWm and m_userWm, and a save turns them back into wide text and writes them
 * out. Each of these calls makes its own short-lived data manager over the session's device-model
 * manager. Watermarks are read and written by way of the current watermark settings, so these are
 * remembered before the work and restored after it.
 */
#include "ui/docevent/settings_exchange_session.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "framework/base/description/device_description.h"
#include "framework/base/description/resource_handler.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/devcaps/devcaps_handler.h"
#include "ui/devcaps/font_substitute.h"
#include "ui/watermark/watermark_info.h"
#include "ui/watermark/watermark_predef.h"
#include "ui/watermark/watermark_userdef.h"

namespace Zqpf {

namespace {

// A data manager that owns its resource handler. The base is given a pointer to m_resources, which
// therefore has to live as long as the manager; as a member it does. Without a description the
// handler gets an empty base folder.
class SessionDataMgr : public CDataMgr {
  public:
    SessionDataMgr(IDeviceModelMgr* manager, CDeviceDescription_PlugIn* description, HANDLE printer)
        : m_resources(description != nullptr ? description->GetBaseFolder() : std::u16string()) {
        SetDeviceModelMgr(manager);
        SetResourceHandler(&m_resources);
        SetPrinterHandle(printer);
    }

  private:
    CResourceHandler m_resources;
};

}  // namespace

std::unique_ptr<CDdmEscapeSession> CSettingsExchangeSession::Create(HANDLE printer,
                                                                    IPrintCoreHelper* core,
                                                                    DWORD escape, BYTE* record,
                                                                    DWORD recordSize) {
    // The framework does the work of creating the session and calls this function only to make the
    // object, so that it gets this class with its overrides and not the base session.
    return CDdmEscapeSession::Create(
        printer, core, escape, record, recordSize,
        [](HANDLE p, IPrintCoreHelper* c, int32_t mode) -> std::unique_ptr<CDdmEscapeSession> {
            return std::make_unique<CSettingsExchangeSession>(p, c, mode);
        });
}

// Null only when the session has no device-model manager, and callers then leave their tables and
// the printer alone. A description that throws is treated as absent, and the data manager is still
// made.
std::unique_ptr<CDataMgr> CSettingsExchangeSession::MakeDataMgr(HANDLE printer) {
    if (!Manager()) return nullptr;
    CDeviceDescription_PlugIn* description = nullptr;
    try {
        description = GetDescription();
    } catch (const std::exception&) {
        description = nullptr;
    }
    return std::make_unique<SessionDataMgr>(Manager(), description, printer);
}

// ---- font substitutions ----

void CSettingsExchangeSession::LoadFontSubstitutions() {
    std::unique_ptr<CDataMgr> data = MakeDataMgr(m_printer);
    if (!data) return;
    std::unique_ptr<CFontSubstitute> fonts(CFontSubstitute::Create(data.get(), m_printer));
    if (!fonts) return;
    fonts->Load();
    FontSubstitutionMap table;
    fonts->GetTable(table);
    // Cleared only now, so an early return above keeps the table of an earlier load. Two names
    // with the same ANSI form share one entry, and the later one wins.
    m_fonts.clear();
    for (const auto& [font, substitute] : table) m_fonts[WideToAnsi(font)] = WideToAnsi(substitute);
}

void CSettingsExchangeSession::SaveFontSubstitutions(HANDLE printer) {
    std::unique_ptr<CDataMgr> data = MakeDataMgr(printer);
    if (!data) return;
    std::unique_ptr<CFontSubstitute> fonts(CFontSubstitute::Create(data.get(), printer));
    if (!fonts) return;
    FontSubstitutionMap table;
    // The table is built from nothing but m_fonts and handed over whole, so it has no entry for a
    // font that is missing from the session's map.
    for (const auto& [font, substitute] : m_fonts) table[AnsiToWide(font)] = AnsiToWide(substitute);
    fonts->SetTable(table);
    fonts->Save();
}

// ---- watermarks ----

bool CSettingsExchangeSession::ReadCurrentWatermark(WatermarkRecord& record) {
    if (!Manager()) return false;
    CWatermarkInfo info(Manager());
    return info.GetRecord(record);
}

bool CSettingsExchangeSession::WriteCurrentWatermark(const WatermarkRecord& record) {
    if (!Manager()) return false;
    CWatermarkInfo info(Manager());
    info.m_record = record;
    return info.WriteSettings();
}

// There is no direct read of a stored watermark here: each one is applied to the settings and the
// current watermark is read back as a record. One that cannot be applied or read is left out, and
// the others still load.
void CSettingsExchangeSession::LoadWatermarks() {
    std::unique_ptr<CDataMgr> data = MakeDataMgr(m_printer);
    if (!data) return;
    WatermarkSettingsKeeper keeper(Manager());
    // Has to come before the first Apply, which replaces the current watermark; Restore at the end
    // puts the user's own choice back.
    keeper.Remember();
    m_predefinedWm.clear();
    m_userWm.clear();
    if (CWaterMarkPreDef* predefined = CWaterMarkPreDef::GetInstance(data.get())) {
        for (const std::u16string& name : predefined->GetNames()) {
            WatermarkRecord record{};
            if (SUCCEEDED(predefined->Apply(data.get(), name)) && ReadCurrentWatermark(record))
                m_predefinedWm[WideToAnsi(name)] = record;
        }
    }
    if (CWaterMarkUserDef* user = CWaterMarkUserDef::GetInstance(data.get())) {
        std::vector<std::u16string> names;
        if (SUCCEEDED(user->EnumNames(names))) {
            for (const std::u16string& name : names) {
                WatermarkRecord record{};
                if (!name.empty() && SUCCEEDED(user->Apply(data.get(), name)) &&
                    ReadCurrentWatermark(record))
                    m_userWm[WideToAnsi(name)] = record;
            }
        }
    }
    keeper.Restore();
}

// Makes the stored user watermarks match m_userWm: names no longer in the map are deleted, then
// each record is made the current watermark and saved under its name. With A and B stored and B
// and C in the map, A is deleted and B and C are saved.
void CSettingsExchangeSession::SaveUserWatermarks() {
    std::unique_ptr<CDataMgr> data = MakeDataMgr(m_printer);
    if (!data) return;
    CWaterMarkUserDef* user = CWaterMarkUserDef::GetInstance(data.get());
    if (user == nullptr) return;
    WatermarkSettingsKeeper keeper(Manager());
    keeper.Remember();
    std::vector<std::u16string> stored;
    if (SUCCEEDED(user->EnumNames(stored))) {
        // Stored names are compared in their ANSI form because the map is keyed that way. When the
        // names cannot be listed nothing is deleted, but the saving below still takes place.
        for (const std::u16string& name : stored)
            if (!name.empty() && m_userWm.count(WideToAnsi(name)) == 0) user->Delete(name);
    }
    // Save takes no record, only the name, so the record must be the current watermark first; if
    // writing it fails, the save is skipped, or it would store the previous one under this name.
    for (const auto& [name, record] : m_userWm)
        if (WriteCurrentWatermark(record)) user->Save(data.get(), AnsiToWide(name));
    keeper.Restore();
}

// ---- capability cache ----

void CSettingsExchangeSession::RefreshDeviceCaps(HANDLE printer, LONG value) {
    if (!Manager()) return;
    CDevCaps_Handler handler(Manager(), m_postScript, printer, true);
    handler.UpdateCache(kDevCapsRefreshSheet, static_cast<DWORD>(std::size(kDevCapsRefreshSheet)),
                        static_cast<int>(value), false);
}

}  // namespace Zqpf
