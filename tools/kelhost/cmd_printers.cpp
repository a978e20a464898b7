// kelhost printers: what the spooler holds, printer by printer.

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "command.h"
#include "platform/spooler.h"
#include "spooler_access.h"

namespace kelhost {
namespace {

// Asks the Windows spooler for the local printers and prints them as an aligned table or as one
// JSON document. Run takes the rows from ReadPrinters and hands them to PrintTable or PrintJson;
// only the JSON path also opens each printer to fill in its driver's dependent files. Both readers
// ask for the needed size first, then fetch into a buffer of that size. Printing starts only after
// the reads have succeeded, so a failure leaves no half-written list.
const char kUsage[] =
    "usage: kelhost printers [--json]\n"
    "\n"
    "Lists the machine's printers with their driver and port.\n"
    "\n"
    "  --json  one JSON document instead of the table:\n"
    "          {\"printers\":[{\"name\":..,\"driver\":..,\"port\":..,\n"
    "                        \"dependentFiles\":[full paths..]}]}\n";

// Holds narrowed copies of the spooler's strings, because the spooler's records point into a
// buffer that is gone once the reader returns. dependentFiles stays empty for the table.
struct PrinterRow {
    std::string name, driver, port;
    std::vector<std::string> dependentFiles;
};

// The driver's dependent files (full paths) of an installed printer.
bool ReadDependentFiles(const std::u16string& printer, std::vector<std::string>* files,
                        DWORD* error) {
    PrinterHandle h;
    if ((*error = h.Open(printer, 0)) != ERROR_SUCCESS) return false;
    AnswerBuffer buffer;
    DWORD needed = 0;
    // With no buffer this call only reports the size through needed, so its result is not looked
    // at.
    GetPrinterDriverW(h.get(), nullptr, 3, nullptr, 0, &needed);
    // The answer may grow between the two calls when another process
    // changes the driver meanwhile: ask again with the new size.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Never a null buffer: the size query of an empty answer may fail
        // with a needed size of 0.
        buffer.Resize(std::max<DWORD>(needed, 8));
        if (GetPrinterDriverW(h.get(), nullptr, 3, buffer.data(), buffer.size(), &needed)) {
            // The fixed part of the record must fit before its fields are read through the cast
            // below.
            if (buffer.size() < sizeof(DRIVER_INFO_3W)) break;
            const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
            // The field is a run of null-terminated strings closed by an empty one: "a", "b" and
            // the empty end give two files.
            for (const std::u16string& f : SplitMultiString(info->pDependentFiles))
                files->push_back(Narrow(f));
            return true;
        }
        // Only a buffer that was too small is worth another try; needed then already holds the new
        // size.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    }
    *error = GetLastError() ? GetLastError() : ERROR_INVALID_DATA;
    return false;
}

// Succeeds with no rows when there are no printers, and sets error only when it fails.
bool ReadPrinters(std::vector<PrinterRow>* rows, DWORD* error) {
    AnswerBuffer buffer;
    DWORD needed = 0, returned = 0;
    if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned))
        return true;  // no printers
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Looks at the error of the call just before: the size query on the first pass, the failed
        // fetch on later ones.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
        // Never a null buffer: the size query of an empty answer may fail
        // with a needed size of 0.
        buffer.Resize(std::max<DWORD>(needed, 8));
        if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), buffer.size(), &needed,
                          &returned)) {
            // The array of fixed-size records must lie within the buffer before it is walked.
            if (static_cast<size_t>(returned) * sizeof(PRINTER_INFO_2W) > buffer.size()) break;
            const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
            for (DWORD i = 0; i < returned; ++i)
                rows->push_back({Narrow(info[i].pPrinterName),
                                 Narrow(info[i].pDriverName),
                                 Narrow(info[i].pPortName),
                                 {}});
            return true;
        }
    }
    *error = GetLastError() ? GetLastError() : ERROR_INVALID_DATA;
    return false;
}

void PrintTable(std::ostream& out, const std::vector<PrinterRow>& rows) {
    if (rows.empty()) {
        out << "no printers\n";
        return;
    }
    // Starting at 7 and 6, the lengths of PRINTER and DRIVER, keeps the headings aligned above
    // shorter values.
    size_t nameWidth = 7, driverWidth = 6;  // the headings
    for (const PrinterRow& r : rows) {
        nameWidth = std::max(nameWidth, r.name.size());
        driverWidth = std::max(driverWidth, r.driver.size());
    }
    // The width is a maximum over the column, so the unsigned subtraction cannot wrap. "Lab" in a
    // column of 7 gets 7 - 3 + 2 = 6 spaces.
    auto cell = [&](const std::string& text, size_t width) {
        out << text << std::string(width - text.size() + 2, ' ');
    };
    cell("PRINTER", nameWidth);
    cell("DRIVER", driverWidth);
    out << "PORT\n";
    for (const PrinterRow& r : rows) {
        cell(r.name, nameWidth);
        cell(r.driver, driverWidth);
        out << r.port << "\n";
    }
}

void PrintJson(std::ostream& out, const std::vector<PrinterRow>& rows) {
    out << "{\"printers\":[";
    for (size_t i = 0; i < rows.size(); ++i) {
        const PrinterRow& r = rows[i];
        out << (i ? "," : "") << "{\"name\":" << JsonString(r.name)
            << ",\"driver\":" << JsonString(r.driver) << ",\"port\":" << JsonString(r.port)
            << ",\"dependentFiles\":[";
        for (size_t j = 0; j < r.dependentFiles.size(); ++j)
            out << (j ? "," : "") << JsonString(r.dependentFiles[j]);
        out << "]}";
    }
    out << "]}\n";
}

int Run(Context& ctx, std::vector<std::string>& args) {
    const bool json = TakeFlag(args, "--json");
    if (!args.empty()) return Fail(ctx, "unexpected argument " + args.front());

    std::vector<PrinterRow> rows;
    DWORD error = 0;
    if (!ReadPrinters(&rows, &error))
        return Error(ctx, "cannot list the printers: " + ErrorText(error));
    if (json) {
        // The first printer whose driver cannot be read ends the command, before any JSON is
        // written.
        for (PrinterRow& r : rows) {
            if (!ReadDependentFiles(Wide(r.name), &r.dependentFiles, &error))
                return Error(ctx, "printer " + r.name +
                                      ": cannot read its driver's files: " + ErrorText(error));
        }
        PrintJson(*ctx.out, rows);
    } else {
        PrintTable(*ctx.out, rows);
    }
    return 0;
}

KelhostCommand registration({"printers", "lists the printers with driver and port", kUsage, Run});

}  // namespace
}  // namespace kelhost
