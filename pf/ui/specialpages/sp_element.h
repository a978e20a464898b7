// One entry of a job's special-pages list: a front or back cover, a block of
// inserted sheets, or a page range printed on other paper.  An element holds
// option keywords of the special-pages features as the data manager gives
// them, a custom size in tenths of a millimetre and the state bits of its
// row in the list view; it builds the three texts of its row, compares
// itself with another element and copies itself.  It holds no pointer to
// anything else; the list that owns it frees it through the virtual
// destructor.
#pragma once

#include <memory>
#include <string>

#include "platform/types.h"

namespace Zqpf {

class IDataMgr;

using SPElementKind = LONG;
constexpr SPElementKind kSPFrontCover = 1;
constexpr SPElementKind kSPBackCover = 2;
constexpr SPElementKind kSPInsert = 3;
constexpr SPElementKind kSPException = 4;
// The list's answer for no selection or a selection of mixed kinds.
constexpr SPElementKind kSPNoKind = 5;

// The list view's selected-row bit, the only state bit an element uses.
constexpr DWORD kSPSelected = 2;

// Resource strings of the rows.
constexpr UINT kSPStrFrontCoverPage = 54435;
constexpr UINT kSPStrBackCoverPage = 54436;
constexpr UINT kSPStrCoverType = 54437;
constexpr UINT kSPStrInsertQuantity = 54438;
constexpr UINT kSPStrInsertType = 54439;
constexpr UINT kSPStrExceptionType = 54440;
constexpr UINT kSPStrCustomColor = 54444;
constexpr UINT kSPStrCustomType = 54445;

class CSPElement {
  public:
    CSPElement(const std::string& paperSize, const std::string& paperColor,
               const std::string& paperType, const std::string& units, LONG customLength,
               LONG customWidth, SPElementKind kind, DWORD state);
    virtual ~CSPElement() = default;
    CSPElement& operator=(const CSPElement&) = delete;

    virtual SPElementKind GetKind() const { return m_kind; }
    virtual std::string GetCoverOption() const { return {}; }
    virtual std::string GetPaperSize() const { return m_paperSize; }
    virtual std::string GetPaperColor() const { return m_paperColor; }
    virtual std::string GetPaperType() const { return m_paperType; }
    virtual std::string GetCoverPrintingOption() const { return {}; }
    virtual std::string GetInsertOption() const { return {}; }
    virtual std::string GetExceptionDuplex() const { return {}; }
    virtual std::string GetTray8Inserter() const { return {}; }
    virtual LONG GetCustomLength() const { return m_customLength; }
    virtual LONG GetCustomWidth() const { return m_customWidth; }
    virtual std::string GetUnits() const { return m_units; }
    virtual LONG GetQuantity() const { return -1; }
    virtual LONG GetPage() const { return -1; }
    virtual LONG GetFirstPage() const { return -1; }
    virtual LONG GetLastPage() const { return -1; }
    // Columns 1 to 3 of the element's row.
    virtual std::u16string GetPageText(IDataMgr* data) const;
    virtual std::u16string GetTypeText(IDataMgr* data) const;
    virtual std::u16string GetSettingsText(IDataMgr* data) const;
    virtual DWORD GetState() const { return m_state; }
    virtual void SetState(DWORD state) { m_state = state; }
    virtual void SetFirstPage(LONG) {}
    virtual void SetLastPage(LONG) {}
    virtual void SetPage(LONG) {}
    virtual void SetQuantity(LONG) {}
    virtual void SetPaperSize(const std::string& value) { m_paperSize = value; }
    virtual void SetPaperColor(const std::string& value) { m_paperColor = value; }
    virtual void SetPaperType(const std::string& value) { m_paperType = value; }
    virtual void SetExceptionDuplex(const std::string&) {}
    virtual void SetCoverPrintingOption(const std::string&) {}
    virtual void SetInsertOption(const std::string&) {}
    virtual void SetTray8Inserter(const std::string&) {}
    virtual void SetCustomLength(LONG value) { m_customLength = value; }
    virtual void SetCustomWidth(LONG value) { m_customWidth = value; }
    virtual void Reserved() {}
    // True when `other` is null, of another kind, or differs in a compared
    // field; the state never counts.
    virtual bool IsDifferent(const CSPElement* other) const;
    // A new element of the same kind with every field, the state included.
    virtual std::unique_ptr<CSPElement> Clone() const = 0;

  protected:
    CSPElement(const CSPElement&) = default;
    // True when the base fields other than the kind and state match.
    bool SameBase(const CSPElement& other) const;
    // Size, colour and type joined with ", ", or the tray-8 text when the
    // element is fed from the tray-8 inserter and the rules show that
    // setting.
    std::u16string PaperText(IDataMgr* data, bool allowTray) const;

  private:
    std::string m_paperSize;
    std::string m_paperColor;
    std::string m_paperType;
    std::string m_units;
    LONG m_customLength = 0;
    LONG m_customWidth = 0;
    SPElementKind m_kind = 0;
    DWORD m_state = 0;
};

class CSP_CoverElement : public CSPElement {
  public:
    CSP_CoverElement(const std::string& coverOption, const std::string& paperSize,
                     const std::string& paperColor, const std::string& paperType,
                     const std::string& coverPrintingOption, const std::string& tray8Inserter,
                     const std::string& units, LONG customLength, LONG customWidth,
                     SPElementKind kind, DWORD state);

    std::string GetCoverOption() const override { return m_coverOption; }
    std::string GetCoverPrintingOption() const override { return m_coverPrintingOption; }
    std::string GetTray8Inserter() const override { return m_tray8Inserter; }
    std::u16string GetPageText(IDataMgr* data) const override;
    std::u16string GetTypeText(IDataMgr* data) const override;
    std::u16string GetSettingsText(IDataMgr* data) const override;
    void SetCoverPrintingOption(const std::string& value) override {
        m_coverPrintingOption = value;
    }
    void SetTray8Inserter(const std::string& value) override { m_tray8Inserter = value; }
    bool IsDifferent(const CSPElement* other) const override;
    std::unique_ptr<CSPElement> Clone() const override;
    virtual void SetCoverOption(const std::string& value) { m_coverOption = value; }

  private:
    std::string m_coverOption;
    std::string m_coverPrintingOption;
    std::string m_tray8Inserter;
};

class CSP_InsertElement : public CSPElement {
  public:
    CSP_InsertElement(const std::string& insertOption, const std::string& paperSize,
                      const std::string& paperColor, const std::string& paperType,
                      const std::string& tray8Inserter, const std::string& units, LONG quantity,
                      LONG page, LONG customLength, LONG customWidth, DWORD state);

    std::string GetInsertOption() const override { return m_insertOption; }
    std::string GetTray8Inserter() const override { return m_tray8Inserter; }
    LONG GetQuantity() const override { return m_quantity; }
    LONG GetPage() const override { return m_page; }
    LONG GetFirstPage() const override { return m_page; }
    std::u16string GetPageText(IDataMgr* data) const override;
    std::u16string GetTypeText(IDataMgr* data) const override;
    std::u16string GetSettingsText(IDataMgr* data) const override;
    void SetPage(LONG value) override { m_page = value; }
    void SetQuantity(LONG value) override { m_quantity = value; }
    void SetInsertOption(const std::string& value) override { m_insertOption = value; }
    void SetTray8Inserter(const std::string& value) override { m_tray8Inserter = value; }
    bool IsDifferent(const CSPElement* other) const override;
    std::unique_ptr<CSPElement> Clone() const override;

  private:
    std::string m_insertOption;
    std::string m_tray8Inserter;
    LONG m_quantity = 0;
    LONG m_page = 0;
};

class CSP_ExceptionElement : public CSPElement {
  public:
    // Kind 4; the duplex choice and the pages are set afterwards.
    CSP_ExceptionElement(const std::string& paperSize, const std::string& paperColor,
                         const std::string& paperType, const std::string& units, LONG customLength,
                         LONG customWidth, DWORD state);

    std::string GetExceptionDuplex() const override { return m_duplex; }
    LONG GetFirstPage() const override { return m_firstPage; }
    LONG GetLastPage() const override { return m_lastPage; }
    std::u16string GetPageText(IDataMgr* data) const override;
    std::u16string GetTypeText(IDataMgr* data) const override;
    std::u16string GetSettingsText(IDataMgr* data) const override;
    void SetFirstPage(LONG value) override { m_firstPage = value; }
    void SetLastPage(LONG value) override { m_lastPage = value; }
    void SetExceptionDuplex(const std::string& value) override { m_duplex = value; }
    bool IsDifferent(const CSPElement* other) const override;
    std::unique_ptr<CSPElement> Clone() const override;

  private:
    std::string m_duplex;
    LONG m_firstPage = 0;
    LONG m_lastPage = 0;
};

// The order in which exception elements are sorted: by first page.
bool CompareFirstPage(const CSPElement* a, const CSPElement* b);

}  // namespace Zqpf
