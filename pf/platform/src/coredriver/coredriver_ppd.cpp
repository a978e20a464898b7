// A reader of the PPD subset that the stand-in needs.  Every statement is
// "*MainKeyword[ OptionKeyword[/Translation]]: Value" on a line starting with
// "*"; a quoted value may run over several lines; "*%" lines are comments and
// other lines outside quoted values are ignored.  Features are the main
// keywords declared between "*OpenUI *Keyword/Translation: Type" and
// "*CloseUI: *Keyword" (also the JCL forms); their options are the statements
// with that main keyword and an option keyword.  "*OpenGroup:
// InstallableOptions" marks the features of the installable options.  The
// PageRegion feature is merged into PageSize by the core driver and not
// listed; a "*CustomPageSize True" entry adds the option "CustomPageSize".
#include <cmath>
#include <cstdlib>

#include "coredriver_model.h"

namespace pf_coredrv {
namespace {

// One parsed statement. PpdReader fills a list of these and ParsePpd walks that list three times:
// for globals, for features, then for options. An empty option means that the statement had no
// option keyword.
struct Statement {
    std::string main;
    std::string option;
    std::string translation;
    std::string value;  // quotes removed for quoted values
    bool quoted = false;
    // The line the statement starts on, counted from 1, kept because ParsePpd reports faults long
    // after the text was split.
    int line = 0;
};

// '\r' counts as blank so that files with CRLF line ends parse alike: without it "*End\r" would
// give the keyword "End\r" and miss the test for "End".
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Translation strings may hold hexadecimal substrings "<41 42>".  Text is
// Latin-1 unless the file declares its translations as Unicode (UTF-8).
std::u16string DecodeTranslation(const std::string& text, bool utf8) {
    // Plain and hexadecimal bytes are gathered first and decoded together at the end, because one
    // character may be spread over several bytes: "<C3A9>" is one letter in UTF-8 and two in
    // Latin-1.
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            std::size_t end = text.find('>', i);
            if (end != std::string::npos) {
                // The high digit waiting for its partner, or -1 when none waits.
                int hi = -1;
                for (std::size_t k = i + 1; k < end; ++k) {
                    char c = text[k];
                    int d = (c >= '0' && c <= '9')   ? c - '0'
                            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                     : -1;
                    // Characters that are no hexadecimal digits are passed over, so "<41 42>" and
                    // "<4142>" both give "AB". A last digit without a partner is dropped: "<414>"
                    // gives only "A".
                    if (d < 0) continue;
                    if (hi < 0) {
                        hi = d;
                    } else {
                        bytes += static_cast<char>(hi * 16 + d);
                        hi = -1;
                    }
                }
                // Leaves i on the '>', which the loop's own step then passes. A '<' with no '>'
                // after it does not get here and is copied as plain text.
                i = end;
                continue;
            }
        }
        bytes += text[i];
    }
    if (utf8) return Utf8ToUtf16(bytes);
    std::u16string out;
    // Without the step through unsigned char, a byte such as 0xE9 would be sign-extended to 0xFFE9
    // where char is signed.
    for (char c : bytes) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

// Splits the text into statements in one forward pass and stops at the first fault. It knows
// nothing of features; ParsePpd gives the statements their meaning.
class PpdReader {
  public:
    explicit PpdReader(std::string* error) : error_(error) {}

    // At the top of the loop pos is the start of a line and line is its number. Every path sets
    // pos to next, which a quoted value may move several lines ahead. On failure the list keeps
    // what was read before the fault.
    bool Read(const std::string& text, std::vector<Statement>* out) {
        if (text.size() > kMaxFileBytes) return Fail(0, "the file is too large");
        std::size_t pos = 0;
        int line = 1;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            int startLine = line;
            // For a last line without '\n' this is one past the text size, which simply ends the
            // loop.
            std::size_t next = end + 1;
            ++line;
            // An empty line has '\n' at pos and is skipped here too. The test against end keeps a
            // lone "*" from looking into the next line; it then fails below for its empty keyword.
            if (text[pos] != '*' || (pos + 1 < end && text[pos + 1] == '%')) {
                pos = next;
                continue;
            }
            Statement st;
            st.line = startLine;
            std::size_t i = pos + 1;
            while (i < end && !IsBlank(text[i]) && text[i] != ':') st.main += text[i++];
            if (st.main.empty() || st.main.size() > kMaxKeywordBytes)
                return Fail(startLine, "a main keyword is empty or too long");
            // "*End" only marks the end of a value that ran over several lines. The closing quote
            // has already ended that value, so the line carries nothing.
            if (st.main == "End") {
                pos = next;
                continue;
            }
            while (i < end && IsBlank(text[i])) ++i;
            // "*PageSize A4/ISO A4: ..." gives the option "A4" and the translation "ISO A4". For
            // "*OpenUI *PageSize/Media: PickOne" the option is "*PageSize", star included, and
            // ParsePpd strips it.
            if (i < end && text[i] != ':') {
                while (i < end && text[i] != '/' && text[i] != ':') st.option += text[i++];
                st.option = Trim(st.option);
                if (i < end && text[i] == '/') {
                    ++i;
                    while (i < end && text[i] != ':') st.translation += text[i++];
                }
                if (st.option.empty() || st.option.size() > kMaxKeywordBytes)
                    return Fail(startLine, "an option keyword is empty or too long");
            }
            if (i >= end) {
                // A statement without a value ("*Keyword" alone) is a flag.
                out->push_back(std::move(st));
                pos = next;
                continue;
            }
            ++i;  // the ':'
            while (i < end && IsBlank(text[i])) ++i;
            if (i < end && text[i] == '"') {
                // The search runs over the whole text, not just this line, which is what lets a
                // value span lines.
                std::size_t close = text.find('"', i + 1);
                if (close == std::string::npos)
                    return Fail(startLine, "a quoted value is not closed");
                st.value = text.substr(i + 1, close - i - 1);
                st.quoted = true;
                for (char c : st.value)
                    if (c == '\n') ++line;
                // The rest of the closing line belongs to no statement.
                std::size_t after = text.find('\n', close);
                next = after == std::string::npos ? text.size() : after + 1;
            } else {
                st.value = Trim(text.substr(i, end - i));
            }
            out->push_back(std::move(st));
            pos = next;
        }
        return true;
    }

  private:
    bool Fail(int line, const std::string& message) {
        if (error_ != nullptr) *error_ = "line " + std::to_string(line) + ": " + message;
        return false;
    }
    std::string* error_;
};

// Text without a star comes back unchanged; ParsePpd compares the two to see whether a star was
// there.
std::string StripStar(const std::string& s) { return !s.empty() && s[0] == '*' ? s.substr(1) : s; }

// "30 AnySetup *PageSize [Option]": the order value (a real number kept as
// an integer), the section, the feature and the option.
bool ParseOrder(const std::string& value, LONG* order, std::string* section, std::string* feature,
                std::string* option) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && IsBlank(value[i])) ++i;
        std::size_t b = i;
        while (i < value.size() && !IsBlank(value[i])) ++i;
        if (i > b) words.push_back(value.substr(b, i - b));
    }
    // Three words order a whole feature and leave the option empty; four order a single option.
    if (words.size() < 3 || words.size() > 4) return false;
    char* end = nullptr;
    double v = std::strtod(words[0].c_str(), &end);
    // Refuses a word with no number, one with trailing characters such as "30x", and values whose
    // conversion to a 32-bit integer would be undefined. A fraction is cut towards zero, so "30.7"
    // becomes 30. The outputs are written only after all checks pass.
    if (end == words[0].c_str() || *end != 0 || !std::isfinite(v) || std::fabs(v) > 2147483647.0)
        return false;
    *order = static_cast<LONG>(v);
    *section = words[1];
    *feature = StripStar(words[2]);
    *option = words.size() == 4 ? words[3] : std::string();
    return true;
}

}  // namespace

// Builds the result in a local model and moves it out at the very end, so a failure leaves *model
// untouched. The passes must keep their order: translations need the encoding from the globals,
// and options need the features they belong to.
bool ParsePpd(const std::string& text, Model* model, std::string* error) {
    std::vector<Statement> statements;
    PpdReader reader(error);
    if (!reader.Read(text, &statements)) return false;
    auto fail = [&](int line, const std::string& msg) {
        if (error != nullptr) *error = "line " + std::to_string(line) + ": " + msg;
        return false;
    };

    Model m;
    m.kind = PfCoreDriverKind::PostScript;
    // Globals first, so that the encoding of translations is known.
    for (const Statement& st : statements)
        if (st.option.empty() && m.Global(st.main) == nullptr)
            m.globals.emplace_back(st.main, st.value);
    // The first statement of a global counts, as later ones were not added. Without this entry
    // translations are read as Latin-1.
    const std::string* encoding = m.Global("LanguageEncoding");
    bool utf8 = encoding != nullptr && *encoding == "Unicode";

    // The features, in the order they are declared.
    std::string openFeature;
    int openLine = 0;
    // Holds the group type for the features declared next. Other groups neither set nor clear it.
    std::string group;
    for (const Statement& st : statements) {
        if (st.main == "OpenGroup") {
            // Cuts a translation off the group name: "InstallableOptions/Options" is compared as
            // "InstallableOptions".
            std::string name = st.value.substr(0, st.value.find('/'));
            if (Trim(name) == "InstallableOptions") group = "InstallableOptions";
        } else if (st.main == "CloseGroup") {
            if (Trim(st.value) == "InstallableOptions") group.clear();
        } else if (st.main == "OpenUI" || st.main == "JCLOpenUI") {
            // Features cannot nest: a second OpenUI before the CloseUI is an error, reported with
            // the line of the first.
            if (!openFeature.empty())
                return fail(st.line, "\"" + openFeature + "\" (line " + std::to_string(openLine) +
                                         ") is not closed");
            std::string keyword = StripStar(st.option);
            // Equal strings mean that StripStar found no star to remove.
            if (keyword.empty() || keyword == st.option)
                return fail(st.line, "an OpenUI names no \"*\" keyword");
            std::string type = Trim(st.value);
            if (type != "PickOne" && type != "PickMany" && type != "Boolean")
                return fail(st.line, "the OpenUI type \"" + type + "\" is not known");
            // Set before the skip below, so that the CloseUI of a PageRegion or of a repeated
            // feature still finds its match.
            openFeature = keyword;
            openLine = st.line;
            // The first declaration of a feature wins; a repeated one changes neither its name nor
            // its type.
            if (keyword == "PageRegion" || m.FindFeature(keyword) >= 0) continue;
            if (static_cast<int>(m.features.size()) >= kMaxSlots)
                return fail(st.line, "the model has too many features");
            ModelFeature f;
            f.keyword = keyword;
            f.displayName = st.translation.empty() ? Utf8ToUtf16(keyword)
                                                   : DecodeTranslation(st.translation, utf8);
            f.uiType = type;
            f.groupType = group;
            m.features.push_back(std::move(f));
        } else if (st.main == "CloseUI" || st.main == "JCLCloseUI") {
            if (StripStar(Trim(st.value)) != openFeature)
                return fail(st.line, "a CloseUI does not close the open feature");
            openFeature.clear();
        }
    }
    if (!openFeature.empty()) return fail(openLine, "\"" + openFeature + "\" is not closed");

    // Options, order dependencies and option-keyed entries.
    for (const Statement& st : statements) {
        if (st.main == "OrderDependency" || st.main == "NonUIOrderDependency") {
            LONG order;
            std::string section, feature, option;
            if (!ParseOrder(st.value, &order, &section, &feature, &option))
                return fail(st.line, "an order dependency is not understood");
            int f = m.FindFeature(feature);
            // An order for a feature that is not listed, such as PageRegion, is dropped without an
            // error.
            if (f < 0) continue;
            if (option.empty()) {
                m.features[f].hasOrder = true;
                m.features[f].orderValue = order;
                m.features[f].orderSection = section;
            } else if (int o = m.features[f].FindOption(option); o >= 0) {
                m.features[f].options[o].hasOrder = true;
                m.features[f].options[o].orderValue = order;
                m.features[f].options[o].orderSection = section;
            }
            continue;
        }
        // Statements without an option keyword were already taken as globals in the first pass.
        if (st.option.empty()) continue;
        int f = m.FindFeature(st.main);
        if (f >= 0) {
            ModelFeature& feature = m.features[f];
            // The first statement of an option wins, like the first declaration of a feature.
            if (feature.FindOption(st.option) >= 0) continue;
            if (feature.options.size() >= kMaxOptionsPerFeature)
                return fail(st.line, "\"" + feature.keyword + "\" has too many options");
            ModelOption opt;
            opt.keyword = st.option;
            opt.displayName = st.translation.empty() ? Utf8ToUtf16(st.option)
                                                     : DecodeTranslation(st.translation, utf8);
            opt.invocation = st.value;
            feature.options.push_back(std::move(opt));
        } else if (st.main != "OpenUI" && st.main != "JCLOpenUI") {
            auto& byOption = m.optionKeyed[st.main];
            byOption.emplace(st.option, st.value);
        }
    }
    // The custom page size is an option of PageSize.
    auto custom = m.optionKeyed.find("CustomPageSize");
    int pageSize = m.FindFeature("PageSize");
    // Added after the options of the file and before the defaults are settled, so that a default
    // naming "CustomPageSize" is found below.
    if (custom != m.optionKeyed.end() && custom->second.count("True") && pageSize >= 0 &&
        m.features[pageSize].FindOption("CustomPageSize") < 0) {
        ModelOption opt;
        opt.keyword = "CustomPageSize";
        opt.displayName = u"Custom Page Size";
        opt.invocation = custom->second["True"];
        m.features[pageSize].options.push_back(std::move(opt));
    }

    for (ModelFeature& f : m.features) {
        // Must come before the fallback below, which takes the first option and needs at least
        // one.
        if (f.options.empty()) return fail(0, "the feature \"" + f.keyword + "\" has no options");
        const std::string* d = m.Global("Default" + f.keyword);
        f.defaultOption = d != nullptr ? Trim(*d) : std::string();
        // A default that is missing or names no listed option becomes the first option. With
        // Letter and Legal listed in that order, "*DefaultPageSize: A4" ends as Letter.
        if (f.FindOption(f.defaultOption) < 0) f.defaultOption = f.options.front().keyword;
    }
    *model = std::move(m);
    return true;
}

}  // namespace pf_coredrv
