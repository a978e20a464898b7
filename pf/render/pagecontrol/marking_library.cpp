/*
 * Joins the ZQQSB marking library to the callback table that FrameworkMarkingLibrary returns.
 * Creating a handle checks the model, makes the library handle and gathers the job's identity into
 * a MarkingSession, which the later callbacks receive back as an opaque pointer. The settings
 * callback has to run before the conflict check, because the check reads the settings from the
 * session. The check then answers the library's driver settings, passes them on and sends the job
 * record last. Releasing the session also releases the library handle through its holder.
 */
#include "render/pagecontrol/marking_library.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "framework/base/description/device_description.h"
#include "framework/base/description/resource_handler.h"
#include "framework/items/device_model_mgr_ddm.h"
#include "framework/items/item_code_map.h"
#include "framework/items/qsb_handler.h"
#include "platform/nls.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "render/frontend/devicedata/device_item_catalogue.h"
#include "render/frontend/devicedata/device_item_seam.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/pdev_owner.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/render_support.h"
#include "render/frontend/settings_doors.h"
#include "render/frontend/special_settings.h"
#include "render/pagecontrol/security_marking.h"

namespace Zqpf {

namespace {

// The conversion runs twice: a call without a buffer returns the byte count, and a second call
// fills exactly that many bytes. The length is passed explicitly, so no terminating zero is
// counted. Empty text returns early because WideCharToMultiByte treats a length of zero as an
// error.
bool ToAnsi(const std::u16string& text, std::string* out) {
    out->clear();
    if (text.empty()) return true;
    const int size =
        WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text.c_str()),
                            static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return false;
    out->resize(static_cast<size_t>(size));
    return WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text.c_str()),
                               static_cast<int>(text.size()), out->data(), size, nullptr,
                               nullptr) == size;
}

// Copies at most field - 1 bytes and the zero, ending before a character
// that would not fit whole.
void PutText(std::vector<BYTE>* record, size_t at, size_t field, const std::string& text) {
    // GetACP names the page that CP_ACP stands for in ToAnsi, so lead bytes are judged by the page
    // that produced the text.
    const UINT codePage = GetACP();
    size_t keep = 0;
    for (size_t i = 0; i < text.size();) {
        // A lead byte counts as two only when another byte follows, so a lone lead byte at the end
        // cannot carry the scan past the text.
        const size_t width =
            IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[i])) && i + 1 < text.size() ? 2 : 1;
        // A field of 16 takes 15 text bytes. With 14 kept and a two-byte character next, 14 + 2
        // exceeds 15, so the copy stops at 14 and the zero goes to offset 14 of the field.
        if (i + width > field - 1) break;
        i += width;
        keep = i;
    }
    std::memcpy(record->data() + at, text.data(), keep);
    (*record)[at + keep] = 0;
}

}  // namespace

bool BuildMarkingJobRecord(const MarkingIdentity& identity, LONGLONG now,
                           std::vector<BYTE>* record) {
    // All four texts are converted before the record is touched, so a failed conversion leaves the
    // caller's vector as it was.
    std::string host, user, computer, document;
    if (!ToAnsi(identity.hostAddress, &host) || !ToAnsi(identity.userName, &user) ||
        !ToAnsi(identity.computerName, &computer) || !ToAnsi(identity.documentName, &document))
        return false;
    // The zero fill supplies the zero word at offset 4 and the padding behind each short text.
    // PutText also relies on the record having its full size by now.
    record->assign(kMarkingJobRecordSize, 0);
    // The layout has no gaps after the time: 16 + 16 = 32, 32 + 256 = 288, 288 + 260 = 548 and 548
    // + 260 = 808, the size stored at offset 0.
    const DWORD size = static_cast<DWORD>(kMarkingJobRecordSize);
    std::memcpy(record->data(), &size, 4);
    std::memcpy(record->data() + 8, &now, 8);
    PutText(record, kMarkingHostAt, kMarkingHostSize, host);
    PutText(record, kMarkingUserAt, kMarkingUserSize, user);
    PutText(record, kMarkingComputerAt, kMarkingComputerSize, computer);
    PutText(record, kMarkingDocumentAt, kMarkingDocumentSize, document);
    return true;
}

int QsbSetJobInfo(void* handle, const MarkingIdentity& identity) {
    std::vector<BYTE> record;
    // The time is taken when the record is sent, not when the identity was gathered.
    if (!BuildMarkingJobRecord(identity, static_cast<LONGLONG>(std::time(nullptr)), &record))
        return -101;
    return ZQQSB_SetJobInfo(handle, record.data()) != 0 ? 1 : -101;
}

// The records are built in a local vector and moved to the caller only after each one has been
// answered, so a failure leaves the caller's list unchanged.
int QsbPrepareOutputs(void* handle, RenderPDEV* pdev, std::vector<QsbDriverSetting>* list) {
    if (handle == nullptr || pdev == nullptr || list == nullptr) return kQsbMissingArgument;
    const int32_t count = ZQQSB_GetNumOfIDs(handle);
    // The count comes from the library and sizes the allocation below, so it is bounded first.
    if (count < 0 || count > kQsbMaxFunctionCount) return kQsbLibraryFailed;
    if (count == 0) return kQsbEmptyIdList;
    std::vector<QsbDriverSetting> records;
    try {
        records.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return kQsbNoMemory;
    }
    // The library fills the array in place, so the vector must already hold as many records as it
    // announced.
    if (ZQQSB_GetIDList(handle, records.data()) == 0) return kQsbLibraryFailed;
    for (QsbDriverSetting& record : records) {
        // Set after the list call, so whatever the library left in this field is replaced.
        record.size = 12;
        const WORD item = PublicCodeToItemId(record.functionNumber);
        if (item == 0) return kQsbUnknownId;
        // The query takes type and length by pointer, so both are set anew for each record. The
        // zeroed slot means that an item filling fewer than four bytes leaves zeros in the rest of
        // the value.
        WORD type = 4;
        DWORD length = 4;
        BYTE slot[8] = {};
        if (CallQueryDeviceItem(item, pdev, &type, &length, slot) != kDeviceItemOk)
            return kQsbUnreadableItem;
        std::memcpy(&record.value, slot, 4);
    }
    *list = std::move(records);
    return kQsbPrepared;
}

// ---- The model and the handle ----------------------------------------------------

namespace {

constexpr char kMarkingKeyword[] = "*CapSupport_ENABLE_QSB_INTERACTION:";
constexpr WORD kItemModelName = 259;

// A value of the "PRINTERS" key that names the model: "TYPE_" and a digit,
// its data the model name (as narrow or wide text).
bool ValueNamesModel(const std::u16string& name, DWORD type, const std::vector<BYTE>& data,
                     DWORD size, const std::string& model) {
    // The minimum of six characters makes name[5] valid. Only the first digit is examined, so
    // "TYPE_1" and "TYPE_12" both pass while "TYPE_" and "TYPE_A" do not.
    if (name.size() < 6 || name.compare(0, 5, u"TYPE_") != 0 || name[5] < u'0' || name[5] > u'9')
        return false;
    std::string text;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // Registry strings need not end in a zero, so the length comes from the data size; an odd
        // last byte is dropped by the division. Trailing zeros are cut afterwards, since they
        // would spoil the exact comparison with the model.
        std::u16string wide(size / 2, u'\0');
        std::memcpy(wide.data(), data.data(), wide.size() * 2);
        while (!wide.empty() && wide.back() == 0) wide.pop_back();
        if (!ToAnsi(wide, &text)) return false;
    } else if (type == REG_BINARY) {
        // Binary data is compared as it stands, as narrow text in the same form that ToAnsi gave
        // the model name.
        text.assign(reinterpret_cast<const char*>(data.data()), size);
        while (!text.empty() && text.back() == 0) text.pop_back();
    } else {
        return false;
    }
    return text == model;
}

// The values are enumerated because the digit in the name is not known beforehand. A missing key,
// a failed query and a list without the model all give false.
bool ModelListed(const std::string& model) {
    HKEY machine = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(kQsbRegistryKey), 0, KEY_READ,
                      &machine) != ERROR_SUCCESS)
        return false;
    HKEY printers = nullptr;
    const bool opened = RegOpenKeyExW(machine, reinterpret_cast<LPCWSTR>(kQsbPrintersSubKey), 0,
                                      KEY_READ, &printers) == ERROR_SUCCESS;
    RegCloseKey(machine);
    if (!opened) return false;
    bool listed = false;
    DWORD values = 0, maxName = 0, maxData = 0;
    if (RegQueryInfoKeyW(printers, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                         &maxName, &maxData, nullptr, nullptr) == ERROR_SUCCESS) {
        // The reported longest name leaves out the terminating zero, but RegEnumValueW needs room
        // for it, hence the extra character.
        std::vector<char16_t> name(static_cast<size_t>(maxName) + 1);
        std::vector<BYTE> data(static_cast<size_t>(maxData) + 2);
        for (DWORD index = 0; index < values && !listed; ++index) {
            // RegEnumValueW overwrites both lengths with the sizes it found. Without this reset, a
            // short value would shrink the room offered to the next one.
            DWORD nameLength = static_cast<DWORD>(name.size());
            DWORD dataSize = static_cast<DWORD>(data.size());
            DWORD type = 0;
            if (RegEnumValueW(printers, index, reinterpret_cast<LPWSTR>(name.data()), &nameLength,
                              nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS)
                break;
            const std::u16string valueName(name.data(), std::min<size_t>(nameLength, name.size()));
            const DWORD size = std::min<DWORD>(dataSize, static_cast<DWORD>(data.size()));
            listed = ValueNamesModel(valueName, type, data, size, model);
        }
    }
    RegCloseKey(printers);
    return listed;
}

// The model's language number: string 8308 of its string library.  The
// plug-in's own copy of that library is loaded only where the plug-in lies
// in the driver's folder; otherwise the description's libraries answer.
DWORD ModelLanguageNumber(RenderPDEV* pdev) {
    DWORD number = 0;
    if (GetLanguageNumber(&number) != 0 && number != 0) return number;
    CDeviceDescription_PlugIn* description =
        pdev->owner != nullptr ? pdev->owner->GetDescription() : nullptr;
    if (description == nullptr) return 0;
    CResourceHandler resources(description->GetBaseFolder());
    std::u16string text;
    // Nine digits give at most 999,999,999, which fits a DWORD and also the signed 32-bit number
    // that QsbCreateHandle passes to the library.
    if (!resources.LoadStringFromStringDll(description, kQsbNumberStringId, text) || text.empty() ||
        text.size() > 9)
        return 0;
    for (char16_t c : text) {
        // One character that is not a digit, even a space or a sign, makes the whole text
        // unusable. The 0 returned lets QsbCreateHandle try GetLanguageNumber once more before it
        // gives up.
        if (c < u'0' || c > u'9') return 0;
        number = number * 10 + static_cast<DWORD>(c - u'0');
    }
    return number;
}

// A text item arrives as an integer that holds the address of a zero-terminated string. It is
// copied into a string of its own, and an unavailable or null item becomes empty text.
std::u16string ItemText(RenderPDEV* pdev, WORD id) {
    const ULONG_PTR v = GetDeviceItem(pdev, id, kItemTypeText, 0);
    if (v == kDeviceItemUnavailable || v == 0) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(v));
}

}  // namespace

// The handle is still null when QsbCreateHandle discards a holder after the library refused to
// make one.
QsbHandleHolder::~QsbHandleHolder() {
    if (handle != nullptr) ZQQSB_ReleaseHandle(handle);
}

// The registry is searched last, only after the keyword, the installed library and a convertible
// model name have all been confirmed.
int QsbIsModelRegistered(RenderPDEV* pdev, const std::u16string& modelName) {
    if (pdev == nullptr || pdev->owner == nullptr) return 0;
    char enabled[8] = {};
    if (GetModelKeyword(pdev->owner, kMarkingKeyword, sizeof enabled, enabled) == 0 ||
        std::strcmp(enabled, "True") != 0)
        return 0;
    if (!IsQsbLibraryInstalled()) return 0;
    std::string model;
    if (modelName.empty() || !ToAnsi(modelName, &model)) return 0;
    return ModelListed(model) ? 1 : 0;
}

// The holder receives a value only on success. Until then the local pointer owns the handle, so
// each early return cleans up and leaves the caller's holder alone.
int QsbCreateHandle(const std::u16string& printerName, const std::u16string& modelName,
                    std::unique_ptr<QsbHandleHolder>* holder, DWORD languageNumber) {
    if (printerName.empty() || modelName.empty() || holder == nullptr) return kQsbMissingArgument;
    DWORD number = languageNumber;
    if (number == 0 && GetLanguageNumber(&number) == 0) number = 0;
    if (number == 0) return kQsbNoLanguageNumber;
    std::string printer, model;
    if (!ToAnsi(printerName, &printer) || !ToAnsi(modelName, &model)) return kQsbConversionFailed;
    auto made = std::unique_ptr<QsbHandleHolder>(new (std::nothrow) QsbHandleHolder);
    if (made == nullptr) return kQsbNoMemory;
    made->handle = ZQQSB_CreateHandle(printer, model, "PCLXL", static_cast<int32_t>(number));
    if (made->handle == nullptr) return kQsbLibraryFailed;
    *holder = std::move(made);
    return kQsbPrepared;
}

// ---- The library as the job end drives it -----------------------------------------

namespace {

// One marking session of a document end.
struct MarkingSession {
    // The session owns the library handle, the settings copy and the identity. It does not own
    // pdev, which must outlive it because LoaderCheckConflict reads device items through it.
    std::unique_ptr<QsbHandleHolder> holder;
    RenderPDEV* pdev = nullptr;
    std::vector<BYTE> settings;
    MarkingIdentity identity;
    QsbHandle Handle() const { return holder->handle; }
};

// The pointer must come from LoaderCreateHandle and must not have been released yet; the cast
// cannot check either.
MarkingSession* SessionOf(void* handle) { return static_cast<MarkingSession*>(handle); }

// The capacity ends the scan when the array holds no zero, so the text is not read past its array.
std::u16string Text(const WCHAR* text, size_t capacity) {
    size_t n = 0;
    while (n < capacity && text[n] != 0) ++n;
    return std::u16string(reinterpret_cast<const char16_t*>(text), n);
}

bool LoaderInstalled() { return IsQsbLibraryInstalled(); }

// The session stays in a unique_ptr until the last line, so a failure on the way frees it together
// with any library handle. A returned session belongs to the caller until LoaderRelease.
void* LoaderCreateHandle(RenderPDEV* pdev, const char*) {
    if (pdev == nullptr || pdev->owner == nullptr) return nullptr;
    const std::u16string model = ItemText(pdev, kItemModelName);
    // An empty model name skips this test but goes no further, since QsbCreateHandle refuses it.
    // The same holds for a printer name that could not be found.
    if (!model.empty() && QsbIsModelRegistered(pdev, model) == 0) return nullptr;
    std::u16string printer;
    const std::unique_ptr<BYTE[]> info = GetPrinterInfo5(pdev->owner->GetPrinterHandle());
    const auto* five = reinterpret_cast<const PRINTER_INFO_5W*>(info.get());
    if (five != nullptr && five->pPrinterName != nullptr)
        printer = reinterpret_cast<const char16_t*>(five->pPrinterName);
    auto session = std::make_unique<MarkingSession>();
    session->pdev = pdev;
    if (QsbCreateHandle(printer, model, &session->holder, ModelLanguageNumber(pdev)) !=
        kQsbPrepared)
        return nullptr;
    JobInfoIdentity who{};
    if (GetJobInfoIdentity(pdev->owner, &who) == 0) return nullptr;
    // The limits count characters and may exceed what the record takes: a user name of 256
    // characters is kept here, and PutText later cuts it to at most 255 bytes.
    session->identity.hostAddress = Text(who.hostAddress, 16);
    session->identity.userName = Text(who.userName, 257);
    session->identity.computerName = Text(who.computerName, 261);
    session->identity.documentName = Text(who.documentName, 261);
    return session.release();
}

int LoaderSetSettings(void* handle, const BYTE* settings, int settingsSize, const BYTE* data,
                      int dataSize) {
    MarkingSession* session = SessionOf(handle);
    // A copy is kept because LoaderCheckConflict has to show the library the same settings again
    // later.
    if (settingsSize > 0 && settings != nullptr)
        session->settings.assign(settings, settings + settingsSize);
    return ZQQSB_SetQSBSettings(session->Handle(), settings, settingsSize, data, dataSize);
}

int LoaderOutputs(void* handle) { return ZQQSB_GetNumOfOutputs(SessionOf(handle)->Handle()); }

// The driver settings the library asks for, answered from the job's items;
// free of conflicts (no window: no message is shown); then the settings and
// the job record go to the library.
int LoaderCheckConflict(void* handle) {
    MarkingSession* session = SessionOf(handle);
    std::vector<QsbDriverSetting> records;
    if (QsbPrepareOutputs(session->Handle(), session->pdev, &records) != kQsbPrepared) return 0;
    // Only an answer of exactly 1 counts as free of conflicts; with any other, neither the driver
    // settings nor the job record is sent.
    if (ZQQSB_CheckConflict(session->Handle(), records.data(), session->settings.data(),
                            static_cast<int32_t>(session->settings.size()), nullptr) != 1)
        return 0;
    if (ZQQSB_SetDriverSettings(session->Handle(), records.data()) == 0) return 0;
    // QsbSetJobInfo reports failure as -101, which is nonzero, so the result is compared with 1
    // instead of being tested as true.
    return QsbSetJobInfo(session->Handle(), session->identity) == 1 ? 1 : 0;
}

int LoaderAddMarkedOutput(void* handle, const char* input, const char* output, const BYTE* record,
                          int number) {
    return ZQQSB_AddSM(SessionOf(handle)->Handle(), input, output, record, number);
}

int LoaderRelease(void* handle) {
    MarkingSession* session = SessionOf(handle);
    // The settings may be the user's marking secrets.
    std::fill(session->settings.begin(), session->settings.end(), BYTE{0});
    // Deleting the session runs the holder's destructor, which releases the library handle, so the
    // caller's pointer is dead from here on.
    delete session;
    return 0;
}

}  // namespace

// The table holds only function pointers. What belongs to one job lives in its MarkingSession, so
// the table itself carries no state between jobs.
SecurityMarkingLibrary FrameworkMarkingLibrary() {
    SecurityMarkingLibrary library;
    library.installed = &LoaderInstalled;
    library.createHandle = &LoaderCreateHandle;
    library.setSettings = &LoaderSetSettings;
    library.getNumOfOutputs = &LoaderOutputs;
    library.checkConflict = &LoaderCheckConflict;
    library.addMarkedOutput = &LoaderAddMarkedOutput;
    library.releaseHandle = &LoaderRelease;
    return library;
}

}  // namespace Zqpf
