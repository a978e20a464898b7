// The spooler's forms database: the paper forms every printer of the machine
// offers.  It holds the built-in forms, in the order of the DEVMODE paper
// numbers (the form at position n - 1 is paper number n, see DMPAPER_* in
// devmode.h), followed by the forms added to the machine, in the order they
// were added.  The database is the machine's: every user and every printer
// handle sees the same forms, and a form added by one process is seen by the
// next call of any other.  Sizes are in thousandths of a millimetre.
#pragma once

#include "platform/types.h"

constexpr DWORD FORM_USER = 0x00000000;
constexpr DWORD FORM_BUILTIN = 0x00000001;
constexpr DWORD FORM_PRINTER = 0x00000002;

// The longest form name the database takes (the DEVMODE's form-name field
// holds it with its terminator).
constexpr DWORD PF_MAX_FORM_NAME = 31;

struct FORM_INFO_1W {
    DWORD Flags;
    LPWSTR pName;
    SIZEL Size;
    RECTL ImageableArea;
};
using PFORM_INFO_1W = FORM_INFO_1W*;
using LPFORM_INFO_1W = FORM_INFO_1W*;

// Every function takes an open printer handle (ERROR_INVALID_HANDLE
// otherwise) and information level 1 (ERROR_INVALID_LEVEL otherwise), and
// runs as one transaction of the machine's database.  Names compare without
// case.  Reading needs any handle; adding, changing and deleting need one
// opened with PRINTER_ACCESS_ADMINISTER or SERVER_ACCESS_ADMINISTER by a user
// who may administer printers (ERROR_ACCESS_DENIED otherwise).  The rights
// are checked before the request itself, so a request refused for its form
// name was let through by the rights: the driver asks this way, writing
// nothing, whether the user may change the database.
//
// Answers are packed into the caller's buffer with the names behind the
// records; a buffer too small (or none) answers FALSE with
// ERROR_INSUFFICIENT_BUFFER and the needed size, and EnumFormsW then reports
// no forms returned.
BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE form, DWORD cbBuf, LPDWORD needed,
                LPDWORD returned);
// ERROR_INVALID_FORM_NAME for a name the database does not hold.
BOOL GetFormW(HANDLE printer, LPCWSTR formName, DWORD level, LPBYTE form, DWORD cbBuf,
              LPDWORD needed);
// Adds a user or printer form (FORM_USER, FORM_PRINTER).  A name that is
// empty or longer than PF_MAX_FORM_NAME answers ERROR_INVALID_FORM_NAME, a
// width or length that is not positive ERROR_INVALID_FORM_SIZE, the
// FORM_BUILTIN flag ERROR_INVALID_PARAMETER, and a name the database already
// holds (a built-in one included) ERROR_FILE_EXISTS.  The imageable area is
// kept as given.
BOOL AddFormW(HANDLE printer, DWORD level, LPBYTE form);
// Changes the size, imageable area and flags of an added form; the name in
// the record is not used (a form keeps its name).  Built-in forms cannot be
// changed (ERROR_INVALID_PARAMETER); other errors as for AddFormW, and
// ERROR_INVALID_FORM_NAME for an unknown name.
BOOL SetFormW(HANDLE printer, LPCWSTR formName, DWORD level, LPBYTE form);
// Deletes an added form.  Built-in forms cannot be deleted
// (ERROR_INVALID_PARAMETER); an unknown name answers ERROR_INVALID_FORM_NAME.
BOOL DeleteFormW(HANDLE printer, LPCWSTR formName);
