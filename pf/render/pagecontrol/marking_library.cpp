#include "render/pagecontrol/marking_library.h"

#include <cstring>
#include <ctime>

#include "framework/items/qsb_handler.h"
#include "platform/nls.h"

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

}  // namespace Zqpf
