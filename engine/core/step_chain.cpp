/*
 * Runs named steps one after another, each started by the continuation of the one before. run()
 * copies the steps and the record pointer into a shared Run, and each continuation holds that Run,
 * so it lives as long as a step may still go on.
 */
#include "engine/core/step_chain.hpp"

#include <memory>
#include <stdexcept>

#include "engine/core/log.hpp"

namespace eng {
namespace {

struct Run {
    std::vector<std::pair<std::string, StepChain::Step>> steps;
    TablePtr params;
};

void startStep(const std::shared_ptr<const Run>& run, size_t index) {
    if (index >= run->steps.size()) return;
    // Shared rather than captured by value: copies of the std::function must see the same flag, or
    // each copy could go on once.
    auto used = std::make_shared<bool>(false);
    StepChain::Next next = [run, index, used] {
        if (*used) {
            log::warn("step chain: step '" + run->steps[index].first +
                      "' called its continuation again; ignored");
            return;
        }
        *used = true;
        startStep(run, index + 1);
    };
    run->steps[index].second(next, run->params);
}

}  // namespace

StepChain::StepChain(std::initializer_list<std::pair<std::string, Step>> steps) {
    for (const auto& s : steps) add(s.first, s.second);
}

StepChain& StepChain::add(std::string name, Step step) {
    if (!step) throw std::invalid_argument("step chain: step '" + name + "' has no function");
    steps_.emplace_back(std::move(name), std::move(step));
    return *this;
}

void StepChain::run(TablePtr params) const {
    auto r = std::make_shared<Run>();
    r->steps = steps_;
    r->params = params ? std::move(params) : newTable();
    startStep(r, 0);
}

}  // namespace eng
