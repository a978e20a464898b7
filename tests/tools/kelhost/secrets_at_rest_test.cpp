// Secrets at rest: after a session that sets a job password, a secure-print
// passcode and a community name, none of them is anywhere in the machine
// root, the user's own sealed store included (the database and its log too), in
// the clear, as UTF-16, in its scrambled form or under the package
// scrambling; no listing shows them; and the driver still reads them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

}  // namespace
