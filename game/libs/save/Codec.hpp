// What the saved-game codecs share: how a stored value is quoted in a problem report.
#pragma once

#include <string>

#include "engine/core/value.hpp"

namespace zen::save {

/// A stored value as a problem report quotes it: its debug text, cut to 40 characters so a
/// huge damaged value cannot make a huge report.
std::string briefText(const eng::Value& v);

}  // namespace zen::save
