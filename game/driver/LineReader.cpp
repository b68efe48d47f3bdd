/*
 * Joins pieces of up to 64 KiB into one line, and scans text for blankness or nesting without
 * parsing it.
 */
#include "driver/LineReader.hpp"

#include <istream>

namespace zen::driver {

LineReader::Result LineReader::next(std::string& line) {
    line.clear();
    constexpr std::streamsize kChunk = 1 << 16;
    char buf[kChunk];
    size_t total = 0;
    bool tooLong = false, readAny = false;
    for (;;) {
        in_.getline(buf, kChunk);
        const std::streamsize got = in_.gcount();
        const bool eof = in_.eof();
        // A full buffer sets failbit alone, while the end of input sets eofbit too, which tells
        // the two apart.
        const bool bufferFull = in_.fail() && !eof;
        // gcount counts the line end when one was taken.
        const size_t chars = static_cast<size_t>(bufferFull || eof ? got : got - 1);
        if (got > 0) readAny = true;
        total += chars;
        if (total > max_) {
            tooLong = true;
            // Swapping with an empty string releases the memory, which clear() may keep.
            std::string().swap(line);
        } else {
            line.append(buf, chars);
        }
        if (bufferFull) {
            // With failbit still set the next getline() would read nothing.
            in_.clear();
            continue;
        }
        // An empty line is no End: its "\n" counts as read.
        if (!readAny && eof) return Result::End;
        break;
    }
    if (tooLong) return Result::TooLong;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Result::Line;
}

bool isBlank(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

int nestingDepth(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;  // the escaped character, a quote included
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit) return deepest;
            }
        } else if (c == ']' || c == '}') {
            // Stopping at 0 keeps stray closers from hiding later nesting: "]][[" gives 2.
            if (depth > 0) --depth;
        }
    }
    return deepest;
}

}  // namespace zen::driver
