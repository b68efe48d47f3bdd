/*
 * Walks the argument list once, left to right, and writes each recognised option straight into the
 * caller's StartOptions, so fields set before a bad option stay changed when parsing fails.
 * Numbers pass through small helpers that accept a text only when it is a number from end to end.
 * The window defaults are a separate step that relies on the simulatorGiven mark left by parsing,
 * so it has to run after it.
 */
#include "driver/Options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zen {

namespace {

// from_chars skips no leading space and takes no plus sign, and it reports overflow through ec. It
// stops at the first character that is no digit, so p == e is what refuses "12x"; v then already
// holds 12, and callers must not use it after false.
bool parseInt64(const std::string& s, int64_t& v) {
    const char* b = s.data();
    const char* e = s.data() + s.size();
    auto [p, ec] = std::from_chars(b, e, v);
    return ec == std::errc() && p == e && !s.empty();
}

// Splits at the first 'x': "640x960" gives 640 and 960, while "640x960x2" leaves "960x2" for the
// second number and is refused. w and h are written after both sides pass, so a refused text
// leaves them as they were.
bool parseDevice(const std::string& s, int& w, int& h) {
    const auto x = s.find('x');
    if (x == std::string::npos) return false;
    int64_t a = 0, b = 0;
    if (!parseInt64(s.substr(0, x), a) || !parseInt64(s.substr(x + 1), b)) return false;
    // Checked while still 64 bits wide, so the narrowing to int below cannot change a value.
    if (a < 16 || b < 16 || a > 16384 || b > 16384) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

}  // namespace

// The mark tells an explicit "--simulator 1" from an untouched default; without it this step would
// overwrite the user's choice.
void applyWindowDefaults(StartOptions& o) {
    if (!o.simulatorGiven) o.simulator = false;
}

// Kept by hand beside parseOptions: an option added there shows up here only when its line is
// added too.
std::string usageText() {
    return "usage: zenbloc [options]\n"
           "  --headless              run without a window, on a virtual clock\n"
           "  --driver                headless: read JSON request lines from standard input\n"
           "  --script FILE           headless: run the request lines of FILE\n"
           "  --render atlas|board OUT.png\n"
           "                          headless: draw the atlases or a sample board to a PNG\n"
           "  --replay FILE           replay the game record in FILE and print its verdict as one JSON line\n"
           "                          (exit status 0 only when it verifies); nothing else runs\n"
           "  --data-dir DIR          folder of the persistent store (created if missing)\n"
           "  --assets DIR            folder holding img/, sound/, music/, particles/, fonts/\n"
           "  --seed N                seed of the run: the first game's seed and the shared random generator's\n"
           "  --device WxH            device size in pixels, portrait (default 640x960)\n"
           "  --model NAME            device model name (default \"Desktop\")\n"
           "  --simulator 0|1         whether the game believes it runs in the simulator (default: 1 headless,\n"
           "                          0 in the window, which is then the released desktop game)\n"
           "  --wall-clock S          wall-clock time at start, seconds since 1970\n"
           "  --ad-unit-interstitial ID\n"
           "                          interstitial unit id of the configuration (empty: none)\n"
           "  --server URL            the leaderboard server (http://host:port), saved for later runs;\n"
           "                          \"\" forgets the saved one (then the local table)\n"
           "  --verbose               write the game's log to standard error\n"
           "  --help                  this text\n";
}

// Stops at the first bad option and leaves its message in `error`. An option given twice keeps the
// later value, and an empty list succeeds without changing anything.
bool parseOptions(const std::vector<std::string>& args, StartOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Captures i by reference, so taking a value also moves the loop past it. Whatever
        // argument comes next is taken, leading dash included, which is how "--wall-clock -5" gets
        // its number.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") o.headless = true;
        else if (a == "--driver") o.driver = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--verbose") o.verbose = true;
        else if (a == "--script") {
            if (!value(o.script)) return false;
        } else if (a == "--render") {
            // Two values are read in order, the kind and then the file. If either is missing, this
            // message replaces the helper's general one.
            if (!value(o.renderWhat) || !value(o.renderOut)) {
                error = "option --render needs what (atlas or board) and an output file";
                return false;
            }
            if (o.renderWhat != "atlas" && o.renderWhat != "board") {
                error = "option --render takes atlas or board, not '" + o.renderWhat + "'";
                return false;
            }
        } else if (a == "--replay") {
            if (!value(o.replay)) return false;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return false;
        } else if (a == "--assets") {
            if (!value(o.assetsDir)) return false;
        } else if (a == "--seed") {
            if (!value(v)) return false;
            int64_t n = 0;
            // Parsed as signed, so the largest seed is 9223372036854775807 and the cast to
            // unsigned below loses nothing.
            if (!parseInt64(v, n) || n < 0) {
                error = "option --seed takes a whole number of 0 or more, not '" + v + "'";
                return false;
            }
            o.seed = static_cast<uint64_t>(n);
        } else if (a == "--device") {
            if (!value(v)) return false;
            if (!parseDevice(v, o.deviceWidth, o.deviceHeight)) {
                error = "option --device takes WIDTHxHEIGHT in pixels, not '" + v + "'";
                return false;
            }
        } else if (a == "--model") {
            if (!value(o.model)) return false;
        } else if (a == "--simulator") {
            if (!value(v)) return false;
            if (v != "0" && v != "1") {
                error = "option --simulator takes 0 or 1, not '" + v + "'";
                return false;
            }
            o.simulator = v == "1";
            // Read by applyWindowDefaults, which otherwise resets the value to false.
            o.simulatorGiven = true;
        } else if (a == "--wall-clock") {
            if (!value(v)) return false;
            int64_t n = 0;
            if (!parseInt64(v, n)) {
                error = "option --wall-clock takes whole seconds since 1970, not '" + v + "'";
                return false;
            }
            o.wallClock = n;
        } else if (a == "--ad-unit-interstitial") {
            if (!value(v)) return false;
            o.adUnitInterstitial = v;
        } else if (a == "--server") {
            if (!value(v)) return false;
            // Refuses spaces, control characters and DEL. The unsigned parameter matters: as a
            // signed char, a byte such as 0xC3 would be negative and count as below the space.
            const bool plain = std::none_of(v.begin(), v.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
            // An empty address skips both tests, since it is the way to forget the saved server.
            // rfind at position 0 is a "starts with" test, and it is case-sensitive.
            if (!v.empty() && ((v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) || !plain)) {
                error = "option --server takes an http:// or https:// address, not '" + v + "'";
                return false;
            }
            o.server = v;
        } else {
            error = "unknown option '" + a + "' (see --help)";
            return false;
        }
    }
    // Tested after the loop, so --driver may come before or after --headless.
    if (o.driver && !o.headless) {
        error = "--driver runs headless only: add --headless";
        return false;
    }
    return true;
}

}  // namespace zen
