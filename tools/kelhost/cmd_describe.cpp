// kelhost describe: the description of an installed printer as the driver
// loads it (from the cache file while it is current, else parsed with the
// pre-configuration merged), shown as the user would read it: each feature
// with its display name, its options and its default.

#include <algorithm>
#include <exception>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "framework/base/description/dd_attribute.h"
#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_singleton.h"
#include "spooler_access.h"

namespace kelhost {
namespace {

// Loads one printer's description through the CDXDSingleton instance and prints it to ctx.out,
// with load details and errors kept apart from that output. Run clears the options out of the
// arguments, opens the printer, fetches the description and then takes one of two paths. Without
// --keyword, ReadFeatures copies everything into FeatureView records, and PrintTable or PrintJson
// works from those copies alone. With --keyword, DescribeKeyword queries the description directly
// and, for a feature, lets PrintEntries walk the compiled image recursively.
const char kUsage[] =
    "usage: kelhost describe PRINTER [--keyword K] [--verbose] [--json]\n"
    "\n"
    "Loads the printer's description the way the driver does and lists its\n"
    "features: each with its display name (from the model's string\n"
    "libraries), its options with their display names, and its default\n"
    "(marked with \"*\").\n"
    "\n"
    "  --keyword K  prints the raw values of the top-level entries with the\n"
    "               keyword K (for example \"*ModelID:\"), one per line; when K\n"
    "               is a feature keyword instead, prints that feature's own\n"
    "               entries, one \"keyword value\" per line\n"
    "  --verbose    says on stderr whether the description came from the\n"
    "               cache file or was parsed from the description files\n"
    "  --json       prints one JSON document:\n"
    "               {\"printer\": ..., \"features\": [{\"keyword\": ..., \"name\": ...,\n"
    "               \"default\": ..., \"options\": [{\"keyword\": ..., \"name\": ...}]}]}\n"
    "               with --keyword: {\"printer\": ..., \"keyword\": ..., \"values\": [...]}\n"
    "               or, for a feature, {\"printer\": ..., \"feature\": ...,\n"
    "               \"entries\": [{\"keyword\": ..., \"value\": ..., \"entries\": [...]}]}\n";

// The feature that names the model's resource libraries is no setting.
const char kResourceFeature[] = "RESDLL";

struct OptionView {
    std::string keyword;
    std::string name;
};

// Holds its own copies of the strings, so the printing functions need no description. An empty
// defaultOption stands for "no default given": PrintTable then leaves the default out and
// PrintJson writes null.
struct FeatureView {
    std::string keyword;
    std::string name;
    std::string defaultOption;
    std::vector<OptionView> options;
};

// The display name of an entry: its "*rcNameID:" string, else its "*Name:",
// else the keyword itself.
std::string DisplayName(Zqpf::CDeviceDescription_PlugIn* description,
                        const Zqpf::DxdEntryRef& entry, const std::string& keyword) {
    Zqpf::CDDAttribute attribute;
    attribute.Init(description, entry);
    std::vector<std::string> texts;
    // A failed lookup and a successful one with an empty list both fall through to "*Name:". When
    // there are several texts, the first one is the display name.
    if (attribute.GetResourceTextsUtf8("*rcNameID:", texts) == S_OK && !texts.empty())
        return texts.front();
    std::string name;
    if (attribute.GetValue("*Name:", name) == S_OK && !name.empty()) return name;
    return keyword;
}

// Collects the top-level "*Feature:" entries (the null parent means top level) in the order
// FindAll delivers them. A feature without options is still returned, with an empty option list.
std::vector<FeatureView> ReadFeatures(Zqpf::CDeviceDescription_PlugIn* description) {
    std::vector<FeatureView> features;
    std::vector<Zqpf::DxdEntryRef> refs;
    description->FindAll(nullptr, "*Feature:", refs);
    for (const Zqpf::DxdEntryRef& ref : refs) {
        const char* keyword = description->GetValue(ref);
        // The null test has to come first, because building a std::string from a null pointer is
        // undefined behaviour.
        if (keyword == nullptr || std::string(keyword) == kResourceFeature) continue;
        FeatureView feature;
        feature.keyword = keyword;
        feature.name = DisplayName(description, ref, keyword);
        const char* defaultOption = nullptr;
        // Index 0 asks for the first "*DefaultOption:" below this feature. If there is none,
        // defaultOption simply stays empty and the feature is kept.
        if (description->GetNthValue(&ref, &defaultOption, nullptr, "*DefaultOption:", 0) == S_OK &&
            defaultOption != nullptr)
            feature.defaultOption = defaultOption;
        std::vector<Zqpf::DxdEntryRef> options;
        description->FindAll(&ref, "*Option:", options);
        for (const Zqpf::DxdEntryRef& option : options) {
            const char* optionKeyword = description->GetValue(option);
            // An option entry without a value has no keyword to show or to compare with the
            // default, so it is left out.
            if (optionKeyword == nullptr) continue;
            feature.options.push_back(
                {optionKeyword, DisplayName(description, option, optionKeyword)});
        }
        features.push_back(std::move(feature));
    }
    return features;
}

void PrintTable(std::ostream& out, const std::string& printer,
                const std::vector<FeatureView>& features) {
    out << "Printer: " << printer << "\n";
    for (const FeatureView& feature : features) {
        out << "\n" << feature.name << " (" << feature.keyword << ")";
        if (!feature.defaultOption.empty()) out << ", default " << feature.defaultOption;
        out << "\n";
        // The column width is worked out anew for each feature, so one long option keyword does
        // not push out the names of other features.
        size_t width = 0;
        for (const OptionView& option : feature.options)
            width = std::max(width, option.keyword.size());
        for (const OptionView& option : feature.options) {
            // Pads each keyword to the widest one plus two spaces. With the keywords "A4" and
            // "LETTER" the width is 6, so "A4" gets 6 - 2 + 2 = 6 spaces and "LETTER" gets 2, and
            // both names start in the same column. The subtraction cannot wrap, since width is the
            // maximum of these same sizes. The star needs an exact match with the default's
            // keyword.
            out << (option.keyword == feature.defaultOption ? "  * " : "    ") << option.keyword
                << std::string(width - option.keyword.size() + 2, ' ') << option.name << "\n";
        }
    }
}

void PrintJson(std::ostream& out, const std::string& printer,
               const std::vector<FeatureView>& features) {
    out << "{\"printer\": " << JsonString(printer) << ", \"features\": [";
    for (size_t i = 0; i < features.size(); ++i) {
        const FeatureView& f = features[i];
        // The separator goes before every element but the first, so the array never ends in a
        // comma, which JSON forbids. The options below are joined the same way.
        out << (i ? ", " : "") << "{\"keyword\": " << JsonString(f.keyword)
            << ", \"name\": " << JsonString(f.name) << ", \"default\": "
            << (f.defaultOption.empty() ? std::string("null") : JsonString(f.defaultOption))
            << ", \"options\": [";
        for (size_t j = 0; j < f.options.size(); ++j) {
            out << (j ? ", " : "") << "{\"keyword\": " << JsonString(f.options[j].keyword)
                << ", \"name\": " << JsonString(f.options[j].name) << "}";
        }
        out << "]}";
    }
    out << "]}\n";
}

// The entries of the level starting at `first`, with their blocks.
void PrintEntries(std::ostream& out, const Zqpf::CDxdImage& image, DWORD first, size_t depth,
                  bool json) {
    // Belongs to this level alone: each recursive call starts with its own false, so a nested
    // array does not begin with a comma.
    bool comma = false;
    // Entries of one level lie at consecutive indexes, and the first index that is no entry ends
    // the level. Nothing here guards against a block that points back up, so the caller must have
    // checked the tree with IsWholeTree before.
    for (DWORD n = first; image.IsEntry(n); ++n) {
        // Zero means that the entry has no block below it; any other value is the index where its
        // child level starts.
        const DWORD block = image.GetChildLevel(n);
        if (json) {
            out << (comma ? ", " : "") << "{\"keyword\": " << JsonString(image.GetKeyword(n))
                << ", \"value\": " << JsonString(image.GetValue(n)) << ", \"entries\": [";
            if (block != 0) PrintEntries(out, image, block, depth + 1, json);
            out << "]}";
            comma = true;
        } else {
            // Two spaces per level: entries at depth 0 start at the margin, those at depth 2 after
            // four spaces. The JSON form shows nesting by its arrays and does not print the depth.
            out << std::string(2 * depth, ' ') << image.GetKeyword(n) << " " << image.GetValue(n)
                << "\n";
            if (block != 0) PrintEntries(out, image, block, depth + 1, json);
        }
    }
}

// Tries the keyword first as the keyword of top-level entries and only then as the value of a
// "*Feature:" entry. If both would match, the values win and the feature is not dumped.
int DescribeKeyword(Context& ctx, Zqpf::CDeviceDescription_PlugIn* description,
                    const std::string& printer, const std::string& keyword, bool json) {
    std::vector<const char*> values;
    description->GetValues(nullptr, values, keyword.c_str(), false);
    if (!values.empty()) {
        if (json) {
            *ctx.out << "{\"printer\": " << JsonString(printer)
                     << ", \"keyword\": " << JsonString(keyword) << ", \"values\": [";
            for (size_t i = 0; i < values.size(); ++i)
                *ctx.out << (i ? ", " : "") << JsonString(values[i]);
            *ctx.out << "]}\n";
        } else {
            for (const char* value : values) *ctx.out << value << "\n";
        }
        return 0;
    }
    Zqpf::DxdEntryRef feature;
    // PrintEntries needs the CDxdImage, which is reached here through the _bin class. A null
    // result also stops the condition below before FindEntry is called.
    auto* compiled = dynamic_cast<Zqpf::CDeviceDescription_PlugIn_bin*>(description);
    if (compiled == nullptr ||
        description->FindEntry(nullptr, &feature, "*Feature:", keyword.c_str()) != S_OK)
        return Error(ctx, "the description of printer \"" + printer + "\" has no entry \"" +
                              keyword + "\" and no feature of that name");
    // The dump walks every level below the feature: a cache file is checked
    // whole first.
    if (!compiled->GetImage().IsWholeTree())
        return Error(ctx, "the description cache of printer \"" + printer +
                              "\" is damaged; the next process builds it again");
    // A zero block is a feature with no entries of its own. That still counts as success: JSON
    // gets an empty "entries" array and the text form prints nothing.
    const DWORD block = description->GetChildLevel(&feature);
    if (json) {
        *ctx.out << "{\"printer\": " << JsonString(printer)
                 << ", \"feature\": " << JsonString(keyword) << ", \"entries\": [";
        if (block != 0) PrintEntries(*ctx.out, compiled->GetImage(), block, 0, true);
        *ctx.out << "]}\n";
    } else if (block != 0) {
        PrintEntries(*ctx.out, compiled->GetImage(), block, 0, false);
    }
    return 0;
}

// Options are taken out of args before the positional checks, so they may stand before or after
// the printer name. Fail reports a wrong command line, Error a failure during the work itself.
int Run(Context& ctx, std::vector<std::string>& args) {
    std::string keyword;
    bool missingValue = false;
    const bool hasKeyword = TakeOption(args, "--keyword", &keyword, &missingValue);
    if (missingValue) return Fail(ctx, "--keyword needs a value");
    if (hasKeyword && keyword.empty()) return Fail(ctx, "--keyword: the keyword is empty");
    const bool verbose = TakeFlag(args, "--verbose");
    const bool json = TakeFlag(args, "--json");
    // rfind with position 0 can match only at the start, so this is a prefix test. A mistyped
    // "--jsn" is refused here, while "-x" passes and is taken as the printer name.
    for (const std::string& a : args)
        if (a.rfind("--", 0) == 0) return Fail(ctx, "unknown option " + a);
    if (args.empty()) return Fail(ctx, "no printer given (kelhost describe --help)");
    if (args.size() > 1) return Fail(ctx, "unexpected argument " + args[1]);
    const std::string printer = args[0];

    PrinterHandle handle;
    if (const DWORD error = handle.Open(Wide(printer), 0); error != ERROR_SUCCESS)
        return Error(ctx, "cannot open printer \"" + printer + "\": " + ErrorText(error));

    Zqpf::CDXDSingleton& cache = Zqpf::CDXDSingleton::GetInstance();
    Zqpf::CDeviceDescription_PlugIn* description = nullptr;
    // GetDescription reports failure by throwing, so the exception is turned into an ordinary
    // error message and exit code here. The pointer it returns is not deleted by this function.
    try {
        description = cache.GetDescription(handle.get());
    } catch (const std::exception& e) {
        return Error(ctx,
                     "cannot load the description of printer \"" + printer + "\": " + e.what());
    }
    if (verbose) {
        // Has to follow GetDescription, since it reports on the most recent load.
        const Zqpf::DxdLoadInfo info = cache.GetLastLoadInfo();
        std::ostringstream hash;
        // The hash is formatted in a stream of its own, because std::hex would otherwise stay set
        // on ctx.err and change later numbers there.
        hash << std::hex << info.sourceHash;
        if (info.origin == Zqpf::DxdLoadInfo::kCache) {
            *ctx.err << "kelhost describe: description read from the cache file "
                     << Narrow(info.cachePath) << " (source hash " << hash.str() << ")\n";
        } else {
            *ctx.err << "kelhost describe: description files parsed (source hash " << hash.str()
                     << "); "
                     << (info.uncacheable ? std::string("too large for a compiled image, so it is "
                                                        "kept in memory and never cached")
                         : info.cachePath.empty()
                             ? std::string("no cache file could be written")
                             : "cache file written to " + Narrow(info.cachePath))
                     << "\n";
        }
    }

    if (hasKeyword) return DescribeKeyword(ctx, description, printer, keyword, json);
    const std::vector<FeatureView> features = ReadFeatures(description);
    if (json)
        PrintJson(*ctx.out, printer, features);
    else
        PrintTable(*ctx.out, printer, features);
    return 0;
}

// Constructing this object at start-up hands the command's name, summary, usage text and Run to
// KelhostCommand; nothing else in these lines calls Run.
KelhostCommand registration({"describe", "shows the description of an installed printer", kUsage,
                             Run});

}  // namespace
}  // namespace kelhost
