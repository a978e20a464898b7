// kelhost install: puts a printer model's driver and a printer for it on the
// machine, the way an administrator's installer would.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "command.h"
#include "model_manifest.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "spooler_access.h"

namespace kelhost {
namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: kelhost install --model DIR [--name PRINTER]\n"
    "\n"
    "Installs the printer model of folder DIR: reads DIR/model.ini (a file of at\n"
    "most 64 KiB), copies the model's driver files into the driver folder\n"
    "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\, registers the driver and adds a\n"
    "printer for it.  Files that model.ini lists under CoreFiles belong to the\n"
    "core driver: they are registered by name and not copied.  A driver that is\n"
    "already registered is reused (its files are copied again).\n"
    "\n"
    "  --model DIR     folder of the model (holds model.ini)\n"
    "  --name PRINTER  printer name (default: [Printer] Name of model.ini)\n";

const char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The model folder's entry of that name, compared without case as the
// platform compares file names; empty when there is none.  A link is not
// followed: the caller refuses it.
fs::path FindInFolder(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    fs::path exact = folder / name;
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    const std::string wanted = Lower(name);
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        if (Lower(e.path().filename().string()) == wanted) return e.path();
    }
    return {};
}

// Why a model's file cannot be installed: a symbolic link (which could lead
// anywhere on the host, its target copied into the machine as a driver
// file) or no regular file; empty for a plain file.
std::string RefusedEntry(const fs::path& entry) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(entry, ec);
    if (fs::is_symlink(status))
        return "is a symbolic link (a model folder's files must be its own)";
    if (!fs::is_regular_file(status)) return "is not a regular file";
    return {};
}

// Creates the platform folder and every missing folder above it.
bool CreateFolders(const std::u16string& folder) {
    for (size_t i = 3; i <= folder.size(); ++i) {  // after "C:\"
        if (i < folder.size() && folder[i] != u'\\') continue;
        std::u16string part = folder.substr(0, i);
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    return true;
}

// Copies a model file into the driver folder, through no link: a link in
// place of the driver folder (or one above it) would have the copy written
// outside the machine.  Empty on success, else why not.
std::string CopyIntoMachine(const fs::path& source, const std::string& hostTarget) {
    // The model's file is opened through no link and checked on the
    // descriptor: what is copied is the plain file that was checked.
    bool notRegular = false;
    const int in = PfOpenRegularAt(AT_FDCWD, source.c_str(), O_RDONLY | O_NOFOLLOW, &notRegular);
    if (in < 0)
        return notRegular       ? std::string("it is not a regular file")
               : errno == ELOOP ? std::string("it is a symbolic link")
                                : "cannot read it: " + std::string(std::strerror(errno));
    const int out = PfOpenHostFileForWrite(hostTarget, O_WRONLY | O_CREAT | O_TRUNC, 0644, false);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error == ELOOP ? std::string("a symbolic link stands in the driver folder's path")
                              : std::string(std::strerror(error));
    }
    std::vector<char> chunk(65536);
    std::string why;
    for (bool more = true; why.empty() && more;) {
        const ssize_t read = ::read(in, chunk.data(), chunk.size());
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) {
            why = "cannot read it: " + std::string(std::strerror(errno));
            break;
        }
        more = read > 0;
        const auto got = static_cast<size_t>(read);
        for (size_t put = 0; why.empty() && put < got;) {
            const ssize_t n = ::write(out, chunk.data() + put, got - put);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                why = std::strerror(errno);
            else
                put += static_cast<size_t>(n);
        }
    }
    ::close(in);
    if (::close(out) != 0 && why.empty()) why = std::strerror(errno);
    return why;
}

// The machine's automatic-logon user, which the driver reads as the name of
// the user the machine belongs to.  A machine set up by hand has it; one set
// up by this program gets the machine's user unless a name is there already.
// False only when the value could not be written.
bool SeedDefaultUserName() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                        u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = true;
    DWORD type = 0, size = 0;
    const bool present = RegQueryValueExW(key, u"DefaultUserName", nullptr, &type, nullptr,
                                          &size) == ERROR_SUCCESS &&
                         type == REG_SZ && size > sizeof(char16_t);
    if (!present) {
        WCHAR user[257] = {};
        DWORD length = 257;
        ok = GetUserNameW(user, &length) != FALSE;
        if (ok) {
            const DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(user) + 1) *
                                                   sizeof(char16_t));
            ok = RegSetValueExW(key, u"DefaultUserName", 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(user), bytes) == ERROR_SUCCESS;
        }
    }
    RegCloseKey(key);
    return ok;
}

int Run(Context& ctx, std::vector<std::string>& args) {
    std::string modelArg, nameArg;
    bool missing = false;
    bool hasModel = TakeOption(args, "--model", &modelArg, &missing);
    if (missing) return Fail(ctx, "--model needs a folder");
    bool hasName = TakeOption(args, "--name", &nameArg, &missing);
    if (missing) return Fail(ctx, "--name needs a printer name");
    if (!args.empty()) return Fail(ctx, "unexpected argument " + args.front());
    if (!hasModel) return Fail(ctx, "--model DIR is required");
    if (hasName && nameArg.empty()) return Fail(ctx, "--name: the printer name is empty");

    std::error_code ec;
    const fs::path model(modelArg);
    if (!fs::is_directory(model, ec)) return Fail(ctx, "--model " + modelArg + ": no such folder");
    if (fs::is_symlink(fs::symlink_status(model / "model.ini", ec)))
        return Fail(ctx, "--model " + modelArg +
                             ": model.ini is a symbolic link (a model folder's files must be its "
                             "own)");
    Manifest ini;
    switch (ReadManifestFile(model / "model.ini", &ini)) {
        case ManifestRead::kRead:
            break;
        case ManifestRead::kMissing:
            return Fail(ctx, "--model " + modelArg + ": no model.ini in the folder");
        case ManifestRead::kNotAFile:
            return Fail(ctx, "--model " + modelArg + ": model.ini is not a file");
        case ManifestRead::kTooLarge:
            return Fail(ctx, "--model " + modelArg + ": model.ini is larger than " +
                                 std::to_string(kMaxManifestBytes) + " bytes");
        case ManifestRead::kUnreadable:
            return Error(ctx, "--model " + modelArg + ": cannot read model.ini");
    }

    auto& driver = ini["driver"];
    auto& printer = ini["printer"];
    const std::pair<const char*, const char*> required[] = {{"name", "Name"},
                                                            {"driverpath", "DriverPath"},
                                                            {"datafile", "DataFile"},
                                                            {"configfile", "ConfigFile"}};
    for (const auto& [key, shown] : required) {
        if (driver[key].empty())
            return Fail(ctx, "--model " + modelArg + ": model.ini has no [Driver] " + shown);
    }
    const std::string printerName = hasName ? nameArg : printer["name"];
    if (printerName.empty())
        return Fail(ctx, "--name: model.ini has no [Printer] Name, so --name is required");
    const std::string port = printer["port"];
    if (port.empty()) return Fail(ctx, "--model " + modelArg + ": model.ini has no [Printer] Port");

    // Every file the driver names, in the order the driver lists them.
    const std::vector<std::string> dependents = SplitManifestList(driver["dependentfiles"]);
    std::vector<std::string> named = {driver["driverpath"], driver["datafile"],
                                      driver["configfile"]};
    if (!driver["helpfile"].empty()) named.push_back(driver["helpfile"]);
    named.insert(named.end(), dependents.begin(), dependents.end());

    std::vector<std::string> core;
    for (const std::string& f : SplitManifestList(driver["corefiles"])) core.push_back(Lower(f));
    auto isCore = [&](const std::string& f) {
        return std::find(core.begin(), core.end(), Lower(f)) != core.end();
    };

    std::vector<std::pair<fs::path, std::string>> copies;  // source, name in the driver folder
    for (const std::string& f : named) {
        if (!IsPlainManifestFileName(f))
            return Fail(ctx, "--model " + modelArg + ": model.ini names " + f +
                                 ", which is not a plain file name");
        if (isCore(f)) continue;
        bool seen = false;
        for (const auto& c : copies) seen = seen || Lower(c.second) == Lower(f);
        if (seen) continue;
        fs::path source = FindInFolder(model, f);
        if (source.empty())
            return Fail(ctx, "--model " + modelArg + ": file " + f +
                                 " listed in model.ini is missing from the folder");
        if (const std::string why = RefusedEntry(source); !why.empty())
            return Fail(ctx, "--model " + modelArg + ": file " + source.filename().string() +
                                 " listed in model.ini " + why);
        copies.emplace_back(source, f);
    }

    // Refuse before anything is copied, so that a second install of the same
    // printer, or one under a name the spooler will not take, leaves the
    // machine as it was: the copies replace the files of the driver that
    // the printers installed before use.
    const std::u16string wideName = Wide(printerName);
    const std::string badName =
        (hasName ? "--name " : "model.ini's [Printer] Name ") + printerName +
        ": not a valid printer name (no \\ or , and at most 220 characters)";
    // The spooler's own rule for a printer's name, which it applies only
    // once the driver is in place.
    if (wideName.empty() || wideName.find_first_of(u"\\,") != std::u16string::npos ||
        wideName.size() > 220)
        return Fail(ctx, badName);
    // The refusal names where the name came from: the user may not have
    // typed it, and a second printer of the model needs a name of its own.
    const std::string alreadyThere =
        hasName ? "--name " + printerName + ": printer already exists"
                : "printer \"" + printerName +
                      "\" (model.ini's [Printer] Name) already exists; --name gives another";
    {
        PrinterHandle existing;
        if (existing.Open(wideName, 0) == ERROR_SUCCESS) return Fail(ctx, alreadyThere);
    }

    if (!CreateFolders(kDriverFolder))
        return Error(ctx, "cannot create the driver folder: " + ErrorText(GetLastError()));
    const std::u16string folderPrefix = std::u16string(kDriverFolder) + u"\\";
    for (const auto& [source, name] : copies) {
        const std::u16string target = folderPrefix + Wide(name);
        const std::string hostTarget = PfHostPath(target);
        if (hostTarget.empty()) return Error(ctx, "no host path for " + Narrow(target));
        if (std::string why = CopyIntoMachine(source, hostTarget); !why.empty())
            return Error(ctx, "cannot copy " + source.string() + ": " + why);
    }

    // The dependent files as a multi-string: each name with its terminator,
    // then one more terminator.
    std::u16string dependentList;
    for (const std::string& f : dependents) {
        dependentList += Wide(f);
        dependentList.push_back(u'\0');
    }
    dependentList.push_back(u'\0');

    std::u16string driverName = Wide(driver["name"]);
    std::u16string environment = PF_DRIVER_ENVIRONMENT;
    std::u16string driverPath = Wide(driver["driverpath"]);
    std::u16string dataFile = Wide(driver["datafile"]);
    std::u16string configFile = Wide(driver["configfile"]);
    std::u16string helpFile = Wide(driver["helpfile"]);
    std::u16string monitor = Wide(driver["monitorname"]);
    std::u16string dataType = Wide(driver["defaultdatatype"]);
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = driverName.data();
    info.pEnvironment = environment.data();
    info.pDriverPath = driverPath.data();
    info.pDataFile = dataFile.data();
    info.pConfigFile = configFile.data();
    info.pHelpFile = helpFile.empty() ? nullptr : helpFile.data();
    info.pDependentFiles = dependentList.data();
    info.pMonitorName = monitor.empty() ? nullptr : monitor.data();
    info.pDefaultDataType = dataType.empty() ? nullptr : dataType.data();
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) {
        // A driver that is there already is reused for the new printer.
        DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS)
            return Error(ctx, "cannot register driver " + driver["name"] + ": " + ErrorText(error));
    }

    std::u16string wideNameCopy = wideName;
    std::u16string widePort = Wide(port);
    PRINTER_INFO_2W p{};
    p.pPrinterName = wideNameCopy.data();
    p.pPortName = widePort.data();
    p.pDriverName = driverName.data();
    p.pDatatype = dataType.empty() ? nullptr : dataType.data();
    p.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    if (!added) {
        DWORD error = GetLastError();
        if (error == ERROR_PRINTER_ALREADY_EXISTS) return Fail(ctx, alreadyThere);
        if (error == ERROR_INVALID_PRINTER_NAME) return Fail(ctx, badName);
        return Error(ctx, "cannot add printer " + printerName + ": " + ErrorText(error));
    }
    ClosePrinter(added);
    if (!SeedDefaultUserName())
        *ctx.err << "warning: cannot record the machine's user as its logon user\n";

    *ctx.out << "installed printer \"" << printerName << "\" (driver \"" << driver["name"]
             << "\", port " << port << "), " << copies.size() << " file"
             << (copies.size() == 1 ? "" : "s") << " copied to "
             << Narrow(std::u16string(kDriverFolder)) << "\\\n";
    return 0;
}

KelhostCommand registration({"install", "installs a printer model's driver and a printer", kUsage,
                             Run});

}  // namespace
}  // namespace kelhost
