// Dialog-template items for the window manager's tests: a control of a
// class, id, text and style, laid out in a column by its id.
#pragma once

#include <cstdint>

#include "dlgtemplate.h"
#include "platform/window.h"

namespace dlgtest {

inline pfdlg::Item Item(const char16_t* cls, std::uint32_t id, const char16_t* text,
                        std::uint32_t style, const char16_t* name = u"") {
    pfdlg::Item item;
    item.className = cls;
    item.id = id;
    item.text.text = text;
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = 10;
    item.y = static_cast<std::int16_t>(10 + 14 * (id % 16));
    item.cx = 60;
    item.cy = 12;
    item.name = name;
    return item;
}

}  // namespace dlgtest
