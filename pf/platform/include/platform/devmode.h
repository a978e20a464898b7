// The public DEVMODE record (220 bytes) that leads every job's settings.
// Only the printer form of the record is declared; the display fields that
// share its unions are not used by a printer driver.
#pragma once

#include <cstddef>

#include "platform/types.h"

// Fixes the byte layout of the record and the bit masks that go with it. A reader tests a DM_ bit
// in dmFields before trusting the matching member, and a writer sets both together. The assertions
// between the two parts stop the build if the layout shifts, because the record is exchanged as
// raw bytes.
constexpr int CCHDEVICENAME = 32;
constexpr int CCHFORMNAME = 32;
constexpr WORD DM_SPECVERSION = 0x0401;

struct DEVMODEW {
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    // Bytes of the public part; the driver's private data starts at this offset from the record's
    // start and runs for dmDriverExtra bytes.
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    SHORT dmOrientation;
    SHORT dmPaperSize;
    // Length and width are in tenths of a millimetre, so A4 is 2970 by 2100.
    SHORT dmPaperLength;
    SHORT dmPaperWidth;
    SHORT dmScale;
    SHORT dmCopies;
    SHORT dmDefaultSource;
    // Positive values are dots per inch; negative ones name a quality level instead.
    SHORT dmPrintQuality;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    // Starts at 102, after thirteen SHORTs from 76, and its 64 bytes end at 166.
    WCHAR dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmNup;  // shares its place with dmDisplayFlags
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
using PDEVMODEW = DEVMODEW*;
using LPDEVMODEW = DEVMODEW*;

// These hold only with a two-byte WCHAR; a four-byte one would move dmSpecVersion from 64 to 128.
static_assert(sizeof(DEVMODEW) == 220);
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64);
static_assert(offsetof(DEVMODEW, dmSize) == 68);
static_assert(offsetof(DEVMODEW, dmDriverExtra) == 70);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, dmOrientation) == 76);
static_assert(offsetof(DEVMODEW, dmColor) == 92);
static_assert(offsetof(DEVMODEW, dmFormName) == 102);
static_assert(offsetof(DEVMODEW, dmLogPixels) == 166);
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168);
static_assert(offsetof(DEVMODEW, dmNup) == 180);
static_assert(offsetof(DEVMODEW, dmICMMethod) == 188);
static_assert(offsetof(DEVMODEW, dmPanningHeight) == 216);

constexpr SHORT DMCOLOR_MONOCHROME = 1;
constexpr SHORT DMCOLOR_COLOR = 2;

// dmTTOption: how TrueType text reaches the printer.
constexpr SHORT DMTT_BITMAP = 1;
constexpr SHORT DMTT_DOWNLOAD = 2;
constexpr SHORT DMTT_SUBDEV = 3;
constexpr SHORT DMTT_DOWNLOAD_OUTLINE = 4;

// dmCollate.
constexpr SHORT DMCOLLATE_FALSE = 0;
constexpr SHORT DMCOLLATE_TRUE = 1;

// dmICMIntent.
constexpr DWORD DMICM_SATURATE = 1;

// Masks combine by OR: orientation with copies gives 0x00000101.
constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_PAPERLENGTH = 0x00000004;
constexpr DWORD DM_PAPERWIDTH = 0x00000008;
constexpr DWORD DM_SCALE = 0x00000010;
constexpr DWORD DM_NUP = 0x00000040;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_COLOR = 0x00000800;
constexpr DWORD DM_DUPLEX = 0x00001000;
constexpr DWORD DM_YRESOLUTION = 0x00002000;
constexpr DWORD DM_TTOPTION = 0x00004000;
constexpr DWORD DM_COLLATE = 0x00008000;
constexpr DWORD DM_FORMNAME = 0x00010000;
constexpr DWORD DM_LOGPIXELS = 0x00020000;
constexpr DWORD DM_ICMMETHOD = 0x00800000;
constexpr DWORD DM_ICMINTENT = 0x01000000;
constexpr DWORD DM_MEDIATYPE = 0x02000000;
constexpr DWORD DM_DITHERTYPE = 0x04000000;

// Paper numbers of dmPaperSize.  The built-in forms of the forms database are
// enumerated in this order: form number n is at position n - 1.  Numbers from
// DMPAPER_USER up belong to drivers.
constexpr SHORT DMPAPER_LETTER = 1;
constexpr SHORT DMPAPER_LETTERSMALL = 2;
constexpr SHORT DMPAPER_TABLOID = 3;
constexpr SHORT DMPAPER_LEDGER = 4;
constexpr SHORT DMPAPER_LEGAL = 5;
constexpr SHORT DMPAPER_STATEMENT = 6;
constexpr SHORT DMPAPER_EXECUTIVE = 7;
constexpr SHORT DMPAPER_A3 = 8;
constexpr SHORT DMPAPER_A4 = 9;
constexpr SHORT DMPAPER_A4SMALL = 10;
constexpr SHORT DMPAPER_A5 = 11;
constexpr SHORT DMPAPER_B4 = 12;
constexpr SHORT DMPAPER_B5 = 13;
constexpr SHORT DMPAPER_FOLIO = 14;
constexpr SHORT DMPAPER_QUARTO = 15;
constexpr SHORT DMPAPER_10X14 = 16;
constexpr SHORT DMPAPER_11X17 = 17;
constexpr SHORT DMPAPER_NOTE = 18;
constexpr SHORT DMPAPER_ENV_9 = 19;
constexpr SHORT DMPAPER_ENV_10 = 20;
constexpr SHORT DMPAPER_ENV_11 = 21;
constexpr SHORT DMPAPER_ENV_12 = 22;
constexpr SHORT DMPAPER_ENV_14 = 23;
constexpr SHORT DMPAPER_CSHEET = 24;
constexpr SHORT DMPAPER_DSHEET = 25;
constexpr SHORT DMPAPER_ESHEET = 26;
constexpr SHORT DMPAPER_ENV_DL = 27;
constexpr SHORT DMPAPER_ENV_C5 = 28;
constexpr SHORT DMPAPER_ENV_C3 = 29;
constexpr SHORT DMPAPER_ENV_C4 = 30;
constexpr SHORT DMPAPER_ENV_C6 = 31;
constexpr SHORT DMPAPER_ENV_C65 = 32;
constexpr SHORT DMPAPER_ENV_B4 = 33;
constexpr SHORT DMPAPER_ENV_B5 = 34;
constexpr SHORT DMPAPER_ENV_B6 = 35;
constexpr SHORT DMPAPER_ENV_ITALY = 36;
constexpr SHORT DMPAPER_ENV_MONARCH = 37;
constexpr SHORT DMPAPER_ENV_PERSONAL = 38;
constexpr SHORT DMPAPER_FANFOLD_US = 39;
constexpr SHORT DMPAPER_FANFOLD_STD_GERMAN = 40;
constexpr SHORT DMPAPER_FANFOLD_LGL_GERMAN = 41;
constexpr SHORT DMPAPER_ISO_B4 = 42;
constexpr SHORT DMPAPER_JAPANESE_POSTCARD = 43;
constexpr SHORT DMPAPER_9X11 = 44;
constexpr SHORT DMPAPER_10X11 = 45;
constexpr SHORT DMPAPER_15X11 = 46;
constexpr SHORT DMPAPER_ENV_INVITE = 47;
constexpr SHORT DMPAPER_RESERVED_48 = 48;
constexpr SHORT DMPAPER_RESERVED_49 = 49;
constexpr SHORT DMPAPER_LETTER_EXTRA = 50;
constexpr SHORT DMPAPER_LEGAL_EXTRA = 51;
constexpr SHORT DMPAPER_TABLOID_EXTRA = 52;
constexpr SHORT DMPAPER_A4_EXTRA = 53;
constexpr SHORT DMPAPER_LETTER_TRANSVERSE = 54;
constexpr SHORT DMPAPER_A4_TRANSVERSE = 55;
constexpr SHORT DMPAPER_LETTER_EXTRA_TRANSVERSE = 56;
constexpr SHORT DMPAPER_A_PLUS = 57;
constexpr SHORT DMPAPER_B_PLUS = 58;
constexpr SHORT DMPAPER_LETTER_PLUS = 59;
constexpr SHORT DMPAPER_A4_PLUS = 60;
constexpr SHORT DMPAPER_A5_TRANSVERSE = 61;
constexpr SHORT DMPAPER_B5_TRANSVERSE = 62;
constexpr SHORT DMPAPER_A3_EXTRA = 63;
constexpr SHORT DMPAPER_A5_EXTRA = 64;
constexpr SHORT DMPAPER_B5_EXTRA = 65;
constexpr SHORT DMPAPER_A2 = 66;
constexpr SHORT DMPAPER_A3_TRANSVERSE = 67;
constexpr SHORT DMPAPER_A3_EXTRA_TRANSVERSE = 68;
constexpr SHORT DMPAPER_DBL_JAPANESE_POSTCARD = 69;
constexpr SHORT DMPAPER_A6 = 70;
constexpr SHORT DMPAPER_JENV_KAKU2 = 71;
constexpr SHORT DMPAPER_JENV_KAKU3 = 72;
constexpr SHORT DMPAPER_JENV_CHOU3 = 73;
constexpr SHORT DMPAPER_JENV_CHOU4 = 74;
constexpr SHORT DMPAPER_LETTER_ROTATED = 75;
constexpr SHORT DMPAPER_A3_ROTATED = 76;
constexpr SHORT DMPAPER_A4_ROTATED = 77;
constexpr SHORT DMPAPER_A5_ROTATED = 78;
constexpr SHORT DMPAPER_B4_JIS_ROTATED = 79;
constexpr SHORT DMPAPER_B5_JIS_ROTATED = 80;
constexpr SHORT DMPAPER_JAPANESE_POSTCARD_ROTATED = 81;
constexpr SHORT DMPAPER_DBL_JAPANESE_POSTCARD_ROTATED = 82;
constexpr SHORT DMPAPER_A6_ROTATED = 83;
constexpr SHORT DMPAPER_JENV_KAKU2_ROTATED = 84;
constexpr SHORT DMPAPER_JENV_KAKU3_ROTATED = 85;
constexpr SHORT DMPAPER_JENV_CHOU3_ROTATED = 86;
constexpr SHORT DMPAPER_JENV_CHOU4_ROTATED = 87;
constexpr SHORT DMPAPER_B6_JIS = 88;
constexpr SHORT DMPAPER_B6_JIS_ROTATED = 89;
constexpr SHORT DMPAPER_12X11 = 90;
constexpr SHORT DMPAPER_JENV_YOU4 = 91;
constexpr SHORT DMPAPER_JENV_YOU4_ROTATED = 92;
constexpr SHORT DMPAPER_P16K = 93;
constexpr SHORT DMPAPER_P32K = 94;
constexpr SHORT DMPAPER_P32KBIG = 95;
constexpr SHORT DMPAPER_PENV_1 = 96;
constexpr SHORT DMPAPER_PENV_2 = 97;
constexpr SHORT DMPAPER_PENV_3 = 98;
constexpr SHORT DMPAPER_PENV_4 = 99;
constexpr SHORT DMPAPER_PENV_5 = 100;
constexpr SHORT DMPAPER_PENV_6 = 101;
constexpr SHORT DMPAPER_PENV_7 = 102;
constexpr SHORT DMPAPER_PENV_8 = 103;
constexpr SHORT DMPAPER_PENV_9 = 104;
constexpr SHORT DMPAPER_PENV_10 = 105;
constexpr SHORT DMPAPER_P16K_ROTATED = 106;
constexpr SHORT DMPAPER_P32K_ROTATED = 107;
constexpr SHORT DMPAPER_P32KBIG_ROTATED = 108;
constexpr SHORT DMPAPER_PENV_1_ROTATED = 109;
constexpr SHORT DMPAPER_PENV_2_ROTATED = 110;
constexpr SHORT DMPAPER_PENV_3_ROTATED = 111;
constexpr SHORT DMPAPER_PENV_4_ROTATED = 112;
constexpr SHORT DMPAPER_PENV_5_ROTATED = 113;
constexpr SHORT DMPAPER_PENV_6_ROTATED = 114;
constexpr SHORT DMPAPER_PENV_7_ROTATED = 115;
constexpr SHORT DMPAPER_PENV_8_ROTATED = 116;
constexpr SHORT DMPAPER_PENV_9_ROTATED = 117;
constexpr SHORT DMPAPER_PENV_10_ROTATED = 118;
constexpr SHORT DMPAPER_FIRST = DMPAPER_LETTER;
constexpr SHORT DMPAPER_LAST = DMPAPER_PENV_10_ROTATED;
constexpr SHORT DMPAPER_USER = 256;
