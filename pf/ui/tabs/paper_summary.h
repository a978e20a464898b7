// The paper summary of the paper tab: a read-only box of lines naming the
// paper size, mixed size, colour, type, tray, covers, separators and the
// transparency separators, in that order, and the texts that name paper
// sizes, types, colours and feed directions for it and for the tray menus.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/ctrl_edit.h"

namespace Zqpf {

class CDspInfo;
class IDataMgr;

bool GetPaperSizeDisplayText(const std::string& feature, std::u16string& text, IDataMgr* data,
                             const std::u16string& ambiguousNames);
bool GetFeedDirectionText(const std::string& feature, std::u16string& text, IDataMgr* data);
bool GetPaperTypeDisplayText(const std::string& feature, std::u16string& text, IDataMgr* data);
bool GetPaperColorDisplayText(const std::string& feature, std::u16string& text, IDataMgr* data);
// Drops the last bracketed part (the marks are the two characters of the
// description string `id`) and one blank before it.
void RemoveBracketedText(std::u16string& text, UINT id, IDataMgr* data);
// "|name|" for every short paper-size name that more than one tray shows.
void BuildTrayDisplayList(std::u16string& list, IDataMgr* data);
bool GetMixSizePartnerPaper(const std::string& paper, std::string& partner);
// Whether the feature is mapped onto the core driver's "MediaType".
bool MapsOntoCoreMediaType(IDataMgr* data, const std::string& feature);
// The feature whose option is the paper type the job is printed on: the
// model's "PaperType", or "MediaType" where that one is what the core
// driver gets.
std::string SummaryPaperTypeFeature(IDataMgr* data);

class CEditBox_PaperSummary : public CEditBox_Summary {
  public:
    CEditBox_PaperSummary(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                          const std::string& name);
    ~CEditBox_PaperSummary() override;

    int Refresh(CMsgInfo& message) override;
    std::string GetMenuName() override;

    virtual bool BuildFeatureLine(const std::string& feature, std::u16string& line);
    virtual bool BuildMixedSizeLine(std::u16string& line);
    virtual bool BuildTrayLine(std::u16string& line);
    virtual bool BuildCoverLine(const std::string& switchFeature, const std::string& trayFeature,
                                UINT labelId, std::u16string& line);
    virtual bool BuildTransparencySeparatorLine(std::u16string& line);
    virtual bool BuildTrayPaperInfo(const std::string& tray, std::u16string& text);
    virtual void AppendTabNumber(const std::string& option, std::u16string& text);
    virtual bool GetTrayPaperSizeText(const std::string& feature, std::u16string& text);
    virtual bool GetTrayPaperTypeText(const std::string& feature, std::u16string& text);
    virtual bool GetTrayPaperColorText(const std::string& feature, std::u16string& text);

  protected:
    // A text through TranslateText with its access-key marks removed.
    std::u16string Label(const std::u16string& text);
    std::u16string DescriptionLabel(UINT id);
    std::string Read(const std::string& feature);
    std::u16string OptionName(const std::string& feature, const std::string& option);
    // The translated name of the feature's current option, with the tab
    // number of tab stock.
    std::u16string TypeText(const std::string& feature);
    // The tray's translated name and its bracketed paper information.
    void AppendTray(const std::string& tray, std::u16string& line);

    std::unique_ptr<CDspInfo> m_inputBin;
    std::u16string m_ambiguousNames;
};

}  // namespace Zqpf
