// The bounded stack of saved moves.
#include <gtest/gtest.h>

#include "libs/math/Stack.hpp"

using eng::Value;

TEST(Stack, KeepsTheNewestItemsWithinItsBound) {
    struct Case { int64_t size; int pushes; int64_t count; double first; };
    for (const Case& c : {Case{2, 3, 2, 2}, Case{10, 3, 3, 1}, Case{-1, 25, 25, 1}, Case{1, 4, 1, 4}}) {
        zen::Stack s(c.size);
        for (int i = 1; i <= c.pushes; ++i) s.add(i);
        EXPECT_EQ(s.getNumOfItems(), c.count) << "size " << c.size;
        EXPECT_EQ(s.getItemAt(1).asNumber(), c.first) << "size " << c.size;
        EXPECT_EQ(s.getLastItem().asNumber(), c.pushes);
    }
}

TEST(Stack, OutOfRangePositionsAreAbsent) {
    zen::Stack s(2);
    EXPECT_TRUE(s.getLastItem().isNil());
    s.add(1);
    EXPECT_TRUE(s.getItemAt(0).isNil());
    EXPECT_TRUE(s.getItemAt(2).isNil());
}

TEST(Stack, ContinuesOnTheGivenRecordAndResetsRedos) {
    auto data = eng::Table::record({{"undos", eng::Table::list({10})},
                                    {"redos", eng::Table::list({99})}});
    zen::Stack s(2, Value(data));
    s.add(20);
    EXPECT_EQ(s.getData(), data);
    EXPECT_EQ(data->get("undos").asTable()->length(), 2);
    EXPECT_EQ(data->get("redos").asTable()->length(), 0);
}
