// The table `kelhost settings` prints, read as a test reads it.
#pragma once

#include <sstream>
#include <string>

// The option column of a feature's row in the table; empty when there is
// no such row.
inline std::string TableOption(const std::string& table, const std::string& keyword) {
    std::istringstream lines(table);
    std::string line, model, feature;
    while (std::getline(lines, line)) {
        std::istringstream row(line);
        if (!(row >> model >> feature) || feature != keyword) continue;
        std::string rest;
        std::getline(row >> std::ws, rest);
        return rest;
    }
    return {};
}
