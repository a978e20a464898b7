// Header and footer of the Unidrv path: up to six text items (user name,
// user ID, document name, page number, date, time) at six places of the
// page.  The render side keeps the job's header/footer state; this side
// supplies the texts at the start of a document and draws the items at the
// end of each page while the render side is in header mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/description/device_description.h"
#include "platform/types.h"
#include "ui/docevent/stamp_layout.h"

namespace Zqpf {

// 768 bytes between the plug-ins; texts UTF-16, terminated inside their
// field.  A position of -1 leaves the item out.
struct HeaderFooterRecord {
    int32_t enabled;
    int16_t userNamePos;
    int16_t userIdPos;
    int16_t docNamePos;
    int16_t pageNumberPos;
    int16_t datePos;
    int16_t timePos;
    WCHAR userName[64];
    WCHAR userId[32];
    WCHAR docName[261];
    uint16_t pageNumber;
    WCHAR date[11];
    WCHAR time[6];
    BYTE reserved[2];
};
static_assert(sizeof(HeaderFooterRecord) == kHeaderFooterRecordSize);
static_assert(offsetof(HeaderFooterRecord, userName) == 16);
static_assert(offsetof(HeaderFooterRecord, userId) == 144);
static_assert(offsetof(HeaderFooterRecord, docName) == 208);
static_assert(offsetof(HeaderFooterRecord, pageNumber) == 730);
static_assert(offsetof(HeaderFooterRecord, date) == 732);
static_assert(offsetof(HeaderFooterRecord, time) == 754);

// One per Unidrv document-event state.  The virtual members are the
// machine's answers (clock, locale, resources, drawing), so that a caller
// can stand in for them.
class HeaderFooterContext {
  public:
    virtual ~HeaderFooterContext() = default;

    IDeviceModelMgr* settings = nullptr;               // borrowed
    CDeviceDescription_PlugIn* description = nullptr;  // borrowed; locates the strings
    DEVMODEW* devmode = nullptr;                       // borrowed; dmPrintQuality in dpi
    HeaderFooterRecord record{};
    HANDLE printer = nullptr;
    std::u16string documentName;     // at most 260 characters
    IStampCanvas* canvas = nullptr;  // the drawing; the DC's own when null

    virtual void LocalNow(SYSTEMTIME& now);
    // The job's submission time (UTC) in local time.
    virtual bool UtcToLocal(const SYSTEMTIME& utc, SYSTEMTIME& local);
    // The user's short-date order (0 month-day-year, 1 day-month-year,
    // 2 year-month-day); false when unreadable.
    virtual bool ShortDateOrder(int& order);
    virtual bool LoadModelString(UINT id, std::u16string& text);
};

// An argument of FormatPositional: text for "s"/"S", the number for "d"/"D".
struct PositionalArg {
    std::u16string text;
    int32_t number = 0;
};
// A small positional formatter: "%" digit type binds by index (arguments
// are passed in index order), "%" type by appearance, "%%" is "%".  With
// `max` non-zero a piece that would make the length reach `max` is left
// out.  The length of `out`.
size_t FormatPositional(std::u16string& out, size_t max, const std::u16string& format,
                        const std::vector<PositionalArg>& args);
// "dd/mm/yyyy"-like date in the user's order.
std::u16string FormatHeaderFooterDate(HeaderFooterContext& context, const SYSTEMTIME& time);

// The text through the ANSI code page into `field` (n bytes at most); a text
// whose ANSI form does not fit is stored empty.
void CopyThroughAnsi(const std::u16string& text, WCHAR* field, int n);
// The user's login name (or "DefaultUserName" for the system account).
bool GetLoginUserName(std::u16string& name);
bool LookupHeaderFooterCode(const std::string& keyword, int& code);
bool LookupFontColor(const std::string& keyword, COLORREF& colour);
void BuildHeaderFooterFont(HeaderFooterContext& context, LOGFONTW& font);

void FillHeaderFooterRecord(HeaderFooterContext& context);
bool BuildHeaderFooterFromJob(HeaderFooterContext& context, HDC dc, HeaderFooterRecord& out);
// 1 done (also with nothing to print), 0 a drawing failed, -1 no record or
// header mode refused.
int DrawHeaderFooter(HeaderFooterContext& context, HDC dc, PageInfoRecord& page,
                     int32_t pendingFlag);

}  // namespace Zqpf
