// What the rest of the system asks about the platform it runs on: the
// version, the caption word of the system's own printing dialogs, and the
// default folders offered for the driver's data files.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace Zqpf {

class CDeviceDescription_PlugIn;
class IResourceHandler;

// Version classes of GetOSVersionClass.
constexpr int kOSVersionUnknown = 0;  // unknown, older than 5.0, or 7.0 to 9.x
constexpr int kOSVersion50 = 1;
constexpr int kOSVersion51 = 2;
constexpr int kOSVersion52 = 3;
constexpr int kOSVersion6x = 4;
constexpr int kOSVersion10OrLater = 5;

// Characters of the caption buffer of LoadPrintUiCaption.
constexpr int kPrintUiCaptionSize = 260;

// String numbers of the model's string library.
constexpr UINT kDataFolderNameId = 20836;
constexpr UINT kPaperFormFolderId = 26105;
constexpr UINT kFaxDataFolderId = 26107;

// True when the system's version is major.minor or later.
bool IsOSVersionAtLeast(std::int32_t major, std::int32_t minor);
// IsOSVersionAtLeast(6, 0), computed once per process.
bool IsOSVersion6OrLater();
// The class of the system's version (kOSVersion...); the "10 or later" test
// behind class 5 is computed once per process.
int GetOSVersionClass();

// The caption word of the system's printing dialog, from the system print
// library's resources, into a buffer of kPrintUiCaptionSize characters
// (cleared first).  False when the library or its string is not there.
bool LoadPrintUiCaption(WCHAR* caption);

// Where LoadPrintUiCaption looks: the library's folder (ending in "\"), its
// file name and the string number.  False when the system offers none.
struct PrintUiCaptionSource {
    std::u16string folder;
    std::u16string fileName;
    UINT stringId = 0;
};
bool FindPrintUiCaptionSource(PrintUiCaptionSource& source);
// The caption word within the library's string: string 18026 whole; string
// 15382 without its insert ("%1 " before or " %1" after the word).
std::u16string CaptionWordFromString(const std::u16string& text, UINT stringId);

// Is the word's occurrence at `position` of the caption genuine?  When the
// printer's name (null: none) holds the word, the first occurrence may come
// from the name shown in the caption, so the caption must hold the word once
// more after it.
bool CaptionContainsMatch(const std::u16string& caption, const std::u16string& word,
                          const WCHAR* printerName, size_t position);

// The public and the user's documents folders; empty on failure.
std::u16string GetCommonDocumentsPath();
std::u16string GetPersonalFolderPath();

// The driver's data folder name (string 20836 of the model's string library).
std::u16string LoadDataFolderName(IResourceHandler* resources,
                                  CDeviceDescription_PlugIn* description);
// The sub-folder name of that string number; empty for 0.
std::u16string LoadDataSubFolderName(IResourceHandler* resources,
                                     CDeviceDescription_PlugIn* description, UINT stringId);
// The public documents folder, then "\" and the data folder name and "\" and
// the sub-folder name, each when not empty.  The folder is not created.
std::u16string GetDefaultDataFolder(IResourceHandler* resources,
                                    CDeviceDescription_PlugIn* description, UINT subFolderStringId);

}  // namespace Zqpf
