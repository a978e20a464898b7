// kelhost printer-data: an administrator's view of a printer's driver data,
// the values that the driver keeps below the printer's "PrinterDriverData".

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "command.h"
#include "host_printer_context.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "spooler_access.h"

namespace kelhost {
namespace {

// Turns one command line into a list, read, write or delete request on a printer's driver data.
// Run checks the arguments, builds the key, opens the printer and passes the handle, the key and a
// Request to List, Get, Set or Delete. Reading copies the spooler's answers into Value objects,
// which ShowInline, ShowJson and MultiOf turn into text. Writing goes the other way through
// ParseValue, which lays the bytes out in the order the readers expect. Spooler status codes
// travel back as DWORDs and become messages only in Run and the four handlers.
const char kUsage[] =
    "usage: kelhost printer-data PRINTER list [--key SUBKEY] [--json]\n"
    "       kelhost printer-data PRINTER get NAME [--key SUBKEY]\n"
    "       kelhost printer-data PRINTER set NAME TYPE VALUE [--key SUBKEY]\n"
    "       kelhost printer-data PRINTER delete NAME [--key SUBKEY]\n"
    "\n"
    "Reads and changes the driver data of printer PRINTER: the values below its\n"
    "key \"PrinterDriverData\", or \"PrinterDriverData\\SUBKEY\" with --key.\n"
    "\n"
    "  list    every value of the key (name, type, value) and its sub keys;\n"
    "          --json gives {\"key\":..,\"values\":[{\"name\":..,\"type\":..,\"value\":..}],\n"
    "          \"subkeys\":[..]}\n"
    "  get     prints one value: a string as text, a dword in decimal and hex,\n"
    "          binary data as hex digits, a multi-string one string per line\n"
    "  set     writes one value; TYPE and VALUE are:\n"
    "            string  the text\n"
    "            dword   a number, decimal or 0x hexadecimal (0 to 4294967295)\n"
    "            binary  hex digits, two per byte (\"0a0b\"); \"\" for no bytes\n"
    "            multi   strings separated by \"|\" (\"a|b|c\"); no empty strings\n"
    "                    between them, \"\" for an empty list\n"
    "  delete  removes one value\n";

// Root of the keys used here: Run takes it as it is, or appends a backslash and the sub key given
// with --key.
const char16_t kDriverDataKey[] = u"PrinterDriverData";

// Writes two digits per byte, high half first, so the bytes 0a 0b give "0a0b", the form that
// ParseValue accepts for binary. No bytes give an empty string.
std::string Hex(const BYTE* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text.push_back(digits[data[i] >> 4]);
        text.push_back(digits[data[i] & 15]);
    }
    return text;
}

// Unlike Hex, this drops leading zeros: 255 gives "0xff". Digits come out lowest first, so each
// one is inserted at the front.
std::string HexWord(DWORD value) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The test comes after the body so that 0 still yields one digit, "0x0".
    do {
        text.insert(text.begin(), digits[value & 15]);
        value >>= 4;
    } while (value);
    return "0x" + text;
}

// A value as it came from the spooler: its type and bytes.
struct Value {
    // ShowInline and ShowJson decide on masking by this name, so it must be filled in before a
    // value is shown.
    std::string name;
    DWORD type = REG_NONE;
    // The bytes as stored, with numbers and UTF-16 characters low byte first. Their count need not
    // fit the type, so readers check it or fall back to hex.
    std::vector<BYTE> data;
};

// The UTF-16 characters of a value's bytes; an odd last byte is dropped.
std::u16string CharsOf(const std::vector<BYTE>& data) {
    // Integer division sets the length: 5 bytes give 2 characters, which keeps the index 2 * i + 1
    // below within the data.
    std::u16string chars(data.size() / 2, u'\0');
    for (size_t i = 0; i < chars.size(); ++i)
        chars[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return chars;
}

// Stops at the first NUL, so the stored terminator and anything after it are left out. Data
// without a terminator is used to its end.
std::string StringOf(const std::vector<BYTE>& data) {
    std::u16string chars = CharsOf(data);
    size_t end = chars.find(u'\0');
    if (end != std::u16string::npos) chars.resize(end);
    return Narrow(chars);
}

// Whether a name (of a value, or of a NAME=VALUE item) names a secret:
// a password, a passcode or a community name.
bool NamesASecret(const std::string& name) {
    std::string folded;
    // The cast to unsigned char matters because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    for (char c : name) folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A match anywhere in the folded name counts, so "AdminPassword2" is caught by "password".
    for (const char* word : {"password", "passcode", "community"})
        if (folded.find(word) != std::string::npos) return true;
    return false;
}

// The items of a multi-string; the value of a NAME=VALUE item that names a
// secret is shown as the mask, whatever form it is stored in.
std::vector<std::string> MultiOf(const std::vector<BYTE>& data) {
    std::u16string chars = CharsOf(data);
    std::vector<std::string> items;
    for (const std::u16string& s : SplitMultiString(chars.data(), chars.size())) {
        std::string item = Narrow(s);
        // The first equals sign ends the name, so "A=B=C" is tested as "A". An item without one
        // has no name to test and is passed on unchanged.
        const size_t equals = item.find('=');
        if (equals != std::string::npos && NamesASecret(item.substr(0, equals)))
            item = item.substr(0, equals + 1) + kSecretMask;
        items.push_back(std::move(item));
    }
    return items;
}

// Reads a little-endian number from the first bytes of the data; extra bytes are ignored. Too
// little data returns false and leaves *value untouched, which callers use to fall back to hex.
bool ReadUnsigned(const std::vector<BYTE>& data, size_t bytes, ULONGLONG* value) {
    if (data.size() < bytes) return false;
    *value = 0;
    // Starts at the highest byte and shifts it up: 0a 01 00 00 becomes 0x10a, which is 266. The
    // decrement inside the condition lets the unsigned index reach 0 without wrapping into the
    // body.
    for (size_t i = bytes; i-- > 0;) *value = (*value << 8) | data[i];
    return true;
}

// The names string, dword, binary and multi are also the TYPE words that ParseValue takes; the
// others are for display only. List compares the result with "unknown", so changing that word
// means changing List too.
const char* TypeName(DWORD type) {
    switch (type) {
        case REG_SZ:
            return "string";
        case REG_EXPAND_SZ:
            return "expand";
        case REG_DWORD:
            return "dword";
        case REG_BINARY:
            return "binary";
        case REG_MULTI_SZ:
            return "multi";
        case REG_QWORD:
            return "qword";
        case REG_NONE:
            return "none";
        default:
            return "unknown";
    }
}

// One line of text for `list`.
std::string ShowInline(const Value& v) {
    // Tested before the type is looked at, so neither the typed forms nor the hex fallback below
    // can print the value.
    if (NamesASecret(v.name)) return kSecretMask;
    ULONGLONG n = 0;
    switch (v.type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return StringOf(v.data);
        case REG_DWORD:
            // A dword with fewer than 4 bytes leaves the switch and is shown as hex digits instead
            // of as a made-up number.
            if (!ReadUnsigned(v.data, 4, &n)) break;
            return std::to_string(n) + " (" + HexWord(static_cast<DWORD>(n)) + ")";
        case REG_QWORD:
            if (!ReadUnsigned(v.data, 8, &n)) break;
            return std::to_string(n);
        // Items are joined with "|", the separator that ParseValue splits on, to keep the value on
        // one line.
        case REG_MULTI_SZ: {
            std::string text;
            bool first = true;
            for (const std::string& s : MultiOf(v.data)) {
                if (!first) text += '|';
                text += s;
                first = false;
            }
            return text;
        }
        default:
            break;
    }
    // Reached for binary, for types without a case of their own, and for numbers whose data is too
    // short.
    return Hex(v.data.data(), v.data.size());
}

// The JSON counterpart of ShowInline, with the same masking and fallback. Numbers are written
// bare, but a dword or qword with too few bytes comes out as a quoted hex string, so a reader of
// the output must allow for both.
std::string ShowJson(const Value& v) {
    if (NamesASecret(v.name)) return JsonString(kSecretMask);
    ULONGLONG n = 0;
    switch (v.type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return JsonString(StringOf(v.data));
        case REG_DWORD:
            if (!ReadUnsigned(v.data, 4, &n)) break;
            return std::to_string(n);
        case REG_QWORD:
            if (!ReadUnsigned(v.data, 8, &n)) break;
            return std::to_string(n);
        case REG_MULTI_SZ: {
            std::string text = "[";
            for (const std::string& s : MultiOf(v.data)) {
                // The text starts as "[", so a length above 1 means that an item has been written
                // and a comma is due.
                if (text.size() > 1) text += ',';
                text += JsonString(s);
            }
            return text + "]";
        }
        default:
            break;
    }
    return JsonString(Hex(v.data.data(), v.data.size()));
}

// The value to write, from TYPE and VALUE of the command line; false with
// the reason when VALUE does not fit TYPE.
bool ParseValue(const std::string& type, const std::string& text, DWORD* regType,
                std::vector<BYTE>* data, std::string* why) {
    // Appends characters low byte first, the order in which CharsOf reads them. Nothing is
    // terminated here; each caller adds its own NULs. The bytes go to the end of *data, so the
    // caller has to pass an empty vector and ignore its contents when ParseValue returns false.
    auto putChars = [&](const std::u16string& chars) {
        for (char16_t c : chars) {
            data->push_back(static_cast<BYTE>(c & 0xFF));
            data->push_back(static_cast<BYTE>(c >> 8));
        }
    };
    if (type == "string") {
        *regType = REG_SZ;
        putChars(Wide(text));
        // The terminator is part of the stored data, so an empty text still writes 2 bytes.
        putChars(std::u16string(1, u'\0'));
        return true;
    }
    if (type == "dword") {
        *regType = REG_DWORD;
        // The prefix counts only when something follows it. A bare "0x" is therefore read as
        // decimal and refused at the "x". A leading zero alone does not change the base: "010" is
        // 10.
        const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        const size_t start = hex ? 2 : 0;
        if (text.size() <= start) {
            *why = "expected a number, decimal or 0x hexadecimal";
            return false;
        }
        ULONGLONG n = 0;
        for (size_t i = start; i < text.size(); ++i) {
            const char c = text[i];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0) {
                *why = "expected a number, decimal or 0x hexadecimal";
                return false;
            }
            n = n * (hex ? 16 : 10) + static_cast<ULONGLONG>(digit);
            // Checked after each digit, so n is at most 0xFFFFFFFF before the next step and the
            // 64-bit product cannot overflow. "4294967296" goes from 429496729 to 4294967296 on
            // its last digit and is refused here.
            if (n > 0xFFFFFFFFull) {
                *why = "does not fit in 32 bits";
                return false;
            }
        }
        // Stores the low byte first, matching ReadUnsigned: "0x1F" is 31 and becomes 1f 00 00 00.
        for (int i = 0; i < 4; ++i) data->push_back(static_cast<BYTE>(n >> (8 * i)));
        return true;
    }
    if (type == "binary") {
        *regType = REG_BINARY;
        // Must come before the loop, which reads two characters per step and relies on the second
        // one being there. An empty text passes and gives no bytes.
        if (text.size() % 2 != 0) {
            *why = "odd number of hex digits (two per byte)";
            return false;
        }
        // Gives 0 to 15 for a hex digit of either case and -1 for any other character.
        auto nibble = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        for (size_t i = 0; i < text.size(); i += 2) {
            int hi = nibble(text[i]), lo = nibble(text[i + 1]);
            if (hi < 0 || lo < 0) {
                *why = "expected hex digits";
                return false;
            }
            // The shift binds tighter than the "or": "a5" gives 10 << 4 | 5, which is 165.
            data->push_back(static_cast<BYTE>(hi << 4 | lo));
        }
        return true;
    }
    if (type == "multi") {
        *regType = REG_MULTI_SZ;
        // An empty string inside the list would end it for every reader.
        if (!text.empty()) {
            size_t start = 0;
            while (true) {
                size_t bar = text.find('|', start);
                std::string item =
                    text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
                // Also catches a bar at either end: in "a|" the search restarts at the end of the
                // text, and the last item is empty.
                if (item.empty()) {
                    *why = "empty string in the list";
                    return false;
                }
                putChars(Wide(item));
                putChars(std::u16string(1, u'\0'));
                if (bar == std::string::npos) break;
                start = bar + 1;
            }
        }
        // The NUL that ends the whole list, on top of the one after each string. "a|b" becomes a,
        // NUL, b, NUL, NUL, which is 10 bytes; an empty list is this NUL alone.
        putChars(std::u16string(1, u'\0'));
        return true;
    }
    *why = "unknown type (expected string, dword, binary or multi)";
    return false;
}

// Reads one value, growing the buffer when the value grew meanwhile.
DWORD GetValue(HANDLE printer, const std::u16string& key, const std::u16string& name,
               Value* value) {
    DWORD type = 0, needed = 0;
    // Called without a buffer to learn the size; ERROR_MORE_DATA is the expected answer for a
    // value that has data.
    DWORD rc = GetPrinterDataExW(printer, key.c_str(), name.c_str(), &type, nullptr, 0, &needed);
    // The value can grow between two calls, so each round uses the size last reported. After three
    // rounds the caller gets ERROR_MORE_DATA instead of an endless loop.
    for (int attempt = 0; attempt < 3 && rc == ERROR_MORE_DATA; ++attempt) {
        value->data.assign(needed, 0);
        rc = GetPrinterDataExW(printer, key.c_str(), name.c_str(), &type, value->data.data(),
                               needed, &needed);
    }
    if (rc == ERROR_SUCCESS) {
        // A value of 0 bytes answers success to the size query itself.
        value->data.resize(std::min<size_t>(value->data.size(), needed));
        value->type = type;
        value->name = Narrow(name);
    }
    return rc;
}

// Appends copies of the key's values to *values, and does so only once the enumeration has
// succeeded. It uses the same ask, resize and retry steps as GetValue.
DWORD EnumValues(HANDLE printer, const std::u16string& key, std::vector<Value>* values) {
    AnswerBuffer buffer;
    DWORD needed = 0, returned = 0;
    DWORD rc = EnumPrinterDataExW(printer, key.c_str(), nullptr, 0, &needed, &returned);
    for (int attempt = 0; attempt < 3 && rc == ERROR_MORE_DATA; ++attempt) {
        // Never a null buffer: the size query of an empty key may answer
        // ERROR_MORE_DATA with a needed size of 0.
        buffer.Resize(std::max<DWORD>(needed, 8));
        rc = EnumPrinterDataExW(printer, key.c_str(), buffer.data(), buffer.size(), &needed,
                                &returned);
    }
    if (rc != ERROR_SUCCESS) return rc;
    // The array of entries has to fit in the bytes received before the loop walks it. Widening to
    // size_t first keeps the product from being computed in 32 bits on a 64-bit build.
    if (static_cast<size_t>(returned) * sizeof(PRINTER_ENUM_VALUESW) > buffer.size())
        return returned == 0 ? ERROR_SUCCESS : ERROR_INVALID_DATA;
    const auto* entries = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        // The entries point to names and data held in the answer buffer, which goes away on
        // return, so both are copied into the Value.
        Value v;
        v.name = Narrow(entries[i].pValueName);
        v.type = entries[i].dwType;
        // An entry without data keeps an empty vector; the pointer is used only when it is set and
        // the count is not 0.
        if (entries[i].pData && entries[i].cbData)
            v.data.assign(entries[i].pData, entries[i].pData + entries[i].cbData);
        values->push_back(std::move(v));
    }
    return ERROR_SUCCESS;
}

// Appends the names of the sub keys directly below the key, read from the multi-string that the
// spooler returns.
DWORD EnumSubKeys(HANDLE printer, const std::u16string& key, std::vector<std::string>* keys) {
    std::vector<WCHAR> buffer;
    DWORD needed = 0;
    DWORD rc = EnumPrinterKeyW(printer, key.c_str(), nullptr, 0, &needed);
    for (int attempt = 0; attempt < 3 && rc == ERROR_MORE_DATA; ++attempt) {
        // One WCHAR more than the spooler is told about, zeroed each round, so the list ends in a
        // NUL whatever was written. A needed size of 8 allocates 5 characters and offers 4 of
        // them, or 8 bytes.
        buffer.assign(std::max<DWORD>(needed, 8) / sizeof(WCHAR) + 1, 0);
        rc = EnumPrinterKeyW(printer, key.c_str(), buffer.data(),
                             static_cast<DWORD>((buffer.size() - 1) * sizeof(WCHAR)), &needed);
    }
    if (rc != ERROR_SUCCESS) return rc;
    for (const std::u16string& k : SplitMultiString(buffer.data(), buffer.size()))
        keys->push_back(Narrow(k));
    return ERROR_SUCCESS;
}

// The parsed command line, filled by Run. Fields that the verb does not use stay empty.
struct Request {
    std::string printer, verb, name, type, value;
    std::string keyArg;  // --key as given, for messages
    bool hasKey = false, json = false;
};

// Prints the values and sub keys as text or JSON. Here and in the other handlers, Fail reports
// something wrong in the command line, while Error reports a spooler call that failed for another
// reason.
int List(Context& ctx, HANDLE printer, const std::u16string& key, const Request& r) {
    std::vector<Value> values;
    std::vector<std::string> subkeys;
    DWORD rc = EnumValues(printer, key, &values);
    // A printer whose driver never stored anything has no driver data key
    // yet: that is an empty list, while a sub key asked for must exist.
    if (rc == ERROR_FILE_NOT_FOUND && !r.hasKey) rc = ERROR_SUCCESS;
    if (rc == ERROR_FILE_NOT_FOUND) return Fail(ctx, "--key " + r.keyArg + ": no such key");
    if (rc != ERROR_SUCCESS) return Error(ctx, "cannot list the values: " + ErrorText(rc));
    rc = EnumSubKeys(printer, key, &subkeys);
    // A missing key is accepted here, since it simply has no sub keys; this is how a printer
    // without driver data gets through to an empty listing.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        return Error(ctx, "cannot list the sub keys: " + ErrorText(rc));

    // Nothing is written before this point, so a failed enumeration cannot leave half a JSON
    // object on the output.
    std::ostream& out = *ctx.out;
    if (r.json) {
        out << "{\"key\":" << JsonString(Narrow(key)) << ",\"values\":[";
        for (size_t i = 0; i < values.size(); ++i) {
            const Value& v = values[i];
            out << (i ? "," : "") << "{\"name\":" << JsonString(v.name)
                << ",\"type\":" << JsonString(TypeName(v.type));
            // The word "unknown" loses the type's number, so it is added as a field of its own for
            // those types only.
            if (!std::strcmp(TypeName(v.type), "unknown")) out << ",\"regType\":" << v.type;
            out << ",\"value\":" << ShowJson(v) << "}";
        }
        out << "],\"subkeys\":[";
        for (size_t i = 0; i < subkeys.size(); ++i) out << (i ? "," : "") << JsonString(subkeys[i]);
        out << "]}\n";
        return 0;
    }
    out << "key " << Narrow(key) << "\n";
    // The longest name sets the column. With names of 3 and 8 characters, the shorter one is
    // followed by 8 - 3 + 2 = 7 spaces.
    size_t width = 0;
    for (const Value& v : values) width = std::max(width, v.name.size());
    for (const Value& v : values) {
        out << "  " << v.name << std::string(width - v.name.size() + 2, ' ') << TypeName(v.type);
        // Pads the type to 8 columns: "dword" gets 3 spaces and "unknown" gets 1. The cap at 7
        // keeps the unsigned subtraction from wrapping and leaves at least one space.
        out << std::string(8 - std::min<size_t>(std::strlen(TypeName(v.type)), 7), ' ')
            << ShowInline(v) << "\n";
    }
    if (values.empty()) out << "  (no values)\n";
    for (const std::string& k : subkeys) out << "  sub key " << k << "\n";
    return 0;
}

int Get(Context& ctx, HANDLE printer, const std::u16string& key, const Request& r) {
    Value v;
    v.name = r.name;
    DWORD rc = GetValue(printer, key, Wide(r.name), &v);
    if (rc == ERROR_FILE_NOT_FOUND)
        return Fail(ctx, r.name + ": no such value" + (r.hasKey ? " below --key " + r.keyArg : ""));
    if (rc != ERROR_SUCCESS) return Error(ctx, r.name + ": cannot read: " + ErrorText(rc));
    // Each item gets its own line here, where ShowInline would join them with "|". An empty list
    // prints nothing.
    if (v.type == REG_MULTI_SZ) {
        for (const std::string& s : MultiOf(v.data)) *ctx.out << s << "\n";
    } else {
        *ctx.out << ShowInline(v) << "\n";
    }
    return 0;
}

// VALUE is converted in full before the spooler is called, so text that does not fit TYPE leaves
// the stored value as it was.
int Set(Context& ctx, HANDLE printer, const std::u16string& key, const Request& r) {
    DWORD type = 0;
    std::vector<BYTE> data;
    std::string why;
    if (!ParseValue(r.type, r.value, &type, &data, &why))
        return Fail(ctx, "VALUE " + r.value + ": " + why);
    DWORD rc = SetPrinterDataExW(printer, key.c_str(), Wide(r.name).c_str(), type, data.data(),
                                 static_cast<DWORD>(data.size()));
    if (rc != ERROR_SUCCESS) return Error(ctx, r.name + ": cannot write: " + ErrorText(rc));
    return 0;
}

int Delete(Context& ctx, HANDLE printer, const std::u16string& key, const Request& r) {
    DWORD rc = DeletePrinterDataExW(printer, key.c_str(), Wide(r.name).c_str());
    // A name that does not exist is reported as a mistake, so deleting the same value twice fails
    // the second time.
    if (rc == ERROR_FILE_NOT_FOUND)
        return Fail(ctx, r.name + ": no such value" + (r.hasKey ? " below --key " + r.keyArg : ""));
    if (rc != ERROR_SUCCESS) return Error(ctx, r.name + ": cannot delete: " + ErrorText(rc));
    return 0;
}

int Run(Context& ctx, std::vector<std::string>& args) {
    Request r;
    bool missing = false;
    // The options are taken out before anything is read by position, because the indexes below
    // count PRINTER as 0, the verb as 1 and NAME as 2.
    r.hasKey = TakeOption(args, "--key", &r.keyArg, &missing);
    if (missing) return Fail(ctx, "--key needs a sub key name");
    r.json = TakeFlag(args, "--json");

    if (args.empty()) return Fail(ctx, "PRINTER is required");
    r.printer = args[0];
    if (args.size() < 2) return Fail(ctx, "a command is required: list, get, set or delete");
    r.verb = args[1];
    // The exact number of arguments for the verb, with PRINTER and the verb included: set needs
    // those two plus NAME, TYPE and VALUE, which makes 5.
    size_t wanted = 0;
    if (r.verb == "list")
        wanted = 2;
    else if (r.verb == "get" || r.verb == "delete")
        wanted = 3;
    else if (r.verb == "set")
        wanted = 5;
    else
        return Fail(ctx, "unknown command " + r.verb + " (expected list, get, set or delete)");
    // Runs before the count is checked, so a mistyped option is named as such and not reported as
    // an unexpected argument.
    for (size_t i = 0; i < args.size(); ++i) {
        // VALUE of set may be any text; anything else that looks like an
        // option is one that this command does not know.
        const bool isValue = r.verb == "set" && i == 4;
        if (!isValue && args[i].rfind("--", 0) == 0) return Fail(ctx, "unknown option " + args[i]);
    }
    // A bad TYPE is named even when VALUE is missing too.
    if (r.verb == "set" && args.size() >= 4 && args[3] != "string" && args[3] != "dword" &&
        args[3] != "binary" && args[3] != "multi")
        return Fail(ctx,
                    "TYPE " + args[3] + ": unknown type (expected string, dword, binary or multi)");
    if (args.size() < wanted) {
        if (r.verb == "set" && args.size() == 2) return Fail(ctx, "set: NAME is required");
        if (r.verb == "set" && args.size() == 3) return Fail(ctx, "set: TYPE is required");
        if (r.verb == "set") return Fail(ctx, "set: VALUE is required");
        // Only get and delete arrive here: list needs just the two arguments already known to be
        // present.
        return Fail(ctx, r.verb + ": NAME is required");
    }
    if (args.size() > wanted) return Fail(ctx, "unexpected argument " + args[wanted]);
    // The count now equals wanted, so these indexes are in range.
    if (wanted >= 3) r.name = args[2];
    if (wanted == 5) {
        r.type = args[3];
        r.value = args[4];
    }
    if (r.json && r.verb != "list") return Fail(ctx, "--json goes with list only");
    // An empty string still counts as an argument, so the checks above let it through.
    if (r.verb != "list" && r.name.empty()) return Fail(ctx, "NAME is empty");

    std::u16string key = kDriverDataKey;
    if (r.hasKey) {
        std::string sub = r.keyArg;
        while (!sub.empty() && sub.front() == '\\') sub.erase(sub.begin());
        while (!sub.empty() && sub.back() == '\\') sub.pop_back();
        // A sub key made only of backslashes ends up empty here and is refused, as it would
        // otherwise name the driver data key itself. Backslashes inside the name stay, so "A\B"
        // reaches a nested key.
        if (sub.empty()) return Fail(ctx, "--key: the sub key name is empty");
        key += u"\\" + Wide(sub);
    }

    // Opened only after the arguments have passed their checks. The handlers borrow the handle, so
    // this object has to outlive the call to them.
    PrinterHandle printer;
    const bool changes = r.verb == "set" || r.verb == "delete";
    // Full access is requested only for set and delete, so that list and get do not depend on the
    // user having the right to administer the printer.
    DWORD rc = printer.Open(Wide(r.printer), changes ? PRINTER_ALL_ACCESS : 0);
    if (rc == ERROR_INVALID_PRINTER_NAME)
        return Fail(ctx, "PRINTER " + r.printer + ": unknown printer");
    if (rc != ERROR_SUCCESS)
        return Error(ctx, "PRINTER " + r.printer + ": cannot open: " + ErrorText(rc));

    if (r.verb == "list") return List(ctx, printer.get(), key, r);
    if (r.verb == "get") return Get(ctx, printer.get(), key, r);
    if (r.verb == "set") return Set(ctx, printer.get(), key, r);
    return Delete(ctx, printer.get(), key, r);
}

// Ties the command name, its summary and its usage text to Run, which nothing else here calls.
KelhostCommand registration({"printer-data", "reads and changes a printer's driver data", kUsage,
                             Run});

}  // namespace
}  // namespace kelhost
