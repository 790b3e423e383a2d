#include "app/scene_view.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "app/render/hero_figure.hpp"
#include "platform/animation.hpp"
#include "platform/look.hpp"
#include "platform/runtime.hpp"
#include "progress/vocabulary.hpp"

namespace lw {
namespace {


bool shape_from_name(const std::string& name, Shape& out) {
  static constexpr std::pair<const char*, Shape> names[] = {
      {"box", Shape::box},         {"sphere", Shape::sphere}, {"cylinder", Shape::cylinder},
      {"capsule", Shape::capsule}, {"torus", Shape::torus},   {"cone", Shape::cone},
      {"plane", Shape::plane}};
  for (const auto& [n, s] : names) {
    if (name == n) {
      out = s;
      return true;
    }
  }
  return false;
}

void scene_light(Frame3D& f) { set_daylight(f, 90.0f, 650.0f); }

glm::vec4 with_alpha(glm::vec4 c, float a) { return {c.r, c.g, c.b, c.a * a}; }

glm::vec4 mix_rgb(glm::vec4 c, glm::vec3 to, float t) {
  return {glm::mix(glm::vec3(c), to, t), c.a};
}

// How far a held button's face (and its label) sinks, in screen pixels at scale k.
float button_sink(const Button& b, float k) { return b.pressed_visual ? 4.0f * k : 0.0f; }

}  // namespace

void SceneView::build(Runtime& runtime, int width, int height, Frame3D& frame, UiList& ui) {
  runtime_ = &runtime;
  frame.clear_lists();
  ui.clear();
  hits_.clear();
  scene_light(frame);
  frame.ground.visible = false;
  Scene* scene = runtime.scene();
  if (!scene || width <= 0 || height <= 0) return;
  // Not game state: HUD pointers project through the view and need the screen's shape.
  runtime.input().set_view_aspect(static_cast<float>(width) / static_cast<float>(height));
  now_ = runtime.game_time();
  frame.time = static_cast<float>(runtime.unscaled_time());
  ++frame_serial_;

  // The view: the first enabled Camera on an object active in the scene.
  frame.camera = ViewCamera{};
  frame.camera.far_plane = kDefaultFarPlane;
  bool have_camera = false;
  const auto usable = [](const Camera* c) { return c && c->enabled() && c->object().active_in_scene(); };
  if (!usable(camera_.get())) {
    camera_ = Ref<Camera>();
    for (Camera* cam : scene->find_components<Camera>()) {
      if (usable(cam)) {
        camera_ = Ref<Camera>(cam);
        break;
      }
    }
  }
  if (Camera* cam = camera_.get()) {
    const SceneObject& o = cam->object();
    frame.camera.position = o.position();
    // Scene objects look along local +z; the renderer's camera along local -z.
    frame.camera.rotation = o.rotation() * glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0));
    frame.camera.fov_y = glm::radians(cam->fov);
    // A tall screen (a phone held upright) keeps a usable width of view: at least the
    // horizontal field the camera's vertical one gives on a square screen, so the hero does
    // not fill the view and what lies to the sides stays in sight.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    if (aspect < 1.0f && frame.camera.fov_y > 0.0f && frame.camera.fov_y < glm::radians(179.0f)) {
      const float widest = glm::radians(100.0f);
      frame.camera.fov_y = std::min(widest, 2.0f * std::atan(std::tan(0.5f * frame.camera.fov_y) / aspect));
    }
    frame.camera.near_plane = cam->near_plane;
    frame.camera.far_plane = cam->far_plane;
    have_camera = true;
  }
  view_rotation_ = frame.camera.rotation;
  have_hero_ = false;
  if (have_camera) {
    for (SceneObject* root : scene->roots()) visit_world(*root, glm::mat4(1.0f), frame);
    add_ghost(frame);
  }
  // Bursts whose object was not seen this frame are over; forget their start times.
  for (auto it = particle_birth_.begin(); it != particle_birth_.end();) {
    it = it->second.seen == frame_serial_ ? std::next(it) : particle_birth_.erase(it);
  }

  // UI: canvases by their order, each in tree order, fitted to the screen.
  canvases_.clear();
  for (SceneObject* root : scene->roots()) {
    if (root->active_self() && root->find<Canvas>()) canvases_.push_back(root);
  }
  std::stable_sort(canvases_.begin(), canvases_.end(), [](const SceneObject* a, const SceneObject* b) {
    return a->find<Canvas>()->order < b->find<Canvas>()->order;
  });
  for (const SceneObject* c : canvases_) {
    const Canvas* canvas = c->find<Canvas>();
    const CanvasFit fit = fit_canvas(canvas->reference_size, static_cast<float>(width), static_cast<float>(height),
                                     canvas->min_size);
    ui_scale_ = fit.scale;
    reference_ = {fit.root.w, fit.root.h};
    for (const SceneObject* child : c->children()) visit_ui(*child, fit.root, UiXf{}, ui);
  }
}

// The figure's own motion about its feet (bob, lean, spin), on top of the pose it is given.
static glm::mat4 figure_motion(glm::vec3 position, glm::quat rotation, bool dancing, bool flying, bool walking, bool firing,
                               float t, float st) {
  glm::mat4 local(1.0f);
  if (dancing) {
    local = glm::translate(local, {0, std::abs(std::sin(st * 7.0f)) * 0.35f, 0});
    local = glm::rotate(local, st * glm::radians(300.0f), {0, 1, 0});
    local = glm::rotate(local, std::sin(st * 7.0f) * glm::radians(8.0f), {0, 0, 1});
  } else if (flying) {
    local = glm::translate(local, {0, std::sin(t * 3.0f) * 0.08f, 0});
    local = glm::rotate(local, glm::radians(16.0f), {1, 0, 0});  // leans into the flight
  } else if (walking) {
    local = glm::translate(local, {0, std::abs(std::sin(t * 9.0f)) * 0.09f, 0});
    local = glm::rotate(local, std::sin(t * 9.0f) * glm::radians(4.0f), {0, 0, 1});
  } else {
    local = glm::scale(local, {1.0f, 1.0f + 0.015f * std::sin(t * 2.5f), 1.0f});
  }
  if (firing) local = glm::rotate(local, glm::radians(-5.0f), {1, 0, 0});
  // About the figure's feet, in its own axes.
  const glm::mat4 frame_of = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation);
  return frame_of * local * glm::inverse(frame_of);
}

glm::mat4 SceneView::hero_pose(const SceneObject& o, const Animator& a) const {
  return figure_motion(o.position(), o.rotation(), a.state == vocab::anim::kDance, a.get_bool(vocab::anim::kFly),
                       a.get_bool(vocab::anim::kWalk), a.get_bool(vocab::anim::kLaser), static_cast<float>(now_),
                       a.state_time);
}

void SceneView::add_ghost(Frame3D& frame) const {
  if (!ghost_) return;
  const GhostPose& p = ghost_->pose;
  const bool dancing = (p.flags & ghost_dancing) != 0, flying = (p.flags & ghost_flying) != 0;
  const bool walking = (p.flags & ghost_walking) != 0, firing = (p.flags & ghost_firing) != 0;
  const float t = ghost_->clock;
  const glm::mat4 body = figure_motion(p.position, p.rotation, dancing, flying, walking, firing, t, t) *
                         glm::translate(glm::mat4(1.0f), p.position) * glm::mat4_cast(p.rotation);
  // Faded out where it would fill the view (flying through the camera) or stand in the hero
  // (both on the start pad until either moves).
  const float near = glm::length(p.position + glm::vec3(0, 0.9f, 0) - frame.camera.position);
  const float apart = have_hero_ ? glm::length(p.position - hero_feet_) : 10.0f;
  const float alpha = 0.65f * ghost_->fade * std::clamp((near - 1.5f) / 3.0f, 0.0f, 1.0f) *
                      std::clamp((apart - 0.6f) / 1.2f, 0.0f, 1.0f);
  if (!(alpha > 0.01f)) return;
  HeroPoseInput in;
  in.walking = walking;
  in.flying = flying;
  in.firing = firing;
  in.dancing = dancing;
  in.time = t;
  in.dance_time = t;
  add_ghost_figure(body, in, alpha, frame);
}

void SceneView::visit_world(const SceneObject& o, const glm::mat4& parent_pose, Frame3D& frame) {
  if (!o.active_self()) return;
  if (o.find<Canvas>()) return;
  glm::mat4 pose = parent_pose;
  const Look* look = nullptr;
  const Image* image = nullptr;
  const Animator* animator = nullptr;
  for (const auto& c : o.components()) {
    if (!c->enabled()) continue;
    if (auto* l = dynamic_cast<const Look*>(c.get())) {
      look = l;
    } else if (auto* a = dynamic_cast<const Animator*>(c.get())) {
      animator = a;
      pose = pose * hero_pose(o, *a);
    } else if (auto* im = dynamic_cast<const Image*>(c.get())) {
      image = im;
    }
  }
  if (image) {
    add_health_bar(o, *image, look, frame);
  } else if (look) {
    Shape shape = Shape::box;
    const bool known = shape_from_name(look->shape, shape);
    const std::string& mat = look->material;
    glm::vec3 size = look->size;
    // The unit capsule is half as wide as the cube it stands in; a Look's size is its box.
    if (shape == Shape::capsule) size.x *= 2.0f, size.z *= 2.0f;
    const glm::mat4 world = pose * o.world_matrix() * glm::translate(glm::mat4(1.0f), look->offset);
    if (mat == "hero" && animator) {
      // The pilot figure stands on the object's feet, whatever primitive the Look names.
      HeroPoseInput in;
      in.walking = animator->get_bool(vocab::anim::kWalk);
      in.flying = animator->get_bool(vocab::anim::kFly);
      in.firing = animator->get_bool(vocab::anim::kLaser);
      in.dancing = animator->state == vocab::anim::kDance;
      in.time = static_cast<float>(now_);
      in.dance_time = animator->state_time;
      add_hero_figure(pose * o.world_matrix(), in, look->color, frame);
      hero_feet_ = glm::vec3(o.world_matrix()[3]);
      have_hero_ = true;
    } else if (mat == "ground" && shape == Shape::plane) {
      frame.ground.visible = true;
      frame.ground.height = glm::vec3(world[3]).y;
      const glm::vec3 c = look->color;
      frame.ground.colour_a = c * 1.08f;
      frame.ground.colour_b = c * 0.94f;
      frame.ground.line_colour = c * 0.7f;
    } else if (mat == "beam") {
      // A box stretched along its forward axis: a glowing segment from end to end.
      Beam b;
      b.from = glm::vec3(world * glm::vec4(0, 0, -0.5f * size.z, 1));
      b.to = glm::vec3(world * glm::vec4(0, 0, 0.5f * size.z, 1));
      b.width = std::max(0.15f, 3.0f * size.x * glm::length(glm::vec3(world[0])));
      b.colour = look->color;
      frame.beams.push_back(b);
    } else if (mat == "particles" || mat == "sparkles") {
      auto [it, fresh] = particle_birth_.try_emplace(o.handle_id().to_u64(), Birth{now_, frame_serial_});
      it->second.seen = frame_serial_;
      ParticleBurst p;
      p.centre = glm::vec3(world[3]);
      p.age = static_cast<float>(now_ - it->second.time);
      p.colour = look->color;
      p.size = std::max(0.3f, 0.3f * std::max({size.x, size.y, size.z}));
      p.seed = o.handle_id().slot * 2654435761u;
      p.smoke = mat == "particles";
      frame.bursts.push_back(p);
    } else if (known) {
      Instance in;
      in.shape = shape;
      in.world = world * glm::scale(glm::mat4(1.0f), size);
      in.colour = look->color;
      in.emissive = look->emissive;
      if (look->shadow) in.flags |= instance_blob_shadow;
      if (mat == "wreck") in.flags |= instance_wrecked;
      if (o.tag() == vocab::tags::kRing) in.flags |= instance_highlight;
      frame.instances.push_back(in);
    }
  }
  for (const SceneObject* child : o.children()) visit_world(*child, pose, frame);
}

void SceneView::add_health_bar(const SceneObject& o, const Image& img, const Look* look,
                               Frame3D& frame) {
  const glm::vec2 size = look ? glm::vec2(look->size.x, look->size.y) : glm::vec2(1.6f, 0.2f);
  const glm::vec3 centre = o.position() + (look ? o.rotation() * look->offset : glm::vec3(0.0f));
  const glm::mat4 facing = glm::translate(glm::mat4(1.0f), centre) * glm::mat4_cast(view_rotation_);
  Instance back;
  back.shape = Shape::box;
  back.world = facing * glm::scale(glm::mat4(1.0f), {size.x, size.y, 0.02f});
  back.colour = look ? look->color : glm::vec4(0.08f, 0.08f, 0.08f, 1.0f);
  back.flags = instance_unlit;
  frame.instances.push_back(back);
  const float fill = img.filled ? img.fill_amount() : 1.0f;
  if (fill <= 0.0f) return;
  const float inset = 0.15f * size.y;
  const float inner_w = (size.x - 2.0f * inset) * fill;
  Instance bar = back;
  bar.world = facing *
              glm::translate(glm::mat4(1.0f), {-0.5f * size.x + inset + 0.5f * inner_w, 0.0f, 0.03f}) *
              glm::scale(glm::mat4(1.0f), {inner_w, size.y - 2.0f * inset, 0.02f});
  bar.colour = img.color;
  frame.instances.push_back(bar);
}

void SceneView::visit_ui(const SceneObject& o, const Rect& parent, UiXf xf, UiList& ui) {
  if (!o.active_self()) return;
  const UIRect* ur = o.find<UIRect>();
  Rect r = ur ? layout_in(parent, *ur) : parent;
  if (o.name() == "Knob" && o.parent() && o.parent()->find<OnScreenControl>()) {
    r.x += stick_knob_.x;
    r.y += stick_knob_.y;
  }

  const Image* image = nullptr;
  const Button* button = nullptr;
  const Slider* slider = nullptr;
  const Text* text = nullptr;
  const OnScreenControl* control = nullptr;
  for (const auto& c : o.components()) {
    if (!c->enabled()) continue;
    if (auto* a = dynamic_cast<const PanelAnimation*>(c.get())) {
      const float s = std::clamp(a->shown(), 0.0f, 1.0f);
      const float e = 1.0f - (1.0f - s) * (1.0f - s) * (1.0f - s);  // eases out
      if (e <= 0.0f) return;  // out of view: neither drawn nor reachable
      UiXf own;
      if (a->style == "fade") {
        own.alpha = e;
      } else if (a->style == "scale") {
        own.k = 0.6f + 0.4f * e;
        const glm::vec2 c{r.x + 0.5f * r.w, r.y + 0.5f * r.h};
        own.t = c * (1.0f - own.k);
        own.alpha = e;
      } else {
        own.t = {0.0f, (1.0f - e) * reference_.y};
      }
      xf = UiXf{own.k * xf.k, own.t * xf.k + xf.t, own.alpha * xf.alpha};
    } else if (auto* im = dynamic_cast<const Image*>(c.get())) {
      image = im;
    } else if (auto* b = dynamic_cast<const Button*>(c.get())) {
      button = b;
    } else if (auto* sl = dynamic_cast<const Slider*>(c.get())) {
      slider = sl;
    } else if (auto* t = dynamic_cast<const Text*>(c.get())) {
      text = t;
    } else if (auto* oc = dynamic_cast<const OnScreenControl*>(c.get())) {
      control = oc;
    }
  }

  UiWidget w;
  w.object = &o;
  w.image = image;
  w.button = button;
  w.slider = slider;
  w.text = text;
  w.control = control;
  w.k = xf.k * ui_scale_;
  w.alpha = xf.alpha;
  w.pos = (glm::vec2(r.x, r.y) * xf.k + xf.t) * ui_scale_;
  w.size = glm::vec2(r.w, r.h) * w.k;
  // Something a finger presses is never drawn (or hit) smaller than a fingertip on this screen.
  const bool pressable = button || (control && control->kind == "button");
  if (pressable && min_touch_pixels_ > 0.0f) {
    const glm::vec2 grown = glm::max(w.size, glm::vec2(min_touch_pixels_));
    w.pos -= 0.5f * (grown - w.size);
    w.size = grown;
  }
  w.px = Rect{w.pos.x, w.pos.y, w.size.x, w.size.y};
  w.reachable = ui_reachable(o);

  if (image) draw_image(w, ui);
  if (button) draw_button(w, ui);
  if (slider) draw_slider(w, ui);
  if (text && !text->text.empty()) draw_text(w, ui);
  if ((button || slider) && w.reachable && focus_.get() == &o) draw_focus(w, ui);
  if (control) draw_control(w, ui);
  for (const SceneObject* child : o.children()) visit_ui(*child, r, xf, ui);
}

}  // namespace lw

namespace lw {

// Hit records where the player can reach the widget, with the rect and scale it is drawn at,
// so input taps what is drawn. A reachable button that is not interactable still takes the
// tap (and does nothing): it covers what lies below it.
void SceneView::add_hit(const UiWidget& w, UiHit::Kind kind) {
  if (w.reachable) hits_.push_back({kind, Ref<SceneObject>(const_cast<SceneObject*>(w.object)), w.px, w.k});
}

void SceneView::draw_image(const UiWidget& w, UiList& ui) const {
  const Image& image = *w.image;
  const glm::vec4 c = with_alpha(image.color, w.alpha);
  const bool control_button = w.control && w.control->kind == "button";
  const bool pressed = control_button && runtime_ && runtime_->input().held(w.control->control);
  const glm::vec4 shown = pressed ? mix_rgb(c, glm::vec3(1.0f), 0.35f) : c;
  if (image.shape == "circle") {
    const float radius = 0.5f * std::min(w.size.x, w.size.y);
    const glm::vec2 centre = w.pos + 0.5f * w.size;
    if (control_button) {
      ui.add_circle(centre + glm::vec2(0, 4 * w.k), radius, {0, 0, 0, 0.2f * w.alpha});
      ui.add_circle(centre, radius, shown, 3.0f * w.k, with_alpha({1, 1, 1, 0.85f}, w.alpha));
    } else if (image.filled) {
      ui.add_image(w.pos, w.size, shown, image.fill_amount(), radius);
    } else {
      ui.add_circle(centre, radius, shown);
    }
    return;
  }
  const float radius = image.shape == "rounded" ? std::min(0.22f * std::min(w.size.x, w.size.y), 22.0f * w.k) : 0.0f;
  if (image.filled) {
    ui.add_image(w.pos, w.size, shown, image.fill_amount(), radius);
  } else {
    ui.add_rect(w.pos, w.size, shown, radius);
  }
}

void SceneView::draw_button(const UiWidget& w, UiList& ui) {
  const Button& button = *w.button;
  glm::vec4 c = with_alpha(button.color, w.alpha);
  if (!button.interactable) c = with_alpha(mix_rgb(c, glm::vec3(0.55f), 0.6f), 0.7f);
  const float radius = std::min(0.3f * w.size.y, 18.0f * w.k);
  // A raised key: its dark side shows below the face, and a press sinks the face onto it.
  const glm::vec3 dark = glm::vec3(button.color) * 0.55f;
  ui.add_rect(w.pos + glm::vec2(0, 5.0f * w.k), w.size, {dark.r, dark.g, dark.b, c.a}, radius);
  ui.add_rect(w.pos + glm::vec2(0, button_sink(button, w.k)), w.size,
              button.pressed_visual ? mix_rgb(c, glm::vec3(0.0f), 0.15f) : c, radius, 2.0f * w.k,
              with_alpha({1, 1, 1, 0.35f}, w.alpha));
  add_hit(w, UiHit::Kind::button);
}

void SceneView::draw_slider(const UiWidget& w, UiList& ui) {
  const float v = w.slider->fraction();
  const SliderShape shape = slider_shape(w.px, w.k, v);
  const glm::vec2 track{shape.track.x, shape.track.y};
  const float tw = shape.track.w, th = shape.track.h;
  ui.add_rect(track, {tw, th}, with_alpha({0.82f, 0.8f, 0.76f, 1}, w.alpha), 0.5f * th);
  ui.add_rect(track, {tw * v, th}, with_alpha({0.2f, 0.62f, 0.95f, 1}, w.alpha), 0.5f * th);
  ui.add_circle(shape.knob_centre, shape.knob_radius, with_alpha({1, 1, 1, 1}, w.alpha), 3.0f * w.k,
                with_alpha({0.2f, 0.62f, 0.95f, 1}, w.alpha));
  add_hit(w, UiHit::Kind::slider);
}

void SceneView::draw_text(const UiWidget& w, UiList& ui) const {
  const Text& text = *w.text;
  const TextAlign align = text.align == "left"    ? TextAlign::left
                          : text.align == "right" ? TextAlign::right
                                                  : TextAlign::centre;
  const glm::vec2 lift{0.0f, w.button ? button_sink(*w.button, w.k) : 0.0f};
  // A label on a box keeps off its edges; one line too wide for it shrinks a little before
  // it wraps, as a short label reads better on one line.
  const float pad = (w.image || w.button) ? std::min(10.0f * w.k, 0.08f * w.size.x) : 0.0f;
  const glm::vec2 box{std::max(w.size.x - 2.0f * pad, 1.0f), w.size.y};
  float px_size = text.font_size * w.k;
  if (font_ && text.text.find(u'\n') == std::u16string::npos) {
    const float width = measure_text(*font_, text.text, px_size);
    if (width > box.x && width * 0.7f <= box.x) px_size *= box.x / width;
  }
  ui.add_text(text.text, w.pos + lift + glm::vec2(pad, 0.0f), box, px_size, with_alpha(text.color, w.alpha), align, true);
}

void SceneView::draw_focus(const UiWidget& w, UiList& ui) const {
  // The keyboard's highlight: a bright ring just outside the widget, pulsing gently.
  const float pulse = 0.75f + 0.25f * std::sin(static_cast<float>(runtime_ ? runtime_->unscaled_time() : 0.0) * 6.0f);
  const float gap = 5.0f * w.k, ring = std::max(3.0f * w.k, 2.0f);
  ui.add_rect(w.pos - glm::vec2(gap), w.size + glm::vec2(2.0f * gap) + glm::vec2(0, w.button ? 5.0f * w.k : 0.0f),
              {1, 1, 1, 0}, std::min(0.3f * w.size.y, 18.0f * w.k) + gap, ring,
              with_alpha({1.0f, 0.85f, 0.2f, pulse}, w.alpha));
}

void SceneView::draw_control(const UiWidget& w, UiList& ui) {
  if (w.control->kind == "button" && !w.control->label.empty()) {
    ui.add_text(w.control->label, w.pos, w.size, std::min(w.size.x, w.size.y) * 0.22f,
                with_alpha({1, 1, 1, 1}, w.alpha), TextAlign::centre);
  }
  add_hit(w, UiHit::Kind::control);
}

}  // namespace lw
