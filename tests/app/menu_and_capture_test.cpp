// Looking around with a captured mouse, and menus driven by the keyboard and a gamepad, through
// the same input router and scene view the window uses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/input/input_router.hpp"
#include "app/scene_view.hpp"
#include "platform/prefs/prefs_store.hpp"
#include "platform/runtime.hpp"
#include "session/session.hpp"

namespace lw {
namespace {

// Stands at the receiving end of the buttons: their on_click entries name the handler "Command",
// and each call appends its argument, so a test can check both which commands ran and in what
// order.
class Recorder : public Component {
  LW_COMPONENT(Recorder)
 public:
  std::vector<std::u16string> commands;
  void Command(std::u16string c) { commands.push_back(std::move(c)); }
  static void describe(TypeBuilder<Recorder>& t) { t.handler("Command", &Recorder::Command); }
};

// Gives the JSON of a 200 by 60 button whose top left corner is at (x, y), since anchors and pivot
// are all zero. A click sends the command to the object named Rec, so a scene using it needs one
// with a Recorder.
std::string button(const char* name, float x, float y, const char* command) {
  return std::string(R"({"name": ")") + name + R"(", "components": [
      {"type": "UIRect", "anchor_min": [0, 0], "anchor_max": [0, 0], "pivot": [0, 0], "size": [200, 60], "position": [)" +
         std::to_string(x) + ", " + std::to_string(y) + R"(]},
      {"type": "Button", "on_click": [{"target": "Rec", "component": "Recorder", "handler": "Command", "arg": ")" +
         command + R"("}]}]})";
}

// The game's HUD: the open view for looking, the stick, a fire button and the pause button.
const std::string game = R"({"objects": [
  {"name": "Rec", "components": [{"type": "Recorder"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Look", "components": [
      {"type": "UIRect", "anchor_min": [0, 0], "anchor_max": [1, 1], "size": [0, 0]},
      {"type": "OnScreenControl", "kind": "look"}]},
    {"name": "Stick", "components": [
      {"type": "UIRect", "anchor_min": [0, 1], "anchor_max": [0, 1], "pivot": [0, 1], "size": [200, 200]},
      {"type": "OnScreenControl", "kind": "stick"}]},
    {"name": "Fire", "components": [
      {"type": "UIRect", "anchor_min": [1, 1], "anchor_max": [1, 1], "pivot": [1, 1], "size": [100, 100]},
      {"type": "OnScreenControl", "control": "Lazer", "key": "f", "view_click": true}]},
    )" + button("Pause", 1200, 10, "pause") + R"(]}]})";

// A menu: a column of three buttons, a slider under them and a back button in the corner.
const std::string menu = R"({"objects": [
  {"name": "Rec", "components": [{"type": "Recorder"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    )" + button("Play", 540, 200, "play") + ",\n" + button("Levels", 540, 280, "stages") + ",\n" +
                         button("Exit", 540, 360, "exit") + R"(,
    {"name": "Volume", "components": [
      {"type": "UIRect", "anchor_min": [0, 0], "anchor_max": [0, 0], "pivot": [0, 0], "size": [200, 40], "position": [540, 440]},
      {"type": "Slider", "min": 0, "max": 1}]},
    )" + button("Corner", 20, 640, "back") + R"(]}]})";

// Drives router, session and view in the loop a window would run. Events go through send(), which
// hands them to the router against the view as last built; frame() passes time and rebuilds that
// view. After a change to the scene a frame() is therefore needed before the next event can meet
// it.
class RouterTest : public ::testing::Test {
 protected:
  void load(const std::string& scene) {
    // The type has to be known before the scene text that names it is loaded. The closing frame()
    // builds the first view, so the first event already has something to hit.
    rt_.types().add<Recorder>(Recorder::describe);
    rt_.add_scene_text("s", scene);
    ASSERT_TRUE(rt_.load_scene_now("s"));
    frame();
  }
  void frame() {
    // The order matters: the router reads the view of the previous frame, the session acts on the
    // resulting actions, and only then is the view rebuilt with the new focus.
    input_.update(view_, 1.0f / 60.0f);
    session_.frame({input_.take_actions(), 1.0f / 60.0f});
    view_.set_focus(input_.focus());
    view_.build(rt_, 1280, 720, frame_, ui_);
  }
  // An event between frames; what it makes the player do acts at once.
  void send(Event e) {
    input_.handle(e, view_);
    session_.frame({input_.take_actions(), 0.0f, false});
  }
  void mouse(EventKind kind, float x, float y, int b = 1) {
    Event e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = b;
    send(e);
  }
  void move_mouse(float dx, float dy) {
    Event e;
    e.kind = EventKind::mouse_move;
    // The position stays at the centre of the 1280 by 720 view and only the deltas vary, so a look
    // can come from nothing but the movement.
    e.x = 640;
    e.y = 360;
    e.dx = dx;
    e.dy = dy;
    send(e);
  }
  void key(Key k) {
    Event e;
    e.kind = EventKind::key_down;
    e.key = k;
    send(e);
    e.kind = EventKind::key_up;
    send(e);
  }
  void pad(GamepadButton b) {
    Event e;
    e.kind = EventKind::gamepad_button_down;
    e.pad_button = b;
    send(e);
    e.kind = EventKind::gamepad_button_up;
    send(e);
  }
  std::vector<std::u16string>& commands() { return rt_.scene()->find("Rec")->find<Recorder>()->commands; }
  // Gives an empty string when nothing is focused.
  std::string focused() {
    const SceneObject* o = input_.focus().get();
    return o ? o->name() : "";
  }

  Session session_{make_memory_prefs()};
  // A reference into session_, which must therefore be declared first.
  Runtime& rt_ = session_.runtime();
  InputRouter input_;
  SceneView view_;
  Frame3D frame_;
  UiList ui_;
  std::vector<bool> capture_calls_;
};

TEST_F(RouterTest, a_click_into_the_view_captures_the_mouse_to_look_and_escape_gives_it_back_and_pauses) {
  load(game);
  // Records each request to capture (true) or release (false) and answers true, meaning the
  // backend complied.
  input_.set_mouse_capture([this](bool on) {
    capture_calls_.push_back(on);
    return true;
  });
  // This point lies in the Look area, clear of the stick in the bottom left, Fire in the bottom
  // right and Pause at the top.
  mouse(EventKind::mouse_down, 640, 300);
  frame();
  EXPECT_FALSE(rt_.input().held("Lazer")) << "the click that captures does not fire";
  mouse(EventKind::mouse_up, 640, 300);
  ASSERT_TRUE(input_.mouse_captured());
  EXPECT_EQ(capture_calls_, std::vector<bool>{true});

  // Plain movement now looks around.
  move_mouse(40, -10);
  frame();
  // The two are added so that the check holds whichever of them carries the mouse's movement.
  const Vec2 turned = rt_.input().look_axis() + rt_.input().look_turn();
  EXPECT_GT(turned.x, 0.0f);
  EXPECT_GT(turned.y, 0.0f) << "moving the mouse away looks up";
  // The left button fires while captured, and letting go stops.
  mouse(EventKind::mouse_down, 640, 360);
  frame();
  // The pointer is over the open view, not over Fire in its corner; Fire is the control marked
  // view_click.
  EXPECT_TRUE(rt_.input().held("Lazer"));
  mouse(EventKind::mouse_up, 640, 360);
  frame();
  EXPECT_FALSE(rt_.input().held("Lazer"));

  key(Key::escape);
  EXPECT_FALSE(input_.mouse_captured());
  EXPECT_EQ(capture_calls_, (std::vector<bool>{true, false}));
  // One key press does both: it releases the mouse and runs the Pause button's command.
  EXPECT_EQ(commands(), std::vector<std::u16string>{u"pause"});
  // Released, the mouse moves the pointer again: no look.
  move_mouse(40, 0);
  frame();
  EXPECT_EQ(rt_.input().look_axis() + rt_.input().look_turn(), Vec2(0.0f));
}

TEST_F(RouterTest, the_mouse_is_let_go_when_the_view_goes_out_of_reach_or_focus_is_lost) {
  load(game);
  input_.set_mouse_capture([this](bool on) {
    capture_calls_.push_back(on);
    return true;
  });
  mouse(EventKind::mouse_down, 640, 300);
  mouse(EventKind::mouse_up, 640, 300);
  ASSERT_TRUE(input_.mouse_captured());
  rt_.scene()->find("Canvas/Look")->set_active(false);  // a panel took the screen
  // Two frames are needed. The first updates the router against the old view and only then
  // rebuilds it without Look; the router's update in the second finds it gone.
  frame();
  frame();
  EXPECT_FALSE(input_.mouse_captured());
  rt_.scene()->find("Canvas/Look")->set_active(true);
  // Rebuilds the view so that the click below finds Look again.
  frame();
  mouse(EventKind::mouse_down, 640, 300);
  mouse(EventKind::mouse_up, 640, 300);
  ASSERT_TRUE(input_.mouse_captured());
  Event lost;
  lost.kind = EventKind::focus_lost;
  send(lost);
  EXPECT_FALSE(input_.mouse_captured());
  EXPECT_EQ(capture_calls_, (std::vector<bool>{true, false, true, false}));
}

TEST_F(RouterTest, a_backend_that_cannot_capture_leaves_the_mouse_free) {
  load(game);
  // Answering false means the capture was refused, and the router must then not count the mouse as
  // captured.
  input_.set_mouse_capture([](bool) { return false; });
  mouse(EventKind::mouse_down, 640, 300);
  mouse(EventKind::mouse_up, 640, 300);
  EXPECT_FALSE(input_.mouse_captured());
  move_mouse(40, 0);
  frame();
  EXPECT_EQ(rt_.input().look_axis() + rt_.input().look_turn(), Vec2(0.0f));
}

TEST_F(RouterTest, arrows_move_a_visible_highlight_and_enter_presses_it) {
  load(menu);
  EXPECT_EQ(focused(), "") << "no highlight before a key";
  key(Key::down);  // shows where it starts
  EXPECT_EQ(focused(), "Play");
  key(Key::down);
  EXPECT_EQ(focused(), "Levels");
  key(Key::enter);
  EXPECT_EQ(commands(), std::vector<std::u16string>{u"stages"});
  // It is drawn: a ring outside the focused button, in the highlight's colour.
  frame();
  bool ring = false;
  for (const UiItem& it : ui_.items()) {
    // Levels covers y 280 to 340, so the ring must start above 280 and end below 340, with a
    // border and a fully transparent fill.
    ring |= it.kind == UiKind::rect && it.border_width > 0.0f && it.colour.a == 0.0f && it.pos.y < 280.0f &&
            it.pos.y + it.size.y > 340.0f;
  }
  EXPECT_TRUE(ring);
  // Left and right on the slider change its value.
  key(Key::down);
  // From Levels the first press reaches Exit and the second the slider below it.
  key(Key::down);
  ASSERT_EQ(focused(), "Volume");
  Slider& volume = *rt_.scene()->find("Canvas/Volume")->find<Slider>();
  key(Key::right);
  key(Key::right);
  // Two presses on a 0 to 1 slider come to 0.1, a twentieth of the range each.
  EXPECT_NEAR(volume.value(), 0.1f, 1e-5f);
  // Escape goes back, whatever is highlighted; a pointer hides the highlight.
  key(Key::escape);
  // The highlight is on Volume, not on the Corner button that sends this command.
  EXPECT_EQ(commands().back(), u"back");
  mouse(EventKind::mouse_down, 5, 5);
  EXPECT_EQ(focused(), "");
}

TEST_F(RouterTest, the_gamepad_walks_the_menu_too) {
  load(menu);
  // The first press only shows the highlight on Play; the next two move it to Levels and Exit.
  pad(GamepadButton::dpad_down);
  pad(GamepadButton::dpad_down);
  pad(GamepadButton::dpad_down);
  EXPECT_EQ(focused(), "Exit");
  pad(GamepadButton::dpad_up);
  pad(GamepadButton::a);
  EXPECT_EQ(commands(), std::vector<std::u16string>{u"stages"});
  // The left stick steps once per push.
  Event stick;
  stick.kind = EventKind::gamepad_axis;
  stick.axis = GamepadAxis::left_y;
  // 0.2 is too small to step, 0.7 steps from Levels to Exit, 0.9 and 0.8 belong to the same push,
  // 0.1 ends it, and the last 0.9 steps on to Volume.
  for (float v : {0.2f, 0.7f, 0.9f, 0.8f, 0.1f, 0.9f}) {
    stick.value = v;
    send(stick);
  }
  EXPECT_EQ(focused(), "Volume");
  pad(GamepadButton::b);
  EXPECT_EQ(commands().back(), u"back");
}

TEST_F(RouterTest, small_touch_targets_grow_to_a_fingertip_where_drawn_and_hit) {
  load(game);
  // Reads the hit areas of the last built view, so it has to be called again after a frame(); an
  // unknown name gives an empty rect.
  const auto rect_of = [&](const char* name) {
    for (const UiHit& h : view_.hits()) {
      if (h.object.get() && h.object->name() == name) return h.rect;
    }
    return Rect{};
  };
  const Rect laid_out = rect_of("Pause");
  ASSERT_NEAR(laid_out.w, 200.0f, 0.5f);
  ASSERT_NEAR(laid_out.h, 60.0f, 0.5f);
  view_.set_min_touch_pixels(90.0f);  // 9 mm at 10 pixels a millimetre
  frame();
  const Rect grown = rect_of("Pause");
  EXPECT_NEAR(grown.w, 200.0f, 0.5f) << "wide enough already";
  EXPECT_NEAR(grown.h, 90.0f, 0.5f);
  EXPECT_NEAR(grown.y + 0.5f * grown.h, laid_out.y + 0.5f * laid_out.h, 0.5f) << "about its centre";
  const Rect fire = rect_of("Fire");
  // Already above the 90 pixel minimum, so it must not shrink to it.
  EXPECT_GE(fire.w, 100.0f);
  // Drawn as large as it is hit: the button's face covers the grown rect.
  bool face = false;
  // Only a height of 90 counts, which keeps the 100 pixel Fire button from passing for the face.
  for (const UiItem& it : ui_.items()) face |= it.kind == UiKind::rect && std::abs(it.size.y - 90.0f) < 0.5f;
  EXPECT_TRUE(face);
  // A tap in the grown margin presses it.
  mouse(EventKind::mouse_down, grown.x + 100.0f, grown.y + 2.0f);
  mouse(EventKind::mouse_up, grown.x + 100.0f, grown.y + 2.0f);
  EXPECT_EQ(commands(), std::vector<std::u16string>{u"pause"});
}

TEST_F(RouterTest, with_the_stick_in_reach_arrows_move_the_hero_not_a_highlight) {
  load(game);
  // The same keys show a highlight and press a button in the menu scene; here they must do
  // neither, although Pause is a button too.
  key(Key::down);
  key(Key::enter);
  EXPECT_EQ(focused(), "");
  EXPECT_TRUE(commands().empty());
}

}  // namespace
}  // namespace lw
