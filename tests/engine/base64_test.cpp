#include <gtest/gtest.h>

#include <string>

#include "engine/core/base64.hpp"

namespace {

struct Case {
    std::string bytes, text;
};

TEST(Base64Test, EncodesWithPadding) {
    // The test vectors of RFC 4648, and bytes with the high bit set.
    const Case cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
        {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00\x80", 4), "//4AgA=="},
        {"\x89PNG", "iVBORw=="},
    };
    for (const Case& c : cases) EXPECT_EQ(eng::base64(c.bytes), c.text) << c.text;
}

}  // namespace
