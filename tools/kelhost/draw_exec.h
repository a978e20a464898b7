// Plays a parsed drawing script on a device context as an application
// would: pens and brushes made and selected, figures, paths, clips, saved
// states, transforms and bitmaps, one page after another.
#pragma once

#include <memory>
#include <string>

#include "draw_script.h"
#include "platform/gdi_print.h"

namespace kelhost::script {

// Draws the document's calls on `dc`, beginning and ending its pages
// (StartPage / EndPage) but not the document.  False with "line N: what
// failed" in `error` at the first call the device context refuses; the
// caller then aborts the document.
bool Play(HDC dc, const Document& doc, std::string* error);

// The same one call at a time, for a document read as it is played.
class ScriptPlayer {
  public:
    ScriptPlayer(HDC dc, std::string* error);
    ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;
    bool One(const Call& call);
    // Ends the last page.
    bool Finish();

  private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kelhost::script
