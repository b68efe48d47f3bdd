// Strict JSON bodies and player names: what outside text the service refuses.
#include <gtest/gtest.h>

#include "Text.hpp"

namespace zen::server {
namespace {

// Pins down, with tables of cases, what parseStrictJson and checkName accept and refuse. Both
// return a result that is empty on refusal and fill an error string handed in by the caller. JSON
// refusals are matched by a fragment of that error, so the words around the fragment may change
// but the fragment may not. Names are compared whole, because checkName returns the trimmed text.
TEST(StrictJson, RefusesWhatALenientParserAccepts) {
    struct Case {
        std::string text;
        std::string why;
    };
    const Case refused[] = {
        {R"({"a":1,"a":2})", "duplicate key"},
        {R"({"o":{"k":1,"k":1}})", "duplicate key"},
        {R"({"s":"a\u0000b"})", "NUL"},
        {std::string("{\"s\":\"a") + '\0' + "\"}", "malformed"},
        {"{\"s\":\"\xC3\x28\"}", "malformed"},
        {"{\"s\":\"\xED\xA0\x80\"}", "malformed"},  // a surrogate in UTF-8
        {R"({"a":1} {"b":2})", "malformed"},
        {R"({"a":1,})", "malformed"},
        {"", "malformed"},
        {std::string(40, '[') + std::string(40, ']'), "nested too deeply"},
    };
    for (const Case& c : refused) {
        std::string error;
        EXPECT_FALSE(parseStrictJson(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(StrictJson, KeepsValuesAndNesting) {
    std::string error;
    auto v = parseStrictJson(R"({"record":{"moves":[[1,20],[2,19]],"seed":"7"},"name":"Zoë","n":-3,"f":1.5})", error);
    ASSERT_TRUE(v) << error;
    // Index [1][0] is the first number of the second pair, [2,19].
    EXPECT_EQ((*v)["record"]["moves"][1][0], 2);
    EXPECT_EQ((*v)["record"]["seed"], "7");
    EXPECT_EQ((*v)["name"], "Zoë");
    EXPECT_EQ((*v)["n"], -3);
    // Equal keys in different objects are not duplicates.
    EXPECT_TRUE(parseStrictJson(R"({"a":{"x":1},"b":{"x":2}})", error)) << error;
    // A top-level array passes, so a caller that needs an object has to check for one itself.
    EXPECT_TRUE(parseStrictJson("[]", error));
}

TEST(PlayerName, TrimsAndBoundsAndRefusesInvisibleCharacters) {
    struct Case {
        std::string raw;
        std::optional<std::string> kept;
    };
    // The limit counts characters, not bytes: sixteen é take 32 bytes and pass, while seventeen
    // digits take 17 and fail. A tab is trimmed at the end but refused inside. Some literals are
    // split after an escape because \x would otherwise swallow following hex digits such as "da".
    const Case cases[] = {
        {"Ada", "Ada"},
        {"  Ada Lovelace \t", "Ada Lovelace"},
        {"\xE3\x80\x80" "Ada", "Ada"},            // ideographic space trimmed
        {"Zoë", "Zoë"},
        {"1234567890123456", "1234567890123456"},  // 16 characters
        {"ééééééééééééééé\xC3\xA9", "éééééééééééééééé"},  // 16 two-byte characters
        {"12345678901234567", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"A\x01" "da", std::nullopt},
        {"A\tda", std::nullopt},
        {"A\xC2\x85" "da", std::nullopt},        // NEL, a C1 control
        {"A\xE2\x80\x8B" "da", std::nullopt},    // zero-width space
        {"A\xE2\x80\xAE" "da", std::nullopt},    // right-to-left override
        {"\xEF\xBB\xBF" "Ada", std::nullopt},    // byte order mark
        {"\xE2\x80\x8B", std::nullopt},
        {"A\xF3\xA0\x80\x81", std::nullopt},     // a tag character
        {"\xC3\x28", std::nullopt},              // invalid UTF-8
        {"\xC0\xAF", std::nullopt},              // overlong
    };
    for (const Case& c : cases) {
        std::string error;
        auto got = checkName(c.raw, error);
        EXPECT_EQ(got, c.kept) << "'" << c.raw << "' " << error;
        // A refusal must also give its reason.
        if (!c.kept) {
            EXPECT_FALSE(error.empty());
        }
    }
}

}  // namespace
}  // namespace zen::server
