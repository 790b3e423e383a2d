#include "session/recording.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <type_traits>

#include "platform/digest.hpp"
#include "platform/portable.hpp"
#include "platform/prefs/prefs_store.hpp"
#include "platform/scene.hpp"
#include "platform/scene_object.hpp"
#include "session/session.hpp"

namespace lw {

// --- the tracked store ---------------------------------------------------------------------------

PrefState TrackedPrefs::state(std::string_view key) {
  PrefState s;
  s.present = inner_->has_key(key);
  s.int_value = inner_->get_int(key);
  const float f = inner_->get_float(key);
  std::memcpy(&s.float_bits, &f, sizeof f);
  return s;
}

void TrackedPrefs::touch(std::string_view key) {
  if (seen_.find(key) != seen_.end()) return;
  const std::string k(key);
  seen_.emplace(k, true);
  keys_.insert(std::lower_bound(keys_.begin(), keys_.end(), k), k);
  if (on_first_touch) on_first_touch(k, state(key));
}

void TrackedPrefs::set_int(std::string_view key, int32_t v) {
  touch(key);
  inner_->set_int(key, v);
  if (on_write) on_write(key, state(key));
}

void TrackedPrefs::set_float(std::string_view key, float v) {
  touch(key);
  inner_->set_float(key, v);
  if (on_write) on_write(key, state(key));
}

void TrackedPrefs::delete_all() {
  inner_->delete_all();
  if (on_write) on_write({}, PrefState{});
}

// --- numbers that read back bit-exact --------------------------------------------------------

namespace {

// A float as JSON: finite values as numbers (a double holds every float exactly and the JSON
// writer prints doubles so they read back the same), the rest as text.
Json exact(float v) {
  if (std::isfinite(v)) return static_cast<double>(v);
  if (std::isnan(v)) return "nan";
  return v > 0 ? "inf" : "-inf";
}

bool read_exact(const Json& j, float& v) {
  if (j.is_number()) {
    v = static_cast<float>(j.get<double>());
    return true;
  }
  if (!j.is_string()) return false;
  const std::string& s = j.get_ref<const std::string&>();
  if (s == "nan") v = std::nanf("");
  else if (s == "inf") v = INFINITY;
  else if (s == "-inf") v = -INFINITY;
  else return false;
  return true;
}

bool read_pair(const Json& j, Vec2& v) {
  return j.is_array() && j.size() == 2 && read_exact(j[0], v.x) && read_exact(j[1], v.y);
}

Json pref_json(const std::string& key, const PrefState& s) {
  Json j{{"key", key}, {"present", s.present}};
  if (s.present) {
    j["int"] = s.int_value;
    j["float_bits"] = s.float_bits;
  }
  return j;
}

bool read_pref(const Json& j, std::string& key, PrefState& s) {
  if (!j.is_object() || !j.contains("key") || !j["key"].is_string() || !j.contains("present") || !j["present"].is_boolean()) return false;
  key = j["key"].get<std::string>();
  s.present = j["present"].get<bool>();
  if (s.present) {
    if (!j.contains("int") || !j["int"].is_number_integer() || !j.contains("float_bits") || !j["float_bits"].is_number_unsigned()) return false;
    const int64_t i = j["int"].get<int64_t>();
    const uint64_t b = j["float_bits"].get<uint64_t>();
    if (i < INT32_MIN || i > INT32_MAX || b > UINT32_MAX) return false;
    s.int_value = static_cast<int32_t>(i);
    s.float_bits = static_cast<uint32_t>(b);
  }
  return true;
}

void apply_pref(PrefsStore& store, const std::string& key, const PrefState& s) {
  if (!s.present) return;
  // A key holds one type: the reading that is not the other type's default is the stored one.
  if (s.float_bits != 0) {
    float f;
    std::memcpy(&f, &s.float_bits, sizeof f);
    store.set_float(key, f);
  } else {
    store.set_int(key, s.int_value);
  }
}

std::string path_or_empty(const Ref<SceneObject>& r) {
  const SceneObject* o = r.get();
  return o ? o->path() : std::string();
}

// The action a recorded line describes, its objects found by path in the scene now running.
bool read_action(const Json& j, Scene* scene, PlayerAction& a) {
  if (!j.is_object() || !j.contains("k") || !j["k"].is_string()) return false;
  const std::string k = j["k"].get<std::string>();
  auto target = [&]() -> bool {
    if (!j.contains("path") || !j["path"].is_string()) return false;
    SceneObject* o = scene ? scene->find(j["path"].get<std::string>()) : nullptr;
    a.target = o ? Ref<SceneObject>(*o) : Ref<SceneObject>{};
    return true;
  };
  using K = PlayerAction::Kind;
  if (k == "press") return a.kind = K::press, target();
  if (k == "slide") return a.kind = K::slide, target() && j.contains("v") && read_exact(j["v"], a.value);
  if (k == "hold" || k == "focus") {
    if (!j.contains("on") || !j["on"].is_boolean()) return false;
    a.on = j["on"].get<bool>();
    if (k == "focus") return a.kind = K::focus, true;
    if (!j.contains("c") || !j["c"].is_string()) return false;
    a.kind = K::control;
    a.control = j["c"].get<std::string>();
    return true;
  }
  if (k == "axes") {
    a.kind = K::axes;
    Vec2 v;
    if (j.contains("move")) {
      if (!read_pair(j["move"], v)) return false;
      a.move = v;
    }
    if (j.contains("look")) {
      if (!read_pair(j["look"], v)) return false;
      a.look = v;
    }
    return true;
  }
  if (k == "turn") return a.kind = K::turn, j.contains("deg") && read_pair(j["deg"], a.degrees);
  return false;
}

}  // namespace

// --- recording -----------------------------------------------------------------------------------

std::unique_ptr<Recorder> Recorder::open(Session& session, const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write the recording " + path + " (" + std::strerror(errno) + ")";
    return nullptr;
  }
  return std::unique_ptr<Recorder>(new Recorder(session, fd, path));
}

namespace {

int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr int64_t kFlushEveryNs = 250'000'000;
constexpr size_t kFlushAtBytes = 1 << 16;

template <class V>
void append_number(std::string& out, V v) {
  static_assert(std::is_integral_v<V>);
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// A float in the fewest digits that read back, through the double a JSON reader makes of them,
// to the same float ("0.016666668" for a sixtieth instead of the double's seventeen digits: a
// frame line is mostly its time): the shortest text that reads back as a float, checked once
// more through a double. -0 goes as "-0.0" (a JSON reader takes "-0" for the integer 0); a value
// that does not fit (one the double's own rounding would move; NaN and the infinities) as exact()
// writes it.
double read_double(const char* first, const char* last) {
#if defined(__cpp_lib_to_chars)
  double d = 0;
  std::from_chars(first, last, d);
  return d;
#else
  (void)last;  // the text ends in a NUL
  return std::strtod(first, nullptr);
#endif
}

void append_float(std::string& out, float v) {
  if (v == 0.f && std::signbit(v)) {
    out += "-0.0";
    return;
  }
  if (std::isfinite(v)) {
    char buf[32];
    const auto r = lw::to_chars(buf, buf + sizeof buf - 1, v);
    if (r.ec == std::errc()) {
      *r.ptr = '\0';
      const float back = static_cast<float>(read_double(buf, r.ptr));
      if (std::memcmp(&back, &v, sizeof v) == 0) {
        out.append(buf, r.ptr);
        return;
      }
    }
  }
  out += exact(v).dump();
}

void append_pair(std::string& out, Vec2 v) {
  out += '[';
  append_float(out, v.x);
  out += ',';
  append_float(out, v.y);
  out += ']';
}

// As digest_hex writes it, without the string it returns.
void append_hex(std::string& out, uint64_t v) {
  char buf[16];
  for (int i = 15; i >= 0; --i, v >>= 4) buf[i] = "0123456789abcdef"[v & 0xf];
  out.append(buf, sizeof buf);
}

// A JSON string. Plain printable ASCII (what the game logs) is copied; anything else goes through
// the JSON writer, which escapes it and replaces invalid UTF-8 as every other line does.
void append_string(std::string& out, const std::string& s) {
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') {
      out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
    }
  }
  out += '"';
  out += s;
  out += '"';
}

// An action as a recorded line holds it (docs/replay.md).
void append_action(std::string& out, const PlayerAction& a) {
  using K = PlayerAction::Kind;
  switch (a.kind) {
    case K::press:
    case K::slide:
      out += a.kind == K::press ? "{\"k\":\"press\",\"path\":" : "{\"k\":\"slide\",\"path\":";
      append_string(out, path_or_empty(a.target));
      if (a.kind == K::slide) {
        out += ",\"v\":";
        append_float(out, a.value);
      }
      break;
    case K::control:
      out += "{\"k\":\"hold\",\"c\":";
      append_string(out, a.control);
      out += a.on ? ",\"on\":true" : ",\"on\":false";
      break;
    case K::axes:
      out += "{\"k\":\"axes\"";
      if (a.move) {
        out += ",\"move\":";
        append_pair(out, *a.move);
      }
      if (a.look) {
        out += ",\"look\":";
        append_pair(out, *a.look);
      }
      break;
    case K::turn:
      out += "{\"k\":\"turn\",\"deg\":";
      append_pair(out, a.degrees);
      break;
    case K::focus:
      out += a.on ? "{\"k\":\"focus\",\"on\":true" : "{\"k\":\"focus\",\"on\":false";
      break;
  }
  out += '}';
}

}  // namespace

// --- the crash path -------------------------------------------------------------------------------

namespace {

// What a fatal signal writes out: the file and the recorder's lines not yet in it. Set by the
// recorder after each change of its buffer (the size cleared first, so a crash in the middle of
// an append writes nothing of it); read only by the handler, on the thread that crashed.
struct CrashSlot {
  std::atomic<int> fd{-1};
  std::atomic<const char*> data{nullptr};
  std::atomic<size_t> size{0};
};
CrashSlot crash_slot;
// The recorder the slot is for: only it fills the slot (the front door's thread only).
const Recorder* crash_owner = nullptr;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<size_t>::is_always_lock_free);

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous_actions[std::size(kFatalSignals)];

// Nothing here but write(2), sigaction(2) and raise(3): all safe in a signal handler.
void on_fatal_signal(int sig) {
  const int saved_errno = errno;
  const int fd = crash_slot.fd.exchange(-1);
  if (fd >= 0) {
    const char* p = crash_slot.data.load();
    size_t n = p ? crash_slot.size.load() : 0;
    while (n > 0) {
      const ssize_t w = ::write(fd, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      p += w;
      n -= static_cast<size_t>(w);
    }
  }
  // The handler that was there before (the default: end the process, with a core) gets the
  // signal as it came; a fault raised again on return finds it too.
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] == sig) sigaction(sig, &previous_actions[i], nullptr);
  }
  errno = saved_errno;
  raise(sig);
}

void install_crash_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction a {};
  a.sa_handler = on_fatal_signal;
  sigemptyset(&a.sa_mask);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &a, &previous_actions[i]);
}

// write(2) until all is written; 0, or the errno of the failure.
int write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    if (w == 0) return EIO;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

}  // namespace

Recorder::Recorder(Session& session, int fd, std::string path)
    : session_(session), fd_(fd), path_(std::move(path)), flushed_at_ns_(steady_ns()) {
  pending_.reserve(kFlushAtBytes + 4096);
}

Recorder::~Recorder() {
  flush();
  release_crash_slot();
  if (fd_ >= 0) ::close(fd_);
}

void Recorder::keep_on_crash() {
  if (fd_ < 0) return;
  crash_slot.fd.store(-1);
  crash_owner = this;
  publish();
  crash_slot.fd.store(fd_);
  install_crash_handlers();
}

bool Recorder::crash_kept() const { return crash_owner == this; }

void Recorder::release_crash_slot() {
  if (!crash_kept()) return;
  crash_slot.fd.store(-1);
  crash_owner = nullptr;
}

void Recorder::hide() {
  if (!crash_kept()) return;
  crash_slot.size.store(0, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_acq_rel);
}

void Recorder::publish() {
  if (!crash_kept()) return;
  // The handler runs on this thread, between two of its instructions: the compiler must only
  // not move these stores across the buffer's writes.
  std::atomic_signal_fence(std::memory_order_release);
  crash_slot.data.store(pending_.data(), std::memory_order_relaxed);
  crash_slot.size.store(pending_.size(), std::memory_order_relaxed);
}

void Recorder::flush() {
  if (fd_ < 0) {
    pending_.clear();
    return;
  }
  hide();
  const int failure = pending_.empty() ? 0 : write_all(fd_, pending_.data(), pending_.size());
  pending_.clear();
  flushed_at_ns_ = steady_ns();
  if (failure != 0) {
    // Said once: the recording is cut here (what reached the file still plays) and the game,
    // which never depends on it, goes on.
    const std::string message = "cannot write the recording " + path_ + " (" + std::strerror(failure) +
                                "); it stops here and the game goes on";
    release_crash_slot();
    ::close(fd_);
    fd_ = -1;
    if (on_trouble) {
      on_trouble(message);
    } else {
      std::cerr << "laserwing: " << message << "\n";
    }
  }
}

void Recorder::write(const Json& line) {
  if (fd_ < 0) return;
  hide();
  pending_ += line.dump(-1, ' ', false, Json::error_handler_t::replace);
  pending_ += '\n';
  flush();
}

void Recorder::header() {
  started_ = true;
  Runtime& rt = session_.runtime();
  Json prefs = Json::array();
  for (const std::string& k : session_.tracked_prefs().keys()) prefs.push_back(pref_json(k, session_.tracked_prefs().state(k)));
  write({{"replay", kReplayVersion},
         {"scene", rt.scene() ? rt.scene()->name() : std::string()},
         {"time_scale", exact(rt.time_scale())},
         {"listener_volume", exact(rt.listener_volume())},
         {"max_frame_seconds", exact(session_.options().max_frame_seconds)},
         {"digest_every", digest_every},
         {"prefs", std::move(prefs)}});
}

void Recorder::begin_frame(const FrameInput& input) {
  if (!started_) header();
  actions_.clear();
  if (input.actions.empty() || fd_ < 0) return;
  // Written by hand into a buffer that is kept: a window frame with the mouse moving has an
  // action every frame, and must cost no allocation for it. Only a press or a slide makes the
  // path of its object.
  actions_ += '[';
  for (const PlayerAction& a : input.actions) {
    if (actions_.size() > 1) actions_ += ',';
    append_action(actions_, a);
  }
  actions_ += ']';
}

void Recorder::end_frame(const FrameInput& input, uint64_t log_from) {
  ++frames_;
  if (fd_ < 0) return;
  hide();
  std::string& out = pending_;
  out += "{\"f\":";
  append_number(out, frames_);
  out += ",\"dt\":";
  // Front doors step at one frame time mostly: its text is made once.
  if (std::memcmp(&input.seconds, &dt_, sizeof dt_) != 0 || dt_text_.empty()) {
    dt_ = input.seconds;
    dt_text_.clear();
    append_float(dt_text_, dt_);
  }
  out += dt_text_;
  if (!input.step) out += ",\"step\":false";
  if (!actions_.empty()) {
    out += ",\"a\":";
    out += actions_;
  }
  const Log& log = session_.runtime().log();
  const uint64_t fresh = log.written() - log_from;
  if (fresh > 0) {
    const auto& lines = log.lines();
    const size_t n = static_cast<size_t>(std::min<uint64_t>(fresh, lines.size()));
    out += ",\"log\":[";
    for (size_t i = lines.size() - n; i < lines.size(); ++i) {
      if (i != lines.size() - n) out += ',';
      append_string(out, lines[i]);
    }
    out += ']';
  }
  if (digest_every > 0 && frames_ % digest_every == 0) {
    out += ",\"d\":\"";
    append_hex(out, session_.digest());
    out += '"';
  }
  out += "}\n";
  // The clock is read every 16th frame: a quarter second is many frames at any speed that matters.
  if (out.size() >= kFlushAtBytes || (frames_ % 16 == 0 && steady_ns() - flushed_at_ns_ >= kFlushEveryNs)) flush();
  publish();
}

void Recorder::finish() {
  if (!started_) return;
  write({{"end", frames_}, {"d", digest_hex(session_.digest())}});
}

void Recorder::tool(const Json& request) {
  if (!started_) header();
  write({{"tool", request}});
}

void Recorder::first_touch(const std::string& key, const PrefState& first) {
  if (started_) write({{"pref", pref_json(key, first)}});
}

void Recorder::write_between_frames(std::string_view key, const PrefState& now) {
  if (!started_) return;  // before the header, the header's copy of the store holds it
  if (key.empty()) {
    write({{"delete_all", true}});
  } else {
    write({{"write", pref_json(std::string(key), now)}});
  }
}

// --- the last session's replay ---------------------------------------------------------------

LastReplayFiles last_replay_files(const std::string& prefs_path) {
  namespace fs = std::filesystem;
  const fs::path prefs = prefs_path.empty() ? default_prefs_path() : prefs_path;
  const fs::path dir = prefs.parent_path();
  return {(dir / "last-session.replay.jsonl").string(), (dir / "previous-session.replay.jsonl").string()};
}

bool rotate_last_replay(const LastReplayFiles& files, std::string& error) {
  if (::rename(files.last.c_str(), files.previous.c_str()) == 0 || errno == ENOENT) return true;
  error = "cannot move " + files.last + " to " + files.previous + " (" + std::strerror(errno) + ")";
  return false;
}

// --- replaying -----------------------------------------------------------------------------------

bool load_replay(const std::string& path, Replay& replay, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the recording " + path;
    return false;
  }
  std::string text;
  size_t number = 0;
  auto bad = [&](const std::string& why) {
    error = path + ":" + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, text)) {
    ++number;
    if (text.empty()) continue;
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return bad("not a JSON object");
    if (number == 1) {
      if (!j.contains("replay") || !j["replay"].is_number_integer()) return bad("not a recording (no \"replay\" version)");
      if (j["replay"].get<int64_t>() != kReplayVersion) {
        return bad("recording version " + j["replay"].dump() + "; this build plays version " + std::to_string(kReplayVersion));
      }
      if (!j.contains("scene") || !j["scene"].is_string()) return bad("the header names no scene");
      if (j.contains("prefs") && j["prefs"].is_array()) {
        for (const Json& p : j["prefs"]) {
          std::string key;
          PrefState s;
          if (!read_pref(p, key, s)) return bad("a preference in the header is malformed");
          replay.prefs[key] = s;
          replay.touched.push_back(key);
        }
      }
      replay.header = std::move(j);
      continue;
    }
    if (j.contains("pref")) {
      std::string key;
      PrefState s;
      if (!read_pref(j["pref"], key, s)) return bad("a malformed preference");
      replay.prefs.emplace(key, s);  // the first state seen is the start state
      // Kept in order too: the key joins the digest's keys at this point of the run.
      replay.entries.push_back(std::move(j));
      continue;
    }
    if (!j.contains("f") && !j.contains("tool") && !j.contains("write") && !j.contains("delete_all") && !j.contains("end")) {
      return bad("neither a frame, a tool command, a store write nor the end");
    }
    replay.entries.push_back(std::move(j));
  }
  if (number == 0) {
    error = path + ": empty recording";
    return false;
  }
  return true;
}

std::unique_ptr<PrefsStore> replay_store(const Replay& replay) {
  auto store = make_memory_prefs();
  for (const auto& [key, s] : replay.prefs) apply_pref(*store, key, s);
  return store;
}

ReplayResult play_replay(Session& session, const Replay& replay, const std::function<void(const Json&)>& tool,
                         std::ostream* log_out) {
  ReplayResult r;
  Runtime& rt = session.runtime();
  float v = 1.f;
  if (replay.header.contains("time_scale") && read_exact(replay.header["time_scale"], v)) rt.set_time_scale(v);
  if (replay.header.contains("listener_volume") && read_exact(replay.header["listener_volume"], v)) rt.set_listener_volume(v);
  // The keys the recorded run had touched before its first frame are part of its digests.
  for (const std::string& key : replay.touched) session.tracked_prefs().has_key(key);
  auto diverged = [&](uint64_t frame, std::string why) {
    r.matched = false;
    r.divergence = "diverged at frame " + std::to_string(frame) + ": " + std::move(why);
    return r;
  };
  for (const Json& e : replay.entries) {
    if (e.contains("tool")) {
      if (!tool) return diverged(r.frames + 1, "the recording holds a tool command (" + e["tool"].dump() + ") this front door cannot repeat");
      tool(e["tool"]);
      continue;
    }
    if (e.contains("write")) {
      std::string key;
      PrefState s;
      if (!read_pref(e["write"], key, s)) return diverged(r.frames + 1, "a malformed store write");
      apply_pref(rt.prefs(), key, s);
      continue;
    }
    if (e.contains("delete_all")) {
      rt.prefs().delete_all();
      continue;
    }
    if (e.contains("end")) {
      if (!e.contains("d") || !e["d"].is_string()) continue;
      ++r.digests_checked;
      const std::string now = digest_hex(session.digest());
      if (now != e["d"].get<std::string>()) {
        return diverged(r.frames, "state digest after the last frame " + now + ", recorded " + e["d"].get<std::string>());
      }
      continue;
    }
    if (e.contains("pref")) {
      if (e["pref"].contains("key") && e["pref"]["key"].is_string()) session.tracked_prefs().has_key(e["pref"]["key"].get<std::string>());
      continue;
    }
    FrameInput in;
    if (!e.contains("dt") || !read_exact(e["dt"], in.seconds)) return diverged(r.frames + 1, "a frame without its time");
    in.step = !(e.contains("step") && e["step"].is_boolean() && !e["step"].get<bool>());
    if (e.contains("a")) {
      if (!e["a"].is_array()) return diverged(r.frames + 1, "malformed actions");
      for (const Json& aj : e["a"]) {
        PlayerAction a;
        if (!read_action(aj, rt.scene(), a)) return diverged(r.frames + 1, "a malformed action " + aj.dump());
        in.actions.push_back(std::move(a));
      }
    }
    const uint64_t log_from = rt.log().written();
    session.frame(in);
    ++r.frames;
    // The lines this frame wrote, against the recorded ones, compared where they lie.
    const auto& lines = rt.log().lines();
    const size_t fresh = static_cast<size_t>(std::min<uint64_t>(rt.log().written() - log_from, lines.size()));
    const size_t first = lines.size() - fresh;
    if (log_out) for (size_t i = first; i < lines.size(); ++i) *log_out << lines[i] << '\n';
    const auto log_it = e.find("log");
    const Json* recorded = log_it != e.end() && log_it->is_array() ? &*log_it : nullptr;
    const size_t kept = recorded ? recorded->size() : 0;
    size_t same = 0;
    while (same < fresh && same < kept && (*recorded)[same].is_string() &&
           (*recorded)[same].get_ref<const std::string&>() == lines[first + same]) {
      ++same;
    }
    if (same < fresh || same < kept) {
      const std::string got = same < fresh ? "\"" + lines[first + same] + "\"" : "nothing";
      const std::string want = same < kept ? (*recorded)[same].dump() : "nothing";
      const std::string where = same == 0 ? "" : " after " + std::to_string(same) + " equal line(s)";
      return diverged(r.frames, "the log has " + got + " where the recording has " + want + where);
    }
    // Checked (and passed on): a long replay keeps no more of them than a frame's worth.
    rt.log().clear();
    if (e.contains("d") && e["d"].is_string()) {
      ++r.digests_checked;
      const std::string now = digest_hex(session.digest());
      if (now != e["d"].get<std::string>()) {
        return diverged(r.frames, "state digest " + now + ", recorded " + e["d"].get<std::string>());
      }
    }
  }
  return r;
}

}  // namespace lw
