// The refresh of the feature states evaluates only the groups whose option
// reads answer differently since the last refresh.  Over generated models
// and random changes its states must equal, entry for entry and in order,
// those of a full collection over every group.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fake_manager.h"
#include "framework/constraint/cst_dmm.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/cst_info.h"

namespace {

using namespace Zqpf;

struct State {
    std::string feature;
    LONG action;
    bool operator==(const State&) const = default;
};

std::vector<State> StatesOf(const CCstFeaturesInfo& info) {
    std::vector<State> out;
    for (const CFeatureEntry& e : info.GetList()) out.push_back({e.feature, e.action});
    return out;
}

std::vector<State> FullCollection(CCstHandler& handler) {
    CCstFeaturesInfo all;
    handler.CollectConstrainedFeatures(nullptr, 0, &all);
    return StatesOf(all);
}

std::string Feature(int f) { return "F" + std::to_string(f); }
std::string Option(int o) { return "O" + std::to_string(o); }

// Features F0..F(n-1) with options O0..O3 (F0 also takes numbers and F1
// texts); F(n) and F(n+1) are named by rules but only join the model later.
class Model {
  public:
    Model(unsigned seed, int features) : m_random(seed), m_features(features) {}

    std::string Description(int groups) {
        const char* actions[] = {"CHANGE", "SILENTCHANGE", "NOTALLOW", "DIMOUT",
                                 "HIDE",   "SHOW",         "NORMAL"};
        std::string text;
        for (int g = 0; g < groups; ++g) {
            text += (Pick(5) == 0 ? "*ForcedConstraintsArray: G" : "*ConstraintsArray: G") +
                    std::to_string(g) + "\n{\n";
            const int rules = 1 + Pick(4);
            for (int r = 0; r < rules; ++r) {
                const std::string a = actions[Pick(7)];
                text += "    *Constraint: (" + Operand() + "," + a + ",NONE)\n";
            }
            // Most groups end in an operand-less rule, which is what gives a
            // feature its state.
            if (Pick(4) != 0) {
                text += "    *Constraint: (" + Feature(Pick(m_features + 2)) + "," +
                        actions[2 + Pick(4)] + ",NONE)\n";
            }
            text += "}\n";
        }
        return text;
    }

    void Fill(csttest::FakeManager& manager) {
        for (int f = 0; f < m_features; ++f) {
            manager.AddFeature(Feature(f), {"O0", "O1", "O2", "O3"}, Option(Pick(4)));
        }
        manager.SetFeatureAttribute(Feature(2), "*FactoryDefault:", {"O2"});
    }

    // One random change of a present option (an unlisted one at times).
    void Change(csttest::FakeManager& manager) {
        const int f = Pick(m_features);
        std::string option = Pick(8) == 0 ? "Other" : Option(Pick(4));
        if (f == 0 && Pick(2) == 0) option = std::to_string(Pick(10));
        if (f == 1 && Pick(2) == 0) option = std::string(static_cast<size_t>(Pick(12)), 'x');
        manager.SetCurrent(Feature(f), option);
    }

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

  private:
    std::string Operand() {
        const std::string f = Feature(Pick(m_features + 2));
        switch (Pick(9)) {
            case 0:
                return f + ".LIST(" + Option(Pick(4)) + "," + Option(Pick(4)) + ")";
            case 1:
                return f + ":" + Option(Pick(4));
            case 2:
                return f + ".!" + Option(Pick(4));
            case 3:
                return f + "&" + Option(Pick(4));
            case 4:
                return Feature(0) + "#>" + std::to_string(Pick(10));
            case 5:
                return Feature(1) + "$>=" + std::to_string(Pick(10));
            case 6:
                return Feature(2) + ".DEFAULT";
            case 7:
                return f + ".CURRENT";
            default:
                return f + "." + Option(Pick(4));
        }
    }

    std::mt19937 m_random;
    int m_features;
};

TEST(CstRefresh, TargetedRefreshAgreesWithAFullCollection) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        Model model(seed, 6 + static_cast<int>(seed % 5) * 4);
        csttest::DescriptionFixture fixture(model.Description(30 + static_cast<int>(seed) * 3));
        csttest::FakeManager manager;
        model.Fill(manager);
        CCstHandler handler(fixture.description(), &manager);
        for (int step = 0; step < 60; ++step) {
            const int changes = model.Pick(3);
            for (int c = 0; c < changes; ++c) model.Change(manager);
            // A feature that rules name joins the model half-way.
            if (step == 30) manager.AddFeature(Feature(40), {"O0", "O1"}, "O1");
            handler.RefreshFeatureStates();
            ASSERT_EQ(StatesOf(handler.GetFeatureStates()), FullCollection(handler))
                << "seed " << seed << " step " << step;
        }
    }
}

TEST(CstRefresh, OnlyGroupsReadingTheChangedFeatureAreEvaluated) {
    std::string text;
    for (int g = 0; g < 50; ++g) {
        const std::string n = std::to_string(g);
        text += "*ConstraintsArray: G" + n + "\n{\n    *Constraint: (S" + n +
                ",DIMOUT,NONE)\n    *Constraint: (C" + n + ".On)\n}\n";
    }
    csttest::DescriptionFixture fixture(text);
    csttest::FakeManager manager;
    for (int g = 0; g < 50; ++g) {
        manager.AddFeature("S" + std::to_string(g), {"Off", "On"}, "Off");
        manager.AddFeature("C" + std::to_string(g), {"Off", "On"}, "Off");
    }
    CCstHandler handler(fixture.description(), &manager);
    handler.RefreshFeatureStates();
    EXPECT_EQ(handler.GetFeatureState("S7"), 0);

    // Unchanged options: one read each to see so, no group evaluated.
    manager.optionReads = 0;
    handler.RefreshFeatureStates();
    EXPECT_EQ(manager.optionReads, 50);

    manager.SetCurrent("C7", "On");
    manager.optionReads = 0;
    handler.RefreshFeatureStates();
    EXPECT_EQ(manager.optionReads, 51);
    EXPECT_EQ(handler.GetFeatureState("S7"), kCstActionDimout);
    EXPECT_EQ(handler.GetFeatureState("S8"), 0);
    EXPECT_EQ(StatesOf(handler.GetFeatureStates()), FullCollection(handler));
}

// A group that read more than present options (an option list, a feature
// attribute) cannot be known unchanged from its option reads alone: every
// refresh evaluates it, so a change to what it read shows although no
// present option changed.
TEST(CstRefresh, GroupsReadingMoreThanOptionsFollowWhatTheyRead) {
    struct Case {
        const char* name;
        const char* operand;  // PaperSize stays at "Mine" throughout
        void (*change)(csttest::FakeManager&);
        LONG before;
        LONG after;
    };
    const Case cases[] = {
        {"the user's paper sizes grow", "PaperSize.USER_PAPERSIZE",
         [](csttest::FakeManager& m) { m.SetOptionList("PaperSize", 28, {"Mine"}); }, 0,
         kCstActionDimout},
        {"the factory default changes", "PaperSize.DEFAULT",
         [](csttest::FakeManager& m) {
             m.SetFeatureAttribute("PaperSize", "*FactoryDefault:", {"Mine"});
         },
         0, kCstActionDimout},
    };
    for (const Case& c : cases) {
        csttest::DescriptionFixture fixture(
            std::string("*ConstraintsArray: G\n{\n    *Constraint: (Staple,DIMOUT,NONE)\n"
                        "    *Constraint: (") +
            c.operand + ")\n}\n");
        csttest::FakeManager manager;
        manager.AddFeature("Staple", {"Off", "On"}, "Off");
        manager.AddFeature("PaperSize", {"A4", "Mine"}, "Mine");
        manager.SetOptionList("PaperSize", 28, {});
        manager.SetFeatureAttribute("PaperSize", "*FactoryDefault:", {"A4"});
        CCstHandler handler(fixture.description(), &manager);
        handler.RefreshFeatureStates();
        EXPECT_EQ(handler.GetFeatureState("Staple"), c.before) << c.name;
        c.change(manager);
        handler.RefreshFeatureStates();
        EXPECT_EQ(handler.GetFeatureState("Staple"), c.after) << c.name;
        EXPECT_EQ(StatesOf(handler.GetFeatureStates()), FullCollection(handler)) << c.name;
    }
}

// The full refresh's work, counted rather than timed, grows with the model
// alone: twice the groups and features cost exactly twice the groups
// evaluated, rules examined, conditions tested, reads, reads of the model
// and look-ups by text, and the feature list is enumerated once however
// many conditions name features the model lacks.
TEST(CstRefresh, FullRefreshWorkIsLinearInTheModel) {
    struct Run {
        CCstWork work;
        int optionReads;
        int enumerations;
    };
    auto refresh = [](int n) {
        std::string text;
        for (int g = 0; g < n; ++g) {
            const std::string i = std::to_string(g), next = std::to_string((g + 1) % n);
            text += "*ConstraintsArray: G" + i + "\n{\n    *Constraint: (S" + i +
                    ",DIMOUT,NONE)\n    *Constraint: (C" + i + ".On)\n    *Constraint: (C" + next +
                    ".LIST(Off,On))\n    *Constraint: (T" + i + ":On,NOTALLOW,NONE)\n";
            // Every fifth group also names a feature the model lacks.
            if (g % 5 == 0) text += "    *Constraint: (X" + i + ".On)\n";
            text += "}\n";
        }
        csttest::DescriptionFixture fixture(text);
        csttest::FakeManager manager;
        for (int g = 0; g < n; ++g) {
            const std::string i = std::to_string(g);
            manager.AddFeature("S" + i, {"Off", "On"}, "Off");
            manager.AddFeature("C" + i, {"Off", "On"}, g % 3 == 0 ? "Off" : "On");
            manager.AddFeature("T" + i, {"Off", "On"}, "Off");
        }
        CCstHandler handler(fixture.description(), &manager);
        handler.RefreshFeatureStates();
        // A full refresh of a handler that has made its slots, as the
        // benchmark's full refresh is.
        handler.ForgetFeatureStates();
        manager.optionReads = 0;
        manager.enumerations = 0;
        handler.RefreshFeatureStates();
        const Run run{handler.GetRefreshWork(), manager.optionReads, manager.enumerations};
        EXPECT_EQ(StatesOf(handler.GetFeatureStates()), FullCollection(handler)) << n;
        return run;
    };
    // Sizes that the patterns of 3 and 5 divide, so that each doubling
    // repeats the smaller model exactly.
    const Run small = refresh(150), large = refresh(300), larger = refresh(600);
    for (const auto& [a, b] : {std::pair{small, large}, std::pair{large, larger}}) {
        EXPECT_EQ(b.work.groups, 2 * a.work.groups);
        EXPECT_EQ(b.work.rules, 2 * a.work.rules);
        EXPECT_EQ(b.work.conditions, 2 * a.work.conditions);
        EXPECT_EQ(b.work.reads, 2 * a.work.reads);
        EXPECT_EQ(b.work.managerReads, 2 * a.work.managerReads - 1);  // one enumeration each
        EXPECT_EQ(b.work.lookups, 2 * a.work.lookups);
        EXPECT_EQ(b.optionReads, 2 * a.optionReads);
        EXPECT_EQ(b.enumerations, 1);
    }
    EXPECT_EQ(small.work.groups, 150u);
    EXPECT_GT(small.work.conditions, 0u);
}

TEST(CstRefresh, AnotherManagerStartsAfresh) {
    const char kText[] =
        "*ConstraintsArray: G\n{\n    *Constraint: (Staple,DIMOUT,NONE)\n"
        "    *Constraint: (Media.Label)\n}\n";
    csttest::DescriptionFixture fixture(kText);
    csttest::FakeManager plain, labels;
    plain.AddFeature("Staple", {"Off", "On"}, "Off");
    plain.AddFeature("Media", {"Plain", "Label"}, "Plain");
    labels.AddFeature("Staple", {"Off", "On"}, "Off");
    labels.AddFeature("Media", {"Plain", "Label"}, "Label");
    CCstHandler handler(fixture.description(), &plain);
    handler.RefreshFeatureStates();
    EXPECT_EQ(handler.GetFeatureState("Staple"), 0);
    handler.SetDeviceModelMgr(&labels);
    handler.RefreshFeatureStates();
    EXPECT_EQ(handler.GetFeatureState("Staple"), kCstActionDimout);
}

}  // namespace
