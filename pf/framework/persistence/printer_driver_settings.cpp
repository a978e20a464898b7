/*
 * Holds one store per storage kind and spreads options, loads and saves over them. Construction
 * builds the stores, lays them out from the device description and gives each a data area: own
 * memory for kinds 1 to 8, the caller's private DEVMODE block for kind 0. Options are looked up
 * store by store in rising kind order. Load and Save first carry a few option values between
 * stores as properties, then pick an action for each store from two tables by source type and
 * kind.
 */
#include "framework/persistence/printer_driver_settings.h"

#include <algorithm>

#include "framework/base/system/printer_data.h"
#include "framework/base/text_helpers.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/preservation_stores.h"
#include "framework/persistence/private_devmode.h"

namespace Zqpf {

namespace {

// The row index must equal the kind, because InitializeStores takes the words by index. Kinds 2 to
// 4 share their first word and differ in the second; kinds 7 and 8 differ in the third.
constexpr std::array<StorageKindRow, kStorageKindCount> kStorageKinds = {{
    {0, {"OEMDM_MUST", nullptr, nullptr}},
    {1, {"PRINTERDATA", nullptr, nullptr}},
    {2, {"EXTERNAL", "DOC_PROPERTY", nullptr}},
    {3, {"EXTERNAL", "PRINTER_PROPERTY", nullptr}},
    {4, {"EXTERNAL", "POPUP", nullptr}},
    {5, {"OEMDM", nullptr, nullptr}},
    {6, {"TEMPORARY", nullptr, nullptr}},
    {7, {"EXTERNAL_PRINTERDATA", nullptr, "DEVICE_OPTIONS"}},
    {8, {"EXTERNAL_PRINTERDATA", nullptr, "DEVICE_COMMUNICATION"}},
}};

// Rows: source types 0 to 8, then any other.  Columns: kinds 0 to 6, then
// kinds 7 and 8 together.
constexpr LONG kSaveActions[10][8] = {
    {7, 0, 7, 1, 7, 7, 7, 6}, {7, 7, 0, 7, 7, 0, 7, 6}, {7, 7, 1, 7, 7, 1, 7, 6},
    {7, 7, 1, 7, 7, 4, 7, 6}, {7, 7, 7, 7, 1, 7, 7, 6}, {2, 7, 7, 7, 7, 2, 7, 7},
    {7, 7, 7, 7, 7, 4, 7, 7}, {7, 0, 0, 0, 0, 0, 7, 0}, {7, 0, 0, 0, 0, 0, 7, 0},
    {7, 7, 7, 7, 7, 7, 7, 7},
};
// Loading and saving can differ for the same pair: source type 7 with kind 8 uses row 7, column 7,
// which gives 8 here but 0 in kSaveActions.
constexpr LONG kLoadActions[10][8] = {
    {7, 0, 1, 1, 1, 7, 7, 6}, {7, 0, 0, 1, 1, 0, 7, 6}, {7, 0, 1, 1, 1, 1, 7, 6},
    {7, 0, 1, 1, 1, 4, 7, 6}, {7, 0, 1, 1, 1, 4, 7, 6}, {2, 7, 7, 7, 7, 2, 7, 7},
    {9, 9, 9, 9, 9, 4, 9, 9}, {7, 8, 8, 8, 8, 8, 7, 8}, {7, 0, 0, 0, 0, 0, 7, 0},
    {7, 7, 7, 7, 7, 7, 7, 7},
};

LONG ActionFrom(const LONG (&table)[10][8], LONG sourceType, int kind) {
    // Unknown source types share the last row: both -1 and 12 give row 9.
    const int row = sourceType >= 0 && sourceType <= 8 ? sourceType : 9;
    const int column = std::min(kind, 7);
    // The kind is checked before the table is read. A kind of 9 would otherwise be cut to column 7
    // and pass for kind 8, and a negative one would index in front of the row.
    return kind < 0 || kind >= kStorageKindCount ? kActionNone : table[row][column];
}

}  // namespace

const std::array<StorageKindRow, kStorageKindCount>& StorageKindTable() { return kStorageKinds; }

LONG SaveActionFor(LONG sourceType, int kind) { return ActionFrom(kSaveActions, sourceType, kind); }

LONG LoadActionFor(LONG sourceType, int kind) { return ActionFrom(kLoadActions, sourceType, kind); }

// ---- CPreservingMemory -------------------------------------------------------------

CPreservingMemory::~CPreservingMemory() { CPreservingMemory::Free(); }

// Works for both sorts of memory: m_buffer is empty for a borrowed block, so just the pointer to
// it is dropped and the block stays with its owner.
void CPreservingMemory::Free() {
    m_buffer.reset();
    m_data = nullptr;
    m_size = 0;
    m_owned = false;
}

void CPreservingMemory::Allocate(DWORD size) {
    Free();
    // At least one byte is allocated, so GetData is not null even for an empty layout; m_size
    // still says 0.
    m_buffer = std::make_unique<BYTE[]>(std::max<DWORD>(size, 1));  // zero-filled
    m_data = m_buffer.get();
    m_size = size;
    m_owned = true;
}

// The caller keeps the ownership, and the block must outlive its use here.
void CPreservingMemory::Borrow(BYTE* data, DWORD size) {
    Free();
    m_data = data;
    m_size = size;
}

// ---- CPrinterDriverSettings ----------------------------------------------------------

std::unique_ptr<CPreservation> MakeStandardStore(int kind) {
    // Kinds 3 and 4 share a class and are told apart by the words given to InitLayout; kinds 7 and
    // 8 share one and differ in the constructor's flag. An unknown kind gives null, which
    // Construct replaces with a plain CPreservation.
    switch (kind) {
        case 0:
            return std::make_unique<CPreservation_Devmode>();
        case 1:
            return std::make_unique<CPreservation_PrinterData_PS>();
        case 2:
            return std::make_unique<CPreservation_UserInfo_DocProp>();
        case 3:
        case 4:
            return std::make_unique<CPreservation_UserInfo_UserOnly>();
        case 5:
            return std::make_unique<CPreservation_NonDev>();
        case 6:
            return std::make_unique<CPreservation_Temp>();
        case 7:
            return std::make_unique<CPreservation_UserDriverSettings>(true);
        case 8:
            return std::make_unique<CPreservation_UserDriverSettings>(false);
        default:
            return nullptr;
    }
}

CPrinterDriverSettings::CPrinterDriverSettings(CDeviceDescription_PlugIn* description,
                                               HANDLE printer, BYTE* privateBlock) {
    Construct(description, printer, privateBlock, MakeStandardStore);
}

CPrinterDriverSettings::CPrinterDriverSettings(CDeviceDescription_PlugIn* description,
                                               HANDLE printer, BYTE* privateBlock,
                                               const StoreFactory& factory) {
    // An empty factory would throw when called, so the standard one takes its place.
    Construct(description, printer, privateBlock, factory ? factory : MakeStandardStore);
}

void CPrinterDriverSettings::Construct(CDeviceDescription_PlugIn* description, HANDLE printer,
                                       BYTE* privateBlock, const StoreFactory& factory) {
    for (int kind = 0; kind < kStorageKindCount; ++kind) {
        m_stores[kind] = factory(kind);
        // A factory that gives nothing for a kind gets a store without a
        // place, so that routing never meets a hole.
        if (!m_stores[kind]) m_stores[kind] = std::make_unique<CPreservation>();
    }
    // The layouts must come before SetDevmode, which compares the block with the data size of the
    // kind 0 store.
    if (description) InitializeStores(description, printer);
    SetDevmode(privateBlock);
}

// The stores go first, because they are attached to the memory that is freed after them.
CPrinterDriverSettings::~CPrinterDriverSettings() {
    for (auto& store : m_stores) {
        store->Release();
        store.reset();
    }
    for (auto& memory : m_memory) memory.Free();
}

// The store stays owned by this object, so the pointer is good for as long as the object lives.
CPreservation* CPrinterDriverSettings::GetStore(int kind) const {
    return kind >= 0 && kind < kStorageKindCount ? m_stores[kind].get() : nullptr;
}

void CPrinterDriverSettings::InitializeStores(CDeviceDescription_PlugIn* description,
                                              HANDLE printer) {
    for (int kind = 0; kind < kStorageKindCount; ++kind) {
        CPreservation& store = *m_stores[kind];
        store.InitLayout(description, printer, kStorageKinds[kind].words, true);
        // Kind 0 has its layout now but no memory of its own; SetDevmode attaches it to the
        // caller's block.
        if (kind == 0) continue;
        m_memory[kind].Allocate(store.GetDataSize());
        store.AttachData(m_memory[kind].GetData(), m_memory[kind].GetSize());
    }

    // The check value goes first: a reader that finds the two unequal knows
    // the layout caches were being rewritten and does not trust them.
    const DWORD hash = description->GetSourceHash();
    // Asked after all layouts are done, because CPreservation_NonDev::InitLayout moves its older
    // summary only while the id is still stale.
    bool current = IsFeatureDataCacheIdCurrent(printer, hash);
    if (!current) {
        // Lowest byte first, whatever the machine's own order: 0x11223344 becomes 44 33 22 11.
        const BYTE bytes[4] = {static_cast<BYTE>(hash), static_cast<BYTE>(hash >> 8),
                               static_cast<BYTE>(hash >> 16), static_cast<BYTE>(hash >> 24)};
        SetPrinterDataBinaryRaw(printer, u"FeatureDataCache_ID_Check", bytes, sizeof bytes);
        current = SetPrinterDataBinaryRaw(printer, u"FeatureDataCache_ID", bytes, sizeof bytes);
    }
    // If the id could not be written, the migrated values are not committed in this run.
    if (current) {
        for (int kind : {1, 7, 8}) m_stores[kind]->CommitMigratedValues();
    }
}

// A null block changes nothing: the store keeps the block it had before.
void CPrinterDriverSettings::SetDevmode(BYTE* privateBlock) {
    if (privateBlock == nullptr) return;
    CPreservation& store = *m_stores[0];
    m_memory[0].Free();
    // The block's own size must hold the layout, else the store would work
    // past the block's end.
    const DWORD blockSize = GetPrivateDevmodeSize(privateBlock);
    // The header is checked first because the sizes are unsigned: a block smaller than its header
    // would wrap to a huge number in the subtraction. For a layout of 100 bytes, 99 behind the
    // header are refused and 100 are enough.
    if (blockSize < kPrivateDevmodeHeaderSize ||
        blockSize - kPrivateDevmodeHeaderSize < store.GetDataSize()) {
        store.DetachData();
        return;
    }
    // Just the layout's part of the block is borrowed, even when the block is longer.
    m_memory[0].Borrow(privateBlock + kPrivateDevmodeHeaderSize, store.GetDataSize());
    store.AttachData(m_memory[0].GetData(), m_memory[0].GetSize());
}

// False means that the caller must skip this store. For kinds other than 0, or without a DEVMODE,
// it returns true and leaves data as it was, which is null in both callers.
bool CPrinterDriverSettings::GetStoreData(DEVMODEW* devmode, DWORD devmodeSize, LONG kind,
                                          BYTE** data) {
    if (devmode == nullptr || kind != 0) return true;
    const DWORD dataSize = m_stores[0]->GetDataSize();
    // Equality is refused too, since a DEVMODE of just that size would have no room for its public
    // part.
    if (devmodeSize <= dataSize + kPrivateDevmodeHeaderSize) return false;
    BYTE* block = FindPrivateDevmode(devmode, devmodeSize, GetCoreDriverKind());
    if (block == nullptr) return false;
    // FindPrivateDevmode keeps the block inside the DEVMODE; the block must
    // also hold the whole layout.
    if (GetPrivateDevmodeSize(block) - kPrivateDevmodeHeaderSize < dataSize) return false;
    if (data) *data = block + kPrivateDevmodeHeaderSize;
    return true;
}

// The first store to answer with a success code wins, so a lower kind hides a higher one with the
// same keyword. An unusable DEVMODE rules out kind 0 alone; the other stores are still asked.
HRESULT CPrinterDriverSettings::GetOption(DEVMODEW* devmode, DWORD devmodeSize, const char* keyword,
                                          const char** text) {
    for (int kind = 0; kind < kStorageKindCount; ++kind) {
        BYTE* data = nullptr;
        if (!GetStoreData(devmode, devmodeSize, kind, &data)) continue;
        const HRESULT hr = m_stores[kind]->GetOption(data, keyword, text);
        if (hr >= 0) return hr;
    }
    return E_FAIL;
}

HRESULT CPrinterDriverSettings::SetOption(DEVMODEW* devmode, DWORD devmodeSize, const char* keyword,
                                          const char* text) {
    for (int kind = 0; kind < kStorageKindCount; ++kind) {
        BYTE* data = nullptr;
        if (!GetStoreData(devmode, devmodeSize, kind, &data)) continue;
        const HRESULT hr = m_stores[kind]->SetOption(data, keyword, text);
        // Stops at the first store that accepts the keyword, so the value is set in one store and
        // not copied to others.
        if (hr >= 0) return hr;
    }
    return E_FAIL;
}

HRESULT CPrinterDriverSettings::GetOptionBinary(const char* keyword, BYTE* buffer, DWORD* size) {
    if (size == nullptr) return E_FAIL;
    const char* text = nullptr;
    if (GetOption(nullptr, 0, keyword, &text) != S_OK || text == nullptr) return E_FAIL;
    const HRESULT hr = HexTextToBytes(text, buffer, size);
    // E_OUTOFMEMORY is passed on, because it tells the caller that the buffer is missing or too
    // small; other failures become E_FAIL.
    return hr == S_OK || hr == E_OUTOFMEMORY ? hr : E_FAIL;
}

HRESULT CPrinterDriverSettings::SetOptionBinary(const char* keyword, const BYTE* bytes,
                                                DWORD size) {
    // Stored as hex text, the form GetOptionBinary turns back into bytes.
    const std::string text = BytesToHexText(bytes, size);
    return SetOption(nullptr, 0, keyword, text.c_str());
}

// Stores 0 and 5 build the key of a named set from "SettingName", and store 5 needs the other two
// for its file and its per-user reads. An option that is not found leaves the earlier property in
// place.
void CPrinterDriverSettings::CarryProperties(bool forLoad) {
    const char* text = nullptr;
    if (m_stores[6]->GetOption(nullptr, "SettingName", &text) == S_OK && text) {
        const std::u16string name = Utf8ToWide(text);
        m_stores[0]->SetProperty(u"SettingName", name);
        m_stores[5]->SetProperty(u"SettingName", name);
    }
    if (m_stores[0]->GetOption(nullptr, "DocPropFileName", &text) == S_OK && text)
        m_stores[5]->SetProperty(u"DocPropFileName", Utf8ToWide(text));
    // Carried for loading alone, as it decides in CPreservation_NonDev::ReadUserValue whether the
    // user's values count.
    if (forLoad && m_stores[0]->GetOption(nullptr, "PrinterPreference", &text) == S_OK && text)
        m_stores[5]->SetProperty(u"PrinterPreference", Utf8ToWide(text));
}

bool CPrinterDriverSettings::Save(HANDLE printer, LONG sourceType) {
    CarryProperties(false);
    for (int kind = 0; kind < kStorageKindCount; ++kind) {
        // Save receives just the action, so the stores of kinds 7 and 8 must be told the source
        // type beforehand.
        if (kind >= 7) m_stores[kind]->SetSourceType(sourceType);
        m_stores[kind]->Save(printer, SaveActionFor(sourceType, kind));
    }
    return true;
}

bool CPrinterDriverSettings::Load(HANDLE printer, LONG sourceType) {
    // Done once before the loop, so a "DocPropFileName" that store 0 loads in this pass does not
    // reach store 5 until the next load or save.
    CarryProperties(true);
    for (int kind = 0; kind < kStorageKindCount; ++kind) {
        if (kind >= 7) m_stores[kind]->SetSourceType(sourceType);
        m_stores[kind]->Load(printer, LoadActionFor(sourceType, kind), sourceType);
    }
    return true;
}

LONG CPrinterDriverSettings::QueryStore(LONG kind, const char* keyword) {
    // The range is checked here because kind indexes the array directly; an unknown kind reads as
    // not loaded.
    if (kind < 0 || kind >= kStorageKindCount) return kValueNotLoaded;
    return m_stores[kind]->QueryState(keyword);
}

}  // namespace Zqpf
