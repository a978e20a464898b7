// The stamp tests' device: a canvas that writes down every drawing call and
// can be told to fail its saved state, and a render side that answers the
// paper-offset and header/footer escapes of one device context and records
// what it was sent.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/docevent.h"
#include "ui/docevent/stamp_layout.h"

namespace stamptest {

// One drawing call as the canvas received it. Only the fields that belong to its kind are filled:
// text uses x, y and text, shapes use points, and bitmaps use the position, size, rop, header and
// colours.
struct Drawn {
    std::string what;  // "text", "polygon", "ellipse", "bitmap"
    int x = 0, y = 0, cx = 0, cy = 0;
    std::u16string text;
    std::vector<POINT> points;
    DWORD rop = 0;
    BITMAPINFOHEADER header{};
    std::vector<BYTE> colours;  // colour table as drawn
};

// Stands in for a device and draws nothing: output calls append to items in call order, while
// settings such as the font, pen and measured text keep only their latest value. Tests set
// textSize, windowOrigin and saveFails before drawing.
class RecordingCanvas : public Zqpf::IStampCanvas {
  public:
    explicit RecordingCanvas(HDC dc) : dc_(dc) {}
    HDC Dc() override { return dc_; }
    int SaveState() override {
        ++saves;
        // 0 reports failure, as SaveDC does. 7 is an arbitrary level that must turn up again in
        // restored.
        return saveFails ? 0 : 7;
    }
    void RestoreState(int saved) override { restored.push_back(saved); }
    void ResetMapping() override { ++resets; }
    void PrepareText() override {}
    HFONT CreateFont(const LOGFONTW& f) override {
        font = f;
        return Make();
    }
    HPEN CreateSolidPen(int width, COLORREF colour) override {
        penWidth = width;
        penColour = colour;
        return Make();
    }
    HBRUSH CreateHollowBrush() override { return Make(); }
    HGDIOBJ Select(HGDIOBJ o) override {
        selected.push_back(o);
        return o == nullptr ? nullptr : reinterpret_cast<HGDIOBJ>(&selected);
    }
    void Delete(HGDIOBJ o) override {
        // Null is not counted, so deleted tells how many real handles were released.
        if (o != nullptr) ++deleted;
    }
    SIZE MeasureText(const std::u16string& text) override {
        measured = text;
        return textSize;
    }
    POINT WindowOrigin() override { return windowOrigin; }
    void SetCopyPen() override {}
    void SetTextColour(COLORREF c) override { textColour = c; }
    void Text(int x, int y, const std::u16string& text) override {
        Drawn d;
        d.what = "text";
        d.x = x;
        d.y = y;
        d.text = text;
        items.push_back(d);
    }
    void Polygon(const POINT* p, int count) override {
        Drawn d;
        d.what = "polygon";
        // Copied, because the caller's array need not outlive the call.
        d.points.assign(p, p + count);
        items.push_back(d);
    }
    void Ellipse(const RECT& box) override {
        Drawn d;
        d.what = "ellipse";
        // Point 0 is the top left corner of the bounds and point 1 the bottom right.
        d.points = {{box.left, box.top}, {box.right, box.bottom}};
        items.push_back(d);
    }
    void StretchBitmap(int x, int y, int w, int h, const BITMAPINFO* info, const void*,
                       DWORD rop) override {
        Drawn d;
        d.what = "bitmap";
        d.x = x;
        d.y = y;
        d.cx = w;
        d.cy = h;
        d.rop = rop;
        d.header = info->bmiHeader;
        // The colour table follows the header directly, with four bytes for each of the biClrUsed
        // entries. A count of 0 therefore records an empty table, and the pixel data is not kept.
        const auto* colours = reinterpret_cast<const BYTE*>(info) + sizeof(BITMAPINFOHEADER);
        d.colours.assign(colours, colours + info->bmiHeader.biClrUsed * 4);
        items.push_back(d);
    }

    SIZE textSize{400, 50};
    POINT windowOrigin{0, 0};
    bool saveFails = false;
    int saves = 0, resets = 0, deleted = 0;
    std::vector<int> restored;
    std::vector<HGDIOBJ> selected;
    LOGFONTW font{};
    // -1 means that no pen has been created, which a real width cannot be confused with.
    int penWidth = -1;
    COLORREF penColour = 0, textColour = 0;
    std::u16string measured;
    std::vector<Drawn> items;

  private:
    // Gives distinct non-null values, 0x101, 0x102 and so on, that refer to no object.
    HGDIOBJ Make() { return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(0x100 + ++made_)); }
    HDC dc_;
    int made_ = 0;
};

// One escape as it reached the render side, with its own copy of the input.
struct Sent {
    int code;
    std::vector<BYTE> input;
    int outputSize;
    // Reads the first four bytes as an integer. Short input gives 0, just like a real zero, so a
    // test that cares must check input.size() too.
    int32_t First() const {
        int32_t v = 0;
        if (input.size() >= 4) std::memcpy(&v, input.data(), 4);
        return v;
    }
    int32_t Second() const {
        int32_t v = 0;
        if (input.size() >= 8) std::memcpy(&v, input.data() + 4, 4);
        return v;
    }
};

// Answers 1 to everything unless `answer` says otherwise; `fill` may write
// the output.
class StampRender {
  public:
    // The receiver holds this, and the handle is the address of a member, so copying is disabled
    // below and the destructor unregisters.
    StampRender() : dc_(reinterpret_cast<HDC>(&anchor_)) {
        PfSetEscapeReceiver(
            dc_, [this](HDC, int code, int inSize, LPCSTR in, int outSize, LPSTR out) {
                const auto* bytes = reinterpret_cast<const BYTE*>(in);
                // The call is recorded before fill and answer run, so both can rely on it being in
                // the list, and the first call is number 1.
                calls.push_back(Sent{code, std::vector<BYTE>(bytes, bytes + inSize), outSize});
                if (fill) fill(code, out, outSize);
                return answer ? answer(code, calls.size()) : 1;
            });
    }
    ~StampRender() { PfSetEscapeReceiver(dc_, nullptr); }
    StampRender(const StampRender&) = delete;
    StampRender& operator=(const StampRender&) = delete;
    HDC dc() const { return dc_; }
    std::vector<Sent> Of(int code) const {
        // Returns copies in sending order, so the result stays valid when more calls arrive.
        std::vector<Sent> out;
        for (const Sent& s : calls)
            if (s.code == code) out.push_back(s);
        return out;
    }

    std::function<int(int code, size_t callNumber)> answer;
    std::function<void(int code, LPSTR out, int outSize)> fill;
    std::vector<Sent> calls;

  private:
    int anchor_ = 0;
    HDC dc_;
};

// Left and top stay 0, so the right and bottom values equal the width and height.
inline Zqpf::PageInfoRecord Page(float surfaceW, float surfaceH, float paperW, float paperH) {
    Zqpf::PageInfoRecord p{};
    p.surfaceRect[2] = surfaceW;
    p.surfaceRect[3] = surfaceH;
    p.paperRect[2] = paperW;
    p.paperRect[3] = paperH;
    return p;
}

}  // namespace stamptest
