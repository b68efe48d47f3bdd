/*
 * Turns one saved move into a stored record and reads it back part by part. Reading takes the
 * score, then the stage, then the board; a bad score or stage adds a problem without stopping the
 * later parts, and move() gives a whole move only when nothing was reported.
 */
#include "libs/save/SavedMove.hpp"

#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "libs/save/Codec.hpp"

namespace zen {

eng::TablePtr encodeSavedMove(const SavedMove& move) {
    return eng::Table::record({{"data", eng::Value(encodeBoard(move.board))},
                               {"score", move.score},
                               {"level", move.level}});
}

std::optional<SavedMove> SavedMoveRead::move() const {
    // An absent stage adds no problem, so such a move still comes back whole, at level 1.
    if (!isRecord || !board || !problems.empty()) return std::nullopt;
    return SavedMove{*board, score, level};
}

SavedMoveRead decodeSavedMove(const eng::Value& stored) {
    SavedMoveRead read;
    if (!stored.isTable()) {
        read.problems.push_back("saved move is not a record (" + save::briefText(stored) + ")");
        return read;
    }
    read.isRecord = true;

    const eng::Value score = stored["score"];
    // This tests whether a number was found, not its value, so a score of 0 is accepted.
    if (const auto good = score.wholeNumberIn(0, SavedMove::kMaxScore))
        read.score = *good;
    else
        read.problems.push_back("saved game has no usable score (" + save::briefText(score) +
                                "); using 0");

    const eng::Value level = stored["level"];
    if (const auto good = level.wholeNumberIn(1, SavedMove::kMaxLevel))
        read.level = *good;
    else if (!level.isNil())
        read.problems.push_back("saved game has no usable stage (" + save::briefText(level) +
                                "); using 1");

    const eng::Value data = stored["data"];
    // The board is read last, so returning early here keeps the score and stage already read.
    if (!data.isTable()) {
        read.problems.push_back("saved game has no board record; dealing a new board");
        return read;
    }
    BoardRead board = decodeBoard(data);
    // A board that decodes without problems but holds no blocks is refused too, reported as 0
    // problems, 0 blocks.
    if (!board.clean() || board.board.blockCount() == 0) {
        read.problems.push_back(eng::log::format(
            "saved board is damaged (%zu problems, %d blocks); dealing a new board",
            board.problems.size(), board.board.blockCount()));
        return read;
    }
    read.board = board.board;
    return read;
}

}  // namespace zen
