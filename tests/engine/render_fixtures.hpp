// Shared helpers for the drawing-layer tests: a scratch folder and pixel access.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>

#include "engine/render/backend.hpp"

namespace rendertest {

/// A fresh folder under the system's temporary directory, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("zen_render_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string str() const { return path_.string(); }
    std::string file(const std::string& rel) const {
        auto p = path_ / rel;
        std::filesystem::create_directories(p.parent_path());
        return p.string();
    }
    void write(const std::string& rel, const std::string& bytes) const {
        std::ofstream out(file(rel), std::ios::binary);
        out << bytes;
    }

private:
    std::filesystem::path path_;
};

using Rgba = std::array<int, 4>;

inline Rgba pixelAt(const eng::PixelBuffer& px, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(px.width) + static_cast<size_t>(x)) * 4;
    return {px.rgba[i], px.rgba[i + 1], px.rgba[i + 2], px.rgba[i + 3]};
}

/// Colours compared with a small tolerance (rounding in blending differs by renderer).
inline ::testing::AssertionResult near(const Rgba& got, const Rgba& want, int tol = 3) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(got[static_cast<size_t>(i)] - want[static_cast<size_t>(i)]) > tol)
            return ::testing::AssertionFailure() << "got (" << got[0] << "," << got[1] << "," << got[2] << ","
                                                 << got[3] << ") want (" << want[0] << "," << want[1] << ","
                                                 << want[2] << "," << want[3] << ")";
    return ::testing::AssertionSuccess();
}

struct Sample {
    int x, y;
    Rgba want;
};

/// Checks pixels at (x + dx, y) of each sample.
inline void expectPixels(const eng::PixelBuffer& px, std::initializer_list<Sample> samples, int dx = 0, int tol = 3) {
    for (const Sample& s : samples) EXPECT_TRUE(near(pixelAt(px, s.x + dx, s.y), s.want, tol)) << "at " << s.x << "," << s.y;
}

}  // namespace rendertest
