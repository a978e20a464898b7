// Where the host program keeps a printer's DEVMODE for the machine's user:
// the user's local application data in the machine root, named by the
// printer's name in hexadecimal.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <string>

inline std::filesystem::path KeptDevmodePath(const std::string& root, const std::string& printer,
                                             const std::string& core = "unidrv") {
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (unsigned char c : printer) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    // The machine's user is the login name unless the machine names another.
    std::string user = "user";
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
        user = pw->pw_name;
    return std::filesystem::path(root) / "c" / "Users" / user / "AppData" / "Local" / "kelhost" /
           "devmodes" / (hex + "." + core + ".devmode");
}
