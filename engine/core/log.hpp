// Levelled logger. Messages go to standard error (never standard output, which the
// driver keeps for its responses). A release switch silences every level; the raw
// diagnostic output `printOnly` stays on regardless. The settings belong to the current
// engine context (a run's start-up silences it, a test captures it); before any context
// exists, messages follow the default settings.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace eng::log {

enum class Level { Trace, Debug, Info, Warn, Error, Fatal };

const char* levelName(Level level);

void setMinLevel(Level level);
Level minLevel();
void setColor(bool on);
/// Release configuration: when false, every levelled message is dropped.
void setEnabled(bool on);
bool enabled();
/// Where messages go; by default standard error. Tests install a capturing sink.
using Sink = std::function<void(Level, std::string_view)>;
void setSink(Sink sink);
void resetSink();

/// What the setters above change.
struct Settings {
    Level min = Level::Trace;
    bool color = false;
    bool enabled = true;
    Sink sink;
};

/// Makes `settings` the ones the setters and writers use (the engine context hands over
/// its own while it is current); null goes back to the default settings. Returns the
/// previous binding, for the caller to restore.
Settings* bindSettings(Settings* settings);

void write(Level level, std::string_view message);
void writef(Level level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

void trace(std::string_view m);
void debug(std::string_view m);
void info(std::string_view m);
void warn(std::string_view m);
void error(std::string_view m);
void fatal(std::string_view m);

/// Raw diagnostic line, printed even in release.
void printOnly(std::string_view message);

/// printf into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace eng::log
