// A chain of asynchronous steps run in order over one parameter record.
//
// Each step receives a continuation and the record; the next step starts when the step
// calls its continuation, at once or later (from a timer or a tween's completion). The
// record is the one given to run(), passed unchanged from step to step. After the last
// step nothing follows. A continuation works once: a second call is ignored with a
// warning, so a step cannot run the rest of the chain twice. A step that never calls its
// continuation ends the chain there.
//
// A run keeps its own copy of the steps and the record, so the chain object may be
// changed or dropped while a run is waiting. A continuation called synchronously starts
// the next step inside that call. A step that throws stops the run and the exception
// reaches whoever called run() or the continuation.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/value_fwd.hpp"

namespace eng {

class StepChain {
public:
    using Next = std::function<void()>;
    using Step = std::function<void(const Next& next, const TablePtr& params)>;

    StepChain() = default;
    StepChain(std::initializer_list<std::pair<std::string, Step>> steps);

    /// Appends a step; the name shows in diagnostics.
    StepChain& add(std::string name, Step step);

    size_t size() const { return steps_.size(); }
    const std::string& nameAt(size_t i) const { return steps_.at(i).first; }

    /// Starts the first step. An absent record is taken as an empty one.
    void run(TablePtr params = nullptr) const;

private:
    std::vector<std::pair<std::string, Step>> steps_;
};

}  // namespace eng
