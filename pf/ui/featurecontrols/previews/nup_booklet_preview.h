// The preview picture of the page-layout choices: one prepared bitmap of
// the resource library for the current combination of page layout (N-up,
// booklet, poster), colour, orientation, image order, binding, finishing,
// outlines and rotation.  The settings compose a key of letters; two
// tables map the keys to bitmap numbers, and a fixed array serves booklets
// that are also 2-, 4-, 6- or 8-up.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "ui/controls/ctrl_bitmap.h"

namespace Zqpf {

// Reads a setting's current option; false when it cannot be read.
using PictureSettingReader = std::function<bool(const std::string& feature, std::string& value)>;

// The pictures of the fold and the fold-and-staple choice while the booklet
// creation dialog is open without a booklet layout.
constexpr LONG kNupBookletFoldBitmap = 40284;
constexpr LONG kNupBookletFoldStapleBitmap = 40285;

class CBitmapCtrl_NupBooklet : public CBitmapCtrl {
  public:
    using Table = std::map<std::string, LONG>;

    CBitmapCtrl_NupBooklet(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                           const std::string& name);
    ~CBitmapCtrl_NupBooklet() override;

    LONG GetBitmapID() override;

    // The bitmap for the settings `read` gives, or 0 for none.
    LONG ChooseBitmapID(const PictureSettingReader& read) const;

    const Table& GetMainTable() const { return *m_main; }
    const Table& GetPosterTable() const { return *m_poster; }

    // The key letters of each layout for the settings `read` gives.
    static std::string BookletKey(const PictureSettingReader& read);
    static std::string NupKey(const PictureSettingReader& read);
    static std::string PosterKey(const PictureSettingReader& read);
    // The fixed picture of a booklet that is also 2-, 4-, 6- or 8-up (0 for
    // the combinations that have none).
    static LONG BookletNupBitmap(const PictureSettingReader& read);

  private:
    std::unique_ptr<Table> m_main;
    std::unique_ptr<Table> m_poster;
};

}  // namespace Zqpf
