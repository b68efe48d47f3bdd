// A game asset that is missing or cannot be decoded. The message names the file.
#pragma once

#include <stdexcept>

namespace eng {

class AssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace eng
