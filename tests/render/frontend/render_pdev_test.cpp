/*
 * Checks how a render PDEV record is recognised: InitRenderPDEV stamps both ends and sets the
 * starting values, and IsValidRenderPDEV accepts the record only while both stamps hold, setting
 * the last error when it refuses.
 */
#include <gtest/gtest.h>

#include "platform/types.h"
#include "render/frontend/render_pdev.h"

using namespace Zqpf;

namespace {

TEST(RenderPdev, BothMagicWordsMustHold) {
    RenderPDEV pdev;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(IsValidRenderPDEV(&pdev));  // never initialised
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    InitRenderPDEV(&pdev);
    // Cleared first, so that the check below shows a successful call leaves the last error alone.
    SetLastError(ERROR_SUCCESS);
    EXPECT_TRUE(IsValidRenderPDEV(&pdev));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(pdev.leadingMagic, 0x52564E44u);  // "RVND", first character high
    EXPECT_EQ(pdev.flags, 0u);

    pdev.trailingMagic = 0;
    EXPECT_FALSE(IsValidRenderPDEV(&pdev));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    pdev.trailingMagic = kRenderPdevMagic;
    // One flipped bit in the leading word is enough to fail, with the trailing word good again.
    pdev.leadingMagic ^= 1;
    EXPECT_FALSE(IsValidRenderPDEV(&pdev));

    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(IsValidRenderPDEV(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(RenderPdev, FreshRecordStartsClear) {
    RenderPDEV pdev;
    InitRenderPDEV(&pdev);
    EXPECT_EQ(pdev.output, nullptr);
    EXPECT_EQ(pdev.page.pageState, 0u);
    EXPECT_EQ(pdev.page.colorCollection.active, 0u);
    EXPECT_EQ(pdev.page.colorCollection.colors[15], 0xFFFFFFu);
    EXPECT_EQ(pdev.stateCache.clipKind, kClipKindUnknown);
}

}  // namespace
