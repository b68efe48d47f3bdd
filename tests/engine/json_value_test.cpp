// Values to and from JSON in the driver's convention.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/json_value.hpp"
#include "engine/core/value.hpp"

using eng::Key;
using eng::Table;
using eng::TablePtr;
using eng::Value;
using nlohmann::json;

namespace {

// For tables whose keys have to be spelled out: with holes, of mixed kinds, or filled out of
// order. Entries are set in the order given.
TablePtr tableOf(std::initializer_list<std::pair<Key, Value>> entries) {
    auto t = Table::make();
    for (const auto& [k, v] : entries) t->set(k, v);
    return t;
}

// The depth counts the lists around the number: nested(0) is plain 1 and nested(2) is [[1]].
Value nested(int depth) {
    Value v = 1;
    for (int i = 0; i < depth; ++i) v = Value(Table::list({v}));
    return v;
}

json nestedJson(int depth) {
    json j = 1;
    // json::array is spelled out because plain braces around a single json value can be taken as a
    // copy of it, which would add no level.
    for (int i = 0; i < depth; ++i) j = json::array({j});
    return j;
}

}  // namespace

TEST(JsonValue, WritesValuesInTheDriverConvention) {
    struct Case {
        const char* name;
        Value value;
        const char* expected;
    };
    // A table becomes an array when its keys run from 1 without a gap, whatever order they were
    // set in. With keys 1 and 3, with 11 and 12, or with a text key besides, it becomes an object
    // whose number keys are written as text. The empty table could be either and is written as an
    // object.
    const Case cases[] = {
        {"absent", Value(), "null"},
        {"boolean", Value(true), "true"},
        {"whole number", Value(3), "3"},
        {"negative whole", Value(-40), "-40"},
        {"negative zero", Value(-0.0), "0"},
        {"fraction", Value(2.5), "2.5"},
        {"large whole beyond 64 bits", Value(1e20), "1e+20"},
        {"text", Value("a\"b"), "\"a\\\"b\""},
        {"empty table", Value(Table::make()), "{}"},
        {"list", Value(Table::list({1, "x", true})), "[1,\"x\",true]"},
        {"list inserted out of order", Value(tableOf({{Key(2), "b"}, {Key(1), "a"}})), "[\"a\",\"b\"]"},
        {"keys with a hole", Value(tableOf({{Key(1), "a"}, {Key(3), "c"}})), "{\"1\":\"a\",\"3\":\"c\"}"},
        {"keys not from 1", Value(tableOf({{Key(11), 1}, {Key(12), 2}})), "{\"11\":1,\"12\":2}"},
        {"negative number key", Value(tableOf({{Key(-3), 1}})), "{\"-3\":1}"},
        {"list and a named field", Value(tableOf({{Key(1), 1}, {Key("n"), 2}})), "{\"1\":1,\"n\":2}"},
    };
    for (const Case& c : cases) EXPECT_EQ(eng::toJson(c.value).dump(), c.expected) << c.name;
}

TEST(JsonValue, ReadsCanonicalIntegerObjectKeysAsNumberKeys) {
    // A key becomes a number only if that number would be written back as the same text. So "11"
    // turns into 11, while "011", "-0" and "+1" stay text, as does the last key, which is one
    // above the largest 64-bit integer.
    auto v = eng::fromJson(json::parse(
        R"({"11":1,"-3":2,"0":3,"011":4,"-0":5,"1.0":6,"+1":7," 1":8,"x":9,
            "9223372036854775807":10,"-9223372036854775808":11,"9223372036854775808":12})"));
    const TablePtr& t = v.asTable();
    ASSERT_TRUE(t);
    struct Case {
        Key key;
        double value;
    };
    const Case cases[] = {
        {Key(11), 1},
        {Key(-3), 2},
        {Key(0), 3},
        {Key("011"), 4},
        {Key("-0"), 5},
        {Key("1.0"), 6},
        {Key("+1"), 7},
        {Key(" 1"), 8},
        {Key("x"), 9},
        {Key(std::numeric_limits<int64_t>::max()), 10},
        {Key(std::numeric_limits<int64_t>::min()), 11},
        {Key("9223372036854775808"), 12},
    };
    // Equal sizes show that look-alike keys such as "11" and "011", or "0" and "-0", did not fall
    // together into one entry.
    EXPECT_EQ(t->size(), std::size(cases));
    for (const Case& c : cases) EXPECT_EQ(t->get(c.key).asNumber(-1), c.value) << c.key.toString();
}

TEST(JsonValue, ArraysBecomeListsAndNullsLeaveHoles) {
    Value v = eng::fromJson(json::parse(R"([10, null, "x", [], {}])"));
    const TablePtr& t = v.asTable();
    ASSERT_TRUE(t);
    // The null uses up a position without making an entry: five elements give a size of 4, and "x"
    // is still found at 3.
    EXPECT_EQ(t->size(), 4u);
    EXPECT_EQ(t->at(1).asNumber(), 10);
    EXPECT_FALSE(t->has(Key(2)));
    EXPECT_EQ(t->at(3).asString(), "x");
    EXPECT_TRUE(t->at(4).isTable() && t->at(4).asTable()->empty());
    EXPECT_TRUE(t->at(5).isTable() && t->at(5).asTable()->empty());
    EXPECT_TRUE(eng::fromJson(json(nullptr)).isNil());
}

TEST(JsonValue, SavedBoardRecordRoundTripsAsListOfColumnObjects) {
    auto board = Table::make();
    for (int col = 1; col <= 10; ++col) {
        auto column = Table::make();
        // Rows start at 11, so a column's keys do not begin at 1 and it is written as an object,
        // while the board itself is filled by push and becomes an array.
        for (int row = 11; row <= 20; ++row) {
            // Leaves every third cell empty. In column 1, row 11 has the sum 12 and gets an empty
            // table; in column 2 the sum is 13, so the cell gets a record with type 22 % 5 + 1 =
            // 3. Both cells are looked at below.
            if ((col + row) % 3 == 0)
                column->set(Key(row), Table::make());
            else
                column->set(Key(row), Table::record({{"row", row}, {"col", col}, {"type", (col * row) % 5 + 1}}));
        }
        board->push(column);
    }
    json j = eng::toJson(Value(board));
    // Stops the test if the board is not an array, since the lines below index into it by
    // position.
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), 10u);
    EXPECT_TRUE(j[0].is_object());
    EXPECT_TRUE(j[0].contains("11"));
    EXPECT_TRUE(j[0].contains("20"));
    EXPECT_TRUE(j[0]["11"].empty());
    EXPECT_EQ(j[1]["11"]["type"], 3);
    // The ordered form also keeps each cell's field order, so the board comes back equal.
    auto ordered = nlohmann::ordered_json::parse(eng::toOrderedJson(Value(board)).dump());
    EXPECT_TRUE(eng::deepEqual(eng::fromJson(ordered), Value(board)));
}

TEST(JsonValue, OrderedFormKeepsInsertionOrder) {
    Value v(Table::record({{"zeta", 1}, {"alpha", 2}, {"mid", Table::record({{"b", 1}, {"a", 2}})}}));
    nlohmann::ordered_json j = eng::toOrderedJson(v);
    EXPECT_EQ(j.dump(), R"({"zeta":1,"alpha":2,"mid":{"b":1,"a":2}})");
    EXPECT_TRUE(eng::deepEqual(eng::fromJson(nlohmann::ordered_json::parse(j.dump())), v));
    // The plain form sorts object keys; the content is the same.
    EXPECT_EQ(eng::toJson(v).dump(), R"({"alpha":2,"mid":{"a":2,"b":1},"zeta":1})");
}

TEST(JsonValue, ValuesWithoutJsonFormAreRefusedClearly) {
    auto self = Table::make();
    // A walk through this table would never end, so the depth limit is what catches it, with the
    // same message as for a list that is simply too deep.
    self->set("me", self);
    struct Case {
        const char* name;
        Value value;
        const char* message;
    };
    // The last case is refused because 11 and "11" are two keys in a table but would be one member
    // name in a JSON object, so one of the values would be lost.
    const Case cases[] = {
        {"nan", Value(std::nan("")), "not finite"},
        {"infinity", Value(Table::list({std::numeric_limits<double>::infinity()})), "not finite"},
        {"invalid UTF-8", Value(Table::record({{"t", "\xff"}})), "UTF-8"},
        {"table containing itself", Value(self), "nested deeper than 512"},
        {"too deep", nested(eng::kMaxJsonDepth + 1), "nested deeper than 512"},
        {"number key clashing with text key", Value(tableOf({{Key(11), 1}, {Key("11"), 2}})), "\"11\""},
    };
    for (const Case& c : cases) {
        try {
            eng::toJson(c.value);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const eng::JsonValueError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
    self->clear();  // break the cycle
    // The limit itself is still accepted; the case above with one level more is not.
    EXPECT_NO_THROW(eng::toJson(nested(eng::kMaxJsonDepth)));
}

TEST(JsonValue, JsonTooDeepOrBinaryIsRefused) {
    EXPECT_NO_THROW(eng::fromJson(nestedJson(eng::kMaxJsonDepth)));
    EXPECT_THROW(eng::fromJson(nestedJson(eng::kMaxJsonDepth + 1)), eng::JsonValueError);
    // JSON text has no form for binary data, so such a value cannot come from parsing text and is
    // built directly.
    EXPECT_THROW(eng::fromJson(json::binary({1, 2})), eng::JsonValueError);
    EXPECT_TRUE(eng::deepEqual(eng::fromJson(nestedJson(20)), nested(20)));
}

TEST(JsonValue, NumbersReadFromEveryJsonNumberKind) {
    // This is the largest unsigned 64-bit integer, which a signed one cannot hold. A double cannot
    // hold it exactly either, but both sides round to the same value, 2 to the power of 64.
    EXPECT_EQ(eng::fromJson(json::parse("18446744073709551615")).asNumber(), 18446744073709551615.0);
    EXPECT_EQ(eng::fromJson(json::parse("-7")).asNumber(), -7);
    EXPECT_EQ(eng::fromJson(json::parse("0.1")).asNumber(), 0.1);
    EXPECT_EQ(eng::fromJson(eng::toJson(Value(0.1))).asNumber(), 0.1);
    // 2 to the power of 53 plus 1 lies between two doubles, so the literal is already rounded down
    // to ...992 before a Value is made from it. The result is still written as a whole number,
    // without a fraction or exponent.
    EXPECT_EQ(eng::toJson(Value(9007199254740993.0)).dump(), "9007199254740992");
}

TEST(JsonValue, CanonicalIntegerKeys) {
    struct Case {
        const char* text;
        std::optional<int64_t> expected;
    };
    // Each integer has exactly one accepted spelling, so signs, zeros or fractions that add
    // nothing are refused. Both ends of the 64-bit range pass, and the numbers one step beyond
    // them give no key instead of wrapping round.
    const Case cases[] = {
        {"0", 0},
        {"7", 7},
        {"-3", -3},
        {"20", 20},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"-0", std::nullopt},
        {"00", std::nullopt},
        {"011", std::nullopt},
        {"+1", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"12a", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(eng::canonicalIntegerKey(c.text), c.expected) << '"' << c.text << '"';
}

TEST(JsonValue, Utf8Validation) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The case with a NUL passes its length, because a string built from the bare literal would
    // end before that character and test only "a".
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"\xc3\xa9", true},              // é
        {"\xe2\x82\xac", true},          // €
        {"\xf0\x9f\x98\x80", true},      // U+1F600
        {"\xf4\x8f\xbf\xbf", true},      // U+10FFFF
        {std::string("a\0b", 3), true},  // NUL is a character
        {"\xff", false},
        {"\x80", false},
        {"\xc3", false},              // cut short
        {"\xe2\x82", false},          // cut short
        {"\xc0\xaf", false},          // overlong
        {"\xe0\x80\xaf", false},      // overlong
        {"\xf0\x80\x80\xaf", false},  // overlong
        {"\xed\xa0\x80", false},      // surrogate
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"\xc3\x28", false},          // bad continuation
    };
    // PrintToString escapes the bytes, so a failure message stays readable even for text that is
    // not valid UTF-8.
    for (const Case& c : cases) EXPECT_EQ(eng::isValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(JsonValue, LongListsEncodeAsArrays) {
    // bench/ fits the encoding time of such lists to their length (it must be linear).
    constexpr int64_t kCount = 100000;
    auto list = Table::make();
    // Table positions count from 1 and JSON positions from 0, but the values pushed are 0 to
    // 99999, so the first element is 0 and the last is kCount - 1.
    for (int64_t i = 0; i < kCount; ++i) list->push(static_cast<double>(i));
    const json j = eng::toJson(Value(list));
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), static_cast<size_t>(kCount));
    EXPECT_EQ(j.front(), 0);
    EXPECT_EQ(j.back(), kCount - 1);
}
