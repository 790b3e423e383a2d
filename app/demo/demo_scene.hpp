#pragma once
// Test scenes for the renderer: the demo (a bit of everything the game shows) and a crowd of
// many instances for the benchmark. Plain data only; shared by the demo program, the tests and
// the benchmark so all three look at the same frame.

#include <cstdint>

#include "app/render/draw_list.hpp"

namespace lw {

// Everything: ground, boxes, trees, a ring course with its next ring highlighted, a car, a
// wrecked car burning, a hover craft, the hero firing a beam, an explosion, and a UI with a
// briefing panel (text with a lone surrogate), a button, a slider, a fill bar and the stick.
void build_demo_scene(float time, int width, int height, Frame3D& frame, UiList& ui);

// The demo's sky and light with count instances of every shape spread over the ground, plus
// the demo UI: the load of a busy level.
void build_crowd_scene(int count, float time, int width, int height, Frame3D& frame, UiList& ui);

// Where the demo's UI panel lies, so a test can look at its pixels.
struct DemoLayout {
  float panel_x, panel_y, panel_w, panel_h;
};
DemoLayout demo_layout(int width, int height);

}  // namespace lw
