// The engine view: all option reads of the constraint engine go through it.
// A thin layer over the device-model manager that also keeps the pending
// options of a check (options tentatively chosen while a change is
// examined), which every read but GetModelOptionString sees before the
// device model's own values.  It also carries the switch record of a traced
// check.  Results are HRESULT codes (S_OK for success) unless stated.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

class IDeviceModelMgr;
class CMacroSwitchMap;

// Features are numbered by the view the first time they are named (a
// slot), so that the reads of a refresh and what it records about them are
// reached by number instead of by hashing the feature's text each time.
constexpr uint32_t kNoFeatureSlot = UINT32_MAX;

// The option reads made through the view while a log is attached, with what
// each answered: a computation that made only these reads answers the same
// as long as they do.  Any other read (attributes, option and feature
// lists) marks the log as not replayable, since those answers are not kept.
class CCstReadLog {
  public:
    enum Kind : unsigned char { kOption, kOptionW, kModelOption, kKnown };
    struct Read {
        Kind kind = kOption;
        uint32_t slot = kNoFeatureSlot;  // the feature's slot in the view
        HRESULT result = S_OK;
        std::string option;   // kOption, kModelOption; "1" or "" for kKnown
        std::u16string wide;  // kOptionW
    };
    std::vector<Read> reads;
    bool otherReads = false;
};

// The work of the engine, counted where it is done: what a refresh costs is
// shown by these numbers rather than by a clock, and each grows with the
// rules and features evaluated, never with their product.
struct CCstWork {
    uint64_t groups = 0;        // rule groups evaluated
    uint64_t rules = 0;         // rules examined by a group
    uint64_t conditions = 0;    // conditions tested against a present option
    uint64_t reads = 0;         // option and feature reads through the view
    uint64_t managerReads = 0;  // of them, those the device-model manager answered
    uint64_t lookups = 0;       // look-ups by feature text (slots, kept states)
    bool operator==(const CCstWork&) const = default;
};

class CCstDMM {
  public:
    explicit CCstDMM(IDeviceModelMgr* manager) : m_manager(manager) {}
    CCstDMM(const CCstDMM&) = delete;
    CCstDMM& operator=(const CCstDMM&) = delete;

    virtual ~CCstDMM();
    // True for "PageOrder" and for every feature the manager enumerates.
    virtual bool IsFeatureKnown(const std::string& feature);
    // These six are forwarded unchanged to the manager.
    virtual HRESULT GetFeatureNameList(std::vector<std::string>& names);
    virtual HRESULT GetOptionNameVector(const std::string& feature, std::list<std::string>& names,
                                        DWORD selector);
    virtual HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                                      DWORD selector);
    virtual HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text);
    virtual HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                          std::vector<std::string>& values);
    virtual HRESULT GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                         const std::string& name, std::vector<std::string>& values);
    // Pending option first, then the manager.
    virtual HRESULT GetOptionW(const std::string& feature, std::u16string& option);
    virtual HRESULT GetOptionString(const std::string& feature, std::string& option);
    // The device model's option: pending options ignored.
    virtual HRESULT GetModelOptionString(const std::string& feature, std::string& option);
    // Record a pending option (replacing an earlier one of the feature).
    virtual HRESULT SetOptionW(const std::string& feature, const std::u16string& option);
    virtual HRESULT SetOptionInt(const std::string& feature, LONG value);
    virtual HRESULT SetOption(const std::string& feature, const std::string& option);
    virtual void ClearOption(const std::string& feature);
    virtual void ClearOptions();
    virtual const std::map<std::string, std::string>& GetPendingOptions() const {
        return m_pending;
    }
    virtual IDeviceModelMgr* GetDeviceModelMgr() const { return m_manager; }
    // Takes another manager and drops all pending options.
    virtual void Reset(IDeviceModelMgr* manager);
    // The switch record of a traced check, or null; not owned.
    virtual void SetSwitchMap(CMacroSwitchMap* map) { m_switchMap = map; }
    virtual CMacroSwitchMap* GetSwitchMap() const { return m_switchMap; }
    // Records every read until detached (null); not owned.
    void SetReadLog(CCstReadLog* log) { m_log = log; }
    // Makes the read again (not logged); true when it answers otherwise
    // than `read` holds, which then takes the new answer.  Two failures
    // with the same code answer alike.
    bool Reread(CCstReadLog::Read& read);
    // While set, the device model is known not to change (a refresh of the
    // feature states reads it and writes nothing): each feature's option
    // and whether the model knows it are asked of the manager once and then
    // answered from memory.  Pending options are seen as always.  Clearing
    // it forgets the answers.
    void SetSteadyModel(bool steady);

    // The feature's slot, made on first use; slots last as long as the view.
    uint32_t FeatureSlot(const std::string& feature);
    const std::string& SlotFeature(uint32_t slot) const { return m_slotNames[slot]; }
    size_t SlotCount() const { return m_slotNames.size(); }
    // The reads above for a feature known by its slot.
    HRESULT GetOptionStringAt(uint32_t slot, std::string& option);
    HRESULT GetOptionWAt(uint32_t slot, std::u16string& option);
    bool IsFeatureKnownAt(uint32_t slot);
    CCstWork& Work() { return m_work; }

  private:
    HRESULT ModelOptionAt(uint32_t slot, std::string& option);
    void Log(CCstReadLog::Kind kind, uint32_t slot, HRESULT result, const std::string& option,
             const std::u16string& wide);
    void LogOther() {
        if (m_log != nullptr) m_log->otherReads = true;
    }

    // The manager's answers kept while the model is steady, per slot; an
    // answer counts only when its stamp is the present steady period's.  The
    // wide answers, which few rules ask for, are kept apart, so that the
    // answers a refresh reads for every feature lie close together.
    struct Kept {
        uint32_t optionStamp = 0, knownStamp = 0;
        HRESULT result = S_OK;
        bool known = false;
        std::string option;
    };
    struct KeptWide {
        uint32_t stamp = 0;
        HRESULT result = S_OK;
        std::u16string option;
    };
    bool m_steady = false;
    uint32_t m_period = 1;
    std::vector<Kept> m_kept;
    std::vector<KeptWide> m_keptWide;
    // The features the manager enumerates, gathered once per steady period
    // at the first question whether one is known.
    std::unordered_set<std::string_view> m_knownFeatures;
    uint32_t m_knownPeriod = 0;
    std::unordered_map<std::string, uint32_t> m_slots;
    std::vector<std::string> m_slotNames;
    CCstWork m_work;

    IDeviceModelMgr* m_manager = nullptr;
    std::map<std::string, std::string> m_pending;
    CMacroSwitchMap* m_switchMap = nullptr;
    CCstReadLog* m_log = nullptr;
};

}  // namespace Zqpf
