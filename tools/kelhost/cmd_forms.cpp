// kelhost forms: the custom paper forms a user keeps for a printer's driver,
// per user or shared in the spooler's forms database, through the driver's
// custom-form store as the custom-form dialog uses it.

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "command.h"
#include "framework/devicemodel/features/feature_paper_size.h"
#include "framework/persistence/custom_form.h"
#include "host_printer_context.h"
#include "platform/forms.h"
#include "spooler_access.h"

namespace kelhost {
namespace {

// Lists, adds and deletes custom paper forms in one of two stores, the per-user one or the
// spooler's shared one. Run checks the arguments first, then opens the printer and gets the form
// store from its manager. List prints what the store returns, while delete looks a form up and
// removes the record it found. Add checks name, size limits and the store's capacity before it
// writes. Sizes are held in micrometres throughout and become millimetres only in text.
const char kUsage[] =
    "usage: kelhost forms PRINTER list [--shared] [--json]\n"
    "       kelhost forms PRINTER add NAME WIDTH LENGTH [--shared]\n"
    "       kelhost forms PRINTER delete NAME [--shared]\n"
    "\n"
    "Lists, adds and deletes the custom paper forms of printer PRINTER's driver.\n"
    "Per-user forms belong to the machine's user and are shared by every printer\n"
    "of the driver; with --shared the form goes to the spooler's forms database,\n"
    "which every user of the machine sees and which only a user who may\n"
    "administer printers can change.\n"
    "\n"
    "  list    the per-user and the shared custom forms (with --shared only the\n"
    "          shared ones): store, keyword, name, width and length in mm;\n"
    "          --json gives {\"printer\":..,\"forms\":[{\"store\":\"user\"|\"shared\",\n"
    "          \"keyword\":..,\"name\":..,\"number\":..,\"width\":..,\"length\":..,\n"
    "          \"width_mm\":..,\"length_mm\":..,\"imageable\":{\"left\":..,\"top\":..,\n"
    "          \"right\":..,\"bottom\":..},\"display\":..}]} (sizes in micrometres\n"
    "          unless named _mm)\n"
    "  add     a new form; NAME has 1 to 31 characters, no control characters\n"
    "          and no leading backslash, and is not the name of another form;\n"
    "          WIDTH and LENGTH are millimetres with up to three decimals\n"
    "          (\"210\", \"148.5\"), above 0 and at most 3276.7, and within\n"
    "          the model's custom-size limits (\"CustomPageWidth\",\n"
    "          \"CustomPageLength\"), outside which no paper size offers a form\n"
    "  delete  removes the form of that name (the name as listed)\n";

// Sizes of the DEVMODE's paper fields (tenths of a millimetre in 16 bits):
// a larger form could not be selected.
constexpr LONG kMaxFormSize = 3276700;

// Millimetres with up to three decimals as micrometres; false for anything
// else, zero, or more than kMaxFormSize.
bool ParseMillimetres(const std::string& text, LONG* micrometres) {
    // Whole and decimal digits are gathered into one integer, which is then scaled by the decimals
    // not given. "148.5" gathers 1485 with one decimal, and two more factors of ten make 148500.
    long long value = 0;
    size_t i = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        value = value * 10 + (text[i] - '0');
        // Stopping here keeps a long run of digits from overflowing the value. It is only a coarse
        // bound, as the number is still unscaled; the exact limit is tested at the end.
        if (value > kMaxFormSize) return false;
    }
    // At least one digit must stand before the point, so ".5" is refused.
    if (digits == 0) return false;
    int decimals = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            // A fourth decimal is refused even when it is a zero, as nothing is rounded.
            if (++decimals > 3) return false;
            value = value * 10 + (text[i] - '0');
        }
        if (decimals == 0) return false;
    }
    // Anything left over, such as a unit, a space or a second point, makes the text invalid.
    if (i != text.size()) return false;
    for (; decimals < 3; ++decimals) value *= 10;
    // "3276.7" becomes 3276700 and is accepted, "3276.701" becomes 3276701 and is refused. "0.000"
    // ends here too.
    if (value <= 0 || value > kMaxFormSize) return false;
    *micrometres = static_cast<LONG>(value);
    return true;
}

// Micrometres as millimetres: "210", "148.5", "0.001".
std::string Millimetres(LONG micrometres) {
    const bool negative = micrometres < 0;
    // Widen before negating, because the lowest LONG has no positive counterpart in its own type.
    const long long value = negative ? -static_cast<long long>(micrometres) : micrometres;
    std::string text = std::to_string(value / 1000);
    if (const long long part = value % 1000; part != 0) {
        std::string decimals = std::to_string(part);
        // Leading zeros restore the place value that to_string drops: 1050 leaves a part of 50,
        // padded to "050" and trimmed to "05", giving "1.05". The part is not zero here, so the
        // trimming stops at a digit.
        decimals.insert(0, 3 - decimals.size(), '0');
        while (decimals.back() == '0') decimals.pop_back();
        text += "." + decimals;
    }
    return negative ? "-" + text : text;
}

// The reason a form name is refused, or empty when it may be used.
std::string BadName(const std::u16string& name) {
    if (name.empty()) return "is empty";
    // The length counts UTF-16 units, so a character outside the basic plane counts as two.
    if (name.size() > PF_MAX_FORM_NAME) {
        return "is longer than " + std::to_string(PF_MAX_FORM_NAME) + " characters";
    }
    if (name[0] == u'\\') return "begins with a backslash";
    for (char16_t c : name)
        if (c < 0x20 || c == 0x7F) return "holds a control character";
    return {};
}

const char* StoreName(LONG kind) { return kind == Zqpf::kFormKindCommon ? "shared" : "user"; }

int List(Context& ctx, const std::string& printer, Zqpf::CForm& forms, bool sharedOnly, bool json) {
    Zqpf::FormList list;
    forms.GetForms(list, Zqpf::kFormSelectCommon, false);
    if (!sharedOnly) forms.GetForms(list, Zqpf::kFormSelectLocal, false);
    std::ostream& out = *ctx.out;
    if (json) {
        // Text from the printer or a form goes through JsonString for quoting, while the store is
        // one of two fixed words. An empty list still gives a complete object with an empty array,
        // not the plain-text message below.
        out << "{\"printer\": " << JsonString(printer) << ", \"forms\": [";
        bool first = true;
        for (const Zqpf::FormRecord& form : list) {
            out << (first ? "" : ", ") << "{\"store\": \"" << StoreName(form.kind)
                << "\", \"keyword\": " << JsonString(form.internalName)
                << ", \"name\": " << JsonString(Narrow(form.formName))
                << ", \"number\": " << form.paperNumber << ", \"width\": " << form.width
                << ", \"length\": " << form.length << ", \"width_mm\": " << Millimetres(form.width)
                << ", \"length_mm\": " << Millimetres(form.length)
                << ", \"imageable\": {\"left\": " << form.imageableLeft
                << ", \"top\": " << form.imageableTop << ", \"right\": " << form.imageableRight
                << ", \"bottom\": " << form.imageableBottom
                << "}, \"display\": " << JsonString(Narrow(form.displayText)) << "}";
            first = false;
        }
        out << "]}\n";
        return 0;
    }
    if (list.empty()) {
        out << "no custom forms\n";
        return 0;
    }
    out << "STORE   KEYWORD   NAME                             WIDTH mm  LENGTH mm\n";
    for (const Zqpf::FormRecord& form : list) {
        std::string store = StoreName(form.kind), keyword = form.internalName;
        std::string name = Narrow(form.formName), width = Millimetres(form.width);
        // Taking the larger of the two sizes lets resize pad but never cut, so an overlong keyword
        // shifts its row and is not truncated.
        store.resize(std::max<size_t>(store.size(), 7), ' ');
        keyword.resize(std::max<size_t>(keyword.size(), 9), ' ');
        // Pad by characters, not bytes, so that names of any script line up.
        size_t shown = form.formName.size();
        while (shown++ < 32) name += ' ';
        // Widths are right-aligned in eight columns, "210" getting five spaces. The test keeps the
        // unsigned subtraction from wrapping when the text is longer.
        width.insert(0, width.size() < 8 ? 8 - width.size() : 0, ' ');
        out << store << " " << keyword << " " << name << " " << width << "  "
            << Millimetres(form.length) << "\n";
    }
    return 0;
}

int Run(Context& ctx, std::vector<std::string>& args) {
    if (TakeFlag(args, "--help")) {
        *ctx.out << kUsage;
        return 0;
    }
    const bool shared = TakeFlag(args, "--shared");
    const bool json = TakeFlag(args, "--json");
    for (const std::string& arg : args) {
        // Only a double dash followed by more text is rejected, so a form name may begin with a
        // single dash. A width such as "-5" gets past this loop and fails in ParseMillimetres.
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            return Fail(ctx, "unknown option " + arg + "\n" + kUsage);
        }
    }
    if (args.size() < 2)
        return Fail(ctx, std::string("PRINTER and an action are needed\n") + kUsage);
    const std::string printer = args[0], action = args[1];
    // The counts include PRINTER and the action itself, so add's three arguments make five. Zero
    // marks an unknown action.
    const size_t wanted = action == "list" ? 2 : action == "add" ? 5 : action == "delete" ? 3 : 0;
    if (wanted == 0) {
        return Fail(ctx, "unknown action \"" + action + "\" (list, add or delete)\n" + kUsage);
    }
    if (args.size() != wanted) {
        return Fail(ctx, "\"" + action + "\" takes " +
                             (action == "list"  ? std::string("no arguments")
                              : action == "add" ? std::string("NAME WIDTH LENGTH")
                                                : std::string("NAME")) +
                             "\n" + kUsage);
    }
    if (json && action != "list") return Fail(ctx, "--json is an option of \"list\"");

    // Arguments are checked before the printer is opened.
    std::u16string name;
    LONG width = 0, length = 0;
    if (action != "list") {
        name = Wide(args[2]);
        // An empty result from a non-empty argument is the sign of a failed conversion; an
        // argument that was empty to begin with is left to BadName.
        if (name.empty() && !args[2].empty()) {
            return Fail(ctx, "NAME \"" + args[2] + "\" is no UTF-8 text");
        }
        // The naming rules bind only new forms. Delete skips them, so that a stored form whose
        // name breaks them can still be addressed.
        if (const std::string why = BadName(name); action == "add" && !why.empty()) {
            return Fail(ctx, "NAME \"" + args[2] + "\" " + why);
        }
    }
    if (action == "add") {
        if (!ParseMillimetres(args[3], &width)) {
            return Fail(ctx, "WIDTH \"" + args[3] +
                                 "\" is no size in millimetres above 0 and at most 3276.7 "
                                 "(up to three decimals, such as 210 or 148.5)");
        }
        if (!ParseMillimetres(args[4], &length)) {
            return Fail(ctx, "LENGTH \"" + args[4] +
                                 "\" is no size in millimetres above 0 and at most 3276.7 "
                                 "(up to three decimals, such as 297 or 148.5)");
        }
    }

    HostPrinterContext context;
    // A nonzero result from Open becomes the exit code of the command as it is.
    if (const int failed = context.Open(ctx, printer, false, false); failed != 0) return failed;
    Zqpf::CForm* forms = Zqpf::CForm::GetInstance(&context.Manager());
    if (action == "list") return List(ctx, printer, *forms, shared, json);

    const LONG kind = shared ? Zqpf::kFormKindCommon : Zqpf::kFormKindLocal;
    const std::string where = shared ? "shared" : "per-user";
    // List has returned by now, so only changes to the shared store need this access level.
    if (shared && forms->GetCommonFormsAccess() < 2) {
        return Error(ctx, "the user may not change the spooler's forms database");
    }

    if (action == "delete") {
        // The lookup fills the record that the next two calls work on, and kind ties it to the
        // store chosen by --shared.
        Zqpf::FormRecord form;
        if (!forms->FindByName(name, kind, form)) {
            return Error(ctx, "no " + where + " custom form is named \"" + args[2] + "\"");
        }
        if (!forms->IsEditable(form, Zqpf::kFormRequestModify)) {
            return Error(ctx, "the form \"" + args[2] + "\" cannot be deleted");
        }
        if (!forms->DeleteForm(form)) {
            return Error(ctx, "cannot delete the " + where + " form \"" + args[2] + "\"");
        }
        *ctx.out << "deleted " << where << " form \"" << args[2] << "\"\n";
        return 0;
    }

    // A name another form has (per user, or any form of the database with
    // another spelling of case) would make the paper list ambiguous.
    DWORD flags = 0;
    // Both stores are asked whichever one the form is meant for, so a per-user form cannot take
    // the name of a shared one, or the reverse.
    if (forms->IsNameUsed(name, Zqpf::kFormKindLocal, flags) ||
        forms->IsNameUsed(name, Zqpf::kFormKindCommon, flags)) {
        return Fail(ctx, "NAME \"" + args[2] + "\" is already the name of a form");
    }
    // The paper lists offer only forms within the model's custom-size
    // limits: a form outside them would be added and never be printable.
    LONG maxWidth = 0, minWidth = 0, maxLength = 0, minLength = 0;
    // When no limits can be obtained the test is skipped and the form goes on. The bounds are
    // inclusive, and the sides are not swapped: with a greatest width of 300 mm, a form of 420 x
    // 297 is refused even if 297 x 420 would fit.
    if (Zqpf::GetCustomSizeLimits(&context.Manager(), &maxWidth, &minWidth, &maxLength,
                                  &minLength) &&
        (width < minWidth || width > maxWidth || length < minLength || length > maxLength)) {
        return Fail(ctx, "a form of " + Millimetres(width) + " x " + Millimetres(length) +
                             " mm is outside the sizes the model's paper lists take (width " +
                             Millimetres(minWidth) + " to " + Millimetres(maxWidth) +
                             " mm, length " + Millimetres(minLength) + " to " +
                             Millimetres(maxLength) +
                             " mm: \"CustomPageWidth\", \"CustomPageLength\"), so no paper "
                             "size would offer it; nothing was added");
    }
    const DWORD limit = shared ? forms->GetMaxCommonForms(&context.Manager())
                               : forms->GetMaxLocalForms(&context.Manager());
    const DWORD count = shared ? forms->CountCommonForms() : forms->CountLocalForms();
    // The new form needs a free place, so a count equal to the limit is already full: with a limit
    // of 20, the twentieth form is added and the next is refused.
    if (count >= limit) {
        return Error(ctx, "the model takes " + std::to_string(limit) + " " + where +
                              " custom forms and has " + std::to_string(count));
    }
    Zqpf::FormRecord form;
    form.kind = kind;
    form.paperNumber = shared ? 0 : Zqpf::kLocalFormPaperNumber;
    form.formName = name;
    form.formFlags = FORM_USER;
    form.width = width;
    form.length = length;
    // The right and bottom edges of the imageable area are set to the full form size; left and top
    // keep the record's initial values.
    form.imageableRight = width;
    form.imageableBottom = length;
    if (!forms->AddForm(form)) {
        return Error(ctx, "cannot add the " + where + " form \"" + args[2] + "\"");
    }
    // The form is read back to report the keyword it is stored under. If that lookup fails the add
    // still counts as done, and the message merely omits the keyword.
    Zqpf::FormRecord added;
    const std::string keyword =
        forms->FindByName(name, kind, added) ? " as " + added.internalName : std::string();
    *ctx.out << "added " << where << " form \"" << args[2] << "\" (" << Millimetres(width) << " x "
             << Millimetres(length) << " mm)" << keyword << "\n";
    return 0;
}

// Constructing this object at program start ties the name "forms" to the usage text and Run.
KelhostCommand registered({"forms", "list, add and delete the custom paper forms of a printer",
                           kUsage, Run});

}  // namespace
}  // namespace kelhost
