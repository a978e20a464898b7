// The resource compiler: turns a readable resource source into a resource
// library of the platform layer's format.
//
// Source text (UTF-8; a leading byte-order mark is skipped):
//
//   // a comment runs to the end of the line
//   LANGUAGE 0x0409                 language of what follows (default 0)
//   STRINGTABLE {
//       1001 "Paper Size"
//       1002 "Letter \"US\"\n"      escapes \n \t \r \" and \\ (backslash)
//       1003 "one long text "       adjacent strings are joined
//            "in two parts"
//   }
//   BITMAP 101 "logo.bmp"           a BMP file; its 14-byte file header is
//                                   dropped, as the platform keeps bitmaps
//   ICON 1 "printer.ico"            an icon file: one icon image resource
//                                   per image and an icon group naming them
//   RCDATA 200 "table.bin"          the file's bytes as they are
//   RESOURCE 240 LAYOUT "x.bin"     any other type, by number or name
//   DIALOG 1052 "DLG_D052_CustomForm" 0 0 330 220   a dialog template:
//       STYLE POPUP CAPTION SYSMENU MODALFRAME      (number, layout name,
//       CAPTION STRING 20500                        rectangle in dialog
//       FONT "MS Shell Dlg" 8                       units; then options)
//   {
//       CONTROL "Edit" 20491 "" 60 10 120 12 STYLE TABSTOP BORDER AUTOHSCROLL
//               NAME "EDT_D052_CustomFormName"
//       CONTROL "Button" 1 "OK" 200 196 56 14 STYLE DEFPUSHBUTTON TABSTOP
//   }
//     See Compiler::Dialog for the words; the record is dlgtemplate.h's.
//   VERSION 1 FILEVERSION 1 0 0 0 PRODUCTVERSION 1 0 0 0 {
//       VALUE "ProductVersion" "1.0.0.0"    the version record (type 16):
//       VALUE "LegalCopyRight" "..."        fixed file information and one
//   }                                       string table for LANGUAGE
//                                           (0x0409 when neutral), code
//                                           page 1200, with its translation
//
// Numbers are decimal or "0x" hexadecimal.  Resource numbers and types run
// from 1 to 65535 and string numbers from 0 to 65535; a resource may be
// named by a word (letters, digits, "_") instead.  Files are named relative
// to the folder of the source.  Errors name the source and the line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "resfile.h"

namespace kelres {

// Compiles source text.  `sourceName` is used in error messages, `folder`
// is the host folder that file names are relative to.  `filesRead` receives
// the files that the source named (for build dependencies).
bool CompileSource(const std::string& text, const std::string& sourceName,
                   const std::string& folder, pfres::ResourceContent& content, std::string& error,
                   std::vector<std::string>* filesRead = nullptr);

// Compiles a source file into a library file.  The output is replaced only
// when everything succeeded.
bool CompileFile(const std::string& sourcePath, const std::string& outputPath, std::string& error,
                 std::vector<std::string>* filesRead = nullptr);

// The command line: kelres SOURCE -o OUT [--depfile FILE].  Returns the exit
// code: 0 on success, 1 when the source does not compile, 2 for a bad
// command line.
int RunKelres(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kelres
