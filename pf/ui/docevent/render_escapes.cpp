/*
 * Wraps the render plug-in's private escapes in typed calls, all sent through ExtEscape by one
 * helper. Fixed records are received in a zeroed local and copied to the caller only when the
 * answer is 1, so a refused escape leaves the caller's record as it was. Data of variable size
 * takes two calls with the same escape code: command 0 brings the size, the getter checks it
 * against its own limit, and command 1 then brings the bytes.
 */
#include "ui/docevent/render_escapes.h"

#include <cstring>

#include "platform/docevent.h"

namespace Zqpf {

namespace {

int Send(HDC dc, int escape, const void* in, int inSize, void* out, int outSize) {
    return ExtEscape(dc, escape, inSize, static_cast<LPCSTR>(in), outSize, static_cast<LPSTR>(out));
}

// The size step of a two-step fetch: the size the render side announces.
bool AnnouncedSize(HDC dc, int escape, DWORD& size) {
    int16_t command = 0;
    DWORD answer = 0;
    if (Send(dc, escape, &command, sizeof(command), &answer, sizeof(answer)) <= 0) return false;
    size = answer;
    return true;
}

// The size is used for the allocation and narrowed to int, so the getters must bound it before
// they call. The bytes go to a local buffer first, so `data` stays empty when the second step
// fails.
bool FetchExactly(HDC dc, int escape, DWORD size, std::vector<BYTE>& data) {
    std::vector<BYTE> buffer(size, 0);
    int16_t command = 1;
    if (Send(dc, escape, &command, sizeof(command), buffer.data(), static_cast<int>(size)) <= 0)
        return false;
    data = std::move(buffer);
    return true;
}

}  // namespace

bool GetPageInfo(HDC dc, int32_t when, PageInfoRecord& record) {
    PageInfoRecord answer{};
    if (Send(dc, GWLESC_GETPAGEINFO, &when, sizeof(when), &answer, sizeof(answer)) != 1)
        return false;
    record = answer;
    return true;
}

// The mode is handed out whatever the answer is; it is 0 when the render side wrote nothing, so
// the return value decides whether it means anything.
int SetStampMode(HDC dc, int32_t enter, int32_t* currentMode) {
    int32_t mode = 0;
    const int answer = Send(dc, GWLESC_GETSETSTAMPMODE, &enter, sizeof(enter), &mode, sizeof(mode));
    if (currentMode != nullptr) *currentMode = mode;
    return answer;
}

bool GetPescStatus(HDC dc, PescStatus& status) {
    PescStatus answer{};
    if (Send(dc, GWLESC_GETPESC_STATUS, nullptr, 0, &answer, sizeof(answer)) != 1) return false;
    status = answer;
    return true;
}

bool GetQsbData(HDC dc, std::vector<BYTE>& data) {
    data.clear();
    DWORD size = 0;
    if (!AnnouncedSize(dc, GWLESC_GET_QSBDATA, size)) return false;
    if (size == 0 || size > kMaxQsbDataSize) return false;
    return FetchExactly(dc, GWLESC_GET_QSBDATA, size, data);
}

bool GetJobOwnerInfo(HDC dc, std::vector<BYTE>& data) {
    data.clear();
    DWORD size = 0;
    if (!AnnouncedSize(dc, GWLESC_GET_JOBOWNERINFO, size)) return false;
    if (size != kJobOwnerInfoSize) return false;
    return FetchExactly(dc, GWLESC_GET_JOBOWNERINFO, size, data);
}

int SetCallStartPage(HDC dc, int32_t opened) {
    int32_t current = 0;
    return Send(dc, GWLESC_GETSETCALLSTARTPAGE, &opened, sizeof(opened), &current, sizeof(current));
}

int DisableFormFile(HDC dc, int32_t disable) {
    return Send(dc, GWLESC_DISABLEFORMFILE, &disable, sizeof(disable), nullptr, 0);
}

}  // namespace Zqpf
