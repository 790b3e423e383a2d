#include "content/guidance.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "mission/mission_state.hpp"
#include "progress/vocabulary.hpp"

namespace lw {

namespace {
void set_label(SceneObject& o, int32_t metres) {
  SceneObject* label = nullptr;
  for (SceneObject* c : o.children()) {
    if (c->name() == "Distance") label = c;
  }
  if (!label) return;
  const std::string digits = std::to_string(metres) + " m";
  label->require<Text>().text.assign(digits.begin(), digits.end());
}

// Eight arrows, counter-clockwise from "right", as the font draws them.
constexpr char16_t kArrows[8] = {u'\u2192', u'\u2197', u'\u2191', u'\u2196', u'\u2190', u'\u2199', u'\u2193', u'\u2198'};
}  // namespace

bool GuideMarker::goal(Vec3& out) const {
  const SceneObject* level = levels.valid() ? active_level(*levels) : nullptr;
  const SceneObject* g = level && hero.valid() ? level_goal(*level, hero->position()) : nullptr;
  if (!g) return false;
  // An enemy's marker floats above it, clear of the vehicle the crosshair should find.
  out = g->position() + (g->tag() == vocab::tags::kEnemy ? kWorldUp * enemy_lift : Vec3(0.f));
  return true;
}

bool GuideMarker::project(Vec3 p, Vec2& ndc) const {
  const SceneObject& cam = camera->object();
  // Camera space: +z ahead, +y up, +x to the camera's left (right = forward x up).
  const Vec3 local = glm::inverse(cam.rotation()) * (p - cam.position());
  const float t = std::tan(glm::radians(std::clamp(camera->fov, 1.f, 179.f)) * 0.5f);
  const float aspect = std::max(runtime().input().view_aspect(), 0.05f);
  const Vec2 flat{-local.x / (t * aspect), local.y / t};
  if (local.z > 1e-3f) {
    ndc = flat / local.z;
    return true;
  }
  // Behind the camera: only the direction is meaningful, pushed far off screen.
  const float len = glm::length(flat);
  ndc = len > 1e-6f ? flat / len * 1e6f : Vec2{0.f, -1e6f};
  return false;
}

void GuideMarker::place(SceneObject& o, Vec2 ndc, int32_t metres, int32_t& shown_metres) {
  UIRect& r = o.require<UIRect>();
  const Vec2 anchor{0.5f + 0.5f * ndc.x, 0.5f - 0.5f * ndc.y};
  r.anchor_min = r.anchor_max = anchor;
  if (!o.active_self()) o.set_active(true);
  if (metres != shown_metres) {
    shown_metres = metres;
    set_label(o, metres);
  }
}

void GuideMarker::on_update() {
  Vec3 target{0.f};
  Vec2 ndc{0.f};
  if (!goal(target)) {
    marker->set_active(false);
    edge->set_active(false);
    return;
  }
  const bool ahead = project(target, ndc);
  const int32_t metres = static_cast<int32_t>(std::lround(glm::length(target - hero->position())));
  const Vec2 limit{1.f - 2.f * edge_inset.x, 1.f - 2.f * edge_inset.y};
  if (ahead && std::abs(ndc.x) <= limit.x && std::abs(ndc.y) <= limit.y) {
    edge->set_active(false);
    place(*marker, ndc, metres, marker_metres_);
    return;
  }
  marker->set_active(false);
  // Onto the inset border of the screen, along the direction from the centre.
  const float scale = std::min(limit.x / std::max(std::abs(ndc.x), 1e-6f), limit.y / std::max(std::abs(ndc.y), 1e-6f));
  const Vec2 at = ndc * scale;
  const float angle = std::atan2(ndc.y, ndc.x);
  const int32_t direction = static_cast<int32_t>(std::lround(angle / (glm::pi<float>() / 4.f)) + 8) % 8;
  if (direction != edge_direction_) {
    edge_direction_ = direction;
    edge->require<Text>().text.assign(1, kArrows[direction]);
  }
  place(*edge, at, metres, edge_metres_);
}

void GuideMarker::describe(TypeBuilder<GuideMarker>& t) {
  using C = GuideMarker;
  t.field("levels", &C::levels).field("hero", &C::hero).field("camera", &C::camera);
  t.field("marker", &C::marker).field("edge", &C::edge).field("edge_inset", &C::edge_inset);
  t.field("enemy_lift", &C::enemy_lift);
}

}  // namespace lw
