#include "framework/jobcontrol/jcl_maker.h"

#include <memory>

#include "framework/devicemodel/device_model_mgr.h"
#include "framework/jobcontrol/jcl_document_items.h"
#include "framework/jobcontrol/jcl_frame_items.h"
#include "framework/jobcontrol/jcl_identity_items.h"

namespace Zqpf {

namespace {

using Position = CJclMaker::Position;

template <typename Item>
CJclItem* Make(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo) {
    return new Item(manager, jobInfo);
}

// Positions whose `make` is null name items that are not part of this build
// yet: they write nothing until their classes are entered here.
constexpr unsigned kDefault = CJclMaker::kDefaultKind;
constexpr unsigned kGwl = CJclMaker::kGwlOnly;

const Position kFrameStart = {1, "UEL", &Make<CJclItem_UEL>, 0};
const Position kPclComments[] = {
    {2, "DATETIME", &Make<CJclItem_DATETIME>, 0},
    {3, "DNAME", &Make<CJclItem_DNAME>, 0},
};
const Position kJobMode = {4, "JOBMODE", &Make<CJclItem_JOBMODE>, 0};
const Position kLanguage = {98, "LANGUAGE", &Make<CJclItem_LANGUAGE>, 0};

const Position kPostScriptSequence[] = {
    {5, "JCID", &Make<CJclItem_JCID>, kDefault},
    {6, "JOBATTRTEXT", &Make<CJclItem_JOBATTRTEXT>, kDefault},
    {7, "CNAM", &Make<CJclItem_CNAM>, kDefault},
    {8, "NLPP", nullptr, kDefault},
    {9, "JOAU", &Make<CJclItem_JOAU>, kDefault},
    {10, "JOEP", &Make<CJclItem_JOEP>, kDefault},
    {11, "DAID", &Make<CJclItem_DAID>, kDefault},
    {12, "ACID ACEP", &Make<CJclItem_ACID>, kDefault},
    {13, "ACNA", &Make<CJclItem_ACNA>, kDefault},
    {14, "HOLD", nullptr, kDefault},
    {15, "USERNAME", nullptr, kDefault},
    {16, "JOBNAME", &Make<CJclItem_JOBNAME>, kDefault},
    {17, "BANR", nullptr, kDefault},
    {18, "JCRQ", &Make<CJclItem_JCRQ>, kDefault},
    {19, "TABS", nullptr, kDefault},
    {20, "FAX", nullptr, kDefault},
    {21, "LUNA", &Make<CJclItem_LUNA>, kDefault},
    {22, "JOBOFFSET OCSN", nullptr, kDefault},
    {23, "MDOC", &Make<CJclItem_MDOC>, kDefault},
    {24, "TRMR", nullptr, kDefault},
    {25, "SQFD", nullptr, kDefault},
    {26, "MSDA", nullptr, kDefault},
    {27, "FACE", nullptr, 0},
    {28, "PSJOBINFO", nullptr, 0},
};

const Position kPclXlGwlSequence[] = {
    {29, "LUNA", &Make<CJclItem_LUNA>, 0},
    {30, "TRCH", nullptr, 0},
    {31, "DUPLEX BINDING", nullptr, 0},
    {32, "SPSE", nullptr, 0},
    {33, "MSIP", nullptr, 0},
    {34, "APSP", nullptr, 0},
    {35, "HOLD", nullptr, 0},
    {36, "USERNAME", nullptr, 0},
    {37, "JOBNAME", &Make<CJclItem_JOBNAME>, 0},
    {38, "RENDERMODE", nullptr, 0},
    {39, "ECONOMODE", nullptr, 0},
    {40, "RET", nullptr, 0},
    {41, "COLORBALANCE", nullptr, 0},
    {42, "IREC", nullptr, 0},
    {43, "TRAP", nullptr, 0},
    {44, "IEXT", nullptr, 0},
    {45, "JCID", &Make<CJclItem_JCID>, 0},
    {46, "JOEP", &Make<CJclItem_JOEP>, 0},
    {47, "DAID", &Make<CJclItem_DAID>, 0},
    {48, "ACID ACEP", &Make<CJclItem_ACID>, 0},
    {49, "ACNA", &Make<CJclItem_ACNA>, 0},
    {50, "DSHP", nullptr, 0},
    {51, "TGRT", nullptr, 0},
    {52, "GGRT", nullptr, 0},
    {53, "SBKP", nullptr, 0},
    {54, "BANR", nullptr, 0},
    {55, "JCRQ", &Make<CJclItem_JCRQ>, 0},
    {56, "BKTP", nullptr, CJclMaker::kTakesExtraCount},
    {57, "NLPP", nullptr, 0},
    {58, "JOBATTRTEXT", &Make<CJclItem_JOBATTRTEXT>, 0},
    {59, "FAX", nullptr, 0},
    {60, "JOAU", &Make<CJclItem_JOAU>, 0},
    {61, "CNAM", &Make<CJclItem_CNAM>, 0},
    {62, "SPRT", nullptr, 0},
    {63, "AOTB", nullptr, 0},
    {64, "OUTBIN PODR", nullptr, 0},
    {65, "FINISH", nullptr, 0},
    {66, "STAPLE", nullptr, 0},
    {67, "PUNCH", nullptr, 0},
    {68, "PNHN", nullptr, 0},
    {69, "FOLD", nullptr, 0},
    {70, "COPIES", nullptr, 0},
    {71, "BKSG", nullptr, 0},
    {72, "BKLT", nullptr, 0},
    {73, "BKDN", nullptr, 0},
    {74, "TRMR", nullptr, 0},
    {75, "SQFD", nullptr, 0},
    {76, "JOBOFFSET OCSN", nullptr, 0},
    {77, "INPT", nullptr, 0},
    {78, "SLIPSHEET", nullptr, 0},
    {79, "PAPERDIRECTION", nullptr, 0},
    {80, "RESOLUTION", nullptr, 0},
    {81, "PBLK", nullptr, kGwl},
    {82, "EMOD", nullptr, kGwl},
    {83, "TSCR GSCR ISCR", nullptr, 0},
    {84, "TCPR GCPR ICPR", nullptr, 0},
    {85, "GRGU", nullptr, 0},
    {86, "TABS", nullptr, 0},
    {87, "MDOC", &Make<CJclItem_MDOC>, 0},
    {88, "FSCM", nullptr, 0},
    {89, "GREN", nullptr, 0},
    {90, "PAPERCOLOR", nullptr, 0},
    {91, "MSDA", nullptr, 0},
    {92, "FACE", nullptr, 0},
    {93, "TABD", nullptr, 0},
    {94, "IDFT", nullptr, 0},
    {95, "MSCF", &Make<CJclItem_MSCF>, kGwl},
    {96, "SFNA", &Make<CJclItem_SFNA>, kGwl},
    {97, "SSNA", &Make<CJclItem_SSNA>, kGwl},
};

const Position kTrailer[] = {
    {1, "UEL", &Make<CJclItem_UEL>, 0},
    {2, "EOJ", &Make<CJclItem_EOJ>, 0},
};

}  // namespace

bool CJclMakerBase::Make(std::string&) { return true; }
bool CJclMakerBase::MakeTrailer(std::string&) { return true; }

CJclMaker::CJclMaker(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo, LONG* extraCount)
    : m_manager(manager), m_jobInfo(jobInfo), m_extraCount(extraCount) {
    ReadPdlKind();
}

void CJclMaker::ReadPdlKind() {
    std::string option;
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
    if ((position.flags & kGwlOnly) != 0 && m_pdlKind != kPdlGwl) return;
    std::unique_ptr<CJclItem> item(position.make(m_manager, m_jobInfo));
    if ((position.flags & kDefaultKind) != 0)
        output += item->MakeLine();
    else
        output += item->MakeLine(m_pdlKind,
                                 (position.flags & kTakesExtraCount) != 0 ? m_extraCount : nullptr);
}

bool CJclMaker::Make(std::string& output) {
    if (m_pdlKind == kPdlUnknown) return false;
    // The items ask the constraint handler whether their features may be
    // used; it must have judged the current settings first.  A manager that
    // cannot make one still gets its header.
    if (auto* full = dynamic_cast<CDeviceModelMgr*>(m_manager)) full->EnsureCstHandler();

    Run(kFrameStart, output);
    if (m_pdlKind == kPdlPclXl)
        for (const Position& position : kPclComments) Run(position, output);
    Run(kJobMode, output);
    if (m_pdlKind == kPdlPostScript) {
        for (const Position& position : kPostScriptSequence) Run(position, output);
    } else {
        for (const Position& position : kPclXlGwlSequence) Run(position, output);
    }
    Run(kLanguage, output);
    return true;
}

bool CJclMaker::MakeTrailer(std::string& output) {
    if (m_pdlKind == kPdlUnknown) return false;
    for (const Position& position : kTrailer) Run(position, output);
    return true;
}

}  // namespace Zqpf
