// The numbers of the paper-size feature that depend on the core driver: the
// PostScript form reads the PPD model (micrometres converted from points by
// the core driver), the Unidrv form the description in GPD terms (master
// units).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/features/feature_paper_size.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/models/device_model.h"
#include "framework/devicemodel/models/device_model_container.h"

namespace Zqpf {

namespace {

// Works out paper sizes, form names and printable margins for two driver families and hands them
// on in micrometres. The PostScript class asks the core model, which answers with ready numbers,
// while the Unidrv class reads text from the "PaperSize" feature through the manager and scales it
// by the master units. The margin methods rewrite the area of the record they are given, or fill
// m_customArea for the user-defined size. The latter needs m_customWidth and m_customLength loaded
// first. Areas are held as left, upper edge, right, lower edge, with heights counted from the
// bottom of the sheet.
constexpr char kPaperSize[] = "PaperSize";
constexpr char kSpecifySize[] = "SpecifySize";
constexpr LONG kDefaultMasterUnits = 1200;

// Text that does not start with a number reads as 0, so a caller cannot tell a bad value from a
// real zero.
LONG Decimal(const std::string& text) {
    return static_cast<LONG>(std::strtol(text.c_str(), nullptr, 10));
}

// Wide answer data as text, up to its terminator.
std::u16string WideText(const BYTE* data, DWORD size) {
    std::u16string text;
    if (data == nullptr) return text;
    // Steps through whole two-byte units, so an odd last byte is ignored and data without a
    // terminator ends at its size. The unit is copied out with memcpy because a byte buffer need
    // not be aligned for char16_t.
    for (DWORD i = 0; i + 1 < size; i += 2) {
        char16_t unit = 0;
        std::memcpy(&unit, data + i, 2);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

// The lower bound is written as -0x7FFFFFFF - 1 because 0x80000000 does not fit a signed 32-bit
// value. Callers do their arithmetic in long long and narrow it here, so an oversized result stops
// at the limit and keeps its sign.
LONG Clamp32(long long value) {
    return static_cast<LONG>(std::clamp<long long>(value, -0x7FFFFFFFLL - 1, 0x7FFFFFFFLL));
}

// Tenths of a millimetre as micrometres; a value beyond the range saturates.
LONG TenthsToMicrons(LONG tenths) { return Clamp32(static_cast<long long>(tenths) * 100); }

// The index counts LONG values, not bytes, and nothing is checked here: the caller must first make
// sure that the answer holds index + 1 values.
LONG ReadLong(const BYTE* data, DWORD index) {
    LONG value = 0;
    std::memcpy(&value, data + index * sizeof(LONG), sizeof(LONG));
    return value;
}

}  // namespace

// Ignores whatever stands before the bracket, so "PAIR(1200, 600)" gives 1200 and 600; strtoul
// skips the blank after the comma. Without a bracket or comma both results are 0, and without the
// closing bracket only the second is. Either output may be null, which GetMasterUnits uses to take
// the first number alone.
void ParseCoordinatePair(const std::string& text, DWORD* first, DWORD* second) {
    DWORD a = 0, b = 0;
    const size_t open = text.find('(');
    const size_t comma = open == std::string::npos ? std::string::npos : text.find(',', open + 1);
    if (comma != std::string::npos) {
        a = static_cast<DWORD>(
            std::strtoul(text.substr(open + 1, comma - open - 1).c_str(), nullptr, 10));
        const size_t close = text.find(')', comma + 1);
        if (close != std::string::npos) {
            b = static_cast<DWORD>(
                std::strtoul(text.substr(comma + 1, close - comma - 1).c_str(), nullptr, 10));
        }
    }
    if (first != nullptr) *first = a;
    if (second != nullptr) *second = b;
}

// ---- PostScript ---------------------------------------------------------------------

HRESULT CFeature_PaperSize_PS::GetPpdOptionAttribute(const char* option, const char* keyword,
                                                     DWORD* type, const BYTE** data, DWORD* size) {
    CDeviceModel* ppd = Model(kModelCore);
    if (ppd == nullptr || option == nullptr) return E_FAIL;
    // The core model has names of its own, so both the option and this feature's keyword are
    // mapped before the question is put to it.
    std::string mapped;
    MapOption(option, mapped);
    const std::string feature = GetMappedKeyword();
    return ppd->GetOptionAttribute(feature.c_str(), mapped.c_str(), keyword, type, data, size);
}

HRESULT CFeature_PaperSize_PS::SetCustomPaperSize(DEVMODEW* devmode, DWORD size, LONG width,
                                                  LONG length, DWORD* result) {
    CDeviceModel* ppd = Model(kModelCore);
    if (ppd == nullptr) return E_FAIL;
    // The sizes come in micrometres, hence 1000 units to the millimetre, and are rounded to the
    // nearest point. A sheet of 210000 by 297000 becomes 595 by 842, and the text reads "595 842 0
    // 0 ShortEdge".
    const LONG w = UnitsToPoints(width, 1000, true);
    const LONG h = UnitsToPoints(length, 1000, true);
    // The core driver's custom-page-size parameters: width, height, the two
    // offsets and the feed direction.
    const std::string text = std::to_string(w) + " " + std::to_string(h) + " 0 0 ShortEdge";
    // The choice of the custom page size and its parameters go down in one call, so the core
    // driver gets the numbers together with the option they belong to.
    const PRINT_FEATURE_OPTION pairs[2] = {{"PageSize", "CustomPageSize"},
                                           {"%CustomPageSize", text.c_str()}};
    DWORD written = 0;
    return ppd->SetOptions(devmode, size, TRUE, pairs, 2, &written, result);
}

HRESULT CFeature_PaperSize_PS::GetOptionPaperDimension(const char* option, LONG* width,
                                                       LONG* length) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    const HRESULT hr = GetPpdOptionAttribute(option, "PaperDimension", &type, &data, &size);
    // A success code other than S_OK carries no usable answer here, so it is turned into E_FAIL
    // and callers can rely on S_OK meaning that both numbers were read.
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    if (data == nullptr || size < 2 * sizeof(LONG)) return E_FAIL;
    if (width != nullptr) *width = ReadLong(data, 0);
    if (length != nullptr) *length = ReadLong(data, 1);
    return S_OK;
}

bool CFeature_PaperSize_PS::GetOptionFormName(const char* option, std::u16string& name) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (GetPpdOptionAttribute(option, "DisplayName", &type, &data, &size) != S_OK) return false;
    name = WideText(data, size);
    return true;
}

// Matches by form name alone and takes the first hit from the start of the enumeration; the paper
// number plays no part. A result equal to count means that no form was found.
DWORD CFeature_PaperSize_PS::FindFormIndex(const char* option, const FORM_INFO_1W* forms,
                                           DWORD count) {
    std::u16string name;
    if (!GetOptionFormName(option, name) || forms == nullptr) return count;
    for (DWORD i = 0; i < count; ++i) {
        if (SameFormName(forms[i].pName, name)) return i;
    }
    return count;
}

bool CFeature_PaperSize_PS::ReadHardwareMargins(LONG margins[4]) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    // Asked through this feature's own GetOptionAttribute and not the PPD helper, under the
    // user-defined size's option. All four values must be present, otherwise the caller's array is
    // left as it was.
    if (GetOptionAttribute(kSpecifySize, "HWMargins", &type, &data, &size) != S_OK) return false;
    if (data == nullptr || size < 4 * sizeof(LONG)) return false;
    for (DWORD i = 0; i < 4; ++i) margins[i] = ReadLong(data, i);
    return true;
}

bool CFeature_PaperSize_PS::ComputeCustomImageableArea() {
    LONG m[4] = {0, 0, 0, 0};
    if (!ReadHardwareMargins(m)) return false;
    // The first value serves both sides, the fourth both top and bottom.
    m_customArea[0] = m[0];
    // Heights count from the bottom, so the upper edge is the length less the margin. With margins
    // of 4000 and 5000 on a sheet of 210000 by 297000 the area is 4000, 292000, 206000, 5000.
    m_customArea[1] = m_customLength - m[3];
    m_customArea[2] = m_customWidth - m[0];
    m_customArea[3] = m[3];
    return true;
}

// Same arithmetic as for the user-defined size, but on the record's own width and length. When the
// margins cannot be read the record keeps the area it had.
bool CFeature_PaperSize_PS::ApplyCustomFormMargins(FormRecord& record) {
    LONG m[4] = {0, 0, 0, 0};
    if (!ReadHardwareMargins(m)) return false;
    SetArea(record, m[0], record.length - m[3], record.width - m[0], m[3]);
    return true;
}

bool CFeature_PaperSize_PS::ApplyOptionImageableArea(FormRecord& record) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    // The core model answers in the order in which the area is kept, so the four values are passed
    // on unchanged. A failed or short answer leaves the record untouched.
    if (GetPpdOptionAttribute(record.internalName.c_str(), "ImageableArea", &type, &data, &size) !=
            S_OK ||
        data == nullptr || size < 4 * sizeof(LONG)) {
        return false;
    }
    SetArea(record, ReadLong(data, 0), ReadLong(data, 1), ReadLong(data, 2), ReadLong(data, 3));
    return true;
}

// ---- Unidrv ---------------------------------------------------------------------------

LONG CFeature_PaperSize_Uni::GetMasterUnits() {
    // Zero marks the value as not read yet. A description that yields 0 is therefore read again on
    // each call, and ToMicrons then refuses to convert with it.
    if (m_masterUnits == 0) {
        std::string text;
        if (m_manager == nullptr ||
            m_manager->GetGlobalAttributeString("*MasterUnits:", text) != S_OK) {
            m_masterUnits = kDefaultMasterUnits;
        } else {
            DWORD first = 0;
            ParseCoordinatePair(text, &first, nullptr);
            m_masterUnits = static_cast<LONG>(first);
        }
    }
    return m_masterUnits;
}

// An inch is 25400 micrometres, so a value converts as value * 254 / (units / 100). With 1200
// units to the inch the divisor is 12, and 1200 units give 1200 * 254 / 12 = 25400. The output may
// be null when a caller only wants to know whether conversion is possible.
bool CFeature_PaperSize_Uni::ToMicrons(LONG value, LONG* microns) {
    const LONG divisor = GetMasterUnits() / 100;
    // Fewer than 100 master units per inch leave no divisor: such a size is
    // unreadable, not infinite.
    if (divisor == 0) return false;
    // Multiplied in 64 bits, since a value above about 8.4 million would overflow 32 bits when
    // multiplied by 254.
    const long long converted = static_cast<long long>(value) * 254 / divisor;
    if (microns != nullptr) {
        *microns = Clamp32(converted);
    }
    return true;
}

bool CFeature_PaperSize_Uni::ReadOptionPair(const char* option, const char* keyword, LONG* first,
                                            LONG* second) {
    if (m_manager == nullptr || option == nullptr) return false;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (m_manager->GetOptionAttribute(kPaperSize, option, keyword, &type, &data, &size) != S_OK) {
        return false;
    }
    DWORD a = 0, b = 0;
    ParseCoordinatePair(AttributeText(data, size), &a, &b);
    // Both numbers are scaled by the same master units, so they succeed or fail together and no
    // caller sees only one of them set.
    return ToMicrons(static_cast<LONG>(a), first) && ToMicrons(static_cast<LONG>(b), second);
}

HRESULT CFeature_PaperSize_Uni::SetCustomPaperSize(DEVMODEW* devmode, DWORD size, LONG width,
                                                   LONG length, DWORD* result) {
    // There is no custom page-size option to set here: the size goes into the public DEVMODE
    // fields under the user-defined paper number.
    return SetUserDefinedPaper(devmode, size, width, length, result);
}

HRESULT CFeature_PaperSize_Uni::GetOptionPaperDimension(const char* option, LONG* width,
                                                        LONG* length) {
    // Read into locals first, so the caller's values stay unchanged when the pair cannot be read
    // or converted.
    LONG w = 0, l = 0;
    if (!ReadOptionPair(option, "*PageDimensions:", &w, &l)) return E_FAIL;
    if (width != nullptr) *width = w;
    if (length != nullptr) *length = l;
    return S_OK;
}

bool CFeature_PaperSize_Uni::GetOptionFormName(const char* option, std::u16string& name) {
    if (m_manager == nullptr || option == nullptr) return false;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (m_manager->GetOptionAttribute(kPaperSize, option, "*rcRegisterNameID:", &type, &data,
                                      &size) != S_OK) {
        return false;
    }
    // The name may come back as wide text or as bytes, and the answer's type decides how it is
    // decoded. Reading one as the other would give a name that matches no form.
    name = type == kADT_UNICODE ? WideText(data, size) : Utf8ToWide(AttributeText(data, size));
    return true;
}

HRESULT CFeature_PaperSize_Uni::GetOptionFromDevmodeFallback(DEVMODEW* devmode, DWORD size,
                                                             const char** option) {
    const HRESULT hr = CFeature_PaperSize::GetOptionFromDevmodeFallback(devmode, size, option);
    // The user-defined number stands for a size and not for a listed paper, so whatever option the
    // base class found is replaced by the user-defined one. Any result other than S_OK passes
    // through unchanged.
    if (hr == S_OK && GetDevmodePaperNumber(devmode, size) == GetUserDefinedPaperNumber()) {
        *option = kSpecifySize;
    }
    return hr;
}

// A value that is missing or cannot be converted counts as 0, which suits custom forms.
// ComputeCustomImageableArea checks the same three values itself before it relies on them.
LONG CFeature_PaperSize_Uni::GetCustomSizeMicrons(const char* keyword) {
    if (m_manager == nullptr) return 0;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (m_manager->GetOptionAttribute(kPaperSize, kSpecifySize, keyword, &type, &data, &size) !=
        S_OK) {
        return 0;
    }
    LONG microns = 0;
    return ToMicrons(Decimal(AttributeText(data, size)), &microns) ? microns : 0;
}

LONG CFeature_PaperSize_Uni::GetCustPrintableOriginX() {
    return GetCustomSizeMicrons("*CustPrintableOriginX:");
}

LONG CFeature_PaperSize_Uni::GetCustPrintableOriginY() {
    return GetCustomSizeMicrons("*CustPrintableOriginY:");
}

LONG CFeature_PaperSize_Uni::GetMaxPrintableWidth() {
    return GetCustomSizeMicrons("*MaxPrintableWidth:");
}

void CFeature_PaperSize_Uni::CustomMargins(LONG width, LONG* x, LONG* y) {
    *x = GetCustPrintableOriginX();
    *y = GetCustPrintableOriginY();
    const LONG maxWidth = GetMaxPrintableWidth();
    // The side margin grows when the sheet is wider than the device can print, which centres the
    // printable strip. For a width of 330000, an origin of 4000 and a limit of 305000, 322000
    // would remain, so the margin becomes (330000 - 305000) / 2 = 12500.
    if (maxWidth < static_cast<long long>(width) - 2LL * *x) {
        *x = Clamp32((static_cast<long long>(width) - maxWidth) / 2);
    }
}

bool CFeature_PaperSize_Uni::ComputeCustomImageableArea() {
    if (m_manager == nullptr) return false;
    // The user-defined size needs all three values: unlike a custom form, a
    // missing one is no margin of 0 here.
    for (const char* keyword :
         {"*CustPrintableOriginX:", "*CustPrintableOriginY:", "*MaxPrintableWidth:"}) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        if (m_manager->GetOptionAttribute(kPaperSize, kSpecifySize, keyword, &type, &data, &size) !=
                S_OK ||
            !ToMicrons(Decimal(AttributeText(data, size)), nullptr)) {
            return false;
        }
    }
    // The loop above only proved that the values are readable; CustomMargins reads them again and
    // applies the width limit.
    LONG x = 0, y = 0;
    CustomMargins(m_customWidth, &x, &y);
    m_customArea[0] = x;
    m_customArea[1] = m_customLength - y;
    m_customArea[2] = m_customWidth - x;
    m_customArea[3] = y;
    return true;
}

// Has no failure of its own: values that cannot be read count as 0 in CustomMargins, so the record
// gets a new area in any case.
bool CFeature_PaperSize_Uni::ApplyCustomFormMargins(FormRecord& record) {
    LONG x = 0, y = 0;
    CustomMargins(record.width, &x, &y);
    SetArea(record, x, record.length - y, record.width - x, y);
    return true;
}

bool CFeature_PaperSize_Uni::ApplyOptionImageableArea(FormRecord& record) {
    LONG x = 0, y = 0, w = 0, h = 0;
    // Both pairs are read before the record is changed. The origin is the lower left corner, so an
    // origin of 4000, 5000 and an area of 202000 by 287000 give 4000, 292000, 206000, 5000.
    if (!ReadOptionPair(record.internalName.c_str(), "*PrintableOrigin:", &x, &y)) return false;
    if (!ReadOptionPair(record.internalName.c_str(), "*PrintableArea:", &w, &h)) return false;
    SetArea(record, x, y + h, x + w, y);
    return true;
}

// Returns false only when the option cannot be read; any value but "None" succeeds and leaves the
// area alone. With "None" the area becomes the full sheet.
bool CFeature_PaperSize_Uni::ApplyNoMargins(FormRecord& record) {
    std::string margins;
    if (m_manager == nullptr || m_manager->GetOptionString("Margins", margins) != S_OK) {
        return false;
    }
    if (margins == "None") SetArea(record, 0, record.length, record.width, 0);
    return true;
}

std::string CFeature_PaperSize_Uni::GetMarginsEntryName(const FormRecord& record) {
    std::string byPaper;
    if (m_manager != nullptr &&
        m_manager->GetOptionString("SpecifyMarginsPaperSize", byPaper) == S_OK && byPaper == "On") {
        // Entries are numbered without gaps: the first one whose paper cannot be read ends the
        // search. If two entries name the same paper the lower number wins, and a paper with no
        // entry falls back to the general "Margins" options.
        for (int n = 1; n <= 99; ++n) {
            char entry[32];
            std::snprintf(entry, sizeof(entry), "MarginsEntry%d", n);
            std::string paper;
            if (m_manager->GetOptionString(std::string(entry) + "_PaperSize", paper) != S_OK) break;
            if (paper == record.internalName) return entry;
        }
    }
    return "Margins";
}

bool CFeature_PaperSize_Uni::ApplySpecifiedMargins(FormRecord& record) {
    std::string specified;
    if (m_manager == nullptr || m_manager->GetOptionString("SpecifyMargins", specified) != S_OK) {
        return false;
    }
    // Being switched off is a success, and the area found by the earlier steps stays in force.
    if (specified != "On") return true;
    const std::string entry = GetMarginsEntryName(record);
    LONG left = 0, right = 0, top = 0, bottom = 0;
    // The entry name is the prefix of the four options, for example "MarginsEntry2_Left". A side
    // that cannot be read keeps its starting value of 0 and so has no margin.
    m_manager->GetOptionInt(entry + "_Left", &left);
    m_manager->GetOptionInt(entry + "_Right", &right);
    m_manager->GetOptionInt(entry + "_Top", &top);
    m_manager->GetOptionInt(entry + "_Bottom", &bottom);
    // The options hold tenths of a millimetre. A top margin of 42 is 4200 micrometres, which puts
    // the upper edge of a 297000 long sheet at 292800.
    SetArea(record, TenthsToMicrons(left),
            Clamp32(static_cast<long long>(record.length) - TenthsToMicrons(top)),
            Clamp32(static_cast<long long>(record.width) - TenthsToMicrons(right)),
            TenthsToMicrons(bottom));
    return true;
}

}  // namespace Zqpf
