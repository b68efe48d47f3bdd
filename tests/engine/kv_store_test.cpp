// The persistent key-value store: exact round trips, identity within a run, damaged files,
// failing writes (those needing a process of their own are in the end-to-end tests).
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>

#include "engine/core/log.hpp"
#include "engine/kv_store_fixtures.hpp"
#include "engine/storage/kv_store.hpp"
#include "engine/storage/value_codec.hpp"

namespace fs = std::filesystem;
using eng::Key;
using eng::KvStore;
using eng::Table;
using eng::TablePtr;
using eng::Value;

namespace {

// Pairs are set one at a time in the order listed, and that order becomes part of the value:
// exactEqual compares two tables entry by entry, position against position.
TablePtr tableOf(std::initializer_list<std::pair<Key, Value>> entries) {
    auto t = Table::make();
    for (const auto& [k, v] : entries) t->set(k, v);
    return t;
}

// Binary mode hands back the bytes as they lie on disk. A file that cannot be opened gives an
// empty string, not an error, so a missing file shows up where the caller compares the bytes.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncating means no tail of a longer earlier file survives. The stream closes when the function
// returns, so a store opened on the next line finds the full content.
void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

/// Runs SQL on a database file outside the store.
void rawSql(const fs::path& db, const std::string& sql) {
    // Opening creates a missing file, which lets a test plant a database before any store has run
    // in the folder.
    sqlite3* h = nullptr;
    // A failed assertion here returns from this function alone: the test that called it records
    // the failure and runs on.
    ASSERT_EQ(sqlite3_open(db.string().c_str(), &h), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err);
    // The message is copied before its buffer is freed, and the result is checked last, so that
    // the handle is closed even when the SQL failed. A handle left open could hold a lock that the
    // store under test would run into.
    std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(h);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

using kv_store_fixtures::exactEqual;
using kv_store_fixtures::KvStoreTest;

/// Every kind of value the store must give back unchanged after a restart.
std::vector<std::pair<std::string, Value>> roundTripCases() {
    Value deep = "bottom";
    // Each pass wraps the previous value in a list of one, so "bottom" ends up under 500 tables.
    // exactEqual goes one call deeper per level when it compares them.
    for (int i = 0; i < 500; ++i) deep = Value(Table::list({deep}));
    // The keys are neither sorted nor grouped by kind, so a codec that did either would change the
    // entry order and fail exactEqual. The text "11" and the number 11 must also come back as two
    // separate entries.
    auto mixedOrder = Table::make();
    mixedOrder->set("z", 1);
    mixedOrder->set(Key(3), 2);
    mixedOrder->set("a", 3);
    mixedOrder->set(Key(1), 4);
    mixedOrder->set("11", "text key that looks like a number");
    mixedOrder->set(Key(11), "number key");
    // The names serve as store keys, so they must keep to letters, digits and underscores. Texts
    // holding a zero byte or raw bytes are built with a length: "a\0b" with 3 keeps all three
    // bytes, where a plain literal would end after "a". Negative zero equals zero under ==, so
    // only the bit comparison notices a lost sign. 9007199254740992 is 2^53, where doubles stop
    // telling neighbouring whole numbers apart.
    return {
        {"true", Value(true)},
        {"false", Value(false)},
        {"zero", Value(0)},
        {"negative_zero", Value(-0.0)},
        {"tenth", Value(0.1)},
        {"third", Value(1.0 / 3.0)},
        {"largest", Value(std::numeric_limits<double>::max())},
        {"smallest_subnormal", Value(std::numeric_limits<double>::denorm_min())},
        {"big_whole", Value(9007199254740992.0)},
        {"infinity", Value(std::numeric_limits<double>::infinity())},
        {"minus_infinity", Value(-std::numeric_limits<double>::infinity())},
        {"nan", Value(std::numeric_limits<double>::quiet_NaN())},
        {"empty_text", Value("")},
        {"text", Value("Zenbloc \xc3\xa9\xe2\x82\xac \"quoted\" \\ \n\t")},
        {"text_with_nul", Value(std::string("a\0b", 3))},
        {"not_utf8", Value(std::string("\xff\xfe\x80 raw", 7))},
        {"long_text", Value(std::string(200000, 'q'))},
        {"empty_table", Value(Table::make())},
        {"list", Value(Table::list({1, "two", false, Table::list({3})}))},
        {"number_keys", Value(tableOf({{Key(-5), 1},
                                        {Key(std::numeric_limits<int64_t>::max()), 2},
                                        {Key(std::numeric_limits<int64_t>::min()), 3},
                                        {Key(0), 4}}))},
        {"mixed_order", Value(mixedOrder)},
        {"odd_text_key", Value(tableOf({{Key(std::string("\xff key", 5)), true}, {Key(""), "empty key"}}))},
        {"high_score", Value(Table::record({{"KEY_SESSION", 120},
                                             {"KEY_TOTAL", 4500},
                                             {"KEY_BEST", 2210},
                                             {"KEY_LAST_BEST", 2000},
                                             {"id", "score"}}))},
        {"deep", deep},
    };
}

}  // namespace

TEST_F(KvStoreTest, EveryValueKindSurvivesARestartExactly) {
    const auto cases = roundTripCases();
    {
        // The inner scope destroys this store before the second one opens, so what the second
        // returns can only have come from the file.
        auto store = open();
        ASSERT_TRUE(store->isPersistent());
        for (const auto& [key, value] : cases) {
            ASSERT_TRUE(store->set(key, value)) << key;
            // Checking the file's copy right after the write ties a loss in encoding to its key,
            // before the restart adds decoding by another store.
            EXPECT_TRUE(exactEqual(store->persisted(key), value)) << key;
        }
    }
    auto store = open();
    for (const auto& [key, value] : cases) {
        Value back = store->get(key);
        EXPECT_TRUE(exactEqual(back, value)) << key << ": " << back.debugString().substr(0, 200);
    }
    // A value that came back right but with a warning still fails the test. The front of the list
    // is read only when the expectation fails, which means that it has an entry.
    EXPECT_TRUE(logs.empty()) << logs.front();
}

// This goes through the codec alone, without a database, which makes thousands of values
// affordable.
TEST_F(KvStoreTest, RandomDoublesEncodeExactly) {
    // The fixed seed gives the same sequence in every run, so a failing value can be reproduced.
    std::mt19937_64 gen(20240611);
    for (int i = 0; i < 20000; ++i) {
        // Every 64-bit pattern is some double, so random bits reach tiny, huge and negative
        // numbers alike. About one pattern in 2048 has all exponent bits set, so some ten of the
        // 20000 should be NaN; for those exactEqual asks only that a NaN comes back, not the same
        // NaN bits.
        Value v(std::bit_cast<double>(gen()));
        Value back = eng::decodeStoredValue(eng::encodeStoredValue(v));
        ASSERT_TRUE(exactEqual(back, v)) << std::hexfloat << v.asNumber();
    }
}

// Two views of one key are held against each other: get hands out the live table, while persisted
// shows what the last successful set put into the file.
TEST_F(KvStoreTest, ReadsWithinARunGiveTheVeryValueStored) {
    auto record = Table::record({{"KEY_BEST", 10}, {"id", "score"}});
    {
        auto store = open();
        ASSERT_TRUE(store->set("HighScoreSetting_score", record));
        // This compares the table pointers, so an equal copy would not pass.
        EXPECT_EQ(store->get("HighScoreSetting_score").asTable(), record);

        // A holder changes the record without saving: later reads see it, the file does not.
        record->set("KEY_BEST", 99);
        EXPECT_EQ(store->get("HighScoreSetting_score")["KEY_BEST"].asNumber(), 99);
        EXPECT_EQ(store->persisted("HighScoreSetting_score")["KEY_BEST"].asNumber(), 10);
    }
    {
        auto store = open();
        Value first = store->get("HighScoreSetting_score");
        EXPECT_EQ(first["KEY_BEST"].asNumber(), 10);
        // The first read comes from the file, later ones are that same table.
        EXPECT_EQ(store->get("HighScoreSetting_score").asTable(), first.asTable());
        // The change is made through the first handle and seen through get because both are one
        // table. It reaches the file only with the set that follows.
        first.asTable()->set("KEY_BEST", 50);
        EXPECT_EQ(store->get("HighScoreSetting_score")["KEY_BEST"].asNumber(), 50);
        EXPECT_TRUE(store->set("HighScoreSetting_score", first));
        EXPECT_EQ(store->persisted("HighScoreSetting_score")["KEY_BEST"].asNumber(), 50);
    }
    // The store that saved 50 is closed by now, so this new one has to find the number in the
    // file.
    EXPECT_EQ(open()->get("HighScoreSetting_score")["KEY_BEST"].asNumber(), 50);
}

TEST_F(KvStoreTest, AbsentKeysAndDeletion) {
    {
        auto store = open();
        EXPECT_TRUE(store->get("never").isNil());
        EXPECT_TRUE(store->persisted("never").isNil());
        ASSERT_TRUE(store->set("MoveData", Table::record({{"undos", Table::list({1})}})));
        // A set replaces the whole value and merges nothing, so "undos" must be gone although the
        // new table does not mention it.
        ASSERT_TRUE(store->set("MoveData", Table::make()));
        EXPECT_FALSE(store->get("MoveData").asTable()->has("undos"));
        ASSERT_TRUE(store->set("FBDidLogin", "1"));
        // Storing nil deletes the key. After the restart it must read like a key that was never
        // written.
        ASSERT_TRUE(store->set("FBDidLogin", Value()));
        EXPECT_TRUE(store->get("FBDidLogin").isNil());
    }
    auto store = open();
    Value moves = store->get("MoveData");
    // An emptied table is still a table, unlike a deleted key. The assertion stops the test here
    // because the next line uses the table.
    ASSERT_TRUE(moves.isTable());
    EXPECT_TRUE(moves.asTable()->empty());
    EXPECT_TRUE(store->get("FBDidLogin").isNil());
    EXPECT_TRUE(store->persisted("FBDidLogin").isNil());
}

// The observer gets the key and whether the write reached the file, once per set and in call
// order.
TEST_F(KvStoreTest, ObserverHearsEveryWrite) {
    auto store = open();
    std::vector<std::pair<std::string, bool>> writes;
    store->setWriteObserver([&](const std::string& key, bool persisted) { writes.emplace_back(key, persisted); });
    store->set("music_enable", 1);
    store->set("sound_enable", 0);
    // A deletion counts as a write and is reported; the read after it is not.
    store->set("music_enable", Value());
    store->get("music_enable");
    // The key is refused before the observer is told, which is why the expected list ends with the
    // deletion.
    EXPECT_THROW(store->set("bad key", 1), eng::StoreKeyError);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"music_enable", true}, {"sound_enable", true}, {"music_enable", true}};
    EXPECT_EQ(writes, expected);
}

TEST_F(KvStoreTest, MalformedKeysAreRefused) {
    auto store = open();
    int writes = 0;
    store->setWriteObserver([&](const std::string&, bool) { ++writes; });
    // The empty key and the one of 65 characters lie just outside the allowed lengths. The
    // explicit length of 3 carries the zero byte into the check, which would otherwise see the
    // valid key "a".
    const std::string badKeys[] = {
        "", std::string(65, 'a'), "a b", "a-b", "a.b", "../x", "k\xc3\xa9", std::string("a\0b", 3), "key;DROP",
    };
    // Reads are refused like writes, so a malformed name cannot pass for a key that is merely
    // absent.
    for (const std::string& key : badKeys) {
        EXPECT_THROW(store->get(key), eng::StoreKeyError) << key;
        EXPECT_THROW(store->set(key, 1), eng::StoreKeyError) << key;
        EXPECT_THROW(store->persisted(key), eng::StoreKeyError) << key;
    }
    EXPECT_EQ(writes, 0);
    // This pins the wording of the message. That the key throws at all is already proved by the
    // loop above, since this block would also pass if nothing were thrown.
    try {
        store->set("a b", 1);
    } catch (const eng::StoreKeyError& e) {
        EXPECT_STREQ(e.what(), "store key must be 1 to 64 ASCII letters, digits or underscores, got \"a b\"");
    }
    // These are the accepted limits: 64 characters, one character and a leading underscore. Each
    // key holds its own name as the value, so a mix-up between keys would show.
    const std::string longest(64, 'Z');
    for (const std::string& key : {longest, std::string("a"), std::string("HighScoreSetting_level"), std::string("_9")}) {
        EXPECT_TRUE(store->set(key, key)) << key;
        EXPECT_EQ(store->persisted(key).asString(), key);
    }
}

TEST_F(KvStoreTest, DamagedFilesAreMovedAsideAndAFreshStoreStarts) {
    // A store with enough rows to span several pages, for the damaged-page case.
    auto storeBytes = [this]() {
        // The folder is removed before and after, so the bytes come from a newly made store and
        // nothing of it stays for the cases. The store is closed before its file is read.
        fs::remove_all(dir);
        {
            KvStore store(dir);
            // 200 values of 100 characters are 20000 bytes, more than four blocks of 4096, so
            // there is content behind the first block to damage.
            for (int i = 0; i < 200; ++i) store.set("k" + std::to_string(i), std::string(100, 'a' + i % 26));
        }
        std::string bytes = readFile(dbPath());
        fs::remove_all(dir);
        return bytes;
    };
    std::string damagedPages = storeBytes();
    // The first 4096 bytes stay intact, so the file still begins like a database and the damage
    // shows only further in. The pattern depends on the position alone: byte 4096 becomes 0xA5 and
    // byte 4097 becomes 0xA2, the same in every run.
    for (size_t i = 4096; i < damagedPages.size(); ++i) damagedPages[i] = static_cast<char>(0xA5 ^ (i * 7));

    std::string header = "SQLite format 3";
    // The file signature is 16 bytes long and ends in a zero byte, which the 15-character literal
    // does not put into the string.
    header.push_back('\0');
    struct Case {
        const char* name;
        std::string bytes;
        bool journalMovedToo;  // otherwise the library drops an invalid journal itself
    };
    const Case cases[] = {
        {"text file", "this is not a database\n", true},
        {"header then noise", header + std::string(3000, '\x5a'), false},
        {"damaged pages", damagedPages, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the folder restarts the numbering, so each case expects its file under
        // corrupt-1.
        fs::remove_all(dir);
        fs::create_directories(dir);
        writeFile(dbPath(), c.bytes);
        // A journal belongs to the file it lay beside. Left in place, it would sit next to the
        // fresh database, so it has to be gone whichever way the case takes.
        writeFile(dir / "zenbloc.db-journal", "leftover journal");
        logs.clear();
        {
            KvStore store(dir);
            // The replacement happens while the store opens, so this same run can already save.
            EXPECT_TRUE(store.isPersistent());
            EXPECT_TRUE(store.get("k1").isNil());
            EXPECT_TRUE(store.set("k1", "fresh"));
        }
        // The damaged file is kept byte for byte, neither repaired nor shortened.
        EXPECT_EQ(readFile(dir / "zenbloc.db.corrupt-1"), c.bytes);
        if (c.journalMovedToo) {
            EXPECT_EQ(readFile(dir / "zenbloc.db.corrupt-1-journal"), "leftover journal");
        }
        EXPECT_FALSE(fs::exists(dir / "zenbloc.db-journal"));
        EXPECT_TRUE(logged("moved the damaged file")) << (logs.empty() ? "" : logs.front());
        EXPECT_EQ(KvStore(dir).get("k1").asString(), "fresh");
    }
    // A second damaged file takes the next free number.
    writeFile(dbPath(), "again");
    KvStore(dir).set("k2", 2);
    // The last case of the loop left its file here, as the folder was not emptied since. The newly
    // damaged file must not overwrite it.
    EXPECT_EQ(readFile(dir / "zenbloc.db.corrupt-1"), damagedPages);
    EXPECT_EQ(readFile(dir / "zenbloc.db.corrupt-2"), "again");
}

// The file is a sound database, but its kv has a single column of another name, so opening it
// raises no error and the shape itself has to be checked.
TEST_F(KvStoreTest, ATableOfAnotherShapeIsMovedAside) {
    fs::create_directories(dir);
    rawSql(dbPath(), "CREATE TABLE kv (name TEXT); INSERT INTO kv VALUES ('x');");
    KvStore store(dir);
    EXPECT_TRUE(store.set("a", 1));
    EXPECT_TRUE(fs::exists(dir / "zenbloc.db.corrupt-1"));
    // The first store is still open here, so a second one can read the value only if the write has
    // already reached the file.
    EXPECT_EQ(KvStore(dir).get("a").asNumber(), 1);
}

// Damage the library reports with an error of its own (not "not a database"): the file is
// set aside all the same, once, so that later runs save again.
TEST_F(KvStoreTest, EveryKindOfUnusableFileIsSetAsideOnce) {
    // Builds a real store, closes it and inverts all eight bits of one header byte, so that a 1
    // becomes 254. The rest of the file stays valid, which leaves that byte as the only reason to
    // refuse it.
    auto flipHeader = [this](size_t at) {
        { KvStore(dir).set("old", 1); }
        std::string bytes = readFile(dbPath());
        bytes[at] = static_cast<char>(~bytes[at]);
        writeFile(dbPath(), bytes);
    };
    struct Case {
        const char* name;
        // Runs in an empty folder and leaves there the state that the store is then opened on.
        std::function<void()> arrange;
        const char* reason;            // in the log
        fs::file_type keptAs;          // what lies at zenbloc.db.corrupt-1
        const char* journalKeptAs;     // a journal moved beside it, or null
    };
    const Case cases[] = {
        {"schema format flipped", [&] { flipHeader(47); }, "unsupported file format", fs::file_type::regular, nullptr},
        {"write version flipped", [&] { flipHeader(18); }, "allows no writing", fs::file_type::regular, nullptr},
        {"read version flipped", [&] { flipHeader(19); }, "not a database", fs::file_type::regular, nullptr},
        {"a view named kv", [this] { rawSql(dbPath(), "CREATE VIEW kv AS SELECT 1 AS key, 2 AS value;"); },
         "schema is not the store's (it holds the view \"kv\")", fs::file_type::regular, nullptr},
        {"a trigger that deletes every write",
         [this] {
             { KvStore(dir).set("old", 1); }
             // The table has the right columns, so only a look at the other objects in the schema
             // finds the trigger. With it in place, an insert would succeed and leave nothing
             // behind.
             rawSql(dbPath(), "CREATE TRIGGER lose AFTER INSERT ON kv BEGIN DELETE FROM kv; END;");
         },
         "it holds the trigger \"lose\"", fs::file_type::regular, nullptr},
        {"another program's table beside ours",
         [this] {
             { KvStore(dir).set("old", 1); }
             rawSql(dbPath(), "CREATE TABLE accounts (id INTEGER);");
         },
         "it holds the table \"accounts\"", fs::file_type::regular, nullptr},
        {"a directory for the journal",
         [this] {
             { KvStore(dir).set("old", 1); }
             // The folder inside makes this directory non-empty, so it cannot be deleted like a
             // file or an empty directory and has to be moved.
             fs::create_directories(dir / "zenbloc.db-journal" / "inside");
         },
         "journal is a directory", fs::file_type::regular, "zenbloc.db.corrupt-1-journal"},
        {"a directory for the file", [this] { fs::create_directories(dbPath() / "inside"); }, "is a directory",
         fs::file_type::directory, nullptr},
        {"a named pipe for the file", [this] { ASSERT_EQ(mkfifo(dbPath().c_str(), 0644), 0); }, "named pipe",
         fs::file_type::fifo, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Arranging may itself open stores, so the log is cleared afterwards and holds just what
        // the opening under test reports.
        c.arrange();
        logs.clear();
        {
            KvStore store(dir);
            EXPECT_TRUE(store.isPersistent());
            // Several cases saved "old" before the damage. It reads as absent because the file is
            // set aside whole, with no rows carried over.
            EXPECT_TRUE(store.get("old").isNil());
            EXPECT_TRUE(store.set("k", "fresh"));
        }
        EXPECT_TRUE(logged(c.reason)) << (logs.empty() ? "no log" : logs.front());
        // The type is checked instead of the content: a directory has no bytes to compare, and
        // reading a named pipe would wait for a writer.
        EXPECT_EQ(fs::symlink_status(dir / "zenbloc.db.corrupt-1").type(), c.keptAs);
        if (c.journalKeptAs) {
            EXPECT_TRUE(fs::is_directory(dir / c.journalKeptAs));
        }
        EXPECT_FALSE(fs::exists(dir / "zenbloc.db-journal"));
        // Set aside once: the next run opens the fresh store and moves nothing.
        logs.clear();
        EXPECT_EQ(KvStore(dir).get("k").asString(), "fresh");
        EXPECT_FALSE(fs::exists(dir / "zenbloc.db.corrupt-2"));
        EXPECT_TRUE(logs.empty()) << logs.front();
    }
}

TEST_F(KvStoreTest, UndecodableValuesReadAsAbsent) {
    { KvStore(dir).set("good", Table::list({1, 2})); }
    // Some of these are not JSON at all, others are JSON in a form the codec does not accept. The
    // position gives the key, so "not json" is stored under bad0.
    const char* badValues[] = {"not json", "[\"q\", 1]", "{\"a\": 1}", "[\"t\", 1]", "[\"x\", \"zz\"]",
                               "[\"t\", 1.5, 2]", "null", ""};
    int n = 0;
    for (const char* bad : badValues) {
        // %Q puts the text in quotes and doubles any quote inside it, so these strings go into the
        // statement as they are. The result belongs to the library's allocator and is released
        // with sqlite3_free.
        char* sql = sqlite3_mprintf("INSERT INTO kv VALUES ('bad%d', %Q)", n++, bad);
        rawSql(dbPath(), sql);
        sqlite3_free(sql);
    }
    auto store = open();
    for (int i = 0; i < n; ++i) {
        const std::string key = "bad" + std::to_string(i);
        // One bad row costs only its own key: neither read throws, and "good" is still readable
        // below.
        EXPECT_TRUE(store->get(key).isNil()) << badValues[i];
        EXPECT_TRUE(store->persisted(key).isNil()) << badValues[i];
    }
    EXPECT_TRUE(logged("store: key bad0 reads as absent"));
    EXPECT_TRUE(eng::deepEqual(store->get("good"), Value(Table::list({1, 2}))));
    // Writing over an unreadable row makes the key usable again, also for later runs.
    EXPECT_TRUE(store->set("bad0", "repaired"));
    EXPECT_EQ(open()->get("bad0").asString(), "repaired");
}

TEST_F(KvStoreTest, UnstorableValueIsKeptForTheRun) {
    auto store = open();
    auto self = Table::make();
    // The table contains itself, so writing it out would never end. The store has to notice this
    // and return false.
    self->set("me", self);
    EXPECT_FALSE(store->set("loop", self));
    EXPECT_EQ(store->get("loop").asTable(), self);
    EXPECT_TRUE(store->persisted("loop").isNil());
    EXPECT_TRUE(logged("kept for this run only"));
    // Empties the table so that it no longer refers to itself and is not kept alive by its own
    // entry.
    self->clear();
}

TEST_F(KvStoreTest, AFolderThatCannotBeMadeRunsInMemory) {
    fs::create_directories(dir);
    writeFile(dir / "file", "x");
    // A regular file stands where a parent folder would be needed, so making the folder fails for
    // every user, even one whom permissions do not stop.
    KvStore store(dir / "file" / "sub");
    EXPECT_FALSE(store.isPersistent());
    // False means that the value is not in the file, not that it was turned down: the next read
    // still gives it.
    EXPECT_FALSE(store.set("a", 1));
    EXPECT_EQ(store.get("a").asNumber(), 1);
    EXPECT_TRUE(store.persisted("a").isNil());
    EXPECT_TRUE(logged("values last only for this run"));
}


TEST_F(KvStoreTest, AReadOnlyFileKeepsValuesInMemory) {
    if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
    { KvStore(dir).set("small", 1); }
    fs::permissions(dbPath(), fs::perms::owner_read);
    // Without write permission on the folder, no journal can be made in it and nothing in it can
    // be renamed. TearDown adds the owner's rights again before it removes the folder.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    KvStore store(dir);
    EXPECT_EQ(store.get("small").asNumber(), 1);
    EXPECT_FALSE(store.set("small", 2));
    EXPECT_EQ(store.get("small").asNumber(), 2);
    // The two views differ on purpose: the run goes on with 2 while the file keeps 1.
    EXPECT_EQ(store.persisted("small").asNumber(), 1);
    // A file that cannot be written is not a damaged one, so it stays where it is.
    EXPECT_FALSE(fs::exists(dir / "zenbloc.db.corrupt-1"));
}


TEST(UserDataDir, FollowsTheDesktopConventions) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // Both values are copied before the first setenv, which may invalidate what getenv returned.
    // Later the old pointers are only tested for null, to tell an unset variable from an empty
    // one.
    const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
    setenv("HOME", "/home/player", 1);
    setenv("XDG_DATA_HOME", "/data/xdg", 1);
    EXPECT_EQ(eng::userDataDir(), fs::path("/data/xdg/zenbloc"));
    // A relative path in this variable is ignored, and the folder under HOME is used as if it were
    // unset.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(eng::userDataDir(), fs::path("/home/player/.local/share/zenbloc"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(eng::userDataDir(), fs::path("/home/player/.local/share/zenbloc"));
    // The environment belongs to the whole process, so other tests would see these paths if they
    // stayed. The checks above are EXPECTs, which let a failing run get this far.
    oldXdg ? setenv("XDG_DATA_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

// A link at the store's file may lead out of the data folder or into another program's
// database: the store refuses it, writes nothing through it and leaves it in place.
TEST_F(KvStoreTest, ALinkAtTheStoresFileIsNeverFollowed) {
    struct Case {
        const char* name;
        bool targetExists;
    };
    for (const Case c : {Case{"dangling", false}, Case{"to another program's database", true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        // The target lies one level above the data folder, so anything written there went through
        // the link.
        const fs::path target = dir / "other.db";
        if (c.targetExists) rawSql(target, "CREATE TABLE accounts (id INTEGER); INSERT INTO accounts VALUES (7);");
        const std::string before = c.targetExists ? readFile(target) : "";
        fs::create_symlink(target, dir / "data" / KvStore::kFileName);
        logs.clear();
        {
            KvStore store(dir / "data");
            EXPECT_FALSE(store.isPersistent());
            EXPECT_FALSE(store.set("k", 1));
            EXPECT_EQ(store.get("k").asNumber(), 1) << "kept for the run";
        }
        EXPECT_TRUE(logged("is a symbolic link")) << (logs.empty() ? "no log" : logs.front());
        // Opening through a dangling link would create its target, so in the first case the target
        // must still be missing.
        EXPECT_EQ(fs::exists(target), c.targetExists);
        if (c.targetExists) {
            EXPECT_EQ(readFile(target), before);
        }
        EXPECT_TRUE(fs::is_symlink(dir / "data" / KvStore::kFileName));
        // Unlike a pipe or a directory in the same place, a link is not set aside.
        EXPECT_FALSE(fs::exists(dir / "data" / "zenbloc.db.corrupt-1"));
    }
}

// The store keeps the player's secrets: a file or folder it makes is the owner's alone, and
// a file of an older run that others could read is narrowed.
TEST_F(KvStoreTest, TheStoreIsPrivateToItsOwner) {
    // The mask keeps the nine read, write and execute bits and drops the special ones above them.
    const auto mode = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()) & 0777u; };
    const fs::path made = dir / "made" / "here";
    {
        KvStore store(made);
        ASSERT_TRUE(store.set("k", 1));
    }
    EXPECT_EQ(mode(made), 0700u);
    EXPECT_EQ(mode(made / KvStore::kFileName), 0600u);
    // Replacing sets exactly 0644, whatever the mode was. Opening the store again, without any
    // write, has to bring it back to 0600.
    fs::permissions(made / KvStore::kFileName, fs::perms(0644), fs::perm_options::replace);
    {
        KvStore store(made);
        // The old value is still there, so the existing file was narrowed and not exchanged for a
        // new one.
        EXPECT_EQ(store.get("k").asNumber(), 1);
    }
    EXPECT_EQ(mode(made / KvStore::kFileName), 0600u);
}

// A write is acknowledged only when the file holds it afterwards: a trigger put into the
// file while the store is open (one found at start sets the file aside) cannot make a
// lost or changed value count as written.
TEST_F(KvStoreTest, AWriteIsAcknowledgedOnlyWhenTheFileHoldsIt) {
    struct Case {
        const char* name;
        const char* trigger;
    };
    const Case cases[] = {
        {"deletes", "CREATE TRIGGER t AFTER INSERT ON kv BEGIN DELETE FROM kv WHERE key = NEW.key; END;"},
        {"changes", "CREATE TRIGGER t AFTER INSERT ON kv BEGIN UPDATE kv SET value = '0' WHERE key = NEW.key; END;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        KvStore store(dir);
        // A write that succeeds first shows that the later refusal comes from the trigger.
        ASSERT_TRUE(store.set("before", 1));
        // The trigger runs as part of the insert, so the database reports success although the row
        // is gone or changed. Only reading the row back can tell.
        rawSql(dbPath(), c.trigger);
        logs.clear();
        EXPECT_FALSE(store.set("k", 7));
        EXPECT_EQ(store.get("k").asNumber(), 7) << "kept for the run";
        // One trigger leaves no row and the other a different value, so the check asks only that
        // the file does not give 7.
        EXPECT_NE(store.persisted("k").asNumber(-1), 7);
        EXPECT_TRUE(logged("after it was written")) << (logs.empty() ? "no log" : logs.front());
    }
}

// A batch's writes, nested batches included, are one write transaction made when the
// outermost batch ends; each read within it gives the value written, the file holds them
// all once it ends, and a write after it is durable on its own again. A write refused
// within a batch fails alone: the rest of the batch still reaches the file.
TEST_F(KvStoreTest, ABatchIsOneWriteTransactionWrittenWhenItEnds) {
    {
        KvStore store(dir);
        // RAISE(ABORT) undoes the one statement and leaves the transaction around it open, which
        // is what allows the other writes of the batch to go through.
        rawSql(dbPath(), "CREATE TRIGGER t BEFORE INSERT ON kv WHEN NEW.key = 'refused' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        const int made = store.writeTransactions();
        EXPECT_EQ(made, 0) << "the table of an empty file is made without a sync";
        {
            // A batch lasts as long as its object: leaving the scope ends it, and only the end of
            // the outermost one writes.
            const eng::Store::Batch outer(store);
            EXPECT_TRUE(store.set("music_enable", 1));
            {
                const eng::Store::Batch inner(store);
                EXPECT_TRUE(store.set("sound_enable", 0));
                EXPECT_FALSE(store.set("refused", 2));
            }
            EXPECT_EQ(store.writeTransactions(), made) << "the inner batch does not end the outer one";
            EXPECT_TRUE(store.set("apprater", "x"));
            // The file's view already includes the batch's earlier writes, although the
            // transaction count has not moved yet.
            EXPECT_EQ(store.persisted("sound_enable").asNumber(-1), 0);
            EXPECT_EQ(store.writeTransactions(), made);
        }
        // Three accepted writes, one of them from the inner batch, add up to one transaction. The
        // single write after the batch then brings the count to made + 2.
        EXPECT_EQ(store.writeTransactions(), made + 1);
        EXPECT_EQ(store.get("refused").asNumber(), 2) << "kept for the run";
        EXPECT_TRUE(store.set("after", 3));
        EXPECT_EQ(store.writeTransactions(), made + 2);
    }
    rawSql(dbPath(), "DROP TRIGGER t");  // a store set aside a file holding a trigger
    KvStore again(dir);
    EXPECT_FALSE(fs::exists(dir / "zenbloc.db.corrupt-1"));
    EXPECT_EQ(again.get("music_enable").asNumber(-1), 1);
    EXPECT_EQ(again.get("sound_enable").asNumber(-1), 0);
    EXPECT_EQ(again.get("apprater").asString(), "x");
    EXPECT_EQ(again.get("after").asNumber(-1), 3);
    // The refused value lived in the memory of the first store and ended with it.
    EXPECT_TRUE(again.get("refused").isNil());
    EXPECT_EQ(again.writeTransactions(), 0) << "the table was found";
}
