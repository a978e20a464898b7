// Bin, resolution and scalar answers.

#include "ui/devcaps/devcaps_answers.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "framework/base/description/dxd_singleton.h"
#include "framework/base/system/driver_info.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/constraint_rule.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/devcaps_query.h"

namespace Zqpf {

namespace {

constexpr char kInputBin[] = "InputBin";

// Copies bytes instead of assigning through a T pointer, so the caller's buffer needs no
// particular alignment. The index counts elements of T, not bytes: LONG number 3 starts at byte
// 12.
template <typename T>
void Store(void* output, size_t index, T value) {
    std::memcpy(static_cast<BYTE*>(output) + index * sizeof(T), &value, sizeof(T));
}

}  // namespace

// ---- Bins --------------------------------------------------------------------

bool CDevCap_InputBinCaps::GetCacheName(WORD index, std::u16string& name) {
    if (index == DC_BINS) {
        name = u"DC_BINS";
        return true;
    }
    if (index == DC_BINNAMES) {
        name = u"DC_BINNAMES";
        return true;
    }
    // Refusing a name is what keeps the base class from reading or writing an entry for this
    // index.
    return false;
}

DWORD CDevCap_InputBinCaps::GetElementSize(WORD index) {
    if (index == DC_BINS) return kDevCapsBinNumberSize;
    if (index == DC_BINNAMES) return kDevCapsBinNameSize;
    return 0;
}

// A non-empty m_bins marks the list as loaded, so numbers and names asked for separately come from
// one list in one order. A list that came out empty is built again on the next call.
bool CDevCap_InputBinCaps::LoadBins() {
    if (!m_bins.empty()) return true;
    std::vector<std::string> options;
    if (m_manager == nullptr || m_manager->GetOptionNameList(kInputBin, options, 0) != S_OK) {
        return false;
    }
    AddBins(options);
    return true;
}

// Needs a non-null m_manager, which LoadBins has checked before any path leads here. Only the
// first value of the attribute counts; a missing or empty one means the bin has no number.
bool CDevCap_InputBinCaps::GetBinNumber(const std::string& option, DWORD& number) {
    std::vector<std::string> values;
    if (m_manager->GetOptionDDAttribute(kInputBin, option, "*DdmMap:", values) != S_OK ||
        values.empty() || values.front().empty()) {
        return false;
    }
    number = StringToUInt(values.front());
    return true;
}

// Prefers the table the device model already holds and loads one from the printer's .cfg file only
// when there is none. AddBins ignores the return value and looks at the vector alone, so each path
// that returns false has to leave pairs empty.
bool CDevCap_InputBinCaps::LoadDmePairs(std::vector<DmePair>& pairs) {
    pairs.clear();
    DmeTable* table = nullptr;
    // Owns only a table loaded here, never the manager's. It is declared at function level because
    // the table must still exist when GetDmeEntryList reads it below.
    std::unique_ptr<DmeTable, DmeTableDeleter> ownTable;
    if (auto* manager = dynamic_cast<CDeviceModelMgr*>(m_manager)) {
        if (DmeTableHolder* holder = manager->GetDmeTable()) table = holder->table;
    }
    if (table == nullptr) {
        const std::u16string cfg = GetDependentFilePath(m_manager->GetPrinterHandle(), u".cfg");
        if (!cfg.empty()) ownTable.reset(DmeTable::Load(cfg.c_str(), 1));
        table = ownTable.get();
    }
    if (table == nullptr) return false;
    std::string emulation;
    if (m_manager->GetOptionString("DevmodeEmulation", emulation) != S_OK || emulation != "On") {
        return false;
    }
    if (GetDmeEntryList(table, kDmeBin, &pairs) != kDmeOk) {
        // A failed read may have left some pairs behind, and AddBins would take those for the full
        // mapping.
        pairs.clear();
        return false;
    }
    return !pairs.empty();
}

void CDevCap_InputBinCaps::CollectHiddenBinNumbers(std::vector<DWORD>& numbers) {
    // The model's own description is the process's description of the
    // printer; the process-wide one is asked only for a model without one.
    CDeviceDescription_PlugIn* description = m_manager->GetDescription();
    if (description == nullptr) {
        description = CDXDSingleton::GetInstance().GetDescription(m_manager->GetPrinterHandle());
    }
    if (description == nullptr) return;
    CCstHandler handler(description, m_manager);
    CCstOptionsInfo constrained;
    if (!handler.CollectConstrainedOptions(nullptr, 0, kInputBin, &constrained)) return;
    // The hidden options are turned into numbers because the finished list holds no option
    // keywords to compare with. Constraints with another action leave their bin listed.
    for (const COptionEntry& entry : constrained.GetList()) {
        DWORD number = 0;
        if (entry.action == kCstActionHide && GetBinNumber(entry.option, number)) {
            numbers.push_back(number);
        }
    }
}

// Builds the list in a fixed order: the form-source entry if there is one, then the bins under
// their own numbers, then those under application numbers, and last the removal of hidden ones.
// The order matters because number and name queries must agree position by position.
void CDevCap_InputBinCaps::AddBins(const std::vector<std::string>& options) {
    const char* method = nullptr;
    // The form-source entry leads the list unless the application selects the tray. A selection
    // method that cannot be read adds no such entry either.
    if (m_manager->GetOptionFromDevmode(nullptr, 0, "PaperTraySelectionMethod", &method) == S_OK &&
        method != nullptr && std::strcmp(method, "Application") != 0) {
        DevCapsBin formSource;
        formSource.number = DMBIN_FORMSOURCE;
        m_manager->GetOptionDisplayNameStr("DefaultSource", "FormSource", formSource.name);
        m_bins.push_back(std::move(formSource));
    }

    std::vector<DmePair> pairs;
    LoadDmePairs(pairs);

    std::vector<DevCapsBin> local;
    for (const std::string& option : options) {
        DevCapsBin bin;
        // A bin needs both a number and a display name to be listed, since the two answers must
        // have the same length.
        if (GetBinNumber(option, bin.number) &&
            m_manager->GetOptionDisplayNameStr(kInputBin, option, bin.name)) {
            local.push_back(std::move(bin));
        }
    }
    if (pairs.empty()) {
        m_bins.insert(m_bins.end(), local.begin(), local.end());
    } else {
        // Bins the application knows by another number are listed under it;
        // a bin whose own number an application number takes is left out.
        for (const DevCapsBin& bin : local) {
            const bool taken = std::any_of(pairs.begin(), pairs.end(), [&](const DmePair& p) {
                return static_cast<DWORD>(p.windowsValue) == bin.number;
            });
            if (!taken) m_bins.push_back(bin);
        }
        for (const DmePair& pair : pairs) {
            // A pair whose driver value matches no local bin adds nothing; when several bins share
            // the number, the first one gives the name.
            for (const DevCapsBin& bin : local) {
                if (bin.number == static_cast<DWORD>(pair.driverValue)) {
                    m_bins.push_back({static_cast<DWORD>(pair.windowsValue), bin.name});
                    break;
                }
            }
        }
    }

    std::vector<DWORD> hidden;
    CollectHiddenBinNumbers(hidden);
    // remove_if keeps the remaining bins in their order, and number and name leave together
    // because they share one element.
    m_bins.erase(std::remove_if(m_bins.begin(), m_bins.end(),
                                [&](const DevCapsBin& bin) {
                                    return std::find(hidden.begin(), hidden.end(), bin.number) !=
                                           hidden.end();
                                }),
                 m_bins.end());
}

// Checks no size, so the buffer must take the whole list: Compute tests this with Fits first, and
// ComputeAndStore allocates exactly GetDataSize bytes.
void CDevCap_InputBinCaps::FillAnswer(WORD index, void* output) {
    if (output == nullptr) return;
    if (index == DC_BINS) FillBinNumbers(static_cast<WORD*>(output));
    if (index == DC_BINNAMES) FillBinNames(static_cast<char16_t*>(output));
}

void CDevCap_InputBinCaps::FillBinNumbers(WORD* output) {
    for (size_t i = 0; i < m_bins.size(); ++i) {
        // The answer's element is a WORD, so only the low 16 bits are passed on: 0x10002 is
        // written as 2.
        Store<WORD>(output, i, static_cast<WORD>(m_bins[i].number & 0xFFFF));
    }
}

void CDevCap_InputBinCaps::FillBinNames(char16_t* output) {
    for (size_t i = 0; i < m_bins.size(); ++i) {
        // Slots have a fixed width however short the name is. With 24 characters a slot, bin 2
        // starts at character 48, which is byte 96; CCHBINNAME and kDevCapsBinNameSize have to
        // describe the same width.
        CopyToSlot(m_bins[i].name, output + i * CCHBINNAME, CCHBINNAME);
    }
}

bool CDevCap_InputBinCaps::Compute(WORD index, void* output, DWORD outputSize, DWORD,
                                   DWORD* result) {
    if (result == nullptr || !LoadBins()) return false;
    const DWORD count = static_cast<DWORD>(m_bins.size());
    // A buffer that is too small stays untouched, yet the call succeeds and reports the count.
    // Five bins need 240 bytes for their names, so a buffer of 200 gets nothing and the result is
    // still 5.
    if (Fits(index, output, outputSize, count)) FillAnswer(index, output);
    *result = count;
    return true;
}

// One query stores both bin lists, whichever index was asked for, so the two entries come from the
// same load and match each other. Trouble with the store ends the loop but not the answer, which
// the caller already has.
bool CDevCap_InputBinCaps::ComputeAndStore(WORD index, void* output, DWORD outputSize, DWORD old,
                                           DWORD* result, int kind) {
    if (!Compute(index, output, outputSize, old, result)) return false;
    if (m_cache == nullptr) return true;
    const DWORD count = *result;
    for (WORD list : {DC_BINS, DC_BINNAMES}) {
        if (count == 0) {
            // An empty list goes in as a bare count, because WriteLongCache refuses a non-null
            // buffer whose size works out as 0.
            if (!WriteLongCache(list, nullptr, 0, kind)) break;
            continue;
        }
        std::vector<BYTE> buffer(GetDataSize(list, count));
        // With a count above 0, an empty buffer means that the byte size did not fit 32 bits.
        if (buffer.empty()) break;
        FillAnswer(list, buffer.data());
        if (!WriteLongCache(list, buffer.data(), count, kind)) break;
    }
    return true;
}

// ---- Resolutions -------------------------------------------------------------

bool CDevCap_EnumResolutions::GetCacheName(WORD index, std::u16string& name) {
    if (index != DC_ENUMRESOLUTIONS) return false;
    name = u"DC_ENUMRESOLUTIONS";
    return true;
}

DWORD CDevCap_EnumResolutions::GetElementSize(WORD index) {
    return index == DC_ENUMRESOLUTIONS ? kDevCapsResolutionSize : 0;
}

// As with the bins, a non-empty list counts as loaded and an empty one is read again. Each option
// gives exactly one element, so the count equals the number of options.
bool CDevCap_EnumResolutions::LoadResolutions() {
    if (!m_resolutions.empty()) return true;
    std::vector<std::string> options;
    if (m_manager == nullptr || m_manager->GetOptionNameList("Resolution", options, 0) != S_OK) {
        return false;
    }
    for (const std::string& option : options) {
        // "DPI" and a number gives that many dots on both axes; any other
        // keyword still takes its place, as 0 by 0.
        DevCapsResolution resolution;
        DWORD dpi = 0;
        // "DPI600" becomes 600 by 600, while a bare "DPI" fails the length test and stays 0 by 0.
        // The upper limit keeps the cast to the signed LONG from turning negative.
        if (option.size() > 3 && option.compare(0, 3, "DPI") == 0 &&
            ParseUnsignedDecimal(option.c_str() + 3, &dpi) && dpi <= 0x7FFFFFFF) {
            resolution.x = static_cast<LONG>(dpi);
            resolution.y = static_cast<LONG>(dpi);
        }
        m_resolutions.push_back(resolution);
    }
    return true;
}

// Entry i takes the LONG positions 2i and 2i + 1, so entry 1 fills bytes 8 to 15. The buffer must
// hold the whole list, as no size is checked here.
void CDevCap_EnumResolutions::FillResolutions(LONG* output) {
    for (size_t i = 0; i < m_resolutions.size(); ++i) {
        Store<LONG>(output, 2 * i, m_resolutions[i].x);
        Store<LONG>(output, 2 * i + 1, m_resolutions[i].y);
    }
}

bool CDevCap_EnumResolutions::Compute(WORD index, void* output, DWORD outputSize, DWORD,
                                      DWORD* result) {
    if (result == nullptr || !LoadResolutions()) return false;
    const DWORD count = static_cast<DWORD>(m_resolutions.size());
    if (Fits(index, output, outputSize, count)) FillResolutions(static_cast<LONG*>(output));
    *result = count;
    return true;
}

bool CDevCap_EnumResolutions::ComputeAndStore(WORD index, void* output, DWORD outputSize, DWORD old,
                                              DWORD* result, int kind) {
    if (!Compute(index, output, outputSize, old, result)) return false;
    if (m_cache == nullptr) return true;
    // Filled afresh instead of taken from the caller's buffer, which may be null or was left
    // unfilled for being too small.
    std::vector<BYTE> buffer(GetDataSize(index, *result));
    if (!buffer.empty()) FillResolutions(reinterpret_cast<LONG*>(buffer.data()));
    // An empty list is stored as its count without data. The outcome of the write does not change
    // the answer.
    WriteLongCache(index, buffer.empty() ? nullptr : buffer.data(), *result, kind);
    return true;
}

// Works without a caller's buffer: the first Compute only loads the list and counts it. Unlike
// ComputeAndStore, it fails when there is no store or the write fails, since storing is its whole
// purpose.
bool CDevCap_EnumResolutions::Refresh(WORD index, int, bool) {
    DWORD count = 0;
    if (m_cache == nullptr || !Compute(index, nullptr, 0, 0, &count)) return false;
    std::vector<BYTE> buffer(GetDataSize(index, count));
    if (!buffer.empty()) FillResolutions(reinterpret_cast<LONG*>(buffer.data()));
    std::u16string name;
    GetCacheName(index, name);
    // Goes to the store directly because WriteLongCache would also stamp the entry, and because
    // the printer-wide entry is meant whatever kind was passed.
    return m_cache->WritePrinterEntry(name + kDevCapsLongSuffix,
                                      buffer.empty() ? nullptr : buffer.data(),
                                      static_cast<DWORD>(buffer.size()), count);
}

// Narrower than the base version: it reads the printer-wide entry alone, with no per-user lookup
// and no validity check. Outside stored-only mode it returns false at once, so Answer goes on to
// Compute and keeps the result in the per-user short entry.
bool CDevCap_EnumResolutions::ReadLongCache(WORD index, void* output, DWORD outputSize, DWORD,
                                            DWORD* result, int mode) {
    std::u16string name;
    if (!UseCache(mode) || !GetCacheName(index, name)) return false;
    return m_cache->ReadPrinterEntry(name + kDevCapsLongSuffix,
                                     StoreBuffer(index, output, outputSize), result);
}

// ---- Stored scalars ----------------------------------------------------------

CDevCap_StoredValue::CDevCap_StoredValue(IDeviceModelMgr* manager, CDevCapsCache* cache,
                                         HRESULT resultCode, WORD index, const char16_t* entryName)
    : CDevCaps(manager, cache, resultCode), m_index(index), m_entryName(entryName) {}

// The entry name is held as a pointer and turned into a string only here, so it must outlive the
// object. The subclasses pass string literals, which do.
bool CDevCap_StoredValue::GetCacheName(WORD index, std::u16string& name) {
    if (index != m_index) return false;
    name = m_entryName;
    return true;
}

bool CDevCap_StoredValue::ReadValue(const char* keyword, std::string& value) {
    const char* text = nullptr;
    if (m_manager == nullptr ||
        m_manager->GetOptionFromDevmode(nullptr, 0, keyword, &text) != S_OK || text == nullptr) {
        return false;
    }
    // Copied, so the caller does not depend on how long the model keeps its text. On failure value
    // stays as it was.
    value = text;
    return true;
}

// The scalar travels in the place of a list's count, with no data: a duplex answer of 1 is stored
// as count 1 and 0 bytes. A failed write does not fail the answer.
bool CDevCap_StoredValue::ComputeAndStore(WORD index, void* output, DWORD outputSize, DWORD old,
                                          DWORD* result, int kind) {
    if (!Compute(index, output, outputSize, old, result)) return false;
    if (m_cache != nullptr) WriteLongCache(index, nullptr, *result, kind);
    return true;
}

CDevCap_Duplex::CDevCap_Duplex(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode)
    : CDevCap_StoredValue(manager, cache, resultCode, DC_DUPLEX, u"DC_DUPLEX") {}

// An unreadable setting fails the answer, unlike the staple and colour answers below, which
// succeed without setting a value. Any text other than "True" gives 0.
bool CDevCap_Duplex::Compute(WORD, void*, DWORD, DWORD, DWORD* result) {
    std::string value;
    if (result == nullptr || !ReadValue("DuplexOption", value)) return false;
    *result = value == "True" ? 1 : 0;
    return true;
}

CDevCap_Staple::CDevCap_Staple(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode)
    : CDevCap_StoredValue(manager, cache, resultCode, DC_STAPLE, u"DC_STAPLE") {}

bool CDevCap_Staple::Compute(WORD, void*, DWORD, DWORD, DWORD* result) {
    if (result == nullptr) return false;
    std::string value;
    // If the setting cannot be read, the result keeps what the caller put in it and the call still
    // succeeds; Refresh starts from 0. Any finisher other than "None" gives 1.
    if (ReadValue("Finisher", value)) *result = value == "None" ? 0 : 1;
    return true;
}

CDevCap_ColorDevice::CDevCap_ColorDevice(IDeviceModelMgr* manager, CDevCapsCache* cache,
                                         HRESULT resultCode)
    : CDevCap_StoredValue(manager, cache, resultCode, DC_COLORDEVICE, u"DC_COLORDEVICE") {}

bool CDevCap_ColorDevice::Compute(WORD, void*, DWORD, DWORD, DWORD* result) {
    if (result == nullptr) return false;
    std::string value;
    // Only the exact text "Mono" gives 0; any other readable value counts as colour. An unreadable
    // one leaves the result alone, as with the staple answer.
    if (ReadValue("pfsst_ImagerType", value)) *result = value == "Mono" ? 0 : 1;
    return true;
}

bool CDevCap_ColorDevice::Refresh(WORD index, int, bool) {
    // This start value is what gets stored when the imager type cannot be read, because Compute
    // succeeds then too.
    DWORD value = 0;
    if (m_cache == nullptr || !Compute(index, nullptr, 0, 0, &value)) return false;
    // Written directly rather than through WriteLongCache, which would renew the stamp as well.
    return m_cache->WritePrinterEntry(std::u16string(m_entryName) + kDevCapsLongSuffix, nullptr, 0,
                                      value);
}

bool CDevCap_ColorDevice::ReadLongCache(WORD index, void* output, DWORD outputSize, DWORD,
                                        DWORD* result, int mode) {
    std::u16string name;
    // Follows the same course as the resolutions: the printer-wide entry or nothing, and false
    // outside stored-only mode so that Answer computes.
    if (!UseCache(mode) || !GetCacheName(index, name)) return false;
    return m_cache->ReadPrinterEntry(name + kDevCapsLongSuffix,
                                     StoreBuffer(index, output, outputSize), result);
}

// ---- Unstored scalars --------------------------------------------------------

bool CDevCap_CollateCaps::Compute(WORD, void*, DWORD, DWORD, DWORD* result) {
    // This answer and the orientation, TrueType and N-up ones give no cache name, so nothing is
    // stored for them. With a store present, a stored-only query therefore fails and only compute
    // mode gets the constant.
    if (result == nullptr) return false;
    *result = 1;
    return true;
}

// Replaces the base protocol altogether: no entry is read or written, and a stored-only query is
// refused even when there is no store.
bool CDevCap_CollateCaps_PS::Answer(WORD index, int mode, void*, DWORD, DWORD old, DWORD* result) {
    if (mode != kDevCapsCompute) return false;
    return Compute(index, nullptr, 0, old, result);
}

bool CDevCap_CollateCaps_PS::Compute(WORD, void*, DWORD, DWORD, DWORD* result) {
    if (result == nullptr) return false;
    // A setting that cannot be read takes the fallback, which differs by keyword. With nothing
    // readable the hard disk counts as present and the answer is 1; it becomes 0 only when
    // HardDisk reads "False" and the other two are "False" or unreadable.
    auto read = [this](const char* keyword, const char* fallback) {
        const char* text = nullptr;
        if (m_manager != nullptr &&
            m_manager->GetOptionFromDevmode(nullptr, 0, keyword, &text) == S_OK && text) {
            return std::string(text);
        }
        return std::string(fallback);
    };
    const bool kept = read("%MetafileSpooling", "False") != "False" ||
                      read("HardDisk", "True") != "False" || read("RamDisk", "False") != "False";
    *result = kept ? 1 : 0;
    return true;
}

bool CDevCap_CollateCaps_PS::ComputeAndStore(WORD index, void* output, DWORD outputSize, DWORD old,
                                             DWORD* result, int kind) {
    if (!Compute(index, output, outputSize, old, result)) return false;
    if (m_cache != nullptr) WriteLongCache(index, nullptr, *result, kind);
    return true;
}

bool CDevCap_OrientationCaps::Compute(WORD, void*, DWORD, DWORD, DWORD* result) {
    if (result == nullptr) return false;
    *result = 90;
    return true;
}

bool CDevCap_TrueType::Compute(WORD, void*, DWORD, DWORD, DWORD* result) {
    if (result == nullptr) return false;
    *result = DCTT_BITMAP | DCTT_DOWNLOAD | DCTT_SUBDEV;
    return true;
}

DWORD CDevCap_NupCaps::GetElementSize(WORD index) { return index == DC_NUP ? kDevCapsNupSize : 0; }

bool CDevCap_NupCaps::Compute(WORD index, void* output, DWORD outputSize, DWORD, DWORD* result) {
    if (result == nullptr) return false;
    // The two ones differ in meaning: the DWORD in the buffer is the single list element, and the
    // result is the number of elements. A buffer under 4 bytes gets only the count.
    if (Fits(index, output, outputSize, 1)) Store<DWORD>(output, 0, 1);
    *result = 1;
    return true;
}

}  // namespace Zqpf
