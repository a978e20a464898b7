// The settings object: one store per storage kind (nine), each over its own
// data area, the routing of every feature value to the store that holds the
// feature, and the save and load passes that tell each store what to do for
// the caller's situation.  Owned by the plug-in device model.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "framework/base/description/device_description.h"
#include "framework/persistence/field_layout.h"
#include "framework/persistence/preservation.h"
#include "platform/devmode.h"
#include "platform/types.h"

namespace Zqpf {

constexpr int kStorageKindCount = 9;

// One row per storage kind: the words that select its features.
struct StorageKindRow {
    int kind;
    StoreWords words;
};
// The nine rows in kind order; constants.
const std::array<StorageKindRow, kStorageKindCount>& StorageKindTable();

// The StoreAction each store gets in a save or load pass for a source type
// (any source type outside 0 to 8 gives 7 everywhere).
LONG SaveActionFor(LONG sourceType, int kind);
LONG LoadActionFor(LONG sourceType, int kind);

// The data area of one store.  Kinds 1 to 8 own theirs; kind 0 uses the
// private block's data and never owns it.
class CPreservingMemory {
  public:
    CPreservingMemory() = default;
    CPreservingMemory(const CPreservingMemory&) = delete;
    CPreservingMemory& operator=(const CPreservingMemory&) = delete;
    virtual ~CPreservingMemory();
    // Frees the area when owned; afterwards there is none.
    virtual void Free();

    // A new zero-filled owned area (at least one byte, so that an empty
    // layout still has an area to attach).
    void Allocate(DWORD size);
    // Someone else's area.
    void Borrow(BYTE* data, DWORD size);

    BYTE* GetData() const { return m_data; }
    DWORD GetSize() const { return m_size; }
    bool IsOwned() const { return m_owned; }

  private:
    BYTE* m_data = nullptr;
    DWORD m_size = 0;
    bool m_owned = false;
    std::unique_ptr<BYTE[]> m_buffer;
};

class CPrinterDriverSettings {
  public:
    // Makes the store of one kind; the settings object owns what it gives.
    using StoreFactory = std::function<std::unique_ptr<CPreservation>(int kind)>;

    // `privateBlock` is the private DEVMODE block of the current DEVMODE
    // (header included), or null.
    CPrinterDriverSettings(CDeviceDescription_PlugIn* description, HANDLE printer,
                           BYTE* privateBlock);
    // The same with stores of the caller's making (tests watch the passes
    // through them).
    CPrinterDriverSettings(CDeviceDescription_PlugIn* description, HANDLE printer,
                           BYTE* privateBlock, const StoreFactory& factory);
    CPrinterDriverSettings(const CPrinterDriverSettings&) = delete;
    CPrinterDriverSettings& operator=(const CPrinterDriverSettings&) = delete;
    virtual ~CPrinterDriverSettings();

    // Kind 0 then works on the block's data, 32 bytes behind its start.  A
    // null block changes nothing; a block whose size field cannot hold the
    // kind-0 layout leaves kind 0 without an area.
    virtual void SetDevmode(BYTE* privateBlock);
    // The value of the first store that holds the feature, decoded from
    // hexadecimal pairs: 0; E_FAIL for a bad pair or no store; E_OUTOFMEMORY
    // with the needed count when the buffer is short.
    virtual HRESULT GetOptionBinary(const char* keyword, BYTE* buffer, DWORD* size);
    // With a DEVMODE of `devmodeSize` bytes, kind 0 reads that DEVMODE's
    // private block (and is skipped when it has none or it is too small);
    // without one, every store uses its own area.  E_FAIL when no store
    // answers.
    virtual HRESULT GetOption(DEVMODEW* devmode, DWORD devmodeSize, const char* keyword,
                              const char** text);
    virtual HRESULT SetOptionBinary(const char* keyword, const BYTE* bytes, DWORD size);
    virtual HRESULT SetOption(DEVMODEW* devmode, DWORD devmodeSize, const char* keyword,
                              const char* text);
    // Always true; each store handles its own failures.
    virtual bool Save(HANDLE printer, LONG sourceType);
    virtual bool Load(HANDLE printer, LONG sourceType);
    // The ValueState of the feature in the kind's store; 3 for a kind
    // outside 0 to 8 or a feature the store does not hold.
    virtual LONG QueryStore(LONG kind, const char* keyword);
    // The data area of the kind for a DEVMODE: true with null (the store's
    // own area) without a DEVMODE or for kinds 1 to 8; for kind 0, the
    // private block's data when the DEVMODE has a sound block that holds
    // the kind-0 layout, else false.
    virtual bool GetStoreData(DEVMODEW* devmode, DWORD devmodeSize, LONG kind, BYTE** data);

    CPreservation* GetStore(int kind) const;
    const CPreservingMemory& GetMemory(int kind) const { return m_memory[kind]; }

  protected:
    void InitializeStores(CDeviceDescription_PlugIn* description, HANDLE printer);
    // Hands "SettingName", "DocPropFileName" and (for a load)
    // "PrinterPreference" between the stores.
    void CarryProperties(bool forLoad);

  private:
    void Construct(CDeviceDescription_PlugIn* description, HANDLE printer, BYTE* privateBlock,
                   const StoreFactory& factory);

    std::array<std::unique_ptr<CPreservation>, kStorageKindCount> m_stores;
    std::array<CPreservingMemory, kStorageKindCount> m_memory;
};

// The store class of each kind.
std::unique_ptr<CPreservation> MakeStandardStore(int kind);

}  // namespace Zqpf
