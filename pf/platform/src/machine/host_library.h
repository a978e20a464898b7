// Shared libraries of the host that a few areas of the layer call (FreeType
// for the font engine, libxml2 for the XML document model, libsodium for
// protected data).  Each is opened at the first call that needs it, not when
// the program starts, so a program that draws no text, reads no XML and seals
// nothing never loads them (nor what they load in turn).  Not part of the
// layer's public interface.
#pragma once

#include <cstddef>

namespace pf_host {

// Opens the library `soname` once a process and resolves `count` names into
// `slots` (function addresses, in the order of `names`).  True when the
// library and every name were found; false otherwise, with every slot left
// empty and the reason told once on stderr.  Thread-safe: the caller keeps
// the answer in a function-local static.
bool OpenLibrary(const char* soname, const char* const* names, void** slots, size_t count);

}  // namespace pf_host

// A table of the library's calls, one member per name, resolved at first use.
// `LIST(X)` names the calls; the table's `Calls()` answers nullptr when the
// library is missing.
#define PF_HOST_MEMBER(name) decltype(&::name) name;
#define PF_HOST_NAME(name) #name,
#define PF_HOST_TABLE(ns, soname, LIST)                                                   \
    namespace ns {                                                                        \
    struct Table {                                                                        \
        LIST(PF_HOST_MEMBER)                                                              \
    };                                                                                    \
    inline const Table* Calls() {                                                         \
        static const Table* table = [] {                                                  \
            static Table loaded{};                                                        \
            static const char* const names[] = {LIST(PF_HOST_NAME)};                      \
            static_assert(sizeof loaded == sizeof names, "one slot a name");              \
            return pf_host::OpenLibrary(soname, names, reinterpret_cast<void**>(&loaded), \
                                        sizeof names / sizeof names[0])                   \
                       ? &loaded                                                          \
                       : nullptr;                                                         \
        }();                                                                              \
        return table;                                                                     \
    }                                                                                     \
    }
