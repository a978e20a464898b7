// One forwarding of the shared settings interface for the decorators that
// hand every call on to another object unchanged (the data-manager facade to
// its device-model manager, the security-marking bridge's adapter owner to
// the printer's manager).  A decorator overrides only the calls it changes.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "framework/devicemodel/manager/device_model_mgr.h"

namespace Zqpf {

// Passes each settings call to the same method of whatever ForwardTarget answers, arguments and
// result unchanged. The target is asked for again on each call and never stored, so it may change
// between calls, but it is dereferenced untested and must not be null. Base has to declare these
// methods virtual with the same signatures, or override stops compiling; its constructors are
// inherited. Calls the target makes on itself stay within the target, so an override in a
// decorator changes only what enters through the decorator.
template <class Base>
class TFeatureSettingsForwarder : public Base {
  public:
    using Base::Base;

    // No copy of the helper is kept here. If ForwardTarget later answers another object, that
    // object has not received the helper through this call.
    void SetCoreHelperPS(IPrintCoreHelperPS* helper) override {
        ForwardTarget()->SetCoreHelperPS(helper);
    }
    void SetCoreHelperUni(IPrintCoreHelperUni* helper) override {
        ForwardTarget()->SetCoreHelperUni(helper);
    }
    void SetDescription(CDeviceDescription_PlugIn* description) override {
        ForwardTarget()->SetDescription(description);
    }
    // The DEVMODEW pointer itself travels on, not a copy, so how long the block must live is
    // decided by what the target does with it.
    void SetPublicModelSource(DEVMODEW* devmode) override {
        ForwardTarget()->SetPublicModelSource(devmode);
    }
    void SetDevmode(BYTE* privateBlock) override { ForwardTarget()->SetDevmode(privateBlock); }
    // The target works directly on the caller's buffer and size variable; nothing is checked or
    // adjusted on the way.
    HRESULT GetOptionBinary(const std::string& feature, BYTE* buffer, DWORD* size) override {
        return ForwardTarget()->GetOptionBinary(feature, buffer, size);
    }
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override {
        return ForwardTarget()->GetOptionW(feature, option);
    }
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override {
        return ForwardTarget()->GetOptionInt(feature, value);
    }
    // The binary, wide, integer and narrow getters each go to their own counterpart, and none is
    // built on another. A decorator that changes what a feature reads as must override each form
    // its callers use.
    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        return ForwardTarget()->GetOptionString(feature, option);
    }
    // The answered option is the target's own pointer, uncopied, so it stays valid only as long as
    // the target keeps that text.
    HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                                 const char** option) override {
        return ForwardTarget()->GetOptionFromDevmode(devmode, size, feature, option);
    }
    // The whole batch goes over in one call. A decorator that overrides only SetOption or
    // SetOptionPair does not see the pairs set this way, and needs an override here too if it
    // filters features.
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                       DWORD* result) override {
        return ForwardTarget()->SetOptions(devmode, size, resolve, pairs, count, written, result);
    }
    HRESULT SetOptionBinary(const std::string& feature, const BYTE* data, DWORD size) override {
        return ForwardTarget()->SetOptionBinary(feature, data, size);
    }
    HRESULT SetOptionW(const std::string& feature, const std::u16string& option) override {
        return ForwardTarget()->SetOptionW(feature, option);
    }
    // The integer is not turned into text here; any conversion is left to the target, so an
    // override of SetOptionString is not reached from this call.
    HRESULT SetOptionInt(const std::string& feature, LONG value) override {
        return ForwardTarget()->SetOptionInt(feature, value);
    }
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override {
        return ForwardTarget()->SetOptionString(feature, option);
    }
    // The target writes straight through the result pointer, so the caller sees the target's value
    // even when the returned HRESULT is a failure.
    HRESULT SetOptionPair(const PRINT_FEATURE_OPTION& pair, DWORD* result) override {
        return ForwardTarget()->SetOptionPair(pair, result);
    }
    HRESULT SetOption(const char* feature, const char* option, DWORD* result) override {
        return ForwardTarget()->SetOption(feature, option, result);
    }
    // Fills a std::vector although the name says List, while GetFeatureNameVector fills a
    // std::list. Choose between them by the parameter type, not by the name.
    HRESULT GetFeatureNameList(std::vector<std::string>& names) override {
        return ForwardTarget()->GetFeatureNameList(names);
    }
    HRESULT GetFeatureNameVector(std::list<std::string>& names) override {
        return ForwardTarget()->GetFeatureNameVector(names);
    }
    HRESULT EnumFeatures(const char* const** features, DWORD* count) override {
        return ForwardTarget()->EnumFeatures(features, count);
    }
    // The selector is handed on uninterpreted. As with the feature names, this List form takes a
    // std::vector and the Vector form a std::list.
    HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                              DWORD selector) override {
        return ForwardTarget()->GetOptionNameList(feature, names, selector);
    }
    HRESULT GetOptionNameVector(const std::string& feature, std::list<std::string>& names,
                                DWORD selector) override {
        return ForwardTarget()->GetOptionNameVector(feature, names, selector);
    }
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override {
        return ForwardTarget()->GetGlobalAttributeString(keyword, text);
    }
    // Type, data and size are filled by the target. The data pointer refers to a buffer this class
    // neither owns nor copies, so it must not be freed or kept beyond the life of that buffer.
    HRESULT GetGlobalAttribute(const char* keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override {
        return ForwardTarget()->GetGlobalAttribute(keyword, type, data, size);
    }
    HRESULT GetGlobalAttributeValues(const char* keyword, CDDAttribute& values) override {
        return ForwardTarget()->GetGlobalAttributeValues(keyword, values);
    }
    HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                  std::vector<std::string>& values) override {
        return ForwardTarget()->GetFeatureDDAttribute(feature, name, values);
    }
    HRESULT GetFeatureAttribute(const char* feature, const char* name, DWORD* type,
                                const BYTE** data, DWORD* size) override {
        return ForwardTarget()->GetFeatureAttribute(feature, name, type, data, size);
    }
    HRESULT GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                 const std::string& name,
                                 std::vector<std::string>& values) override {
        return ForwardTarget()->GetOptionDDAttribute(feature, option, name, values);
    }
    HRESULT GetOptionAttribute(const char* feature, const char* option, const char* name,
                               DWORD* type, const BYTE** data, DWORD* size) override {
        return ForwardTarget()->GetOptionAttribute(feature, option, name, type, data, size);
    }
    // The std::string form has a name of its own instead of being an overload, so a derived class
    // can override one form without hiding the other. The two are still separate calls, and a
    // change in behaviour has to be made in both.
    LONG IsPrinterPropertyStr(const std::string& feature) override {
        return ForwardTarget()->IsPrinterPropertyStr(feature);
    }
    LONG IsPrinterProperty(const char* feature) override {
        return ForwardTarget()->IsPrinterProperty(feature);
    }
    BYTE GetInputTypeStr(const std::string& feature) override {
        return ForwardTarget()->GetInputTypeStr(feature);
    }
    BYTE GetInputType(const char* feature) override {
        return ForwardTarget()->GetInputType(feature);
    }
    // The index comes back exactly as the target gives it, including any value it uses for an
    // option it does not find.
    DWORD GetOptionIndexStr(const std::string& feature, const std::string& option) override {
        return ForwardTarget()->GetOptionIndexStr(feature, option);
    }
    DWORD GetOptionIndex(const char* feature, const char* option) override {
        return ForwardTarget()->GetOptionIndex(feature, option);
    }
    // Answers bool, whereas GetFeatureDisplayName answers an HRESULT, where S_OK is 0 and reads as
    // false in a plain truth test. The two results cannot be tested the same way.
    bool GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) override {
        return ForwardTarget()->GetFeatureDisplayNameStr(feature, name);
    }
    HRESULT GetFeatureDisplayName(const char* feature, const char16_t** name) override {
        return ForwardTarget()->GetFeatureDisplayName(feature, name);
    }
    bool GetOptionDisplayNameStr(const std::string& feature, const std::string& option,
                                 std::u16string& name) override {
        return ForwardTarget()->GetOptionDisplayNameStr(feature, option, name);
    }
    HRESULT GetOptionDisplayName(const char* feature, const char* option,
                                 const char16_t** name) override {
        return ForwardTarget()->GetOptionDisplayName(feature, option, name);
    }
    // The raw map pointer is passed through, neither copied nor freed here, so ownership is
    // whatever the target's contract says. RestoreOptions takes a map by reference and leaves the
    // caller's own untouched.
    std::map<std::string, std::string>* SaveCurrentOptions() override {
        return ForwardTarget()->SaveCurrentOptions();
    }
    void RestoreOptions(const std::map<std::string, std::string>& options) override {
        ForwardTarget()->RestoreOptions(options);
    }
    // The printer given here goes to the target as it is; the handle set through SetPrinterHandle
    // is not substituted for it at this level.
    HRESULT SaveSettings(HANDLE printer, LONG sourceType) override {
        return ForwardTarget()->SaveSettings(printer, sourceType);
    }
    HRESULT LoadSettings(HANDLE printer, LONG sourceType, bool markLoaded,
                         bool paperDefaults) override {
        return ForwardTarget()->LoadSettings(printer, sourceType, markLoaded, paperDefaults);
    }
    // Setter and getter both reach the target, so a handle set on the target directly is also the
    // one read through the decorator. Override both or neither to keep them in step.
    void SetPrinterHandle(HANDLE printer) override { ForwardTarget()->SetPrinterHandle(printer); }
    HANDLE GetPrinterHandle() override { return ForwardTarget()->GetPrinterHandle(); }
    // No loaded flag is held here, so a load made directly on the target shows through the
    // decorator as well.
    bool IsSettingsLoaded() override { return ForwardTarget()->IsSettingsLoaded(); }
    HRESULT GetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR* deviceFont) override {
        return ForwardTarget()->GetFontSubstitution(trueTypeFont, deviceFont);
    }
    HRESULT SetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR deviceFont) override {
        return ForwardTarget()->SetFontSubstitution(trueTypeFont, deviceFont);
    }
    DEVMODEW* GetPublicModelSource() override { return ForwardTarget()->GetPublicModelSource(); }
    HRESULT GetDeviceFontNames(std::vector<std::string>& names) override {
        return ForwardTarget()->GetDeviceFontNames(names);
    }
    HRESULT GetDeviceFontSubstitutes(const std::string& font,
                                     std::vector<std::string>& names) override {
        return ForwardTarget()->GetDeviceFontSubstitutes(font, names);
    }
    HRESULT GetDeviceFontAttributeList(const std::string& font, const std::string& name,
                                       std::vector<std::string>& values) override {
        return ForwardTarget()->GetDeviceFontAttributeList(font, name, values);
    }
    // As with the other attribute calls, data points into a buffer owned on the target's side.
    HRESULT GetDeviceFontAttribute(const char* font, const char* name, DWORD* type,
                                   const BYTE** data, DWORD* size) override {
        return ForwardTarget()->GetDeviceFontAttribute(font, name, type, data, size);
    }

  protected:
    // The object every call goes to; set before the first call.
    virtual IFeatureSettings* ForwardTarget() = 0;
};

}  // namespace Zqpf
