// kelres SOURCE -o OUTPUT: the build's resource compiler.
#include <iostream>
#include <string>
#include <vector>

#include "kelres_compile.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return kelres::RunKelres(args, std::cout, std::cerr);
}
