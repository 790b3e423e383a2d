/*
 * Walks the argument list once, finds each name in kOptions and lets that row's function check the
 * value and store it in the CommandLine. The usage text is built from the same table, so a row
 * added there is both parsed and listed. Errors travel upwards as strings, where empty means
 * success, and the first one ends the parse. Rules that join two options are tested after the
 * loop, so the order of the arguments does not matter to them.
 */
#include "main/command_line.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/portable.hpp"
#include "progress/keys.hpp"

namespace lw {
namespace {

// Takes the whole text or refuses it: from_chars skips no spaces, accepts no leading plus and
// reports a number outside int32. For "12x" it stops at the x, so p differs from end and the
// result is false, yet `out` already holds 12. Use `out` only after true.
bool parse_int(std::string_view s, int32_t& out) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

// Both bounds are inclusive. The number goes through a local first, so on refusal `out` keeps its
// earlier value, such as an option's default.
bool parse_int_in(std::string_view s, int32_t lo, int32_t hi, int& out) {
  int32_t v = 0;
  if (!parse_int(s, v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Checks only that the whole text was read as a number. Callers test for finite values and ranges
// themselves.
bool parse_float(std::string_view s, float& out) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [p, ec] = lw::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

// KEY=VALUE with an optional :int or :float; the game's own keys know their type.
std::string parse_pref(const std::string& text, InitialPref& p) {
  // The first '=' ends the key, so later ones belong to the value. An empty key is refused, while
  // an empty value gets through here and fails at the number parsing below.
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return "--pref needs KEY=VALUE, got \"" + text + "\"";
  p.key = text.substr(0, eq);
  std::string value = text.substr(eq + 1);
  std::string type;
  // The last colon splits off the type: "K=5:float" gives the value "5" and the type "float". A
  // bare colon at the end is refused too, since its type is empty.
  if (const size_t colon = value.rfind(':'); colon != std::string::npos) {
    type = value.substr(colon + 1);
    value = value.substr(0, colon);
    if (type != "int" && type != "float") return "--pref " + p.key + ": the type after ':' is int or float, got \"" + type + "\"";
  }
  // The key lists are consulted only when no type was written, so an explicit suffix wins over the
  // type the game gives that key.
  if (type.empty()) {
    for (std::string_view k : progress::kFloatKeys) {
      if (k == p.key) type = "float";
    }
    for (std::string_view k : progress::kIntKeys) {
      if (k == p.key) type = "int";
    }
  }
  if (type.empty()) return "--pref " + p.key + ": not one of the game's keys; say " + p.key + "=" + value + ":int or :float";
  p.is_float = type == "float";
  if (p.is_float) {
    // A float key takes "3" as well as "3.0", but an int key refuses "3.0", because the parse
    // stops at the point and text is left over.
    if (!parse_float(value, p.float_value) || !std::isfinite(p.float_value)) return "--pref " + p.key + " needs a finite number, got \"" + value + "\"";
  } else if (!parse_int(value, p.int_value)) {
    return "--pref " + p.key + " needs a whole number (int32), got \"" + value + "\"";
  }
  return {};
}

// "VALUE@A-B" (frames A to before B after the taps) or "VALUE@A-" (from A on) or "VALUE" (all).
std::string split_span(const std::string& text, const char* option, FrameSpan& span, std::string& value) {
  // Without an '@', `at` is npos, so substr takes the whole text as the value and `span` stays as
  // the caller set it.
  const size_t at = text.find('@');
  value = text.substr(0, at);
  if (at == std::string::npos) return {};
  const std::string frames = text.substr(at + 1);
  const size_t dash = frames.find('-');
  int from = 0, to = -1;
  // "10-30" gives from 10 and to 30. "10-" has nothing after the dash, so `to` stays -1, which
  // marks an open end. "10-10" fails, because the end must be at least from + 1. The start has to
  // be parsed first, as it sets the lower bound for the end; the end's upper limit is one higher
  // so that the largest start can still have an end.
  const bool ok = dash != std::string::npos && parse_int_in(frames.substr(0, dash), 0, 10'000'000, from) &&
                  (dash + 1 == frames.size() || parse_int_in(frames.substr(dash + 1), from + 1, 10'000'001, to));
  if (!ok) return std::string(option) + " needs @A-B with frames 0 <= A < B (or @A- for A on), got \"" + frames + "\"";
  span = {from, to};
  return {};
}

// Appends to `into` only when both the span and the value are good, so a refused option leaves the
// list unchanged.
std::string parse_axis(const std::string& text, const char* option, std::vector<ScriptedAxis>& into) {
  ScriptedAxis a;
  std::string value;
  if (std::string err = split_span(text, option, a.span, value); !err.empty()) return err;
  float x = 0, y = 0;
  char tail = 0;
  // The trailing %c catches leftovers: "0.5,1" converts two fields and passes, "0.5,1x" converts
  // three and is refused. The range tests are written as !(abs <= 1) because NaN fails every
  // comparison and would slip through a plain "> 1".
  if (std::sscanf(value.c_str(), "%f,%f%c", &x, &y, &tail) != 2 || !(std::abs(x) <= 1.0f) || !(std::abs(y) <= 1.0f)) {
    return std::string(option) + " needs X,Y with each between -1 and 1, got \"" + value + "\"";
  }
  a.value = {x, y};
  into.push_back(a);
  return {};
}

// What an option does with its value; returns what was wrong, or empty.
using Apply = std::string (*)(CommandLine&, const std::string&);

// A null `value` does more than shorten the usage line: it tells parse_command_line not to consume
// the next argument and to refuse "--name=value".
struct Option {
  const char* name;
  const char* value;  // the value's placeholder in the usage; null for a flag
  const char* help;   // may hold "\n" for a second line
  Apply apply;
  const char* group;  // the usage section it is listed in
};

// Usage headings. usage_text compares these by pointer, so rows should use the constants and not
// repeat the text. The empty one gives just a blank line before the first group.
constexpr const char* kGame = "";
constexpr const char* kWindow = "Window options (without --headless):\n";

// Returns `what` as the error when the value is empty. Rows using it store the value before
// testing it, so after an error the CommandLine can hold the refused value; look at the error
// first.
std::string need(const std::string& value, const char* what) { return value.empty() ? what : std::string(); }

// Row order is the order of the usage text. The lambdas capture nothing, which lets them convert
// to the plain function pointer Apply; flags use the comma operator to set their field and then
// return an empty string.
const Option kOptions[] = {
    {"--headless", nullptr,
     "no window: read JSON commands on standard input, answer each\n"
     "with one JSON line on standard output (see docs/driver.md)",
     [](CommandLine& c, const std::string&) { return c.headless = true, std::string(); }, kGame},
    {"--autoplay", nullptr, "let the autopilot play the game through the player's inputs",
     [](CommandLine& c, const std::string&) { return c.autoplay = true, std::string(); }, kGame},
    {"--levels", "A-B", "autopilot: play levels A to B (or just A); default all",
     [](CommandLine& c, const std::string& v) {
       const size_t dash = v.find('-');
       int32_t a = 0, b = 0;
       bool ok = false;
       // "3" plays just level 3, as b copies a; "0-4" is split at the first dash. "-1" leaves
       // nothing before the dash and is refused. The upper end is not compared with the number of
       // levels that exist.
       if (dash == std::string::npos) {
         ok = parse_int(v, a);
         b = a;
       } else {
         ok = parse_int(std::string_view(v).substr(0, dash), a) && parse_int(std::string_view(v).substr(dash + 1), b);
       }
       if (!ok || a < 0 || b < a) return "--levels needs A-B with 0 <= A <= B (level indices), or a single index, got \"" + v + "\"";
       c.autopilot.first_level = a;
       c.autopilot.last_level = b;
       return std::string();
     },
     kGame},
    {"--mode", "M", "autopilot: the mode to choose in the menu, 1, 2 or 3 (default 1)",
     [](CommandLine& c, const std::string& v) {
       int32_t m = 0;
       if (!parse_int(v, m) || m < 1 || m > 3) return "--mode needs 1, 2 or 3, got \"" + v + "\"";
       c.autopilot.mode = m;
       return std::string();
     },
     kGame},
    {"--verbose", nullptr, "autopilot: narrate every menu press, ring and kill",
     [](CommandLine& c, const std::string&) { return c.autopilot.verbose = true, std::string(); }, kGame},
    {"--scene", "NAME", "start scene (default: the launch scene, Splash)",
     [](CommandLine& c, const std::string& v) { return c.session.scene = v, need(v, "--scene needs a scene name"); }, kGame},
    {"--dt", "SECONDS", "default frame time (default 1/60)",
     [](CommandLine& c, const std::string& v) {
       // The finite test is needed beside the range: NaN is neither below 0.001 nor above 10, so
       // it would pass both comparisons.
       float dt = 0.f;
       // Below a millisecond the game's float clocks (a countdown near 420 s) stop moving.
       if (!parse_float(v, dt) || !std::isfinite(dt) || dt < 0.001f || dt > 10.f) {
         return "--dt needs a frame time in seconds from 0.001 to 10, got \"" + v + "\"";
       }
       c.dt = dt;
       return std::string();
     },
     kGame},
    {"--prefs", "PATH", "preferences file (SQLite; default in the user's data directory)",
     [](CommandLine& c, const std::string& v) { return c.session.prefs_path = v, need(v, "--prefs needs a file path"); }, kGame},
    {"--memory-prefs", nullptr, "keep preferences in memory only: the run leaves no trace",
     [](CommandLine& c, const std::string&) { return c.session.memory_prefs = true, std::string(); }, kGame},
    {"--no-ghost", nullptr, "do not show the best run of a ring course as a ghost (it is still kept)",
     [](CommandLine& c, const std::string&) { return c.session.show_ghost = false, std::string(); }, kGame},
    {"--content", "DIR",
     "folder holding scenes/ (default: $LASERWING_CONTENT, then the\n"
     "build's content folder, then content/ beside the program)",
     [](CommandLine& c, const std::string& v) { return c.session.content_dir = v, need(v, "--content needs a folder"); }, kGame},
    {"--check-scenes", nullptr, "validate every scene file, print every problem, exit 1 on any",
     [](CommandLine& c, const std::string&) { return c.check_scenes = true, std::string(); }, kGame},
    {"--log-stderr", nullptr, "echo the game's log to standard error",
     [](CommandLine& c, const std::string&) { return c.session.echo_log = true, std::string(); }, kGame},
    {"--pref", "KEY=VALUE",
     "write a preference before the first scene (repeatable); the type comes\n"
     "from the key, or say KEY=VALUE:int or KEY=VALUE:float",
     [](CommandLine& c, const std::string& v) {
       // Preferences are kept in the order given, and a key named twice gives two entries.
       InitialPref p;
       std::string err = parse_pref(v, p);
       if (err.empty()) c.session.initial_prefs.push_back(p);
       return err;
     },
     kGame},
    {"--record", "FILE", "record what enters the game each frame, to replay it (docs/replay.md)",
     [](CommandLine& c, const std::string& v) { return c.session.record_path = v, need(v, "--record needs a file path"); }, kGame},
    {"--record-digest-every", "N", "with --record (and the window's last-session replay): a state digest\n"
     "every N frames and after the last (default 1800, half a minute at\n"
     "60 Hz; 1 checks every frame)",
     [](CommandLine& c, const std::string& v) {
       // The range of 1 to 1,000,000 is checked before the cast to unsigned, so no negative number
       // can wrap into a huge interval.
       int n = 0;
       if (!parse_int_in(v, 1, 1'000'000, n)) return "--record-digest-every needs a whole number from 1, got \"" + v + "\"";
       c.session.record_digest_every = static_cast<uint32_t>(n);
       return std::string();
     },
     kGame},
    {"--replay", "FILE", "play a recording back headless; exit 1 at the first frame that differs",
     [](CommandLine& c, const std::string& v) { return c.replay_path = v, need(v, "--replay needs a file path"); }, kGame},
    {"--help", nullptr, "this text", [](CommandLine& c, const std::string&) { return c.help = true, std::string(); }, kGame},
    {"--screenshot", "PATH", "write a PNG of the frame after --frames frames, then exit",
     [](CommandLine& c, const std::string& v) { return c.window.screenshot = v, need(v, "--screenshot needs a file path"); },
     kWindow},
    {"--frames", "N",
     "frames to run (default: until closed; 120 with --screenshot);\n"
     "with --tap, counted from the last tap",
     [](CommandLine& c, const std::string& v) {
       if (!parse_int_in(v, 1, 10'000'000, c.window.frames)) return "--frames needs a whole number of frames from 1, got \"" + v + "\"";
       return std::string();
     },
     kWindow},
    {"--level", "L", "start level L of mode 1 (writes CurrentLevel and Mode)",
     [](CommandLine& c, const std::string& v) {
       if (!parse_int_in(v, 0, 999, c.window.level)) return "--level needs a level index from 0, got \"" + v + "\"";
       return std::string();
     },
     kWindow},
    {"--size", "WxH", "window size in pixels (default 1280x720)",
     [](CommandLine& c, const std::string& v) {
       // As in parse_axis, `tail` makes "1280x720p" count three fields and fail. Width and height
       // are stored only once both have passed.
       int w = 0, h = 0;
       char tail = 0;
       if (std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 64 || h < 64 || w > 8192 || h > 8192) {
         return "--size needs WxH between 64x64 and 8192x8192, got \"" + v + "\"";
       }
       c.window.width = w;
       c.window.height = h;
       return std::string();
     },
     kWindow},
    {"--no-last-replay", nullptr,
     "keep no replay of this session beside the preferences file\n"
     "(kept by default, for bug reports: see README.md)",
     [](CommandLine& c, const std::string&) { return c.window.keep_last_replay = false, std::string(); }, kWindow},
    {"--offscreen", nullptr, "render without a display (EGL surfaceless); needs --screenshot",
     [](CommandLine& c, const std::string&) { return c.window.offscreen = true, std::string(); }, kWindow},
    {"--tap", "HANDLER[:ARG]", "tap the button bound to it once it can be reached (repeatable)",
     [](CommandLine& c, const std::string& v) {
       // The text is kept whole; HANDLER and ARG are not split here.
       c.window.taps.push_back(v);
       return need(v, "--tap needs a handler name");
     },
     kWindow},
    {"--hold", "CONTROL[@A-B]",
     "hold an on-screen control, e.g. Fly, after the taps (repeatable);\n"
     "@A-B: only from frame A to before frame B after the taps (@A-: from A on)",
     [](CommandLine& c, const std::string& v) {
       // "Fly@10-20" puts "Fly" in the control and holds it for frames 10 to 19. "@10-20" is a
       // valid span with no control, hence the separate test for an empty name.
       ScriptedHold h;
       std::string err = split_span(v, "--hold", h.span, h.control);
       if (err.empty() && h.control.empty()) err = "--hold needs a control name";
       if (err.empty()) c.window.holds.push_back(h);
       return err;
     },
     kWindow},
    {"--move", "X,Y[@A-B]", "push the movement stick (-1..1 each) after the taps; @A-B as for --hold",
     [](CommandLine& c, const std::string& v) { return parse_axis(v, "--move", c.window.moves); }, kWindow},
    {"--look", "X,Y[@A-B]", "push the look axis (-1..1 each; x turns right, y looks up); @A-B as for --hold",
     [](CommandLine& c, const std::string& v) { return parse_axis(v, "--look", c.window.looks); }, kWindow},
};

// Matches whole names only, so a shortened option is unknown. The result points into the static
// table and is null when nothing matches.
const Option* find_option(std::string_view name) {
  if (name == "-h") name = "--help";
  for (const Option& o : kOptions) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

}  // namespace

std::string usage_text() {
  std::string out = "usage: laserwing [options]\n";
  const char* group = nullptr;
  for (const Option& o : kOptions) {
    // `group` starts null, so the first row prints its heading too. Rows of one group must stay
    // together in the table, or their heading is printed again.
    if (o.group != group) {
      group = o.group;
      out += std::string("\n") + group;
    }
    std::string head = std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : "");
    // Pads to column 23 but keeps at least one space. "  --dt SECONDS" has 14 characters and is
    // filled up to 23; "  --record-digest-every N" has 25, so its help starts at column 26.
    head.resize(std::max<size_t>(head.size() + 1, 23), ' ');
    std::string help = o.help;
    // Each pass writes one finished help line and then swaps the option name for 23 spaces, so
    // continuation lines align. The last line, or the only one, is written after the loop.
    for (size_t nl; (nl = help.find('\n')) != std::string::npos;) {
      out += head + help.substr(0, nl) + "\n";
      head = std::string(23, ' ');
      help = help.substr(nl + 1);
    }
    out += head + help + "\n";
  }
  out += "\nExit codes: 0 done, 1 a run failed (scene problems, a level not completed), 2 bad options.\n";
  return out;
}

// `args` must not include the program name, as the loop reads from index 0. An empty list gives
// the defaults and no error. On an error the line is only partly filled in.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
  ParsedCommandLine r;
  CommandLine& c = r.line;
  // A window session keeps its replay unless told not to (or it has a memory store, or records
  // to a file of its own).
  c.window.keep_last_replay = true;
  // Kept apart from the parsed values because those cannot show whether an option was typed:
  // "--mode 1" may store the same number as the default.
  bool levels_given = false, mode_given = false, prefs_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Options that take a value accept both "--opt value" and "--opt=value".
    std::string name = a, value;
    bool has_inline = false;
    if (a.rfind("--", 0) == 0) {
      // Splitting at the first '=' turns "--pref=KEY=5" into the name "--pref" and the value
      // "KEY=5".
      const size_t eq = a.find('=');
      if (eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        has_inline = true;
      }
    }
    const Option* option = find_option(name);
    if (!option) {
      r.error = "unknown option \"" + a + "\"";
      return r;
    }
    // Tests has_inline and not the value, so "--headless=" is refused as well.
    if (!option->value && has_inline) {
      r.error = name + " takes no value";
      return r;
    }
    if (option->value && !has_inline) {
      if (i + 1 >= args.size()) {
        r.error = name + " needs a value";
        return r;
      }
      // The next argument is taken whatever it looks like, which lets "--move -1,0" work. It also
      // means "--scene --headless" names a scene "--headless". The increment keeps the loop from
      // reading the value as an option.
      value = args[++i];
    }
    r.error = option->apply(c, value);
    if (!r.error.empty()) return r;
    levels_given = levels_given || name == "--levels";
    mode_given = mode_given || name == "--mode";
    prefs_given = prefs_given || name == "--prefs";
  }
  // Copied after the loop so that the autopilot gets the final step wherever --dt stood.
  c.autopilot.dt = c.dt;
  // Only the first conflict found in this chain is reported.
  if (prefs_given && c.session.memory_prefs) {
    r.error = "--prefs and --memory-prefs exclude each other: choose one store";
  } else if ((levels_given || mode_given) && !c.autoplay) {
    // When both options were given without --autoplay, the message names --levels.
    r.error = std::string(levels_given ? "--levels" : "--mode") + " is an autopilot option: add --autoplay";
  } else if (c.autoplay && !c.session.scene.empty()) {
    r.error = "--autoplay starts from the launch scene, as a player does: drop --scene";
  } else if (c.window.offscreen && c.window.screenshot.empty()) {
    r.error = "--offscreen shows nothing: add --screenshot PATH";
  }
  return r;
}

}  // namespace lw
