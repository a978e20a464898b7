/*
 * Seals a byte block with a key held in a file under the machine root, and opens it again. Both
 * public calls check their arguments and ask ScopeKey for a key, which takes it from MachineKey
 * and, for user scope, derives another from it. Sealing may create a missing key file, while
 * opening may not, since a new key could not open old data. Results are LocalAlloc blocks that the
 * caller gives back with LocalFree. Failures return FALSE with the last error set.
 */
#include "platform/dpapi.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/machine.h"
#include "sodium_calls.h"

namespace {

constexpr size_t kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Bounds plaintext and entropy alike, so the size sums below stay far from overflowing a DWORD:
// 16777216 bytes of input seal to 16777261.
constexpr DWORD kLargest = 16u << 20;
// Sealed bytes: "KPD" 1, the scope (0 user, 1 machine), the nonce, then the
// ciphertext with its tag.  The head is authenticated with the entropy.
constexpr BYTE kMagic[4] = {'K', 'P', 'D', 1};
// Five bytes: the magic at offsets 0 to 3 and the scope at 4. The nonce therefore starts at 5 and
// the ciphertext at 29.
constexpr size_t kHeadSize = sizeof kMagic + 1;
constexpr char kFolder[] = "/machine-keys";
constexpr char kFile[] = "/machine-keys/data-protection.key";

using Key = std::array<BYTE, kKeySize>;

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// Reads a key file of exactly kKeySize bytes, never through a link.
// ENOENT when there is none; EINVAL when it is there but is no key.
int ReadKeyFile(const std::string& path, Key& key) {
    // A link in the file's place makes open fail with something other than ENOENT, so it counts as
    // a bad key and MachineKey does not try to make a new one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ENOENT : EINVAL;
    struct stat info {};
    int rc = 0;
    // The open descriptor is examined, not the path, so the file that is checked is the one that
    // is read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != static_cast<off_t>(kKeySize)) {
        rc = EINVAL;
    } else {
        size_t got = 0;
        // A read may deliver less than asked or be interrupted. End of file or an error leaves
        // `got` short, which is reported as EINVAL.
        while (got < kKeySize) {
            const ssize_t n = ::read(fd, key.data() + got, kKeySize - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (got != kKeySize) rc = EINVAL;
    }
    ::close(fd);
    if (rc != 0) sodium_memzero(key.data(), key.size());
    return rc;
}

// Makes the key: written whole into a file of its own, then linked to its
// name, so that of two processes making it at once one key wins and both
// use it.
bool MakeKeyFile(const std::string& root, Key& key) {
    const std::string folder = root + kFolder;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    // lstat does not follow links, so a link standing where the folder should be is refused.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    ::chmod(folder.c_str(), 0700);
    Key fresh;
    randombytes_buf(fresh.data(), fresh.size());
    std::string temp = folder + "/.new." + std::to_string(::getpid()) + "." +
                       std::to_string(randombytes_uniform(1u << 30));
    // O_EXCL makes a clash of temporary names fail instead of overwriting another process's file.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The bytes must be on disk before the link below gives them their final name, otherwise a
    // crash could leave a damaged key there. A short write counts as failure.
    bool ok = ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) &&
              ::fsync(fd) == 0;
    // close stands first in the condition so that it also runs after a failed write.
    ok = ::close(fd) == 0 && ok;
    sodium_memzero(fresh.data(), fresh.size());
    const std::string file = root + kFile;
    // link does not replace an existing name. EEXIST means that another process was faster, which
    // is fine.
    if (ok && ::link(temp.c_str(), file.c_str()) != 0 && errno != EEXIST) ok = false;
    ::unlink(temp.c_str());
    // The key is read back from its final name because the winning key may not be the one
    // generated here.
    return ok && ReadKeyFile(file, key) == 0;
}

// The machine's key; made when `make` and there is none.  ERROR_FILE_NOT_FOUND
// when there is none and it was not to be made.
DWORD MachineKey(bool make, Key& key) {
    struct Known {
        dev_t device;
        ino_t inode;
        Key key;
    };
    static std::mutex lock;
    static std::map<std::string, Known> known;
    const std::string root = PfGetMachineRoot();
    const std::string file = root + kFile;
    // Held through lookup, reading and making, so threads of one process take turns and the map
    // stays consistent.
    std::lock_guard<std::mutex> guard(lock);
    // Kept per machine root while the key file there is the same file.
    struct stat info {};
    // A replaced file shows another device or inode and is read again; a missing one also bypasses
    // the kept key.
    if (::lstat(file.c_str(), &info) == 0)
        if (auto it = known.find(root); it != known.end() && it->second.device == info.st_dev &&
                                        it->second.inode == info.st_ino) {
            key = it->second.key;
            return ERROR_SUCCESS;
        }
    const int rc = ReadKeyFile(file, key);
    // A damaged key file is reported and left alone, even when `make` is set.
    if (rc == EINVAL) return ERROR_INVALID_DATA;
    if (rc == ENOENT) {
        if (!make) return ERROR_FILE_NOT_FOUND;
        if (PfMachineIsReadOnly()) return ERROR_WRITE_PROTECT;
        if (!MakeKeyFile(root, key)) return ERROR_INVALID_DATA;
    }
    if (::lstat(file.c_str(), &info) == 0) known[root] = Known{info.st_dev, info.st_ino, key};
    return ERROR_SUCCESS;
}

// The key of a scope: the machine's, or the machine's bound to its user.
DWORD ScopeKey(BYTE scope, bool make, Key& key) {
    // Must come before other sodium calls; repeating it is harmless, as later calls return 1.
    if (sodium_init() < 0) return ERROR_INVALID_DATA;
    Key machine;
    const DWORD rc = MachineKey(make, machine);
    if (rc != ERROR_SUCCESS) return rc;
    if (scope == 1) {
        key = machine;
    } else {
        // The user key is a hash of the user name keyed with the machine key, so it needs no
        // storage. A changed UserName setting gives another key, and blobs sealed for the former
        // user no longer open.
        const std::u16string user = PfGetMachineSetting(u"UserName", u"user");
        std::string label = "user:";
        for (char16_t c : user) {
            // Low byte first, whatever the host's byte order: U+20AC becomes AC 20. Changing this
            // would change the derived keys.
            label += static_cast<char>(c & 0xFF);
            label += static_cast<char>(c >> 8);
        }
        crypto_generichash(key.data(), key.size(), reinterpret_cast<const BYTE*>(label.data()),
                           label.size(), machine.data(), machine.size());
    }
    sodium_memzero(machine.data(), machine.size());
    return ERROR_SUCCESS;
}

// The head comes first, then the entropy. Absent and empty entropy give the same bytes, so a blob
// sealed with one opens with the other.
std::string AdditionalData(const BYTE* head, const DATA_BLOB* entropy) {
    std::string ad(reinterpret_cast<const char*>(head), kHeadSize);
    if (entropy != nullptr && entropy->cbData > 0 && entropy->pbData != nullptr)
        ad.append(reinterpret_cast<const char*>(entropy->pbData), entropy->cbData);
    return ad;
}

bool BadEntropy(const DATA_BLOB* entropy) {
    return entropy != nullptr &&
           (entropy->cbData > kLargest || (entropy->cbData > 0 && entropy->pbData == nullptr));
}

}  // namespace

BOOL CryptProtectData(const DATA_BLOB* in, LPCWSTR, const DATA_BLOB* entropy, void*, void*,
                      DWORD flags, DATA_BLOB* out) {
    if (out == nullptr || in == nullptr || (in->cbData > 0 && in->pbData == nullptr) ||
        in->cbData > kLargest || BadEntropy(entropy) ||
        (flags & ~(CRYPTPROTECT_UI_FORBIDDEN | CRYPTPROTECT_LOCAL_MACHINE)) != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    // Cleared before the steps that can fail, so a failed call leaves an empty blob.
    out->cbData = 0;
    out->pbData = nullptr;
    const BYTE scope = (flags & CRYPTPROTECT_LOCAL_MACHINE) ? 1 : 0;
    Key key;
    if (const DWORD rc = ScopeKey(scope, true, key); rc != ERROR_SUCCESS) return Fail(rc);
    // For 10 bytes of input: 5 + 24 + 10 + 16 = 55.
    const size_t size = kHeadSize + kNonceSize + in->cbData + kTagSize;
    auto* sealed = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, size));
    if (sealed == nullptr) {
        sodium_memzero(key.data(), key.size());
        return FALSE;
    }
    // Magic and scope must be in place before AdditionalData reads them from `sealed`.
    std::memcpy(sealed, kMagic, sizeof kMagic);
    sealed[sizeof kMagic] = scope;
    BYTE* nonce = sealed + kHeadSize;
    // A new random nonce for each call; reusing one under the same key would break the cipher's
    // secrecy.
    randombytes_buf(nonce, kNonceSize);
    const std::string ad = AdditionalData(sealed, entropy);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceSize, &written, in->pbData, in->cbData,
                                               reinterpret_cast<const BYTE*>(ad.data()), ad.size(),
                                               nullptr, nonce, key.data());
    sodium_memzero(key.data(), key.size());
    out->cbData = static_cast<DWORD>(size);
    out->pbData = sealed;
    return TRUE;
}

BOOL CryptUnprotectData(const DATA_BLOB* in, LPWSTR* description, const DATA_BLOB* entropy, void*,
                        void*, DWORD flags, DATA_BLOB* out) {
    // Sealing stores no description, so none can be returned.
    if (description != nullptr) *description = nullptr;
    if (out == nullptr || in == nullptr || (in->cbData > 0 && in->pbData == nullptr) ||
        BadEntropy(entropy) ||
        (flags & ~(CRYPTPROTECT_UI_FORBIDDEN | CRYPTPROTECT_LOCAL_MACHINE)) != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    out->cbData = 0;
    out->pbData = nullptr;
    const size_t overhead = kHeadSize + kNonceSize + kTagSize;
    // The length test comes first, which keeps the reads of magic and scope inside the buffer. A
    // blob of exactly 45 bytes is valid and holds empty plaintext.
    if (in->cbData < overhead || in->cbData > kLargest + overhead ||
        std::memcmp(in->pbData, kMagic, sizeof kMagic) != 0 || in->pbData[sizeof kMagic] > 1)
        return Fail(ERROR_INVALID_DATA);
    Key key;
    // The scope comes from the blob, not from `flags`, so the caller need not repeat the machine
    // flag used for sealing.
    const DWORD rc = ScopeKey(in->pbData[sizeof kMagic], false, key);
    if (rc != ERROR_SUCCESS) return Fail(rc == ERROR_FILE_NOT_FOUND ? ERROR_INVALID_DATA : rc);
    const size_t plainSize = in->cbData - overhead;
    auto* plain = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, plainSize));
    if (plain == nullptr) {
        sodium_memzero(key.data(), key.size());
        return FALSE;
    }
    const BYTE* nonce = in->pbData + kHeadSize;
    const std::string ad = AdditionalData(in->pbData, entropy);
    unsigned long long got = 0;
    // Fails if the head, entropy, nonce, ciphertext or tag differs from what was sealed, or if the
    // key is another one.
    const int opened = crypto_aead_xchacha20poly1305_ietf_decrypt(
        plain, &got, nullptr, nonce + kNonceSize, in->cbData - kHeadSize - kNonceSize,
        reinterpret_cast<const BYTE*>(ad.data()), ad.size(), nonce, key.data());
    sodium_memzero(key.data(), key.size());
    if (opened != 0 || got != plainSize) {
        sodium_memzero(plain, plainSize);
        LocalFree(plain);
        return Fail(ERROR_INVALID_DATA);
    }
    out->cbData = static_cast<DWORD>(plainSize);
    out->pbData = plain;
    return TRUE;
}
