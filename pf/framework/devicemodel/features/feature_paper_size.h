// The paper-size features.  "PaperSize" offers more than the description's
// sizes: the spooler forms they match, the shared and per-user custom forms
// of the custom-form store, and the user-defined size "SpecifySize".  For
// each choice the feature answers the sheet, the imageable area, the names
// and the form's identity, writes the choice into the settings and the
// public DEVMODE, and finds it again in a DEVMODE.  The numbers that depend
// on the core driver come from the PostScript or the Unidrv form.
//
// Lengths are micrometres; the public DEVMODE and "CustomPageWidth" /
// "CustomPageLength" hold tenths of a millimetre.  Imageable areas are four
// values, left, top, right, bottom, the vertical ones measured upward from the
// sheet's bottom edge; a FormRecord keeps them in its four area fields in
// that order of position (imageableLeft, imageableBottom, imageableRight,
// imageableTop), which for a spooler form is the spooler's rectangle with its
// second and fourth values exchanged.
//
// Lifetime of answers: every option text and option array that
// GetOptionList answers, and every attribute answer, stays valid for the
// life of the feature object.  Records are never freed while the feature
// lives (a form that leaves the custom-form list keeps its record), and each
// distinct option array is kept once, so a caller that holds a list across a
// later GetOptionList still reads valid memory.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "framework/devicemodel/features/feature_described.h"
#include "framework/persistence/custom_form.h"
#include "platform/forms.h"

namespace Zqpf {

// Selection flags of the paper-size option list.
constexpr DWORD kPaperListDescription = 0x01;
constexpr DWORD kPaperListUserDefined = 0x02;
constexpr DWORD kPaperListCommonForms = 0x04;
constexpr DWORD kPaperListLocalForms = 0x08;
constexpr DWORD kPaperListEmulationForms = 0x10;
constexpr DWORD kPaperListKeepMacroOptions = 0x20;
constexpr DWORD kPaperListAll = 0x1F;

// The paper number of the PostScript driver's custom page size.
constexpr LONG kPostScriptCustomPaperNumber = 32767;

// The custom-size limits of the description ("*MaxValue:" and "*MinValue:"
// of "CustomPageWidth" and "CustomPageLength") in micrometres; false when
// any of the four cannot be read.
bool GetCustomSizeLimits(IDeviceModelMgr* manager, LONG* maxWidth, LONG* minWidth, LONG* maxLength,
                         LONG* minLength);

// "BookletOutputPaperSize", "SPPaperSize", "SPPaperSize2nd": a described
// feature whose default is the locale's paper.
class CFeature_PaperSize_Common : public CFeature_PlugIn {
  public:
    CFeature_PaperSize_Common(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                              const char* keyword, const DxdEntryRef& entry,
                              BYTE needOptionUpdate = 1);

    HRESULT GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                             DWORD* size) override;

    // "Letter" in the letter-size countries, else (and when the locale
    // cannot be read) "A4".
    virtual std::string GetLocaleDefaultPaper();

  private:
    std::string m_localeDefault;
};

class CFeature_PaperSize : public CFeature_PaperSize_Common {
  public:
    CFeature_PaperSize(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                       const char* keyword, const DxdEntryRef& entry, BYTE needOptionUpdate = 1);
    ~CFeature_PaperSize() override;

    HRESULT GetOptionList(const char* const** options, DWORD* count, DWORD selector) override;
    HRESULT GetOptionAttribute(const char* option, const char* keyword, DWORD* type,
                               const BYTE** data, DWORD* size) override;
    HRESULT GetOptionImpl(const char** option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, const char** option) override;
    HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolve,
                           const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                           DWORD* result) override;
    HRESULT SetOptionImpl(const char* option, DWORD* result) override;

    // ---- The operations the driver forms answer or override ------------------
    virtual HRESULT SetCustomPaperSize(DEVMODEW* devmode, DWORD size, LONG width, LONG length,
                                       DWORD* result) = 0;
    virtual HRESULT GetOptionPaperDimension(const char* option, LONG* width, LONG* length) = 0;
    virtual bool GetOptionFormName(const char* option, std::u16string& name) = 0;
    // "*dmPaperSize:" of the option; 0 when absent.
    virtual LONG GetOptionPaperNumber(const char* option);
    // The index of the spooler form the option stands for; `count` when none.
    virtual DWORD FindFormIndex(const char* option, const FORM_INFO_1W* forms, DWORD count);
    virtual FormRecord* FindSelectedFormRecord(DEVMODEW* devmode, DWORD size);
    virtual void GetSelectedFormName(std::u16string& name, DEVMODEW* devmode, DWORD size);
    virtual bool IsSelectedFormLocal();
    virtual HRESULT GetOptionFromDevmodeFallback(DEVMODEW* devmode, DWORD size,
                                                 const char** option);
    virtual void SwapTopBottom(FormRecord& record);
    virtual bool IsOversizedPaperHidden();
    virtual LONG UnitsToPoints(LONG value, LONG unitsPerMillimetre, bool toNearest);
    virtual LONG PointsToUnits(LONG points, LONG unitsPerMillimetre, bool toNearest);
    virtual LONG GetDevmodePaperNumber(DEVMODEW* devmode, DWORD size);
    virtual HRESULT GetDevmodePaperLength(DEVMODEW* devmode, DWORD size, LONG* value);
    virtual HRESULT GetDevmodePaperWidth(DEVMODEW* devmode, DWORD size, LONG* value);
    virtual HRESULT GetDevmodeFormName(std::u16string& name);
    virtual bool HasCustomPaperSize();
    virtual bool LoadCustomPaperSize();
    virtual bool ComputeCustomImageableArea() = 0;
    virtual bool ApplyCustomFormMargins(FormRecord& record);
    virtual bool ApplyOptionImageableArea(FormRecord& record);
    virtual bool ApplyNoMargins(FormRecord& record);
    virtual bool ApplySpecifiedMargins(FormRecord& record);
    virtual bool GetDevmodeCustomSize(LONG* width, LONG* length);
    virtual bool GetFeatureCustomSize(LONG* width, LONG* length);
    virtual HRESULT SetUserDefinedPaper(DEVMODEW* devmode, DWORD size, LONG width, LONG length,
                                        DWORD* result);
    virtual LONG GetUserDefinedPaperNumber();
    virtual LONG GetCustomPaperNumber() = 0;

    // ---- Inspection (tests, the host program) --------------------------------
    bool IsCustomSelected() const { return m_customSelected != 0; }
    LONG GetCustomWidth() const { return m_customWidth; }
    LONG GetCustomLength() const { return m_customLength; }
    // The record an option stands for, or none.
    FormRecord* FindFormRecord(const char* option);

  protected:
    // One record with the buffers its attribute answers point into.
    struct Slot {
        FormRecord record;
        // The record as the custom-form store gave it: a rebuilt list finds
        // its old slot again by it.
        FormRecord collected;
        LONG dimension[2] = {0, 0};
        LONG area[4] = {0, 0, 0, 0};
    };

    void BuildPaperList();
    void RefreshCustomForms(bool force);
    void MergeEmulationForms();
    void AddFormOptions(LONG kind, bool emulationWanted, std::vector<const char*>& out);
    FormRecord* FindFormRecordByName(const std::u16string& name, bool local);
    FormRecord* FindFormRecordByDevmode(DEVMODEW* devmode, DWORD size);
    bool MatchesDevmode(DEVMODEW* devmode, DWORD size, const FormRecord& record);
    HRESULT SetDevmodeFieldBits(DEVMODEW* devmode, DWORD size, DWORD bits, bool set);
    // Keeps the form chosen beside the choice: in the DEVMODE the choice is
    // written to, or the current one when none is given.
    void RecordSelectedForm(const FormRecord& record, DEVMODEW* devmode, DWORD size);
    FormRecord MakeFormRecord(LONG number, const char* option, const FORM_INFO_1W& form);
    FormRecord MakeCustomSizeRecord();
    // The slot of the record, so that answers point into the slot.
    Slot* SlotOf(const FormRecord* record);
    // The custom-form list's slot for a collected record: the kept one when
    // an equal record was collected before, else a new one.
    Slot* KeepCollected(const FormRecord& record);
    // Keeps the list once and answers the kept array.
    const char* const* KeepList(const std::vector<const char*>& list);
    // A public-DEVMODE field read as a signed decimal number.
    HRESULT ReadPublicNumber(DEVMODEW* devmode, DWORD size, const char* feature, LONG* value);

    // The record's four area fields by position: 0 left, 1 top, 2 right,
    // 3 bottom (see the top of this file).
    static LONG* AreaField(FormRecord& record, int position);
    static void SetArea(FormRecord& record, LONG left, LONG top, LONG right, LONG bottom);
    // A spooler form's name against an option's form name: equal but for
    // the case of ASCII letters.
    static bool SameFormName(const char16_t* form, const std::u16string& name);

    BYTE m_customSelected = 0;
    LONG m_customWidth = 0;
    LONG m_customLength = 0;
    LONG m_customArea[4] = {0, 0, 0, 0};
    // The custom-form list: slots of m_formSlots, in list order.
    std::vector<Slot*> m_customForms;
    std::deque<Slot> m_paperList;

  private:
    // Every slot the custom-form list ever held; never shrinks.
    std::deque<Slot> m_formSlots;
    // Every distinct option array answered; never shrinks.
    std::deque<std::vector<const char*>> m_answeredLists;
    LONG m_customDimension[2] = {0, 0};
};

// The PostScript driver's geometry: the PPD model, in points.
class CFeature_PaperSize_PS : public CFeature_PaperSize {
  public:
    using CFeature_PaperSize::CFeature_PaperSize;

    HRESULT SetCustomPaperSize(DEVMODEW* devmode, DWORD size, LONG width, LONG length,
                               DWORD* result) override;
    HRESULT GetOptionPaperDimension(const char* option, LONG* width, LONG* length) override;
    bool GetOptionFormName(const char* option, std::u16string& name) override;
    DWORD FindFormIndex(const char* option, const FORM_INFO_1W* forms, DWORD count) override;
    bool ComputeCustomImageableArea() override;
    bool ApplyCustomFormMargins(FormRecord& record) override;
    bool ApplyOptionImageableArea(FormRecord& record) override;
    LONG GetCustomPaperNumber() override { return kPostScriptCustomPaperNumber; }

  private:
    // A PPD attribute of the option of the mapped feature.
    HRESULT GetPpdOptionAttribute(const char* option, const char* keyword, DWORD* type,
                                  const BYTE** data, DWORD* size);
    bool ReadHardwareMargins(LONG margins[4]);
};

// The Unidrv driver's geometry: the description in GPD terms, in master
// units.
class CFeature_PaperSize_Uni : public CFeature_PaperSize {
  public:
    using CFeature_PaperSize::CFeature_PaperSize;

    HRESULT SetCustomPaperSize(DEVMODEW* devmode, DWORD size, LONG width, LONG length,
                               DWORD* result) override;
    HRESULT GetOptionPaperDimension(const char* option, LONG* width, LONG* length) override;
    bool GetOptionFormName(const char* option, std::u16string& name) override;
    HRESULT GetOptionFromDevmodeFallback(DEVMODEW* devmode, DWORD size,
                                         const char** option) override;
    bool ComputeCustomImageableArea() override;
    bool ApplyCustomFormMargins(FormRecord& record) override;
    bool ApplyOptionImageableArea(FormRecord& record) override;
    bool ApplyNoMargins(FormRecord& record) override;
    bool ApplySpecifiedMargins(FormRecord& record) override;
    LONG GetCustomPaperNumber() override { return GetUserDefinedPaperNumber(); }

    virtual LONG GetCustPrintableOriginX();
    virtual LONG GetCustPrintableOriginY();
    virtual LONG GetMaxPrintableWidth();
    // The attribute of "SpecifySize" in micrometres; 0 when absent.
    virtual LONG GetCustomSizeMicrons(const char* keyword);
    virtual std::string GetMarginsEntryName(const FormRecord& record);

    // "*MasterUnits:" (its first number), 1200 when absent; read once.
    LONG GetMasterUnits();
    // Master units to micrometres; false when the master units leave no
    // divisor (below 100 per inch), so no size is made up from them.
    bool ToMicrons(LONG value, LONG* microns);

  private:
    // A "(x, y)" attribute of the option, converted; false when absent.
    bool ReadOptionPair(const char* option, const char* keyword, LONG* first, LONG* second);
    // The custom printable origin and width, with absent values as 0, and x
    // centred when the printable width is narrower than the sheet allows.
    void CustomMargins(LONG width, LONG* x, LONG* y);

    LONG m_masterUnits = 0;
};

// The first and second number of a "(a, b)" text; missing pieces read 0.
void ParseCoordinatePair(const std::string& text, DWORD* first, DWORD* second);

}  // namespace Zqpf
