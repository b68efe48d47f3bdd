// The dynamic value and its ordered table.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

#include "engine/core/value.hpp"

using eng::Key;
using eng::Table;
using eng::Value;

// Copying a Value that holds a table copies the reference, so an entry written through b is read
// back through a. Operator == on tables asks whether both refer to the same table.
TEST(Value, TablesAreSharedByReference) {
    auto t = Table::make();
    Value a(t);
    const Value b = a;  // NOLINT(performance-unnecessary-copy-initialization): the copy is what is tested
    // b is const, yet the table behind it can be changed: constness covers the handle, not the
    // contents.
    b.asTable()->set("x", 3);
    EXPECT_EQ(a["x"].asNumber(), 3);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == Value(Table::make()));
}

// Key(11) and "11" are two entries, hence a size of 3 with "a". Erasing Key(11) closes the gap in
// entries(), so "11" moves from index 1 to 0.
TEST(Value, NumberAndTextKeysAreDistinctAndKeepInsertionOrder) {
    auto t = Table::make();
    t->set(Key(11), "eleven");
    t->set("11", "text");
    t->set("a", true);
    ASSERT_EQ(t->size(), 3u);
    EXPECT_EQ(t->get(Key(11)).asString(), "eleven");
    EXPECT_EQ(t->get("11").asString(), "text");
    EXPECT_EQ(t->entries()[2].first.string(), "a");
    t->erase(Key(11));
    EXPECT_EQ(t->entries()[0].first.string(), "11");
    EXPECT_FALSE(t->has(Key(11)));
}

// The list part is the unbroken run of number keys from 1. With keys 1, 2, 3 and 5 the length is
// 3; push(4) then writes key 4, which joins 5 to the run and makes the length 5.
TEST(Value, LengthCountsTheListPart) {
    auto t = Table::list({1, 2, 3});
    EXPECT_EQ(t->length(), 3);
    t->set(Key(5), 5);
    EXPECT_EQ(t->length(), 3);
    t->push(4);
    EXPECT_EQ(t->length(), 5);
}

// Refilling after a cut shows both directions: four pushes give 4, erasing key 2 leaves a run of
// 1, and setting key 2 again reconnects 3 and 4, so the length returns to 4.
TEST(Value, LengthFollowsEveryChange) {
    struct Case {
        const char* what;
        std::function<void(Table&)> change;
        int64_t length;
    };
    const Case cases[] = {
        {"empty", [](Table&) {}, 0},
        {"pushes", [](Table& t) { for (int i = 0; i < 4; ++i) t.push(i); }, 4},
        {"a gap first", [](Table& t) { t.set(Key(2), 2); }, 0},
        {"filling a gap joins what lies beyond",
         [](Table& t) { t.set(Key(3), 3); t.set(Key(2), 2); t.set(Key(1), 1); }, 3},
        {"text keys do not count", [](Table& t) { t.set("1", 1); t.set(Key(1), 1); }, 1},
        {"zero and negative keys do not count", [](Table& t) { t.set(Key(0), 0); t.set(Key(-1), 0); }, 0},
        {"erasing inside cuts the list",
         [](Table& t) { for (int i = 0; i < 5; ++i) t.push(i); t.erase(Key(3)); }, 2},
        {"erasing the end", [](Table& t) { for (int i = 0; i < 5; ++i) t.push(i); t.erase(Key(5)); }, 4},
        {"erasing beyond the list", [](Table& t) { t.push(1); t.set(Key(7), 7); t.erase(Key(7)); }, 1},
        {"erasing a missing key", [](Table& t) { t.push(1); t.erase(Key(1)); t.erase(Key(1)); }, 0},
        {"setting absent erases", [](Table& t) { t.push(1); t.push(2); t.set(Key(1), Value()); }, 0},
        {"overwriting keeps it", [](Table& t) { t.push(1); t.push(2); t.set(Key(2), "b"); }, 2},
        {"clear", [](Table& t) { t.push(1); t.clear(); t.set(Key(2), 2); }, 0},
        {"refilled after a cut",
         [](Table& t) { for (int i = 0; i < 4; ++i) t.push(i); t.erase(Key(2)); t.set(Key(2), 2); }, 4},
    };
    for (const Case& c : cases) {
        Table t;
        c.change(t);
        EXPECT_EQ(t.length(), c.length) << c.what;
        // Agrees with a count made from scratch.
        int64_t n = 0;
        while (t.has(Key(n + 1))) ++n;
        // The scan stops at the first missing key. After five pushes and erase(Key(3)) it finds 1
        // and 2, although 4 and 5 are still stored.
        EXPECT_EQ(n, c.length) << c.what;
        // This copies the Table itself, not a Value referring to it, so the copy must report the
        // right length on its own.
        Table copy = t;
        EXPECT_EQ(copy.length(), c.length) << c.what;
    }
}

TEST(Value, WholeNumberReadsOnlyInRange) {
    struct Case {
        Value v;
        // Both bounds are inclusive: with 0 and 10, the values 0 and 10 are read while -1 and 11
        // are not.
        int64_t lo, hi;
        std::optional<int64_t> got;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // INT64_MAX has no exact double and rounds up to 2^63, so a plain comparison against it as a
    // double would let 2^63 through to an overflowing cast. -2^63 is exact and must be accepted.
    const Case cases[] = {
        {5, 0, 10, 5},
        {0, 0, 10, 0},
        {10, 0, 10, 10},
        {11, 0, 10, std::nullopt},
        {-1, 0, 10, std::nullopt},
        {2.5, 0, 10, std::nullopt},
        {1e300, 0, INT64_MAX, std::nullopt},
        {-1e300, INT64_MIN, 0, std::nullopt},
        {9223372036854775808.0, 0, INT64_MAX, std::nullopt},  // 2^63: one past the largest int64
        {-9223372036854775808.0, INT64_MIN, 0, INT64_MIN},
        {inf, 0, INT64_MAX, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), INT64_MIN, INT64_MAX, std::nullopt},
        {"5", 0, 10, std::nullopt},
        {Value(), 0, 10, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.v.wholeNumberIn(c.lo, c.hi), c.got) << c.v.debugString();
}

// Fractions round down, so -2.5 gives -3 and not -2. Infinity does not saturate like 1e300 but
// gives the fallback, here 7.
TEST(Value, AsIntSaturatesBeyondSixtyFourBits) {
    const struct {
        double d;
        int64_t got;
    } cases[] = {
        {1e300, INT64_MAX},
        {9223372036854775808.0, INT64_MAX},
        {-1e300, INT64_MIN},
        {-9223372036854775808.0, INT64_MIN},
        {-2.5, -3},
        {std::numeric_limits<double>::infinity(), 7},
    };
    for (const auto& c : cases) EXPECT_EQ(Value(c.d).asInt(7), c.got) << c.d;
}

// The nested lists are separate tables with equal contents, so a match needs recursion. c holds
// the same pairs with y first, and that alone makes it unequal.
TEST(Value, DeepEqualComparesStructureAndOrder) {
    Value a(Table::record({{"x", 1}, {"y", Table::list({true, "s"})}}));
    Value b(Table::record({{"x", 1}, {"y", Table::list({true, "s"})}}));
    Value c(Table::record({{"y", Table::list({true, "s"})}, {"x", 1}}));
    EXPECT_TRUE(eng::deepEqual(a, b));
    EXPECT_FALSE(eng::deepEqual(a, c));
    EXPECT_FALSE(a == b);
}

TEST(Value, WrongKindReadsGiveFallbacks) {
    Value s("text");
    EXPECT_EQ(s.asNumber(7), 7);
    EXPECT_EQ(Value(2.9).asInt(), 2);
    EXPECT_EQ(Value().asString(), "");
    // Indexing nil gives nil instead of failing, so a lookup on an absent table needs no check
    // first.
    EXPECT_TRUE(Value()["x"].isNil());
    EXPECT_FALSE(Value(false).truthy());
    // Zero counts as true, so truthy() cannot replace a test for nonzero.
    EXPECT_TRUE(Value(0).truthy());
}
