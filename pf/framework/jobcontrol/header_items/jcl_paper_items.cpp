/*
 * Maps option keywords of the device model to device values and writes them as job attributes.
 * MSIP and APSP share the paper table through JclPaperTypeValue, while IDFT and EMOD hand short
 * lists of pairs to WriteMapped. In each Write a guard on the job or its language comes first,
 * then the option read and the lookup, and WriteJobAttr last, so a false answer means that nothing
 * was appended. No state is kept here between calls.
 */
#include "framework/jobcontrol/header_items/jcl_paper_items.h"

#include <initializer_list>
#include <iterator>
#include <utility>

#include "framework/jobcontrol/header_items/jcl_option_reads.h"

namespace Zqpf {

namespace {

// One keyword as the device model gives it, matched in full and by case, with the text the device
// gets for it.
struct PaperRow {
    const char* option;
    const char* value;
};

// Searched from the first row on; the first equal keyword gives the value.
// The device names are its own, "EXLUSTERPAPER" included.
const PaperRow kPaperTypes[] = {
    {"None", "OFF"},
    {"Bond", "HIGHQUALITY"},
    {"BondBackside", "HIGHQUALITYREV"},
    {"FineThick2", "FINETHICK2"},
    {"Plain", "NORMAL"},
    {"PlainS1", "NORMALS1"},
    {"PlainBackside", "USED"},
    {"PlainBacksideS1", "USEDS1"},
    {"Recycled", "RECYCLE"},
    {"RecycledS1", "RECYCLES1"},
    {"RecycledBackside", "RECYCLEREV"},
    {"Thin", "THIN"},
    {"Thick1", "THICK"},
    {"Thick1Backside", "THICKSIDE2"},
    {"Thick1S1", "THICKS1"},
    {"Thick1A", "THICK1A"},
    {"Thick1ABackside", "THICK1AREV"},
    {"Thick1B", "THICK1B"},
    {"Thick1BBackside", "THICK1BREV"},
    {"Thick1C", "THICK1C"},
    {"Thick1CBackside", "THICK1CREV"},
    {"Thick1S", "THICK1S"},
    {"Thick1SBackside", "THICK1SREV"},
    {"Thick2", "SUPERTHICK"},
    {"Thick2Backside", "SUPERTHICKSIDE2"},
    {"Thick2S1", "SUPERTHICKS1"},
    {"Thick2A", "THICK2A"},
    {"Thick2ABackside", "THICK2AREV"},
    {"Thick2B", "THICK2B"},
    {"Thick2BBackside", "THICK2BREV"},
    {"Thick2C", "THICK2C"},
    {"Thick2CBackside", "THICK2CREV"},
    {"Thick2D", "THICK2D"},
    {"Thick2DBackside", "THICK2DREV"},
    {"Thick2S", "THICK2S"},
    {"Thick2SBackside", "THICK2SREV"},
    {"Thick3", "THICK3"},
    {"Thick3Backside", "THICK3REV"},
    {"Thick4", "THICK4"},
    {"Thick4Backside", "THICK4REV"},
    {"Thick_F", "THICK1FINISHER"},
    {"Thick_FA", "THICK1FINISHERA"},
    {"Thick_FB", "THICK1FINISHERB"},
    {"Thick_FC", "THICK1FINISHERC"},
    {"Thick_FS", "THICK1FINISHERS"},
    {"OHP", "TRANSPARENCY"},
    {"Punched", "PREPUNCHED"},
    {"PunchedThick1", "PREPUNCHEDTHICK1"},
    {"PunchedThick2", "PREPUNCHEDTHICK2"},
    {"PunchedThick3", "PREPUNCHEDTHICK3"},
    {"PunchedThick4", "PREPUNCHEDTHICK4"},
    {"LetterHead", "LETTERHEAD"},
    {"PrePrinted", "PREPRINTED"},
    {"Label", "LABELPAPER"},
    {"Label1", "LABELPAPER1"},
    {"Label2", "LABELPAPER2"},
    {"Label3", "LABELPAPER3"},
    {"Tab1", "TABTHICK1"},
    {"Tab2", "TABTHICK2"},
    {"Tab3", "TABTHICK3"},
    {"Tab4", "TABTHICK4"},
    {"Coated", "COATEDPAPER"},
    {"CoatedBackside", "COATEDPAPERREV"},
    {"Coated1", "COATEDPAPER"},
    {"Coated1Backside", "COATEDPAPERREV"},
    {"Coated1A", "COATEDPAPERA"},
    {"Coated1B", "COATEDPAPERB"},
    {"Coated2", "COATEDPAPER2"},
    {"Coated2Backside", "COATEDPAPER2REV"},
    {"Coated3", "COATEDPAPER3"},
    {"Coated3Backside", "COATEDPAPER3REV"},
    {"Coated_F", "COATING1FINISHER"},
    {"TackFilm", "TACKFILM"},
    {"Envelope", "ENVELOPE"},
    {"EnvelopeBackside", "ENVELOPEREV"},
    {"Hagaki", "POSTCARD"},
    {"HagakiBackside", "POSTCARDREV"},
    {"Glossy", "EXLUSTERPAPER"},
    {"GlossyBackside", "EXLUSTERPAPERREV"},
    {"Custom_PaperType01", "USER1"},
    {"Custom_PaperType02", "USER2"},
    {"Custom_PaperType03", "USER3"},
    {"Custom_PaperType04", "USER4"},
    {"Custom_PaperType05", "USER5"},
    {"Thin_PrePrinted", "PREPRINTEDTHIN"},
    {"Thick1_PrePrinted", "PREPRINTEDTHICK1"},
    {"Thick2_PrePrinted", "PREPRINTEDTHICK2"},
    {"PlainS1_PrePrinted", "PREPRINTEDS1"},
    {"Thick1S1_PrePrinted", "PREPRINTEDTHICK1S1"},
    {"Thick2S1_PrePrinted", "PREPRINTEDTHICK2S1"},
    {"Other", "OTHER"},
};
// Pins the number of rows, so a row added or lost by mistake stops the build; change it together
// with the table.
static_assert(std::size(kPaperTypes) == 91);

// Writes the value the option maps to; false without a read or a match.
bool WriteMapped(CJclItem& item, std::string& output, const char* code, const char* feature,
                 std::initializer_list<std::pair<const char*, const char*>> rows) {
    std::string option;
    if (!ReadJclOption(item.Manager(), feature, option)) return false;
    for (const auto& row : rows) {
        // The first equal row wins: with Sharpness at "Medium" two rows are passed over and "3" is
        // written.
        if (option != row.first) continue;
        item.WriteJobAttr(output, code, row.second);
        return true;
    }
    // A keyword outside the list writes nothing rather than a default, so a new option value needs
    // a row here before the device hears of it.
    return false;
}

}  // namespace

const char* JclPaperTypeValue(const std::string& option, bool withEnvelopeBackside) {
    for (const PaperRow& row : kPaperTypes) {
        if (option != row.option) continue;
        // The row itself serves the bypass tray. APSP passes false, gets null here and writes no
        // line, while MSIP passes true and gets "ENVELOPEREV".
        if (!withEnvelopeBackside && option == "EnvelopeBackside") return nullptr;
        // Points at a string literal, so callers may keep the pointer and must not free it.
        return row.value;
    }
    return nullptr;
}

bool CJclItem_MSIP::Write(std::string& output) {
    if (!IsPrintJobCondition()) return false;
    std::string paper;
    if (!ReadJclOption(Manager(), "BypassPaperType", paper)) return false;
    const char* value = JclPaperTypeValue(paper, true);
    // Null stands for a keyword without a row. "None" does have a row, so it gets past this test
    // and writes OFF.
    if (value == nullptr) return false;
    WriteJobAttr(output, "MSIP", value);
    return true;
}

bool CJclItem_APSP::Write(std::string& output) {
    if (!IsPrintJobCondition()) return false;
    // Decided before PaperType is read, so a job saved to a mailbox gets OFF even when the option
    // is unreadable or names a paper such as "Thick1".
    if (GetJobTypeCode() == kJobSaveToMailBox) {
        WriteJobAttr(output, "APSP", "OFF");
        return true;
    }
    std::string paper;
    if (!ReadJclOption(Manager(), "PaperType", paper)) return false;
    const char* value = JclPaperTypeValue(paper, false);
    if (value == nullptr) return false;
    WriteJobAttr(output, "APSP", value);
    return true;
}

bool CJclItem_IDFT::Write(std::string& output) {
    if (!IsPrintJobCondition()) return false;
    return WriteMapped(*this, output, "IDFT", "Sharpness",
                       {{"None", "1"}, {"Low", "2"}, {"Medium", "3"}, {"High", "4"}});
}

bool CJclItem_EMOD::Write(std::string& output) {
    // The maker's EMOD position carries the same condition as a flag; testing it here too keeps
    // the item silent when it is run by any other caller.
    if (PdlKindOf() != kPdlGwl) return false;
    return WriteMapped(*this, output, "EMOD", "ThinkGreenPrint", {{"On", "ON"}, {"Off", "OFF"}});
}

}  // namespace Zqpf
