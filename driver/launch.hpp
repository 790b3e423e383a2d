#pragma once
// The ways `laserwing` runs without a window: scene validation, the JSON-lines session and the
// autopilot. Each returns the process exit code; main parses options and picks one.

#include <iosfwd>
#include <memory>

#include "driver/driver.hpp"
#include "driver/options.hpp"
#include "platform/prefs/sqlite_prefs.hpp"

namespace lw {

// A Driver over the game: store opened, game types registered, scene files added and all
// validated, start scene loaded. Null (with the reasons written to `err`) when the game cannot start.
// `store_options` lets tests make the SQLite store fail.
std::unique_ptr<Driver> make_game_driver(const Options& options, const char* argv0, std::ostream& err,
                                         const SqlitePrefsOptions& store_options = {});

int run_check_scenes(const Options& options, const char* argv0, std::ostream& out, std::ostream& err);
int run_session(const Options& options, const char* argv0, std::istream& in, std::ostream& out, std::ostream& err);
int run_autoplay(const Options& options, const char* argv0, std::ostream& out, std::ostream& err);

}  // namespace lw
