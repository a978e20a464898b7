/*
 * Adds work to a tab's open and apply steps around the CDspTab versions. On open a tab tags its
 * window with a class name, and CTabPaperOutput may then start the printer-status program; on
 * apply it rewrites the "Previous" favourite before the base class runs. CTabConfiguration
 * compares two account options with copies taken on open, so its OnApply relies on an earlier
 * OnInitDialog. Options are read as strings through IDataMgr, and the tests here mostly treat one
 * that cannot be read as empty.
 */
#include "ui/tabs/main_tabs.h"

#include <cxxabi.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/controls/ctrl_base.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/tabs/bidi_exe.h"
#include "ui/tabs/favorite_command.h"
#include "ui/tabs/job_type_check.h"

namespace Zqpf {

namespace {

// A null manager and a failed read both give the empty string, so callers can compare with a
// literal without a check of their own. The clear also drops whatever a failed read left in value.
std::string ReadOption(IDataMgr* data, const char* feature) {
    std::string value;
    if (data == nullptr || data->GetOptionString(feature, value) != S_OK) value.clear();
    return value;
}

// Decimal digits after optional white space and sign; 0 when there are
// none, clamped to the 32-bit range.
int32_t ParseDecimal(const std::u16string& text) {
    // Only codes below 128 reach isspace, whose argument must fit an unsigned char.
    size_t i = 0;
    while (i < text.size() && text[i] < 128 && std::isspace(static_cast<int>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Stopping past 2147483648 keeps value far from overflowing a long long, however long the
        // run of digits. The limit itself passes, so "-2147483648" comes out exact, while
        // "99999999999" stops after ten digits and is clamped to 2147483647.
        if (value > static_cast<long long>(INT32_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<int32_t>(value);
}

constexpr UINT kNoFinisherOffsetString = 352501;
constexpr LONG kSaveSourceConfiguration = 4;

}  // namespace

// SetPropW stores the pointer, not the characters, so name must outlive the property. String
// literals and the set in SetDisplayClassNameOf meet this.
void SetDisplayClassName(HWND window, const char16_t* name) {
    if (window != nullptr && name != nullptr)
        SetPropW(window, kDisplayClassProperty,
                 reinterpret_cast<HANDLE>(const_cast<char16_t*>(name)));
}

std::u16string GetDisplayClassName(HWND window) {
    if (window == nullptr) return {};
    const auto* name = reinterpret_cast<const char16_t*>(GetPropW(window, kDisplayClassProperty));
    return name != nullptr ? std::u16string(name) : std::u16string();
}

void SetDisplayClassNameOf(const CCtrlBase* control) {
    if (control == nullptr || control->GetWindow() == nullptr) return;
    int status = 0;
    // The demangled buffer is malloc memory owned by the caller, so it is copied into name before
    // the free. If demangling fails the raw type name is used, and free accepts the null pointer.
    char* demangled = abi::__cxa_demangle(typeid(*control).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : typeid(*control).name();
    std::free(demangled);
    const std::string prefix = "Zqpf::";
    if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
    // The property keeps a pointer: each name is kept once for the process.
    static std::mutex lock;
    // Nodes of a set do not move when others are inserted, so a pointer already given to a window
    // stays valid as the set grows. Inserting a known name yields the element already there, so
    // controls of one class share one string.
    static std::set<std::u16string> names;
    const char16_t* kept = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        kept = names.insert(std::u16string(name.begin(), name.end())).first->c_str();
    }
    SetDisplayClassName(control->GetWindow(), kept);
}

// Unlike a comparison on ReadOption, a failed read can never match here, whatever option is.
bool IsFeatureValue(IDataMgr* data, const std::string& feature, const std::string& option) {
    std::string current;
    if (data == nullptr || data->GetOptionString(feature, current) != S_OK) return false;
    return current == option;
}

bool IsProtectedModeRestricted(IDataMgr* data) {
    if (data == nullptr) return false;
    if (ReadOption(data, "IsIEProtectedProcess") == "True") return false;
    std::string feature;
    // The name of the status-link feature has to be looked up first; without one the program
    // counts as switched off.
    if (GetBidiCommFeatureName(data, feature) != S_OK || feature.empty()) return false;
    return IsFeatureValue(data, feature, "On");
}

void LaunchPrinterBidi(const CBidiADCInitializer& initializer) {
    IDataMgr* data = initializer.GetDataMgr();
    if (data == nullptr) return;
    BidiKeyReference key;
    key.printer = data->GetPrinterHandle();
    // A failure of either step leaves the tab as it is.
    CBidiExe bidi;
    (void)bidi.WriteSettings(key, data);
    // The settings are written before the launch, and since their result is dropped, a failed
    // write does not stop the launch from being tried.
    if (bidi.Initialize(data)) (void)bidi.Launch(false);
}

void SavePreviousSettings(IDataMgr* data) {
    if (data == nullptr) return;
    if (ReadOption(data, "PDLKind") == "PS" || ReadOption(data, "IsIEProtectedProcess") == "True")
        return;
    CUICmd_Favorite favorites(data);
    const std::u16string previous = favorites.GetPreviousName();
    if (previous.empty()) return;
    // The old values go first, so a feature that the loop below cannot read is not written back
    // with its earlier value.
    favorites.DeleteFavoriteValues(previous);
    // A copy: writing may not change the shared list under the loop.
    const std::vector<std::string> features = favorites.GetSavableFeatures();
    for (const std::string& feature : features) {
        std::u16string value;
        if (data->GetOptionW(feature, value) != S_OK) continue;
        favorites.WriteFavoriteValue(previous, feature, value);
    }
}

bool GetNoFinisherOffset(IDataMgr* data, NoFinisherOffset& offset) {
    // Cleared before any test, so each false return leaves {0, 0}. Only vertical is ever filled: a
    // description string "-12" gives {0, -12}, and a string that cannot be loaded gives {0, 0}
    // with a true return.
    offset = {};
    if (data == nullptr) return false;
    if (ReadOption(data, "PDLKind") == "GWL") return false;
    const bool noFinisher = ReadOption(data, "Finisher") == "None";
    const bool coilPunch = ReadOption(data, "CoilPunch") == "True";
    const bool zq = ReadOption(data, "pfsst_FeatureSet") == "ZQ";
    if (!noFinisher || zq || coilPunch) return false;
    std::u16string text;
    if (!data->LoadDescriptionString(kNoFinisherOffsetString, text)) text.clear();
    offset.vertical = ParseDecimal(text);
    return true;
}

// ---- The basic and paper/output tabs ----------------------------------------------------

CTabPaperOutput::CTabPaperOutput(CSystemUIInfo* info, IDataMgr* data, const std::string& name,
                                 bool permission)
    : CDspTab(info, data, name, permission), m_bidi(data) {}

CTabPaperOutput::~CTabPaperOutput() = default;

INT_PTR CTabPaperOutput::OnInitDialog(CMsgInfo& message) {
    // ClassName is virtual, so a CTabBasic is tagged with its own name although it shares this
    // body.
    SetDisplayClassName(message.GetWindow(), ClassName());
    if (CDspTab::OnInitDialog(message) == 0) return 0;
    if (!IsProtectedModeRestricted(m_data)) return 1;
    // Reached only when the base class has set up the dialog and the status link is on. The result
    // is 1 whether or not the program starts.
    if (ReadOption(m_data, "pfsst_FeatureSet") == "ZN") LaunchPrinterBidi(m_bidi);
    return 1;
}

bool CTabPaperOutput::Validate(CMsgInfo& message) {
    if (!ValidateControls()) return false;
    // The job type is looked at only once the controls have passed. A failure here also posts a
    // refresh, which a failure of the controls does not.
    const bool passed = CheckJobTypeInput(m_data, m_info, m_window);
    if (!passed) message.PostRefresh();
    return passed;
}

INT_PTR CTabPaperOutput::OnApply(CMsgInfo& message) {
    SavePreviousSettings(m_data);
    return CDspTab::OnApply(message);
}

// ---- The configuration tab ----------------------------------------------------------------

void CTabConfiguration::ReadAccountOptions(std::string& admin, std::string& user) {
    // Used for both the copy taken on open and the comparison on apply, so an option that is
    // unreadable both times compares as unchanged.
    admin = ReadOption(m_data, "DisplayPreviousAccountSettings_Admin");
    user = ReadOption(m_data, "DisplayPreviousAccountSettings_User");
}

INT_PTR CTabConfiguration::OnInitDialog(CMsgInfo& message) {
    SetDisplayClassName(message.GetWindow(), u"CTabConfiguration");
    ReadAccountOptions(m_admin, m_user);
    return CDspTab::OnInitDialog(message);
}

// Walks from the dialog to its child layouts and from each child to its features. m_data is used
// unchecked: OnApply calls this only after its own null test.
void CTabConfiguration::ResetUserDetailFeatures() {
    std::vector<std::string> children;
    try {
        m_data->EnumLayout("DLG_D030_EnterUserDetails", children, false);
    } catch (const std::invalid_argument&) {
        // A model without the user-details dialog has nothing to reset; the
        // apply goes on.
        children.clear();
    }
    for (const std::string& child : children) {
        std::vector<std::string> features;
        try {
            m_data->GetLayoutFeatureList(child, features);
        } catch (const std::invalid_argument&) {
            features.clear();
        }
        for (const std::string& feature : features) {
            std::vector<std::string> defaults;
            // A feature is reset only when its default is a single value; with none, with several
            // or after a failed read it keeps its current option.
            if (m_data->GetFeatureDDAttribute(feature, "DefaultOption", defaults) == S_OK &&
                defaults.size() == 1)
                m_data->SetOptionString(feature, defaults.front());
        }
    }
}

INT_PTR CTabConfiguration::OnApply(CMsgInfo& message) {
    if (m_data != nullptr) {
        std::string admin;
        std::string user;
        ReadAccountOptions(admin, user);
        if (admin != m_admin || user != m_user) {
            // The reset precedes SaveSettings so that the defaults are part of what is saved. The
            // kept copies then move to the new values, so a second apply without another change
            // does not reset the features again.
            ResetUserDetailFeatures();
            m_data->SaveSettings(m_info != nullptr ? m_info->GetPrinterHandle() : nullptr,
                                 kSaveSourceConfiguration);
            m_admin = admin;
            m_user = user;
        }
    }
    return CDspTab::OnApply(message);
}

}  // namespace Zqpf
