// Images that wait for the image engine: while the colour context batches
// the strips of one picture, their images are queued with their own clips,
// converted together when the batch ends, and written in the order they
// came, before whatever is drawn next.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw_fixture.h"
#include "engine_internal.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/pclxl/color_context.h"

namespace {

std::string g_log;
int g_paramAnswer = 0;
int g_engine;

void Note(const std::string& text) { g_log += (g_log.empty() ? "" : " ") + text; }
void* Load(const WCHAR*) { return &g_engine; }
void Free(void*) {}
int Begin(void*, BYTE) { return Note("begin"), 0; }
int Param(void*, const BYTE*, WORD w, WORD h) {
    Note("param " + std::to_string(w) + "x" + std::to_string(h));
    return g_paramAnswer;
}
int End(void*) { return Note("end"), 0; }
// The stand-in's conversion inverts every byte.
int Convert(void*, const BYTE* source, BYTE* destination, WORD w, DWORD h) {
    Note("convert");
    for (size_t i = 0; i < size_t{w} * h * 3; ++i)
        destination[i] = static_cast<BYTE>(255 - source[i]);
    return 0;
}
void Delete(void*) { Note("delete"); }

class ImageQueueTest : public BlitTest {
  protected:
    void SetUp() override {
        BlitTest::SetUp();
        g_log.clear();
        g_paramAnswer = 0;
        // Colour output with the image engine in use (items 270 and 291).
        Freeze(270, 2);
        Freeze(291, 1);
        auto* context = new ColorContext{};
        context->engine = &g_engine;
        context->kpx = KpxEntryPoints{&Load, &Free, &Begin, &Param, &End, &Convert, &Delete};
        pdev.colorContext.reset(context);
    }
    void TearDown() override {
        pdev.colorContext.reset();
        BlitTest::TearDown();
    }
    void Freeze(WORD id, DWORD value) {
        for (DeviceItemSnapshotEntry& e : pdev.itemSnapshot.entries) {
            if (e.id != 0 && e.id != id) continue;
            e = DeviceItemSnapshotEntry{1, id, kItemTypeByte, value};
            return;
        }
    }
    // A 24-bit strip whose every pixel is `blue, green, red`.
    static TestBitmap Strip(LONG w, LONG h, BYTE blue, BYTE green, BYTE red) {
        TestBitmap b(w, h, BMF_24BPP);
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x) {
                b.Row(y)[3 * x] = blue;
                b.Row(y)[3 * x + 1] = green;
                b.Row(y)[3 * x + 2] = red;
            }
        return b;
    }
    // The operators of interest, in stream order.
    std::vector<std::string> Outline() {
        std::vector<std::string> names;
        for (const auto& op : Decoded().operators) {
            const std::string n = op.Name();
            if (n == "BeginImage" || n == "EndImage" || n == "Rectangle" ||
                n == "SetClipRectangle" || n == "SetCursor")
                names.push_back(n);
        }
        return names;
    }
    size_t Queued() { return pdev.imageOutput ? pdev.imageOutput->queue.images.size() : 0; }
};

TEST_F(ImageQueueTest, StripsOfOnePictureWaitAndGoOutInOrderBeforeTheNextDrawing) {
    TestBitmap a = Strip(8, 4, 10, 20, 30), b = Strip(8, 4, 40, 50, 60),
               c = Strip(8, 4, 70, 80, 90);
    ASSERT_TRUE(Blit(&a.so, nullptr, RECTL{100, 100, 108, 104}));
    ASSERT_TRUE(Blit(&b.so, nullptr, RECTL{100, 104, 108, 108}));
    ASSERT_TRUE(Blit(&c.so, nullptr, RECTL{100, 108, 108, 112}));
    // Nothing of them is written while they wait.
    EXPECT_EQ(Queued(), 3u);
    EXPECT_TRUE(Images().empty());
    EXPECT_EQ(g_log, "");

    // A fill after them: the batch is converted as one, then the three
    // images, then the fill.
    ASSERT_TRUE(Blit(nullptr, nullptr, RECTL{0, 0, 50, 50}, 0x0000));
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(g_log, "begin param 8x4 param 8x4 param 8x4 end convert convert convert delete");
    EXPECT_EQ(Outline(), (std::vector<std::string>{
                             "SetCursor", "BeginImage", "EndImage", "SetCursor", "BeginImage",
                             "EndImage", "SetCursor", "BeginImage", "EndImage", "Rectangle"}));
    const auto images = Images();
    ASSERT_EQ(images.size(), 3u);
    const BYTE expected[3][3] = {{225, 235, 245}, {195, 205, 215}, {165, 175, 185}};
    for (size_t i = 0; i < 3; ++i) {
        const auto& image = images[i];
        EXPECT_EQ(image.mapping, 0);
        EXPECT_EQ(image.space, 2);
        EXPECT_EQ(image.y, 100.0 + 4 * static_cast<double>(i));
        ASSERT_EQ(image.rows.size(), 4u);
        // Red, green, blue after the engine's conversion.
        const std::string pixel(reinterpret_cast<const char*>(expected[i]), 3);
        for (const std::string& row : image.rows)
            EXPECT_EQ(row, pixel + pixel + pixel + pixel + pixel + pixel + pixel + pixel);
    }
}

TEST_F(ImageQueueTest, AnotherPictureEndsTheBatchAndAnEmergencyFlushSkipsTheEngine) {
    TestBitmap a = Strip(8, 4, 1, 2, 3), b = Strip(6, 5, 4, 5, 6);
    ASSERT_TRUE(Blit(&a.so, nullptr, RECTL{0, 0, 8, 4}));
    // Another width and height: the first batch goes out before the second
    // image waits.
    ASSERT_TRUE(Blit(&b.so, nullptr, RECTL{20, 0, 26, 5}));
    EXPECT_EQ(g_log, "begin param 8x4 end convert delete");
    EXPECT_EQ(Queued(), 1u);
    ASSERT_EQ(Images().size(), 1u);
    // An emergency flush (short of memory) makes no engine call: the last
    // image goes out with its pixels as they were.
    ASSERT_EQ(FlushPendingImages(&pdev, 0), 0);
    EXPECT_EQ(g_log, "begin param 8x4 end convert delete");
    const auto images = Images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[1].width, 6);
    EXPECT_EQ(images[1].rows[0].substr(0, 3), std::string("\x06\x05\x04", 3));
}

// The clip of a waiting image goes out with it, not when it was queued.
TEST_F(ImageQueueTest, AWaitingImageKeepsItsOwnClip) {
    TestBitmap a = Strip(8, 4, 1, 2, 3), b = Strip(8, 4, 4, 5, 6);
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    clip.rclBounds = RECTL{0, 0, 104, 200};
    ASSERT_TRUE(Blit(&a.so, nullptr, RECTL{100, 100, 108, 104}, 0xCCCC, nullptr, &clip));
    ASSERT_TRUE(Blit(&b.so, nullptr, RECTL{100, 104, 108, 108}));
    EXPECT_EQ(Outline(), std::vector<std::string>{});
    ASSERT_EQ(FlushPendingImages(&pdev, 1), 0);
    EXPECT_EQ(Outline(),
              (std::vector<std::string>{"SetClipRectangle", "SetCursor", "BeginImage", "EndImage",
                                        "SetCursor", "BeginImage", "EndImage"}));
    // The second image was drawn without a clip: the page clip came back.
    int toPage = 0;
    for (const auto& op : Decoded().operators) toPage += op.Name() == "SetClipToPage";
    EXPECT_GE(toPage, 1);
}

// A clip of many rectangles waits with the image as a copy of its path,
// which outlives the call's clip, and goes out with the image in its place.
TEST_F(ImageQueueTest, AWaitingImageKeepsACopyOfItsComplexClip) {
    TestBitmap a = Strip(8, 4, 1, 2, 3), b = Strip(8, 4, 4, 5, 6);
    CLIPOBJ* clip = EngCreateClip();
    ASSERT_NE(clip, nullptr);
    pfeng::SetClip(*pfeng::ClipOf(clip), false, RECTL{100, 100, 108, 108},
                   {RECTL{100, 100, 104, 104}, RECTL{100, 104, 108, 108}}, nullptr);
    ASSERT_EQ(clip->iDComplexity, DC_COMPLEX);
    ASSERT_TRUE(Blit(&a.so, nullptr, RECTL{100, 100, 108, 104}, 0xCCCC, nullptr, clip));
    EngDeleteClip(clip);
    ASSERT_TRUE(Blit(&b.so, nullptr, RECTL{100, 104, 108, 108}));
    EXPECT_EQ(Queued(), 2u) << "the complex clip's image waits too";
    EXPECT_TRUE(Images().empty());
    ASSERT_EQ(FlushPendingImages(&pdev, 1), 0);
    EXPECT_EQ(g_log, "begin param 8x4 param 8x4 end convert convert delete");
    // The clip path (two closed rectangles), even-odd, then the first image;
    // the second without a clip.
    std::vector<std::string> names;
    for (const auto& op : Decoded().operators) {
        const std::string n = op.Name();
        if (n == "NewPath" || n == "SetClipReplace" || n == "SetClipToPage" || n == "BeginImage" ||
            n == "CloseSubPath" || n == "LinePath" || n == "LineRelPath")
            names.push_back(n);
    }
    for (std::string& n : names)
        if (n == "LineRelPath") n = "LinePath";
    EXPECT_EQ(names, (std::vector<std::string>{"NewPath", "LinePath", "CloseSubPath", "LinePath",
                                               "CloseSubPath", "SetClipReplace", "BeginImage",
                                               "SetClipToPage", "BeginImage"}));
}

// An engine that fails in a batch loses the batch's images, and says so.
TEST_F(ImageQueueTest, AFailedBatchIsDroppedWholeAndTheDrawingFails) {
    TestBitmap a = Strip(8, 4, 1, 2, 3), b = Strip(8, 4, 4, 5, 6);
    ASSERT_TRUE(Blit(&a.so, nullptr, RECTL{0, 0, 8, 4}));
    ASSERT_TRUE(Blit(&b.so, nullptr, RECTL{0, 4, 8, 8}));
    g_paramAnswer = 7;
    EXPECT_FALSE(Blit(nullptr, nullptr, RECTL{0, 0, 50, 50}, 0x0000));
    EXPECT_EQ(Queued(), 0u);
    EXPECT_TRUE(Images().empty());
}

TEST(ImageQueue, OnlyTheEndsOfTheQueueCanBeRemoved) {
    ImageQueue queue;
    QueuedImage d;
    d.width = 1;
    d.height = 1;
    for (int i = 0; i < 3; ++i) {
        std::vector<BYTE> pixels(3, static_cast<BYTE>(i));
        ASSERT_EQ(QueueImage(&queue, nullptr, RECTL{0, 0, 1, 1}, d, &pixels), 0);
        EXPECT_TRUE(pixels.empty());
    }
    // Pixels that do not match the sizes are refused and stay the caller's.
    std::vector<BYTE> wrong(2, 0);
    EXPECT_EQ(QueueImage(&queue, nullptr, RECTL{0, 0, 1, 1}, d, &wrong), -1);
    EXPECT_EQ(wrong.size(), 2u);
    const QueuedImage* middle = queue.images[1].get();
    EXPECT_EQ(RemoveImageNode(&queue, middle, true), -1);
    EXPECT_EQ(queue.QueuedCount(), 3u);
    EXPECT_EQ(RemoveImageNode(&queue, queue.images.back().get(), true), 0);
    EXPECT_EQ(RemoveImageNode(&queue, queue.images.front().get(), true), 0);
    EXPECT_EQ(queue.images.front().get(), middle);
    // A locked image is not locked twice.
    DWORD w = 0, h = 0;
    size_t bytes = 0;
    ASSERT_NE(queue.LockQueuedImage(0, &w, &h, &bytes), nullptr);
    EXPECT_EQ(queue.LockQueuedImage(0, &w, &h, &bytes), nullptr);
    EXPECT_EQ(queue.AttachQueuedImage(0), 0);
    EXPECT_EQ(queue.AttachQueuedImage(0), -1);
}

}  // namespace
