// A game's record: its canonical JSON, the strict reading of hostile text, and the replay
// that verifies a claimed result or names the first move that is not legal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/GameModel.hpp"
#include "model/Record.hpp"
#include "model/Rules.hpp"
#include "model_play.hpp"

using zen::Cell;
using zen::model::decodeRecord;
using zen::model::encodeRecord;
using zen::model::GameModel;
using zen::model::GameRecord;
using zen::model::verdictJson;
using zen::model::verifyRecord;

namespace {

// A finished game of the largest-group policy.
GameRecord playedRecord(uint64_t seed) {
    // With no move limit the play runs to the game's end, so the record carries a final score and
    // stage. The case that appends one more move and expects it to fall after the end depends on
    // this.
    GameModel game(seed);
    model_play::play(game);
    return game.record();
}

// The text is compared byte for byte, so the order of the keys, the lack of spaces and the quotes
// around the seed are all part of the format. The score and stage do not follow from these three
// moves: the encoder writes the claims it is given and replays nothing.
TEST(RecordCodec, CanonicalBytes) {
    GameRecord r;
    // This is 2^64 - 1, the largest seed. As a bare JSON number it would be rounded by any reader
    // that keeps numbers as doubles; as a string every digit survives.
    r.seed = 18446744073709551615ULL;
    r.moves = {{5, 20}, {10, 11}, {1, 18}};
    r.score = 12345;
    r.stage = 4;
    EXPECT_EQ(encodeRecord(r),
              R"({"version":1,"seed":"18446744073709551615","moves":[[5,20],[10,11],[1,18]],"score":12345,"stage":4})");
    // Stages count from 1, so a default record already lies within the range the decoder accepts,
    // although it holds no move.
    EXPECT_EQ(encodeRecord(GameRecord{}), R"({"version":1,"seed":"0","moves":[],"score":0,"stage":1})");
}

// Layout and key order are free on reading but fixed on writing, so decoding and encoding again
// brings any accepted text to the canonical form.
TEST(RecordCodec, RoundTripAndAnyLayoutReadsToTheSameRecord) {
    const GameRecord played = playedRecord(5);
    // A game without moves would let the round trip pass without testing the list of moves.
    ASSERT_FALSE(played.moves.empty());
    std::string error;
    const auto back = decodeRecord(encodeRecord(played), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, played);
    EXPECT_EQ(encodeRecord(*back), encodeRecord(played));

    // The keys stand in another order, and all four JSON blanks occur: space, tab, line feed and
    // carriage return. Blanks after the closing brace are accepted too, while any other trailing
    // text is refused below.
    const char* spaced = " {\n \"stage\" : 2 , \"moves\" : [ [ 1 , 20 ] ,[2,19] ], \"score\":40,\t\"seed\":\"7\",\"version\":1 }\r\n";
    const auto read = decodeRecord(spaced, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(encodeRecord(*read), R"({"version":1,"seed":"7","moves":[[1,20],[2,19]],"score":40,"stage":2})");
    // Capacity is checked rather than size, because a vector that grows by appending may keep
    // spare room.
    EXPECT_EQ(read->moves.capacity(), 2u) << "the moves take exactly their own room";
}

TEST(RecordCodec, RefusesDamagedAndHostileText) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // a part of the error text
    };
    // Most cases make one change to this record, so the error can only come from that change. It
    // must stay acceptable to the decoder apart from the change, and keep the fragments that the
    // cases replace.
    const std::string good = R"({"version":1,"seed":"7","moves":[[1,20]],"score":20,"stage":1})";
    // A visible board has 10 x 10 = 100 cells and a legal move removes at least two blocks, so one
    // stage takes at most 50 moves. 51 moves with stage 1 is the first count that cannot be true.
    // The comma goes before each move but the first.
    const std::string fiftyOne = [] {
        std::string m;
        for (int i = 0; i < 51; ++i) m += std::string(i ? "," : "") + "[1,20]";
        return R"({"version":1,"seed":"7","moves":[)" + m + R"(],"score":0,"stage":1})";
    }();
    // Only the first occurrence is replaced. A fragment that is not in the good record makes find
    // return npos, and replace then throws, so a mistyped case cannot pass unnoticed.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // The limits are tried one step outside: seed 2^64, stage 1000001, columns 0 and 11, rows 10
    // and 21. A seed of 21 digits is refused for its length, since 2^64 - 1 has 20, and one of 20
    // digits for its value. In the control character case the tab is a real byte inside a key,
    // which JSON forbids.
    const std::vector<Case> cases = {
        {"empty input", "", "ends early"},
        {"not an object", "[1,2]", "JSON object"},
        {"empty object", "{}", "empty"},
        {"truncated", good.substr(0, good.size() - 5), "ends"},
        {"text after", good + "x", "text after"},
        {"two records", good + good, "text after"},
        {"version 2", with(R"("version":1)", R"("version":2)"), "version 2 is not known"},
        {"version as text", with(R"("version":1)", R"("version":"1")"), "whole number"},
        {"version 1.0", with(R"("version":1)", R"("version":1.0)"), "whole number"},
        {"seed as a number", with(R"("seed":"7")", R"("seed":7)"), "decimal string"},
        {"seed with a leading zero", with(R"("seed":"7")", R"("seed":"07")"), "leading zero"},
        {"seed above 2^64 - 1", with(R"("seed":"7")", R"("seed":"18446744073709551616")"), "above"},
        {"seed too long", with(R"("seed":"7")", R"("seed":"123456789012345678901")"), "too long"},
        {"seed negative", with(R"("seed":"7")", R"("seed":"-7")"), "decimal digits"},
        {"seed empty", with(R"("seed":"7")", R"("seed":"")"), "empty"},
        {"seed with an escape", with(R"("seed":"7")", R"("seed":"\u0037")"), "escapes"},
        {"negative score", with(R"("score":20)", R"("score":-20)"), "within 0"},
        {"score with a fraction", with(R"("score":20)", R"("score":20.5)"), "whole number"},
        {"score with an exponent", with(R"("score":20)", R"("score":2e1)"), "whole number"},
        {"score too large", with(R"("score":20)", R"("score":99999999999999999999999)"), "within"},
        {"score with a leading zero", with(R"("score":20)", R"("score":020)"), "leading zero"},
        {"stage 0", with(R"("stage":1)", R"("stage":0)"), "within 1"},
        {"stage above the last", with(R"("stage":1)", R"("stage":1000001)"), "within 1"},
        {"column 0", with("[1,20]", "[0,20]"), "move 0: its column"},
        {"column 11", with("[1,20]", "[11,20]"), "move 0: its column"},
        {"hidden row", with("[1,20]", "[1,10]"), "move 0: its row"},
        {"row 21", with("[1,20]", "[1,21]"), "move 0: its row"},
        {"a move of three numbers", with("[1,20]", "[1,20,3]"), "']' after"},
        {"a move of one number", with("[1,20]", "[1]"), "','"},
        {"a move as an object", with("[1,20]", R"({"col":1})"), "[col, row]"},
        {"moves not a list", with("[[1,20]]", "5"), "list"},
        {"duplicate key", with(R"("score":20)", R"("score":20,"score":20)"), "duplicate key \"score\""},
        {"unknown key", with(R"("score":20)", R"("score":20,"extra":1)"), "unknown key"},
        {"missing key", R"({"version":1,"seed":"7","moves":[],"score":0})", "missing \"stage\""},
        {"a control character", with(R"("seed")", "\"se\ted\""), "character"},
        {"more moves than a stage takes", fiftyOne, "more moves (51) than 1 stages"},
        {"larger than a record may be", std::string(zen::model::kMaxRecordBytes + 1, ' '), "larger than"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case keeps the text of an earlier failure from satisfying the
        // search below.
        std::string error;
        EXPECT_FALSE(decodeRecord(c.text, error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
    // Every cut of a good record is refused.
    for (size_t n = 0; n < good.size(); ++n) {
        // The length runs from 0 to one less than the full text, so even the longest cut lacks the
        // closing brace.
        std::string error;
        EXPECT_FALSE(decodeRecord(good.substr(0, n), error)) << "cut at " << n;
    }
}

TEST(RecordVerify, APlayedGameVerifiesWithItsResult) {
    for (uint64_t seed : {1u, 2u, 3u, 20261231u}) {
        GameModel game(seed);
        model_play::play(game);
        // The verifier has only the seed, the moves and the claims. Reaching the same score, stage
        // and move count shows that its replay and the live game apply the same rules.
        const auto v = verifyRecord(game.record());
        EXPECT_TRUE(v.ok) << v.error;
        EXPECT_EQ(v.score, game.score());
        EXPECT_EQ(v.stage, game.stage());
        EXPECT_EQ(v.moves, game.record().moves.size());
        EXPECT_TRUE(v.over);
        // The move index is filled only when a certain move is illegal, so a verified record
        // leaves it empty.
        EXPECT_FALSE(v.move);
    }
    // A game in progress verifies too, not over.
    GameModel running(9);
    // The limit of five moves leaves the game unfinished. A game of this seed that ended by then
    // would fail the check on the end below.
    model_play::play(running, 5);
    const auto v = verifyRecord(running.record());
    EXPECT_TRUE(v.ok) << v.error;
    EXPECT_FALSE(v.over);
    EXPECT_EQ(v.moves, 5u);
}

TEST(RecordVerify, NamesTheFirstIllegalMoveOrTheWrongClaim) {
    const GameRecord played = playedRecord(11);
    // Move 1 gets replaced in two cases, so a legal move 0 must come before it; the third keeps it
    // from being the game's last.
    ASSERT_GE(played.moves.size(), 3u);

    // Cells to break the game with, found on its own boards.
    GameModel game(11);
    // After move 0 the board is the one on which move 1 is played. A bad cell found here therefore
    // makes the replay fail at index 1 exactly.
    game.apply(played.moves[0]);
    std::optional<Cell> empty, lone;
    for (int col = 1; col <= 10 && !empty; ++col)
        if (game.board().typeAt(col, 11) == 0) empty = Cell{col, 11};
    // Hidden blocks are passed over because a record may only name visible rows. A group of size 1
    // has no matching neighbour, so tapping it is not a move.
    for (const auto& b : game.board().blocks())
        if (zen::GridModel::isVisible(b.col, b.row) && game.board().findGroup(b.col, b.row).size() == 1) {
            lone = Cell{b.col, b.row};
            break;
        }
    // Both cells are dereferenced in the cases, so a board that lacks either must stop the test
    // here.
    ASSERT_TRUE(empty && lone);

    struct Case {
        const char* name;
        GameRecord record;
        // The index of the refused move, counted from 0, or empty when the moves are not what is
        // wrong.
        std::optional<size_t> move;
        const char* error;
    };
    // Each edit works on its own copy of the played record, so the cases do not add up.
    auto changed = [&](auto edit) {
        GameRecord r = played;
        edit(r);
        return r;
    };
    // A record of n moves has indices 0 to n - 1, so the appended move is reported at n, which is
    // the old size. A wrong score, stage or version belongs to no move and leaves the index empty.
    const std::vector<Case> cases = {
        {"tap on an empty cell", changed([&](GameRecord& r) { r.moves[1] = *empty; }), 1, "taps an empty cell"},
        {"tap on a lone block", changed([&](GameRecord& r) { r.moves[1] = *lone; }), 1, "taps a lone block"},
        {"move after the game's end", changed([&](GameRecord& r) { r.moves.push_back(r.moves.back()); }),
         played.moves.size(), "after the game's end"},
        {"a higher score claimed", changed([](GameRecord& r) { r.score += 5; }), std::nullopt, "claims score"},
        {"another stage claimed", changed([](GameRecord& r) { r.stage += 1; }), std::nullopt, "claims score"},
        {"version 2", changed([](GameRecord& r) { r.version = 2; }), std::nullopt, "version 2"},
    };
    for (const Case& c : cases) {
        const auto v = verifyRecord(c.record);
        EXPECT_FALSE(v.ok) << c.name;
        EXPECT_EQ(v.move, c.move) << c.name;
        EXPECT_NE(v.error.find(c.error), std::string::npos) << c.name << ": " << v.error;
        EXPECT_NE(verdictJson(v).find(R"("ok":false)"), std::string::npos) << c.name;
    }
    // The same moves on another seed's boards are not that game.
    EXPECT_FALSE(verifyRecord(changed([](GameRecord& r) { r.seed += 1; })).ok);
}

// A verdict has two shapes: success carries the result, failure carries the error and the move.
// The fields of the other shape are left out.
TEST(RecordVerify, VerdictLines) {
    zen::model::Verdict ok;
    ok.ok = true;
    ok.score = 4520;
    ok.stage = 2;
    ok.moves = 31;
    ok.over = true;
    EXPECT_EQ(verdictJson(ok), R"({"ok":true,"score":4520,"stage":2,"moves":31,"over":true})");
    zen::model::Verdict bad;
    // The quotes and the line feed must come out escaped, or the verdict would be neither valid
    // JSON nor a single line.
    bad.error = "move 3 [1,20] taps a \"lone\" block\n";
    bad.move = 3;
    EXPECT_EQ(verdictJson(bad), R"({"ok":false,"error":"move 3 [1,20] taps a \"lone\" block\u000a","move":3})");
    bad.move.reset();
    // The last 12 characters are compared, the exact length of the expected ending. The key stays
    // with the value null when no move is to blame.
    EXPECT_EQ(verdictJson(bad).substr(verdictJson(bad).size() - 12), R"("move":null})");
}

// Verdict errors and the server's board names are written by this one function.
TEST(RecordVerify, JsonStringsEscapeWhatJsonAsks) {
    struct Case {
        std::string text;
        std::string json;
    };
    // JSON asks for an escape for the quote, the backslash and every byte below 0x20. The third
    // text is built with its length of 7, because the zero byte would otherwise end it after the
    // first letter.
    const Case cases[] = {
        {"", R"("")"},
        {"Ada", R"("Ada")"},
        {"B\"o\\", R"("B\"o\\")"},
        {std::string("a\0b\x01\t\n\x1f", 7), R"("a\u0000b\u0001\u0009\u000a\u001f")"},
        {" /\x7f", "\" /\x7f\""},  // space, solidus and DEL need no escape
        {"\xc3\xa9\xe2\x98\x85 <\xf0\x9f\x8e\xb2>", "\"\xc3\xa9\xe2\x98\x85 <\xf0\x9f\x8e\xb2>\""},  // UTF-8 as it is
    };
    for (const Case& c : cases) {
        // The text begins with a bracket to show that the function appends and keeps what is
        // already there.
        std::string out = "[";
        zen::model::appendJsonString(out, c.text);
        EXPECT_EQ(out, "[" + c.json) << c.json;
    }
}

}  // namespace
