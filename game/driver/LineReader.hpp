// Bounded reading of request lines and the checks made before a line is parsed.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace zen::driver {

/// The longest request line a driver reads, on every platform; a longer one is refused
/// without being held whole.
inline constexpr size_t kMaxLineBytes = 16u * 1024u * 1024u;

/// Reads lines of any length, keeping at most `maxBytes` of one line in memory: a longer
/// line is read to its end and reported as too long, so the next line starts clean.
class LineReader {
public:
    enum class Result { Line, TooLong, End };

    LineReader(std::istream& in, size_t maxBytes) : in_(in), max_(maxBytes) {}

    /// The next line without its "\n" (nor a "\r" before it). A last line without a line
    /// end counts; End once the input is exhausted.
    Result next(std::string& line);

private:
    std::istream& in_;
    size_t max_;
};

/// True for a line of nothing but JSON whitespace (space, tab, CR, LF).
bool isBlank(std::string_view line);

/// The deepest nesting of JSON arrays and objects in `text`, brackets inside strings not
/// counted; counting stops as soon as it passes `limit` (a result above limit means "too
/// deep"). Needs no valid JSON: it is the guard run before the recursive parser.
int nestingDepth(std::string_view text, int limit);

}  // namespace zen::driver
