/*
 * Draws the density indicator off-screen and supplies small overrides for the colour-correction
 * combo boxes and the density spin boxes. The indicator's OnActivate must run first: it creates
 * the memory picture and records where the cells lie. Refresh then reads the settings through a
 * PictureSettingReader, repaints the cells in that picture and invalidates the window, and OnPaint
 * only copies the result. The static helpers work from the reader alone, without a window or a
 * data manager, so the choice of colours stays separate from the drawing.
 */
#include "ui/featurecontrols/color_pages.h"

#include <cstdlib>

#include "framework/base/text_helpers.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/gdi_print.h"
#include "platform/paint.h"
#include "platform/raster.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// The order is fixed by the index row * kIndicatorColumns + column, which CellColours uses too:
// index 10 is row 1, column 3, the middle density's standard cell. Reordering the names would
// paint cells with another cell's colour.
const char* const kCellElements[kIndicatorCells] = {
    "BMP_D023_Low_M3",  "BMP_D023_Low_M2",        "BMP_D023_Low_M1",       "BMP_D023_Low_Standard",
    "BMP_D023_Low_P1",  "BMP_D023_Low_P2",        "BMP_D023_Low_P3",       "BMP_D023_Mid_M3",
    "BMP_D023_Mid_M2",  "BMP_D023_Mid_M1",        "BMP_D023_Mid_Standard", "BMP_D023_Mid_P1",
    "BMP_D023_Mid_P2",  "BMP_D023_Mid_P3",        "BMP_D023_High_M3",      "BMP_D023_High_M2",
    "BMP_D023_High_M1", "BMP_D023_High_Standard", "BMP_D023_High_P1",      "BMP_D023_High_P2",
    "BMP_D023_High_P3",
};

const char* const kColourNames[4] = {"Cyan", "Magenta", "Yellow", "Black"};
const char* const kRowNames[kIndicatorRows] = {"LowDensity_", "MiddleDensity_", "HighDensity_"};

// COLORREF keeps red in the lowest byte, so 0xFFFF00 is blue plus green, which is cyan, and
// 0x00FFFF is yellow. The rows follow ColourIndex, the columns run from low to high density.
constexpr COLORREF kCellColours[4][kIndicatorRows] = {
    {0xF9F9A4, 0xFFFF00, 0xCDCD30},
    {0xF9A4F9, 0xFF00FF, 0xCD1ECD},
    {0xA4F9F9, 0x00FFFF, 0x30CDCD},
    {0x787878, 0x464646, 0x000000},
};

// The reader keeps the bare pointer, so it must not outlive the data manager. With a null pointer
// it reports each setting as unreadable, and callers fall back to their defaults.
PictureSettingReader DataReader(IDataMgr* data) {
    return [data](const std::string& feature, std::string& value) {
        return data != nullptr && data->GetOptionString(feature, value) == S_OK;
    };
}

}  // namespace

// ---- Colour-correction combo boxes ----------------------------------------------------

void CComboBox_RGBColorCorrection::ApplyState() {
    std::string mode;
    const bool general = m_data != nullptr &&
                         m_data->GetOptionString("GraphicsMode", mode) == S_OK && mode == "General";
    if (!general) {
        ShowState(m_dspInfo ? m_dspInfo->GetState() : kShowNormal, nullptr);
        return;
    }
    // The general mode bypasses the state from m_dspInfo: control and title are made visible even
    // if that state would hide them, then disabled.
    for (HWND window : {m_window, m_titleWindow}) {
        if (window == nullptr) continue;
        ShowWindow(window, SW_SHOW);
        EnableWindow(window, FALSE);
    }
}

// ---- Density indicator -------------------------------------------------------------------

CBitmapCtrl_Indicator::~CBitmapCtrl_Indicator() {
    // The DC goes first because GDI does not delete a bitmap that is still selected into a DC.
    if (m_picture != nullptr) DeleteDC(m_picture);
    if (m_pictureBitmap != nullptr) DeleteObject(m_pictureBitmap);
}

int CBitmapCtrl_Indicator::ColourIndex(const PictureSettingReader& read) {
    std::string colour;
    if (!read || !read("TargetColor", colour)) return 2;
    if (colour == "Cyan") return 0;
    if (colour == "Magenta") return 1;
    if (colour == "Black") return 3;
    return 2;
}

COLORREF CBitmapCtrl_Indicator::CellColour(int colour, int row) {
    if (colour < 0 || colour > 3 || row < 0 || row >= kIndicatorRows) return kWhite;
    return kCellColours[colour][row];
}

std::string CBitmapCtrl_Indicator::DensityFeature(int colour, int row) {
    if (colour < 0 || colour > 3 || row < 0 || row >= kIndicatorRows) return {};
    return std::string(kRowNames[row]) + kColourNames[colour];
}

// A density of -3 to 3 becomes a level of 0 to 6, and the cells up to that level are filled. For
// example "-1" gives level 2, so columns 0 to 2 take the colour and columns 3 to 6 stay white;
// "-3" still fills one cell. Text that is not a number counts as 0, as strtol returns 0 for it.
void CBitmapCtrl_Indicator::CellColours(const PictureSettingReader& read,
                                        COLORREF (&colours)[kIndicatorCells]) {
    const int colour = ColourIndex(read);
    for (int row = 0; row < kIndicatorRows; ++row) {
        std::string value;
        long level = 3;  // a density that cannot be read counts as 0
        if (read && read(DensityFeature(colour, row), value))
            level = std::strtol(value.c_str(), nullptr, 10) + 3;
        for (int column = 0; column < kIndicatorColumns; ++column)
            colours[row * kIndicatorColumns + column] =
                level >= column ? CellColour(colour, row) : kWhite;
    }
}

void CBitmapCtrl_Indicator::FillCell(const RECT& rect, COLORREF colour) {
    if (m_picture == nullptr || rect.right <= rect.left || rect.bottom <= rect.top) return;
    // The frame is the rectangle in black, the inside one pixel in.
    HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(m_picture, &rect, frame);
    DeleteObject(frame);
    // FillRect leaves out the right and bottom edges, so shrinking each side by one leaves a
    // one-pixel frame. A rectangle two pixels wide or high has no inside and stays black.
    const RECT inside{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    if (inside.right > inside.left && inside.bottom > inside.top) {
        HBRUSH fill = CreateSolidBrush(colour);
        FillRect(m_picture, &inside, fill);
        DeleteObject(fill);
    }
}

int CBitmapCtrl_Indicator::OnActivate(CMsgInfo& message) {
    // The picture and the cell positions are made once; a second activation would otherwise leak
    // the DC and the bitmap.
    if (m_located) return 1;
    RECT client{};
    if (m_window != nullptr) GetClientRect(m_window, &client);
    HDC windowDc = GetDC(m_window);
    m_picture = CreateCompatibleDC(windowDc);
    // The bitmap is made from the window's DC, since a new memory DC holds a monochrome bitmap and
    // would yield a monochrome picture.
    m_pictureBitmap = client.right > 0 && client.bottom > 0
                          ? CreateCompatibleBitmap(windowDc, client.right, client.bottom)
                          : nullptr;
    if (m_picture != nullptr && m_pictureBitmap != nullptr)
        SelectObject(m_picture, m_pictureBitmap);
    ReleaseDC(m_window, windowDc);
    FillCell(client, kWhite);
    for (int i = 0; i < kIndicatorCells; ++i) {
        std::u16string library;
        UINT id = 0;
        // A cell whose control cannot be found keeps this empty rectangle, and Refresh skips it.
        m_cells[i] = RECT{};
        if (!GetLayoutResourceId(m_data, kCellElements[i], "Resource", library, id)) continue;
        HWND cell = GetDlgItem(m_dialog, static_cast<int>(id));
        if (cell == nullptr || m_window == nullptr) continue;
        RECT rect{};
        GetWindowRect(cell, &rect);
        // The two corners are converted from screen coordinates to the picture window's client
        // area, which is the coordinate system of the off-screen picture as well.
        MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&rect), 2);
        m_cells[i] = rect;
    }
    m_located = true;
    return CBitmapCtrl::OnActivate(message);
}

int CBitmapCtrl_Indicator::Refresh(CMsgInfo&) {
    COLORREF colours[kIndicatorCells];
    CellColours(DataReader(m_data), colours);
    for (int i = 0; i < kIndicatorCells; ++i)
        if (m_cells[i].right > m_cells[i].left) FillCell(m_cells[i], colours[i]);
    // Refresh can run many times, but the window is to be subclassed only once.
    if (!m_subclassed) {
        SubclassWindow();
        m_subclassed = true;
    }
    ApplyState();
    // This only marks the window as needing paint; the new cells reach the screen when OnPaint
    // runs.
    if (m_window != nullptr) RedrawWindow(m_window, nullptr, nullptr, RDW_INVALIDATE);
    return 1;
}

LRESULT CBitmapCtrl_Indicator::OnPaint() {
    // BeginPaint and EndPaint run even when there is no picture: BeginPaint validates the update
    // region, and without that Windows would keep sending paint messages.
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_window, &paint);
    if (dc != nullptr && m_picture != nullptr)
        BitBlt(dc, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right - paint.rcPaint.left,
               paint.rcPaint.bottom - paint.rcPaint.top, m_picture, paint.rcPaint.left,
               paint.rcPaint.top, SRCCOPY);
    EndPaint(m_window, &paint);
    return 1;
}

// ---- Density spin boxes -----------------------------------------------------------------

std::u16string DensityRangeTitle(const std::u16string& displayName) {
    std::u16string title = RemoveMnemonicMarks(displayName);
    const size_t line = title.find(u'\n');
    if (line != std::u16string::npos) title.erase(line);
    size_t start = 0;
    while (start < title.size() && (title[start] == u' ' || title[start] == u'\t')) ++start;
    title.erase(0, start);
    const size_t placeholder = title.find(u"%s");
    if (placeholder != std::u16string::npos) title.erase(placeholder);
    return title;
}

void CSpinEditBox_Density::ShowInputError() {
    LONG maximum = 0;
    LONG minimum = 0;
    // GetRange takes the maximum first, while the message below takes the minimum first. Both are
    // LONG, so a swap would compile unnoticed.
    GetRange(maximum, minimum);
    CCstMessage_01 message(m_data, MessageContext(), m_dialog);
    message.ShowEx(DensityRangeTitle(m_dspInfo ? m_dspInfo->GetDisplayName() : std::u16string()),
                   FormatValue(minimum), FormatValue(maximum));
}

}  // namespace Zqpf
