// Plays model games to their end for the service's tests and load tools: real records that
// verify, varied by a policy seed (mostly the largest group, sometimes another one).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "model/GameModel.hpp"
#include "model/Record.hpp"

namespace zen::server {

inline model::GameRecord autoplay(uint64_t seed, uint64_t policy = 0) {
    model::GameModel game(seed);
    std::mt19937_64 rng(policy);
    while (!game.over()) {
        const GridModel& board = game.board();
        std::vector<std::pair<Cell, size_t>> groups;
        bool seen[GridConfig::totalColumns + 1][GridConfig::totalRows + 1] = {};
        for (const BlockInfo& b : board.blocks()) {
            if (!GridModel::isVisible(b.col, b.row) || seen[b.col][b.row])
                continue;
            const Group g = board.findGroup(b.col, b.row);
            for (const BlockInfo& m : g.blocks)
                seen[m.col][m.row] = true;
            if (g.removable())
                groups.push_back({Cell{b.col, b.row}, g.size()});
        }
        if (groups.empty())
            break;
        size_t pick = 0;
        if (policy != 0 && rng() % 4 == 0) {
            pick = static_cast<size_t>(rng() % groups.size());
        } else {
            for (size_t i = 1; i < groups.size(); ++i)
                if (groups[i].second > groups[pick].second)
                    pick = i;
        }
        game.apply(groups[pick].first);
    }
    return game.record();
}

}  // namespace zen::server
