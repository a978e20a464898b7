// What the engine's escapes keep in the engine record of a device context:
// the job-owner record, the security-marking data, the header/footer store,
// the stamp and header modes, and the single switches the user-interface
// plug-in sets during a job.
#pragma once

#include <memory>
#include <vector>

#include "framework/items/handover/render_escape_records.h"
#include "platform/types.h"
#include "render/pagecontrol/page_transform.h"

namespace Zqpf {

struct DirectImagePending;
struct PageUnderWatermark;

// The header/footer texts and blocks of the last GWLESC_SETHEADERFOOTER;
// each buffer is zero-filled and made when first needed.
struct HeaderFooterStore {
    static constexpr DWORD kUserNameBytes = 128;
    static constexpr DWORD kUserIdBytes = 64;
    static constexpr DWORD kDocumentNameBytes = 522;
    static constexpr DWORD kDateBytes = 22;
    static constexpr DWORD kTimeBytes = 12;
    std::unique_ptr<BYTE[]> userName;
    std::unique_ptr<BYTE[]> userId;
    std::unique_ptr<BYTE[]> documentName;
    std::unique_ptr<BYTE[]> dateBlock;
    std::unique_ptr<BYTE[]> timeBlock;
    WORD spare = 0;
};

// What applications set through the private escapes.  Reset when the engine
// record is enabled, handed on to a replacing record, and kept between the
// documents of one record (but for the overrides-applied flag).
constexpr WORD kNoOverride = 0xFFFF;
struct PrivateEscapeState {
    DWORD gateOpen = 0;
    DWORD gateVersion = 0x2000000;
    DWORD item4103Flag = 0;
    DWORD colorDevice = 0;
    WORD transferCounter = 0;
    WORD currentTransferId = 0;
    DWORD transferTotal = 0;
    DWORD transferReceived = 0;
    // Items 295, 264, 294, 321, 296 and 16.
    WORD nupCount = kNoOverride;
    WORD nupOrder = kNoOverride;
    WORD nupOrientation = kNoOverride;
    WORD posterBookletMode = kNoOverride;
    WORD posterSize = kNoOverride;
    WORD sides = kNoOverride;
    SHORT pageColorMode = -1;
    DWORD pageColorSwitch = 0;
    DWORD overridesApplied = 0;
};

struct EngineEscapeState {
    EngineEscapeState() = default;
    // The job-owner record carries the scrambled passwords.
    ~EngineEscapeState();
    EngineEscapeState(const EngineEscapeState&) = delete;
    EngineEscapeState& operator=(const EngineEscapeState&) = delete;

    JobOwnerInfo jobOwnerInfo{};
    // The security-marking data the user-interface plug-in fetches.
    std::vector<BYTE> qsbData;
    DWORD formFileOff = 0;
    // Set around a page the user-interface plug-in starts itself, so that
    // the page is not counted.
    DWORD doNotCount = 0;
    std::unique_ptr<HeaderFooterStore> headerFooter;
    DWORD stampMode = 0;
    DWORD headerMode = 0;
    // The logical page's placement when stamp mode began, for header mode.
    PageTransform savedPlacement;
    PrivateEscapeState pesc;
    // The direct image being collected, while its transfer runs.
    std::shared_ptr<DirectImagePending> directImage;
    // The page held back while its watermark is drawn under it
    // (watermark_under_page.h); present while such a page is open.
    std::shared_ptr<PageUnderWatermark> pageUnderWatermark;
};

}  // namespace Zqpf
