/*
 * Turns levelled messages into lines on standard error or calls to an installed sink. The setters
 * and the levelled writers reach their settings through state(), so whatever bindSettings() last
 * bound decides for all of them. write() does the filtering and the output; the named helpers call
 * it directly, and writef() formats first and passes the result on. printOnly() goes round the
 * settings altogether. No lock guards the settings.
 */
#include "engine/core/log.hpp"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace eng::log {
namespace {

using State = Settings;

// Not owned: whoever binds settings must unbind them before they are destroyed.
State* g_bound = nullptr;

State& state() {
    if (g_bound) return *g_bound;
    // Built on first use and kept until exit, so changes made while nothing is bound are still
    // there after a later unbinding.
    static State outside;  // messages before the entry point builds a context
    return outside;
}

// Formats in two passes: the first only measures, the second writes. Each pass uses up a va_list,
// so the measuring one works on a copy.
std::string vformat(const char* fmt, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // Empty output and a formatting error both give an empty text.
    if (n <= 0) return {};
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, ap);
    return std::string(buf.data(), static_cast<size_t>(n));
}

const char* colorOf(Level l) {
    switch (l) {
        case Level::Trace: return "\x1b[90m";
        case Level::Debug: return "\x1b[36m";
        case Level::Info: return "\x1b[32m";
        case Level::Warn: return "\x1b[33m";
        case Level::Error: return "\x1b[31m";
        case Level::Fatal: return "\x1b[35m";
    }
    return "";
}

}  // namespace

Settings* bindSettings(Settings* settings) {
    Settings* previous = g_bound;
    g_bound = settings;
    return previous;
}

const char* levelName(Level level) {
    switch (level) {
        case Level::Trace: return "TRACE";
        case Level::Debug: return "DEBUG";
        case Level::Info: return "INFO";
        case Level::Warn: return "WARN";
        case Level::Error: return "ERROR";
        case Level::Fatal: return "FATAL";
    }
    return "?";
}

void setMinLevel(Level level) { state().min = level; }
Level minLevel() { return state().min; }
void setColor(bool on) { state().color = on; }
void setEnabled(bool on) { state().enabled = on; }
bool enabled() { return state().enabled; }
void setSink(Sink sink) { state().sink = std::move(sink); }
void resetSink() { state().sink = nullptr; }

void write(Level level, std::string_view message) {
    State& s = state();
    if (!s.enabled || level < s.min) return;
    // A sink replaces standard error and gets the bare message, without level tag or colour.
    if (s.sink) {
        s.sink(level, message);
        return;
    }
    if (s.color)
        std::fprintf(stderr, "%s[%-5s]\x1b[0m %.*s\n", colorOf(level), levelName(level),
                     static_cast<int>(message.size()), message.data());
    else
        std::fprintf(stderr, "[%-5s] %.*s\n", levelName(level), static_cast<int>(message.size()),
                     message.data());
}

void writef(Level level, const char* fmt, ...) {
    // The same test as in write(), made early so that a dropped message costs no formatting.
    if (!state().enabled || level < state().min) return;
    va_list ap;
    va_start(ap, fmt);
    std::string m = vformat(fmt, ap);
    va_end(ap);
    write(level, m);
}

void trace(std::string_view m) { write(Level::Trace, m); }
void debug(std::string_view m) { write(Level::Debug, m); }
void info(std::string_view m) { write(Level::Info, m); }
void warn(std::string_view m) { write(Level::Warn, m); }
void error(std::string_view m) { write(Level::Error, m); }
void fatal(std::string_view m) { write(Level::Fatal, m); }

void printOnly(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string m = vformat(fmt, ap);
    va_end(ap);
    return m;
}

}  // namespace eng::log
