// What the saved-game codecs share: how a stored value is quoted in a problem report and
// how many problems one read keeps.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/value_fwd.hpp"

namespace zen::save {

/// A stored value as a problem report quotes it: its debug text, cut to 40 characters so a
/// huge damaged value cannot make a huge report.
std::string briefText(const eng::Value& v);

/// The problems of one read: the first kKept lines, then one line counting the rest, so a
/// huge damaged record costs no more than that.
class Problems {
public:
    static constexpr size_t kKept = 200;

    explicit Problems(std::vector<std::string>& out) : out_(out) {}
    /// Adds the count line of the lines past kKept.
    ~Problems();
    Problems(const Problems&) = delete;
    Problems& operator=(const Problems&) = delete;

    void add(std::string line);

private:
    std::vector<std::string>& out_;
    size_t dropped_ = 0;
};

/// Logs the problems of a read as warnings, each behind `prefix`: the first ten one by
/// one, then a count of the rest.
void logProblems(const std::string& prefix, const std::vector<std::string>& problems);

}  // namespace zen::save
