/*
 * Turns a board into nested tables, column then row, and reads such tables back while tolerating
 * damage. decodeBoard looks up each expected column and readColumn each expected row, so whatever
 * is missing or malformed becomes a problem line and an empty cell while reading goes on. The
 * problem lines gather in the result and are logged once the read is complete.
 */
#include "libs/save/BoardRecord.hpp"

#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "libs/save/Codec.hpp"

namespace zen {
namespace {

using B = BoardRecord;
using eng::log::format;
using save::Problems;

// A key as it appears in a problem report; text keys are quoted so "11" differs from 11.
std::string keyText(const eng::Key& k) {
    return k.isNumber() ? k.toString() : "\"" + k.string() + "\"";
}

// A block type read from a record: a whole number 1..kTypes, or 0.
int validType(const eng::Value& v) {
    if (!v.isNumber()) return 0;
    const double d = v.asNumber();
    // The range test is negated so that NaN, which fails every comparison, is refused too. It also
    // comes before the cast, because casting a double that does not fit an int is undefined. A
    // type of 2.5 passes the range but not the floor test.
    if (!(d >= 1 && d <= B::kTypes) || d != std::floor(d)) return 0;
    return static_cast<int>(d);
}

void readColumn(int col, const eng::Value& entry, BoardRecord& board, Problems& problems) {
    if (entry.isNil()) {
        problems.add(format("column %d: missing; its cells stay empty", col));
        return;
    }
    const eng::TablePtr& column = entry.asTable();
    if (!column) {
        problems.add(format("column %d: not a table (%s); its cells stay empty", col,
                            save::briefText(entry).c_str()));
        return;
    }
    // Stray keys are only reported here; the loop below fetches cells by row number and so never
    // reads them.
    for (const auto& [key, value] : column->entries()) {
        if (!(key.isNumber() && key.number() >= B::kFirstRow && key.number() <= B::kLastRow))
            problems.add(format("column %d: key %s ignored (rows are %d to %d)", col,
                                keyText(key).c_str(), B::kFirstRow, B::kLastRow));
    }
    for (int row = B::kFirstRow; row <= B::kLastRow; ++row) {
        const eng::Value cell = column->get(row);
        if (cell.isNil()) {
            problems.add(format("column %d, row %d: missing; cell left empty", col, row));
            continue;
        }
        const eng::TablePtr& record = cell.asTable();
        if (!record) {
            problems.add(format("column %d, row %d: not a record (%s); cell left empty", col, row,
                                save::briefText(cell).c_str()));
            continue;
        }
        // This is how encodeBoard writes an empty cell, so unlike a missing cell it is no problem.
        if (record->empty()) continue;  // an empty cell
        const eng::Value type = record->get("type");
        if (type.isNil()) {
            problems.add(format("column %d, row %d: no type; cell left empty", col, row));
            continue;
        }
        const int t = validType(type);
        if (t == 0)
            problems.add(format(
                "column %d, row %d: invalid type %s (a whole number 1 to %d); cell left empty", col,
                row, save::briefText(type).c_str(), B::kTypes));
        // After an invalid type this stores 0, the value encodeBoard treats as empty.
        board.setType(col, row, t);
    }
}

}  // namespace

// Writes every cell, empty ones included, because readColumn reports an absent cell as a problem.
// A block of type 3 in column 2, row 11 is stored under key 2, then 11, as {row 11, col 2, type
// 3}.
eng::TablePtr encodeBoard(const BoardRecord& board) {
    auto record = eng::Table::make();
    for (int col = 1; col <= B::kColumns; ++col) {
        auto column = eng::Table::make();
        for (int row = B::kFirstRow; row <= B::kLastRow; ++row) {
            const int type = board.typeAt(col, row);
            column->set(
                row, type == 0 ? eng::Table::make()
                               : eng::Table::record({{"row", row}, {"col", col}, {"type", type}}));
        }
        record->set(col, column);
    }
    return record;
}

// Accepts any value, nil included; without a table the board stays empty and one problem says why,
// so clean() is false even when nothing was saved.
BoardRead decodeBoard(const eng::Value& stored) {
    BoardRead read;
    {
        // The inner block ends the life of this object before logging: its destructor appends the
        // count of dropped lines to read.problems, which must be complete when it is logged and
        // returned.
        Problems problems(read.problems);
        if (stored.isNil()) {
            problems.add("no saved board record; the board is left empty");
        } else if (!stored.isTable()) {
            problems.add(format("not a board record (%s); the board is left empty",
                                save::briefText(stored).c_str()));
        } else {
            const eng::TablePtr& record = stored.asTable();
            for (const auto& entry : record->entries()) {
                const eng::Key& key = entry.first;
                if (!(key.isNumber() && key.number() >= 1 && key.number() <= B::kColumns))
                    problems.add(format("key %s ignored (columns are 1 to %d)",
                                        keyText(key).c_str(), B::kColumns));
            }
            for (int col = 1; col <= B::kColumns; ++col)
                readColumn(col, record->get(col), read.board, problems);
        }
    }
    save::logProblems("saved board: ", read.problems);
    return read;
}

}  // namespace zen
