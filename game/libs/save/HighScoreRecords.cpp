/*
 * Turns a score counter's record and the table of best games into stored values and back. One list
 * of key and field pairs drives both the in-place write and the read of a counter, while the fresh
 * encoding names the same keys itself. The readers report damage as text in problems and carry on
 * with what is usable.
 */
#include "libs/save/HighScoreRecords.hpp"

#include "engine/core/value.hpp"
#include "libs/save/Codec.hpp"

namespace zen {
namespace {

using R = ScoreRecord;

struct NumberField {
    const char* key;
    int64_t ScoreRecord::* field;
};
// The order matters: writeScoreRecord adds missing fields in this order, then id. A new number
// needs an entry here and in encodeScoreRecord.
constexpr NumberField kNumbers[] = {{R::KEY_SESSION, &R::session},
                                    {R::KEY_TOTAL, &R::total},
                                    {R::KEY_BEST, &R::best},
                                    {R::KEY_LAST_BEST, &R::lastBest}};

/// A whole number within low..9e15, or nothing.
std::optional<int64_t> wholeAtLeast(const eng::Value& v, int64_t low) {
    // 9e15 lies just under 2^53 (about 9.007e15), so a double holds every whole number in the
    // range exactly.
    return v.wholeNumberIn(low, 9'000'000'000'000'000);
}

}  // namespace

eng::TablePtr encodeScoreRecord(const ScoreRecord& record) {
    return eng::Table::record({{R::KEY_SESSION, record.session},
                               {R::KEY_TOTAL, record.total},
                               {R::KEY_BEST, record.best},
                               {R::KEY_LAST_BEST, record.lastBest},
                               {"id", record.id}});
}

void writeScoreRecord(const ScoreRecord& record, eng::Table& stored) {
    for (const NumberField& n : kNumbers) {
        const eng::Value now = stored.get(n.key);
        const int64_t value = record.*n.field;
        // The cast is exact for values up to kMaxValue, so equal numbers compare equal. A field
        // holding something other than a number is replaced.
        if (!(now.isNumber() && now.asNumber() == static_cast<double>(value))) stored.set(n.key, value);
    }
    const eng::Value id = stored.get("id");
    if (!id.isString() || id.asString() != record.id) stored.set("id", record.id);
}

ScoreRecordRead decodeScoreRecord(const eng::Value& stored, const std::string& id) {
    ScoreRecordRead read;
    if (!stored.isTable()) {
        // Nil gives neither a record nor a problem, which lets a caller tell an absent record from
        // a damaged one.
        if (!stored.isNil()) read.problems.push_back("a value that is not a record (" + save::briefText(stored) + ")");
        return read;
    }
    ScoreRecord record;
    for (const NumberField& n : kNumbers) {
        const eng::Value v = stored[n.key];
        if (!v.isNumber()) continue;  // missing: 0
        // A stored best of -5 adds a problem and leaves the field's initial 0; the other numbers
        // are still read.
        if (const auto good = v.wholeNumberIn(0, R::kMaxValue))
            record.*n.field = *good;
        else
            read.problems.push_back(std::string("an impossible ") + n.key + " (" + save::briefText(v) + "); using 0");
    }
    const eng::Value storedId = stored["id"];
    // A stored text id wins even when it differs from the id passed in.
    record.id = storedId.isString() ? storedId.asString() : id;
    read.record = record;
    return read;
}

eng::TablePtr encodeScoreTable(const std::vector<ScoreTableEntry>& entries) {
    auto rows = eng::Table::make();
    // Only the date is forced into range; an entry with score 0 is written as it is, and
    // decodeScoreTable would drop it.
    for (const ScoreTableEntry& e : entries)
        rows->push(eng::Table::record(
            {{"score", e.score}, {"level", e.level}, {"date", ScoreTableEntry::clampDate(e.date)}}));
    return rows;
}

ScoreTableRead decodeScoreTable(const eng::Value& stored) {
    ScoreTableRead read;
    if (stored.isNil()) return read;
    const eng::TablePtr& rows = stored.asTable();
    if (!rows) {
        read.problems.push_back("stored table is not a record (" + save::briefText(stored) + "); starting empty");
        return read;
    }
    save::Problems problems(read.problems);
    // Rows count from 1, so a problem names the row's stored position even after earlier rows were
    // dropped.
    for (int64_t i = 1; i <= rows->length(); ++i) {
        const eng::Value row = rows->at(i);
        const auto score = wholeAtLeast(row["score"], 1);
        const auto level = wholeAtLeast(row["level"], 1);
        const auto date = row["date"].wholeNumberIn(0, ScoreTableEntry::kMaxDate);
        // One bad field costs the whole row: score 500 with level 0 is dropped, not mended.
        if (!row.isTable() || !score || !level || !date) {
            problems.add("row " + std::to_string(i) + " is damaged (" + save::briefText(row) + "); dropped");
            continue;
        }
        read.entries.push_back({*score, *level, *date});
    }
    return read;
}

}  // namespace zen
