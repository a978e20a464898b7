// A sheet over the sample whose first page hosts controls made by a control
// factory over the sample's data: what the factory-table tests run in.
#pragma once

#include <functional>

#include "ui/controls/ctr_creator.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/sheet_support.h"

namespace creatortest {

// An identifier and the class the factory makes for it.
struct ClassRow {
    const char* id;
    const char* cls;
};

class CreatorSheet : public sheettest::SheetFixture {
  protected:
    // Runs `body` with a factory over the sample's data, inside its sheet.
    void WithCreator(const std::function<void(Zqpf::CCtrCreator&, HWND)>& body) {
        pfui::Queue("creator", [&, this] {
            HWND page = pfui::SheetPage(pfui::CurrentSheet(), 0);
            Zqpf::CSystemUIInfo info(nullptr, &param_, nullptr, 1);
            Zqpf::CCtrCreator creator(&info, &Object()->GetDataMgr());
            body(creator, page);
            pfui::SheetCancel();
        });
        RunSheet();
    }
};

}  // namespace creatortest
