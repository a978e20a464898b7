// The restore-defaults command's passes: a reset whose constraints move a
// collected feature off its default gets a second pass, never a third.

#include "ui/tabs/ui_command_default.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Zqpf;
using Features = std::vector<std::string>;

class ScriptedDefault : public CUICmd_Default {
  public:
    ScriptedDefault(std::vector<Features> changed, const std::string& display)
        : CUICmd_Default(nullptr, 1, display), changed_(std::move(changed)) {}

    void CollectFeatures(Features& features) override { features = {"A", "B", "C"}; }
    LONG CollectChangedFeatures(const Features& features, Features& changed) override {
        EXPECT_EQ(features, (Features{"A", "B", "C"}));
        if (asked_ < changed_.size()) changed = changed_[asked_];
        ++asked_;
        return static_cast<LONG>(changed.size());
    }
    void ResetFeatures(const Features& features, bool withConstraints) override {
        EXPECT_TRUE(withConstraints);
        resets.push_back(features);
    }

    std::vector<Features> resets;
    size_t asked_ = 0;

  private:
    std::vector<Features> changed_;
};

TEST(DefaultsCommand, ResetsInAtMostTwoPasses) {
    const std::string display = "TAB_T013_Basic";
    struct Case {
        std::vector<Features> changedPerPass;
        std::vector<Features> resets;
        size_t asked;
    } cases[] = {
        // Everything at its default: one look, nothing reset.
        {{{}}, {}, 1},
        // The first reset settles it: the second look finds nothing.
        {{{"A"}, {}}, {{"A"}}, 2},
        // The first reset moved B off its default: a second pass; a third
        // conflict is left as it is.
        {{{"A"}, {"B"}, {"A"}}, {{"A"}, {"B"}}, 2},
    };
    for (const Case& c : cases) {
        ScriptedDefault command(c.changedPerPass, display);
        EXPECT_EQ(command.Execute(), 1);
        EXPECT_EQ(command.resets, c.resets);
        EXPECT_EQ(command.asked_, c.asked);
    }
}

}  // namespace
