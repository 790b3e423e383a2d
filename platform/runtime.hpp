#pragma once
// Runtime: what outlives a scene (preferences store, global time scale, master listener
// volume, log, input, audio events, the type table and the registry of scene files) and the
// current Scene. `step` runs one frame; a requested scene load takes effect at its end.
// The app and the driver are its only callers; it never knows which of them runs it.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/prefs/prefs_store.hpp"
#include "platform/reflect.hpp"
#include "platform/scene_file.hpp"
#include "platform/scene.hpp"

namespace lw {

class Runtime {
 public:
  // Built-in component types are registered at once; game types are added through types().
  explicit Runtime(std::unique_ptr<PrefsStore> prefs);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  TypeRegistry& types() { return types_; }
  PrefsStore& prefs() { return *prefs_; }
  Log& log() { return log_; }
  Input& input() { return input_; }
  AudioModel& audio() { return audio_; }

  // --- scenes ---
  // Every "*.json" file of `dir` becomes a scene named after the file's stem.
  void add_scene_folder(const std::string& dir);
  void add_scene_file(std::string name, std::string path);
  void add_scene_text(std::string name, std::string json_text);
  bool has_scene(std::string_view name) const { return sources_.count(std::string(name)) != 0; }
  std::vector<std::string> scene_names() const;
  // Replaces the current scene at once (start-up, tests). False, with the problems logged,
  // when the scene is unknown or its file has problems; the current scene then stays.
  bool load_scene_now(std::string_view name);
  // Requests a load at the end of the current frame (the last request of a frame wins).
  void load_scene(std::string_view name);
  Scene* scene() { return scene_.get(); }
  // How many scenes have been loaded: changes with every load, even of the same scene again.
  uint64_t scenes_loaded() const { return scenes_loaded_; }
  // Problems of every registered scene file, each "file: location: cause"; empty when all load
  // (with SceneCheck::can_run, when also every needed reference is there).
  std::vector<std::string> check_scenes(SceneCheck check = SceneCheck::can_load);
  // Problems of one scene (same form).
  std::vector<std::string> check_scene(std::string_view name, SceneCheck check = SceneCheck::can_load);

  // --- frame ---
  void step(float raw_seconds);
  uint64_t frame_count() const { return frame_; }
  float delta_time() const { return delta_; }            // raw x time scale
  float unscaled_delta_time() const { return raw_delta_; }
  float time_scale() const { return time_scale_; }
  void set_time_scale(float s) { time_scale_ = s; }
  double game_time() const { return scene_ ? scene_->game_time() : 0.0; }
  double unscaled_time() const { return unscaled_time_; }

  float listener_volume() const { return audio_.listener_volume; }
  void set_listener_volume(float v) { audio_.listener_volume = v; }

  // --- application ---
  void set_focus(bool has_focus);
  void request_quit() { quit_requested_ = true; }
  bool quit_requested() const { return quit_requested_; }

 private:
  struct Source {
    std::string path;  // a file, or empty when `text` holds the JSON
    std::string text;  // the JSON, or the file's text when it was last parsed
    // The parsed document of `text`, kept while the file reads the same: the mission scene is
    // loaded for every level, and parsing is most of a load.
    std::shared_ptr<const Json> doc;
  };
  std::unique_ptr<Scene> build(std::string_view name, std::vector<std::string>& problems,
                               SceneCheck check = SceneCheck::can_load);

  TypeRegistry types_;
  Log log_;  // declared before the store: a store may write to the log until it is destroyed
  std::unique_ptr<PrefsStore> prefs_;
  Input input_;
  AudioModel audio_;
  std::map<std::string, Source, std::less<>> sources_;
  std::unique_ptr<Scene> scene_;
  std::string pending_load_;
  bool load_pending_ = false;
  uint64_t frame_ = 0;
  uint64_t scenes_loaded_ = 0;
  float delta_ = 0.f;
  float raw_delta_ = 0.f;
  float time_scale_ = 1.f;
  double unscaled_time_ = 0.0;
  bool quit_requested_ = false;
};

}  // namespace lw
