// The base of every settings store: which features a store holds, the field
// layout of their values in the store's data area (cached in the printer's
// driver data while the description is unchanged), one value slot per
// feature, get and set on the data area, lazy loading from the store's
// places and saving to them, and a few text properties that the settings
// object hands between stores.
//
// A plain CPreservation has no place of its own: StoreValue and
// ReadStoredValue answer false, so it never reads or writes stored values.
// The stores of the storage kinds add their places.
//
// Bounds: every layout entry lies inside the store's data size (layouts
// read from printer data are checked before they are used), and every area
// the store works on holds at least the data size: AttachData refuses a
// smaller one, and callers that pass an area of their own guarantee it (the
// settings object checks a DEVMODE's private block before it does).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/base/description/device_description.h"
#include "framework/base/text_table.h"
#include "framework/persistence/field_layout.h"
#include "framework/persistence/value_slot.h"
#include "platform/types.h"

namespace Zqpf {

class CFeatureAttributeCache;

// The three description words that select a store's features: the
// "*OEMDataType:" value and, when not null, the "*Featuretype:" and
// "*FeatureProperty:" values.
struct StoreWords {
    const char* dataType = nullptr;
    const char* featureType = nullptr;
    const char* featureProperty = nullptr;
};

// The one-byte key of every whole data area kept as a binary value (the
// package data), in printer data and in the per-user copies alike.
constexpr BYTE kPackageScrambleKey = 0xA7;

// The notes of stored values read as their feature's default (see
// CPreservation::KeepWithinLimits) since the last call, each once a
// process: for a host that tells its user.
std::vector<std::string> TakeStoredValueNotes();
// A note for the user of what the stores could not keep as it was: said
// once a process in the debug log, and to TakeStoredValueNotes.
void SayForTheUser(const std::string& note);

class CPreservation {
  public:
    // Initial data size until a layout is built.
    static constexpr DWORD kInitialDataSize = 65536;

    CPreservation();
    CPreservation(const CPreservation&) = delete;
    CPreservation& operator=(const CPreservation&) = delete;
    // Release, then the maps go.
    virtual ~CPreservation();

    virtual void SetPrinterHandle(HANDLE printer);
    // Binds the description (the first one given), reads the layout from its
    // printer-data cache while that is current and sound, else builds it from
    // the description (and, with `writeBack`, caches it).  False when the
    // layout cannot be built.
    virtual bool InitLayout(CDeviceDescription_PlugIn* description, HANDLE printer,
                            const StoreWords& words, bool writeBack);
    // One slot per entry under its feature keyword; the first entry of a
    // keyword wins.
    virtual void CreateValueSlots(const FieldEntry* entries, DWORD count);
    virtual void WriteKeywordCache(HANDLE printer, const FieldEntry* entries, DWORD count);
    virtual bool SelectFeatures(CDeviceDescription_PlugIn* description, const StoreWords& words,
                                std::vector<DxdEntryRef>& features);
    virtual bool FillFieldEntry(const DxdEntryRef& feature, FieldEntry& entry);
    virtual bool ParseDataType(const DxdEntryRef& feature, FieldEntry& entry);
    virtual bool MarkPickOne(const DxdEntryRef& feature, FieldEntry& entry);
    virtual bool MarkEncrypted(const DxdEntryRef& feature, FieldEntry& entry);
    virtual bool SetDefaultEntry(const DxdEntryRef& feature, FieldEntry& entry);
    virtual bool SetDMOrderEntry(const DxdEntryRef& feature, FieldEntry& entry);
    // The printer-data value names of the layout cache; null when the words
    // name no storage kind.  The _Ex name is the one a store reads and
    // writes for its own layout.
    virtual const char16_t* GetCacheValueName(const StoreWords& words);
    virtual const char16_t* GetCacheValueNameEx(const StoreWords& words);
    virtual bool BuildLayout(const StoreWords& words, std::vector<FieldEntry>& entries);
    // Action 9 changes nothing; another action re-marks every value "not
    // loaded" when it differs from the last one, or is 2 (named settings
    // always re-read).
    virtual void SetLoadAction(LONG action);
    // Forgets the description (true when one was set) and every slot.
    virtual bool Release();
    virtual bool ClearForeignSlots();
    virtual DWORD GetDataSize() const { return m_dataSize; }
    virtual DWORD GetForeignDataSize() const { return m_foreignDataSize; }
    // The area every operation without an area of its own uses; false when
    // it is null or smaller than the data size.
    virtual bool AttachData(BYTE* area, DWORD size);
    virtual HRESULT SetOption(BYTE* area, const char* keyword, const char* text);
    // The text stays valid while the store lives (a byte array's text until
    // the next read of that value).
    virtual HRESULT GetOption(BYTE* area, const char* keyword, const char** text);
    virtual void Save(HANDLE printer, LONG action);
    virtual void Load(HANDLE printer, LONG action, LONG sourceType);
    virtual void SetSourceType(LONG sourceType) { m_sourceType = sourceType; }
    virtual LONG GetSourceType() const { return m_sourceType; }
    virtual ValueState QueryState(const char* keyword);
    virtual void CommitMigratedValues();
    virtual bool ParseDataTypeValue(const DxdEntryRef& feature, std::string& typeName,
                                    DWORD& count);
    // Through the description's attribute cache for the keywords it keeps;
    // null when the feature has no such attribute.
    virtual const char* GetFeatureAttribute(const DxdEntryRef& feature, const char* keyword);
    virtual HRESULT WriteValue(BYTE* area, CFeatureOnDevmode* slot, const char* text);
    virtual void MarkAllNotLoaded();
    virtual void SetAllStates(ValueState state);
    // The store's places: false in the base.  Texts are UTF-8; values of
    // scrambled features arrive and leave scrambled.
    virtual bool StoreValue(LONG action, const std::string& keyword, const std::string& text);
    virtual bool ReadStoredValue(LONG action, const std::string& keyword, std::string& text);
    virtual void SortEntries(std::vector<FieldEntry>& entries);
    // Packs the values in list order without alignment.
    virtual void AssignOffsets(DWORD& runningSize, std::vector<FieldEntry>& entries);
    virtual bool LoadStoredValue(LONG action, const std::string& keyword, CFeatureOnDevmode* slot);
    // A stored whole number of an "Integer" feature outside its
    // "*MinValue:" to "*MaxValue:" (or no number at all) becomes the
    // feature's default, said once in the debug log and to
    // TakeStoredValueNotes.
    void KeepWithinLimits(const std::string& keyword, CFeatureOnDevmode* slot, std::string& text);

    // ---- The places of the stores ----------------------------------------
    // Single values are REG_SZ option texts named by the feature keyword, in a
    // section: a sub-key of the printer's "PrinterDriverData" (printer-wide),
    // of the user's per-printer key (per user), or a section of the
    // document-property file.  Missing values fall through to the next place
    // and finally to the feature's default.
    virtual bool ReadUserValue(const std::u16string& section, const std::u16string& keyword,
                               std::u16string& text);
    virtual bool ReadUserValueOrDefault(const std::u16string& section,
                                        const std::u16string& keyword, std::u16string& text);
    virtual bool ReadPrinterValue(const std::u16string& section, const std::u16string& keyword,
                                  std::u16string& text);
    // The slot's default option text; false when the store does not hold the
    // keyword.  The store's load mark becomes 0.  For a scrambled feature the
    // default is answered in its stored (scrambled) form, as every other
    // stored text of it is, so that unscrambling it gives the default back.
    virtual bool GetDefaultValue(const std::u16string& keyword, std::u16string& text);
    virtual bool WriteUserValue(const std::u16string& section, const std::u16string& keyword,
                                const std::u16string& text);
    virtual bool WritePrinterValue(const std::u16string& section, const std::u16string& keyword,
                                   const std::u16string& text);
    // A whole data area as REG_BINARY in printer data, every byte XORed with
    // kPackageScrambleKey.  The read takes only a value of exactly `size`
    // bytes, so data of another layout is never read into this one.
    virtual bool WriteScrambledPrinterBlob(const std::u16string& section,
                                           const std::u16string& name, const BYTE* bytes,
                                           DWORD size);
    virtual bool ReadScrambledPrinterBlob(const std::u16string& section, const std::u16string& name,
                                          DWORD& size, BYTE* buffer);
    // Secrets (slots of "*Security:" "Encrypt" features) never go into a
    // place another user can read.  SharedCopy answers the area with those
    // slots blanked, after keeping them in the user's own store under
    // `place` (only for an area of this layout's size: another is copied as
    // it is), or nothing when the user's store cannot keep them (the caller
    // then writes nothing); RestoreSecrets puts what the user's store keeps for `place`
    // back into an area read from there.  A value a place still holds from
    // before is left as it is when the user's store keeps nothing.
    std::vector<BYTE> SharedCopy(const BYTE* area, DWORD size, const std::u16string& place);
    void RestoreSecrets(BYTE* area, DWORD size, const std::u16string& place) const;
    // The fields (offset, byte size) of the secret slots of the layout.
    std::vector<std::pair<DWORD, DWORD>> SecretFields() const;
    virtual bool ReadDocPropValue(const std::u16string& section, const std::u16string& keyword,
                                  std::u16string& text);
    // The path the property "DocPropFileName" names, when it is one of the
    // driver's own temporary document-property files; false for no name or
    // any other path, which is neither read nor written.
    bool DocPropPath(std::u16string& path) const;
    // The document-property file named by the property "DocPropFileName":
    // keys are the keyword as hexadecimal UTF-16 units, values the same form
    // of the text (a byte array's text is already hexadecimal and kept as
    // it is).  A missing key, an empty file or no file name: ReadUserValue.
    virtual bool ReadDocPropFile(const std::u16string& section, const std::u16string& keyword,
                                 std::u16string& text);
    // Written at once, or kept until FlushDocPropFile while a batch is open
    // (a save pass), so that one save replaces the file once.
    virtual bool WriteDocPropFile(const std::u16string& section, const std::u16string& keyword,
                                  const std::u16string& text);
    // Values of a layout written for another description: foreign slots over
    // the stored layout (the 8-byte header form or the older 32-byte rows),
    // one per keyword that is still a feature of the current description.
    virtual bool BuildForeignLayout(CDeviceDescription_PlugIn* description,
                                    const std::vector<std::u16string>& keywords, const BYTE* layout,
                                    DWORD size);
    virtual bool FillForeignEntry(const DxdEntryRef& feature, const BYTE* source, FieldEntry& entry,
                                  bool rowForm);
    // Every value of the current layout from the captured texts (stored form),
    // or its default where none was captured; the captured texts are emptied.
    virtual void ApplyCapturedValues(std::map<std::u16string, std::u16string>& captured);
    // Deletes the values of older formats; `target` 0 printer data, 1 the
    // per-user key.  Nothing in the base.
    virtual bool DeleteLegacyValues(HANDLE printer, const StoreWords& words, int target);

    // Opens a batch of document-property writes / writes them as one
    // replacement of the file (false when a write was refused).
    void BeginDocPropBatch();
    bool FlushDocPropFile();

    // Texts read out of an old data area through the foreign slots, in their
    // stored form (scrambled features scrambled).
    void CaptureForeignSlots(const BYTE* oldArea, std::map<std::u16string, std::u16string>& out);
    // The 16-bit class of the description's "*ModelID:" (its low four bits
    // cleared); 0 without one.
    WORD GetModelIdClass() const;
    // The model classes whose older drivers kept some values elsewhere
    // ("MailNotify" in "NonDev", tray settings under older keywords).
    static bool IsOlderModelClass(WORD modelClass);
    // Writes a value to "UserInfo": printer-wide or per user by the action.
    // A feature marked "*Security:" "Encrypt" is sealed in the user's own
    // store instead (CUserSecrets), a blank in its place.
    bool StoreUserInfoValue(LONG action, const std::string& keyword, const std::string& text);
    // Reads a value of "UserInfo" in its stored form: printer-wide, or per
    // user with the printer's value behind it, the default behind both.  A
    // secret comes from the user's own store; one still kept in the older
    // scrambled form is moved there once.
    bool ReadUserInfoValue(LONG action, const std::u16string& keyword, std::u16string& value);

    CFeatureOnDevmode* FindValueSlot(std::string_view keyword) const;
    void SetProperty(const std::u16string& name, const std::u16string& text);
    bool GetProperty(const std::u16string& name, std::u16string& text) const;

    // Forgets the attached area (the owner's block went away or failed its
    // checks): operations without an area of their own then fail.
    void DetachData();
    BYTE* GetAttachedData() const { return m_attachedData; }
    LONG GetLastLoadAction() const { return m_lastLoadAction; }
    LONG GetLoadMark() const { return m_loadMark; }
    HANDLE GetPrinterHandle() const { return m_printer; }
    CDeviceDescription_PlugIn* GetDescription() const { return m_description; }
    // The entries of the layout in layout order.
    const std::vector<FieldEntry>& GetLayout() const { return m_layout; }

  protected:
    // Binds the description the first time one is given, as InitLayout does
    // (stores that migrate need it before the base's InitLayout runs).
    void BindDescription(CDeviceDescription_PlugIn* description);
    // True when the entries are the packed layout of this description:
    // known types with their sizes, offsets in a row from 0, records that
    // exist.  A cache that fails is rebuilt from the description.
    bool IsSoundLayout(const std::vector<FieldEntry>& entries) const;
    void SetLoadMark(LONG mark) { m_loadMark = mark; }

    LONG m_lastLoadAction = kActionNone;
    // Ordered by byte comparison; looked up without copying the keyword.
    std::map<std::string, std::unique_ptr<CFeatureOnDevmode>, std::less<>> m_slots;
    // The same slots hashed, keyed by the map's own keywords: a look-up per
    // option read costs one probe however many features the model has.
    CTextTable<CFeatureOnDevmode> m_slotIndex;
    std::map<std::u16string, std::unique_ptr<CFeatureOnDevmode>> m_foreignSlots;
    HANDLE m_printer = nullptr;
    CDeviceDescription_PlugIn* m_description = nullptr;
    // The description's attribute cache, found once.
    CFeatureAttributeCache* m_attributes = nullptr;
    LONG m_loadMark = kValueNotLoaded;
    DWORD m_attachedSize = 0;
    BYTE* m_attachedData = nullptr;
    DWORD m_foreignDataSize = kInitialDataSize;
    DWORD m_dataSize = kInitialDataSize;
    std::map<std::u16string, std::u16string> m_properties;
    LONG m_sourceType = kSourceUnknown;
    std::vector<FieldEntry> m_layout;

  private:
    struct DocPropWrite {
        std::u16string section, key, value;
    };
    bool m_docPropBatch = false;
    std::vector<DocPropWrite> m_docPropWrites;
};

}  // namespace Zqpf
