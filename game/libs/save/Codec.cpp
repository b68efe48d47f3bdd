#include "libs/save/Codec.hpp"

namespace zen::save {

std::string briefText(const eng::Value& v) {
    std::string s = v.debugString();
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return s;
}

}  // namespace zen::save
