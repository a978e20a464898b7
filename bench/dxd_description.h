// A generated description of realistic shape and size, shared by the
// benchmark and the round-trip test: features with options, each option with
// a few attributes, user-interface tabs, constraint rules, macros and
// comments, about 1 MB of text for the default counts.
#pragma once

#include <cstdio>
#include <string>

namespace dxdbench {

// Builds the text in one pass without randomness, so equal counts give identical bytes. After a
// short prologue, each feature appends a block with its options nested inside, and then a rule
// tying it to the next feature; every tenth feature also puts a tab before its rule.
constexpr int kFeatures = 1000;
constexpr int kOptions = 8;

inline std::string GenerateDescription(int features, int options) {
    std::string out;
    // The cast comes first so the product is computed in size_t; the default counts reserve
    // 1,124,096 bytes up front.
    out.reserve(static_cast<size_t>(features) * options * 140 + 4096);
    char line[256];
    // Copies the text at once, so the single line buffer can be reused after each call.
    auto put = [&](const char* text) {
        out += text;
        out += "\r\n";
    };
    put("*% Generated model description");
    put("#DEFINE STR RESDLL.Str");
    put("*RegSubKey: \"Vendor\\Generated Model\"");
    put("*DXDSpecVersion: 1.2");
    put("*MasterUnits: (1200, 1200)");
    for (int f = 1; f <= features; ++f) {
        std::snprintf(line, sizeof line, "*Feature: F%04d", f);
        put(line);
        put("{");
        std::snprintf(line, sizeof line, "*Name: STR.%d", 10000 + f);
        put(line);
        put("*DefaultOption: O1");
        std::snprintf(line, sizeof line, "*GPDKeywordMap: Feature%04d  // the core driver's name",
                      f);
        put(line);
        put("*UIType: PickOne");
        for (int o = 1; o <= options; ++o) {
            std::snprintf(line, sizeof line, "*Option: O%d", o);
            put(line);
            put("{");
            // Sixteen numbers per feature keep option names distinct for up to 16 options: F0001
            // O8 gets 100024, F0002 O1 gets 100033.
            std::snprintf(line, sizeof line, "*Name: STR.%d", 100000 + f * 16 + o);
            put(line);
            std::snprintf(line, sizeof line, "*DdmMap: %d", o + 256);
            put(line);
            // Puts %" pairs inside the quoted value: "Option %"3%" of F0001".
            std::snprintf(line, sizeof line, "*Value: \"Option %%\"%d%%\" of F%04d\"", o, f);
            put(line);
            std::snprintf(line, sizeof line, "*Size: (%d, %d)", 100 + o, 200 + f % 50);
            put(line);
            put("}");
        }
        put("}");
        // At f = 20 this writes Tab2 with F0011 to F0020; a remainder below ten gets no tab.
        if (f % 10 == 0) {
            std::snprintf(line, sizeof line, "*Tab: Tab%d", f / 10);
            put(line);
            put("{");
            for (int i = f - 9; i <= f; ++i) {
                std::snprintf(line, sizeof line, "*Item: F%04d", i);
                put(line);
            }
            put("}");
        }
        // The modulo wraps the last feature to F0001, so no rule names an undeclared feature.
        std::snprintf(line, sizeof line, "*Constraint: \"F%04d:O1 F%04d:O2\"", f, f % features + 1);
        put(line);
    }
    return out;
}

}  // namespace dxdbench
