// Which options of the special pages' paper and cover settings the
// description's constraints refuse while the add dialogs are open, kept so
// that the special-pages list can tell whether restoring its undo copy would
// bring back a page the dialogs would no longer allow.  One object per
// process; the special-pages tab refreshes it each time it becomes active.
#pragma once

#include <list>
#include <string>

namespace Zqpf {

class IDataMgr;
class CSPElement;

class CSPConstraintMgr {
  public:
    using OptionList = std::list<std::string>;

    CSPConstraintMgr() = default;
    CSPConstraintMgr(const CSPConstraintMgr&) = delete;
    CSPConstraintMgr& operator=(const CSPConstraintMgr&) = delete;

    // The process-wide manager, made on first use.  Only the property
    // sheet's thread uses it, so it has no lock.
    static CSPConstraintMgr* GetInstance();

    // True when `element` uses an option that was refused at the last
    // update; false for a null element or a kind without a page.
    virtual bool IsConstrained(const CSPElement* element) const;
    virtual ~CSPConstraintMgr() = default;
    virtual void CollectCoverOptions(IDataMgr* data);
    // Inserts have no option of their own that the dialogs restrict.
    virtual void CollectInsertOptions(IDataMgr* data);
    virtual void CollectExceptionOptions(IDataMgr* data);
    virtual void CollectPaperOptions(IDataMgr* data);
    // Appends to `list` every option of `feature` that the constraints now
    // dim out or hide, in the engine's order.
    virtual void CollectRefusedOptions(IDataMgr* data, const std::string& feature,
                                       OptionList& list);

    // Rebuilds the lists with the three dialog-open flags set to "True",
    // then puts the flags back as they were.
    void Update(IDataMgr* data);

    const OptionList& GetRefusedCoverOptions() const { return m_coverOptions; }
    const OptionList& GetRefusedCoverPrintingOptions() const { return m_coverPrintingOptions; }
    const OptionList& GetRefusedExceptionDuplex() const { return m_exceptionDuplex; }
    const OptionList& GetRefusedPaperSizes() const { return m_paperSizes; }
    const OptionList& GetRefusedPaperTypes() const { return m_paperTypes; }

  private:
    OptionList m_coverOptions;
    OptionList m_coverPrintingOptions;
    OptionList m_exceptionDuplex;
    OptionList m_paperSizes;
    OptionList m_paperTypes;
};

}  // namespace Zqpf
