// What every store does alike (engine/storage/store.hpp), over a durable copy held in a
// map that can be told to fail, as the browser's local storage can.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/value.hpp"
#include "engine/storage/store.hpp"
#include "engine/storage/value_codec.hpp"

namespace {

using eng::Store;
using eng::Value;

// Supplies the backend hooks that Store calls, over a plain map. The members are public so that a
// test can alter the durable copy behind the store's back, switch failures on and count reads.
class MapStore final : public Store {
public:
    std::map<std::string, std::string> copy;
    bool failReads = false, failWrites = false, persistent = true;
    // Mutable, like the list below, because the hooks that update them are const.
    mutable int reads = 0;
    mutable std::vector<std::string> setAside;

    bool isPersistent() const override { return persistent; }

protected:
    ReadResult readText(const std::string& key, std::string& text) const override {
        ++reads;
        // Failed and Missing are different answers: after Failed the store asks again on the next
        // get. The text is filled in only for Found.
        if (failReads) return ReadResult::Failed;
        auto it = copy.find(key);
        if (it == copy.end()) return ReadResult::Missing;
        text = it->second;
        return ReadResult::Found;
    }
    bool writeText(const std::string& key, const std::string* text) override {
        if (failWrites) return false;
        // A null text means delete the key. A refused write returns earlier and leaves the copy
        // unchanged.
        if (text) copy[key] = *text;
        else copy.erase(key);
        return true;
    }
    void undecodable(const std::string& key, const std::string&) const override {
        setAside.push_back(key);
    }
};

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { eng::log::setEnabled(false); }
    // The framework builds a new fixture for each test, so switches, counts and contents start
    // afresh.
    MapStore store;
};

TEST_F(StoreTest, WritesThroughInTheSharedTextForm) {
    std::vector<std::pair<std::string, bool>> heard;
    store.setWriteObserver([&](const std::string& k, bool p) { heard.emplace_back(k, p); });
    EXPECT_TRUE(store.set("score", 42));
    EXPECT_EQ(store.copy.at("score"), eng::encodeStoredValue(Value(42)));
    EXPECT_TRUE(store.set("score", Value()));  // absent deletes
    EXPECT_FALSE(store.copy.count("score"));
    // The deletion is reported like a write, with true because it reached the durable copy.
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, bool>>{{"score", true}, {"score", true}}));
}

// get() answers from the value kept in memory, while persisted() looks at the durable copy, where
// nothing arrived. Both the return value and the observer carry the failure.
TEST_F(StoreTest, AFailedWriteKeepsTheValueForTheRunAndSaysSo) {
    store.failWrites = true;
    bool persisted = true;
    store.setWriteObserver([&](const std::string&, bool p) { persisted = p; });
    EXPECT_FALSE(store.set("best", 7));
    EXPECT_FALSE(persisted);
    EXPECT_EQ(store.get("best").asNumber(), 7);
    EXPECT_TRUE(store.persisted("best").isNil());
}

// Being valid JSON is not enough: ["q", 1] parses but is no stored value, whereas ["t", 1, 2] and
// a bare 3.5 are.
TEST_F(StoreTest, UndecodableTextReadsAsAbsentAndIsHandedToTheBackend) {
    const struct {
        const char* text;
        bool decodes;
    } cases[] = {{"{not json", false}, {"[\"q\", 1]", false}, {"", false}, {"[\"t\", 1, 2]", true}, {"3.5", true}};
    for (const auto& c : cases) {
        // A new store for each case, because values already read are remembered and setAside is
        // counted from zero.
        MapStore s;
        s.copy["k"] = c.text;
        const Value v = s.get("k");
        EXPECT_EQ(v.isNil(), !c.decodes) << c.text;
        EXPECT_EQ(s.setAside.size(), c.decodes ? 0u : 1u) << c.text;
    }
}

// A failed read is not remembered as absent, so the value turns up once reads work again. After a
// success the store answers from memory, which the unchanged read count proves.
TEST_F(StoreTest, AFailedReadIsTriedAgainAndASuccessfulOneIsNot) {
    store.copy["level"] = "3";
    store.failReads = true;
    EXPECT_TRUE(store.get("level").isNil());
    store.failReads = false;
    EXPECT_EQ(store.get("level").asNumber(), 3);
    const int reads = store.reads;
    store.copy["level"] = "4";  // changed behind the store: this run keeps the value it read
    EXPECT_EQ(store.get("level").asNumber(), 3);
    EXPECT_EQ(store.reads, reads);
    // persisted() goes past the remembered 3 and reads the copy again.
    EXPECT_EQ(store.persisted("level").asNumber(), 4);
}

TEST_F(StoreTest, WithoutADurableCopyValuesLastTheRun) {
    store.persistent = false;
    store.copy["old"] = "1";
    // The key is in the map, yet a store that is not persistent does not consult it.
    EXPECT_TRUE(store.get("old").isNil());
    EXPECT_FALSE(store.set("new", 2));
    EXPECT_EQ(store.get("new").asNumber(), 2);
    EXPECT_TRUE(store.copy.count("new") == 0);
}

TEST_F(StoreTest, MalformedKeysThrowBeforeAnythingIsTouched) {
    // The string of 65 characters is one over the limit; the 64 accepted at the end mark the
    // longest legal key. The last entry holds a letter outside ASCII, as two UTF-8 bytes.
    const std::vector<std::string> keys = {"", "has space", "dash-ed", std::string(65, 'a'), "caf\xc3\xa9"};
    for (const std::string& key : keys) {
        EXPECT_THROW(store.get(key), eng::StoreKeyError) << key;
        EXPECT_THROW(store.set(key, 1), eng::StoreKeyError) << key;
    }
    EXPECT_TRUE(store.copy.empty());
    // Zero reads show that the key is checked before the backend is asked.
    EXPECT_EQ(store.reads, 0);
    EXPECT_NO_THROW(store.set(std::string(64, 'a'), 1));
}

}  // namespace
