#include "driver/launch.hpp"

#include <iostream>
#include <string>
#include <vector>

#include "driver/autopilot.hpp"
#include "driver/game_setup.hpp"
#include "platform/prefs/prefs_store.hpp"
#include "platform/prefs/sqlite_prefs.hpp"

namespace lw {
namespace {

// Registers types and scene files; false (reasons on `err`) when the content folder has no scenes.
bool prepare(Runtime& rt, const Options& options, const char* argv0, std::ostream& err) {
  register_game_types(rt.types());
  const std::string dir = find_content_dir(options.content_dir, argv0);
  if (add_game_scenes(rt, dir) == 0) {
    err << "laserwing: no scene files in " << dir << "/scenes (give the content folder with --content DIR "
        << "or $LASERWING_CONTENT)\n";
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Driver> make_game_driver(const Options& options, const char* argv0, std::ostream& err,
                                         const SqlitePrefsOptions& store_options) {
  // The store keeps its log callback for its whole life and may report a failed write at any
  // time: the sink is shared with it, buffers what the store says while opening (there is no
  // runtime yet), then writes into the runtime's log, which outlives the store.
  struct StoreLog {
    Log* log = nullptr;
    std::vector<std::string> early;
  };
  auto sink = std::make_shared<StoreLog>();
  std::unique_ptr<PrefsStore> prefs;
  if (options.memory_prefs) {
    prefs = make_memory_prefs();
  } else {
    const std::string path = options.prefs_path.empty() ? default_prefs_path() : options.prefs_path;
    prefs = open_sqlite_prefs(
        path,
        [sink](std::string_view line) {
          if (sink->log) {
            sink->log->line(line);
          } else {
            sink->early.emplace_back(line);
          }
        },
        store_options);
  }
  auto driver = std::make_unique<Driver>(std::move(prefs), options.dt);
  Runtime& rt = driver->runtime();
  rt.log().set_echo(options.log_stderr);
  for (const auto& l : sink->early) rt.log().line(l);
  sink->early.clear();
  sink->log = &rt.log();
  if (!prepare(rt, options, argv0, err)) return nullptr;

  // Every scene is checked before anything shows, so a broken file stops the game at the door
  // instead of in the middle of a level.
  const auto problems = rt.check_scenes();
  if (!problems.empty()) {
    for (const auto& p : problems) err << "scene problem: " << p << "\n";
    err << "laserwing: " << problems.size() << " scene problem(s); nothing started\n";
    return nullptr;
  }
  const std::string start = options.scene.empty() ? kLaunchScene : options.scene;
  if (!rt.has_scene(start)) {
    std::string known;
    for (const auto& n : rt.scene_names()) known += (known.empty() ? "" : ", ") + n;
    err << "laserwing: no scene named \"" << start << "\" (scenes: " << known << ")\n";
    return nullptr;
  }
  if (!rt.load_scene_now(start)) {
    for (const auto& l : rt.log().drain()) err << l << "\n";
    return nullptr;
  }
  return driver;
}

int run_check_scenes(const Options& options, const char* argv0, std::ostream& out, std::ostream& err) {
  Runtime rt(make_memory_prefs());
  rt.log().set_echo(false);
  if (!prepare(rt, options, argv0, err)) return 1;
  const auto problems = rt.check_scenes(SceneCheck::can_run);
  for (const auto& p : problems) out << p << "\n";
  if (!problems.empty()) {
    out << problems.size() << " problem(s) in " << rt.scene_names().size() << " scene(s)\n";
    return 1;
  }
  std::string names;
  for (const auto& n : rt.scene_names()) names += (names.empty() ? "" : ", ") + n;
  out << rt.scene_names().size() << " scene(s) OK: " << names << "\n";
  return 0;
}

int run_session(const Options& options, const char* argv0, std::istream& in, std::ostream& out, std::ostream& err) {
  auto driver = make_game_driver(options, argv0, err);
  if (!driver) return 1;
  std::string line;
  while (!driver->finished() && std::getline(in, line)) {
    out << driver->handle_line(line) << '\n';
    out.flush();  // the client waits for each answer before it writes the next line
  }
  return 0;
}

int run_autoplay(const Options& options, const char* argv0, std::ostream& out, std::ostream& err) {
  Options o = options;
  o.scene.clear();  // the autopilot starts where a player starts
  auto driver = make_game_driver(o, argv0, err);
  if (!driver) return 1;
  AutopilotConfig cfg;
  cfg.first_level = options.first_level;
  cfg.last_level = options.last_level;
  cfg.mode = options.mode;
  cfg.dt = options.dt;
  cfg.verbose = options.verbose;
  const AutopilotReport report = run_autopilot(*driver, cfg, out);
  return report.all_completed ? 0 : 1;
}

}  // namespace lw
