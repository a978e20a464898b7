// The finishing summary of the paper tab: a read-only box of lines naming
// the staple, punch, folding, half-sheet Z-fold and collation settings in
// use, in that order (none for a fax job).  Focusing it opens the finishing
// menu, as the finishing button beside it does.
#pragma once

#include <string>

#include "ui/controls/ctrl_edit.h"

namespace Zqpf {

class CEditBox_FinishingSummary : public CEditBox_Summary {
  public:
    using CEditBox_Summary::CEditBox_Summary;

    int Refresh(CMsgInfo& message) override;
    std::string GetMenuName() override;

    // Each empties its line first and answers whether it made one.
    bool BuildStapleLine(std::u16string& line);
    bool BuildPunchLine(std::u16string& line);
    bool BuildFoldingLine(std::u16string& line);
    bool BuildZFoldLine(std::u16string& line);
    bool BuildCollateLine(std::u16string& line);

  private:
    // The feature's current option; false when it cannot be read.
    bool Read(const std::string& feature, std::string& option);
    // The translated display name of an option of the feature.
    std::u16string OptionName(const std::string& feature, const std::string& option);
    // A feature's display name, without access-key marks; empty when it
    // has none.
    std::u16string FeatureName(const std::string& feature);
    // Mixed-size printing is off ("EnableMixSizePrint" reads "False").
    bool MixedSizesOff();
    // The in-menu staple or punch line with its position feature.
    bool BuildPositionedLine(const std::string& feature, const std::string& none,
                             const std::string& positionFeature, std::u16string& line);
};

}  // namespace Zqpf
