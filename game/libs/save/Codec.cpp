/*
 * Shortens damaged values for reports and bounds how many problem lines are kept and logged.
 */
#include "libs/save/Codec.hpp"

#include "engine/core/log.hpp"
#include "engine/core/value.hpp"

namespace zen::save {

std::string briefText(const eng::Value& v) {
    std::string s = v.debugString();
    // Text of 41 bytes becomes its first 37 and three dots, 40 in all.
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return s;
}

Problems::~Problems() {
    // Written on destruction, so the caller's list is complete only after this object is gone.
    if (dropped_) out_.push_back(eng::log::format("%zu more problems", dropped_));
}

void Problems::add(std::string line) {
    if (out_.size() < kKept) out_.push_back(std::move(line));
    else ++dropped_;
}

void logProblems(const std::string& prefix, const std::vector<std::string>& problems) {
    constexpr size_t kLogged = 10;
    for (size_t i = 0; i < problems.size() && i < kLogged; ++i) eng::log::warn(prefix + problems[i]);
    if (problems.size() > kLogged)
        eng::log::writef(eng::log::Level::Warn, "%s%zu more problems", prefix.c_str(), problems.size() - kLogged);
}

}  // namespace zen::save
