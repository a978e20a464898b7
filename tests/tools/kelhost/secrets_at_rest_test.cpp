// Secrets at rest: after a session that sets a job password, a secure-print
// passcode and a community name, none of them is anywhere in the machine
// root, the user's own sealed store included (the database and its log too), in
// the clear, as UTF-16, in its scrambled form or under the package
// scrambling; no listing shows them; and the driver still reads them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/base/value_encoders.h"
#include "support/run_process.h"
#include "support/secret_scan.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string kPrinter = "Larkfield LC-450";

struct Secret {
    const char* feature;
    const char* value;
};
const Secret kSecrets[] = {
    {"JobOwnerNamePassword_Admin", "Zebra7Quill"},
    {"SecurePrintPasscode", "48151623"},
    {"SnmpCommunity", "Okapi9Lantern"},
};

std::string Utf16(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string Xor(std::string bytes, unsigned char key) {
    for (char& c : bytes) c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
    return bytes;
}

// Every form a secret could be found in.
std::vector<std::string> FormsOf(const std::string& secret) {
    const std::string scrambled = Zqpf::EncodeSecuredValue(secret);
    EXPECT_FALSE(scrambled.empty());
    std::vector<std::string> forms;
    for (const std::string& base : {secret, scrambled}) {
        forms.push_back(base);
        forms.push_back(Utf16(base));
    }
    // The one-byte scrambling of whole data areas.
    forms.push_back(Xor(Utf16(secret), 0xA7));
    forms.push_back(Xor(secret, 0xA7));
    return forms;
}

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SecretsAtRestTest : public ::testing::Test {
  protected:
    ProcessResult Kelhost(const std::vector<std::string>& args) const {
        return RunKelhost(machine_.root(), args);
    }
    // The printer-data listing of a key and, below it, of every sub key.
    void ListAll(const std::string& key, std::string& all) const {
        std::vector<std::string> args{"printer-data", kPrinter, "list"};
        if (!key.empty()) args.insert(args.end(), {"--key", key});
        ProcessResult r = Kelhost(args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        all += r.out + r.err;
        size_t at = 0;
        const std::string mark = "  sub key ";
        while ((at = r.out.find(mark, at)) != std::string::npos) {
            const size_t start = at + mark.size();
            const size_t end = r.out.find('\n', start);
            const std::string sub = r.out.substr(start, end - start);
            ListAll(key.empty() ? sub : key + "\\" + sub, all);
            at = end;
        }
    }

    TestMachine machine_;
};

TEST_F(SecretsAtRestTest, NoSecretAnywhereInTheMachineAndTheDriverStillReadsThem) {
    ProcessResult r = Kelhost({"install", "--model", BuiltSampleModel()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    std::string said;
    for (const Secret& s : kSecrets) {
        r = Kelhost({"set-raw", kPrinter, s.feature, s.value});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        said += r.out + r.err;
    }
    r = Kelhost({"set", kPrinter, std::string("JobOwnerNamePassword_Admin=") + kSecrets[0].value});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    said += r.out + r.err;

    // The driver still reads each one (what goes to the printer is made
    // from these).
    for (const Secret& s : kSecrets) {
        r = Kelhost({"get-raw", kPrinter, s.feature, "--expect", s.value});
        EXPECT_EQ(r.exitCode, 0) << s.feature << Said(r);
        said += r.out + r.err;
    }

    // Every listing.
    ListAll("", said);
    for (const char* json : {"--json", ""}) {
        std::vector<std::string> args{"settings", kPrinter};
        if (*json) args.push_back(json);
        r = Kelhost(args);
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        said += r.out + r.err;
    }
    r = Kelhost({"printer-data", kPrinter, "get", "OEMJobAccountInfo"});
    said += r.out + r.err;
    EXPECT_NE(r.out.find("Flags="), std::string::npos) << Said(r);

    for (const Secret& s : kSecrets) {
        EXPECT_THAT(FindSecretInText(said, s.value, "output"), ::testing::IsEmpty());
        EXPECT_THAT(FindSecretInMachine(machine_.root(), s.value), ::testing::IsEmpty());
        const std::vector<std::string> forms = FormsOf(s.value);
        for (size_t f = 0; f < forms.size(); ++f)
            EXPECT_EQ(said.find(forms[f]), std::string::npos) << s.feature << " form " << f;
        for (const auto& entry : fs::recursive_directory_iterator(machine_.root())) {
            if (!entry.is_regular_file()) continue;
            const std::string path = entry.path().string();
            const std::string bytes = Slurp(entry.path());
            for (size_t f = 0; f < forms.size(); ++f)
                EXPECT_EQ(bytes.find(forms[f]), std::string::npos)
                    << s.feature << " form " << f << " in " << path;
        }
    }
}

// The print-time passwords of the user-details dialog, set by `kelhost set`
// and typed at print time: sealed in the user's own store, in no form
// (clear, Base64, scrambled) anywhere else in the machine but in the job,
// which carries them in the form the printer decodes.  The files that hold
// the users' settings and jobs are their owner's alone under the usual umask.
class PrintTimeSecretsTest : public SecretsAtRestTest {
  protected:
    void SetUp() override {
        oldMask_ = ::umask(022);
        ProcessResult r = Kelhost({"install", "--model", BuiltSampleModel()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        ASSERT_EQ(Kelhost({"log", kPrinter, "on"}).exitCode, 0);
        r = Kelhost({"set", kPrinter, "AccountMode=User", "AccountPopup_User=On",
                     "SelectAccountingID=JobOwnerName"});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
    }
    void TearDown() override { ::umask(oldMask_); }
    fs::path Root() const { return machine_.root(); }
    // The places that hold a form of the secret, the job's own files aside;
    // and in those, whether the job carries the form the printer decodes.
    std::vector<std::string> Found(const std::string& secret) const {
        std::vector<std::string> found =
            FindSecretInMachine(machine_.root(), secret, {"/details.txt"});
        const std::string scrambled = Zqpf::EncodeSecuredValue(secret);
        EXPECT_FALSE(scrambled.empty());
        for (const auto& entry : fs::recursive_directory_iterator(machine_.root())) {
            if (!entry.is_regular_file()) continue;
            const std::string path = entry.path().string();
            if (path.find("/spool/PRINTERS/") != std::string::npos ||
                entry.path().extension() == ".prn")
                continue;
            const std::string bytes = Slurp(entry.path());
            for (const std::string& form : {scrambled, Utf16(scrambled)})
                if (bytes.find(form) != std::string::npos)
                    found.push_back(path + ": the scrambled form");
        }
        return found;
    }
    static unsigned Mode(const fs::path& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    mode_t oldMask_ = 0;
};

TEST_F(PrintTimeSecretsTest, PasswordsSetAndTypedAreSealedAndTheFilesAreTheOwnersAlone) {
    const std::string setOwner = "Zebra7Quill", setBilling = "Okapi9Lan", typed = "Kiwi3Lamp";
    ProcessResult r = Kelhost({"set", kPrinter, "JobOwnerNamePassword_Popup=" + setOwner,
                               "BillingIDPassword_Popup=" + setBilling});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // The driver still reads them, from another process.
    r = Kelhost({"get-raw", kPrinter, "BillingIDPassword_Popup", "--expect", setBilling});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    const fs::path script = Root() / "details.txt";
    std::ofstream(script) << "expect DLG_D030_EnterUserDetails\n"
                             "type EDT_D030_JobOwnerName_Popup \"carol\"\n"
                             "set EDT_D030_JobOwnerNamePassword_Popup \""
                          << typed << "\"\nclick \"text:OK\"\n";
    const fs::path copy = Root() / "job.prn";
    r = Kelhost({"--answer", "ok", "print", kPrinter,
                 std::string(KEL_SOURCE_DIR) + "/samples/documents/shapes.kds", "--script",
                 script.string(), "-o", copy.string()});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // The job carries the typed password as the printer decodes it.
    EXPECT_NE(Slurp(copy).find("@JOEP=" + Zqpf::EncodeSecuredValue(typed) + "\""),
              std::string::npos);
    r = Kelhost({"get-raw", kPrinter, "JobOwnerNamePassword_Popup", "--expect", typed});
    EXPECT_EQ(r.exitCode, 0) << Said(r);

    for (const std::string& secret : {setOwner, setBilling, typed})
        EXPECT_THAT(Found(secret), ::testing::IsEmpty()) << secret;

    // The database and its journals, the logs and the job's copy: 0600;
    // the logs' folders 0700.
    size_t files = 0;
    for (const char* name : {"machine.db", "machine.db-wal", "machine.db-shm"}) {
        if (!fs::exists(Root() / name)) continue;
        ++files;
        EXPECT_EQ(Mode(Root() / name), 0600u) << name;
    }
    EXPECT_GE(files, 1u);
    EXPECT_EQ(Mode(copy), 0600u);
    size_t logs = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Root() / "c" / "DEBUG_LOG")) {
        ++logs;
        EXPECT_EQ(Mode(entry.path()), entry.is_directory() ? 0700u : 0600u) << entry.path();
    }
    EXPECT_GE(logs, 3u);  // the log, the trace folder and the trace
    EXPECT_EQ(Mode(Root() / "c" / "DEBUG_LOG"), 0700u);
}

// A password a machine kept in the older scrambled form is read once, moved
// to the user's sealed store and blanked where it was; the other settings
// stay.
TEST_F(PrintTimeSecretsTest, APasswordKeptScrambledIsMovedToTheSealedStore) {
    const std::string old = "Lynx4Harbor";
    ProcessResult r = Kelhost(
        {"set", kPrinter, "JobOwnerNamePassword_Popup=placeholder", "JobOwnerName_Popup=dora"});
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // As an older driver left it: the scrambled text in the user's registry
    // value, nothing in the sealed store.
    const std::string scrambled = Zqpf::EncodeSecuredValue(old);
    std::string value = Utf16(scrambled) + std::string(2, '\0');
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((Root() / "machine.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(
                  db, "UPDATE reg_values SET data=? WHERE name='JobOwnerNamePassword_Popup'", -1,
                  &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_blob(st, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
    for (const auto& entry : fs::recursive_directory_iterator(Root() / "c" / "Users"))
        if (entry.path().parent_path().filename() == "Secrets") fs::remove(entry.path());

    r = Kelhost({"get-raw", kPrinter, "JobOwnerNamePassword_Popup", "--expect", old});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    // Moved: a second process reads it from the sealed store.
    r = Kelhost({"get-raw", kPrinter, "JobOwnerNamePassword_Popup", "--expect", old});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    r = Kelhost({"get-raw", kPrinter, "JobOwnerName_Popup", "--expect", "dora"});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_THAT(Found(old), ::testing::IsEmpty());
}

}  // namespace
