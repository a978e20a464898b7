// The class of an object as its dynamic type names it, without the
// system's namespace ("<none>" for no object): what the factory tables of
// the tests compare.
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeinfo>

template <typename T>
std::string ClassOf(const T* object) {
    if (object == nullptr) return "<none>";
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*object).name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name != nullptr ? name : typeid(*object).name();
    std::free(name);
    const std::string prefix = "Zqpf::";
    if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
    return text;
}
