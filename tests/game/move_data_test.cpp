// The saved game: the bounded stack of saved moves, its stored form and what a start reads.
#include <gtest/gtest.h>

#include "flow_fixtures.hpp"
#include "libs/MoveData.hpp"

using eng::Table;
using eng::Value;
using zen::MoveData;

namespace {

class MoveDataTest : public zen::testing::StoreTest {
protected:
    /// A saved move whose board is tagged with `n` (1..5, the type of its one block), so
    /// moves can be told apart.
    static zen::SavedMove move(int n) {
        zen::BoardRecord board;
        board.setType(1, 20, n);
        return MoveData::makeItem(board, n * 10, 1);
    }
    static int tagOf(const std::optional<zen::SavedMoveRead>& item) {
        return item && item->board ? item->board->typeAt(1, 20) : -1;
    }
    static int tagOf(const Value& stored) { return tagOf(zen::decodeSavedMove(stored)); }
    /// Tags of the saved moves in a stored value, oldest first.
    static std::vector<int> tags(const Value& stored) {
        std::vector<int> out;
        if (const eng::TablePtr undos = stored["undos"].asTable())
            for (int64_t i = 1; i <= undos->length(); ++i) out.push_back(tagOf(undos->at(i)));
        return out;
    }
};

}  // namespace

TEST_F(MoveDataTest, DefaultsAndTheGamesBound) {
    MoveData plain(Table::make());
    EXPECT_EQ(plain.name, "MoveData");
    EXPECT_EQ(plain.size, 10);
    MoveData game(Table::record({{"name", "MoveData"}, {"size", 2}}));
    EXPECT_EQ(game.size, 2);
    for (int n = 1; n <= 4; ++n) game.addStackItem(move(n));
    EXPECT_EQ(game.move_stack.getNumOfItems(), 2);
    EXPECT_EQ(tagOf(game.getLastItem()), 4);
    EXPECT_EQ(tagOf(game.move_stack.getItemAt(1)), 3);
}

TEST_F(MoveDataTest, StoredValuesWithoutASavedMoveGiveAnEmptyStack) {
    const Value cases[] = {
        Value(),                                                      // never stored
        Value(Table::make()),                                         // the record of a clear
        Value(Table::record({{"undos", Table::make()}, {"redos", Table::make()}})),
        Value(Table::record({{"undos", "not a list"}})),
        Value(42),
    };
    for (const Value& stored : cases) {
        if (!stored.isNil()) store().set("MoveData", stored);
        MoveData data("MoveData", 2);
        EXPECT_FALSE(data.getLastItem()) << stored.debugString();
        EXPECT_EQ(data.move_stack.getNumOfItems(), 0) << stored.debugString();
        // The empty stack is a fresh record, not the stored value.
        data.addStackItem(move(1));
        EXPECT_NE(Value(data.move_stack.getData()), store().get("MoveData")) << stored.debugString();
    }
}

TEST_F(MoveDataTest, PushesStayInMemoryUntilSaved) {
    MoveData first("MoveData", 2);
    first.addStackItem(move(1));
    first.save();
    EXPECT_EQ(tags(persisted("MoveData")), (std::vector<int>{1}));
    EXPECT_EQ(persisted("MoveData")["redos"].asTable()->size(), 0u);

    // A later start continues on the stored record itself.
    MoveData second("MoveData", 2);
    EXPECT_EQ(tagOf(second.getLastItem()), 1);
    for (int n = 2; n <= 4; ++n) second.addStackItem(move(n));
    EXPECT_EQ(tags(store().get("MoveData")), (std::vector<int>{3, 4}));  // seen in this run
    EXPECT_EQ(tags(persisted("MoveData")), (std::vector<int>{1}));       // not yet on the device
    second.save();
    EXPECT_EQ(tags(persisted("MoveData")), (std::vector<int>{3, 4}));

    restart();
    MoveData after("MoveData", 2);
    EXPECT_EQ(tagOf(after.getLastItem()), 4);
    EXPECT_EQ(after.getLastItem()->score, 40);
    EXPECT_EQ(after.getLastItem()->move(), move(4));
}

TEST_F(MoveDataTest, ClearStoresAnEmptyRecordAndLeavesTheStackInMemory) {
    MoveData data("MoveData", 2);
    data.addStackItem(move(1));
    data.save();
    data.clear();
    const Value stored = persisted("MoveData");
    ASSERT_TRUE(stored.isTable());
    EXPECT_TRUE(stored.asTable()->empty());
    EXPECT_EQ(tagOf(data.getLastItem()), 1);
    EXPECT_FALSE(MoveData("MoveData", 2).getLastItem());
}

TEST_F(MoveDataTest, AKilledProcessRestoresTheLastStoredState) {
    MoveData data("MoveData", 2);
    data.addStackItem(move(1));  // the dealt board, stored at once
    data.save();
    data.addStackItem(move(2));
    data.addStackItem(move(3));
    restart();  // no suspend, no exit
    EXPECT_EQ(tagOf(MoveData("MoveData", 2).getLastItem()), 1);
}
