// The core-driver stand-in's view of a printer model: its features and
// options as read from a GPD or PPD file, plus the core driver's own features
// (keywords beginning with "%").  Built once by the readers, then only read.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/printcore.h"

namespace pf_coredrv {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The first value of a keyword in a list of attributes; null when absent.
const std::string* FindAttribute(const Attributes& list, const std::string& keyword);

struct ModelOption {
    std::string keyword;
    std::u16string displayName;  // never empty: the keyword when the file has none
    std::string invocation;      // PPD: the option's invocation value, as written
    Attributes attributes;       // GPD: the entries below the option
    bool hasOrder = false;       // PPD: an order dependency naming this option
    LONG orderValue = 0;
    std::string orderSection;
};

enum class FeatureKind {
    Pick,     // one option of a list
    Numeric,  // a decimal number in [minValue, maxValue], no option list
    Text,     // "%CustomPageSize": a parameter text
};

struct ModelFeature {
    std::string keyword;
    std::u16string displayName;
    std::string defaultOption;  // Pick: always one of the options
    std::vector<ModelOption> options;
    FeatureKind kind = FeatureKind::Pick;
    // Printer-sticky features are kept by the helper, not in the DEVMODE.
    bool printerSticky = false;
    unsigned long minValue = 0, maxValue = 0;  // Numeric
    std::string uiType = "PickOne";            // PPD: PickOne, PickMany or Boolean
    std::string groupType;                     // PPD: "InstallableOptions" or empty
    bool hasOrder = false;                     // PPD: feature-wide order dependency
    LONG orderValue = 0;
    std::string orderSection;
    Attributes attributes;  // GPD: the feature's own entries

    // Index of the option with that keyword, or -1.
    int FindOption(const std::string& option) const;
};

struct Model {
    PfCoreDriverKind kind = PfCoreDriverKind::Unidrv;
    std::vector<ModelFeature> features;
    // Top-level entries without an option keyword, first occurrence first.
    Attributes globals;
    // PPD entries of the form "*Keyword Option: value" whose keyword is not a
    // feature (PaperDimension, ImageableArea, ParamCustomPageSize, ...):
    // keyword -> option -> value.
    std::map<std::string, std::map<std::string, std::string>> optionKeyed;

    int FindFeature(const std::string& feature) const;
    const std::string* Global(const std::string& keyword) const;
};

// Reads the text of an included file by the name written in the file; false
// when it cannot be read.
using IncludeReader = std::function<bool(const std::string& name, std::string* text)>;

// Readers: false with a message naming the line when the text is not a
// model they understand.  Lengths, nesting and counts are bounded.
bool ParseGpd(const std::string& text, const IncludeReader& include, Model* model,
              std::string* error);
bool ParsePpd(const std::string& text, Model* model, std::string* error);

// Adds the core driver's own "%" features of the model's kind.
void AddCoreFeatures(Model* model);

// Limits shared by both readers.
constexpr std::size_t kMaxFileBytes = 8u << 20;
constexpr std::size_t kMaxKeywordBytes = 255;
constexpr std::size_t kMaxOptionsPerFeature = 1000;
constexpr int kMaxSlots = (PF_CORE_PRIVATE_SIZE - 128) / 4;

// Text helpers.
std::u16string Utf8ToUtf16(const std::string& text);  // invalid bytes become U+FFFD
std::string Trim(const std::string& text);

}  // namespace pf_coredrv
