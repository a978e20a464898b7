/*
 * Connects the host's commands to the plug-in's device model. The first facade wraps the manager a
 * printer context already has. The sheet facade builds a manager of its own from a printer handle,
 * a core helper and a DEVMODE, and both end by handing the parts to a data manager that works on
 * plain pointers to them. For changes named on a command line, ParseChanges splits the
 * FEATURE=OPTION arguments first. CheckChangeNames then holds each one against the manager, and
 * the remaining helpers word options and actions for messages.
 */
#include "host_layout_handler.h"

#include <iterator>

#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/constraint_rule.h"
#include "framework/constraint/cst_handler.h"
#include "framework/devicemodel/layout/layout_handler.h"
#include "framework/persistence/core_driver_kind.h"
#include "platform/printcore.h"

namespace kelhost {

// Appends to `names` without clearing it. A kind for which the description yields no list adds
// nothing, so the result can grow by two, one or no entries.
void HostLayoutHandler::GetLayoutValue(std::vector<std::string>& names) {
    for (const char* kind : {"String", "Layout"}) {
        std::u16string list;
        if (Zqpf::GetResourceDllListOfDescription(description_, kind, list)) {
            names.push_back(Zqpf::WideToUtf8(list));
        }
    }
}

// The kind must match exactly, case included; any other name returns false and leaves `text` as it
// was.
bool HostLayoutHandler::GetLayoutText(const std::string& name, std::u16string& text) {
    if (name != "String" && name != "Layout") return false;
    return Zqpf::GetResourceDllListOfDescription(description_, name, text);
}

HostFacade::HostFacade(HostPrinterContext& context) : layout_(context.Manager().GetDescription()) {
    Zqpf::CDeviceModelMgr& manager = context.Manager();
    Zqpf::CDeviceDescription_PlugIn* description = manager.GetDescription();
    // Without a description the resource handler still exists, with an empty base folder, so
    // `data_` gets a real object either way.
    resources_ = std::make_unique<Zqpf::CResourceHandler>(
        description != nullptr ? description->GetBaseFolder() : std::u16string());
    // The constraint handler is fetched only after the manager reports that it has one ready.
    if (manager.EnsureCstHandler()) handler_ = manager.GetCstHandler();
    data_.SetDeviceModelMgr(&manager);
    data_.SetLayoutHandler(&layout_);
    data_.SetCstHandler(handler_);
    data_.SetResourceHandler(resources_.get());
}

HostSheetFacade::HostSheetFacade() = default;

HostSheetFacade::~HostSheetFacade() {
    // The data manager borrows the others: it lets go of them first.
    data_.SetDeviceModelMgr(nullptr);
    data_.SetLayoutHandler(nullptr);
    data_.SetResourceHandler(nullptr);
}

bool HostSheetFacade::Open(HANDLE printer, IUnknown* helper, bool ps,
                           const std::vector<BYTE>& devmode, size_t blockOffset,
                           std::string& error) {
    // The public part must hold at least a whole DEVMODEW, because it is later passed on as one,
    // and at least one byte must follow it as the plug-in's block.
    if (helper == nullptr || blockOffset < sizeof(DEVMODEW) || devmode.size() <= blockOffset) {
        error = "the DEVMODE holds no plug-in block";
        return false;
    }
    Zqpf::SetCoreDriverKind(ps ? Zqpf::kCoreDriverPostScript : Zqpf::kCoreDriverUnidrv);
    Zqpf::CDeviceDescription_PlugIn* description = nullptr;
    try {
        // Loading can fail in two ways, by an exception or by a null result; both become a message
        // and a false return, so no exception derived from std::exception leaves this call.
        description = Zqpf::CDXDSingleton::GetInstance().GetDescription(printer);
    } catch (const std::exception& e) {
        error = std::string("cannot load the printer's description: ") + e.what();
        return false;
    }
    if (description == nullptr) {
        error = "cannot load the printer's description";
        return false;
    }
    // Splits the DEVMODE at the offset: 1000 bytes with a block offset of 220 give 220 public
    // bytes and a block of 780. Both copies are members because the manager is given their
    // addresses below; resizing either vector later could leave it with a dangling pointer.
    publicDevmode_.assign(devmode.begin(),
                          devmode.begin() + static_cast<std::ptrdiff_t>(blockOffset));
    block_.assign(devmode.begin() + static_cast<std::ptrdiff_t>(blockOffset), devmode.end());
    manager_ = std::make_unique<Zqpf::CDeviceModelMgr>();
    // The helper outlives the facade: the manager holds its interface
    // without a reference of its own, as the plug-in's does.
    if (ps) {
        IPrintCoreHelperPS* helperPS = nullptr;
        // A helper that lacks the interface is no error: the manager is then simply given none,
        // and opening goes on.
        if (SUCCEEDED(helper->QueryInterface(IID_IPrintCoreHelperPS,
                                             reinterpret_cast<void**>(&helperPS)))) {
            helperPS->Release();
            manager_->SetCoreHelperPS(helperPS);
        }
    } else {
        IPrintCoreHelperUni* helperUni = nullptr;
        if (SUCCEEDED(helper->QueryInterface(IID_IPrintCoreHelperUni,
                                             reinterpret_cast<void**>(&helperUni)))) {
            helperUni->Release();
            manager_->SetCoreHelperUni(helperUni);
        }
    }
    manager_->SetPrinterHandle(printer);
    manager_->SetPublicModelSource(reinterpret_cast<DEVMODEW*>(publicDevmode_.data()));
    manager_->SetDevmode(block_.data());
    manager_->SetDescription(description);
    // The handle, both DEVMODE parts and the description are set before this call. The layout and
    // resource handlers are made only once it succeeds, so on failure `data_` is not given the new
    // manager.
    if (FAILED(manager_->Initialize(1))) {
        error = "cannot initialise the device models";
        return false;
    }
    layout_ = std::make_unique<Zqpf::CLayoutHandler>();
    layout_->Initialize(description, manager_.get());
    resources_ = std::make_unique<Zqpf::CResourceHandler>(description->GetBaseFolder());
    data_.SetDeviceModelMgr(manager_.get());
    data_.SetLayoutHandler(layout_.get());
    data_.SetResourceHandler(resources_.get());
    return true;
}

namespace {

// The options of a feature as a message lists them: their keywords, the
// first ones only of a very long list, with the count of the rest.
std::string OptionList(const std::vector<std::string>& options) {
    // With 23 options the text lists the first 20 and ends in " and 3 more"; with exactly 20 it
    // has no such ending.
    constexpr size_t kShown = 20;
    std::string text;
    for (size_t i = 0; i < options.size() && i < kShown; ++i)
        text += (i == 0 ? "" : ", ") + options[i];
    if (options.size() > kShown)
        text += " and " + std::to_string(options.size() - kShown) + " more";
    return text;
}

// What a refusal leaves undone, in the words of the command's own
// refusals.
std::string NothingDone(const Context& ctx) {
    // Any command other than print and check is worded as one that makes changes.
    return ctx.command == "print"   ? "nothing was printed"
           : ctx.command == "check" ? "nothing was checked"
                                    : "nothing was changed";
}

}  // namespace

// Reads the arguments from index `first` on and returns 0, or the result of Fail at the first bad
// one. Changes accepted before that point stay in `changes`, so a caller should use the list only
// after a 0.
int ParseChanges(Context& ctx, const std::vector<std::string>& args, size_t first,
                 std::vector<FeatureChange>& changes) {
    if (args.size() <= first) return Fail(ctx, "no FEATURE=OPTION given");
    for (size_t i = first; i < args.size(); ++i) {
        // "FEATURE=" asks for the empty text: a text feature whose limits
        // allow it is cleared, any other refuses it naming its limit.
        const size_t equals = args[i].find('=');
        // The split is at the first equals sign, so "A=b=c" is feature "A" with option "b=c",
        // while "=x" is refused for its empty feature name.
        if (equals == std::string::npos || equals == 0) {
            return Fail(ctx, "expected FEATURE=OPTION, got " + args[i]);
        }
        FeatureChange change{args[i].substr(0, equals), args[i].substr(equals + 1)};
        // One feature named twice leaves it unclear which option is meant:
        // only one would be made, and the other reported as if it were.
        for (const FeatureChange& earlier : changes) {
            if (earlier.feature == change.feature) {
                return Fail(ctx, "feature " + change.feature +
                                     " is named twice on the command line; give each feature "
                                     "once; " +
                                     NothingDone(ctx));
            }
        }
        changes.push_back(std::move(change));
    }
    return 0;
}

int CheckChangeNames(Context& ctx, const std::string& printer, bool ps,
                     Zqpf::CDeviceModelMgr& manager, FeatureChange& change) {
    // Set before any check, since the refusal of an unlisted option below needs it to mask the
    // value.
    change.secret = IsSecretFeature(manager, change.feature);
    std::string present;
    // For a PostScript printer a feature the manager does not find still passes if its current
    // option can be read.
    if (manager.FindFeature(change.feature.c_str()) == nullptr &&
        !(ps && manager.GetOptionString(change.feature, present) == S_OK)) {
        return Fail(ctx, "printer \"" + printer + "\" has no feature " + change.feature);
    }
    // A pick-one feature takes only an option it lists.  Text features
    // without an "*InputType:" count as pick-one too, but list no option:
    // they take any text.
    std::vector<std::string> options;
    if (manager.GetInputTypeStr(change.feature) == 6 &&
        manager.GetOptionNameList(change.feature, options, 0) == S_OK && !options.empty()) {
        bool listed = false;
        // Options are compared exactly, so a different case counts as not listed.
        for (const std::string& option : options) listed = listed || option == change.option;
        if (!listed) {
            return Fail(ctx, "feature " + change.feature + " has no option " +
                                 (change.secret           ? std::string(kSecretMask)
                                  : change.option.empty() ? std::string("\"\" (an empty text)")
                                                          : change.option) +
                                 "; its options are " + OptionList(options) + "; " +
                                 NothingDone(ctx));
        }
    }
    return 0;
}

// A secret feature gives the mask whatever the option is, so even an empty value is not revealed
// as empty.
std::string ShownOption(Zqpf::IDeviceModelMgr& manager, const std::string& feature,
                        const std::string& option) {
    return IsSecretFeature(manager, feature) ? std::string(kSecretMask) : option;
}

std::string ActionName(LONG action) {
    // A name's position is its action's value, so the order must not change: 0 gives NORMAL and 9
    // gives HIDE.
    static const char* const kNames[] = {"NORMAL",    "SILENTCHANGE", "CHANGE", "SELECTIONCHANGE",
                                         "SELECTION", "NOTALLOW",     "SHOW",   "CHECKED",
                                         "DIMOUT",    "HIDE"};
    // LONG is signed, so both ends are checked before indexing; 10 becomes "ACTION_10" and -1
    // becomes "ACTION_-1".
    if (action >= 0 && action < static_cast<LONG>(std::size(kNames))) return kNames[action];
    return "ACTION_" + std::to_string(action);
}

}  // namespace kelhost
