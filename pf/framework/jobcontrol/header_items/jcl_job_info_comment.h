// The job summary a PostScript header carries near its end: a block of
// "@PJL COMMENT ZQJOBINFO" lines naming the language, job kind, copies,
// duplex, colour mode, pages per sheet, booklet division, staple and punch.
#pragma once

#include <string>

#include "framework/jobcontrol/header_items/jcl_item.h"

namespace Zqpf {

// Writes the block for PostScript only; nothing, not even the markers, for
// the other languages.
class CJclItem_PSJOBINFO : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override { return WriteJobInfoComment(output); }

    bool WriteJobInfoComment(std::string& output);
    // "@PJL COMMENT ZQJOBINFO key=value" with the line end.
    void WriteJobInfoLine(std::string& output, const std::string& key, const std::string& value);

  private:
    bool Read(const char* feature, std::string& option);
    void WriteCopies(std::string& output);
    void WriteDuplex(std::string& output);
    void WriteBooklet(std::string& output);
};

}  // namespace Zqpf
