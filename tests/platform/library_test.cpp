/*
 * Resource libraries are assembled in memory, written to the test machine's driver folder and
 * opened through the platform's Win32 loader calls, whose results and last-error codes are
 * checked. The Library constructor yields a valid file, which the tests load as it is or damage
 * first, and LibraryTest::Load does the writing and opening. Further tests cover reference counts,
 * name completion, shared objects, registered built-in modules and the lookup of a module by an
 * address inside it.
 */
#include "platform/library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/files.h"
#include "support/test_machine.h"

namespace {

const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// Overwrites two bytes in place, low byte first, so the string must already reach at + 2.
void Put16(std::string& b, std::size_t at, unsigned v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
void Put32(std::string& b, std::size_t at, unsigned v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}
// Gives two little-endian bytes per UTF-16 unit and no terminator, because the format stores
// lengths separately.
std::string Wide(const std::u16string& s) {
    std::string b(2 * s.size(), '\0');
    for (std::size_t i = 0; i < s.size(); ++i) Put16(b, 2 * i, s[i]);
    return b;
}

// A resource library laid out by hand from the documented format, so that
// these tests check the reader against the layout rather than against the
// writer.  Offsets of its fields, for the damage tests:
//   header 0..31; resource entries at 32 (24 bytes each); string entries at
//   80 (12 bytes each); payload from 128.
struct Library {
    // The tables adjoin without a gap: 32 + 2 * 24 = 80 and 80 + 4 * 12 = 128. One more entry in
    // either table means moving the offsets behind it.
    static constexpr std::size_t kResources = 32, kStrings = 80, kPayload = 128;

    std::string bytes;

    // Zero-fills the header and both tables first, then appends payload while writing the entries
    // that point to it. The finished file has 204 bytes.
    Library() {
        bytes.assign(kPayload, '\0');
        std::memcpy(bytes.data(), "KRES", 4);
        // The header holds the version at 4, its own size at 6, the file size at 8, then count and
        // offset of the resource table and of the string table.
        Put16(bytes, 4, 1);
        Put16(bytes, 6, 32);
        Put32(bytes, 12, 2);
        Put32(bytes, 16, kResources);
        Put32(bytes, 20, 4);
        Put32(bytes, 24, kStrings);
        // Resource 0: RCDATA 101 "DATA".  Resource 1: type "LAYOUT", name
        // "Main", language 0x0409, "XY".
        Resource(0, 0, 10, 101, 0, Append("DATA"), 4);
        // With flags 3 the type and name fields hold file offsets of name records; with flags 0,
        // as in resource 0, they hold plain numbers.
        unsigned type = Append(Name(u"LAYOUT")), name = Append(Name(u"Main"));
        Resource(1, 3, type, name, 0x0409, Append("XY"), 2);
        String(0, 1001, 0, u"Paper Size");
        String(1, 1002, 0, u"");
        // The US text is entered ahead of the neutral one for the same number, so a lookup that
        // took the first match would return the wrong string.
        String(2, 1003, 0x0409, u"Size (US)");
        String(3, 1003, 0, u"Size");
        // This has to come last, as each Append before it made the file longer.
        FixSize();
    }

    // A name record is a 16-bit character count followed by the text: "Main" takes 10 bytes and
    // starts with 04 00.
    static std::string Name(const std::u16string& n) {
        std::string b(2, '\0');
        Put16(b, 0, unsigned(n.size()));
        return b + Wide(n);
    }
    // Returns the offset from the start of the file at which the data landed. The size field in
    // the header is stale until FixSize runs.
    unsigned Append(const std::string& data) {
        unsigned at = unsigned(bytes.size());
        bytes += data;
        return at;
    }
    // Fills entry i in place; its last four bytes, 20 to 23, stay zero.
    void Resource(int i, unsigned flags, unsigned type, unsigned name, unsigned lang,
                  unsigned offset, unsigned size) {
        std::size_t e = kResources + 24 * i;
        Put16(bytes, e, flags);
        Put16(bytes, e + 2, lang);
        Put32(bytes, e + 4, type);
        Put32(bytes, e + 8, name);
        Put32(bytes, e + 12, offset);
        Put32(bytes, e + 16, size);
    }
    void String(int i, unsigned id, unsigned lang, const std::u16string& text) {
        std::size_t e = kStrings + 12 * i;
        Put16(bytes, e, id);
        Put16(bytes, e + 2, lang);
        // Append may reallocate the buffer, which does no harm: Put32 holds a reference to the
        // string object and indexes it only after the argument has been evaluated.
        Put32(bytes, e + 4, Append(Wide(text)));
        // The length counts characters, not bytes: "Paper Size" is stored as 10 and takes 20
        // bytes.
        Put32(bytes, e + 8, unsigned(text.size()));
    }
    // To be called after a change of length, unless a wrong size is itself the damage under test.
    void FixSize() { Put32(bytes, 8, unsigned(bytes.size())); }
};

class LibraryTest : public ::testing::Test {
  protected:
    // Writes a file into the driver folder and loads it by its full path.
    HMODULE Load(const std::u16string& name, const std::string& bytes, DWORD flags = 0) {
        EXPECT_TRUE(machine_.WriteDriverFile(name, bytes));
        std::u16string path = kDriverFolder + name;
        return LoadLibraryExW(path.c_str(), nullptr, flags);
    }

    TestMachine machine_;
};

// Each case spoils one thing in an otherwise valid library, and the load has to fail with
// ERROR_BAD_FORMAT.
TEST_F(LibraryTest, DamagedFilesFailToLoad) {
    using Damage = std::function<void(Library&)>;
    struct Case {
        const char* what;
        // Some values are chosen to defeat 32-bit arithmetic. A string count of 0x15555556 times
        // 12 bytes is 2^32 + 8, which wraps to 8 and would seem to fit.
        Damage damage;
        // True where the header's file size is to agree with the bytes, so that the load cannot
        // fail merely on the size. The two cut files and the text file leave it alone.
        bool fixSize;
    } cases[] = {
        {"cut below its header", [](Library& l) { l.bytes.resize(20); }, false},
        {"cut at the end", [](Library& l) { l.bytes.pop_back(); }, false},
        {"not the magic", [](Library& l) { l.bytes[0] = 'X'; }, true},
        {"unknown version", [](Library& l) { Put16(l.bytes, 4, 2); }, true},
        {"header size too small", [](Library& l) { Put16(l.bytes, 6, 8); }, true},
        {"resource table beyond the end",
         [](Library& l) { Put32(l.bytes, 16, unsigned(l.bytes.size()) - 10); }, true},
        {"resource count too large", [](Library& l) { Put32(l.bytes, 12, 1000); }, true},
        {"string count wraps 32 bits", [](Library& l) { Put32(l.bytes, 20, 0x15555556); }, true},
        {"string table inside the header", [](Library& l) { Put32(l.bytes, 24, 4); }, true},
        {"data offset beyond the end",
         [](Library& l) { Put32(l.bytes, Library::kResources + 12, 0x7FFFFFF0); }, true},
        {"data offset and size wrap",
         [](Library& l) {
             // 0xFFFFFFF0 + 0x20 wraps to 0x10, so an end computed in 32 bits would lie inside the
             // file.
             Put32(l.bytes, Library::kResources + 12, 0xFFFFFFF0);
             Put32(l.bytes, Library::kResources + 16, 0x20);
         },
         true},
        {"data size beyond the end",
         [](Library& l) { Put32(l.bytes, Library::kResources + 16, unsigned(l.bytes.size())); },
         true},
        {"string length beyond the end",
         [](Library& l) { Put32(l.bytes, Library::kStrings + 8, unsigned(l.bytes.size())); }, true},
        {"name record beyond the end",
         [](Library& l) {
             // Points the type of resource 1 at the last byte, where even the two-byte count does
             // not fit.
             Put32(l.bytes, Library::kResources + 24 + 4, unsigned(l.bytes.size()) - 1);
         },
         true},
        {"name text beyond the end",
         [](Library& l) {
             // A count of 255 with no text behind it. The explicit length 2 keeps the zero byte,
             // at which a plain literal would end.
             l.bytes += std::string("\xFF\x00", 2);
             Put32(l.bytes, Library::kResources + 24 + 4, unsigned(l.bytes.size()) - 2);
         },
         true},
        {"empty name",
         [](Library& l) {
             // The zero bytes form a name record with a count of 0, and the name of resource 1 is
             // pointed at it.
             l.bytes += std::string(4, '\0');
             Put32(l.bytes, Library::kResources + 24 + 8, unsigned(l.bytes.size()) - 4);
         },
         true},
        {"resource number 0", [](Library& l) { Put32(l.bytes, Library::kResources + 8, 0); }, true},
        {"resource number above 65535",
         [](Library& l) { Put32(l.bytes, Library::kResources + 8, 0x10000); }, true},
        {"unknown flags", [](Library& l) { Put16(l.bytes, Library::kResources, 4); }, true},
        {"string entered twice", [](Library& l) { Put16(l.bytes, Library::kStrings + 12, 1001); },
         true},
        {"resource entered twice (names without case)",
         [](Library& l) {
             // Entry 0 becomes a second "LAYOUT" of language 0x0409, named "main".
             unsigned at = l.Append(Library::Name(u"main"));
             // Replaces 24 bytes with 24, so no offset in the file moves. The copy brings along
             // flags, type and language; only the name is then redirected to a record of its own,
             // so the duplicate can be found only by comparing the text.
             l.bytes.replace(Library::kResources, 24, l.bytes.substr(Library::kResources + 24, 24));
             Put32(l.bytes, Library::kResources + 8, at);
         },
         true},
        {"a text file", [](Library& l) { l.bytes = "STRINGTABLE { 1 \"a\" }"; }, false},
    };
    {
        // The undamaged file has to load first, otherwise the failures below would prove nothing.
        Library valid;
        HMODULE module = Load(u"valid.dll", valid.bytes);
        ASSERT_NE(module, nullptr) << GetLastError();
        EXPECT_TRUE(FreeLibrary(module));
    }
    int n = 0;
    for (const Case& c : cases) {
        Library library;
        c.damage(library);
        if (c.fixSize) library.FixSize();
        // Each case gets a file of its own, so no earlier load can influence it. The 22 cases use
        // the letters a to v; beyond 26 the names would run past z.
        std::u16string name = u"damaged" + std::u16string(1, char16_t(u'a' + n++)) + u".dll";
        // Clears the code left by the previous case, which would be the same ERROR_BAD_FORMAT.
        SetLastError(0);
        EXPECT_EQ(Load(name, library.bytes), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT) << c.what;
    }
}

TEST_F(LibraryTest, LoadStringCopiesCutsOrPoints) {
    HMODULE module = Load(u"strings.dll", Library().bytes);
    ASSERT_NE(module, nullptr);
    WCHAR buffer[32];
    // The result counts characters without the terminator.
    EXPECT_EQ(LoadStringW(module, 1001, buffer, 32), 10);
    EXPECT_EQ(std::u16string(buffer), u"Paper Size");
    // Cut to the buffer with a terminator.
    EXPECT_EQ(LoadStringW(module, 1001, buffer, 6), 5);
    EXPECT_EQ(std::u16string(buffer), u"Paper");
    // One character of room is taken up by the terminator, so nothing is copied.
    EXPECT_EQ(LoadStringW(module, 1001, buffer, 1), 0);
    EXPECT_EQ(buffer[0], 0);
    // Size 0: a read-only pointer to the string and its length.
    LPCWSTR text = nullptr;
    // With size 0 the buffer argument is really the address of a pointer, hence the cast. The file
    // stores no terminator after a string, so the text may be read only up to the returned length.
    EXPECT_EQ(LoadStringW(module, 1001, reinterpret_cast<LPWSTR>(&text), 0), 10);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text, 10), u"Paper Size");
    // Neutral language first.
    EXPECT_EQ(LoadStringW(module, 1003, buffer, 32), 4);
    EXPECT_EQ(std::u16string(buffer), u"Size");
    // Missing and empty strings give 0; numbers beyond 16 bits match nothing.
    EXPECT_EQ(LoadStringW(module, 1002, buffer, 32), 0);
    EXPECT_EQ(LoadStringW(module, 4711, buffer, 32), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    // 1001 + 0x10000 has 1001 in its low 16 bits, so a lookup that cut the number would find
    // "Paper Size".
    EXPECT_EQ(LoadStringW(module, 1001 + 0x10000, buffer, 32), 0);
    EXPECT_EQ(LoadStringW(nullptr, 1001, buffer, 32), 0);
    EXPECT_EQ(LoadStringW(module, 1001, nullptr, 32), 0);
    FreeLibrary(module);
}

TEST_F(LibraryTest, FindsResourcesByNumberNameTypeAndLanguage) {
    HMODULE module = Load(u"res.dll", Library().bytes, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // A name of the form "#101" means the number 101, so both spellings must reach the same
    // resource.
    for (LPCWSTR name :
         {static_cast<LPCWSTR>(MAKEINTRESOURCEW(101)), static_cast<LPCWSTR>(u"#101")}) {
        HRSRC found = FindResourceW(module, name, RT_RCDATA);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(SizeofResource(module, found), 4u);
        const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(data, 4), "DATA");
    }
    // Names compare without case; the only language is found by the
    // language-free search and by its own language, not by another one.
    HRSRC layout = FindResourceW(module, u"MAIN", u"layout");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(SizeofResource(module, layout), 2u);
    // FindResourceExW takes the type before the name, the reverse of FindResourceW above.
    EXPECT_EQ(FindResourceExW(module, u"LAYOUT", u"Main", 0x0409), layout);
    EXPECT_EQ(FindResourceExW(module, u"LAYOUT", u"Main", 0x0407), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_LANG_NOT_FOUND);

    // The error tells how far the search got: here the type exists but has no number 102, while in
    // the next search the type itself is absent.
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(102), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(101), RT_BITMAP), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    // Strings are read with LoadStringW only.
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(63), RT_STRING), nullptr);
    // A resource handle of one module is refused for another.
    HMODULE other = Load(u"other.dll", Library().bytes);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(SizeofResource(other, layout), 0u);
    EXPECT_EQ(LoadResource(other, layout), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    FreeLibrary(other);
    FreeLibrary(module);
}

TEST_F(LibraryTest, FreeLibraryCountsReferences) {
    HMODULE first = Load(u"counted.dll", Library().bytes);
    ASSERT_NE(first, nullptr);
    // Loading again, by another spelling of the same file, adds a reference.
    std::u16string bare = u"COUNTED";
    HMODULE second = LoadLibraryW(bare.c_str());
    EXPECT_EQ(second, first);
    EXPECT_EQ(GetModuleHandleW(u"counted.dll"), first);
    // Two loads need two frees. GetModuleHandleW adds no reference, so after this one the strings
    // can still be read, and after the next the handle is dead.
    EXPECT_TRUE(FreeLibrary(first));
    WCHAR buffer[16];
    EXPECT_EQ(LoadStringW(first, 1001, buffer, 16), 10);
    EXPECT_TRUE(FreeLibrary(first));
    // The last reference is gone: the handle no longer names a module.
    EXPECT_EQ(GetModuleHandleW(u"counted.dll"), nullptr);
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST_F(LibraryTest, NamesAreSearchedAndCompleted) {
    ASSERT_TRUE(machine_.WriteDriverFile(u"plain.dll", Library().bytes));
    // The same library under a name without an extension, which only the trailing dot in the table
    // below can reach.
    ASSERT_TRUE(machine_.WriteDriverFile(u"noext", Library().bytes));
    struct Case {
        std::u16string name;
        bool found;
    } cases[] = {
        {u"plain", true},              // ".dll" added, found in the driver folder
        {u"PLAIN.DLL", true},          // names compare without case
        {u"noext.", true},             // a trailing "." asks for no extension
        {u"noext", false},             // would be "noext.dll"
        {u"absent.dll", false},        // nowhere
        {u"spool\\plain.dll", false},  // relative paths are not searched
    };
    for (const Case& c : cases) {
        HMODULE module = LoadLibraryW(c.name.c_str());
        EXPECT_EQ(module != nullptr, c.found) << std::string(c.name.begin(), c.name.end());
        if (module) {
            FreeLibrary(module);
        } else {
            EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
        }
    }
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    HMODULE module = LoadLibraryW(u"plain");
    ASSERT_NE(module, nullptr);
    WCHAR path[MAX_PATH];
    std::u16string expected = kDriverFolder + u"plain.dll";
    // On success the result is the length without the terminator.
    EXPECT_EQ(GetModuleFileNameW(module, path, MAX_PATH), expected.size());
    EXPECT_EQ(std::u16string(path), expected);
    // Cut: size characters minus the terminator, the size as the answer.
    EXPECT_EQ(GetModuleFileNameW(module, path, 4), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(path), u"C:\\");
    FreeLibrary(module);
}

// The first file is a bare 64-byte ELF header. Its "\x7F" is a literal of its own because the E of
// "ELF" would otherwise be read as another hex digit.
TEST_F(LibraryTest, SharedObjectsRunOnlyWhenAskedTo) {
    // An ELF header with nothing behind it: held as data it is a module
    // without resources or entry points; to run it, dlopen must refuse it.
    std::string elf =
        "\x7F"
        "ELF" +
        std::string(60, '\0');
    HMODULE data = Load(u"fake.so", elf, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(GetProcAddress(data, "main"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(FindResourceW(data, MAKEINTRESOURCEW(1), RT_RCDATA), nullptr);
    EXPECT_TRUE(FreeLibrary(data));
    // The data module had to be freed before this, because loading a module that is still held
    // only adds a reference. Without the flag the file is to be run, and the failure is reported
    // as a module not found, not as a bad format.
    EXPECT_EQ(Load(u"fake.so", elf), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // A real shared object, copied into the machine, runs and exports its
    // symbols.
    Dl_info info{};
    // The cast picks the double overload of std::cos, and dladdr then gives the path of the shared
    // object containing it. Unlike many C calls, dladdr returns 0 on failure.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&std::cos)), &info),
              0);
    std::ifstream in(info.dli_fname, std::ios::binary);
    std::string object((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name ends in ".dll" although the content is a shared object, so the content has to
    // decide how it is loaded.
    HMODULE math = Load(u"mathlib.dll", object);
    ASSERT_NE(math, nullptr) << info.dli_fname;
    auto cosine = reinterpret_cast<double (*)(double)>(GetProcAddress(math, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_TRUE(FreeLibrary(math));
    // Resource libraries export nothing.
    HMODULE library = Load(u"noexports.dll", Library().bytes);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(GetProcAddress(library, "LoadStringW"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    FreeLibrary(library);
}

// Two functions with different results, so a test can tell which entry it was given. The last test
// also uses their addresses as two places within one module.
int Seven() { return 7; }
int Eight() { return 8; }

TEST_F(LibraryTest, BuiltinModulesExportTheirRegisteredEntries) {
    // An entry named "#191" is the one found by number 191; other entries are found by their exact
    // name.
    PfRegisterBuiltinModule(u"KelTestBuiltin.dll", {{"Seven", reinterpret_cast<FARPROC>(&Seven)},
                                                    {"#191", reinterpret_cast<FARPROC>(&Eight)}});
    HMODULE module = LoadLibraryW(u"keltestbuiltin");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(LoadLibraryExW(u"KELTESTBUILTIN.DLL", nullptr, 0), module);
    EXPECT_EQ(GetModuleHandleW(u"KelTestBuiltin"), module);
    auto seven = reinterpret_cast<int (*)()>(GetProcAddress(module, "Seven"));
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven(), 7);
    // A number is passed in place of the name by putting its value into the pointer itself.
    auto byNumber = reinterpret_cast<int (*)()>(
        GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(191))));
    ASSERT_NE(byNumber, nullptr);
    EXPECT_EQ(byNumber(), 8);
    EXPECT_EQ(GetProcAddress(module, "seven"), nullptr);  // entry names keep their case
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // Built-in modules stay loaded whatever is freed.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_NE(GetProcAddress(module, "Seven"), nullptr);

    // Only unregistering removes a built-in module, and the handle obtained earlier stops working
    // with it.
    PfUnregisterBuiltinModule(u"keltestbuiltin");
    EXPECT_EQ(LoadLibraryW(u"KelTestBuiltin"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(module, "Seven"), nullptr);
}

TEST_F(LibraryTest, ModuleOfAnAddressIsEnteredOnce) {
    // The test program itself stands in for a plug-in loaded by its host.
    HMODULE self = PfModuleFromAddress(reinterpret_cast<const void*>(&Seven));
    ASSERT_NE(self, nullptr);
    // A different address in the same program gives the same module and adds no reference, which
    // is why the second FreeLibrary below fails.
    EXPECT_EQ(PfModuleFromAddress(reinterpret_cast<const void*>(&Eight)), self);
    // It lies outside the machine, so it has no platform file name.
    WCHAR path[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameW(self, path, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The loader's one reference.
    EXPECT_TRUE(FreeLibrary(self));
    EXPECT_FALSE(FreeLibrary(self));
    EXPECT_EQ(PfModuleFromAddress(nullptr), nullptr);
}

}  // namespace
