/*
 * Stores what a constraint pass finds: states per feature or option, the causes and solutions of a
 * conflict, and the changes left to apply. The two state records pair a list in insertion order
 * with a keyword index that is updated after each append, so a change to one list must reach its
 * index too. Their Add and Merge resolve a repeated keyword differently. The other two records are
 * plain lists searched linearly, and each append decides for itself whether a feature may occur
 * twice.
 */
#include "framework/constraint/cst_info.h"

#include <algorithm>

namespace Zqpf {

namespace {

// The merge rule of both state records: a refusing action already stored
// is never replaced by a resolving one; otherwise the incoming entry wins.
// Keywords this record lacked are appended after the pass, in order (so a
// keyword the other holds twice arrives twice).
template <typename Entry>
void MergeEntries(std::vector<Entry>& mine, CCstKeywordIndex& index,
                  const std::vector<Entry>& other, std::string Entry::*key) {
    // Lookups stop at the old size, so they match entries held before the merge and not the ones
    // still waiting in `pending`.
    const size_t before = mine.size();
    std::vector<Entry> pending;
    for (const Entry& incoming : other) {
        Entry* stored = const_cast<Entry*>(index.Find(mine, before, incoming.*key, key));
        if (stored == nullptr) {
            pending.push_back(incoming);
            continue;
        }
        // Unlike Add, this does not keep the higher action: with R = kFirstRefusingAction, a
        // stored R+1 meeting an incoming R ends as R. A stored R meeting an incoming R-1 stays R.
        if (incoming.action >= kFirstRefusingAction || stored->action < kFirstRefusingAction) {
            *stored = incoming;
        }
    }
    mine.insert(mine.end(), pending.begin(), pending.end());
    index.Update(mine, key);
}

}  // namespace

// ---- CCstFeaturesInfo ---------------------------------------------------------

CCstFeaturesInfo::~CCstFeaturesInfo() = default;

void CCstFeaturesInfo::Add(const std::string& feature, LONG action) {
    if (auto* entry = const_cast<CFeatureEntry*>(
            m_index.Find(m_list, m_list.size(), feature, &CFeatureEntry::feature))) {
        // A repeated feature keeps its place in the list and its action can rise but not fall:
        // adding 2 and then 1 leaves 2.
        if (entry->action < action) entry->action = action;
        return;
    }
    m_list.push_back({feature, action});
    m_index.Update(m_list, &CFeatureEntry::feature);
}

void CCstFeaturesInfo::Merge(const CCstFeaturesInfo& other) {
    if (&other == this) return;
    MergeEntries(m_list, m_index, other.m_list, &CFeatureEntry::feature);
}

void CCstFeaturesInfo::Clear() {
    m_list.clear();
    m_index.Clear();
}

const CFeatureEntry* CCstFeaturesInfo::Find(const std::string& feature) const {
    return m_index.Find(m_list, m_list.size(), feature, &CFeatureEntry::feature);
}

// ---- CCstOptionsInfo ----------------------------------------------------------

CCstOptionsInfo::~CCstOptionsInfo() = default;

void CCstOptionsInfo::Add(const std::string& option, LONG action, const std::string& messageName) {
    if (auto* entry = const_cast<COptionEntry*>(
            m_index.Find(m_list, m_list.size(), option, &COptionEntry::option))) {
        // The message belongs to the action that won, so both change together; on an equal action
        // the first message stays.
        if (entry->action < action) {
            entry->action = action;
            entry->messageName = messageName;
        }
        return;
    }
    m_list.push_back({option, action, messageName});
    m_index.Update(m_list, &COptionEntry::option);
}

void CCstOptionsInfo::Merge(const CCstOptionsInfo& other) {
    if (&other == this) return;
    MergeEntries(m_list, m_index, other.m_list, &COptionEntry::option);
}

// ---- CWhyCstInfo --------------------------------------------------------------

CWhyCstInfo::~CWhyCstInfo() = default;

void CWhyCstInfo::Clear() {
    m_causes.clear();
    m_solutions.clear();
    m_switchCauses.clear();
    m_level = 0;
    m_messageName.clear();
}

void CWhyCstInfo::AddCause(const std::string& feature, const std::string& option, LONG action) {
    // The first cause recorded for a feature stands; a later one is dropped even if its option or
    // action differs.
    for (const CFeatureOptionEntry& cause : m_causes) {
        if (cause.feature == feature) return;
    }
    m_causes.push_back({feature, option, action});
}

void CWhyCstInfo::AddSwitchCause(const std::string& feature, const std::string& value,
                                 LONG action) {
    m_switchCauses.push_back({feature, value, action});
}

// Repeats are kept, in the order they were added.
void CWhyCstInfo::AddSolution(const std::string& feature, const std::string& option, LONG action) {
    m_solutions.push_back({feature, option, action});
}

// ---- CFinalSolutionsInfo ------------------------------------------------------

CFinalSolutionsInfo::~CFinalSolutionsInfo() = default;

bool CFinalSolutionsInfo::Contains(const std::string& feature, const std::string& option) const {
    return std::any_of(m_solutions.begin(), m_solutions.end(), [&](const CFeatureOptionEntry& e) {
        return e.feature == feature && e.option == option;
    });
}

// Holds one entry per feature: setting option A and then B leaves B in A's position, and Contains
// no longer finds A. An existing entry keeps its action; a new one starts with 0.
void CFinalSolutionsInfo::SetSolution(const std::string& feature, const std::string& option) {
    for (CFeatureOptionEntry& entry : m_solutions) {
        if (entry.feature == feature) {
            entry.option = option;
            return;
        }
    }
    m_solutions.push_back({feature, option, 0});
}

void CFinalSolutionsInfo::Clear() { m_solutions.clear(); }

}  // namespace Zqpf
