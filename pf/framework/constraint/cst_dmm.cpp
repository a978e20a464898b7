/*
 * Answers option and feature reads by laying pending options over the device-model manager,
 * keeping its answers while the model is steady and recording reads into an attached log. With no
 * steady model and no log, a read by feature name goes straight to the pending table or the
 * manager. Otherwise the name becomes a slot number, under which answers are kept and logged. Kept
 * answers carry the number of the period they were taken in, so changing the steady state or the
 * manager outdates them all by moving that number on. Setting an option touches the pending table
 * only and never the manager.
 */
#include "framework/constraint/cst_dmm.h"

#include <cstring>
#include <utility>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"

namespace Zqpf {

CCstDMM::~CCstDMM() { m_pending.clear(); }

namespace {

// Detaches the log for the span of one read, so that a read made of other
// reads is logged once, as itself.
class LogPause {
  public:
    // Holds a reference to the view's log pointer, not a copy, because the destructor must put the
    // log back into the view itself. Nested pauses unwind correctly: an inner one saves and
    // restores null, the outermost restores the real log.
    explicit LogPause(CCstReadLog*& log) : m_slot(log), m_saved(log) { log = nullptr; }
    ~LogPause() { m_slot = m_saved; }
    LogPause(const LogPause&) = delete;
    LogPause& operator=(const LogPause&) = delete;
    CCstReadLog* saved() const { return m_saved; }

  private:
    CCstReadLog*& m_slot;
    CCstReadLog* m_saved;
};

}  // namespace

void CCstDMM::Log(CCstReadLog::Kind kind, uint32_t slot, HRESULT result, const std::string& option,
                  const std::u16string& wide) {
    if (m_log == nullptr) return;
    CCstReadLog::Read& read = m_log->reads.emplace_back();
    read.kind = kind;
    read.slot = slot;
    read.result = result;
    read.option = option;
    read.wide = wide;
}

// Starts a new period both when steadiness is set and when it is cleared. Pending options are left
// alone, since reads consult them before any kept answer.
void CCstDMM::SetSteadyModel(bool steady) {
    m_steady = steady;
    // A new period: every kept answer is stale at once, without a pass over
    // them and without giving back their room.
    if (++m_period == 0) {
        // Stamp 0 means "not kept", so the period number must never be 0. When the counter wraps
        // from 4294967295 to 0, the stamps are wiped and counting restarts at 1; otherwise an
        // answer from a much older period could match again.
        for (Kept& kept : m_kept) kept.optionStamp = kept.knownStamp = 0;
        for (KeptWide& kept : m_keptWide) kept.stamp = 0;
        m_knownPeriod = 0;
        m_period = 1;
    }
}

// Slots are dense indexes in order of first naming: the third distinct feature gets slot 2. The
// names and both kept lists must grow together, as all three are indexed by the same slot. Growing
// them can move their elements, so a reference into them must not be held across a call that may
// add a feature.
uint32_t CCstDMM::FeatureSlot(const std::string& feature) {
    ++m_work.lookups;
    const auto [it, inserted] =
        m_slots.try_emplace(feature, static_cast<uint32_t>(m_slotNames.size()));
    if (inserted) {
        m_slotNames.push_back(feature);
        m_kept.emplace_back();
        m_keptWide.emplace_back();
    }
    return it->second;
}

bool CCstDMM::IsFeatureKnown(const std::string& feature) {
    // Nothing could be kept or logged here, so the manager's list is simply scanned and no slot is
    // made for the feature.
    if (!m_steady && m_log == nullptr) {
        ++m_work.reads;
        if (feature == "PageOrder") return true;
        if (m_manager == nullptr) return false;
        ++m_work.managerReads;
        const char* const* features = nullptr;
        DWORD count = 0;
        if (m_manager->EnumFeatures(&features, &count) != S_OK || features == nullptr) return false;
        for (DWORD i = 0; i < count; ++i) {
            if (features[i] != nullptr && feature == features[i]) return true;
        }
        return false;
    }
    return IsFeatureKnownAt(FeatureSlot(feature));
}

// Recomputes the answer unless it was taken in the present steady period. Outside one the stamp is
// set to 0, so the next call asks again.
bool CCstDMM::IsFeatureKnownAt(uint32_t slot) {
    ++m_work.reads;
    Kept& kept = m_kept[slot];
    if (!m_steady || kept.knownStamp != m_period) {
        const std::string& feature = m_slotNames[slot];
        bool known = feature == "PageOrder";
        if (!known && m_manager != nullptr) {
            LogPause pause(m_log);
            if (!m_steady || m_knownPeriod != m_period) {
                // Asked once per steady period: the manager's list as a set,
                // so that each later question is one look-up rather than a
                // pass over every feature.
                ++m_work.managerReads;
                // The set holds views into the manager's own strings, not copies. It must
                // therefore be refilled before use whenever the period has changed, as those
                // strings may no longer exist.
                m_knownFeatures.clear();
                const char* const* features = nullptr;
                DWORD count = 0;
                if (m_manager->EnumFeatures(&features, &count) == S_OK && features != nullptr) {
                    for (DWORD i = 0; i < count; ++i) {
                        if (features[i] != nullptr) m_knownFeatures.emplace(features[i]);
                    }
                }
                // Marked as gathered even if the enumeration failed: the empty set then stands for
                // the rest of the steady period, and every feature but "PageOrder" is unknown.
                // Outside a steady period the 0 forces a new enumeration each time.
                m_knownPeriod = m_steady ? m_period : 0;
            }
            ++m_work.lookups;
            known = m_knownFeatures.count(feature) != 0;
        }
        kept.known = known;
        kept.knownStamp = m_steady ? m_period : 0;
    }
    Log(CCstReadLog::kKnown, slot, S_OK, kept.known ? "1" : "", {});
    return kept.known;
}

// This and the next five mark an attached log before forwarding, so a rule group that used such a
// read is evaluated on every refresh. Without a manager they return E_FAIL and leave the output
// untouched.
HRESULT CCstDMM::GetFeatureNameList(std::vector<std::string>& names) {
    LogOther();
    return m_manager != nullptr ? m_manager->GetFeatureNameList(names) : E_FAIL;
}

HRESULT CCstDMM::GetOptionNameVector(const std::string& feature, std::list<std::string>& names,
                                     DWORD selector) {
    LogOther();
    return m_manager != nullptr ? m_manager->GetOptionNameVector(feature, names, selector) : E_FAIL;
}

HRESULT CCstDMM::GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                                   DWORD selector) {
    LogOther();
    return m_manager != nullptr ? m_manager->GetOptionNameList(feature, names, selector) : E_FAIL;
}

HRESULT CCstDMM::GetGlobalAttributeString(const std::string& keyword, std::string& text) {
    LogOther();
    return m_manager != nullptr ? m_manager->GetGlobalAttributeString(keyword, text) : E_FAIL;
}

HRESULT CCstDMM::GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                       std::vector<std::string>& values) {
    LogOther();
    return m_manager != nullptr ? m_manager->GetFeatureDDAttribute(feature, name, values) : E_FAIL;
}

HRESULT CCstDMM::GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                      const std::string& name, std::vector<std::string>& values) {
    LogOther();
    return m_manager != nullptr ? m_manager->GetOptionDDAttribute(feature, option, name, values)
                                : E_FAIL;
}

HRESULT CCstDMM::GetOptionW(const std::string& feature, std::u16string& option) {
    if (!m_steady && m_log == nullptr) {
        ++m_work.reads;
        const auto pending = m_pending.find(feature);
        // The same conversion the manager applies to its own options.
        if (pending != m_pending.end()) {
            option = Utf8ToWide(pending->second);
            return S_OK;
        }
        if (m_manager == nullptr) return E_FAIL;
        ++m_work.managerReads;
        return m_manager->GetOptionW(feature, option);
    }
    return GetOptionWAt(FeatureSlot(feature), option);
}

// Pending text is converted on each call and never kept, so a pending option set or cleared within
// a steady period shows at once.
HRESULT CCstDMM::GetOptionWAt(uint32_t slot, std::u16string& option) {
    ++m_work.reads;
    const std::string& feature = m_slotNames[slot];
    HRESULT result = S_OK;
    const auto pending = m_pending.find(feature);
    if (pending != m_pending.end()) {
        option = Utf8ToWide(pending->second);
    } else {
        KeptWide& kept = m_keptWide[slot];
        if (m_steady && kept.stamp == m_period) {
            result = kept.result;
            option = kept.option;
        } else {
            LogPause pause(m_log);
            result = E_FAIL;
            if (m_manager != nullptr) {
                ++m_work.managerReads;
                result = m_manager->GetOptionW(feature, option);
            }
            if (m_steady) {
                kept.stamp = m_period;
                // A failure is kept like a success, so a feature the manager cannot answer is
                // asked for only once per period.
                kept.result = result;
                kept.option = option;
            }
        }
    }
    // Must stay outside the block above: while the pause lives the log pointer is null and the
    // read would go unrecorded.
    if (m_log != nullptr) Log(CCstReadLog::kOptionW, slot, result, {}, option);
    return result;
}

HRESULT CCstDMM::GetOptionString(const std::string& feature, std::string& option) {
    if (!m_steady && m_log == nullptr) {
        ++m_work.reads;
        const auto pending = m_pending.find(feature);
        if (pending != m_pending.end()) {
            option = pending->second;
            return S_OK;
        }
        if (m_manager == nullptr) return E_FAIL;
        ++m_work.managerReads;
        return m_manager->GetOptionString(feature, option);
    }
    return GetOptionStringAt(FeatureSlot(feature), option);
}

HRESULT CCstDMM::GetOptionStringAt(uint32_t slot, std::string& option) {
    ++m_work.reads;
    HRESULT result = S_OK;
    const auto pending = m_pending.find(m_slotNames[slot]);
    if (pending != m_pending.end()) {
        option = pending->second;
    } else {
        LogPause pause(m_log);
        result = ModelOptionAt(slot, option);
    }
    if (m_log != nullptr) Log(CCstReadLog::kOption, slot, result, option, {});
    return result;
}

// Logged as its own kind, because the answer can differ from GetOptionString: with "A3" pending
// over a model value of "A4", this one gives "A4".
HRESULT CCstDMM::GetModelOptionString(const std::string& feature, std::string& option) {
    if (!m_steady && m_log == nullptr) {
        ++m_work.reads;
        if (m_manager == nullptr) return E_FAIL;
        ++m_work.managerReads;
        return m_manager->GetOptionString(feature, option);
    }
    // Counted here since ModelOptionAt counts manager reads only; the other named reads leave the
    // counting to their slot variants.
    ++m_work.reads;
    const uint32_t slot = FeatureSlot(feature);
    HRESULT result = S_OK;
    {
        LogPause pause(m_log);
        result = ModelOptionAt(slot, option);
    }
    if (m_log != nullptr) Log(CCstReadLog::kModelOption, slot, result, option, {});
    return result;
}

// Shared by GetOptionString and GetModelOptionString, so in a steady period both together cost one
// manager read per feature. It neither looks at pending options nor logs; callers do both.
HRESULT CCstDMM::ModelOptionAt(uint32_t slot, std::string& option) {
    Kept& kept = m_kept[slot];
    if (m_steady && kept.optionStamp == m_period) {
        option = kept.option;
        return kept.result;
    }
    HRESULT result = E_FAIL;
    if (m_manager != nullptr) {
        ++m_work.managerReads;
        result = m_manager->GetOptionString(m_slotNames[slot], option);
    }
    if (m_steady) {
        kept.optionStamp = m_period;
        kept.result = result;
        kept.option = option;
    }
    return result;
}

// Repeats the read by the same route as the original, so pending options count for kOption and
// kOptionW but not for kModelOption. The handler relies on the new answer being stored: it rereads
// everything first, then evaluates the dependent groups against these records.
bool CCstDMM::Reread(CCstReadLog::Read& read) {
    LogPause pause(m_log);
    HRESULT result = S_OK;
    std::string option;
    std::u16string wide;
    switch (read.kind) {
        case CCstReadLog::kOption:
            result = GetOptionStringAt(read.slot, option);
            break;
        case CCstReadLog::kOptionW:
            result = GetOptionWAt(read.slot, wide);
            break;
        case CCstReadLog::kModelOption:
            result = ModelOptionAt(read.slot, option);
            break;
        case CCstReadLog::kKnown:
            option = IsFeatureKnownAt(read.slot) ? "1" : "";
            break;
    }
    // Text is compared only for successes, as a failed read's text means nothing. "A4" turning
    // into "A3" is a change, and so is S_OK turning into E_FAIL.
    const bool same =
        result == read.result && (FAILED(result) || (option == read.option && wide == read.wide));
    if (same) return false;
    read.result = result;
    read.option = std::move(option);
    read.wide = std::move(wide);
    return true;
}

// On a failed conversion an earlier pending option of the feature stays in place. Input that
// starts with a null character counts as empty text, not as a failure.
HRESULT CCstDMM::SetOptionW(const std::string& feature, const std::u16string& option) {
    std::string narrow = WideToUtf8(option);
    // Empty text from non-empty input is how the conversion reports failure.
    if (narrow.empty() && !option.empty() && option[0] != u'\0') return E_FAIL;
    return SetOption(feature, narrow);
}

HRESULT CCstDMM::SetOptionInt(const std::string& feature, LONG value) {
    return SetOption(feature, std::to_string(value));
}

// The option is not checked against the manager. Empty text is a pending option too: reads then
// answer "" with S_OK, and only ClearOption or ClearOptions lets the model's value show again.
HRESULT CCstDMM::SetOption(const std::string& feature, const std::string& option) {
    m_pending[feature] = option;
    return S_OK;
}

void CCstDMM::ClearOption(const std::string& feature) { m_pending.erase(feature); }

void CCstDMM::ClearOptions() { m_pending.clear(); }

// Slot numbers survive the change of manager, so slots held in logs still name the same features.
// With a null manager, options that are not pending read as E_FAIL.
void CCstDMM::Reset(IDeviceModelMgr* manager) {
    m_manager = manager;
    m_pending.clear();
    SetSteadyModel(m_steady);  // another model's answers are not kept
}

}  // namespace Zqpf
