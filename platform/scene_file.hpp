#pragma once
// Scene files: JSON (comments allowed) describing an object tree with components and their
// stored field values. Building checks everything and reports every problem at once, each as
// "file: /json/pointer: cause"; a file with any problem builds nothing. Numbers must fit the
// value they set (a float field refuses 1e39); objects nest at most kMaxSceneDepth levels deep.
//
//   { "physics": { "rays_hit_triggers": true },
//     "objects": [ { "name": "Hero", "tag": "Player", "layer": 2, "active": true,
//                    "position": [0,1,0], "rotation": [0,90,0] /* Euler degrees, or [x,y,z,w] */,
//                    "scale": [1,1,1],
//                    "components": [ { "type": "Look", "enabled": true, "shape": "capsule" } ],
//                    "children": [ ... ] } ] }

#include <string>
#include <vector>

#include "platform/reflect.hpp"

namespace lw {

class Scene;

// Deepest chain of "children" a scene may hold (the shipped scenes use 6). Loading and the
// engine's tree walks recurse per level, so a deeper file is refused rather than risking the stack.
inline constexpr int kMaxSceneDepth = 64;

// How much a check asks of a file: that it loads, or also that every reference its components
// declare as needed is set, and to an object carrying the declared type.
enum class SceneCheck { can_load, can_run };

// Fills an empty, not yet begun scene. False (and the scene must be discarded) on any problem.
bool build_scene(Scene& scene, const TypeRegistry& types, const std::string& text, const std::string& file,
                 std::vector<std::string>& problems, SceneCheck check = SceneCheck::can_load);

// The two halves of build_scene, for a caller that keeps a parsed file to build it again:
// parsing (false, with the one problem, when the text is no JSON document) and building from
// the document, with the same problems build_scene reports.
bool parse_scene_text(const std::string& text, const std::string& file, Json& doc, std::vector<std::string>& problems);
bool build_scene(Scene& scene, const TypeRegistry& types, const Json& doc, const std::string& file,
                 std::vector<std::string>& problems, SceneCheck check = SceneCheck::can_load);

}  // namespace lw
