// The value of a FEATURE=OPTION argument against the limits the printer's
// description sets, before anything is changed: `set` and `check` refuse
// what the feature cannot hold instead of letting the driver store a value
// clamped, cut or read as 0.  They also refuse a feature that no settings
// store keeps, whose change would last only as long as the process.
#pragma once

#include <string>
#include <vector>

#include "command.h"
#include "framework/constraint/cst_handler.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "host_layout_handler.h"

namespace kelhost {

// 0 when the option is within the feature's limits (or the feature is the
// core driver's, which checks its own), else the exit code of the failure
// reported through `ctx`, naming the feature and the limit.
int CheckChangeValue(Context& ctx, Zqpf::CDeviceModelMgr& manager, const FeatureChange& change);

// Why a change of the feature would not last, or empty when one of the
// settings stores (or the core driver, for a feature it maps) keeps it: a
// sheet's working state ("TEMPORARY") lives only while its sheet is open,
// an action ("NODATA") holds no value at all.  The text says where the
// feature can be used instead.
std::string WhyNotKept(Zqpf::CDeviceModelMgr& manager, const std::string& feature, bool ps);

// 0 when the feature's change can be kept, else exit code 2 after the
// refusal was reported through `ctx`.
int CheckChangeKept(Context& ctx, Zqpf::CDeviceModelMgr& manager, const FeatureChange& change,
                    bool ps);

// Why the printer's rules dim out or hide the feature (`state`, from the
// handler's refreshed feature states): the present settings the rules name
// for it ("DuplexOption=False"), as the constraint engine answers them;
// empty when no rule group names any.
std::string FeatureStateCauses(Zqpf::ICstHandler& handler, const std::string& feature, LONG state);

// The refusal of a change to a feature the rules dim out or hide: such a
// feature's control cannot be used, so no option can be set, its present
// one included.  The text names the feature, the state and its causes.
std::string FeatureStateRefusal(Zqpf::ICstHandler& handler, const std::string& feature,
                                const std::string& shownOption, LONG state);

// 0 when the feature of `change`, and its option, are neither dimmed out
// nor hidden by the printer's rules as they stand (their states refreshed first, so that
// earlier changes count), else exit code 2 after the refusal, ending with
// `ending`, was reported through `ctx`.
int CheckChangeNotDimmed(Context& ctx, Zqpf::ICstHandler& handler, const FeatureChange& change,
                         const std::string& ending);

// True when the two options are one value of the feature: the same text,
// or the same number for a whole-number feature (" 300" and "300").
bool SameOption(Zqpf::CDeviceModelMgr& manager, const std::string& feature, const std::string& a,
                const std::string& b);

// A value read back after a change that is not the one made: "FEATURE=
// OPTION did not take (the printer's settings hold VALUE)", one a change,
// secrets masked.  Empty when every change took.  The options compare as
// numbers for whole-number features (" 300" and "300" are one value).
struct ChangeNotTaken {
    std::string feature;
    std::string message;
};
std::vector<ChangeNotTaken> ChangesNotTaken(Zqpf::CDeviceModelMgr& manager,
                                            const std::vector<FeatureChange>& changes);

}  // namespace kelhost
