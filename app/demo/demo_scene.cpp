/*
 * Builds test frames as plain data: shapes with finished world matrices go into a Frame3D, and
 * rectangles, circles and text into a UiList. Both scene builders clear the lists, set light, time
 * and camera, append instances, beams and bursts, and end with the same UI. The small helpers only
 * append, so clearing has to come first. All movement is worked out from the time argument, not
 * from the previous frame, so the same time and size give the same positions again.
 */
#include "app/demo/demo_scene.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace lw {
namespace {

// The factors act on a vertex from right to left: scale, then z, x and y rotation, then
// translation. Scale therefore follows the shape's own axes. A car wheel shows it: the cylinder is
// first squashed to 0.4 along its y axis, then the 90 degree z turn lays that axis along x.
glm::mat4 trs(glm::vec3 t, glm::vec3 euler_deg, glm::vec3 s) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), t);
  m = glm::rotate(m, glm::radians(euler_deg.y), {0, 1, 0});
  m = glm::rotate(m, glm::radians(euler_deg.x), {1, 0, 0});
  m = glm::rotate(m, glm::radians(euler_deg.z), {0, 0, 1});
  return glm::scale(m, s);
}

void add(Frame3D& f, Shape shape, const glm::mat4& world, glm::vec4 colour,
         std::uint32_t flags = 0, float emissive = 0.0f) {
  Instance in;
  in.shape = shape;
  in.world = world;
  in.colour = colour;
  in.flags = flags;
  in.emissive = emissive;
  f.instances.push_back(in);
}

// Parts are placed in the vehicle's own frame, then carried by its transform.
void add_car(Frame3D& f, glm::vec3 at, float heading, glm::vec4 body, std::uint32_t flags) {
  // The base carries no scale, so the part offsets and sizes below stay in world units and the
  // turned parts are not sheared.
  const glm::mat4 base = trs(at, {0, heading, 0}, glm::vec3(1));
  // Only the body asks for a blob shadow, which gives the car one shadow instead of one for each
  // part. The caller's flags go to all parts, so a wrecked car is marked as a whole.
  add(f, Shape::box, base * trs({0, 0.75f, 0}, {}, {2.2f, 0.8f, 4.0f}), body,
      flags | instance_blob_shadow);
  add(f, Shape::box, base * trs({0, 1.45f, -0.3f}, {}, {1.9f, 0.7f, 2.0f}),
      glm::vec4(0.85f, 0.93f, 1.0f, 1.0f), flags);
  for (float x : {-1.05f, 1.05f}) {
    for (float z : {-1.3f, 1.3f}) {
      // A wheel 0.84 across with its centre at 0.42 just touches the ground at height 0.
      add(f, Shape::cylinder, base * trs({x, 0.42f, z}, {0, 0, 90}, {0.84f, 0.4f, 0.84f}),
          glm::vec4(0.16f, 0.16f, 0.18f, 1.0f), flags);
    }
  }
}

void add_hover(Frame3D& f, glm::vec3 at, float time) {
  // The bob is part of the base matrix, so hull, arms and rotors rise and fall together, by 0.25
  // either way about once every 3.1 seconds.
  const glm::mat4 base = trs(at + glm::vec3(0, 0.25f * std::sin(time * 2.0f), 0), {0, 30, 0},
                             glm::vec3(1));
  add(f, Shape::sphere, base * trs({}, {}, {3.0f, 1.0f, 3.0f}), {0.62f, 0.36f, 0.85f, 1},
      instance_blob_shadow);
  add(f, Shape::sphere, base * trs({0, 0.45f, 0.3f}, {}, {1.3f, 0.8f, 1.3f}),
      {0.75f, 0.95f, 1.0f, 1}, 0, 0.15f);
  for (int k = 0; k < 4; ++k) {
    // The arms stand at 45, 135, 225 and 315 degrees. The first lies at 1.8 * cos 45 = 1.27 in
    // both x and z.
    const float a = 90.0f * static_cast<float>(k) + 45.0f;
    const glm::vec3 arm{1.8f * std::cos(glm::radians(a)), 0.3f, 1.8f * std::sin(glm::radians(a))};
    add(f, Shape::cylinder, base * trs(arm, {}, {0.25f, 0.5f, 0.25f}), {0.3f, 0.3f, 0.35f, 1});
    // 900 degrees a second is two and a half turns, and adding the arm's angle keeps neighbouring
    // rotors a quarter turn apart. The blade sits 0.3 above the centre of a cylinder 0.5 tall, so
    // it clears the top at 0.25.
    add(f, Shape::box, base * trs(arm + glm::vec3(0, 0.3f, 0), {0, time * 900.0f + a, 0},
                                  {1.8f, 0.05f, 0.18f}),
        {0.95f, 0.95f, 0.98f, 1});
  }
}

void add_tree(Frame3D& f, glm::vec3 at, float h) {
  // Raising the trunk by half its height puts its foot at the given point. With h = 6 it is 2.1
  // tall and centred at 1.05, while the cone is 4.5 tall and placed at 3.72, so the crown overlaps
  // the trunk and leaves no gap.
  add(f, Shape::cylinder, trs(at + glm::vec3(0, 0.5f * h * 0.35f, 0), {}, {0.45f, h * 0.35f, 0.45f}),
      {0.55f, 0.36f, 0.2f, 1}, instance_blob_shadow);
  add(f, Shape::cone, trs(at + glm::vec3(0, h * 0.62f, 0), {}, {2.4f, h * 0.75f, 2.4f}),
      {0.22f, 0.62f, 0.3f, 1});
}

void demo_light(Frame3D& f) { set_daylight(f, 50.0f, 260.0f); }

void demo_ui(float time, int width, int height, UiList& ui) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // Taking the smaller ratio keeps the layout inside the window at other aspect ratios: 1600x720
  // gives min(1.25, 1) = 1, and the extra width becomes space between the left, centre and right
  // groups.
  const float u = std::min(w / 1280.0f, h / 720.0f);  // layout unit: 1 at 720p
  const glm::vec4 white{1, 1, 1, 1}, ink{0.13f, 0.16f, 0.24f, 1};

  // Coins and the countdown along the top.
  ui.add_rect({20 * u, 18 * u}, {190 * u, 54 * u}, {1, 1, 1, 0.88f}, 27 * u, 3 * u,
              {1.0f, 0.78f, 0.2f, 1});
  ui.add_circle({47 * u, 45 * u}, 17 * u, {1.0f, 0.8f, 0.15f, 1}, 3 * u, {0.9f, 0.55f, 0.05f, 1});
  ui.add_text(u"1 250", {72 * u, 18 * u}, {130 * u, 54 * u}, 28 * u, ink);
  ui.add_rect({w / 2 - 80 * u, 18 * u}, {160 * u, 54 * u}, {0.13f, 0.16f, 0.24f, 0.78f}, 14 * u);
  ui.add_text(u"6:59", {w / 2 - 80 * u, 18 * u}, {160 * u, 54 * u}, 34 * u, white,
              TextAlign::centre);

  // Health as a fill bar.
  ui.add_rect({w - 300 * u, 22 * u}, {280 * u, 30 * u}, {0.13f, 0.16f, 0.24f, 0.7f}, 15 * u);
  // The fill is inset by 5 * u on each side of the bar behind it, and its amount swings between
  // 0.55 and 0.75.
  ui.add_image({w - 295 * u, 27 * u}, {270 * u, 20 * u}, {0.35f, 0.9f, 0.4f, 1},
               0.65f + 0.1f * std::sin(time), 10 * u);
  ui.add_text(u"\u2665 65%", {w - 300 * u, 22 * u}, {280 * u, 30 * u}, 18 * u, white,
              TextAlign::centre);

  // The briefing panel: wrapped text (Latin, Greek, Cyrillic, a pair outside the atlas and a
  // lone surrogate, both drawn as U+FFFD), a slider and a button.
  const DemoLayout l = demo_layout(width, height);
  // The panel's entries are listed back to front: this shifted dark rectangle is its shadow, and
  // the panel itself follows.
  ui.add_rect({l.panel_x + 6 * u, l.panel_y + 8 * u}, {l.panel_w, l.panel_h}, {0, 0, 0, 0.18f},
              22 * u);
  ui.add_rect({l.panel_x, l.panel_y}, {l.panel_w, l.panel_h}, {0.99f, 0.97f, 0.92f, 0.96f},
              22 * u, 4 * u, {0.98f, 0.55f, 0.2f, 1});
  ui.add_rect({l.panel_x, l.panel_y}, {l.panel_w, 58 * u}, {0.98f, 0.55f, 0.2f, 1}, 22 * u);
  // Squares off the lower corners of the rounded title strip. It covers 36 * u to 58 * u, the
  // strip's last 22 * u, which is exactly the corner radius.
  ui.add_rect({l.panel_x, l.panel_y + 36 * u}, {l.panel_w, 22 * u}, {0.98f, 0.55f, 0.2f, 1});
  ui.add_text(u"Mission 3 \u2192 Ring run", {l.panel_x, l.panel_y}, {l.panel_w, 58 * u}, 27 * u,
              white, TextAlign::centre);
  static const std::u16string body =
      u"Fly through every ring before the clock runs out. Cut pair: [\xD83D] "
      u"Emoji: [\U0001F680] Привет, пилот! Γειά σου! Ça va très bien \u2014 \u00BD done \u2026";
  ui.add_text(body, {l.panel_x + 24 * u, l.panel_y + 72 * u}, {l.panel_w - 48 * u, 0}, 20 * u,
              ink, TextAlign::left, true);

  // The slider's centre line. Label, track and knob are all placed around it: the label is 24 * u
  // tall and starts 12 * u above, the track is 10 * u tall and starts 5 * u above.
  const float sy = l.panel_y + l.panel_h - 130 * u;
  ui.add_text(u"Music", {l.panel_x + 24 * u, sy - 12 * u}, {100 * u, 24 * u}, 18 * u, ink);
  const float track_x = l.panel_x + 110 * u, track_w = l.panel_w - 140 * u;
  // The inner term maps the sine to 0..1 and the outer one to 0.25..0.75, so the knob never
  // reaches either end. The same value sets the length of the blue fill and the knob's centre,
  // which keeps them joined.
  const float value = 0.25f + 0.5f * (0.5f + 0.5f * std::sin(time * 0.7f));
  ui.add_rect({track_x, sy - 5 * u}, {track_w, 10 * u}, {0.8f, 0.78f, 0.74f, 1}, 5 * u);
  ui.add_rect({track_x, sy - 5 * u}, {track_w * value, 10 * u}, {0.2f, 0.62f, 0.95f, 1}, 5 * u);
  ui.add_circle({track_x + track_w * value, sy}, 14 * u, white, 3 * u, {0.2f, 0.62f, 0.95f, 1});

  const float bw = 180 * u, bh = 62 * u;
  const float bx = l.panel_x + 0.5f * (l.panel_w - bw), by = l.panel_y + l.panel_h - 90 * u;
  // A darker copy 6 * u lower shows below the button as its edge, so it has to be added before the
  // button's face.
  ui.add_rect({bx, by + 6 * u}, {bw, bh}, {0.12f, 0.55f, 0.2f, 1}, 20 * u);
  ui.add_rect({bx, by}, {bw, bh}, {0.3f, 0.8f, 0.35f, 1}, 20 * u, 3 * u, {1, 1, 1, 0.9f});
  ui.add_text(u"OK", {bx, by}, {bw, bh}, 30 * u, white, TextAlign::centre);

  // Touch controls: the virtual stick and the fire button.
  ui.add_circle({150 * u, h - 150 * u}, 95 * u, {1, 1, 1, 0.22f}, 4 * u, {1, 1, 1, 0.6f});
  // The knob circles 30 * u from the centre with a radius of 42 * u. It reaches 72 * u at most and
  // stays within the 95 * u ring.
  ui.add_circle({150 * u + 30 * u * std::cos(time), h - 150 * u + 30 * u * std::sin(time)},
                42 * u, {1, 1, 1, 0.75f});
  ui.add_circle({w - 150 * u, h - 150 * u}, 70 * u, {0.95f, 0.25f, 0.3f, 0.85f}, 5 * u,
                {1, 1, 1, 0.9f});
  // The text box is the square around the fire circle: it starts 70 * u left of and above the
  // centre and is 140 * u wide, so centred text lands in the middle.
  ui.add_text(u"FIRE", {w - 220 * u, h - 220 * u}, {140 * u, 140 * u}, 26 * u, white,
              TextAlign::centre);
}

}  // namespace

// Uses the same layout unit as demo_ui, which scales the panel's contents by its own copy. Change
// the formula in both or the contents drift out of the panel. At 1280x720 the panel is at (810,
// 96), 440 by 380, which leaves 30 pixels to the right edge.
DemoLayout demo_layout(int width, int height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float u = std::min(w / 1280.0f, h / 720.0f);
  return {w - 470 * u, 96 * u, 440 * u, 380 * u};
}

void build_demo_scene(float time, int width, int height, Frame3D& f, UiList& ui) {
  // Callers reuse one frame and one list for frame after frame, so without clearing, the instances
  // and UI entries would pile up.
  f.clear_lists();
  ui.clear();
  demo_light(f);
  f.time = time;
  const glm::vec3 eye{-6.0f + 2.0f * std::sin(time * 0.2f), 7.5f, 22.0f};
  const glm::vec3 target{2.0f, 3.0f, -6.0f};
  f.camera.position = eye;
  // quatLookAt needs a unit direction that is not parallel to the up vector. The eye stays 28
  // units from the target in z, so neither can fail here.
  f.camera.rotation = glm::quatLookAt(glm::normalize(target - eye), glm::vec3(0, 1, 0));
  f.camera.fov_y = glm::radians(60.0f);
  f.camera.far_plane = 400.0f;

  // The ring course, the next ring highlighted, on posts so their height reads.
  const glm::vec3 rings[] = {{-2, 5, 0}, {4, 7, -18}, {10, 9, -36}, {14, 8, -54}};
  for (int i = 0; i < 4; ++i) {
    const glm::vec3 r = rings[i];
    add(f, Shape::torus, trs(r, {0, -15.0f * static_cast<float>(i), 0}, {6, 6, 6}),
        i == 0 ? glm::vec4(1.0f, 0.78f, 0.15f, 1) : glm::vec4(1.0f, 0.5f, 0.2f, 1),
        (i == 0 ? instance_highlight : 0u) | instance_blob_shadow, i == 0 ? 0.2f : 0.0f);
    // The post runs from the ground to 3 below the ring's centre, half the ring's scale of 6. The
    // first ring, at height 5, gets a post 2 tall centred at 1. A ring centred at 3 or lower would
    // leave no height for it.
    add(f, Shape::cylinder, trs({r.x, 0.5f * (r.y - 3.0f), r.z}, {}, {0.3f, r.y - 3.0f, 0.3f}),
        {0.9f, 0.9f, 0.92f, 1});
  }

  // Crates and blocks in bright toy colours.
  const glm::vec4 toy[] = {{0.95f, 0.35f, 0.35f, 1}, {0.3f, 0.6f, 0.95f, 1},
                           {0.98f, 0.8f, 0.25f, 1},  {0.45f, 0.8f, 0.45f, 1},
                           {0.75f, 0.45f, 0.9f, 1}};
  for (int i = 0; i < 10; ++i) {
    const float fi = static_cast<float>(i);
    // The fmod terms scatter the crates without a random generator, so they stay put between
    // frames. For i = 2, 3.4 wraps to 0.4 and z becomes -13.6.
    const glm::vec3 at{-20.0f + 4.5f * fi, 0.0f, -10.0f - 9.0f * std::fmod(fi * 1.7f, 3.0f)};
    const float s = 1.5f + std::fmod(fi * 0.73f, 1.5f);
    add(f, Shape::box, trs(at + glm::vec3(0, s * 0.5f, 0), {0, fi * 23.0f, 0}, glm::vec3(s)),
        toy[i % 5], instance_blob_shadow);
  }
  add(f, Shape::box, trs({-16, 4, -30}, {}, {8, 8, 8}), {0.96f, 0.93f, 0.86f, 1});
  // The block below is 8 tall, so a roof 2 tall has to be centred at 9 to rest on it.
  add(f, Shape::box, trs({-16, 9, -30}, {0, 45, 0}, {6, 2, 6}), {0.9f, 0.4f, 0.35f, 1});
  add(f, Shape::box, trs({26, 6, -48}, {}, {10, 12, 10}), {0.96f, 0.9f, 0.8f, 1});
  add(f, Shape::box, trs({26, 12.5f, -48}, {}, {10.5f, 1, 10.5f}), {0.35f, 0.55f, 0.9f, 1});
  for (int i = 0; i < 7; ++i) {
    const float fi = static_cast<float>(i);
    // The heights alternate between 6 and 8, as fmod(fi, 2) is 0 for even and 1 for odd trees.
    add_tree(f, {-28.0f + 9.0f * fi, 0, -62.0f + 6.0f * std::sin(fi * 2.1f)}, 6.0f + 2.0f * std::fmod(fi, 2.0f));
  }
  add_tree(f, {-12, 0, 6}, 6);
  add_tree(f, {16, 0, 2}, 7);

  // Enemies: a car, a wrecked car burning, a hover craft with spinning rotors.
  add_car(f, {4, 0, -1}, -30, {0.95f, 0.3f, 0.25f, 1}, 0);
  add_car(f, {-10, 0, -2}, 60, {0.3f, 0.5f, 0.95f, 1}, instance_wrecked);
  add_hover(f, {9, 7, -24}, time);

  // The hero, a capsule with a visor, and its beam onto the car.
  const glm::vec3 hero{-3.0f, 3.5f, 9.0f};
  add(f, Shape::capsule, trs(hero, {}, {1.6f, 3.2f, 1.6f}), {0.25f, 0.55f, 0.95f, 1},
      instance_blob_shadow);
  add(f, Shape::box, trs(hero + glm::vec3(0.25f, 0.7f, -0.55f), {0, 20, 0}, {0.9f, 0.35f, 0.3f}),
      {0.15f, 0.15f, 0.2f, 1}, 0, 0.1f);
  add(f, Shape::sphere, trs(hero + glm::vec3(0.8f, 0.0f, -0.4f), {}, {0.6f, 0.6f, 0.6f}),
      {1.0f, 0.3f, 0.3f, 1}, 0, 0.8f);
  // A landing pad, the one flat plane.
  add(f, Shape::plane, trs({-3, 0.02f, 9}, {}, {5, 1, 5}), {0.95f, 0.9f, 0.4f, 1});

  Beam beam;
  // The same offset as the small glowing sphere on the hero, so the beam leaves from it. Move both
  // together.
  beam.from = hero + glm::vec3(0.8f, 0.0f, -0.4f);
  beam.to = {4.0f, 1.2f, -1.0f};
  beam.width = 0.35f;
  beam.colour = {1.0f, 0.15f, 0.2f, 1.0f};
  f.beams.push_back(beam);

  ParticleBurst burst;
  burst.centre = {-10.0f, 1.5f, -2.0f};
  // The age wraps at 2.2 seconds, so the burst keeps restarting. The offset here and the other
  // rate below keep the two bursts out of step.
  burst.age = std::fmod(0.35f + time, 2.2f);
  burst.size = 1.4f;
  burst.seed = 7;
  f.bursts.push_back(burst);
  // The same object is filled again for the second burst. The colour is set only now, so the first
  // burst was added with the default one.
  burst.centre = {4.0f, 1.5f, -1.0f};
  burst.age = std::fmod(time * 0.9f + 1.1f, 2.2f);
  burst.size = 0.6f;
  burst.seed = 19;
  burst.colour = {1.0f, 0.35f, 0.1f, 1.0f};
  f.bursts.push_back(burst);

  demo_ui(time, width, height, ui);
}

void build_crowd_scene(int count, float time, int width, int height, Frame3D& f, UiList& ui) {
  f.clear_lists();
  ui.clear();
  demo_light(f);
  f.time = time;
  const glm::vec3 eye{0.0f, 18.0f, 60.0f};
  f.camera.position = eye;
  f.camera.rotation = glm::quatLookAt(glm::normalize(glm::vec3(0, 2, -40) - eye), {0, 1, 0});
  f.camera.far_plane = 400.0f;
  // The smallest square grid that holds count instances: 1000 gives a side of 32. A count of 0
  // gives a side of 1 and a loop that adds nothing.
  const int side = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count)))));
  const glm::vec4 toy[] = {{0.95f, 0.35f, 0.35f, 1}, {0.3f, 0.6f, 0.95f, 1},
                           {0.98f, 0.8f, 0.25f, 1},  {0.45f, 0.8f, 0.45f, 1},
                           {0.75f, 0.45f, 0.9f, 1}};
  for (int i = 0; i < count; ++i) {
    const int gx = i % side, gz = i / side;
    // Spacing is 3 units, and rows run away from the camera, starting at z = 40. With a side of
    // 32, x goes from -48 to 45.
    const glm::vec3 at{(static_cast<float>(gx) - 0.5f * static_cast<float>(side)) * 3.0f, 1.0f,
                       -static_cast<float>(gz) * 3.0f + 40.0f};
    Instance in;
    // The remainder never reaches the highest shape value, so this relies on the plane staying
    // last in Shape.
    in.shape = static_cast<Shape>(i % (shape_count - 1));  // the plane is not a prop
    in.world = trs(at, {0, static_cast<float>(i) * 17.0f + time * 30.0f, 0}, glm::vec3(1.6f));
    in.colour = toy[i % 5];
    // The three marks fall at different intervals so that they mix. Instance 0 gets all of them,
    // and the next one both highlighted and wrecked is 53 * 97 = 5141.
    in.flags = (i % 4 == 0 ? instance_blob_shadow : 0u) | (i % 97 == 0 ? instance_highlight : 0u) |
               (i % 53 == 0 ? instance_wrecked : 0u);
    f.instances.push_back(in);
  }
  Beam beam;
  beam.from = {-4, 3, 30};
  beam.to = {6, 1, 0};
  f.beams.push_back(beam);
  ParticleBurst burst;
  burst.centre = {6, 1, 0};
  burst.age = std::fmod(time, 2.0f);
  f.bursts.push_back(burst);
  demo_ui(time, width, height, ui);
}

}  // namespace lw
