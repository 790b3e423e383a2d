/*
 * Opens a Session from a copy of the options adjusted to the way of running, drives it to its end
 * and turns the outcome into an exit code; a session that cannot open gives 1. The JSON loop and
 * the replay hand the session to a Driver, which then owns it, while the autopilot works on the
 * session directly.
 */
#include "driver/launch.hpp"

#include <iostream>
#include <string>

#include "driver/driver.hpp"

namespace lw {

int run_session(const SessionOptions& options, float dt, std::istream& in, std::ostream& out, std::ostream& err) {
  SessionOptions o = options;
  o.max_frame_seconds = kDriverMaxFrameSeconds;
  std::unique_ptr<Session> session = Session::open(o, err);
  if (!session) return 1;
  Driver driver(std::move(session), dt);
  std::string line;
  while (!driver.finished() && std::getline(in, line)) {
    out << driver.handle_line(line) << '\n';
    out.flush();  // the client waits for each answer before it writes the next line
  }
  return 0;
}

int run_autoplay(const SessionOptions& options, const AutopilotConfig& config, std::ostream& out, std::ostream& err) {
  SessionOptions o = options;
  o.scene.clear();  // the autopilot starts where a player starts
  o.max_frame_seconds = kDriverMaxFrameSeconds;
  std::unique_ptr<Session> session = Session::open(o, err);
  if (!session) return 1;
  open_levels_for_autoplay(session->runtime().prefs(), o.memory_prefs, config);
  return run_autopilot(*session, config, out).all_completed ? 0 : 1;
}

int run_replay(const SessionOptions& options, const std::string& path, std::ostream& out, std::ostream& err) {
  // Declared before the session because the store factory below captures it by reference, so it
  // outlives both session and driver.
  Replay replay;
  std::string error;
  if (!load_replay(path, replay, error)) {
    err << "laserwing: " << error << "\n";
    return 2;
  }
  SessionOptions o = options;
  // The recording supplies the preferences and the scene, so the caller's own are dropped.
  o.record_path.clear();
  o.initial_prefs.clear();
  o.scene = replay.header["scene"].get<std::string>();
  // Frames are clamped to the limit in the recording's header; without a numeric one, the driver's
  // 3600 seconds apply.
  float max_frame = kDriverMaxFrameSeconds;
  if (const auto it = replay.header.find("max_frame_seconds"); it != replay.header.end() && it->is_number()) {
    max_frame = it->get<float>();
  }
  o.max_frame_seconds = max_frame;
  o.make_store = [&replay](LogFn) { return replay_store(replay); };
  std::unique_ptr<Session> session = Session::open(o, err);
  if (!session) return 1;
  Driver driver(std::move(session), 1.f / 60.f);
  const ReplayResult r = play_replay(
      driver.session(), replay, [&driver](const Json& request) { driver.handle(request); }, &out);
  if (!r.matched) {
    err << "replay: " << r.divergence << " (" << r.frames << " frames played)\n";
    return 1;
  }
  out << "replay: " << r.frames << " frames matched, " << r.digests_checked << " digests checked\n";
  return 0;
}

}  // namespace lw
