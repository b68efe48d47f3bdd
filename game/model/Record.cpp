/*
 * Turns game records into compact JSON, reads them back strictly and checks their claims by
 * playing them again. decodeRecord runs one RecordReader over the text twice, first to check and
 * count, then to store the moves. verifyRecord replays a record through GameModel and compares the
 * resulting score and stage with the claimed ones, and verdictJson writes that result as JSON. The
 * reader's methods share one position and one error text: each returns false at the first problem,
 * and its callers pass that straight up.
 */
#include "model/Record.hpp"

#include <cstdio>

#include "model/GameModel.hpp"
#include "model/Rules.hpp"

namespace zen::model {
namespace {

void appendInt(std::string& out, int64_t v) { out += std::to_string(v); }

// Reads the one object a record is. The moves are read twice: a first pass checks the
// whole text and counts them, the second stores them into a vector of exactly that size.
class RecordReader {
public:
    // The text and the error string are not copied, so both must outlive the reader.
    RecordReader(std::string_view text, std::string& error) : s_(text), error_(error) {}

    // Starts again from the first byte on each call. With moves null it only counts; otherwise the
    // vector must already hold moveCount() elements from an earlier pass, because cell stores by
    // index. After a failure out may be partly filled.
    bool read(GameRecord& out, std::vector<Cell>* moves) {
        i_ = 0;
        count_ = 0;
        moves_ = moves;
        // Keys may come in any order, but each must appear exactly once: repeats are refused in
        // the loop and gaps after it.
        bool seen[kKeys] = {};
        space();
        if (!expect('{', "a record is a JSON object")) return false;
        space();
        if (peek() == '}') return fail("the record is empty");
        for (;;) {
            const size_t keyAt = i_;
            std::string_view key;
            // A comma leads back here, so a trailing one as in {"version":1,} fails because a key
            // must follow.
            if (!string(key, 16, "a key")) return false;
            const int k = keyIndex(key);
            if (k < 0) return failAt(keyAt, "unknown key (the keys are version, seed, moves, score, stage)");
            if (seen[k]) return failAt(keyAt, std::string("duplicate key \"") + kKeyNames[k] + "\"");
            seen[k] = true;
            space();
            if (!expect(':', "':' after a key")) return false;
            space();
            if (!value(k, out)) return false;
            space();
            if (peek() == ',') {
                ++i_;
                space();
                continue;
            }
            if (!expect('}', "',' or '}' after a value")) return false;
            break;
        }
        space();
        // Spaces after the closing brace have been skipped, so anything left is foreign text.
        if (i_ != s_.size()) return fail("text after the record");
        for (int k = 0; k < kKeys; ++k)
            if (!seen[k]) return failAt(s_.size(), std::string("missing \"") + kKeyNames[k] + "\"");
        // This has to wait until the whole object is read, since the stage may come after the
        // moves. The stage is at least 1 by now, so the cast cannot turn a negative number into a
        // huge limit.
        if (count_ > static_cast<uint64_t>(out.stage) * kMaxMovesPerStage)
            return failAt(s_.size(), "more moves (" + std::to_string(count_) + ") than " +
                                         std::to_string(out.stage) + " stages can take");
        return true;
    }

    uint64_t moveCount() const { return count_; }

private:
    static constexpr int kKeys = 5;
    static constexpr const char* kKeyNames[kKeys] = {"version", "seed", "moves", "score", "stage"};
    // These values index kKeyNames, so both lists must keep the same order.
    enum Key { Version, Seed, Moves, Score, Stage };

    static int keyIndex(std::string_view key) {
        for (int k = 0; k < kKeys; ++k)
            if (key == kKeyNames[k]) return k;
        return -1;
    }

    // Gives a zero character at the end, which a zero byte in the text would give as well; atEnd
    // tells the two apart.
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    bool atEnd() const { return i_ >= s_.size(); }

    void space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }

    // Always returns false, so a caller can set the message and give up in one return statement.
    // The byte offset counts from 0.
    bool failAt(size_t at, const std::string& what) {
        error_ = what + " (at byte " + std::to_string(at) + ")";
        return false;
    }
    bool fail(const std::string& what) { return failAt(i_, what); }

    // Moves past the character only when it matches, so a failure reports the byte where it was
    // expected.
    bool expect(char c, const char* what) {
        if (peek() != c || atEnd()) return fail(atEnd() ? std::string("the record ends early: expected ") + what
                                                        : std::string("expected ") + what);
        ++i_;
        return true;
    }

    // A string of plain printable characters without escapes, at most maxLength of them.
    bool string(std::string_view& out, size_t maxLength, const char* what) {
        if (!expect('"', what)) return false;
        const size_t start = i_;
        while (!atEnd() && s_[i_] != '"') {
            // Where char is signed, bytes from 0x80 up would be negative; the cast lets the test
            // below refuse them as too high.
            const unsigned char c = static_cast<unsigned char>(s_[i_]);
            if (c == '\\') return fail("escapes are not used in a record");
            if (c < 0x20 || c >= 0x7f) return fail("a character that a record does not use");
            if (i_ - start >= maxLength) return failAt(start, std::string(what) + " is too long");
            ++i_;
        }
        if (atEnd()) return fail("the record ends inside a string");
        // The result is a view into the record's text, not a copy.
        out = s_.substr(start, i_ - start);
        ++i_;
        return true;
    }

    // A JSON number that is a whole number within lo..hi.
    bool whole(int64_t& out, int64_t lo, int64_t hi, const char* what) {
        const size_t start = i_;
        const bool negative = peek() == '-';
        if (negative) ++i_;
        if (atEnd() || peek() < '0' || peek() > '9') return failAt(start, std::string(what) + " must be a whole number");
        // A lone 0 is accepted, while 07 and -07 are refused.
        if (peek() == '0' && i_ + 1 < s_.size() && s_[i_ + 1] >= '0' && s_[i_ + 1] <= '9')
            return failAt(start, std::string(what) + " has a leading zero");
        uint64_t v = 0;
        bool big = false;
        while (!atEnd() && peek() >= '0' && peek() <= '9') {
            // Up to 1844674407370955160 another digit still fits, whatever it is; above that the
            // number is marked too big. The remaining digits are still consumed, so the test for a
            // fraction or exponent looks at the character after the number.
            if (v > (UINT64_MAX - 9) / 10) big = true;
            else v = v * 10 + static_cast<uint64_t>(peek() - '0');
            ++i_;
        }
        if (peek() == '.' || peek() == 'e' || peek() == 'E') return failAt(start, std::string(what) + " must be a whole number");
        const int64_t lower = lo, upper = hi;
        bool inRange = !big;
        int64_t n = 0;
        if (inRange) {
            if (negative) {
                // INT64_MIN is refused along with everything below it, so the value can be cast
                // and negated without overflow.
                inRange = v <= static_cast<uint64_t>(INT64_MAX);
                n = -static_cast<int64_t>(v);
            } else {
                inRange = v <= static_cast<uint64_t>(INT64_MAX);
                n = static_cast<int64_t>(v);
            }
        }
        if (!inRange || n < lower || n > upper)
            return failAt(start, std::string(what) + " must be within " + std::to_string(lo) + " to " + std::to_string(hi));
        out = n;
        return true;
    }

    bool seed(uint64_t& out) {
        const size_t start = i_;
        std::string_view digits;
        if (peek() != '"') return fail("the seed must be a decimal string");
        // 20 digits is the length of the largest 64-bit value, so longer strings are turned away
        // before any arithmetic.
        if (!string(digits, 20, "the seed")) return false;
        if (digits.empty()) return failAt(start, "the seed is empty");
        if (digits.size() > 1 && digits[0] == '0') return failAt(start, "the seed has a leading zero");
        uint64_t v = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return failAt(start, "the seed must be decimal digits");
            const uint64_t d = static_cast<uint64_t>(c - '0');
            // Tests exactly whether v * 10 + d fits. With v = 1844674407370955161 the digit 5
            // gives the maximum and passes, while 6 lowers the limit to 1844674407370955160 and is
            // refused.
            if (v > (UINT64_MAX - d) / 10) return failAt(start, "the seed is above 18446744073709551615");
            v = v * 10 + d;
        }
        out = v;
        return true;
    }

    bool cell() {
        if (!expect('[', "a move as [col, row]")) return false;
        space();
        int64_t col = 0, row = 0;
        // The chain stops at the first part that fails, so its message is the one kept. Each
        // (space(), true) skips blanks without being able to fail.
        const bool ok = whole(col, 1, GridConfig::totalColumns, "its column") && (space(), true) &&
                        expect(',', "',' between a move's column and row") && (space(), true) &&
                        whole(row, GridConfig::firstVisibleRow, GridConfig::totalRows, "its row") &&
                        (space(), true) && expect(']', "']' after a move's row");
        if (!ok) {
            // Moves are numbered from 0, so a fault in the second one is reported as move 1.
            error_ = "move " + std::to_string(count_) + ": " + error_;
            return false;
        }
        // count_ is both the number of moves read so far and the index of this one, so it goes up
        // only after the store.
        if (moves_) (*moves_)[count_] = Cell{static_cast<int>(col), static_cast<int>(row)};
        ++count_;
        return true;
    }

    // An empty list is handled before the loop, because the loop demands a cell first and so also
    // refuses a comma before the closing bracket.
    bool moves() {
        if (!expect('[', "the moves as a list")) return false;
        space();
        if (peek() == ']') {
            ++i_;
            return true;
        }
        for (;;) {
            if (!cell()) return false;
            space();
            if (peek() == ',') {
                ++i_;
                space();
                continue;
            }
            return expect(']', "',' or ']' in the moves");
        }
    }

    bool value(int key, GameRecord& out) {
        switch (key) {
            case Version: {
                int64_t v = 0;
                const size_t start = i_;
                // The range covers all that whole can read, so an unknown version gets its own
                // message rather than a range error.
                if (!whole(v, INT64_MIN + 1, INT64_MAX, "the version")) return false;
                if (v != 1) return failAt(start, "version " + std::to_string(v) + " is not known (only 1)");
                out.version = 1;
                return true;
            }
            case Seed: return seed(out.seed);
            case Moves: return moves();
            case Score: return whole(out.score, 0, kMaxScore, "the score");
            case Stage: return whole(out.stage, 1, kMaxStage, "the stage");
        }
        return false;
    }

    std::string_view s_;
    std::string& error_;
    size_t i_ = 0;
    uint64_t count_ = 0;
    std::vector<Cell>* moves_ = nullptr;
};

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    out += '"';
}

std::string encodeRecord(const GameRecord& record) {
    std::string out;
    // A move takes at most 8 characters with its comma, as in [10,20], for cells on the board.
    // This is only an estimate; the string grows if it falls short.
    out.reserve(64 + record.moves.size() * 8);
    out += "{\"version\":";
    appendInt(out, record.version);
    // The seed is written in quotes because the reader accepts it only as a string. As a plain
    // number, a large seed would lose digits in JSON readers that keep numbers as doubles.
    out += ",\"seed\":\"";
    out += std::to_string(record.seed);
    out += "\",\"moves\":[";
    for (size_t i = 0; i < record.moves.size(); ++i) {
        if (i) out += ',';
        out += '[';
        appendInt(out, record.moves[i].col);
        out += ',';
        appendInt(out, record.moves[i].row);
        out += ']';
    }
    out += "],\"score\":";
    appendInt(out, record.score);
    out += ",\"stage\":";
    appendInt(out, record.stage);
    out += '}';
    return out;
}

std::optional<GameRecord> decodeRecord(std::string_view json, std::string& error) {
    if (json.size() > kMaxRecordBytes) {
        error = "the record is larger than " + std::to_string(kMaxRecordBytes) + " bytes";
        return std::nullopt;
    }
    GameRecord record;
    RecordReader reader(json, error);
    if (!reader.read(record, nullptr)) return std::nullopt;
    // Memory for the moves is taken only after the whole text has passed its checks. The second
    // pass reads the same bytes, so it meets the same number of moves and cannot run past the
    // vector.
    std::vector<Cell> moves(static_cast<size_t>(reader.moveCount()));
    if (!reader.read(record, &moves)) return std::nullopt;
    record.moves = std::move(moves);
    return record;
}

Verdict verifyRecord(const GameRecord& record) {
    Verdict v;
    const std::optional<GameModel> game = GameModel::replayed(record, v.error, v.move);
    if (!game) {
        // The failing index equals the number of moves played before it: a failure at index 3
        // means three were accepted. An unknown version sets no index and gives 0.
        v.moves = v.move.value_or(0);
        return v;
    }
    v.score = game->score();
    v.stage = game->stage();
    v.moves = record.moves.size();
    v.over = game->over();
    // Whether the game is over is reported but not compared, so a record of an unfinished game can
    // pass. On a mismatch no single move is to blame and v.move stays empty.
    if (v.score != record.score || v.stage != record.stage) {
        v.error = "the record claims score " + std::to_string(record.score) + " at stage " +
                  std::to_string(record.stage) + "; its moves give score " + std::to_string(v.score) +
                  " at stage " + std::to_string(v.stage);
        return v;
    }
    v.ok = true;
    return v;
}

std::string verdictJson(const Verdict& v) {
    std::string out;
    if (v.ok) {
        out = "{\"ok\":true,\"score\":" + std::to_string(v.score) + ",\"stage\":" + std::to_string(v.stage) +
              ",\"moves\":" + std::to_string(v.moves) + ",\"over\":" + (v.over ? "true" : "false") + "}";
        return out;
    }
    out = "{\"ok\":false,\"error\":";
    appendJsonString(out, v.error);
    out += ",\"move\":";
    // null stands for a failure that belongs to no single move, such as a wrong score claim.
    out += v.move ? std::to_string(*v.move) : "null";
    out += '}';
    return out;
}

}  // namespace zen::model
