// kelhost set-raw / get-raw: one feature value written and read through the
// driver's settings object, each in a process of its own, so that what comes
// back was read from the store the feature's "*OEMDataType:" names.

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "command.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/system/printer_data.h"
#include "framework/persistence/preservation_stores.h"
#include "framework/persistence/printer_driver_settings.h"
#include "framework/persistence/private_devmode.h"
#include "host_printer_context.h"
#include "spooler_access.h"

namespace kelhost {
namespace {

// Writes or reads one feature value through the driver's own settings object, without a device
// model. Both commands go through Open, which takes the settings lock, opens the printer, finds
// the store that holds the feature and loads the settings into a Session. RunSet then sets the
// option, checks that it was kept whole and saves it; RunGet prints or compares it. Storage kind 0
// is special: its values live in a memory block that LoadDefaultBlock supplies before the load and
// that RunSet writes back itself after the save.
const char kSetUsage[] =
    "usage: kelhost set-raw PRINTER FEATURE OPTION [--source TYPE] [--verbose]\n"
    "\n"
    "Writes the value OPTION of feature FEATURE of printer PRINTER through the\n"
    "driver's settings object and saves it to the store that the feature's\n"
    "\"*OEMDataType:\" names (no device model: no constraints, no defaults\n"
    "applied).  The situation of the save is chosen so that the store keeps the\n"
    "value (printer properties, printing defaults or preferences, print time);\n"
    "--source TYPE (0 to 8) sets it instead.  Values of \"OEMDM_MUST\" features\n"
    "go to the printer's stored default block (\"Default OEM DevMode\");\n"
    "\"TEMPORARY\" values are not kept.  --verbose names the store on stderr.\n"
    "Secret values (\"*Security:\" \"Encrypt\") are never printed.\n";

const char kGetUsage[] =
    "usage: kelhost get-raw PRINTER FEATURE [--expect TEXT] [--source TYPE] [--verbose]\n"
    "\n"
    "Prints the value of feature FEATURE of printer PRINTER as the driver's\n"
    "settings object loads it from the feature's store (see set-raw), on one\n"
    "line; a secret value prints as a mask.  With --expect, prints \"matches\"\n"
    "and exits 0 when the value equals TEXT, else prints \"differs\" and exits\n"
    "1 (so that a secret can be checked without being shown).  --verbose names\n"
    "the store on stderr.\n";

// Printed in place of a secret; its fixed length does not tell how long the secret is.
const char kMask[] = "********";
const char16_t kDefaultBlock[] = u"Default OEM Devmode";
// Where the user's own store keeps the secrets of the stored default block.
const char16_t kDefaultBlockPlace[] = u"printer|Default OEM DevMode";

// The stored default block as every user of the printer may read it: the
// secrets of the block's store go to the user's own store instead.
std::vector<BYTE> SharedBlock(const std::vector<BYTE>& block, Zqpf::CPreservation& store) {
    const DWORD dataSize = store.GetDataSize();
    // A block too short to hold the header and the whole data area is handed back unchanged.
    if (block.size() < Zqpf::kPrivateDevmodeHeaderSize + dataSize) return block;
    std::vector<BYTE> shared(block.begin(), block.begin() + Zqpf::kPrivateDevmodeHeaderSize);
    // Only the data area goes through the store; the header before it and the bytes after it are
    // copied as they are.
    const std::vector<BYTE> area = store.SharedCopy(block.data() + Zqpf::kPrivateDevmodeHeaderSize,
                                                    dataSize, kDefaultBlockPlace);
    if (area.empty()) return {};  // the user's store cannot keep its secrets
    shared.insert(shared.end(), area.begin(), area.end());
    // Keeping the tail, such as the padding of a new block, preserves the total length, which
    // LoadDefaultBlock compares with the size in the header.
    shared.insert(shared.end(), block.begin() + Zqpf::kPrivateDevmodeHeaderSize + dataSize,
                  block.end());
    return shared;
}

// Pairs a store with the situation Open uses when no --source is given, and with the wording that
// --verbose shows.
struct KindRow {
    LONG sourceType;  // the situation whose save and load reach the store's place
    const char* place;
};

// Indexed by storage kind, so the order of the rows must follow the kind numbers: row 0 is the
// private block, row 6 the temporary values.
const KindRow kKinds[Zqpf::kStorageKindCount] = {
    {Zqpf::kSourcePrinterProperties, "private DEVMODE block (the printer's stored default block)"},
    {Zqpf::kSourcePrinterProperties,
     "printer driver settings (printer data, DriverSettings package and account information)"},
    {Zqpf::kSourcePrintingPreferences, "document user information (per-user UserInfo)"},
    {Zqpf::kSourcePrinterProperties, "printer-property user information (per-user UserInfo)"},
    {Zqpf::kSourcePrintTime, "pop-up user information (per-user UserInfo)"},
    {Zqpf::kSourcePrintingDefaults, "non-device settings (printer data, NonDev)"},
    {Zqpf::kSourcePrinterProperties, "temporary (memory only, not kept)"},
    {Zqpf::kSourcePrinterProperties,
     "device options (DriverSettings\\DeviceOptions, printer-wide and per-user copies)"},
    {Zqpf::kSourcePrinterProperties,
     "device communication (DriverSettings\\DeviceCommunication, printer-wide and per-user "
     "copies)"},
};

// The stored default block of the printer when it is one of this driver
// version and holds the kind-0 layout; else a new block with every value at
// its default.
std::vector<BYTE> LoadDefaultBlock(HANDLE printer, Zqpf::CPreservation& store,
                                   Zqpf::CDeviceDescription_PlugIn* description) {
    const DWORD dataSize = store.GetDataSize();
    // Rounds header plus data up to a multiple of 4: a sum of 101 becomes 104, and 104 stays 104.
    const DWORD blockSize = (dataSize + Zqpf::kPrivateDevmodeHeaderSize + 3) & ~DWORD{3};
    std::vector<BYTE> stored;
    if (Zqpf::GetPrinterDataBinary(printer, u"", kDefaultBlock, stored) &&
        stored.size() >= Zqpf::kPrivateDevmodeHeaderSize + 1) {
        // The header is copied out of the byte vector so that its fields are read from a proper
        // object.
        Zqpf::PrivateDevmodeHeader header{};
        std::memcpy(&header, stored.data(), sizeof header);
        // Only the upper 16 bits of the version must agree: 0x00030001 and 0x00030005 both give 3
        // and match. The signature must match too, the recorded size must equal the bytes read,
        // and the data area must fit. Otherwise the stored block is passed over and a new one is
        // built.
        if ((header.version >> 16) == (Zqpf::kDriverVersion >> 16) &&
            header.signature == Zqpf::kPrivateDevmodeSignature && header.size == stored.size() &&
            header.size >= Zqpf::kPrivateDevmodeHeaderSize + dataSize) {
            // The user's own secrets, which the shared block never holds.
            store.RestoreSecrets(stored.data() + Zqpf::kPrivateDevmodeHeaderSize, dataSize,
                                 kDefaultBlockPlace);
            return stored;
        }
    }
    // The padding and any field without a value slot stay zero in a new block.
    std::vector<BYTE> block(blockSize, 0);
    Zqpf::PrivateDevmodeHeader header{};
    // Size, signature and version are each held twice in the header, and both copies are set to
    // the same value.
    header.size = header.sizeCopy = blockSize;
    header.signature = header.signatureCopy = Zqpf::kPrivateDevmodeSignature;
    header.version = header.versionCopy = Zqpf::kDriverVersion;
    std::vector<Zqpf::DxdEntryRef> ids;
    DWORD model = 0;
    // The model number stays 0 when the description has no "*ModelID:" entry or the entry has no
    // value.
    if (description->FindAll(nullptr, "*ModelID:", ids) == S_OK && !ids.empty())
        if (const char* text = description->GetValue(ids[0])) Zqpf::ParseNumber(text, &model);
    header.modelId = static_cast<LONG>(model);
    std::memcpy(block.data(), &header, sizeof header);
    BYTE* data = block.data() + Zqpf::kPrivateDevmodeHeaderSize;
    // Walks the store's layout, finds the keyword of each field's record in the description, and
    // lets that feature's slot write its default into the data area. Fields without a keyword or
    // slot are skipped.
    for (const Zqpf::FieldEntry& entry : store.GetLayout()) {
        const char* keyword = description->GetRecordValue(entry.recordIndex);
        Zqpf::CFeatureOnDevmode* slot = keyword ? store.FindValueSlot(keyword) : nullptr;
        if (slot) slot->SetOption(data, slot->GetDefaultOption().c_str());
    }
    return block;
}

// What Open prepares and the two commands then work on. Members are destroyed in reverse order, so
// the settings go before the printer handle they were made with, and the lock is released last;
// keep that order when adding members.
struct Session {
    // Held from the read of the settings to their write, as `kelhost set`
    // holds it.
    SettingsLock lock;
    PrinterHandle handle;
    // Comes from the description singleton and is not deleted here.
    Zqpf::CDeviceDescription_PlugIn* description = nullptr;
    std::unique_ptr<Zqpf::CPrinterDriverSettings> settings;
    // Filled only for kind 0. The settings object is given a pointer to its bytes, so it must not
    // be resized or replaced after SetDevmode.
    std::vector<BYTE> block;
    // Stays -1 until a store with the feature is found; Open uses that both to stop its search and
    // to detect failure.
    int kind = -1;
    LONG sourceType = 0;
    bool secret = false;
};

// Opens the printer, loads its description, finds the feature's store and
// loads the settings; an exit code on failure, -1 on success.
int Open(Context& ctx, std::vector<std::string>& args, size_t expected, Session& s, bool& verbose) {
    // Known options are taken out first, so that what remains can be checked as plain arguments. A
    // caller with options of its own has to take them before calling Open.
    verbose = TakeFlag(args, "--verbose");
    std::string source;
    bool missing = false;
    const bool hasSource = TakeOption(args, "--source", &source, &missing);
    if (missing) return Fail(ctx, "--source needs a situation number (0 to 8)");
    for (const std::string& a : args)
        if (a.rfind("--", 0) == 0) return Fail(ctx, "unknown option " + a);
    if (args.size() < expected)
        return Fail(ctx, std::string("expected ") +
                             (expected == 3 ? "PRINTER FEATURE OPTION" : "PRINTER FEATURE") +
                             " (kelhost " + ctx.command + " --help)");
    if (args.size() > expected) return Fail(ctx, "unexpected argument " + args[expected]);
    LONG sourceOverride = -1;
    if (hasSource) {
        // Exactly one digit is accepted: "7" gives 7, while "12", "9" and an empty text are
        // refused.
        if (source.size() != 1 || source[0] < '0' || source[0] > '8')
            return Fail(ctx, "--source " + source + ": expected a situation number 0 to 8");
        sourceOverride = source[0] - '0';
    }
    const std::string& printer = args[0];
    const std::string& feature = args[1];
    // Taken before the printer is opened, so the values loaded below cannot be changed by another
    // holder of the lock before RunSet writes.
    if (std::string error; !s.lock.Acquire(ctx.root, printer, error)) return Error(ctx, error);

    // Printer-wide stores need the right to change the printer; a user's
    // handle still reaches the per-user ones.
    if (s.handle.Open(Wide(printer), PRINTER_ALL_ACCESS) != ERROR_SUCCESS) {
        // Asks again without special rights; the printer is reported as unknown only when this
        // fails too.
        if (const DWORD error = s.handle.Open(Wide(printer), 0); error != ERROR_SUCCESS)
            return Fail(ctx, "unknown printer \"" + printer + "\": " + ErrorText(error));
    }
    try {
        s.description = Zqpf::CDXDSingleton::GetInstance().GetDescription(s.handle.get());
    } catch (const std::exception& e) {
        return Error(ctx,
                     "cannot load the description of printer \"" + printer + "\": " + e.what());
    }
    if (s.description == nullptr)
        return Error(ctx, "printer \"" + printer + "\" has no description");
    Zqpf::DxdEntryRef ref;
    // Tells a feature the printer does not have from one that exists but is kept by no store,
    // which is reported further down.
    if (s.description->FindEntry(nullptr, &ref, "*Feature:", feature.c_str()) != S_OK)
        return Fail(ctx, "unknown feature \"" + feature + "\" of printer \"" + printer + "\"");

    s.settings =
        std::make_unique<Zqpf::CPrinterDriverSettings>(s.description, s.handle.get(), nullptr);
    // The first store with a slot for the feature wins, as the loop ends once the kind is set. The
    // slot also tells whether the value must be masked.
    for (int kind = 0; kind < Zqpf::kStorageKindCount && s.kind < 0; ++kind)
        if (Zqpf::CFeatureOnDevmode* slot = s.settings->GetStore(kind)->FindValueSlot(feature)) {
            s.kind = kind;
            s.secret = slot->IsEncrypted();
        }
    if (s.kind < 0)
        return Fail(ctx, "feature \"" + feature +
                             "\" is kept by no settings store (no \"*OEMDataType:\", or the "
                             "core driver keeps it)");
    // An override of 0 is a valid situation, so -1 marks its absence.
    s.sourceType = sourceOverride >= 0 ? sourceOverride : kKinds[s.kind].sourceType;
    // The block must be attached before Load, because kind 0 keeps its values there and not in a
    // place of its own.
    if (s.kind == 0) {
        s.block = LoadDefaultBlock(s.handle.get(), *s.settings->GetStore(0), s.description);
        s.settings->SetDevmode(s.block.data());
    }
    s.settings->Load(s.handle.get(), s.sourceType);
    if (verbose)
        *ctx.err << "kelhost " << ctx.command << ": " << feature << " is kept in storage kind "
                 << s.kind << ", " << kKinds[s.kind].place << "; situation " << s.sourceType
                 << "\n";
    return -1;
}

int RunSet(Context& ctx, std::vector<std::string>& args) {
    if (TakeFlag(args, "--help")) {
        *ctx.out << kSetUsage;
        return 0;
    }
    Session s;
    bool verbose = false;
    // Any code from 0 up is an exit code to pass on; -1 means the session is ready.
    if (const int code = Open(ctx, args, 3, s, verbose); code >= 0) return code;
    const std::string& feature = args[1];
    const std::string& option = args[2];
    // Changes the value in memory only; nothing reaches a store before Save, so the refusals here
    // and below leave the stored value as it was.
    if (s.settings->SetOption(nullptr, 0, feature.c_str(), option.c_str()) != S_OK)
        return Fail(ctx, "bad option " + (s.secret ? std::string(kMask) : "\"" + option + "\"") +
                             " for feature \"" + feature + "\"");
    // A text longer than the store keeps would come back cut: refused.
    Zqpf::CFeatureOnDevmode* slot = s.settings->GetStore(s.kind)->FindValueSlot(feature);
    // Reads the text back and compares it with what was asked. A slot with a count of 16 keeps 15
    // characters, the last place being for the terminator, so a text of 20 is refused with 15
    // named as the limit.
    const char* stored = nullptr;
    if (slot && slot->GetType() == Zqpf::kTypeStr &&
        (s.settings->GetOption(nullptr, 0, feature.c_str(), &stored) != S_OK || !stored ||
         option != stored))
        return Fail(ctx, "bad option " + (s.secret ? std::string(kMask) : "\"" + option + "\"") +
                             " for feature \"" + feature + "\": longer than the " +
                             std::to_string(slot->GetCount() - 1) + " characters it keeps");
    s.settings->Save(s.handle.get(), s.sourceType);
    // For kind 0 the changed value is in the session's block, so the block itself has to be
    // written to the printer's data, with the secrets taken out first.
    if (s.kind == 0) {
        const std::vector<BYTE> shared = SharedBlock(s.block, *s.settings->GetStore(0));
        if (shared.empty())
            return Error(ctx, "cannot keep the secrets of the stored default block of \"" +
                                  args[0] + "\" in the user's own store; nothing was written");
        if (!Zqpf::SetPrinterDataBinaryVector(s.handle.get(), u"", kDefaultBlock, shared))
            return Error(ctx, "cannot write the printer's stored default block of \"" + args[0] +
                                  "\" (no right to change the printer?)");
    }
    *ctx.out << feature << "=" << (s.secret ? kMask : option) << "\n";
    // Kind 6 is the temporary store: the command still succeeds, but a later get-raw will not find
    // the value.
    if (s.kind == 6) *ctx.err << "kelhost set-raw: temporary values are not kept\n";
    return 0;
}

int RunGet(Context& ctx, std::vector<std::string>& args) {
    if (TakeFlag(args, "--help")) {
        *ctx.out << kGetUsage;
        return 0;
    }
    std::string expected;
    bool missing = false;
    // Taken before Open, which would refuse it as an unknown option.
    const bool expect = TakeOption(args, "--expect", &expected, &missing);
    if (missing) return Fail(ctx, "--expect needs a text");
    Session s;
    bool verbose = false;
    if (const int code = Open(ctx, args, 2, s, verbose); code >= 0) return code;
    const char* text = nullptr;
    // The text belongs to the settings object, so it is used while the session is still alive.
    if (s.settings->GetOption(nullptr, 0, args[1].c_str(), &text) != S_OK || text == nullptr)
        return Error(ctx, "cannot read feature \"" + args[1] + "\"");
    // Compares the real value, secret or not, and prints only the verdict. The match is exact, so
    // "On" and "on" differ.
    if (expect) {
        const bool same = expected == text;
        *ctx.out << (same ? "matches" : "differs") << "\n";
        return same ? 0 : 1;
    }
    *ctx.out << (s.secret ? kMask : text) << "\n";
    return 0;
}

const KelhostCommand kSetRaw({"set-raw", "write one feature value to its settings store", kSetUsage,
                              RunSet});
const KelhostCommand kGetRaw({"get-raw", "read one feature value from its settings store",
                              kGetUsage, RunGet});

}  // namespace
}  // namespace kelhost
