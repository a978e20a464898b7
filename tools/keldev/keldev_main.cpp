// keldev SOURCE -o OUTPUT.ddd: the build's device-data compiler.
#include <iostream>
#include <string>
#include <vector>

#include "keldev_compile.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return keldev::RunKeldev(args, std::cout, std::cerr);
}
