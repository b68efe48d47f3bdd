// The board's typed signals: each keeps the record the bus carries, decodes it
// back, and refuses a damaged one; a connection hears its signal decoded while it lives
// and never after its owner drops it, and a record of another shape reaches no listener.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/json_value.hpp"
#include "engine/core/value.hpp"
#include "libs/event/EventBus.hpp"
#include "libs/event/TypedSignal.hpp"
#include "zgame/BoardSignals.hpp"

using eng::Table;
using eng::Value;
using zen::EventBus;
using zen::FinishOneMove;
using zen::JoinBlocks;
using zen::NoMoreMove;
using zen::NoMoreMoveAnimationDone;

namespace {

// Checks the board's signals at two levels: turning a signal into a record and back, and carrying
// it over an event bus to listeners. The record tests compare JSON text in field order and feed
// fromRecord damaged input, which it must answer with an empty optional. In the bus tests
// connectSignal returns a connection whose lifetime decides how long the listener hears, while
// postSignal sends a typed signal and notify a raw record under the same name. The tap and the
// error handler are installed globally, so the tests that set them clear them before their
// captured locals go away.
std::string jsonOf(const eng::TablePtr& record) { return eng::toOrderedJson(Value(record)).dump(); }

TEST(BoardSignals, RecordsKeepTheirNamesAndShapes) {
    const JoinBlocks joined{2, {{10.5, 20}, {78.5, 20}}};
    EXPECT_EQ(std::string(JoinBlocks::kName), "joinBlocks");
    EXPECT_EQ(jsonOf(joined.toRecord()),
              R"({"blocks_count":2,"positionList":[{"x":10.5,"y":20},{"x":78.5,"y":20}]})");
    EXPECT_EQ(std::string(FinishOneMove::kName), "finish_one_move");
    // This signal has no data of its own, yet its record still carries a count, here a fixed 1;
    // the animation signal below uses 0.
    EXPECT_EQ(jsonOf(FinishOneMove{}.toRecord()), R"({"blocks_count":1})");
    EXPECT_EQ(std::string(NoMoreMove::kName), "no_more_move");
    EXPECT_EQ(jsonOf(NoMoreMove{7}.toRecord()), R"({"blocks_count":7})");
    EXPECT_EQ(std::string(NoMoreMoveAnimationDone::kName), "no_more_move_animation_done");
    EXPECT_EQ(jsonOf(NoMoreMoveAnimationDone{}.toRecord()), R"({"blocks_count":0})");

    // Decoding gives an optional, so it is tested for a value before its fields are read.
    const std::optional<JoinBlocks> back = JoinBlocks::fromRecord(Value(joined.toRecord()));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->count, 2);
    ASSERT_EQ(back->positions.size(), 2u);
    EXPECT_EQ(back->positions[1].x, 78.5);
    EXPECT_EQ(back->positions[1].y, 20);
    ASSERT_TRUE(NoMoreMove::fromRecord(Value(NoMoreMove{7}.toRecord())).has_value());
    EXPECT_EQ(NoMoreMove::fromRecord(Value(NoMoreMove{7}.toRecord()))->blocksLeft, 7);
    EXPECT_TRUE(FinishOneMove::fromRecord(Value(FinishOneMove{}.toRecord())).has_value());
    EXPECT_TRUE(NoMoreMoveAnimationDone::fromRecord(Value(NoMoreMoveAnimationDone{}.toRecord())).has_value());
}

TEST(BoardSignals, DamagedRecordsDecodeToNothing) {
    auto point = [](Value x, Value y) { return Value(Table::record({{"x", x}, {"y", y}})); };
    // Builds a join record from any two values, which lets a case put a wrong type or an empty
    // value where the count or the list belongs.
    auto join = [](Value count, Value list) {
        auto r = Table::record({{"blocks_count", count}});
        r->set("positionList", std::move(list));
        return Value(r);
    };
    auto list = [](const std::vector<Value>& items) {
        auto t = Table::make();
        for (auto& v : items) t->push(v);
        return Value(t);
    };
    const struct {
        const char* what;
        Value record;
    } joins[] = {
        {"not a table", Value("joinBlocks")},
        {"no count", join(Value(), list({point(1, 2)}))},
        {"a fractional count", join(1.5, list({point(1, 2)}))},
        {"a negative count", join(-1, list({}))},
        {"more blocks than the board holds", join(201, list({}))},
        {"no positions", join(1, Value())},
        {"fewer positions than blocks", join(2, list({point(1, 2)}))},
        {"a position without y", join(1, list({Value(Table::record({{"x", 1}}))}))},
        {"a text for x", join(1, list({point("1", 2)}))},
        {"an endless x", join(1, list({point(std::numeric_limits<double>::infinity(), 2)}))},
    };
    // Refusal means an empty optional and no exception. For example, a count of 2 with a single
    // position is refused because the two must agree.
    for (const auto& c : joins) EXPECT_FALSE(JoinBlocks::fromRecord(c.record).has_value()) << c.what;

    const struct {
        const char* what;
        Value record;
        // The three share one record shape, so the count decides: FinishOneMove needs exactly 1,
        // NoMoreMoveAnimationDone exactly 0, and NoMoreMove takes 0, 1 and 12 alike. A text "1" is
        // not converted to a number.
        bool finish, over, done;  // decodes as FinishOneMove, NoMoreMove, NoMoreMoveAnimationDone
    } counts[] = {
        {"count 1", Value(Table::record({{"blocks_count", 1}})), true, true, false},
        {"count 0", Value(Table::record({{"blocks_count", 0}})), false, true, true},
        {"count 12", Value(Table::record({{"blocks_count", 12}})), false, true, false},
        {"a text count", Value(Table::record({{"blocks_count", "1"}})), false, false, false},
        {"no count", Value(Table::make()), false, false, false},
        {"nothing", Value(), false, false, false},
    };
    for (const auto& c : counts) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FinishOneMove::fromRecord(c.record).has_value(), c.finish);
        EXPECT_EQ(NoMoreMove::fromRecord(c.record).has_value(), c.over);
        EXPECT_EQ(NoMoreMoveAnimationDone::fromRecord(c.record).has_value(), c.done);
    }
}

TEST(BoardSignals, AConnectionHearsItsSignalUntilItIsDropped) {
    auto bus = std::make_shared<EventBus>();
    std::vector<int> heard;
    std::vector<std::string> tapped;
    // The tap belongs to the class and not to this bus, and it captures a local by reference, so
    // it must be cleared before the test ends.
    EventBus::setTap([&](const std::vector<std::string>& path, const zen::Payload& p) {
        // A notification may come without a payload, so front is read only after the empty check.
        tapped.push_back(path.front() + " " + (p.empty() ? "" : eng::toOrderedJson(p.front()).dump()));
    });
    {
        // The block sets the lifetime: leaving it destroys the connection and with it the
        // listener's registration.
        zen::SignalConnection c =
            zen::connectSignal<NoMoreMove>(bus, [&](const NoMoreMove& s) { heard.push_back(s.blocksLeft); });
        EXPECT_TRUE(c.connected());
        zen::postSignal(*bus, NoMoreMove{3});
        bus->notify("no_more_move", Table::record({{"blocks_count", 4}}));  // the dynamic form
        bus->notify("no_more_move", Table::record({{"blocks_count", "many"}}));  // dropped
        // Moving hands the registration over without a break; the listener still hears the 5 sent
        // after it.
        zen::SignalConnection moved = std::move(c);
        EXPECT_FALSE(c.connected());  // NOLINT(bugprone-use-after-move): the moved-from state is tested
        zen::postSignal(*bus, NoMoreMove{5});
    }
    zen::postSignal(*bus, NoMoreMove{6});  // the connection is gone
    EventBus::setTap(nullptr);
    // Five records were sent: 3, 4, "many", 5 and 6. The text count fails to decode and the 6
    // comes after the connection ended, so three are heard, while the tap below counts all five.
    EXPECT_EQ(heard, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(bus->listenerCount("no_more_move"), 0u);
    ASSERT_EQ(tapped.size(), 5u);
    EXPECT_EQ(tapped[0], R"(no_more_move {"blocks_count":3})") << "the tap sees the record";
}

TEST(BoardSignals, AListenerThatThrowsIsReportedAndTheOthersRun) {
    auto bus = std::make_shared<EventBus>();
    int reports = 0, later = 0;
    // Catches what escapes a listener. It is global and refers to the local counter, hence the
    // reset right after the post.
    eng::setUncaughtErrorHandler([&](const eng::UncaughtError&) { ++reports; });
    // Both connections are kept in variables, since a discarded result would disconnect its
    // listener at once.
    zen::SignalConnection a = zen::connectSignal<FinishOneMove>(bus, [&](const FinishOneMove&) { ++later; });
    zen::SignalConnection b =
        zen::connectSignal<FinishOneMove>(bus, [](const FinishOneMove&) { throw std::runtime_error("broke"); });
    // The exception goes to the handler and not to the sender, so the code that posts need not
    // guard against its listeners.
    EXPECT_NO_THROW(zen::postSignal(*bus, FinishOneMove{}));
    eng::setUncaughtErrorHandler(nullptr);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(later, 1);
}

TEST(BoardSignals, AConnectionOutlivingItsBusDoesNothing) {
    auto bus = std::make_shared<EventBus>();
    zen::SignalConnection c = zen::connectSignal<FinishOneMove>(bus, [](const FinishOneMove&) {});
    // Drops the test's reference. The connection does not keep the bus alive, so it must notice
    // that the bus has gone.
    bus.reset();
    EXPECT_FALSE(c.connected());
    // The connection's destructor still follows at the end of the test, so letting go must work
    // without a bus and more than once.
    c.disconnect();  // nothing to deregister from
}

}  // namespace
