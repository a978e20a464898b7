// The dialog-template record: the resource (type RT_DIALOG) that kelres
// writes from a DIALOG statement and the dialog manager reads.  It is only
// ever read as data, and every length is checked before it is read.
//
// All numbers are little-endian.
//
//   0  4 bytes  magic "ZDLG"
//   4  u16      version, 1
//   6  u16      number of items
//   8  u32      style (WS_*, DS_*)
//  12  u32      extended style
//  16  i16 x4   rectangle in dialog units: x, y, width, height
//  24  u16      font size in points (0: the default dialog font)
//  26  text     font face
//      text     caption
//      text     layout name (may be empty)
//   then each item:
//      text     class name (not empty)
//      u32      control id
//      text     text (a literal, or a number: a string of the module, or the
//               picture of an SS_ICON, SS_BITMAP, BS_ICON or BS_BITMAP item)
//      u32      style
//      u32      extended style
//      i16 x4   rectangle in dialog units
//      text     layout name (may be empty)
//
//   text: u16 length in UTF-16 units, then the units; the length 0xFFFF
//         means a number instead: one u16 follows.
//
// The record must end right after its last item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pfdlg {

constexpr std::uint16_t kVersion = 1;
constexpr std::uint16_t kNumberMark = 0xFFFF;

struct TextField {
    std::u16string text;
    bool isNumber = false;
    std::uint16_t number = 0;
};

struct Item {
    std::u16string className;
    std::uint32_t id = 0;
    TextField text;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::u16string name;
};

struct Template {
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::uint16_t points = 0;
    std::u16string face;
    TextField caption;
    std::u16string name;
    std::vector<Item> items;
};

// False, with the reason, for a template that cannot be written (too many
// items, a text too long, an empty class name).
bool WriteTemplate(const Template& dialog, std::vector<std::uint8_t>& out,
                   std::string* reason = nullptr);
// False, with the reason (naming the item and the field), for any length or
// count that does not fit the record.
bool ReadTemplate(const std::uint8_t* data, std::size_t size, Template& dialog,
                  std::string* reason = nullptr);

}  // namespace pfdlg
