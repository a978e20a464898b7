// The job's frozen choices and page geometry.  At the first page start of a
// document the engine reads everything it needs of the job once: the
// job-wide choices (colour, sides, N-up, booklet, poster, finishing,
// interposer, copies, ...) into `JobSettings`, and the geometry of the
// paper, the output paper, the tray and the imposition into `PageLayout`.
// Both stay as they are for the rest of the document, except the per-sheet
// fields that the sheet state machine asks this code to re-evaluate (tray,
// colour mode, output paper).
//
// Units: lengths in tenths of a millimetre, resolutions in dots per inch,
// scales in ten-thousandths (10000 is 1.0).  An item that cannot be read
// counts as 0.  Results: 0 done, -1 failed; steps OR their results.
#pragma once

#include <vector>

#include "platform/types.h"

namespace Zqpf {

struct RenderPDEV;

// Page-description format versions the engine writes.
constexpr DWORD kPclXlVersionMin = 0x2000000;
constexpr DWORD kPclXlVersionMax = 0x2010000;

// Trays with a rule of their own.
constexpr WORD kTrayAutomatic = 15;
constexpr WORD kTrayBypass = 4;
// The tray a failed selection falls back to, and the special tray of the
// output-paper rule.
constexpr WORD kTraySpecial = 7;

struct JobSettings {
    DWORD pclXlVersion = 0;
    WORD osMajor = 0;
    WORD osMinor = 0;
    // 0 automatic, 1 black and white, 2 colour.
    DWORD colorMode = 0;
    DWORD nearGrayAsGray = 0;
    // The colour collection is always off; handed to each stored page.
    DWORD colorCollectionOn = 0;
    WORD colorCollectionCapacity = 0;
    DWORD colorCollectionValue = 0;
    WORD sidesPerSheet = 0;
    WORD nupCount = 0;
    // The job start is written at the end of the document.
    WORD deferJobStart = 0;
    DWORD skipBlankPages = 0;
    DWORD reserved = 0;
    DWORD poster = 0;
    WORD posterColumns = 0;
    WORD posterRows = 0;
    DWORD posterMarks = 0;
    DWORD booklet = 0;
    DWORD bookletBindingKind = 0;
    WORD bookletBindingValue = 0;
    DWORD bookletFaceDown = 0;
    // The cover from the interposer tray is printed on one side only.
    DWORD oneSidedCover = 0;
    DWORD bookletFinishingCombined = 0;
    DWORD stampA = 0;
    DWORD stampB = 0;
    DWORD stampFlag1286 = 0;
    DWORD stampFlag1287 = 0;
    // The watermark lies behind the page (item 1338).
    DWORD stampBehind = 0;
    DWORD outputPaperFollowsPaper = 0;
    DWORD reselectTrayPerSheet = 0;
    DWORD pclXl20FeatureA = 0;
    DWORD pclXl20FeatureB = 0;
    DWORD overlayRegistration = 0;
    DWORD overlayStream = 0;
    // 0 none; 1 the printed cover comes from the interposer tray; 2 blank
    // covers from the interposer tray are added.
    DWORD interposerMode = 0;
    DWORD bookletHeaderFooter = 0;
    DWORD bookletHeaderFooterSwitched = 0;
    // -1 where the item's switch is off.
    SHORT headerFooterItems[6] = {};
    DWORD feedRotationCheck = 0;
    WORD stapleEdge = 0;
    WORD punchEdge = 0;
    DWORD noMargins = 0;
    DWORD userMargins = 0;
    WORD copies = 0;
    DWORD storeForCopies = 0;
    DWORD collate = 0;
    DWORD reverseOrder = 0;
    DWORD secureMarking = 0;
    WORD interposerTray = 0;
    WORD firstTray = 0;
    DWORD orientationComment = 0;
    DWORD formFileOff = 0;
    DWORD jobInfoComment = 0;
    DWORD collateItem = 0;
    DWORD tonerSave = 0;
    // 1 secure, 2 sample, 3 mailbox, 4 fax, 5 delayed, else 0.
    DWORD jobType = 0;
    // 0 none, 1 separator sheets, 2 separator sheets of their own tray.
    DWORD separatorKind = 0;

    // ---- The document-output parameters set at job start ----
    WCHAR documentName[261] = {};
    HANDLE documentPrinter = nullptr;
    DWORD markingOutputCount = 0;

    DWORD backCoverFromInterposer = 0;
    WORD backCoverTray = 0;
    DWORD insertsFromInterposer = 0;
    WORD insertsTray = 0;
    WORD insertSheets[20] = {};
    DWORD newSectionCommand = 0;
    // 1 light shade, 2 dark shade, 3 underline; else 0.
    DWORD redTextEmphasis = 0;
    DWORD item29253 = 0;
    DWORD twoColorPrint = 0;
    DWORD twoColorColor = 0;
    DWORD twoColorSaturation = 0;
    DWORD twoColorComment = 0;
    WORD transparencyMethod = 0;
    DWORD stapleInMenu = 0;
    DWORD punchInMenu = 0;

    // ---- Job-information extension (only with extensionOn) ----
    DWORD extLandscape = 0;
    DWORD extBiFoldStaple = 0;
    WORD extStapleCode = 0;
    BYTE extPunchHole = 0;
    WORD extPunchCode = 0;
    DWORD extFitKind = 0;
    DWORD extensionOn = 0;
};

// The geometry of one paper.  Offsets place the printable area in the
// middle of the paper; margins are what lies outside it on each side.
struct PaperHead {
    WORD id = 0;
    WORD width = 0;
    WORD height = 0;
    WORD printableWidth = 0;
    WORD printableHeight = 0;
    WORD leftOffset = 0;
    WORD topOffset = 0;
    WORD zero[2] = {};
    SHORT marginLeft = 0;
    SHORT marginRight = 0;
    SHORT marginTop = 0;
    SHORT marginBottom = 0;
};

struct PageLayout {
    PaperHead paper;
    DWORD fullBleed = 0;
    // 0 portrait, 1 landscape.
    DWORD orientation = 0;
    PaperHead output;
    DWORD outputFullBleed = 0;
    // 0 never, 1 landscape pages, 2 portrait pages, 3 always.
    BYTE halfTurnKind = 0;
    // 0 one-sided, 1 short edge, 2 long edge.
    DWORD duplexKind = 0;
    DWORD bindingEdge = 0;
    WORD frontBindingMargin = 0;
    WORD backBindingMargin = 0;
    DWORD zoomOn = 0;
    WORD zoomPercent = 0;
    DWORD fixedScale = 0;
    WORD scaleX = 0;
    WORD scaleY = 0;
    DWORD fit = 0;
    WORD tray = 0;
    DWORD nupOrder = 0;
    WORD nupCount = 0;
    // The logical pages lie turned in their cells (2, 8 and 32 up).
    DWORD cellsTurned = 0;
    WORD gridColumns = 0;
    WORD gridRows = 0;
    DWORD documentLandscape = 0;
    DWORD sheetLandscape = 0;
    WORD resolutionX = 0;
    WORD resolutionY = 0;
    DWORD creepOn = 0;
    DWORD impositionNeeded = 0;
    DWORD centreMarginOn = 0;
    DWORD centreMarginWithCreep = 0;
    WORD centreMargin = 0;
    DWORD bookletKind = 0;
    WORD creepSize = 0;
    WORD creepMargin = 0;
    WORD posterColumns = 0;
    WORD posterRows = 0;
    DWORD alignment = 0;
    BYTE reserved[12] = {};
    DWORD userMarginFlags[2] = {};
    DWORD imageShiftKind = 0;
    SHORT imageShiftX = 0;
    SHORT imageShiftY = 0;
};

// What the job set-up keeps besides the two records: the page counters of
// the sheet state machine, the per-sheet answers of this code and the
// security-marking data taken over from the job information.
struct JobRunState {
    DWORD sheetNumber = 0;
    // The job's sheet-side index, from 0.
    DWORD physicalPage = 0;
    DWORD logicalPageCount = 0;
    DWORD cellIndex = 0;
    DWORD side = 0;
    DWORD firstStoredPage = 0;
    DWORD storedCount = 0;
    DWORD physicalPageNumber = 0;
    DWORD cleanupFlags = 0;
    DWORD logicalPageCountValid = 0;

    // The current paper's description has no media of its own, so the
    // output paper is not replaced by the paper.
    DWORD outputPaperDiffers = 0;
    DWORD pageColorMode = 0;
    DWORD colorDecided = 0;
    // 1 when the sheet is turned for feeding (CheckFeedRotation).
    DWORD feedRotation = 0;
    // The tray last asked for its media source.
    WORD currentTray = 0;

    std::vector<BYTE> markingSettings;
    std::vector<BYTE> markingData;
    DWORD markingValue = 0;
    // While set, secure marking counts as switched on.
    bool forceSecureMarking = false;
};

// The geometry of a paper as the paper geometry of the record gives it, in
// 1/18432 inch.
struct JobPaperGeometry {
    WORD paperId = 0;
    LONG width = 0;
    LONG height = 0;
    LONG printableWidth = 0;
    LONG printableHeight = 0;
    // The form is landscape: width and height are given the other way.
    bool landscape = false;
};

// Security-marking data that the job information carries.
struct JobMarkingData {
    std::vector<BYTE> settings;
    std::vector<BYTE> data;
    DWORD firstValue = 0;
    DWORD outputCount = 0;
};

// What the job set-up asks of the areas around it.  Entries left null
// answer: no layout overrides; the document fields copy when the job
// information is there; the marking data the document brought
// (ReadDocumentMarkingData); the paper and output paper of the
// record (RenderPDEV::paper, outputPaper); no per-page colour override;
// the page's graphics state reset (ResetGraphicsStateForPage without
// force); the colour context made with the model's string library; records
// read from the record's device data.
struct JobControlServices {
    int (*applyLayoutOverrides)(RenderPDEV* pdev) = nullptr;
    int (*setJobInfoDocumentFields)(RenderPDEV* pdev) = nullptr;
    bool (*getMarkingData)(RenderPDEV* pdev, JobMarkingData* data) = nullptr;
    int (*getPaperGeometry)(RenderPDEV* pdev, JobPaperGeometry* paper) = nullptr;
    int (*getOutputPaperGeometry)(RenderPDEV* pdev, JobPaperGeometry* paper) = nullptr;
    // true, and the override marked used, when an escape left one.
    bool (*takePageColorOverride)(RenderPDEV* pdev, DWORD* mode) = nullptr;
    void (*resetGraphicsStateForPage)(RenderPDEV* pdev) = nullptr;
    int (*createColorContext)(RenderPDEV* pdev) = nullptr;
};
void SetJobControlServices(const JobControlServices& services);
void ResetJobControlServices();

// ---- Device-description answers the layout needs --------------------------
struct JobPaperRecordInfo {
    BYTE media = 0;
    BYTE edge = 0;
    // The description carries the edge byte and the size range.
    bool hasEdge = false;
    WORD minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};
struct JobMediaRecordInfo {
    // 5 trays, 6 paper types.
    WORD kind = 0;
    BYTE mediaSource = 0;
    BYTE duplex = 1;
    bool hasDuplexByte = false;
};
// Readers of the device-description records (paper by id, tray and paper
// type by id) and the tray's feed direction for a paper; each answers false
// when the record cannot be read.  Null entries read the record's device
// data.
struct JobRecordReaders {
    bool (*paper)(RenderPDEV* pdev, WORD paperId, JobPaperRecordInfo* info) = nullptr;
    bool (*media)(RenderPDEV* pdev, WORD resourceId, WORD id, JobMediaRecordInfo* info) = nullptr;
    // The value listed for the paper, or false when the tray lists none.
    bool (*trayFeedDirection)(RenderPDEV* pdev, WORD tray, WORD paperId, DWORD* value) = nullptr;
};
void SetJobRecordReaders(const JobRecordReaders& readers);

// ---- The job set-up -----------------------------------------------------------

int InitJobState(RenderPDEV* pdev);
int BuildJobSettings(JobSettings* settings, RenderPDEV* pdev, DWORD pclXlVersion);
DWORD GetPclXlVersion(RenderPDEV* pdev);
int ComputePaperLayout(RenderPDEV* pdev, PageLayout* layout, DWORD* orientation,
                       DWORD* outputPaperDiffers);
int ComputeOutputPaperLayout(RenderPDEV* pdev, PageLayout* outputPaper);
int SelectInputTray(RenderPDEV* pdev, WORD* tray);
int ComputeImpositionSettings(PageLayout* layout, RenderPDEV* pdev, const JobSettings* settings);
// The sheet direction code 0 to 4; `first` is 1 at the job's start.
void ComputeDirectionCode(const JobSettings* settings, const PageLayout* layout, DWORD* code,
                          int first);

// ---- Per sheet side -------------------------------------------------------------

int BeginSheetColorMode(RenderPDEV* pdev);
int DetectSheetChanges(RenderPDEV* pdev, DWORD* changed, DWORD* specialTray, DWORD* duplexChanged);
int CheckFeedRotation(RenderPDEV* pdev);
bool IsDuplexAllowed(RenderPDEV* pdev, const PaperHead* outputPaper, DWORD outputFullBleed,
                     WORD tray);
int GetTrayMediaSource(RenderPDEV* pdev, WORD tray, BYTE* mediaSource);

// The custom size of a page in millimetres; `present` is 0 when the media
// code names the size.
struct JobCustomSize {
    DWORD present = 0;
    WORD width = 0;
    WORD height = 0;
};
int GetMediaForPage(RenderPDEV* pdev, const PaperHead* paper, BYTE* mediaCode,
                    JobCustomSize* customSize);
int CheckCapability(RenderPDEV* pdev, DWORD capability, DWORD* answer);

}  // namespace Zqpf
