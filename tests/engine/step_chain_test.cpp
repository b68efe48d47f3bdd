// The step chain: order, the shared record, continuing later and the double-call guard.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/step_chain.hpp"
#include "engine/core/value.hpp"

using eng::StepChain;
using eng::TablePtr;

namespace {

// Stands in for a timer service: callbacks run when the test says so.
struct Later {
    std::deque<std::function<void()>> pending;
    void post(std::function<void()> fn) { pending.push_back(std::move(fn)); }
    // Needs a pending callback, since front() on an empty deque is undefined. The callback is
    // taken off the queue before it runs, so it may post another one without disturbing the entry
    // being removed.
    void runOne() {
        auto fn = std::move(pending.front());
        pending.pop_front();
        fn();
    }
};

// Collects what the steps and the log report, for the tests to compare afterwards. The log sink is
// global and captures this fixture, so TearDown has to remove it before the fixture is destroyed.
class StepChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::log::setSink([this](eng::log::Level l, std::string_view m) {
            // The message arrives as a view, so it is copied into a string that outlasts the call.
            if (l == eng::log::Level::Warn) warnings.emplace_back(m);
        });
    }
    void TearDown() override { eng::log::resetSink(); }

    // Makes a step that notes its name and the record it was given, then continues. The name is
    // captured by value because the step runs after this call has returned. Both notes are made
    // before next(), so the order stays right even when next() runs the following step at once.
    StepChain::Step record(const std::string& name) {
        return [this, name](const StepChain::Next& next, const TablePtr& p) {
            order.push_back(name);
            records.push_back(p);
            next();
        };
    }

    std::vector<std::string> order;
    std::vector<TablePtr> records;
    std::vector<std::string> warnings;
};

}  // namespace

TEST_F(StepChainTest, RunsStepsInOrderOverTheSameRecord) {
    StepChain chain{{"a", record("a")}, {"b", record("b")}};
    chain.add("c", record("c"));
    auto params = eng::Table::record({{"call_from", "did_show"}});
    chain.run(params);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(records.size(), 3u);
    // Compares the pointers, so a copy with equal contents would fail.
    for (const TablePtr& p : records) EXPECT_EQ(p, params);
    EXPECT_EQ(chain.nameAt(1), "b");
    EXPECT_TRUE(warnings.empty());
}

TEST_F(StepChainTest, AbsentRecordIsAnEmptyOne) {
    StepChain chain{{"a", record("a")}};
    chain.run();
    ASSERT_EQ(records.size(), 1u);
    // A step may use its record without a null check: run() without an argument still supplies a
    // table.
    ASSERT_TRUE(records[0]);
    EXPECT_TRUE(records[0]->empty());
}

// The inner scope destroys the chain while its continuation waits in the queue, so the
// continuation must keep alive the remaining steps and the record. The queue is declared outside
// that scope in order to survive it.
TEST_F(StepChainTest, StepContinuesLaterEvenAfterTheChainIsGone) {
    Later later;
    {
        StepChain chain;
        chain.add("a", record("a"));
        chain.add("wait", [&](const StepChain::Next& next, const TablePtr& p) {
            order.push_back("wait");
            p->set("waited", true);
            later.post(next);
        });
        chain.add("b", record("b"));
        chain.run(eng::Table::make());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a", "wait"}));
    ASSERT_EQ(later.pending.size(), 1u);
    later.runOne();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "wait", "b"}));
    // The value set by "wait" before the pause is visible to "b" after it.
    EXPECT_TRUE(records.back()->get("waited").asBool());
}

TEST_F(StepChainTest, SecondCallOfAContinuationIsIgnoredWithAWarning) {
    Later later;
    StepChain chain;
    chain.add("twice", [&](const StepChain::Next& next, const TablePtr&) {
        // This call runs "b" and "c". The copy posted next is the same continuation, and using it
        // must not run them again; the single warning names the step at fault in quotes.
        next();
        later.post(next);  // e.g. a timer that was not cancelled
    });
    chain.add("b", record("b"));
    chain.add("c", record("c"));
    chain.run();
    later.runOne();
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c"}));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("'twice'"), std::string::npos);
}

TEST_F(StepChainTest, StepThatDoesNotContinueEndsTheRun) {
    StepChain chain;
    chain.add("a", record("a"));
    chain.add("stop", [&](const StepChain::Next&, const TablePtr&) { order.push_back("stop"); });
    chain.add("b", record("b"));
    chain.run();
    // Nothing moves on by itself: a step that returns without calling next() leaves "b" unreached.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "stop"}));
}

// Both runs are parked at "wait" together, each continuation holding its own position and record.
// If the double-call guard belonged to the chain instead of the run, the second runOne() would be
// ignored with a warning.
TEST_F(StepChainTest, RunsAreIndependent) {
    Later later;
    StepChain chain;
    chain.add("wait", [&](const StepChain::Next& next, const TablePtr&) { later.post(next); });
    chain.add("b", [&](const StepChain::Next& next, const TablePtr& p) {
        order.push_back(p->get("id").asString());
        next();
    });
    chain.run(eng::Table::record({{"id", "first"}}));
    chain.run(eng::Table::record({{"id", "second"}}));
    later.runOne();
    later.runOne();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(StepChainTest, StepWithoutFunctionIsRefused) {
    StepChain chain;
    EXPECT_THROW(chain.add("empty", nullptr), std::invalid_argument);
    // The exception leaves the chain as it was, with no half-added step.
    EXPECT_EQ(chain.size(), 0u);
}
