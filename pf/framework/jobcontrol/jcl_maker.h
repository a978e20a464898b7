// The job-control maker: the text that goes to the printer before the page
// data of a job (the header) and after it (the trailer).  Every line comes
// from one job-control item; the maker decides which items run and in which
// order, one fresh item per position, so that nothing an item changes (its
// text rules above all) reaches the next.
#pragma once

#include <string>

#include "framework/jobcontrol/header_items/jcl_item.h"
#include "platform/types.h"

namespace Zqpf {

class IDeviceModelMgr;
class CJobInfoBlock;

// The base of every maker; the base versions append nothing and succeed.
class CJclMakerBase {
  public:
    virtual ~CJclMakerBase() = default;
    virtual bool Make(std::string& output);
    virtual bool MakeTrailer(std::string& output);
};

// Kind of a maker whose "PDLKind" could not be read or names no language.
constexpr LONG kPdlUnknown = -1;

class CJclMaker : public CJclMakerBase {
  public:
    // `extraCount` is the render plug-in's booklet count, handed only to the
    // booklet-type position; null in the user-interface plug-in.  None of
    // the pointers is owned.
    CJclMaker(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo, LONG* extraCount = nullptr);

    // Appends the whole header.  A maker without a PDL kind writes nothing
    // and answers false: a header in the wrong language would make the
    // printer misread the whole job, so the caller sends none.
    bool Make(std::string& output) override;
    // The universal exit and "@PJL EOJ"; false, with nothing appended,
    // without a PDL kind.
    bool MakeTrailer(std::string& output) override;

    void ReadPdlKind();
    LONG GetPdlKind() const { return m_pdlKind; }

    // One position of a sequence; a position whose `make` is null writes
    // nothing.
    struct Position {
        int number;
        const char* items;  // the keywords the position writes
        CJclItem* (*make)(IDeviceModelMgr*, CJobInfoBlock*);
        unsigned flags;
    };
    static constexpr unsigned kGwlOnly = 0x1;
    static constexpr unsigned kTakesExtraCount = 0x2;
    static constexpr unsigned kDefaultKind = 0x4;  // run with the item's own kind (PostScript)

  private:
    void Run(const Position& position, std::string& output);

    IDeviceModelMgr* m_manager;
    CJobInfoBlock* m_jobInfo;
    LONG m_pdlKind = kPdlUnknown;
    LONG* m_extraCount;
};

}  // namespace Zqpf
