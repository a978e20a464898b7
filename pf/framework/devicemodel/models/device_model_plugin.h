// The plug-in device model: the maker's own features, options, attributes
// and device fonts, answered from the compiled description, with the current
// options read and written through the settings stores.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/description/device_description.h"
#include "framework/devicemodel/models/device_model.h"

namespace Zqpf {

// Forward declarations are enough here because the class holds both types only through
// std::unique_ptr and a raw pointer. A source file that creates, resets or destroys those members
// must include the full definitions.
class CPrinterDriverSettings;
class IResourceHandler;

// One attribute answer whose buffer may be new: `owned` holds it when the
// answer made one (the caller then keeps it, normally in the cache).
struct AttributeAnswer {
    // Tells the caller how to read the untyped bytes: the text readers below use 5 for narrow text
    // and 6 for wide text. A fresh answer has type 0, null data and size 0.
    DWORD type = 0;
    // May point into `owned` or at storage held elsewhere, so test `owned`, not `data`, to learn
    // whether there is a buffer to keep. Moving the struct hands over the heap block without
    // relocating it, so the pointer stays valid in the new holder, while the moved-from struct
    // still carries a copy of the pointer it no longer backs.
    const BYTE* data = nullptr;
    DWORD size = 0;
    // Freed with delete[] on BYTE, so even wide text must be allocated as a BYTE array rather than
    // as char16_t. The member also makes the struct move-only.
    std::unique_ptr<BYTE[]> owned;
};

// Most questions come in two forms: one takes names, the other (mostly with OfNode in its name)
// takes an already located DxdEntryRef. Answers come back in three ways: as a type/data/size
// triple whose buffer the caller does not own, as an AttributeAnswer that can carry its own
// buffer, or as a CDDAttribute filled in place. The unique_ptr members rule out copying and the
// declared destructor suppresses the implicit move, so a model stays where it was built and
// pointers into it last until it is destroyed.
class CDeviceModel_PlugIn : public CDeviceModel {
  public:
    // Throws std::invalid_argument("CDeviceModel_PlugIn") without a
    // description, which the model borrows.
    CDeviceModel_PlugIn(CDeviceDescription_PlugIn* description, BYTE* privateBlock, HANDLE printer);
    // Must be defined where CPrinterDriverSettings and IResourceHandler are complete; defaulting
    // it here would make each unique_ptr delete an incomplete type in every file that destroys a
    // model.
    ~CDeviceModel_PlugIn() override;

    // Yields the entry references that the OfNode methods accept, so a caller walking the features
    // need not go back through names.
    HRESULT EnumFeatureNodes(std::vector<DxdEntryRef>& nodes) override;
    // On success `*features` is an array of `*count` names; the const qualifiers bar writing to
    // both the array and the characters, and nothing in the signature passes ownership.
    HRESULT EnumFeatures(const char* const** features, DWORD* count) override;
    HRESULT EnumOptionsOfNode(const DxdEntryRef& feature, const char* const** options,
                              DWORD* count) override;
    HRESULT EnumOptions(const char* feature, const char* const** options, DWORD* count) override;
    HRESULT GetOptionBinary(const char* feature, BYTE* buffer, DWORD* size) override;
    HRESULT GetOption(const char* feature, const char** option) override;
    // Works on the DEVMODEW passed in, with `size` giving its extent, whereas GetOption takes no
    // devmode and answers from the model's current options.
    HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                                 const char** option) override;
    HRESULT SetOptionBinary(const char* feature, const BYTE* bytes, DWORD size) override;
    HRESULT SetOption(const PRINT_FEATURE_OPTION& pair, DWORD* result) override;
    HRESULT SetOptionInDevmode(DEVMODEW* devmode, DWORD size, const PRINT_FEATURE_OPTION& pair,
                               DWORD* result) override;
    // `size` measures the devmode and `count` the pairs. `written` is separate from `result`, so a
    // caller can tell how far a batch got as well as how it ended.
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                       DWORD* result) override;
    HRESULT GetFeatureAttributeOfNode(const DxdEntryRef& feature, const char* keyword, DWORD* type,
                                      const BYTE** data, DWORD* size) override;
    HRESULT GetFeatureAttribute(const char* feature, const char* keyword, DWORD* type,
                                const BYTE** data, DWORD* size) override;
    HRESULT GetGlobalAttribute(const char* keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override;
    HRESULT GetOptionAttributeOfNode(const DxdEntryRef& feature, const char* option,
                                     const char* keyword, DWORD* type, const BYTE** data,
                                     DWORD* size) override;
    HRESULT GetOptionAttribute(const char* feature, const char* option, const char* keyword,
                               DWORD* type, const BYTE** data, DWORD* size) override;
    HRESULT GetGlobalAttributeValues(const char* keyword, CDDAttribute& values) override;
    HRESULT GetNodeAttributeValues(const DxdEntryRef& entry, const char* keyword,
                                   CDDAttribute& values) override;
    HRESULT GetFeatureAttributeValues(const char* feature, const char* keyword,
                                      CDDAttribute& values) override;
    HRESULT GetOptionAttributeValuesOfNode(const DxdEntryRef& feature, const char* option,
                                           const char* keyword, CDDAttribute& values) override;
    HRESULT GetOptionAttributeValues(const char* feature, const char* option, const char* keyword,
                                     CDDAttribute& values) override;
    // Returns bool, unlike the HRESULT methods around it. Do not wrap it in SUCCEEDED: false
    // converts to 0, which is S_OK, so a failed save would read as a success.
    bool SaveSettings(HANDLE printer, LONG sourceType) override;
    bool LoadSettings(HANDLE printer, LONG sourceType) override;
    // No length comes with the block, so the signature alone gives no way to check its extent; it
    // has the same type as the constructor's `privateBlock`.
    void SetDevmode(BYTE* privateBlock) override;
    HRESULT EnumDeviceFonts(const char* const** fonts, DWORD* count) override;
    HRESULT GetDeviceFontAttribute(const char* font, const char* keyword, DWORD* type,
                                   const BYTE** data, DWORD* size) override;
    HRESULT GetDeviceFontAttributeValues(const char* font, const char* keyword,
                                         CDDAttribute& values) override;
    LONG QueryStore(LONG kind, const char* keyword) override;

    // ---- The plug-in model's own operations ---------------------------------
    virtual HRESULT GetOptionTextCached(const DxdEntryRef& feature, const char* option,
                                        const char* keyword, DWORD* type, const BYTE** data,
                                        DWORD* size);
    virtual HRESULT GetGlobalText(const char* keyword, DWORD* type, const BYTE** data, DWORD* size);
    // The answer may own its buffer, so `answer.data` must not be used after `answer` is gone.
    // GetNodeText returns a bare triple instead, so whatever it points at has to be kept alive
    // elsewhere.
    virtual HRESULT GetNodeTextWide(const DxdEntryRef& entry, const char* keyword,
                                    AttributeAnswer& answer);
    virtual HRESULT GetNodeText(const DxdEntryRef& entry, const char* keyword, DWORD* type,
                                const BYTE** data, DWORD* size);
    virtual HRESULT GetOptionNodeTextWide(const DxdEntryRef& feature, const char* option,
                                          const char* keyword, AttributeAnswer& answer);
    virtual HRESULT GetOptionNodeText(const DxdEntryRef& feature, const char* option,
                                      const char* keyword, DWORD* type, const BYTE** data,
                                      DWORD* size);
    virtual HRESULT GetOptionText(const char* feature, const char* option, const char* keyword,
                                  DWORD* type, const BYTE** data, DWORD* size);
    // Takes the entry itself and no feature or option name, so the caller must already have
    // located the level that holds the keyword.
    virtual HRESULT GetBoolAttribute(DxdLevel entry, const char* keyword, DWORD* type,
                                     const BYTE** data, DWORD* size);
    virtual HRESULT GetBinaryTextAttribute(DxdLevel entry, const char* keyword, DWORD* type,
                                           const BYTE** data, DWORD* size);
    virtual HRESULT GetFeatureDisplayName(const DxdEntryRef& feature, DWORD* type,
                                          const BYTE** data, DWORD* size);
    virtual HRESULT GetOptionDisplayName(const DxdEntryRef& feature, const char* option,
                                         DWORD* type, const BYTE** data, DWORD* size);
    virtual HRESULT GetOptionRegisterName(const DxdEntryRef& feature, const char* option,
                                          DWORD* type, const BYTE** data, DWORD* size);
    virtual HRESULT GetDefaultOption(const DxdEntryRef& feature, DWORD* type, const BYTE** data,
                                     DWORD* size);
    // This and the next four methods take names and answer through a bare triple. A value computed
    // for the answer therefore needs storage that outlasts the call; pointing `*data` at a local
    // would leave it dangling.
    virtual HRESULT GetCustomImageableArea(const char* feature, const char* option, DWORD* type,
                                           const BYTE** data, DWORD* size);
    virtual HRESULT GetCustomPaperDimension(const char* feature, const char* option, DWORD* type,
                                            const BYTE** data, DWORD* size);
    virtual HRESULT GetHWMargins(const char* feature, const char* option, DWORD* type,
                                 const BYTE** data, DWORD* size);
    virtual HRESULT GetMaxMediaHeight(const char* feature, const char* option, DWORD* type,
                                      const BYTE** data, DWORD* size);
    virtual HRESULT GetMaxMediaWidth(const char* feature, const char* option, DWORD* type,
                                     const BYTE** data, DWORD* size);
    virtual HRESULT GetFeatureBitmap(const DxdEntryRef& feature, const char* keyword, DWORD* type,
                                     const BYTE** data, DWORD* size);
    virtual HRESULT GetOptionBitmap(const DxdEntryRef& feature, const char* option,
                                    const char* keyword, DWORD* type, const BYTE** data,
                                    DWORD* size);
    // The plural counterpart of the two single-value readers that follow: it fills the caller's
    // CDDAttribute instead of returning one buffer.
    virtual HRESULT GetAttributeValues(DxdLevel entry, const char* keyword, CDDAttribute& values);
    // One value as new wide text (type 6), resource references resolved.
    virtual HRESULT GetAttributeWide(DxdLevel entry, const char* keyword, AttributeAnswer& answer);
    // One value as narrow text (type 5), resource references resolved.
    virtual HRESULT GetAttributeWithResource(DxdLevel entry, const char* keyword, DWORD* type,
                                             const BYTE** data, DWORD* size);
    // The Read methods hand back an AttributeAnswer, so a newly built buffer travels with the
    // result. The Get methods of the same names have only a triple, and so need a place such as
    // the cache to hold that buffer.
    virtual HRESULT ReadFeatureDisplayName(const DxdEntryRef& feature, AttributeAnswer& answer);
    virtual HRESULT ReadOptionDisplayName(const DxdEntryRef& feature, const char* option,
                                          AttributeAnswer& answer);
    virtual HRESULT ReadOptionRegisterName(const DxdEntryRef& feature, const char* option,
                                           AttributeAnswer& answer);
    virtual HRESULT ReadFeatureBitmap(const DxdEntryRef& feature, const char* keyword,
                                      AttributeAnswer& answer);
    virtual HRESULT ReadOptionBitmap(const DxdEntryRef& feature, const char* option,
                                     const char* keyword, AttributeAnswer& answer);
    virtual std::string MakeKeyword(const char* name);
    // Parts must combine so that different requests give different keys, because a cache hit is
    // answered without reading the attribute again.
    virtual std::string MakeCacheKey(const char* part1, const char* part2, const char* part3);
    // Gives two results, a wide DLL list and a number, and reports the outcome only as a bool, so
    // test that before using either.
    virtual bool ParseResourceReference(const std::string& value, std::u16string& dllList,
                                        DWORD& number);
    virtual HRESULT GetDeviceFontTextWide(const char* font, const char* keyword,
                                          AttributeAnswer& answer);
    virtual HRESULT ReadDeviceFontDisplayName(const char* font, AttributeAnswer& answer);
    // A kept wide copy of the UTF-8 text (one copy per distinct text), valid
    // as long as the model.
    virtual const char16_t* KeepWideText(const std::string& text);

    // Not virtual, unlike ReadDeviceFontDisplayName, so a call through this class runs this body
    // even on a derived object.
    HRESULT GetDeviceFontDisplayName(const char* font, DWORD* type, const BYTE** data, DWORD* size);

    // Lends the pointer; the model keeps ownership, so callers must not delete it or hold it past
    // the model's life.
    CPrinterDriverSettings* GetSettings() const { return m_settings.get(); }

  private:
    // The cached-attribute pattern: a hit answers the stored triple; a miss
    // runs `read` and stores what it made.
    template <typename Read>
    HRESULT Cached(const std::string& key, Read&& read, DWORD* type, const BYTE** data,
                   DWORD* size);
    HRESULT FindFeature(const char* feature, DxdEntryRef* ref);
    // Searches within a feature entry, so a caller that has only names needs the reference from
    // FindFeature first.
    HRESULT FindOption(const DxdEntryRef& feature, const char* option, DxdEntryRef* ref);
    // `value` has lost its static type, so `bytes` must match the object exactly, for example 4
    // for one DWORD. If `value` is a caller's local, `*data` has to refer to a copy that outlives
    // it.
    HRESULT Constant(const char* feature, const char* option, const char* keyword, DWORD type,
                     const void* value, DWORD bytes, DWORD* outType, const BYTE** data,
                     DWORD* size);

    // Borrowed, so it must outlive the model, whose destruction leaves it untouched.
    CDeviceDescription_PlugIn* m_description;
    std::unique_ptr<CPrinterDriverSettings> m_settings;
    std::unique_ptr<IResourceHandler> m_resources;
    // Triples answered from here stay usable only while their entries remain, so dropping an entry
    // invalidates pointers already handed out.
    CDataCache m_cache;
    // A std::list because its elements never move when others are added. Short strings usually
    // keep their characters inside the string object, so a growing vector would break pointers
    // returned by KeepWideText. Entries must not be edited or erased while the model lives.
    std::list<std::u16string> m_keptTexts;
};

}  // namespace Zqpf
