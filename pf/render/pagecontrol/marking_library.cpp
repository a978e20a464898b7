#include "render/pagecontrol/marking_library.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "framework/items/device_model_mgr_ddm.h"
#include "framework/items/item_code_map.h"
#include "framework/items/qsb_handler.h"
#include "platform/nls.h"
#include "render/frontend/device_item_seam.h"
#include "render/frontend/pdev_owner.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/settings_doors.h"
#include "render/pagecontrol/security_marking.h"

namespace Zqpf {

namespace {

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
    const UINT codePage = GetACP();
    size_t keep = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t width =
            IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[i])) && i + 1 < text.size() ? 2 : 1;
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
    std::string host, user, computer, document;
    if (!ToAnsi(identity.hostAddress, &host) || !ToAnsi(identity.userName, &user) ||
        !ToAnsi(identity.computerName, &computer) || !ToAnsi(identity.documentName, &document))
        return false;
    record->assign(kMarkingJobRecordSize, 0);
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
    if (!BuildMarkingJobRecord(identity, static_cast<LONGLONG>(std::time(nullptr)), &record))
        return -101;
    return ZQQSB_SetJobInfo(handle, record.data()) != 0 ? 1 : -101;
}

int QsbPrepareOutputs(void* handle, RenderPDEV* pdev, std::vector<QsbDriverSetting>* list) {
    if (handle == nullptr || pdev == nullptr || list == nullptr) return kQsbMissingArgument;
    const int32_t count = ZQQSB_GetNumOfIDs(handle);
    if (count < 0 || count > kQsbMaxFunctionCount) return kQsbLibraryFailed;
    if (count == 0) return kQsbEmptyIdList;
    std::vector<QsbDriverSetting> records;
    try {
        records.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return kQsbNoMemory;
    }
    if (ZQQSB_GetIDList(handle, records.data()) == 0) return kQsbLibraryFailed;
    for (QsbDriverSetting& record : records) {
        record.size = 12;
        const WORD item = PublicCodeToItemId(record.functionNumber);
        if (item == 0) return kQsbUnknownId;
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

namespace {

// One marking session of a document end.
struct MarkingSession {
    std::unique_ptr<CQsbHandler> handler;
    QsbHandle handle = nullptr;
    std::vector<BYTE> settings;
    MarkingIdentity identity;
};

MarkingSession* SessionOf(void* handle) { return static_cast<MarkingSession*>(handle); }

std::u16string Text(const WCHAR* text, size_t capacity) {
    size_t n = 0;
    while (n < capacity && text[n] != 0) ++n;
    return std::u16string(reinterpret_cast<const char16_t*>(text), n);
}

bool LoaderInstalled() { return IsQsbLibraryInstalled(); }

void* LoaderCreateHandle(RenderPDEV* pdev, const char*) {
    if (pdev == nullptr || pdev->owner == nullptr) return nullptr;
    auto session = std::make_unique<MarkingSession>();
    session->handler = std::make_unique<CQsbHandler>(pdev->owner->GetPrinterHandle(),
                                                     pdev->owner->GetDeviceModelMgr());
    if (!session->handler->IsEnabled()) return nullptr;
    session->handle = session->handler->CreateLibraryHandle();
    if (session->handle == nullptr) return nullptr;
    JobInfoIdentity who{};
    if (!session->handler->FillDriverSettings(session->handle) ||
        GetJobInfoIdentity(pdev->owner, &who) == 0) {
        ZQQSB_ReleaseHandle(session->handle);
        return nullptr;
    }
    session->identity.hostAddress = Text(who.hostAddress, 16);
    session->identity.userName = Text(who.userName, 257);
    session->identity.computerName = Text(who.computerName, 261);
    session->identity.documentName = Text(who.documentName, 261);
    return session.release();
}

int LoaderSetSettings(void* handle, const BYTE* settings, int settingsSize, const BYTE* data,
                      int dataSize) {
    MarkingSession* session = SessionOf(handle);
    if (settingsSize > 0 && settings != nullptr)
        session->settings.assign(settings, settings + settingsSize);
    return ZQQSB_SetQSBSettings(session->handle, settings, settingsSize, data, dataSize);
}

int LoaderOutputs(void* handle) { return ZQQSB_GetNumOfOutputs(SessionOf(handle)->handle); }

// Free of conflicts (no window: no message is shown), then the driver
// settings and the job record go to the library.
int LoaderCheckConflict(void* handle) {
    MarkingSession* session = SessionOf(handle);
    std::vector<QsbDriverSetting> records = session->handler->DriverSettings();
    if (ZQQSB_CheckConflict(session->handle, records.data(), session->settings.data(),
                            static_cast<int32_t>(session->settings.size()), nullptr) != 1)
        return 0;
    if (ZQQSB_SetDriverSettings(session->handle, records.data()) == 0) return 0;
    return QsbSetJobInfo(session->handle, session->identity) == 1 ? 1 : 0;
}

int LoaderAddMarking(void* handle, const char* input, const char* output, int number) {
    return ZQQSB_AddSM(SessionOf(handle)->handle, input, output, nullptr, number);
}

int LoaderRelease(void* handle) {
    std::unique_ptr<MarkingSession> session(SessionOf(handle));
    ZQQSB_ReleaseHandle(session->handle);
    return 0;
}

}  // namespace

SecurityMarkingLibrary FrameworkMarkingLibrary() {
    SecurityMarkingLibrary library;
    library.installed = &LoaderInstalled;
    library.createHandle = &LoaderCreateHandle;
    library.setSettings = &LoaderSetSettings;
    library.getNumOfOutputs = &LoaderOutputs;
    library.checkConflict = &LoaderCheckConflict;
    library.addMarking = &LoaderAddMarking;
    library.releaseHandle = &LoaderRelease;
    return library;
}

}  // namespace Zqpf
