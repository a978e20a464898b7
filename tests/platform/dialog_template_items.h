// Dialog templates and resource libraries for the window manager's tests: a
// control of a class, id, text and style, laid out in a column by its id; a
// modal dialog's header; and a library of resources written to the driver
// folder and loaded as data.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dlgtemplate.h"
#include "platform/dialog.h"
#include "platform/library.h"
#include "platform/window.h"
#include "resfile.h"
#include "support/test_machine.h"

namespace dlgtest {

inline const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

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

// A modal dialog with a caption and a system menu, in the 8-point shell font.
inline pfdlg::Template ModalDialog(std::int16_t cx, std::int16_t cy, const char16_t* caption,
                                   const char16_t* name) {
    pfdlg::Template t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.cx = cx;
    t.cy = cy;
    t.points = 8;
    t.face = u"MS Shell Dlg";
    t.caption.text = caption;
    t.name = name;
    return t;
}

inline std::vector<std::uint8_t> Bytes(const pfdlg::Template& t) {
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(pfdlg::WriteTemplate(t, out));
    return out;
}

// Adds a resource of a type (5, a dialog, unless told) and number.
inline void AddResource(pfres::ResourceContent& content, std::uint16_t id,
                        std::vector<std::uint8_t> data, std::uint16_t type = 5) {
    pfres::ResourceItem r;
    r.type.number = type;
    r.name.number = id;
    r.data = std::move(data);
    content.resources.push_back(std::move(r));
}

// `content` written as the file `name` of the driver folder and loaded as
// data for as long as the object lives.
class ResourceLibrary {
  public:
    ResourceLibrary(const TestMachine& machine, const std::u16string& name,
                    const pfres::ResourceContent& content)
        : path_(kDriverFolder + name) {
        std::vector<std::uint8_t> file;
        EXPECT_TRUE(pfres::WriteResourceFile(content, file));
        EXPECT_TRUE(machine.WriteDriverFile(name, std::string(file.begin(), file.end())));
        module_ = LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        EXPECT_NE(module_, nullptr);
    }
    ~ResourceLibrary() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    ResourceLibrary(const ResourceLibrary&) = delete;
    ResourceLibrary& operator=(const ResourceLibrary&) = delete;
    HMODULE module() const { return module_; }
    const std::u16string& path() const { return path_; }

  private:
    std::u16string path_;
    HMODULE module_ = nullptr;
};

}  // namespace dlgtest
