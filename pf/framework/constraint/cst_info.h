// The result records of the constraint engine: which features and which
// options of one feature are constrained and by which action, why one
// proposed change is constrained, and the final set of changes that
// resolving a change needs.  They are plain holders: the rules and the
// handler fill them, the user interface and the messages read them.  The
// caller creates a record (as a rule a local object), passes it by pointer
// and destroys it; each record owns its entries.
//
// Keywords are compared byte for byte and case-sensitively.  An action is a
// rule action number: 0 for none, 1 to 4 resolve a conflict by changing
// other settings, 5 and above (NOTALLOW on) refuse or only change how a
// setting is shown.  Every list keeps insertion order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

// The first action number that refuses a change (or only changes how it is
// shown) instead of resolving it.
constexpr LONG kFirstRefusingAction = 5;

struct CFeatureEntry {
    std::string feature;
    LONG action = 0;
};

struct COptionEntry {
    std::string option;
    LONG action = 0;
    // The message name of the rule that set the action; may be empty.
    std::string messageName;
};

struct CFeatureOptionEntry {
    std::string feature;
    std::string option;
    LONG action = 0;
};

// The position of the first entry of each keyword of a long list, so that
// records of thousands of entries are not searched entry by entry; short
// lists are searched in order.
class CCstKeywordIndex {
  public:
    static constexpr size_t kIndexedSize = 16;

    // The first entry of `list` (of which the first `count` are searched)
    // whose `field` equals `key`.
    template <typename Entry>
    const Entry* Find(const std::vector<Entry>& list, size_t count, const std::string& key,
                      std::string Entry::*field) const {
        if (m_built) {
            if (m_count == 0) return nullptr;
            const size_t hash = Hash(key);
            const size_t mask = m_slots.size() - 1;
            for (size_t i = hash & mask;; i = (i + 1) & mask) {
                const Slot& slot = m_slots[i];
                if (slot.position == 0) return nullptr;
                const size_t at = slot.position - 1;
                if (slot.hash == hash && at < list.size() && list[at].*field == key)
                    return at < count ? &list[at] : nullptr;
            }
        }
        for (size_t i = 0; i < count && i < list.size(); ++i)
            if (list[i].*field == key) return &list[i];
        return nullptr;
    }
    // Follows entries appended to `list` since the last call.
    template <typename Entry>
    void Update(const std::vector<Entry>& list, std::string Entry::*field) {
        if (!m_built) {
            if (list.size() < kIndexedSize) return;
            m_built = true;
            m_indexed = 0;
        }
        for (; m_indexed < list.size(); ++m_indexed) {
            const std::string& key = list[m_indexed].*field;
            if (Find(list, list.size(), key, field) != nullptr) continue;  // the first stays
            if (2 * (m_count + 1) > m_slots.size()) Grow();
            Place(Slot{Hash(key), m_indexed + 1});
            ++m_count;
        }
    }
    // Forgets every entry; the table's room is kept for the next list.
    void Clear() {
        std::fill(m_slots.begin(), m_slots.end(), Slot{});
        m_count = 0;
        m_built = false;
        m_indexed = 0;
    }

  private:
    // The entries are found through their positions in the list (from 1; 0
    // marks a free slot) rather than through copies of their keys: the
    // index is one array, and the list may move its entries as it grows.
    struct Slot {
        size_t hash = 0;
        size_t position = 0;
    };
    static size_t Hash(const std::string& key) { return std::hash<std::string>{}(key); }
    void Place(const Slot& slot) {
        const size_t mask = m_slots.size() - 1;
        size_t i = slot.hash & mask;
        while (m_slots[i].position != 0) i = (i + 1) & mask;
        m_slots[i] = slot;
    }
    void Grow() {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        for (const Slot& slot : old)
            if (slot.position != 0) Place(slot);
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
    size_t m_indexed = 0;
    bool m_built = false;
};

// At most one entry per feature keyword.
class CCstFeaturesInfo {
  public:
    CCstFeaturesInfo() = default;
    virtual ~CCstFeaturesInfo();

    virtual const std::vector<CFeatureEntry>& GetList() const { return m_list; }
    // Keeps the higher of the stored and the new action.
    virtual void Add(const std::string& feature, LONG action);
    // As Add, for a feature the engine view also knows by its slot.
    virtual void AddAt(uint32_t slot, const std::string& feature, LONG action) {
        (void)slot;
        Add(feature, action);
    }
    // Folds `other` in: a stored refusing action is never replaced by a
    // resolving one; otherwise the incoming action wins.  Keywords this
    // record lacked are appended after the pass, in the other's order.
    virtual void Merge(const CCstFeaturesInfo& other);
    virtual void Clear();
    // The first entry of the feature; null when there is none.
    const CFeatureEntry* Find(const std::string& feature) const;

  private:
    std::vector<CFeatureEntry> m_list;
    CCstKeywordIndex m_index;
};

// The constrained options of one feature; at most one entry per option.
class CCstOptionsInfo {
  public:
    CCstOptionsInfo() = default;
    virtual ~CCstOptionsInfo();

    virtual const std::vector<COptionEntry>& GetList() const { return m_list; }
    // Keeps the higher action with its message name; on equal actions the
    // earlier message name stays.
    virtual void Add(const std::string& option, LONG action, const std::string& messageName);
    // As CCstFeaturesInfo::Merge; the message name travels with the action.
    virtual void Merge(const CCstOptionsInfo& other);

  private:
    std::vector<COptionEntry> m_list;
    CCstKeywordIndex m_index;
};

// Why one proposed (feature, option) change is constrained.
class CWhyCstInfo {
  public:
    CWhyCstInfo() = default;
    virtual ~CWhyCstInfo();

    // Empties the three lists, sets the level to 0, empties the message name.
    virtual void Clear();
    virtual const std::vector<CFeatureOptionEntry>& GetCauses() const { return m_causes; }
    virtual const std::vector<CFeatureOptionEntry>& GetSwitchCauses() const {
        return m_switchCauses;
    }
    virtual const std::vector<CFeatureOptionEntry>& GetSolutions() const { return m_solutions; }
    virtual LONG GetLevel() const { return m_level; }
    virtual const std::string& GetMessageName() const { return m_messageName; }
    virtual void SetLevel(LONG action) { m_level = action; }
    virtual void SetMessageName(const std::string& name) { m_messageName = name; }
    // The first cause of a feature stays, whatever its option and action.
    virtual void AddCause(const std::string& feature, const std::string& option, LONG action);
    // Both append without any check: duplicates remain.
    virtual void AddSwitchCause(const std::string& feature, const std::string& value, LONG action);
    virtual void AddSolution(const std::string& feature, const std::string& option, LONG action);

  private:
    // The highest action of the rules that fired.
    LONG m_level = 0;
    std::vector<CFeatureOptionEntry> m_causes;
    std::vector<CFeatureOptionEntry> m_solutions;
    // The message name of the last rule that fired.
    std::string m_messageName;
    std::vector<CFeatureOptionEntry> m_switchCauses;
};

// The options to set so that a proposed change holds: at most one entry per
// feature, each with action 0.
class CFinalSolutionsInfo {
  public:
    CFinalSolutionsInfo() = default;
    virtual ~CFinalSolutionsInfo();

    virtual const std::vector<CFeatureOptionEntry>& GetList() const { return m_solutions; }
    // Both keywords must be equal.
    virtual bool Contains(const std::string& feature, const std::string& option) const;
    // Replaces the option of a listed feature in place, else appends.
    virtual void SetSolution(const std::string& feature, const std::string& option);
    // Empties the list; the flags keep their values.
    virtual void Clear();
    virtual void SetWarning(bool flag) { m_warning = flag; }
    virtual bool IsWarning() const { return m_warning; }
    virtual bool IsInstallableOption() const { return m_installableOption; }
    virtual void SetInstallableOption(bool flag) { m_installableOption = flag; }

  private:
    std::vector<CFeatureOptionEntry> m_solutions;
    // A required solution would change a feature that driver customisation
    // locks: the change is refused with a warning.
    bool m_warning = false;
    // One of those locked features is an installable option (selects the
    // other warning message).
    bool m_installableOption = false;

  public:
    // The proposed paper size was replaced by a single substitute: the
    // callers apply the solutions although the check reports failure.
    // Read and written directly by the handler and its callers.
    bool PaperSizeSubstituted = false;
};

}  // namespace Zqpf
