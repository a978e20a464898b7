// The engine's doors into the job's settings.  The engine is plain record
// and function code; the settings live in the device-model manager that the
// plug-in PDEV owns.  Each door takes the plug-in PDEV, hides the
// framework's string and container types and copies its answer into a
// caller buffer of fixed size.
//
// Narrow buffers hold text of the job's ANSI code page.  Every door writes
// a terminating zero within the size it is given.  Unless said otherwise a
// door answers 1 for done and 0 for not done: no plug-in PDEV, no manager,
// the framework refused, or the value is absent.  A value that does not fit
// its buffer is not copied: the buffer is left empty and the door answers 0,
// so a cut value never passes for the whole one.
#pragma once

#include <string>

#include "platform/types.h"

namespace Zqpf {

class CJobInfoBlock;
class IDeviceModelMgr;
class IRenderPdevOwner;

// Who prints what, as the security marking is told (wide texts in fixed
// fields; a field stays empty when its item does not fit).
struct JobInfoIdentity {
    WCHAR computerName[261];
    WCHAR documentName[261];
    WCHAR hostAddress[16];
    WCHAR userName[257];
    WCHAR printerName[261];
};
static_assert(sizeof(JobInfoIdentity) == 522 + 522 + 32 + 514 + 522);

// One entry of the module's built-in face-name table: a device font's name
// with the face and family names that the engine reports for it.  The table
// ends with an entry whose font name is empty.
struct DeviceFaceNameEntry {
    WCHAR fontName[32];
    WCHAR faceName[32];
    WCHAR familyName[32];
};

// Sizes of the doors' fixed buffers.
constexpr DWORD kMailboxNumberChars = 512;
constexpr DWORD kResourceDllPathChars = 260;
constexpr DWORD kJobTypeNameBytes = 256;
constexpr DWORD kScrambledPasswordBytes = 17;

// The feature's current option keyword.
int GetSettingValue(IRenderPdevOwner* plugin, const char* feature, DWORD size, char* buffer);
// The text of a global description keyword such as "*CapSupport_JBA:",
// macros resolved.
int GetModelKeyword(IRenderPdevOwner* plugin, const char* keyword, DWORD size, char* buffer);
// The first value of a description attribute of the feature, such as
// "*MaxValue:" of "Copies".
int GetOptionAttribute(IRenderPdevOwner* plugin, const char* feature, const char* attribute,
                       DWORD size, char* buffer);
// The "*MaxLength:" of the "PJLInfo" option named like the job-control item
// ("JOAU", "ACNA", ...), read as a decimal number.
int GetPjlInfoMaxLength(IRenderPdevOwner* plugin, const char* item, DWORD* length);
// The display text of "MailboxNumber".
int GetMailboxNumber(IRenderPdevOwner* plugin, WCHAR buffer[kMailboxNumberChars]);
// 1 when the paper type is one of the "BypassPaperType" options that the
// description's macro "@CM_PaperType_CanSelectWhen_Duplex" yields.
int IsDuplexBypassPaperType(IRenderPdevOwner* plugin, const char* paperType);
// 1 when the printer's pre-configuration enforces an "OutputColor".
int GetPreConfigOutputColor(HANDLE printer);
// The string-resource library of the model: the printer data
// "ResourseStringdll", else the second name of the description's string
// library list, which is then kept under that value for the next time.
int GetResourceStringDllPath(IRenderPdevOwner* plugin, WCHAR buffer[kResourceDllPathChars]);
// Job-information item 17 (job type name); an unset item gives an empty
// text.  Always 1.
int GetJobTypeName(char buffer[kJobTypeNameBytes], const CJobInfoBlock* jobInfo);
// Fills the identity from the running document's job information; 0 when
// there is none.
int GetJobInfoIdentity(IRenderPdevOwner* plugin, JobInfoIdentity* identity);
// The stored form of a password: scrambled and Base64 encoded, cut to 16
// characters and a zero.  Callers limit passwords to 12 characters, whose
// encoding is exactly 16.  1, or 0 without a text or buffer.
int ScramblePasswordText(const char* text, char output[kScrambledPasswordBytes]);
// The entry whose font name equals the name (converted from code page 932,
// else from UTF-8); null when none.
const DeviceFaceNameEntry* FindDeviceFontByName(const DeviceFaceNameEntry* table, const char* name);
// Run before every job-control header: a system mailbox that the
// application chose goes into the output settings, and a mailbox output
// turns offset stacking off.  True when it changed the output method.
bool AdjustSettingsForPdl(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo);
// The job-control header (`header` non-zero) or trailer, with the
// special-pages ticket in front, in a new buffer of exactly its length (no
// terminator) that the caller frees with delete[].  True when a buffer was
// made.  `bookletNumber` is what the booklet-type item writes.
bool BuildJobHeader(IRenderPdevOwner* plugin, BYTE** buffer, DWORD* length, int header,
                    LONG* bookletNumber);

// The maker of the special-pages job ticket, which the job-ticket code
// provides.  It appends the ticket to `output`; false when it could not.
// The engine's own maker is set from the start; tests put another in its
// place, and null writes no ticket.
using SpecialPagesTicketMaker = bool (*)(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo,
                                         std::string& output);
void SetSpecialPagesTicketMaker(SpecialPagesTicketMaker maker);

}  // namespace Zqpf
