// Editing of the special-pages list: the covers, inserts and exceptions that
// the add dialogs put into the special-pages settings become elements at
// their place in the list.  The list keeps this order throughout:
//   the front cover; inserts before page 1; inserts after a page and
//   exceptions by page (an insert after page p behind every exception that
//   starts at p or earlier); the back cover.
// Exceptions never overlap, and at most 250 inserts and 250 exceptions stand
// in the list, so that the summary value can hold it.  Nothing here shows a
// message: the dialogs turn the result codes into messages.

#include <algorithm>
#include <cstdint>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/specialpages/sp_list_view_display_info.h"
#include "ui/specialpages/sp_page_ranges.h"

namespace Zqpf {

namespace {

// A missing manager or a failed read gives empty text, which matches none of the keywords compared
// below, so callers need no separate error path.
std::string ReadString(IDataMgr* data, const char* feature) {
    std::string value;
    if (data == nullptr || data->GetOptionString(feature, value) != S_OK) value.clear();
    return value;
}

// The paper of one side as the dialogs leave it in the settings.
struct PaperSettings {
    std::string size;
    std::string color;
    std::string type;
    std::string tray8;
    std::string units;
    LONG length = 0;
    LONG width = 0;
};

PaperSettings ReadPaper(IDataMgr* data, bool second) {
    PaperSettings p;
    p.size = ReadString(data, second ? "SPPaperSize2nd" : "SPPaperSize");
    p.color = ReadString(data, second ? "SPPaperColor2nd" : "SPPaperColor");
    p.type = ReadString(data, second ? "SPPaperType2nd" : "SPPaperType");
    p.tray8 = ReadString(data, second ? "SPTray8Inserter2nd" : "SPTray8Inserter");
    // There is one units setting for both sides, so a front and a back cover always measure their
    // custom sizes in the same units.
    p.units = ReadString(data, "Units");
    p.length = OptionIntOrZero(data, second ? "SPCustomPageLength2nd" : "SPCustomPageLength");
    p.width = OptionIntOrZero(data, second ? "SPCustomPageWidth2nd" : "SPCustomPageWidth");
    return p;
}

// The no-change flags of the paper menus: a value is written into the
// edited elements only while its flag is "Off".
struct NoChangeFlags {
    bool size = false;
    bool color = false;
    bool type = false;
    bool duplex = false;
};

// A flag that cannot be read comes back as empty text, which is not "Off", so the elements keep
// their own value in that case.
NoChangeFlags ReadWritableFlags(IDataMgr* data) {
    NoChangeFlags f;
    f.size = ReadString(data, "SPPaperSizeNoChange") == "Off";
    f.color = ReadString(data, "SPPaperColorNoChange") == "Off";
    f.type = ReadString(data, "SPPaperTypeNoChange") == "Off";
    f.duplex = ReadString(data, "ExceptionDuplexNoChange") == "Off";
    return f;
}

// Adding special pages takes the covers' printing options back to the
// description's defaults.
void ResetCoverPrintingOptions(IDataMgr* data) {
    if (data == nullptr) return;
    for (const char* feature : {"CoverPrintingOptions", "BackCoverPrintingOptions"}) {
        std::vector<std::string> values;
        // A feature without a default in the description keeps its present setting.
        if (data->GetFeatureDDAttribute(feature, "DefaultOption", values) == S_OK &&
            !values.empty())
            data->SetOptionString(feature, values.front());
    }
}

// The back cover takes its paper from the "2nd" settings even when it is the single cover of the
// job. The element is built from the settings as they stand at the call, so it can be compared
// with the one in the list before anything changes.
std::unique_ptr<CSPElement> MakeCover(IDataMgr* data, SPElementKind kind,
                                      const std::string& coverOption) {
    const bool back = kind == kSPBackCover;
    const PaperSettings p = ReadPaper(data, back);
    return std::make_unique<CSP_CoverElement>(
        coverOption, p.size, p.color, p.type,
        ReadString(data, back ? "BackCoverPrintingOptions" : "CoverPrintingOptions"), p.tray8,
        p.units, p.length, p.width, kind, 0);
}

// Page 0 marks an insert before page 1; from page 1 on, the insert goes after that page. The
// element's constructor takes quantity and page behind the texts, in another order than this
// function.
std::unique_ptr<CSPElement> MakeInsert(const std::string& option, LONG quantity, LONG page,
                                       const std::string& size, const std::string& color,
                                       const std::string& type, const std::string& tray8,
                                       const std::string& units, LONG length, LONG width) {
    return std::make_unique<CSP_InsertElement>(option, size, color, type, tray8, units, quantity,
                                               page, length, width, 0);
}

bool IsSelected(const CSPElement& element) { return element.GetState() == kSPSelected; }

// The largest page an open end stands for: the page box's "*MaxValue:",
// held to the pages the summary can keep.  Without the attribute the list
// takes the largest such page.  False when the maximum is negative.
bool ReadMaximumPage(IDataMgr* data, const char* feature, LONG* maximum) {
    *maximum = kSPMaxPage;
    // A null manager, an empty attribute and text that is no number all count as no attribute and
    // leave the maximum at 65535. A larger declared value, such as 99999, is cut to 65535 too.
    std::vector<std::string> values;
    LONG value = 0;
    if (data == nullptr || data->GetFeatureDDAttribute(feature, "*MaxValue:", values) != S_OK ||
        values.empty() || !ParseSignedDecimal(values.front().c_str(), &value))
        return true;
    if (value < 0) return false;
    *maximum = std::min(value, kSPMaxPage);
    return true;
}

// A parsed range with its open ends replaced.
struct PageSpan {
    // Both ends belong to the span. For inserts, a first page of 0 asks for a sheet before page 1.
    LONG first = 0;
    LONG last = 0;
};

// The two failures are kept apart here, but adding inserts and adding exceptions both answer them
// with kSPEditRefused.
enum class PagesResult { kOk, kNegativeMaximum, kUnkeepable };

// The ranges of a page-list setting.  A list whose pages the summary cannot
// keep (beyond 16 bits, or cut while parsing) is refused as a whole rather
// than stored with pages that silently changed; a reversed range, which the
// page box never lets through, stands for no page.
PagesResult ReadPageSpans(IDataMgr* data, const char* feature, std::vector<PageSpan>& spans) {
    // On kUnkeepable the vector may already hold the ranges that came before the bad one, so
    // callers may use it only after kOk.
    spans.clear();
    LONG maximum = 0;
    // The maximum is checked before the list is parsed, so a negative one refuses even a list
    // without an open end.
    if (!ReadMaximumPage(data, feature, &maximum)) return PagesResult::kNegativeMaximum;
    std::vector<SPPageRange> ranges;
    if (!ParsePageRanges(ReadString(data, feature), ranges)) return PagesResult::kUnkeepable;
    for (const SPPageRange& r : ranges) {
        PageSpan s;
        // An open start means page 1, not 0, so a range open at the start and ending at 5 becomes
        // 1 to 5 and never asks for a sheet before page 1.
        s.first = r.first == kSPOpenStart ? 1 : r.first;
        // An open range that starts beyond the maximum turns into a reversed one: from 500 with a
        // maximum of 100 gives 500 to 100, which is skipped below.
        s.last = r.last == kSPOpenEnd ? maximum : r.last;
        if (s.first > kSPMaxPage || s.last > kSPMaxPage) return PagesResult::kUnkeepable;
        if (s.first < 0 || s.first > s.last) continue;
        spans.push_back(s);
    }
    return PagesResult::kOk;
}

// A snapshot needs elements of its own, because the editing operations change elements in place
// and move them between lists. The list must hold no null entries, as each one is dereferenced.
CSP_ListViewDisplayInfo::ElementList CloneAll(const CSP_ListViewDisplayInfo::ElementList& list) {
    CSP_ListViewDisplayInfo::ElementList copy;
    copy.reserve(list.size());
    for (const auto& element : list) copy.push_back(element->Clone());
    return copy;
}

// The page number decides here, not the option text "Before" that the element was made with.
bool IsLeadingBeforeInsert(const CSPElement& element) {
    return element.GetKind() == kSPInsert && element.GetPage() == 0;
}

}  // namespace

// ---- Covers ------------------------------------------------------------------------

LONG CSP_ListViewDisplayInfo::ApplyCoverOptions(IDataMgr* data) {
    // Each setter reads "CoverOptions" again and does nothing when the option is not its own.
    // Empty or unknown text therefore ends in SetBothCovers, which leaves the list alone.
    const std::string option = ReadString(data, "CoverOptions");
    if (option == "None") {
        RemoveCovers();
    } else if (option == "FrontOnly") {
        SetFrontCover(data);
    } else if (option == "BackOnly") {
        SetBackCover(data);
    } else {
        SetBothCovers(data);
    }
    return kSPEditDone;
}

bool CSP_ListViewDisplayInfo::RemoveCovers() {
    if (m_elements.empty()) return false;
    const bool front = m_elements.front()->GetKind() == kSPFrontCover;
    const bool back = m_elements.back()->GetKind() == kSPBackCover;
    if (!front && !back) return false;
    // The undo copy is taken only once a cover is known to be there, so a call that removes
    // nothing keeps the earlier undo step.
    SaveUndoCopy();
    if (front) m_elements.erase(m_elements.begin());
    // The list may have become empty when the front cover was its one element, so it is tested
    // again before back() is used.
    if (!m_elements.empty() && m_elements.back()->GetKind() == kSPBackCover) m_elements.pop_back();
    SetModified(true);
    return true;
}

void CSP_ListViewDisplayInfo::RemoveLeadingBeforeInserts() {
    // The walk starts at the head of the list and stops at the first other element. With a front
    // cover there it would remove nothing, so the callers use it only when there is none.
    auto end = m_elements.begin();
    while (end != m_elements.end() && IsLeadingBeforeInsert(**end)) ++end;
    m_elements.erase(m_elements.begin(), end);
}

LONG CSP_ListViewDisplayInfo::SetFrontCover(IDataMgr* data) {
    const std::string option = ReadString(data, "CoverOptions");
    if (option != "FrontOnly") return kSPEditUnchanged;
    auto cover = MakeCover(data, kSPFrontCover, option);
    const bool front = !m_elements.empty() && m_elements.front()->GetKind() == kSPFrontCover;
    const bool back = !m_elements.empty() && m_elements.back()->GetKind() == kSPBackCover;
    // An equal front cover is not enough to report no change: a back cover still in the list has
    // to go under "FrontOnly".
    if (front && !back && !cover->IsDifferent(m_elements.front().get())) return kSPEditUnchanged;

    // From here on the list does change. Saving earlier would replace the undo step even when the
    // result is kSPEditUnchanged.
    SaveUndoCopy();
    // If a front cover exists as well, the list has at least two elements, so it is still at the
    // front after this.
    if (back) m_elements.pop_back();
    if (front) {
        m_elements.front() = std::move(cover);
    } else {
        // Sheets before page 1 can be present only when there was no front cover, so replacing an
        // existing cover needs no such clearing.
        RemoveLeadingBeforeInserts();
        m_elements.insert(m_elements.begin(), std::move(cover));
    }
    SetModified(true);
    return kSPEditDone;
}

LONG CSP_ListViewDisplayInfo::SetBackCover(IDataMgr* data) {
    const std::string option = ReadString(data, "CoverOptions");
    if (option != "BackOnly") return kSPEditUnchanged;
    auto cover = MakeCover(data, kSPBackCover, option);
    const bool front = !m_elements.empty() && m_elements.front()->GetKind() == kSPFrontCover;
    const bool back = !m_elements.empty() && m_elements.back()->GetKind() == kSPBackCover;
    // A front cover still in the list counts as a change, even when the back cover itself is the
    // same.
    if (back && !front && !cover->IsDifferent(m_elements.back().get())) return kSPEditUnchanged;

    SaveUndoCopy();
    // "Before" inserts stay: only a front cover excludes them.
    if (front) m_elements.erase(m_elements.begin());
    // The flag was taken before the front cover was erased, and it still holds: erasing the head
    // does not alter which element is last.
    if (back) {
        m_elements.back() = std::move(cover);
    } else {
        m_elements.push_back(std::move(cover));
    }
    SetModified(true);
    return kSPEditDone;
}

LONG CSP_ListViewDisplayInfo::SetBothCovers(IDataMgr* data) {
    const std::string option = ReadString(data, "CoverOptions");
    if (option != "Both" && option != "BothDifferent") return kSPEditUnchanged;
    auto frontCover = MakeCover(data, kSPFrontCover, option);
    auto backCover = MakeCover(data, kSPBackCover, option);
    const bool front = !m_elements.empty() && m_elements.front()->GetKind() == kSPFrontCover;
    const bool back = !m_elements.empty() && m_elements.back()->GetKind() == kSPBackCover;
    // Both covers must be present and equal for no change; if one differs or is missing, both are
    // replaced in one undo step.
    if (front && back && !frontCover->IsDifferent(m_elements.front().get()) &&
        !backCover->IsDifferent(m_elements.back().get()))
        return kSPEditUnchanged;

    SaveUndoCopy();
    // The old covers go first, so that the new ones can simply be put at the two ends, whatever
    // stood there before.
    if (back) m_elements.pop_back();
    if (front) {
        m_elements.erase(m_elements.begin());
    } else {
        RemoveLeadingBeforeInserts();
    }
    m_elements.insert(m_elements.begin(), std::move(frontCover));
    m_elements.push_back(std::move(backCover));
    SetModified(true);
    return kSPEditDone;
}

// ---- Inserts -----------------------------------------------------------------------

void CSP_ListViewDisplayInfo::AddInsertAfter(LONG quantity, LONG page, const std::string& paperSize,
                                             const std::string& paperColor,
                                             const std::string& paperType,
                                             const std::string& tray8Inserter,
                                             const std::string& units, LONG customLength,
                                             LONG customWidth) {
    // This neither saves an undo copy nor checks the limit of 250; the caller does both before the
    // first insert goes in.
    auto insert = MakeInsert("After", quantity, page, paperSize, paperColor, paperType,
                             tray8Inserter, units, customLength, customWidth);
    // Elements of the same page are passed, so a new insert stands behind earlier ones for that
    // page. With an insert after 3, an exception 4-6 and an insert after 5 in the list, a new
    // insert after page 4 lands between the exception and the insert after 5. With no later
    // element the search returns end() and the insert is appended.
    auto at = std::find_if(m_elements.begin(), m_elements.end(), [page](const auto& e) {
        const SPElementKind kind = e->GetKind();
        return (kind == kSPInsert && e->GetPage() > page) ||
               (kind == kSPException && e->GetFirstPage() > page) || kind == kSPBackCover;
    });
    m_elements.insert(at, std::move(insert));
}

void CSP_ListViewDisplayInfo::AddInsertBefore(LONG quantity, const std::string& paperSize,
                                              const std::string& paperColor,
                                              const std::string& paperType,
                                              const std::string& tray8Inserter,
                                              const std::string& units, LONG customLength,
                                              LONG customWidth) {
    // Sheets before page 1 and a front cover never stand together.
    if (!m_elements.empty() && m_elements.front()->GetKind() == kSPFrontCover) return;
    auto insert = MakeInsert("Before", quantity, 0, paperSize, paperColor, paperType, tray8Inserter,
                             units, customLength, customWidth);
    // With no front cover, the leading inserts begin at the head of the list. Going behind them
    // keeps the sheets in the order in which they were added.
    auto at = m_elements.begin();
    while (at != m_elements.end() && IsLeadingBeforeInsert(**at)) ++at;
    m_elements.insert(at, std::move(insert));
}

LONG CSP_ListViewDisplayInfo::AddInserts(IDataMgr* data) {
    const LONG quantity = OptionIntOrZero(data, "InsertQuantity");
    const PaperSettings p = ReadPaper(data, false);
    ResetCoverPrintingOptions(data);

    // Inserts before page 1 and inserts after a page share the one limit of 250.
    const size_t present = CountKind(kSPInsert);
    if (ReadString(data, "InsertOptions") == "Before") {
        // The same limit as for pages after: the summary has room for no
        // more.
        if (present >= kSPMaxInserts) return kSPEditRefused;
        SaveUndoCopy();
        AddInsertBefore(quantity, p.size, p.color, p.type, p.tray8, p.units, p.length, p.width);
        SetModified(true);
        return kSPEditDone;
    }

    std::vector<PageSpan> spans;
    if (ReadPageSpans(data, "InsertPages", spans) != PagesResult::kOk) return kSPEditRefused;
    // The sum is kept in 64 bits so that many wide ranges cannot overflow it. With 245 inserts
    // present, the ranges 1-3 and 5-8 give 245 + 3 + 4 = 252, which is refused. A page that lies
    // in two ranges counts twice, as it also gets two inserts.
    std::int64_t total = static_cast<std::int64_t>(present);
    for (const PageSpan& s : spans) total += static_cast<std::int64_t>(s.last) - s.first + 1;
    if (total > static_cast<std::int64_t>(kSPMaxInserts)) return kSPEditRefused;

    // The limit is settled for the whole request before the list is touched, so a refusal needs no
    // rollback and leaves the undo copy as it was.
    SaveUndoCopy();
    for (const PageSpan& s : spans) {
        // Page 0 is left to the second loop. The span 0-2 gives inserts after pages 1 and 2 here
        // and one sheet before page 1 there.
        for (LONG page = std::max<LONG>(s.first, 1); page <= s.last; ++page)
            AddInsertAfter(quantity, page, p.size, p.color, p.type, p.tray8, p.units, p.length,
                           p.width);
    }
    for (const PageSpan& s : spans) {
        if (s.first == 0)
            AddInsertBefore(quantity, p.size, p.color, p.type, p.tray8, p.units, p.length, p.width);
    }
    SetModified(true);
    return kSPEditDone;
}

bool CSP_ListViewDisplayInfo::IsInsertPageChanged(IDataMgr* data, const CSPElement* element) const {
    std::vector<SPPageRange> ranges;
    ParsePageRanges(ReadString(data, "InsertPages"), ranges);
    if (ranges.size() != 1 || element == nullptr) return true;
    return ranges.front().first != element->GetPage();
}

LONG CSP_ListViewDisplayInfo::ModifyInserts(IDataMgr* data) {
    const PaperSettings p = ReadPaper(data, false);
    const LONG quantity = OptionIntOrZero(data, "InsertQuantity");
    const NoChangeFlags writable = ReadWritableFlags(data);
    ResetCoverPrintingOptions(data);

    LONG count = 0;
    // An empty or mixed selection has a kind of its own and ends here as well.
    if (GetSelectedKind(&count) != kSPInsert) return kSPEditWrongSelection;
    auto selected = std::find_if(m_elements.begin(), m_elements.end(),
                                 [](const auto& e) { return IsSelected(*e); });
    if (selected == m_elements.end()) return kSPEditNotFound;

    // A single insert with a new page has to change its place in the list, so it is taken out and
    // added again. That path takes its values from the settings without looking at the no-change
    // flags.
    if (count == 1 && IsInsertPageChanged(data, selected->get())) {
        ElementList snapshot = CloneAll(m_elements);
        // Removing the insert first keeps it out of the count: in a full list of 250, moving one
        // to another page gives 249 + 1 and still passes.
        m_elements.erase(selected);
        const LONG result = AddInserts(data);
        if (result != kSPEditDone) {
            // AddInserts refuses before it saves an undo copy, so putting the list back is enough
            // here.
            m_elements = std::move(snapshot);
            return result;
        }
        // AddInserts saved the list without the removed insert. The snapshot replaces that copy,
        // so one undo brings the old insert back at its old page.
        m_undo = std::move(snapshot);
        SetModified(true);
        return kSPEditDone;
    }

    // The pages stay as they are on this path, so the elements can be edited where they stand
    // without disturbing the order of the list.
    SaveUndoCopy();
    for (auto& element : m_elements) {
        if (!IsSelected(*element)) continue;
        if (writable.size) element->SetPaperSize(p.size);
        if (writable.color) element->SetPaperColor(p.color);
        if (writable.type) element->SetPaperType(p.type);
        // Quantity, tray and custom size have no flag among those read here, so they are written
        // to each selected insert.
        element->SetQuantity(quantity);
        element->SetTray8Inserter(p.tray8);
        element->SetCustomLength(p.length);
        element->SetCustomWidth(p.width);
    }
    SetModified(true);
    return kSPEditDone;
}

// ---- Exceptions --------------------------------------------------------------------

void CSP_ListViewDisplayInfo::JoinExceptions(IDataMgr* data, ElementList& list) const {
    if (list.empty()) return;
    // Two exceptions count as having the same settings when their settings texts are equal; the
    // first element's text is the measure for the list.
    const std::u16string text = list.front()->GetSettingsText(data);
    for (const auto& element : list) {
        if (element->GetKind() != kSPException || element->GetSettingsText(data) != text) return;
    }
    // Sorting by first page lets one pass do the joining, as a range then needs comparing only
    // with the last one kept.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return CompareFirstPage(a.get(), b.get());
    });
    ElementList joined;
    for (auto& element : list) {
        if (!joined.empty()) {
            CSPElement& previous = *joined.back();
            // The previous range starts no later, so when it also ends no earlier it contains this
            // one, which is dropped.
            if (previous.GetLastPage() >= element->GetLastPage()) continue;
            // Adding 1 joins neighbours as well as overlaps, and 64 bits keep the addition from
            // overflowing. The ranges 1-3, 4-6, 5-5 and 8-9 become 1-6 and 8-9: 4 touches 3, 5-5
            // lies inside 1-6, and 8 is more than 7.
            if (static_cast<std::int64_t>(element->GetFirstPage()) <=
                static_cast<std::int64_t>(previous.GetLastPage()) + 1) {
                previous.SetLastPage(element->GetLastPage());
                continue;
            }
        }
        joined.push_back(std::move(element));
    }
    list = std::move(joined);
}

// The ranges in `added` must be sorted and free of overlap on entry, and they stay so. They win
// every conflict: pages they cover are taken away from the exceptions in `other`.
void CSP_ListViewDisplayInfo::TrimExceptions(ElementList& other, ElementList& added) {
    for (auto& item : other) {
        std::unique_ptr<CSPElement> piece = std::move(item);
        // Each exception is compared from the first range again, so `other` may come in any order.
        // The index moves forward as long as the piece lies behind the range it is compared with.
        size_t at = 0;
        while (piece != nullptr) {
            // No range is left that could cut the piece or stand behind it, so the end is its
            // place in page order.
            if (at == added.size()) {
                added.push_back(std::move(piece));
                break;
            }
            const LONG nFirst = added[at]->GetFirstPage();
            const LONG nLast = added[at]->GetLastPage();
            const LONG oFirst = piece->GetFirstPage();
            const LONG oLast = piece->GetLastPage();
            // The range covers the whole piece, so nothing of it is left; the null pointer ends
            // the loop.
            if (nFirst <= oFirst && oLast <= nLast) {
                piece.reset();
            } else if (oFirst < nFirst && nLast < oLast) {
                // Split around the new range; the part behind it goes on
                // being cut against the ranges that follow.
                std::unique_ptr<CSPElement> tail = piece->Clone();
                // An old exception 1-10 against a new range 4-6 leaves 1-3 in front, while 7-10
                // goes on as the piece.
                tail->SetFirstPage(nLast + 1);
                piece->SetLastPage(nFirst - 1);
                added.insert(added.begin() + static_cast<std::ptrdiff_t>(at), std::move(piece));
                // One step passes the front part just inserted and the other passes the new range,
                // which has moved up by one.
                at += 2;
                piece = std::move(tail);
            } else if (oFirst < nFirst && oLast >= nFirst) {
                // Only the end of the piece is covered: 2-5 against 4-8 leaves 2-3. It goes in
                // front of the range and is finished, since the ranges behind start later still.
                piece->SetLastPage(nFirst - 1);
                added.insert(added.begin() + static_cast<std::ptrdiff_t>(at), std::move(piece));
            } else if (oFirst <= nLast && oLast > nLast) {
                // Only the start is covered: 5-12 against 4-8 leaves 9-12, which the following
                // ranges may cut again.
                piece->SetFirstPage(nLast + 1);
                ++at;
            } else if (oFirst > nLast) {
                ++at;
            } else {
                // The piece ends before this range starts and lies behind the ones already passed,
                // so this is its place.
                added.insert(added.begin() + static_cast<std::ptrdiff_t>(at), std::move(piece));
            }
        }
    }
    // The entries were moved from and are null by now, so they must not be left for the caller.
    other.clear();
}

void CSP_ListViewDisplayInfo::MergeExceptions(ElementList& added) {
    if (m_elements.empty()) {
        m_elements = std::move(added);
        added.clear();
        return;
    }
    // The index is not reset between exceptions, because `added` is in page order. The list itself
    // must hold no exceptions at this point; both callers take them out first.
    size_t at = 0;
    for (auto& exception : added) {
        const LONG first = exception->GetFirstPage();
        while (at < m_elements.size()) {
            const CSPElement& e = *m_elements[at];
            // An insert after the exception's own first page stops the walk too: between inserts
            // after 2 and after 5, an exception 5-8 goes in front of the insert after 5.
            if (e.GetKind() == kSPBackCover || (e.GetKind() == kSPInsert && e.GetPage() >= first))
                break;
            ++at;
        }
        m_elements.insert(m_elements.begin() + static_cast<std::ptrdiff_t>(at),
                          std::move(exception));
        ++at;
    }
    added.clear();
}

LONG CSP_ListViewDisplayInfo::AddExceptions(IDataMgr* data) {
    // Saving the undo copy overwrites the previous one, so that is set aside for the case of a
    // refusal.
    ElementList before = CloneAll(m_undo);
    SaveUndoCopy();
    // On refusal the list and its undo copy return to what they were.
    auto refuse = [&](LONG result) {
        // The list must be taken from the undo copy before the older copy goes back into its
        // place; the other order would lose the list.
        m_elements = std::move(m_undo);
        m_undo = std::move(before);
        return result;
    };

    PaperSettings p = ReadPaper(data, false);
    const std::string duplex = ReadString(data, "ExceptionDuplex");
    ResetCoverPrintingOptions(data);
    // The model carries the dialog's settings without pages. Its text decides which exceptions in
    // the list can be joined, and its clones become the new exceptions.
    CSP_ExceptionElement model(p.size, p.color, p.type, p.units, p.length, p.width, 0);
    model.SetExceptionDuplex(duplex);
    const std::u16string text = model.GetSettingsText(data);

    ElementList same;
    ElementList other;
    ElementList rest;
    // Elements are moved out into three groups, each in list order. This leaves null pointers
    // behind, so the list is replaced right after the loop.
    for (auto& element : m_elements) {
        if (element->GetKind() != kSPException) {
            rest.push_back(std::move(element));
        } else if (element->GetSettingsText(data) == text) {
            same.push_back(std::move(element));
        } else {
            other.push_back(std::move(element));
        }
    }
    m_elements = std::move(rest);

    std::vector<PageSpan> spans;
    switch (ReadPageSpans(data, "ExceptionPages", spans)) {
        case PagesResult::kOk:
            break;
        case PagesResult::kNegativeMaximum:
        case PagesResult::kUnkeepable:
            return refuse(kSPEditRefused);
    }
    for (const PageSpan& s : spans) {
        std::unique_ptr<CSPElement> exception = model.Clone();
        exception->SetFirstPage(s.first);
        exception->SetLastPage(s.last);
        same.push_back(std::move(exception));
    }
    // Joining has to come before trimming, which relies on sorted ranges without overlap. It also
    // settles ranges that overlap within the dialog's own page list.
    JoinExceptions(data, same);
    TrimExceptions(other, same);
    // The number is known only now, since joining lowers it and cutting raises it. With 250
    // exceptions in the list, a new range inside one of them turns that one into three, so 252
    // would result. After trimming, `same` holds the exceptions of other settings as well.
    if (same.size() > kSPMaxExceptions) return refuse(kSPEditTooManyExceptions);

    MergeExceptions(same);
    SetModified(true);
    return kSPEditDone;
}

LONG CSP_ListViewDisplayInfo::ModifyExceptions(IDataMgr* data) {
    const PaperSettings p = ReadPaper(data, false);
    const std::string duplex = ReadString(data, "ExceptionDuplex");
    const NoChangeFlags writable = ReadWritableFlags(data);
    ResetCoverPrintingOptions(data);

    LONG count = 0;
    if (GetSelectedKind(&count) != kSPException) return kSPEditWrongSelection;
    auto selected = std::find_if(m_elements.begin(), m_elements.end(),
                                 [](const auto& e) { return IsSelected(*e); });
    if (selected == m_elements.end()) return kSPEditNotFound;

    if (count == 1) {
        ElementList snapshot = CloneAll(m_elements);
        // The old range is removed first, so that it neither joins with the edited one nor keeps
        // pages that the new range gives up.
        m_elements.erase(selected);
        const LONG result = AddExceptions(data);
        if (result != kSPEditDone) {
            // AddExceptions has already put back the undo copy on refusal, but its list lacks the
            // removed exception, so the snapshot goes back here.
            m_elements = std::move(snapshot);
            return result;
        }
        // The copy saved inside AddExceptions lacks the edited exception; the snapshot taken
        // before its removal makes undo restore it.
        m_undo = std::move(snapshot);
        SetModified(true);
        return kSPEditDone;
    }

    ElementList before = CloneAll(m_undo);
    SaveUndoCopy();
    ElementList edited;
    ElementList exceptions;
    ElementList rest;
    for (auto& element : m_elements) {
        if (element->GetKind() != kSPException) {
            rest.push_back(std::move(element));
            continue;
        }
        // Several exceptions edited together keep their own pages; only their settings change.
        // They are set apart because equal settings may now let them join each other or unedited
        // ones.
        if (IsSelected(*element)) {
            if (writable.size) element->SetPaperSize(p.size);
            if (writable.color) element->SetPaperColor(p.color);
            if (writable.type) element->SetPaperType(p.type);
            if (writable.duplex) element->SetExceptionDuplex(duplex);
            element->SetCustomLength(p.length);
            element->SetCustomWidth(p.width);
            edited.push_back(std::move(element));
        } else {
            exceptions.push_back(std::move(element));
        }
    }
    m_elements = std::move(rest);

    ElementList same;
    ElementList other;
    // The selection was found above to hold an exception, so `edited` is not empty. Unedited
    // exceptions with this text go into `same` for the first round of the loop.
    const std::u16string firstText = edited.front()->GetSettingsText(data);
    for (auto& element : exceptions) {
        if (element->GetSettingsText(data) == firstText) {
            same.push_back(std::move(element));
        } else {
            other.push_back(std::move(element));
        }
    }
    // Each round gathers the exceptions that share this element's settings, joins them and cuts
    // them out of the rest. Its result is the input of the next round. If 2-3 and 4-5 are edited
    // to the same settings, the first round places 2-3 and the second takes it back out by its
    // text and joins both to 2-5.
    for (auto& element : edited) {
        const std::u16string text = element->GetSettingsText(data);
        ElementList keep;
        for (auto& o : other) {
            if (o->GetSettingsText(data) == text) {
                same.push_back(std::move(o));
            } else {
                keep.push_back(std::move(o));
            }
        }
        other = std::move(keep);
        same.push_back(std::move(element));
        // All elements in `same` have one settings text here, which JoinExceptions needs; it
        // leaves a mixed list as it is, unsorted.
        JoinExceptions(data, same);
        TrimExceptions(other, same);
        // After trimming, `same` holds the exceptions of all settings in page order, and `other`
        // is empty and can take them over.
        other = std::move(same);
        same.clear();
    }
    // Cutting exceptions of other settings into pieces can raise their
    // number beyond what the summary holds: refuse rather than lose pages.
    if (other.size() > kSPMaxExceptions) {
        // The undo copy holds the list as it was before the edit, so it serves as the rollback,
        // and the earlier undo step returns afterwards.
        m_elements = std::move(m_undo);
        m_undo = std::move(before);
        return kSPEditTooManyExceptions;
    }
    // The last round left these in page order, as the single forward walk of the merge requires.
    MergeExceptions(other);
    SetModified(true);
    return kSPEditDone;
}

}  // namespace Zqpf
