/*
 * Keeps a table of named scene sources, turns one into a live scene on demand, and drives that
 * scene frame by frame. Immediate loads and checks share one build path: look up the source,
 * reread its file, parse only if the text changed, then construct the objects. A step sanitises
 * the time, latches input, runs the scene's phases in a fixed order and only then carries out a
 * requested load, so components never lose their scene in the middle of a phase.
 */
#include "platform/runtime.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/builtin_types.hpp"
#include "platform/scene_file.hpp"

namespace lw {

Runtime::Runtime(std::unique_ptr<PrefsStore> prefs) : prefs_(prefs ? std::move(prefs) : make_memory_prefs()) {
  register_builtin_types(types_);
}

// Explicit because pending_load_ is declared after scene_ and would otherwise be destroyed first,
// while a destroy callback may still call load_scene.
Runtime::~Runtime() { scene_.reset(); }

void Runtime::add_scene_folder(const std::string& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (e.path().extension() == ".json") add_scene_file(e.path().stem().string(), e.path().string());
  }
  if (ec) log_.line("scenes: cannot read folder " + dir + ": " + ec.message());
}

// Adding a name again replaces its source and drops the parsed document.
void Runtime::add_scene_file(std::string name, std::string path) { sources_[std::move(name)] = Source{std::move(path), {}, nullptr}; }
void Runtime::add_scene_text(std::string name, std::string json_text) {
  sources_[std::move(name)] = Source{{}, std::move(json_text), nullptr};
}

std::vector<std::string> Runtime::scene_names() const {
  std::vector<std::string> out;
  for (const auto& [n, s] : sources_) out.push_back(n);
  return out;
}

namespace {
// The whole file in one read where its size is known up front, else streamed.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size > 0) {
    out.resize(static_cast<size_t>(size));
    in.seekg(0);
    // The peek confirms that the file ends where its size said; otherwise the flags are cleared
    // and the file is streamed from the start.
    if (in.read(out.data(), size) && in.peek() == std::char_traits<char>::eof()) return true;
    in.clear();
  }
  in.seekg(0);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = std::move(ss).str();
  return true;
}
}  // namespace

std::unique_ptr<Scene> Runtime::build(std::string_view name, std::vector<std::string>& problems, SceneCheck check) {
  auto it = sources_.find(name);
  if (it == sources_.end()) {
    problems.push_back("no scene named \"" + std::string(name) + "\" (known: " + [&] {
      std::string k;
      for (const auto& [n, s] : sources_) k += (k.empty() ? "" : ", ") + n;
      return k;
    }() + ")");
    return nullptr;
  }
  Source& source = it->second;
  std::string label = "scene " + it->first;
  if (!source.path.empty()) {
    label = source.path;
    std::string file_text;
    if (!read_file(source.path, file_text)) {
      problems.push_back(label + ": cannot be read");
      return nullptr;
    }
    if (!source.doc || file_text != source.text) {
      // Dropped before parsing, so text that fails to parse leaves no document and is tried again
      // at the next load.
      source.doc.reset();
      source.text = std::move(file_text);
    }
  }
  if (!source.doc) {
    auto doc = std::make_shared<Json>();
    if (!parse_scene_text(source.text, label, *doc, problems)) return nullptr;
    source.doc = std::move(doc);
  }
  auto scene = std::make_unique<Scene>(*this, it->first);
  // Declared after the scene, so on a failed build it ends before the scene is destroyed.
  ComponentArena::Use arena(scene->arena());
  if (!build_scene(*scene, types_, *source.doc, label, problems, check)) return nullptr;
  return scene;
}

bool Runtime::load_scene_now(std::string_view name) {
  std::vector<std::string> problems;
  auto next = build(name, problems);
  if (!next) {
    for (const auto& p : problems) log_.line("scene load failed: " + p);
    return false;
  }
  scene_.reset();  // the old scene's components see their deactivation and destruction first
  scene_ = std::move(next);
  ++scenes_loaded_;
  // Runs last, so create and enable callbacks already find the new scene through scene().
  scene_->begin();
  return true;
}

void Runtime::load_scene(std::string_view name) {
  pending_load_ = std::string(name);
  load_pending_ = true;
}

std::vector<std::string> Runtime::check_scene(std::string_view name, SceneCheck check) {
  std::vector<std::string> problems;
  build(name, problems, check);  // built, never begun: no component runs
  return problems;
}

std::vector<std::string> Runtime::check_scenes(SceneCheck check) {
  std::vector<std::string> problems;
  for (const auto& n : scene_names()) {
    auto p = check_scene(n, check);
    problems.insert(problems.end(), p.begin(), p.end());
  }
  return problems;
}

void Runtime::step(float raw_seconds) {
  if (!(raw_seconds >= 0.f) || std::isinf(raw_seconds)) raw_seconds = 0.f;  // NaN, negative, infinite
  ++frame_;
  raw_delta_ = raw_seconds;
  delta_ = raw_seconds * time_scale_;
  // A negative or NaN time scale stops game time: 0.02 s at scale -1 gives -0.02, which becomes 0.
  // The phases below still run; only physics is skipped.
  if (!(delta_ >= 0.f)) delta_ = 0.f;
  unscaled_time_ += raw_seconds;
  audio_.begin_frame();
  log_.begin_frame();
  input_.latch();
  if (scene_) {
    Scene& s = *scene_;
    s.advance_time(delta_);
    if (delta_ > 0.f) s.physics_step(delta_);
    s.start_phase();
    s.update_phase();
    s.delayed_phase();
    s.routine_phase();
    s.end_of_frame();
  }
  if (load_pending_) {
    // Request cleared before loading, so one made by the new scene's callbacks survives until the
    // end of the next frame.
    load_pending_ = false;
    const std::string name = std::move(pending_load_);
    pending_load_.clear();
    load_scene_now(name);
  }
  audio_.end_frame();
}

void Runtime::set_focus(bool has_focus) {
  // Focus callbacks run before the input is released.
  if (scene_) scene_->focus(has_focus);
  if (!has_focus) input_.release_all();
}

}  // namespace lw
