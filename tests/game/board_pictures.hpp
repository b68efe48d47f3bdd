// Boards drawn as text for the rule tests. A picture shows the bottom rows of the board,
// top row first, from column 1; '.' is an empty cell and '1'..'5' a block type. Shorter
// pictures fill the bottom-left corner.
#pragma once

#include <string>
#include <vector>

#include "model/GridModel.hpp"

namespace board_pictures {

using Picture = std::vector<std::string>;

inline Picture normalized(const Picture& p) {
    Picture out(10 - p.size(), std::string(10, '.'));
    for (const std::string& line : p) out.push_back(line + std::string(10 - line.size(), '.'));
    return out;
}

inline zen::BoardRecord recordOf(const Picture& picture) {
    const Picture p = normalized(picture);
    zen::BoardRecord record;
    for (int col = 1; col <= 10; ++col)
        for (int row = 11; row <= 20; ++row) {
            const char ch = p[row - 11][col - 1];
            if (ch != '.') record.setType(col, row, ch - '0');
        }
    return record;
}

inline zen::GridModel boardOf(const Picture& picture) {
    zen::GridModel m;
    m.rebuild(recordOf(picture));
    return m;
}

inline Picture pictureOf(const zen::GridModel& m) {
    Picture p;
    for (int row = 11; row <= 20; ++row) {
        std::string line;
        for (int col = 1; col <= 10; ++col) line += m.typeAt(col, row) ? char('0' + m.typeAt(col, row)) : '.';
        p.push_back(line);
    }
    return p;
}

inline std::string show(const Picture& p) {
    std::string s;
    for (const std::string& line : p) s += "\n" + line;
    return s;
}

}  // namespace board_pictures
