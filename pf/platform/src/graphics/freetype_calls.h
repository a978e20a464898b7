// The font engine's FreeType calls, through a table filled when the first
// font is realised (machine/host_library.h): a program that draws no text
// does not load FreeType.  Included by font_engine.cpp after FreeType's own
// headers; FT_Init_FreeType answers an error when the library is missing,
// and every other call needs the FT_Library that only a successful
// FT_Init_FreeType makes.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SFNT_NAMES_H
#include FT_ADVANCES_H

#include "machine/host_library.h"

#define PF_FREETYPE_CALLS(X)  \
    X(FT_Done_Face)           \
    X(FT_Get_Advance)         \
    X(FT_Get_Char_Index)      \
    X(FT_Get_First_Char)      \
    X(FT_Get_Next_Char)       \
    X(FT_Get_Sfnt_Name)       \
    X(FT_Get_Sfnt_Name_Count) \
    X(FT_Get_Sfnt_Table)      \
    X(FT_Init_FreeType)       \
    X(FT_Load_Glyph)          \
    X(FT_Load_Sfnt_Table)     \
    X(FT_New_Face)            \
    X(FT_New_Memory_Face)     \
    X(FT_Outline_Decompose)   \
    X(FT_Outline_Embolden)    \
    X(FT_Render_Glyph)        \
    X(FT_Set_Char_Size)       \
    X(FT_Set_Transform)

PF_HOST_TABLE(pf_freetype, KEL_FREETYPE_SONAME, PF_FREETYPE_CALLS)

#define FT_Init_FreeType(library)                                                      \
    (pf_freetype::Calls() != nullptr ? pf_freetype::Calls()->FT_Init_FreeType(library) \
                                     : static_cast<FT_Error>(FT_Err_Cannot_Open_Resource))
#define FT_Done_Face(...) pf_freetype::Calls()->FT_Done_Face(__VA_ARGS__)
#define FT_Get_Advance(...) pf_freetype::Calls()->FT_Get_Advance(__VA_ARGS__)
#define FT_Get_Char_Index(...) pf_freetype::Calls()->FT_Get_Char_Index(__VA_ARGS__)
#define FT_Get_First_Char(...) pf_freetype::Calls()->FT_Get_First_Char(__VA_ARGS__)
#define FT_Get_Next_Char(...) pf_freetype::Calls()->FT_Get_Next_Char(__VA_ARGS__)
#define FT_Get_Sfnt_Name(...) pf_freetype::Calls()->FT_Get_Sfnt_Name(__VA_ARGS__)
#define FT_Get_Sfnt_Name_Count(...) pf_freetype::Calls()->FT_Get_Sfnt_Name_Count(__VA_ARGS__)
#define FT_Get_Sfnt_Table(...) pf_freetype::Calls()->FT_Get_Sfnt_Table(__VA_ARGS__)
#define FT_Load_Glyph(...) pf_freetype::Calls()->FT_Load_Glyph(__VA_ARGS__)
#define FT_Load_Sfnt_Table(...) pf_freetype::Calls()->FT_Load_Sfnt_Table(__VA_ARGS__)
#define FT_New_Face(...) pf_freetype::Calls()->FT_New_Face(__VA_ARGS__)
#define FT_New_Memory_Face(...) pf_freetype::Calls()->FT_New_Memory_Face(__VA_ARGS__)
#define FT_Outline_Decompose(...) pf_freetype::Calls()->FT_Outline_Decompose(__VA_ARGS__)
#define FT_Outline_Embolden(...) pf_freetype::Calls()->FT_Outline_Embolden(__VA_ARGS__)
#define FT_Render_Glyph(...) pf_freetype::Calls()->FT_Render_Glyph(__VA_ARGS__)
#define FT_Set_Char_Size(...) pf_freetype::Calls()->FT_Set_Char_Size(__VA_ARGS__)
#define FT_Set_Transform(...) pf_freetype::Calls()->FT_Set_Transform(__VA_ARGS__)
