// Descriptions of one shape in two formats, for measuring the parser beside
// a PPD reader: `features` pick-one features of `options` options each, and
// `rules` constraint rules, each forbidding one option of a feature while
// another feature has one given option.  The description text writes a rule
// as a group of a condition and a refusing trigger; the PPD text as one
// "*UIConstraints:" line.  With `wide` set, every option also carries a
// display name and a command of its own, as the options of real PPD files
// carry their translation text and invocation code; a description of a few
// thousand features then holds more distinct texts than a compiled image
// can number.
#pragma once

#include <cstdio>
#include <string>

namespace peershape {

struct Shape {
    int features = 200;
    int rules = 2000;
    int options = 10;
    bool wide = false;
};

inline int RuleFeature(const Shape& s, int rule, int which) {
    const int a = rule % s.features;
    if (which == 0) return a;
    int b = (rule * 7 + 3) % s.features;
    if (b == a) b = (b + 1) % s.features;
    return b;
}
inline int RuleOption(const Shape& s, int rule, int which) {
    return which == 0 ? rule % s.options + 1 : (rule / s.options + 1) % s.options + 1;
}

inline std::string Description(const Shape& s) {
    std::string out;
    out.reserve(static_cast<size_t>(s.features) * s.options * (s.wide ? 100 : 40) +
                static_cast<size_t>(s.rules) * 90 + 1024);
    char line[256];
    auto put = [&](const char* text) {
        out += text;
        out += "\r\n";
    };
    put("*% Generated description of a peer-shaped model");
    put("*DXDSpecVersion: 1.2");
    put("*RegSubKey: \"Vendor\\Peer Shaped\"");
    for (int f = 0; f < s.features; ++f) {
        std::snprintf(line, sizeof line, "*Feature: F%04d", f);
        put(line);
        put("{");
        std::snprintf(line, sizeof line, "*Name: \"Feature %d\"", f);
        put(line);
        put("*OEMDataType: PRINTERDATA");
        put("*InputType: PickOne");
        put("*DataType: BYTE");
        put("*DefaultOption: O1");
        for (int o = 1; o <= s.options; ++o) {
            std::snprintf(line, sizeof line, "*Option: O%d", o);
            put(line);
            if (!s.wide) continue;
            put("{");
            std::snprintf(line, sizeof line, "*Name: \"Feature %d option %d\"", f, o);
            put(line);
            std::snprintf(line, sizeof line, "*Value: \"<</F%04d %d>>setpagedevice\"", f, o);
            put(line);
            put("}");
        }
        put("}");
    }
    for (int r = 0; r < s.rules; ++r) {
        std::snprintf(line, sizeof line,
                      "*ConstraintsArray: R%d\r\n{\r\n*Constraint: (F%04d.O%d)\r\n"
                      "*Constraint: (F%04d:O%d,NOTALLOW,NONE)\r\n}",
                      r, RuleFeature(s, r, 0), RuleOption(s, r, 0), RuleFeature(s, r, 1),
                      RuleOption(s, r, 1));
        put(line);
    }
    return out;
}

inline std::string Ppd(const Shape& s) {
    std::string out;
    out.reserve(static_cast<size_t>(s.features) * s.options * (s.wide ? 70 : 40) +
                static_cast<size_t>(s.rules) * 40 + 1024);
    char line[256];
    auto put = [&](const char* text) {
        out += text;
        out += "\n";
    };
    put("*PPD-Adobe: \"4.3\"");
    put("*FormatVersion: \"4.3\"");
    put("*FileVersion: \"1.0\"");
    put("*LanguageVersion: English");
    put("*LanguageEncoding: ISOLatin1");
    put("*PCFileName: \"PEER.PPD\"");
    put("*Product: \"(Peer Shaped)\"");
    put("*PSVersion: \"(3010.000) 0\"");
    put("*Manufacturer: \"Vendor\"");
    put("*ModelName: \"Peer Shaped\"");
    put("*ShortNickName: \"Peer Shaped\"");
    put("*NickName: \"Peer Shaped\"");
    for (int f = 0; f < s.features; ++f) {
        std::snprintf(line, sizeof line, "*OpenUI *F%04d/Feature %d: PickOne", f, f);
        put(line);
        std::snprintf(line, sizeof line, "*OrderDependency: 10 AnySetup *F%04d", f);
        put(line);
        std::snprintf(line, sizeof line, "*DefaultF%04d: O1", f);
        put(line);
        for (int o = 1; o <= s.options; ++o) {
            if (s.wide) {
                std::snprintf(line, sizeof line,
                              "*F%04d O%d/Feature %d option %d: \"<</F%04d %d>>setpagedevice\"", f,
                              o, f, o, f, o);
            } else {
                std::snprintf(line, sizeof line, "*F%04d O%d: \"\"", f, o);
            }
            put(line);
        }
        std::snprintf(line, sizeof line, "*CloseUI: *F%04d", f);
        put(line);
    }
    for (int r = 0; r < s.rules; ++r) {
        std::snprintf(line, sizeof line, "*UIConstraints: *F%04d O%d *F%04d O%d",
                      RuleFeature(s, r, 0), RuleOption(s, r, 0), RuleFeature(s, r, 1),
                      RuleOption(s, r, 1));
        put(line);
    }
    return out;
}

}  // namespace peershape
