// Device-capability queries: the capability numbers an application asks
// DeviceCapabilities about, the bits of the TrueType answer, and the result
// a user-interface plug-in gives when its list replaces the core driver's.
//
// The plug-in's DeviceCapabilities method receives no buffer size from the
// platform.  Our stand-in carries the caller's buffer size in bytes beside
// the buffer: a buffer too small for the whole answer, like no buffer, gets
// the count alone.
#pragma once

#include "platform/types.h"

// Capability numbers (the DC_ indices).
constexpr WORD DC_FIELDS = 1;
constexpr WORD DC_PAPERS = 2;
constexpr WORD DC_PAPERSIZE = 3;
constexpr WORD DC_MINEXTENT = 4;
constexpr WORD DC_MAXEXTENT = 5;
constexpr WORD DC_BINS = 6;
constexpr WORD DC_DUPLEX = 7;
constexpr WORD DC_SIZE = 8;
constexpr WORD DC_EXTRA = 9;
constexpr WORD DC_VERSION = 10;
constexpr WORD DC_DRIVER = 11;
constexpr WORD DC_BINNAMES = 12;
constexpr WORD DC_ENUMRESOLUTIONS = 13;
constexpr WORD DC_FILEDEPENDENCIES = 14;
constexpr WORD DC_TRUETYPE = 15;
constexpr WORD DC_PAPERNAMES = 16;
constexpr WORD DC_ORIENTATION = 17;
constexpr WORD DC_COPIES = 18;
constexpr WORD DC_COLLATE = 22;
constexpr WORD DC_STAPLE = 30;
constexpr WORD DC_COLORDEVICE = 32;
constexpr WORD DC_NUP = 33;

// Characters of one DC_PAPERNAMES and one DC_BINNAMES slot, terminator
// included.
constexpr DWORD CCHPAPERNAME = 64;
constexpr DWORD CCHBINNAME = 24;

// Bits of the DC_TRUETYPE answer.
constexpr DWORD DCTT_BITMAP = 0x1;
constexpr DWORD DCTT_DOWNLOAD = 0x2;
constexpr DWORD DCTT_SUBDEV = 0x4;

// The bin number that stands for "take the bin the form is loaded in".
constexpr WORD DMBIN_FORMSOURCE = 15;

// The plug-in's answer replaces the core driver's wholly.
constexpr HRESULT S_DEVCAP_OUTPUT_FULL_REPLACEMENT = static_cast<HRESULT>(0x0004DC01);
