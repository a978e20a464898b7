#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/docevent.h"

namespace {

TEST(PageCalls, GoToTheDeviceContextsReceiverUntilItIsRemoved) {
    int anchor = 0;
    HDC dc = reinterpret_cast<HDC>(&anchor);
    SetLastError(0);
    EXPECT_EQ(StartPage(dc), SP_ERROR);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    std::vector<std::string> calls;
    PfSetPageReceiver(dc, [&](HDC to, bool start) {
        EXPECT_EQ(to, dc);
        calls.push_back(start ? "start" : "end");
        // A page event that opens a page of its own does not deadlock.
        if (!start && calls.size() == 2) {
            EXPECT_EQ(StartPage(dc), 3);
        }
        return start ? 3 : 4;
    });
    EXPECT_EQ(StartPage(dc), 3);
    EXPECT_EQ(EndPage(dc), 4);
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "end", "start"}));
    // Another device context has no receiver.
    int other = 0;
    EXPECT_EQ(EndPage(reinterpret_cast<HDC>(&other)), SP_ERROR);

    PfSetPageReceiver(dc, nullptr);
    EXPECT_EQ(EndPage(dc), SP_ERROR);
}

}  // namespace
