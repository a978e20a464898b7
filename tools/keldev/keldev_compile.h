// The device-data compiler: turns a readable source into the pair of binary
// device data files that the render engine reads, the main file ".ddd" and
// its companion ".cdd".
//
// Source text (UTF-8; "//" and "#" start a comment that runs to the end of
// the line; numbers are decimal, "0x" hexadecimal or negative decimal):
//
//   name "LC-450 PCL6"          first name of both headers (at most 63 bytes)
//   name2 "Larkfield LC-450"    second name of both headers
//   version ":1.02.0003"        version text as stored (at most 23 bytes)
//   level 1280                  format level
//   section 1 0x0102            a section of one fixed-size element
//   section 3 { 1 2 3 }         a counted section of fixed-size elements
//   section 35 { "a.dll" }      a counted section of texts
//   section 13 "text"           a section of one text
//   companion section 35 { "b.dll" }
//                               a section of the companion only (the
//                               companion otherwise carries the main file's)
//   record 17 id 1 { fields }   a record of the main file
//   record 5 id 3 companion { fields }
//                               a record of the companion file
//
// Sections not given hold zeros, no elements or an empty text; section 0
// (the length of the others) is computed.  Records are written in source
// order, their index entries by type in the same order.
//
// Fields of a record, written in the order given:
//   u8 N | u16 N | u32 N
//   text "abc" | text none | text res LIBRARY STRING "fallback"
//   value TYPE V            a typed value: types 1 (0 or 1), 2, 3, 4, 5,
//                           8, 10 numbers, 6 "text", 7 a decimal fraction;
//                           "value TYPE none" is an empty value
//   keyed K B C value T V   flagged K B C value T V F
//   linked A B R            triple A B C
//   list ref { N ... }      list keyed { K B C value T V ... }
//   list flagged { K B C value T V F ... }      list linked { A B R ... }
//   list text { "a" ... }   list triple { A B C ... }
//   list value { value T V ... }
//   texts { "a" ... }       a count, the lengths, then the bodies
//   values { value T V ... }  a 16-bit count, then typed values
//   bytes16 { 0x01 ... }    a 16-bit length and the bytes
//   bytes32 { 0x01 ... }    a 32-bit length and the bytes
//   bytes { 0x01 ... }      the bytes alone
//
// Texts are stored in code page 1252 with every bit inverted.  Errors name
// the source and the line.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace keldev {

struct DeviceDataImage {
    std::vector<std::uint8_t> main;
    std::vector<std::uint8_t> companion;
};

// Compiles source text; `sourceName` is used in error messages.
bool CompileSource(const std::string& text, const std::string& sourceName, DeviceDataImage& image,
                   std::string& error);

// Compiles a source file into OUTPUT (".ddd") and the companion beside it
// (same name, ".cdd").  The outputs are replaced only when everything
// succeeded.
bool CompileFile(const std::string& sourcePath, const std::string& outputPath, std::string& error);

// The command line: keldev SOURCE -o OUTPUT.ddd.  0 on success, 1 when the
// source does not compile, 2 for a bad command line.
int RunKeldev(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace keldev
