/*
 * Turns the argument words into an Options struct in one left-to-right pass, then checks the
 * combinations that a single option cannot judge. Each word is split into a name and an optional
 * inline value, and the matching branch sets a flag or validates and stores the value. The first
 * problem fills error and ends parsing at once, leaving options partly filled, so callers have to
 * test error before using them. An option given twice keeps its last value.
 */
#include "driver/options.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace lw {
namespace {

// Accepts only a whole decimal number: from_chars stops at the first character that does not fit,
// so "12x" leaves p short of end and is refused, as are a leading "+", spaces and values beyond 32
// bits. out can already have changed when this returns false.
bool parse_int(std::string_view s, int32_t& out) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

// Same whole-word rule as parse_int. from_chars also reads "inf" and "nan", so the caller has to
// check for a finite value.
bool parse_float(std::string_view s, float& out) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

}  // namespace

// The defaults named here are plain text and have to be kept in step with the initial values in
// Options, such as 1/60 and mode 1.
std::string usage_text() {
  return "usage: laserwing [options]\n"
         "\n"
         "  --headless           no window: read JSON commands on standard input, answer each\n"
         "                       with one JSON line on standard output (see docs/driver.md)\n"
         "  --autoplay           let the autopilot play the game through the player's inputs\n"
         "  --levels A-B         autopilot: play levels A to B (or just A); default all\n"
         "  --mode M             autopilot: the mode to choose in the menu, 1, 2 or 3 (default 1)\n"
         "  --verbose            autopilot: narrate every menu press, ring and kill\n"
         "  --scene NAME         start scene (default: the launch scene, Splash)\n"
         "  --dt SECONDS         default frame time (default 1/60)\n"
         "  --prefs PATH         preferences file (SQLite; default in the user's data directory)\n"
         "  --memory-prefs       keep preferences in memory only: the run leaves no trace\n"
         "  --content DIR        folder holding scenes/ (default: $LASERWING_CONTENT, then the\n"
         "                       build's content folder, then content/ beside the program)\n"
         "  --check-scenes       validate every scene file, print every problem, exit 1 on any\n"
         "  --log-stderr         echo the game's log to standard error\n"
         "  --help               this text\n"
         "\n"
         "Exit codes: 0 done, 1 a run failed (scene problems, a level not completed), 2 bad options.\n";
}

ParsedOptions parse_options(const std::vector<std::string>& args) {
  ParsedOptions r;
  Options& o = r.options;
  // These remember that an option appeared, since its value may equal the default: "--mode 1"
  // without --autoplay must still be refused.
  bool levels_given = false, mode_given = false, prefs_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Options that take a value accept both "--opt value" and "--opt=value".
    std::string name = a, value;
    bool has_inline = false;
    if (a.rfind("--", 0) == 0) {
      // Only the first "=" splits, so "--prefs=a=b" gives the value "a=b".
      const size_t eq = a.find('=');
      if (eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        has_inline = true;
      }
    }
    // An empty inline value, as in "--scene=", counts as given here; the branches refuse it
    // themselves.
    auto take_value = [&]() -> bool {
      if (has_inline) return true;
      if (i + 1 >= args.size()) {
        r.error = name + " needs a value";
        return false;
      }
      // Moves the loop's own index, so the value is not read again as an option.
      value = args[++i];
      return true;
    };
    auto flag = [&](bool& f) -> bool {
      if (has_inline) {
        r.error = name + " takes no value";
        return false;
      }
      f = true;
      return true;
    };

    if (name == "--headless") {
      if (!flag(o.headless)) return r;
    } else if (name == "--help" || name == "-h") {
      if (!flag(o.help)) return r;
    } else if (name == "--check-scenes") {
      if (!flag(o.check_scenes)) return r;
    } else if (name == "--autoplay") {
      if (!flag(o.autoplay)) return r;
    } else if (name == "--verbose") {
      if (!flag(o.verbose)) return r;
    } else if (name == "--log-stderr") {
      if (!flag(o.log_stderr)) return r;
    } else if (name == "--memory-prefs") {
      if (!flag(o.memory_prefs)) return r;
    } else if (name == "--prefs") {
      if (!take_value()) return r;
      if (value.empty()) {
        r.error = "--prefs needs a file path";
        return r;
      }
      o.prefs_path = value;
      prefs_given = true;
    } else if (name == "--content") {
      if (!take_value()) return r;
      if (value.empty()) {
        r.error = "--content needs a folder";
        return r;
      }
      o.content_dir = value;
    } else if (name == "--scene") {
      if (!take_value()) return r;
      if (value.empty()) {
        r.error = "--scene needs a scene name";
        return r;
      }
      o.scene = value;
    } else if (name == "--dt") {
      if (!take_value()) return r;
      float dt = 0.f;
      // NaN fails neither range comparison, so isfinite has to catch it.
      if (!parse_float(value, dt) || !std::isfinite(dt) || dt <= 0.f || dt > 10.f) {
        r.error = "--dt needs a frame time in seconds above 0 and at most 10, got \"" + value + "\"";
        return r;
      }
      o.dt = dt;
    } else if (name == "--levels") {
      if (!take_value()) return r;
      const size_t dash = value.find('-');
      int32_t a = 0, b = 0;
      bool ok = false;
      if (dash == std::string::npos) {
        ok = parse_int(value, a);
        b = a;
      } else {
        ok = parse_int(std::string_view(value).substr(0, dash), a) &&
             parse_int(std::string_view(value).substr(dash + 1), b);
      }
      // "2-5" gives a = 2 and b = 5, and "3" gives 3 to 3. "5-2" fails on b < a, and "-1" has its
      // dash at 0, so the empty left half does not parse.
      if (!ok || a < 0 || b < a) {
        r.error = "--levels needs A-B with 0 <= A <= B (level indices), or a single index, got \"" + value + "\"";
        return r;
      }
      o.first_level = a;
      o.last_level = b;
      levels_given = true;
    } else if (name == "--mode") {
      if (!take_value()) return r;
      int32_t m = 0;
      if (!parse_int(value, m) || m < 1 || m > 3) {
        r.error = "--mode needs 1, 2 or 3, got \"" + value + "\"";
        return r;
      }
      o.mode = m;
      mode_given = true;
    } else {
      r.error = "unknown option \"" + a + "\"";
      return r;
    }
  }
  // Checked after the loop so that the order of the words does not matter; only the first conflict
  // that applies is reported.
  if (prefs_given && o.memory_prefs) {
    r.error = "--prefs and --memory-prefs exclude each other: choose one store";
  } else if ((levels_given || mode_given) && !o.autoplay) {
    r.error = std::string(levels_given ? "--levels" : "--mode") + " is an autopilot option: add --autoplay";
  } else if (o.autoplay && !o.scene.empty()) {
    r.error = "--autoplay starts from the launch scene, as a player does: drop --scene";
  }
  return r;
}

}  // namespace lw
