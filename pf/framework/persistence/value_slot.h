// Value slots: one per feature of a store, converting the feature's value
// between the option text the rest of the system uses and the bytes in the
// store's data area.  A slot never owns the area: each operation is given
// the area's base address and finds the value at the entry's offset.  The
// store guarantees that the area holds the whole layout, and every layout
// entry lies inside it (see CPreservation).
#pragma once

#include <map>
#include <set>
#include <string>

#include "framework/base/description/device_description.h"
#include "framework/persistence/field_layout.h"

namespace Zqpf {

class CFeatureOnDevmode {
  public:
    CFeatureOnDevmode(CDeviceDescription_PlugIn* description, const FieldEntry& entry);
    CFeatureOnDevmode(const CFeatureOnDevmode&) = delete;
    CFeatureOnDevmode& operator=(const CFeatureOnDevmode&) = delete;
    virtual ~CFeatureOnDevmode();

    // Text to bytes and back.  False on a type or count that does not fit,
    // without an area and on text that does not parse.  A text answered
    // stays valid while the slot lives (a byte array's text: until its next
    // read).
    virtual bool SetOption(BYTE* area, const char* text) = 0;
    virtual bool GetOption(const BYTE* area, const char** text) = 0;

    // STR only.
    virtual bool SetString(BYTE* area, const char16_t* text, DWORD byteLength);
    // Count 1, FLOAT (stored as a 4-byte float) or DOUBLE.
    virtual bool SetReal(BYTE* area, double value);
    // Count 1, BOOL, BYTE, WORD or DWORD: the low bytes that fit.
    virtual bool SetUnsigned(BYTE* area, DWORD value);
    // Count 1, CHAR, SHORT or LONG: the low bytes that fit.
    virtual bool SetSigned(BYTE* area, LONG value);
    // Clears the value's whole place, then copies min(place, length) bytes.
    virtual bool WriteBytes(BYTE* area, const void* bytes, DWORD length);
    virtual bool GetString(const BYTE* area, char16_t* buffer, DWORD byteLength);
    virtual bool GetReal(const BYTE* area, double* value);
    // Zero-extended.
    virtual bool GetUnsigned(const BYTE* area, DWORD* value);
    // Sign-extended.
    virtual bool GetSigned(const BYTE* area, LONG* value);
    // Clears length bytes of the buffer, then copies min(place, length).
    virtual bool ReadBytes(const BYTE* area, void* buffer, DWORD length);
    // The "*DefaultOption:" value, or the first option's keyword; empty when
    // the layout's position names no entry.
    virtual const std::string& GetDefaultOption();
    virtual bool IsEncrypted() const { return false; }
    virtual bool IsByteArray() const { return false; }

    void SetState(ValueState state) { m_state = state; }
    ValueState GetState() const { return m_state; }
    bool IsLoaded() const { return m_state != kValueNotLoaded; }
    void MarkNotLoaded() { m_state = kValueNotLoaded; }

    DWORD GetCount() const { return m_entry.count; }
    DWORD GetByteSize() const { return m_entry.ByteSize(); }
    DWORD GetOffset() const { return m_entry.offset; }
    BYTE GetType() const { return m_entry.TypeId(); }
    const FieldEntry& GetEntry() const { return m_entry; }

  protected:
    FieldEntry m_entry;
    CDeviceDescription_PlugIn* m_description;
    ValueState m_state = kValueNotLoaded;
    std::string m_defaultOption;
};

// A PickOne feature: the value is the number of the chosen option.
class CFeatureOnDevmode_pickOne : public CFeatureOnDevmode {
  public:
    using CFeatureOnDevmode::CFeatureOnDevmode;

    bool SetOption(BYTE* area, const char* text) override;
    bool GetOption(const BYTE* area, const char** text) override;

    // The number of the option keyword; false when it has none.
    bool FindOptionNumber(const char* keyword, LONG* number);

  private:
    void BuildOptionNumbers();

    // Option number -> keyword (a text in the description), built on first
    // use: numbers run from 1 in description order, a "*Value:" resets the
    // run, and a number already taken stays with the earlier option.
    std::map<LONG, const char*> m_options;
    bool m_optionsBuilt = false;
};

// Any other feature: the value itself in the "*DataType:" type.
class CFeatureOnDevmode_any : public CFeatureOnDevmode {
  public:
    using CFeatureOnDevmode::CFeatureOnDevmode;
    ~CFeatureOnDevmode_any() override;

    bool SetOption(BYTE* area, const char* text) override;
    bool GetOption(const BYTE* area, const char** text) override;
    bool IsEncrypted() const override;
    bool IsByteArray() const override;

  private:
    const char* Keep(std::string text);

    std::set<std::string> m_texts;
    std::string m_hexText;
};

}  // namespace Zqpf
