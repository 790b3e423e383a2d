/*
 * Drives a small scene with synthetic mouse, touch, key and gamepad events and checks both what
 * the scene turns into for drawing and what the input does to it. The scene is loaded from JSON
 * text; its buttons and slider call a Probe component that records the calls. Events go through
 * the InputRouter, which finds their target in the SceneView built last, and the resulting actions
 * go to the Session. The order matters: after changing the scene or the window size, a test must
 * run frame() before the next event, or the event meets the old layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/input/input_router.hpp"
#include "app/scene_view.hpp"
#include "platform/look.hpp"
#include "platform/prefs/prefs_store.hpp"
#include "platform/runtime.hpp"
#include "session/session.hpp"

namespace lw {
namespace {

// Counts what the UI makes it do.
class Probe : public Component {
  LW_COMPONENT(Probe)
 public:
  // Raised by button A only; button B and Pause report through last_command, so a test can tell
  // which one was hit.
  int32_t clicks = 0;
  std::u16string last_command;
  int32_t changes = 0;
  void Clicked() { ++clicks; }
  void Command(std::u16string c) { last_command = std::move(c); }
  void Changed() { ++changes; }
  // The names given here are what the "handler" entries in the scene text refer to, so the two
  // have to stay in step.
  static void describe(TypeBuilder<Probe>& t) {
    t.handler("Clicked", &Probe::Clicked).handler("Command", &Probe::Command).handler("Changed", &Probe::Changed);
  }
};

// A 1280 x 720 canvas: a button at the top left, a second button overlapping its right half,
// a slider and a thin one, the stick, fire, fly and boost controls and a pause button; and a
// small 3D world.
const char* const fixture = R"({"objects": [
  {"name": "Probe", "components": [{"type": "Probe"}]},
  {"name": "Cam", "position": [0, 2, -10], "components": [{"type": "Camera", "fov": 50}]},
  {"name": "Ground", "components": [{"type": "Look", "shape": "plane", "size": [100, 1, 100],
                                      "color": [0.4, 0.7, 0.3, 1], "material": "ground"}]},
  {"name": "Hero", "position": [0, 0, 0], "components": [
    {"type": "Look", "shape": "capsule", "size": [0.8, 1.8, 0.8], "offset": [0, 0.9, 0], "shadow": true}]},
  {"name": "Ring", "tag": "ring", "position": [0, 2, 10], "components": [{"type": "Look", "shape": "torus", "size": [4, 4, 4]}]},
  {"name": "Hidden", "active": false, "components": [{"type": "Look", "shape": "box"}]},
  {"name": "Wreck", "components": [{"type": "Look", "shape": "box", "material": "wreck"}]},
  {"name": "Laser", "position": [1, 1, 0], "components": [{"type": "Look", "shape": "box", "size": [0.1, 0.1, 20],
                                                           "offset": [0, 0, 10], "material": "beam"}]},
  {"name": "Boom", "components": [{"type": "Look", "shape": "sphere", "size": [4, 4, 4], "material": "particles"}]},
  {"name": "Cheer", "components": [{"type": "Look", "shape": "sphere", "size": [4, 4, 4], "material": "sparkles"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "A", "components": [
      {"type": "UIRect", "anchor_min": [0, 0], "anchor_max": [0, 0], "pivot": [0, 0], "size": [200, 100], "position": [0, 0]},
      {"type": "Button", "on_click": [{"target": "Probe", "component": "Probe", "handler": "Clicked"}]}]},
    {"name": "B", "components": [
      {"type": "UIRect", "anchor_min": [0, 0], "anchor_max": [0, 0], "pivot": [0, 0], "size": [200, 100], "position": [100, 0]},
      {"type": "Button", "on_click": [{"target": "Probe", "component": "Probe", "handler": "Command", "arg": "B"}]}]},
    {"name": "Slider", "components": [
      {"type": "UIRect", "anchor_min": [0, 0], "anchor_max": [0, 0], "pivot": [0, 0], "size": [400, 40], "position": [0, 200]},
      {"type": "Slider", "min": 0, "max": 1, "on_change": [{"target": "Probe", "component": "Probe", "handler": "Changed"}]}]},
    {"name": "Thin", "components": [
      {"type": "UIRect", "anchor_min": [0, 0], "anchor_max": [0, 0], "pivot": [0, 0], "size": [300, 16], "position": [0, 300]},
      {"type": "Slider", "min": 10, "max": 20}]},
    {"name": "Boost", "components": [
      {"type": "UIRect", "anchor_min": [1, 1], "anchor_max": [1, 1], "pivot": [1, 1], "size": [80, 80], "position": [-240, 0]},
      {"type": "OnScreenControl", "control": "Boost", "key": "b", "pad_button": "y"}]},
    {"name": "Pause", "components": [
      {"type": "UIRect", "anchor_min": [1, 0], "anchor_max": [1, 0], "pivot": [1, 0], "size": [60, 60], "position": [0, 0]},
      {"type": "Button", "on_click": [{"target": "Probe", "component": "Probe", "handler": "Command", "arg": "pause"}]}]},
    {"name": "Stick", "components": [
      {"type": "UIRect", "anchor_min": [0, 1], "anchor_max": [0, 1], "pivot": [0, 1], "size": [200, 200], "position": [0, 0]},
      {"type": "OnScreenControl", "kind": "stick"}]},
    {"name": "Look", "components": [
      {"type": "UIRect", "anchor_min": [0.5, 0.3], "anchor_max": [1, 1], "pivot": [0.5, 0.5], "size": [0, 0], "position": [0, 0]},
      {"type": "OnScreenControl", "kind": "look"}]},
    {"name": "Fire", "components": [
      {"type": "UIRect", "anchor_min": [1, 1], "anchor_max": [1, 1], "pivot": [1, 1], "size": [100, 100], "position": [0, 0]},
      {"type": "Image", "shape": "circle"},
      {"type": "OnScreenControl", "control": "Lazer", "label": "FIRE", "key": "f", "pad_button": "right_trigger",
       "view_click": true}]},
    {"name": "Fly", "components": [
      {"type": "UIRect", "anchor_min": [1, 1], "anchor_max": [1, 1], "pivot": [1, 1], "size": [100, 100], "position": [-120, 0]},
      {"type": "OnScreenControl", "control": "Fly", "key": "space", "pad_button": "a"}]}
  ]}
]})";

// Holds a session, view and router that last for one test; gtest builds a new fixture object for
// each, so no held key or changed value carries over.
class SceneInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the scene is loaded, because the scene text uses Probe as a component type.
    rt_.types().add<Probe>(Probe::describe);
    rt_.add_scene_text("fixture", fixture);
    ASSERT_TRUE(rt_.load_scene_now("fixture")) << log();
    // Points into the loaded scene, so it holds only while that scene stays loaded. No test here
    // loads another one.
    probe_ = rt_.scene()->find("Probe")->find<Probe>();
    // Builds the first view. Without it the router would have no hit areas to test events against.
    frame();
  }
  // Joins the pending log lines into one text. It is streamed into an assertion, so it runs only
  // when loading the scene fails.
  std::string log() {
    std::string s;
    for (const auto& l : rt_.log().drain()) s += l + "\n";
    return s;
  }
  // One frame as the window runs it: axes, step, then the view of what is now on screen.
  void frame() {
    // The router works from the view of the previous frame, as the new one is built last. A change
    // to the scene therefore reaches it one frame() later.
    input_.update(view_, 1.0f / 60.0f);
    session_.frame({input_.take_actions(), 1.0f / 60.0f});
    view_.build(rt_, w_, h_, frame_, ui_);
  }
  // An event between frames; what it makes the player do acts at once.
  void handle(const Event& e) {
    // The step that follows has zero duration, so handlers such as Clicked run without time
    // passing. The view is not rebuilt, and hit areas stay those of the last frame().
    input_.handle(e, view_);
    session_.frame({input_.take_actions(), 0.0f, false});
  }
  // The defaults suit a mouse; touch tests pass a finger number to keep their contacts apart. The
  // event's dx is not set here, so tests that drag the view build their own events.
  void send(EventKind kind, float x, float y, std::int64_t finger = 0, int button = 1) {
    Event e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.finger = finger;
    e.button = button;
    handle(e);
  }
  void key(EventKind kind, Key k) {
    Event e;
    e.kind = kind;
    e.key = k;
    handle(e);
  }
  // Both events use the hit areas of the last frame(), since none is run between them.
  void tap(float x, float y) {
    send(EventKind::mouse_down, x, y);
    send(EventKind::mouse_up, x, y);
  }
  // Finds an instance by its position, which is the fourth column of its matrix. The first one
  // within 0.001 is returned, or null. The pointer refers to frame_, so it should not be kept
  // across a frame().
  const Instance* instance_at(glm::vec3 p) const {
    for (const Instance& in : frame_.instances) {
      if (glm::length(glm::vec3(in.world[3]) - p) < 1e-3f) return &in;
    }
    return nullptr;
  }

  // Declared before rt_, which is a reference obtained from it: members are initialised in the
  // order of declaration.
  Session session_{make_memory_prefs()};
  Runtime& rt_ = session_.runtime();
  Probe* probe_ = nullptr;
  SceneView view_;
  InputRouter input_;
  Frame3D frame_;
  UiList ui_;
  // At this size one canvas unit is one pixel, so the tests can use the positions in the scene
  // text directly. A test that changes it must call frame() to get a new layout.
  int w_ = 1280, h_ = 720;
};

TEST_F(SceneInput, looks_become_instances_with_their_materials) {
  EXPECT_TRUE(frame_.ground.visible) << "the ground plane becomes the grid, not an instance";
  // The object stands at the origin, but its Look is offset by 0.9 upwards, and the instance
  // carries the sum.
  const Instance* hero = instance_at({0, 0.9f, 0});
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->shape, Shape::capsule);
  EXPECT_TRUE(hero->flags & instance_blob_shadow);
  // The unit capsule is half as wide as its box: the Look's 0.8 needs a scale of 1.6.
  EXPECT_NEAR(glm::length(glm::vec3(hero->world[0])), 1.6f, 1e-4f);
  EXPECT_NEAR(glm::length(glm::vec3(hero->world[1])), 1.8f, 1e-4f);
  const Instance* ring = instance_at({0, 2, 10});
  ASSERT_NE(ring, nullptr);
  // The ring's Look names no material, so the highlight does not come from there as the wrecked
  // flag does for the wreck below.
  EXPECT_TRUE(ring->flags & instance_highlight);
  // The wreck has no position in the scene text and so sits at the origin. The hero's offset keeps
  // it from being matched here instead.
  const Instance* wreck = instance_at({0, 0, 0});
  ASSERT_NE(wreck, nullptr);
  EXPECT_TRUE(wreck->flags & instance_wrecked);
  // Hidden objects are not drawn; ground, beam and burst are not instances.
  EXPECT_EQ(frame_.instances.size(), 3u);
  ASSERT_EQ(frame_.beams.size(), 1u);
  // The beam comes from a box 20 long in z whose centre is offset by 10, so it runs from z = 0 to
  // z = 20, through the long axis of the box.
  EXPECT_NEAR(glm::length(frame_.beams[0].from - glm::vec3(1, 1, 0)), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::length(frame_.beams[0].to - glm::vec3(1, 1, 20)), 0.0f, 1e-4f);
  ASSERT_EQ(frame_.bursts.size(), 2u);
  // The order follows the scene: Boom with the "particles" material first, then Cheer with
  // "sparkles".
  EXPECT_TRUE(frame_.bursts[0].smoke) << "an explosion smokes";
  EXPECT_FALSE(frame_.bursts[1].smoke) << "a ring's or the finish's sparkle does not";
}

TEST_F(SceneInput, camera_looks_along_the_objects_forward) {
  // A camera looks along its own -z, while an unrotated object faces +z. The view must add a half
  // turn, or the scene would be seen backwards.
  const glm::vec3 view_dir = frame_.camera.rotation * glm::vec3(0, 0, -1);
  EXPECT_NEAR(glm::length(view_dir - glm::vec3(0, 0, 1)), 0.0f, 1e-5f);
  EXPECT_NEAR(frame_.camera.fov_y, glm::radians(50.0f), 1e-5f);
  EXPECT_NEAR(glm::length(frame_.camera.position - glm::vec3(0, 2, -10)), 0.0f, 1e-5f);
}

TEST_F(SceneInput, bursts_age_from_when_they_were_shown) {
  // Leaves Boom as the only burst, so that index 0 is certain and the list can become empty
  // further down.
  rt_.scene()->find("Cheer")->set_active(false);
  frame();
  const float first = frame_.bursts.at(0).age;
  // 30 steps of 1/60 second make the 0.5 seconds expected below.
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_NEAR(frame_.bursts.at(0).age - first, 0.5f, 1e-3f);
  rt_.scene()->find("Boom")->set_active(false);
  // A frame must pass while the object is hidden. Without it the view would not notice the gap and
  // the old age would run on.
  frame();
  EXPECT_TRUE(frame_.bursts.empty());
  rt_.scene()->find("Boom")->set_active(true);
  frame();
  EXPECT_NEAR(frame_.bursts.at(0).age, 0.0f, 1e-6f) << "shown again: a new explosion";
}

TEST_F(SceneInput, tap_clicks_on_release_inside_only) {
  // At x = 50 only button A is hit, because B starts at x = 100.
  send(EventKind::mouse_down, 50, 50);
  EXPECT_TRUE(rt_.scene()->find("Canvas/A")->find<Button>()->pressed_visual);
  EXPECT_EQ(probe_->clicks, 0) << "a press alone is not a click";
  send(EventKind::mouse_up, 50, 50);
  EXPECT_EQ(probe_->clicks, 1);
  EXPECT_FALSE(rt_.scene()->find("Canvas/A")->find<Button>()->pressed_visual);
  send(EventKind::mouse_down, 50, 50);
  send(EventKind::mouse_up, 50, 400);  // dragged off before letting go
  // Still 1: the release at y = 400 is outside the button where the press began, so the second
  // press adds nothing.
  EXPECT_EQ(probe_->clicks, 1);
}

TEST_F(SceneInput, the_topmost_button_takes_the_tap) {
  tap(150, 50);  // A and B overlap here; B comes later in the tree, so it is on top
  // The tap goes to one button only; A under the same point must not get it too.
  EXPECT_EQ(probe_->clicks, 0);
  EXPECT_EQ(probe_->last_command, u"B");
  tap(50, 50);
  EXPECT_EQ(probe_->clicks, 1);
}

TEST_F(SceneInput, hidden_or_disabled_buttons_do_not_click) {
  rt_.scene()->find("Canvas/B")->set_active(false);
  // Rebuilds the hit areas. Before this the router would still find B at this point.
  frame();
  tap(150, 50);  // B is gone: A is under the pointer now
  EXPECT_EQ(probe_->clicks, 1);
  rt_.scene()->find("Canvas/A")->find<Button>()->interactable = false;
  frame();
  tap(50, 50);
  EXPECT_EQ(probe_->clicks, 1);
}

TEST_F(SceneInput, slider_follows_the_drag_within_its_range) {
  // The slider spans x 0 to 400, so a press at 200 lands near 0.5. The tolerance leaves room for a
  // track slightly shorter than the rectangle.
  send(EventKind::mouse_down, 200, 220);
  const float mid = rt_.scene()->find("Canvas/Slider")->find<Slider>()->value();
  EXPECT_NEAR(mid, 0.5f, 0.05f);
  EXPECT_EQ(probe_->changes, 1);
  send(EventKind::mouse_move, 5000, 220);
  EXPECT_FLOAT_EQ(rt_.scene()->find("Canvas/Slider")->find<Slider>()->value(), 1.0f);
  // Both x and y are now outside the slider. The drag still belongs to it until release, and the
  // value stops at the minimum.
  send(EventKind::mouse_move, -100, 900);
  EXPECT_FLOAT_EQ(rt_.scene()->find("Canvas/Slider")->find<Slider>()->value(), 0.0f);
  send(EventKind::mouse_move, -50, 900);  // already at the end: no new change
  // One call for the press, one for reaching 1 and one for reaching 0. The last move leaves the
  // value at 0 and so makes no call.
  EXPECT_EQ(probe_->changes, 3);
  send(EventKind::mouse_up, -100, 900);
}

TEST_F(SceneInput, a_press_on_a_drawn_slider_knob_keeps_its_value_at_any_scale) {
  // A thin slider: its knob is wider than the track's height calls for, so track and knob
  // must be the ones drawn, at the scale drawn, for the press to land where the knob is.
  Slider& thin = *rt_.scene()->find("Canvas/Thin")->find<Slider>();
  // The sizes share one aspect ratio, so the canvas is scaled by 1, 2 and 0.5 without changing its
  // layout.
  for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{2560, 1440}, std::pair{640, 360}}) {
    for (const float value : {10.5f, 15.0f, 19.0f}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " at " << value);
      w_ = w;
      h_ = h;
      thin.set_value_silently(value);
      frame();
      const UiHit* hit = nullptr;
      // Finds the area the router uses for this slider, by object and not by position, since the
      // position changes with the scale.
      for (const UiHit& x : view_.hits()) {
        if (x.object.get() == &thin.object()) hit = &x;
      }
      ASSERT_NE(hit, nullptr);
      const UiItem* knob = nullptr;
      for (const UiItem& it : ui_.items()) {
        // The knob is recognised as a circle with a border whose centre lies in the slider's hit
        // area. If several fit, the last one drawn is taken.
        if (it.kind == UiKind::circle && it.border_width > 0.0f && hit->rect.contains({it.pos.x, it.pos.y})) knob = &it;
      }
      ASSERT_NE(knob, nullptr);
      // Moves the value away to the minimum, so the press has to bring it back. Otherwise a press
      // that did nothing would pass. The view is not rebuilt, so the knob's drawn position still
      // stands.
      thin.set_value_silently(10.0f);
      send(EventKind::mouse_down, knob->pos.x, knob->pos.y);
      send(EventKind::mouse_up, knob->pos.x, knob->pos.y);
      EXPECT_NEAR(thin.value(), value, 1e-3f);
    }
  }
}

TEST_F(SceneInput, keys_and_pad_buttons_hold_the_control_that_names_them) {
  const auto key_event = [](EventKind kind, char c) {
    Event e;
    e.kind = kind;
    e.key = c == ' ' ? Key::space : key_from_char(c);
    return e;
  };
  const auto pad_event = [](EventKind kind, GamepadButton b) {
    Event e;
    e.kind = kind;
    e.pad_button = b;
    return e;
  };
  // A trigger is an axis and sends no button events: 0.9 has to count as pressed and 0.1 as let
  // go.
  const auto trigger = [](float value) {
    Event e;
    e.kind = EventKind::gamepad_axis;
    e.axis = GamepadAxis::right_trigger;
    e.value = value;
    return e;
  };
  struct Case {
    Event down, up;
    const char* control;
  };
  // The pairs follow the "key" and "pad_button" entries in the scene text; changing them there
  // means changing them here.
  const Case cases[] = {
      {key_event(EventKind::key_down, ' '), key_event(EventKind::key_up, ' '), "Fly"},
      {key_event(EventKind::key_down, 'f'), key_event(EventKind::key_up, 'f'), "Lazer"},
      {key_event(EventKind::key_down, 'b'), key_event(EventKind::key_up, 'b'), "Boost"},
      {pad_event(EventKind::gamepad_button_down, GamepadButton::a), pad_event(EventKind::gamepad_button_up, GamepadButton::a), "Fly"},
      {pad_event(EventKind::gamepad_button_down, GamepadButton::y), pad_event(EventKind::gamepad_button_up, GamepadButton::y), "Boost"},
      {trigger(0.9f), trigger(0.1f), "Lazer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    handle(c.down);
    frame();
    for (const char* name : {"Fly", "Lazer", "Boost"}) {
      // Checks the other two controls as well, so an input that held more than the one naming it
      // would fail.
      EXPECT_EQ(rt_.input().held(name), std::string(name) == c.control) << name;
    }
    handle(c.up);
    frame();
    EXPECT_FALSE(rt_.input().held(c.control));
  }
  // A key no control names holds nothing.
  key(EventKind::key_down, key_from_char('q'));
  frame();
  for (const char* name : {"Fly", "Lazer", "Boost"}) EXPECT_FALSE(rt_.input().held(name));
}

TEST_F(SceneInput, two_fingers_steer_and_fire_at_once) {
  // The stick covers x 0 to 200 and y 520 to 720, so this is the middle of its top edge, a full
  // push.
  send(EventKind::touch_down, 100, 520, 1);   // stick centre (100, 620): push up
  send(EventKind::touch_down, 1230, 670, 2);  // fire button
  frame();
  EXPECT_TRUE(rt_.input().held("Lazer"));
  EXPECT_TRUE(rt_.input().went_down("Lazer"));
  EXPECT_GT(rt_.input().move_axis().y, 0.9f) << "up on the stick is forward";
  // The same finger moves to the middle of the right edge. It goes on steering because it is the
  // one that pressed the stick.
  send(EventKind::touch_move, 200, 620, 1);  // now right
  frame();
  EXPECT_GT(rt_.input().move_axis().x, 0.9f);
  send(EventKind::touch_up, 1230, 670, 2);
  frame();
  EXPECT_TRUE(rt_.input().went_up("Lazer"));
  // Lifting finger 2 ends only what finger 2 held.
  EXPECT_GT(rt_.input().move_axis().x, 0.9f) << "the other finger still steers";
  send(EventKind::touch_up, 200, 620, 1);
  frame();
  EXPECT_EQ(rt_.input().move_axis(), glm::vec2(0.0f));
}

TEST_F(SceneInput, look_area_drag_turns_the_view) {
  // This point is in the look area, which covers x 640 to 1280 and y 216 to 720, and clear of the
  // buttons.
  send(EventKind::touch_down, 900, 400, 5);
  Event e;
  e.kind = EventKind::touch_move;
  e.finger = 5;
  e.x = 960;
  e.y = 400;
  // The turn is taken from this relative movement. At 0.3 per pixel, 60 pixels give the 18
  // expected below.
  e.dx = 60;
  handle(e);
  frame();
  // An angle per reference pixel dragged, not a rate: the frame time does not enter into it.
  EXPECT_FLOAT_EQ(rt_.input().look_turn().x, 18.0f);
  // The rate-style axis must stay at zero, or the same drag would turn the view twice.
  EXPECT_EQ(rt_.input().look_axis(), glm::vec2(0.0f));
  frame();  // no movement since: no turn
  EXPECT_EQ(rt_.input().look_turn(), glm::vec2(0.0f));
}

TEST_F(SceneInput, mouse_in_the_open_view_fires_and_looks_but_a_finger_only_looks) {
  send(EventKind::mouse_down, 900, 400);
  Event e;
  e.kind = EventKind::mouse_move;
  e.x = 960;
  e.y = 400;
  e.dx = 60;
  handle(e);
  frame();
  // The fire control sets "view_click" in the scene text, so a mouse press in the open view holds
  // it although the pointer is not on the button.
  EXPECT_TRUE(rt_.input().held("Lazer"));
  EXPECT_GT(rt_.input().look_turn().x, 0.0f);
  send(EventKind::mouse_up, 960, 400);
  frame();
  EXPECT_FALSE(rt_.input().held("Lazer"));
  // The same place as the mouse press above, so the different result comes from the kind of
  // pointer.
  send(EventKind::touch_down, 900, 400, 4);
  frame();
  EXPECT_FALSE(rt_.input().held("Lazer"));
  send(EventKind::touch_up, 900, 400, 4);
}

TEST_F(SceneInput, keys_act_only_through_reachable_controls) {
  key(EventKind::key_down, Key::space);
  key(EventKind::key_down, key_from_char('w'));
  frame();
  EXPECT_TRUE(rt_.input().held("Fly"));
  EXPECT_FLOAT_EQ(rt_.input().move_axis().y, 1.0f);
  key(EventKind::key_up, Key::space);
  frame();
  EXPECT_FALSE(rt_.input().held("Fly"));

  // A hidden fire button cannot fire, from the keyboard either; hiding it while held lets go.
  key(EventKind::key_down, key_from_char('f'));
  frame();
  EXPECT_TRUE(rt_.input().held("Lazer"));
  rt_.scene()->find("Canvas/Fire")->set_active(false);
  // Two frames are needed: the first still updates the input from the view with the button in it
  // and then rebuilds, and the second sees that the button is gone.
  frame();
  frame();
  EXPECT_FALSE(rt_.input().held("Lazer"));
  // A fresh press after a release, to show that the hidden button cannot be taken up again, and
  // not merely that the old hold ended.
  key(EventKind::key_up, key_from_char('f'));
  key(EventKind::key_down, key_from_char('f'));
  frame();
  EXPECT_FALSE(rt_.input().held("Lazer"));
}

TEST_F(SceneInput, escape_presses_the_pause_button) {
  key(EventKind::key_down, Key::escape);
  // No frame() is needed, as handle() steps the session and the button's handler has already run.
  EXPECT_EQ(probe_->last_command, u"pause");
}

TEST_F(SceneInput, focus_loss_lets_go_of_everything) {
  // A finger and a key are both held and get no release event, so the focus loss has to end both.
  send(EventKind::touch_down, 1230, 670, 2);
  key(EventKind::key_down, key_from_char('w'));
  frame();
  ASSERT_TRUE(rt_.input().held("Lazer"));
  Event e;
  e.kind = EventKind::focus_lost;
  handle(e);
  frame();
  EXPECT_FALSE(rt_.input().held("Lazer"));
  EXPECT_EQ(rt_.input().move_axis(), glm::vec2(0.0f));
}

TEST_F(SceneInput, phone_screen_keeps_aspect_and_anchors_to_edges) {
  // Portrait phone pixels: the canvas scales by the shorter side, as far as its minimum layout
  // still fits across, and stretches the long one.
  w_ = 1080;
  h_ = 2400;
  frame();
  EXPECT_NEAR(view_.ui_scale(), 1080.0f / kMinLayoutWidth, 1e-5f);
  bool fire_seen = false;
  for (const UiHit& hit : view_.hits()) {
    const SceneObject* o = hit.object.get();
    // The handle is checked for null before use, because a hit area refers to its object and does
    // not promise that it still exists.
    if (o && o->name() == "Fire") {
      fire_seen = true;
      // The button's anchor and pivot are both at the bottom right corner, so its far edges must
      // meet the screen's whatever the scale.
      EXPECT_NEAR(hit.rect.x + hit.rect.w, 1080.0f, 0.5f);
      EXPECT_NEAR(hit.rect.y + hit.rect.h, 2400.0f, 0.5f) << "anchored to the bottom edge";
      EXPECT_NEAR(hit.rect.w, 100.0f * view_.ui_scale(), 0.5f);
    }
  }
  EXPECT_TRUE(fire_seen);
  // 30 pixels in from the right and bottom edges. A press there shows that the input uses the new
  // layout too, and not only the drawing.
  send(EventKind::touch_down, 1050, 2370, 3);
  frame();
  EXPECT_TRUE(rt_.input().held("Lazer"));
}

}  // namespace
}  // namespace lw
