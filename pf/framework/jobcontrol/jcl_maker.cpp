/*
 * Holds the fixed order of the job-control items for each page language and runs it. The
 * constructor reads the language into m_pdlKind, and that value decides which tables Make goes
 * through: the frame start, two comments for PCL XL, the job mode, one of two long sequences and
 * the language line. MakeTrailer closes the job from its own short table. Each position goes
 * through Run, which builds one item, appends its text and destroys the item again.
 */
#include "framework/jobcontrol/jcl_maker.h"

#include <memory>

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/jobcontrol/header_items/jcl_document_items.h"
#include "framework/jobcontrol/header_items/jcl_fax_item.h"
#include "framework/jobcontrol/header_items/jcl_finishing_items.h"
#include "framework/jobcontrol/header_items/jcl_frame_items.h"
#include "framework/jobcontrol/header_items/jcl_hold_items.h"
#include "framework/jobcontrol/header_items/jcl_identity_items.h"
#include "framework/jobcontrol/header_items/jcl_image_items.h"
#include "framework/jobcontrol/header_items/jcl_image_quality_items.h"
#include "framework/jobcontrol/header_items/jcl_job_info_comment.h"
#include "framework/jobcontrol/header_items/jcl_layout_items.h"
#include "framework/jobcontrol/header_items/jcl_output_items.h"
#include "framework/jobcontrol/header_items/jcl_paper_items.h"
#include "framework/jobcontrol/header_items/jcl_staple_items.h"

namespace Zqpf {

namespace {

using Position = CJclMaker::Position;

// Gives the item classes one common function signature, so that a table row can hold the maker of
// an item as a pointer. The caller owns the result; Run puts it into a unique_ptr at once.
template <typename Item>
CJclItem* Make(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo) {
    return new Item(manager, jobInfo);
}

constexpr unsigned kDefault = CJclMaker::kDefaultKind;
constexpr unsigned kGwl = CJclMaker::kGwlOnly;

// Text comes out in the order in which Make walks the tables, and Run does not look at the number:
// to move a line, move its row.
const Position kFrameStart = {1, "UEL", &Make<CJclItem_UEL>, 0};
const Position kPclComments[] = {
    {2, "DATETIME", &Make<CJclItem_DATETIME>, 0},
    {3, "DNAME", &Make<CJclItem_DNAME>, 0},
};
const Position kJobMode = {4, "JOBMODE", &Make<CJclItem_JOBMODE>, 0};
// Stands apart from the sequences because it ends the header of each language; a PostScript header
// goes from position 28 straight to this one.
const Position kLanguage = {98, "LANGUAGE", &Make<CJclItem_LANGUAGE>, 0};

// Rows with kDefault call the item's MakeLine without arguments. FACE and PSJOBINFO carry no flag
// and are told the maker's kind instead.
const Position kPostScriptSequence[] = {
    {5, "JCID", &Make<CJclItem_JCID>, kDefault},
    {6, "JOBATTRTEXT", &Make<CJclItem_JOBATTRTEXT>, kDefault},
    {7, "CNAM", &Make<CJclItem_CNAM>, kDefault},
    {8, "NLPP", &Make<CJclItem_NLPP>, kDefault},
    {9, "JOAU", &Make<CJclItem_JOAU>, kDefault},
    {10, "JOEP", &Make<CJclItem_JOEP>, kDefault},
    {11, "DAID", &Make<CJclItem_DAID>, kDefault},
    {12, "ACID ACEP", &Make<CJclItem_ACID>, kDefault},
    {13, "ACNA", &Make<CJclItem_ACNA>, kDefault},
    {14, "HOLD", &Make<CJclItem_HOLD>, kDefault},
    {15, "USERNAME", &Make<CJclItem_USERNAME>, kDefault},
    {16, "JOBNAME", &Make<CJclItem_JOBNAME>, kDefault},
    {17, "BANR", &Make<CJclItem_BANR>, kDefault},
    {18, "JCRQ", &Make<CJclItem_JCRQ>, kDefault},
    {19, "TABS", &Make<CJclItem_TABS>, kDefault},
    {20, "FAX", &Make<CJclItem_FAX>, kDefault},
    {21, "LUNA", &Make<CJclItem_LUNA>, kDefault},
    {22, "JOBOFFSET OCSN", &Make<CJclItem_JOBOFFSET>, kDefault},
    {23, "MDOC", &Make<CJclItem_MDOC>, kDefault},
    {24, "TRMR", &Make<CJclItem_TRMR>, kDefault},
    {25, "SQFD", &Make<CJclItem_SQFD>, kDefault},
    {26, "MSDA", &Make<CJclItem_MSDA>, kDefault},
    {27, "FACE", &Make<CJclItem_FACE>, 0},
    {28, "PSJOBINFO", &Make<CJclItem_PSJOBINFO>, 0},
};

// Serves PCL XL and GWL alike; the rows marked kGwl are passed over for PCL XL. Many classes stand
// in both long sequences, HOLD at 14 and at 35 for example, so a change to such an item reaches
// PostScript jobs too.
const Position kPclXlGwlSequence[] = {
    {29, "LUNA", &Make<CJclItem_LUNA>, 0},
    {30, "TRCH", &Make<CJclItem_TRCH>, 0},
    {31, "DUPLEX BINDING", &Make<CJclItem_DUPLEX>, 0},
    {32, "SPSE", &Make<CJclItem_SPSE>, 0},
    {33, "MSIP", &Make<CJclItem_MSIP>, 0},
    {34, "APSP", &Make<CJclItem_APSP>, 0},
    {35, "HOLD", &Make<CJclItem_HOLD>, 0},
    {36, "USERNAME", &Make<CJclItem_USERNAME>, 0},
    {37, "JOBNAME", &Make<CJclItem_JOBNAME>, 0},
    {38, "RENDERMODE", &Make<CJclItem_RENDERMODE>, 0},
    {39, "ECONOMODE", &Make<CJclItem_ECONOMODE>, 0},
    {40, "RET", &Make<CJclItem_RET>, 0},
    {41, "COLORBALANCE", &Make<CJclItem_COLORBALANCE>, 0},
    {42, "IREC", &Make<CJclItem_IREC>, 0},
    {43, "TRAP", &Make<CJclItem_TRAP>, 0},
    {44, "IEXT", &Make<CJclItem_IEXT>, 0},
    {45, "JCID", &Make<CJclItem_JCID>, 0},
    {46, "JOEP", &Make<CJclItem_JOEP>, 0},
    {47, "DAID", &Make<CJclItem_DAID>, 0},
    {48, "ACID ACEP", &Make<CJclItem_ACID>, 0},
    {49, "ACNA", &Make<CJclItem_ACNA>, 0},
    {50, "DSHP", &Make<CJclItem_DSHP>, 0},
    {51, "TGRT", &Make<CJclItem_TGRT>, 0},
    {52, "GGRT", &Make<CJclItem_GGRT>, 0},
    {53, "SBKP", &Make<CJclItem_SBKP>, 0},
    {54, "BANR", &Make<CJclItem_BANR>, 0},
    {55, "JCRQ", &Make<CJclItem_JCRQ>, 0},
    {56, "BKTP", &Make<CJclItem_BKTP>, CJclMaker::kTakesExtraCount},
    {57, "NLPP", &Make<CJclItem_NLPP>, 0},
    {58, "JOBATTRTEXT", &Make<CJclItem_JOBATTRTEXT>, 0},
    {59, "FAX", &Make<CJclItem_FAX>, 0},
    {60, "JOAU", &Make<CJclItem_JOAU>, 0},
    {61, "CNAM", &Make<CJclItem_CNAM>, 0},
    {62, "SPRT", &Make<CJclItem_SPRT>, 0},
    {63, "AOTB", &Make<CJclItem_AOTB>, 0},
    {64, "OUTBIN PODR", &Make<CJclItem_OUTBIN>, 0},
    {65, "FINISH", &Make<CJclItem_FINISH>, 0},
    {66, "STAPLE", &Make<CJclItem_STAPLE>, 0},
    {67, "PUNCH", &Make<CJclItem_PUNCH>, 0},
    {68, "PNHN", &Make<CJclItem_PNHN>, 0},
    {69, "FOLD", &Make<CJclItem_FOLD>, 0},
    {70, "COPIES", &Make<CJclItem_COPIES>, 0},
    {71, "BKSG", &Make<CJclItem_BKSG>, 0},
    {72, "BKLT", &Make<CJclItem_BKLT>, 0},
    {73, "BKDN", &Make<CJclItem_BKDN>, 0},
    {74, "TRMR", &Make<CJclItem_TRMR>, 0},
    {75, "SQFD", &Make<CJclItem_SQFD>, 0},
    {76, "JOBOFFSET OCSN", &Make<CJclItem_JOBOFFSET>, 0},
    {77, "INPT", &Make<CJclItem_INPT>, 0},
    {78, "SLIPSHEET", &Make<CJclItem_SLIPSHEET>, 0},
    {79, "PAPERDIRECTION", &Make<CJclItem_PAPERDIRECTION>, 0},
    {80, "RESOLUTION", &Make<CJclItem_RESOLUTION>, 0},
    {81, "PBLK", &Make<CJclItem_PBLK>, kGwl},
    {82, "EMOD", &Make<CJclItem_EMOD>, kGwl},
    {83, "TSCR GSCR ISCR", &Make<CJclItem_SCREEN>, 0},
    {84, "TCPR GCPR ICPR", &Make<CJclItem_CPR>, 0},
    {85, "GRGU", &Make<CJclItem_GRGU>, 0},
    {86, "TABS", &Make<CJclItem_TABS>, 0},
    {87, "MDOC", &Make<CJclItem_MDOC>, 0},
    {88, "FSCM", &Make<CJclItem_FSCM>, 0},
    {89, "GREN", &Make<CJclItem_GREN>, 0},
    {90, "PAPERCOLOR", &Make<CJclItem_PAPERCOLOR>, 0},
    {91, "MSDA", &Make<CJclItem_MSDA>, 0},
    {92, "FACE", &Make<CJclItem_FACE>, 0},
    {93, "TABD", &Make<CJclItem_TABD>, 0},
    {94, "IDFT", &Make<CJclItem_IDFT>, 0},
    {95, "MSCF", &Make<CJclItem_MSCF>, kGwl},
    {96, "SFNA", &Make<CJclItem_SFNA>, kGwl},
    {97, "SSNA", &Make<CJclItem_SSNA>, kGwl},
};

// The universal exit must come first: it takes the printer out of the page language, so that the
// end-of-job line is read as a PJL command and not as page data.
const Position kTrailer[] = {
    {1, "UEL", &Make<CJclItem_UEL>, 0},
    {2, "EOJ", &Make<CJclItem_EOJ>, 0},
};

}  // namespace

bool CJclMakerBase::Make(std::string&) { return true; }
bool CJclMakerBase::MakeTrailer(std::string&) { return true; }

CJclMaker::CJclMaker(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo, LONG* extraCount)
    : m_manager(manager), m_jobInfo(jobInfo), m_extraCount(extraCount) {
    // Read once here; a later change of the option has no effect on this maker until ReadPdlKind
    // is called again.
    ReadPdlKind();
}

void CJclMaker::ReadPdlKind() {
    std::string option;
    // A failed read or an unknown keyword leaves the kind as it was: kPdlUnknown on a new maker,
    // the earlier kind on a repeated call. Keywords are compared by case, so "ps" names no
    // language.
    if (m_manager == nullptr || m_manager->GetOptionString("PDLKind", option) != S_OK) return;
    if (option == "PS")
        m_pdlKind = kPdlPostScript;
    else if (option == "PCL")
        m_pdlKind = kPdlPclXl;
    else if (option == "GWL")
        m_pdlKind = kPdlGwl;
}

void CJclMaker::Run(const Position& position, std::string& output) {
    if (position.make == nullptr) return;
    // Tested before the item is made, so a GWL-only item is not even constructed for another
    // language.
    if ((position.flags & kGwlOnly) != 0 && m_pdlKind != kPdlGwl) return;
    // The item lives for this one position and is destroyed on return, also when MakeLine throws.
    std::unique_ptr<CJclItem> item(position.make(m_manager, m_jobInfo));
    // kDefaultKind wins over kTakesExtraCount: a row with both flags would not be handed the
    // count.
    if ((position.flags & kDefaultKind) != 0)
        output += item->MakeLine();
    else
        output += item->MakeLine(m_pdlKind,
                                 (position.flags & kTakesExtraCount) != 0 ? m_extraCount : nullptr);
}

bool CJclMaker::Make(std::string& output) {
    // Comes before anything is appended, so a false answer leaves the output untouched. It also
    // covers a null manager, for which ReadPdlKind sets no kind.
    if (m_pdlKind == kPdlUnknown) return false;
    // The items ask the constraint handler whether their features may be
    // used; it must have judged the current settings first.  A manager that
    // cannot make one still gets its header.
    if (auto* full = dynamic_cast<CDeviceModelMgr*>(m_manager)) full->EnsureCstHandler();

    Run(kFrameStart, output);
    // GWL shares the long sequence with PCL XL but not these two comments, hence the separate test
    // ahead of the job mode.
    if (m_pdlKind == kPdlPclXl)
        for (const Position& position : kPclComments) Run(position, output);
    Run(kJobMode, output);
    if (m_pdlKind == kPdlPostScript) {
        for (const Position& position : kPostScriptSequence) Run(position, output);
    } else {
        // Reached by PCL XL and GWL only, since an unknown kind was turned away at the top.
        for (const Position& position : kPclXlGwlSequence) Run(position, output);
    }
    // In PJL the language line ends the command part, and what follows goes to the chosen
    // interpreter; no item may run after this one.
    Run(kLanguage, output);
    // True says that the sequence was run, not that each item had something to write.
    return true;
}

bool CJclMaker::MakeTrailer(std::string& output) {
    if (m_pdlKind == kPdlUnknown) return false;
    for (const Position& position : kTrailer) Run(position, output);
    return true;
}

}  // namespace Zqpf
