// The tests' entry point. Each test runs on an engine context of its own, built before the
// test's fixture and destroyed after it, so no test sees what another left behind and none
// has to reset anything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/system/context.hpp"

namespace {

class ContextPerTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { engine_ = std::make_unique<eng::Context>(); }
    void OnTestEnd(const testing::TestInfo&) override { engine_.reset(); }

private:
    std::unique_ptr<eng::Context> engine_;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ContextPerTest);
    return RUN_ALL_TESTS();
}
