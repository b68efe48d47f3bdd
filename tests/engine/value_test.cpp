// The dynamic value and its ordered table.
#include <gtest/gtest.h>

#include "engine/core/value.hpp"

using eng::Key;
using eng::Table;
using eng::Value;

TEST(Value, TablesAreSharedByReference) {
    auto t = Table::make();
    Value a(t);
    Value b = a;
    b.asTable()->set("x", 3);
    EXPECT_EQ(a["x"].asNumber(), 3);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == Value(Table::make()));
}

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

TEST(Value, LengthCountsTheListPart) {
    auto t = Table::list({1, 2, 3});
    EXPECT_EQ(t->length(), 3);
    t->set(Key(5), 5);
    EXPECT_EQ(t->length(), 3);
    t->push(4);
    EXPECT_EQ(t->length(), 5);
}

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
    EXPECT_TRUE(Value()["x"].isNil());
    EXPECT_FALSE(Value(false).truthy());
    EXPECT_TRUE(Value(0).truthy());
}
