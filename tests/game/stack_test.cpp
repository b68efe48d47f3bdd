// The bounded stack of saved moves.
#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "libs/math/Stack.hpp"

using eng::Value;

TEST(Stack, KeepsTheNewestItemsWithinItsBound) {
    struct Case { int64_t size; int pushes; int64_t count; double first; };
    // Traced: a bound of 2 with moves 1, 2, 3 drops the 1, so two items remain and position 1
    // holds 2. A bound of 1 leaves only the 4, and -1 means no bound, so all 25 stay.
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
    // Positions count from 1, so 0 lies below the first item. Position 2 is within the bound of 2
    // but past the single item held, and must also give nil.
    EXPECT_TRUE(s.getItemAt(0).isNil());
    EXPECT_TRUE(s.getItemAt(2).isNil());
}

TEST(Stack, ContinuesOnTheGivenRecordAndResetsRedos) {
    auto data = eng::Table::record({{"undos", eng::Table::list({10})},
                                    {"redos", eng::Table::list({99})}});
    zen::Stack s(2, Value(data));
    s.add(20);
    // The stack works on the caller's table, not on a copy: the checks below read through `data`
    // and must see the 20 added after the 10 and the old redo 99 gone.
    EXPECT_EQ(s.getData(), data);
    EXPECT_EQ(data->get("undos").asTable()->length(), 2);
    EXPECT_EQ(data->get("redos").asTable()->length(), 0);
}

TEST(Stack, AnOversizedRecordIsCutToItsBoundWhenRead) {
    struct Case {
        const char* what;
        int64_t size;
        int undos;
        bool extraKey, redo;
        int64_t count;
        bool logged;
    };
    const Case cases[] = {
        {"within the bound", 2, 2, false, false, 2, false},
        {"a hundred thousand moves", 2, 100000, false, false, 2, true},
        {"one too many", 2, 3, false, false, 2, true},
        {"moves under other keys", 2, 1, true, false, 1, true},
        {"a redo", 2, 1, false, true, 1, true},
        {"no bound keeps every move", -1, 500, false, false, 500, false},
    };
    for (const Case& c : cases) {
        auto undos = eng::Table::make();
        for (int i = 1; i <= c.undos; ++i) undos->push(i);
        if (c.extraKey) undos->set("padding", std::string(1000, 'x'));
        auto redos = c.redo ? eng::Table::list({7}) : eng::Table::make();
        auto data = eng::Table::record({{"undos", undos}, {"redos", redos}});
        int lines = 0;
        // Counts messages of level Warn or above. The sink holds `lines` by reference, so it must
        // be reset before this pass of the loop ends; set and reset right around the constructor,
        // it counts only what reading the record logs.
        eng::log::setSink([&](eng::log::Level level, std::string_view) { lines += level >= eng::log::Level::Warn; });
        zen::Stack s(c.size, Value(data));
        eng::log::resetSink();
        // Fetched again from `data` rather than taken from `undos`, so the check holds whether the
        // stack trims the list in place or puts a new one into the record.
        const eng::TablePtr kept = data->get("undos").asTable();
        EXPECT_EQ(s.getNumOfItems(), c.count) << c.what;
        EXPECT_EQ(static_cast<int64_t>(kept->size()), c.count) << c.what;
        EXPECT_TRUE(data->get("redos").asTable()->empty()) << c.what;
        // The newest moves are kept, in order.
        EXPECT_EQ(s.getLastItem().asNumber(), c.undos) << c.what;
        // With 100000 moves and a bound of 2 the oldest one kept is 100000 - 2 + 1 = 99999.
        EXPECT_EQ(s.getItemAt(1).asNumber(), c.undos - c.count + 1) << c.what;
        // One warning per record, however many moves were cut.
        EXPECT_EQ(lines, c.logged ? 1 : 0) << c.what;
    }
}
