// The poster check: whether the zoomed document still fills the chosen
// poster tiling.  It warns when the document does not fit on the tiles and
// when it would fit on a column and a row fewer; it changes no setting.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"
#include "platform/window.h"

namespace Zqpf {

class IDataMgr;

enum PosterFit : int {
    kPosterNothingToReport = 1,
    kPosterCannotTell = 2,
    kPosterDoesNotFit = 3,
    kPosterFitsOnFewer = 4,
};

// The tiling packed in a poster mode's first "*DdmMap:" value: columns in
// bits 8 to 15, rows in bits 0 to 7 (hexadecimal after "0x", else decimal).
// False for a value that is no number.
bool DecodePosterTiling(const std::string& value, unsigned* columns, unsigned* rows);

// The fit of a document of printable size (w1, l1) zoomed by `zoom` per cent
// onto output sheets of printable size (w2, l2) in the tiling.  The
// one-column, two-row tiling turns the output sheets.  Sizes above 0.
PosterFit EvaluatePosterFit(unsigned columns, unsigned rows, long long w1, long long l1,
                            long long w2, long long l2, unsigned long long zoom);

class CCstPosterChecker {
  public:
    CCstPosterChecker(IDataMgr* data, HWND parent) : m_data(data), m_parent(parent) {}
    ~CCstPosterChecker() = default;

    // Records the settings the check needs, `option` standing for `feature`
    // ("DocProp", "OPEN" marks the opening of the document properties).
    // False when one of them cannot be read; true at once for a driver other
    // than the page-description one.
    bool Init(const std::string& feature, const std::string& option);
    PosterFit Evaluate();
    // Evaluates and shows the warning that belongs to the result.
    void Check(const std::string& feature, const std::string& option);

  private:
    const std::string* Recorded(const char* feature) const;

    IDataMgr* m_data;
    bool m_opening = false;
    std::vector<std::pair<std::string, std::string>> m_records;
    std::vector<size_t> m_pending;
    HWND m_parent;
};

}  // namespace Zqpf
