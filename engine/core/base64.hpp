// Standard base64 text of bytes, with padding (answers that carry a file's bytes).
#pragma once

#include <string>
#include <string_view>

namespace eng {

std::string base64(std::string_view bytes);

}  // namespace eng
