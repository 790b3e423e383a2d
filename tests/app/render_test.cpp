/*
 * Draws small frames offscreen, reads the pixels back and checks what they show. A test fills a
 * Frame3D and a UiList, hands them to draw(), then judges sampled colours, brightness or the
 * counters in stats(). The context and renderer are static and shared by the suite, and the
 * counters describe the latest draw(), so they have to be read before another frame is drawn.
 * Several tests draw the same scene twice with one thing changed and compare one pixel, which
 * project() finds from a world position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "app/demo/demo_scene.hpp"
#include "app/egl_backend.hpp"
#include "app/render/renderer.hpp"

namespace lw {
namespace {

// Also the size of the render target. Both are ints, so a ratio needs a cast first: 480 / 270 in
// integers is 1, not 1.78.
constexpr int width = 480, height = 270;

// One offscreen context and renderer for the whole suite: building the glyph atlas and
// compiling shaders dominate the cost of each test otherwise.
class OffscreenRender : public ::testing::Test {
 protected:
  // The two early returns leave different states behind, and SetUp() tells them apart. If open()
  // fails, renderer_ stays null and the tests are skipped; if init() fails, renderer_ is set but
  // usable_ is false, and the tests fail.
  static void SetUpTestSuite() {
    backend_ = new EglBackend();
    WindowConfig config;
    config.width = width;
    config.height = height;
    config.msaa_samples = 0;  // exact pixels: no edge blending between the frames compared
    if (!backend_->open(config, skip_reason_)) return;
    renderer_ = new Renderer();
    if (!renderer_->init(init_error_)) return;
    usable_ = true;
  }
  static void TearDownTestSuite() {
    // The renderer goes first, in reverse order of creation, because it was initialised while the
    // backend's context was open.
    delete renderer_;
    renderer_ = nullptr;
    delete backend_;
    backend_ = nullptr;
    // With the pointers null and this flag false again, a repeated run of the suite starts from
    // the same state as the first.
    usable_ = false;
  }
  // A machine without offscreen GL skips, since that says nothing about the renderer. A renderer
  // that cannot initialise on a working context is a real failure.
  void SetUp() override {
    if (!backend_ || !renderer_) GTEST_SKIP() << "no offscreen GL here: " << skip_reason_;
    ASSERT_TRUE(usable_) << init_error_;
  }

  // Renders one frame and returns its pixels. They are read before swap(), as EGL may leave the
  // back buffer undefined after it. The check is EXPECT because gtest's ASSERT macros cannot be
  // used in a function that returns a value.
  Bitmap draw(const Frame3D& f, const UiList& ui) {
    renderer_->render(f, ui, {backend_->framebuffer(), width, height});
    Bitmap img;
    EXPECT_TRUE(backend_->read_pixels(img));
    backend_->swap();
    return img;
  }

  // Gives the pixel where a world point lands, using the camera of the frame and the aspect ratio
  // of the target. The point must lie in front of the camera: clip.w is divided by without a
  // check, and the result is not clamped to the image.
  static glm::ivec2 project(const Frame3D& f, glm::vec3 world) {
    const glm::vec4 clip = view_projection(f.camera, static_cast<float>(width) / height) *
                           glm::vec4(world, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    // NDC runs from -1 to 1 with y up, while image rows count down from the top, so y is flipped.
    // NDC (0, 0) gives (240, 135) and (-1, 1) gives (0, 0).
    return {static_cast<int>((ndc.x * 0.5f + 0.5f) * width),
            static_cast<int>((0.5f - ndc.y * 0.5f) * height)};
  }

  // Brightness on the 0 to 255 scale of the channels, since the weights add up to 1. The
  // differences of 20 used below are on that scale.
  static float luma(const Bitmap& img, glm::ivec2 p) {
    const std::uint8_t* px = img.pixel(p.x, p.y);
    return 0.3f * px[0] + 0.59f * px[1] + 0.11f * px[2];
  }

  static EglBackend* backend_;
  static Renderer* renderer_;
  static bool usable_;
  static std::string skip_reason_, init_error_;
};
EglBackend* OffscreenRender::backend_ = nullptr;
Renderer* OffscreenRender::renderer_ = nullptr;
bool OffscreenRender::usable_ = false;
std::string OffscreenRender::skip_reason_, OffscreenRender::init_error_;

TEST_F(OffscreenRender, demo_frame_is_not_blank) {
  Frame3D f;
  UiList ui;
  build_demo_scene(1.3f, width, height, f, ui);
  const Bitmap img = draw(f, ui);
  ASSERT_EQ(img.width, width);
  // Sampling every second pixel both ways gives 240 x 135 = 32400 samples. Packing r, g and b into
  // one integer lets the set count distinct colours; a blank or nearly flat frame stays far below
  // 500.
  std::set<std::uint32_t> colours;
  for (int y = 0; y < height; y += 2) {
    for (int x = 0; x < width; x += 2) {
      const std::uint8_t* p = img.pixel(x, y);
      colours.insert(static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]);
    }
  }
  EXPECT_GT(colours.size(), 500u);
  // Sky above, ground below: the frame is the right way up.
  const std::uint8_t* sky = img.pixel(width / 3, 8 + height / 10);
  const std::uint8_t* ground = img.pixel(width / 2, height - 4);
  EXPECT_GT(sky[2], sky[0]) << "the top should be blue sky";
  EXPECT_GT(ground[1], ground[2]) << "the bottom should be green ground";
  EXPECT_LT(renderer_->stats().draw_calls, 50);
  // This counter holds the instances submitted, before culling; instances_drawn counts those that
  // were left after it.
  EXPECT_EQ(renderer_->stats().instances, static_cast<int>(f.instances.size()));
}

TEST_F(OffscreenRender, ui_panel_pixels_differ_from_the_scene_behind) {
  Frame3D f;
  UiList ui, no_ui;
  build_demo_scene(1.3f, width, height, f, ui);
  const Bitmap with = draw(f, ui);
  const Bitmap without = draw(f, no_ui);
  const DemoLayout l = demo_layout(width, height);
  double inside = 0.0;
  int n = 0;
  // The 4 pixel inset keeps the panel's edge out of the average.
  for (int y = static_cast<int>(l.panel_y) + 4; y < static_cast<int>(l.panel_y + l.panel_h) - 4; ++y) {
    for (int x = static_cast<int>(l.panel_x) + 4; x < static_cast<int>(l.panel_x + l.panel_w) - 4; ++x) {
      // The bytes are promoted to int before the subtraction, so a darker panel gives a negative
      // difference for abs() and does not wrap around.
      for (int c = 0; c < 3; ++c) inside += std::abs(with.pixel(x, y)[c] - without.pixel(x, y)[c]);
      ++n;
    }
  }
  // Mean difference per channel, hence 3 * n. If the layout gave an empty panel, this would be 0 /
  // 0, a NaN, and the check would fail rather than pass.
  EXPECT_GT(inside / (3.0 * n), 30.0) << "the panel barely shows";
  // Where the UI draws nothing, the two frames agree exactly.
  const glm::ivec2 clear_spot{width / 3, height / 2};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(with.pixel(clear_spot.x, clear_spot.y)[c], without.pixel(clear_spot.x, clear_spot.y)[c]);
  }
}

TEST_F(OffscreenRender, ui_is_y_down_from_the_top_left) {
  Frame3D f;
  UiList ui;
  ui.add_rect({0, 0}, {60, 30}, {1, 0, 0, 1});
  ui.add_circle({width - 30.0f, height - 30.0f}, 20, {0, 0, 1, 1});
  // The image spans x 100 to 200, so a fill of 0.5 ends at x = 150: the sample at 120 below is
  // inside it and the one at 180 is past it.
  ui.add_image({100, 100}, {100, 20}, {0, 1, 0, 1}, 0.5f);
  ui.add_image({100, 140}, {100, 20}, {0, 1, 0, 1}, 7.0f);  // fill clamps to 1
  const Bitmap img = draw(f, ui);
  // Compares with a tolerance of 7 levels per channel, so small rounding in the colour path does
  // not matter.
  const auto is = [&](int x, int y, int r, int g, int b) {
    const std::uint8_t* p = img.pixel(x, y);
    return std::abs(p[0] - r) < 8 && std::abs(p[1] - g) < 8 && std::abs(p[2] - b) < 8;
  };
  EXPECT_TRUE(is(10, 5, 255, 0, 0));
  // Row 265 mirrors the row 5 tested just above, so a UI drawn upside down would fail both checks.
  EXPECT_FALSE(is(10, height - 5, 255, 0, 0));
  EXPECT_TRUE(is(width - 30, height - 30, 0, 0, 255));
  EXPECT_FALSE(is(width - 8, height - 8, 0, 0, 255)) << "a circle leaves its corners empty";
  EXPECT_TRUE(is(120, 110, 0, 255, 0));
  EXPECT_FALSE(is(180, 110, 0, 255, 0)) << "a half-filled image stops half way";
  // Near the right end at x = 200, which is reached only if the fill of 7 is treated as a full
  // one.
  EXPECT_TRUE(is(195, 150, 0, 255, 0));
}

TEST_F(OffscreenRender, text_draws_ink_and_survives_broken_utf16) {
  Frame3D f;
  UiList blank, text;
  text.add_rect({0, 0}, {width, 80}, {1, 1, 1, 1});
  blank.add_rect({0, 0}, {width, 80}, {1, 1, 1, 1});
  // The string holds a high surrogate followed by a space, then a low and a high one in the wrong
  // order. The last unit is a high surrogate with nothing after it, so a decoder that looks ahead
  // must stop at the end of the string.
  text.add_text(u"Hi \xD83D there \xDE80\xD83D", {10, 10}, {0, 0}, 40, {0, 0, 0, 1});
  const Bitmap a = draw(f, blank);
  const Bitmap b = draw(f, text);
  int dark = 0;
  for (int y = 0; y < 80; ++y) {
    // A pixel counts as ink only if it was light without the text and is dark with it.
    for (int x = 0; x < width; ++x) dark += b.pixel(x, y)[0] < 100 && a.pixel(x, y)[0] > 200;
  }
  EXPECT_GT(dark, 300) << "no glyph ink on the white strip";
  // Measured from the same broken string at the same size, so whatever the bad units turn into has
  // to take the same room in measuring as in drawing.
  const float expect_w = measure_text(renderer_->font(), u"Hi \xD83D there \xDE80\xD83D", 40);
  int rightmost = 0;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < width; ++x) {
      if (b.pixel(x, y)[0] < 100) rightmost = std::max(rightmost, x);
    }
  }
  // The text starts at x = 10, so that is taken off before comparing. The 15 percent slack covers
  // the space around the glyphs, which the advance widths count but the ink does not.
  EXPECT_NEAR(static_cast<float>(rightmost - 10), expect_w, 0.15f * expect_w)
      << "ink should end where the measured width says";
}

TEST_F(OffscreenRender, small_text_keeps_its_thin_strokes_at_any_subpixel_offset) {
  // At button-label sizes on a small screen a T lost its bar and an I half its stem, depending
  // on where in a line the glyph fell between pixels. Drawn right, every T of a row of them
  // keeps its bar in its top rows and about the same ink as the others.
  Frame3D f;
  UiList ui;
  // White text on opaque black makes the red channel a direct measure of ink coverage.
  ui.add_rect({0, 0}, {width, height}, {0, 0, 0, 1});
  const std::u16string line = u"T T T T T T T T T T T T";
  const float sizes[] = {8.5f, 9.0f, 9.5f, 10.0f, 11.0f};
  for (int row = 0; row < 5; ++row) ui.add_text(line, {10.0f, 20.0f + 40.0f * row}, {0, 0}, sizes[row], {1, 1, 1, 1});
  const Bitmap img = draw(f, ui);
  for (int row = 0; row < 5; ++row) {
    const float px = sizes[row];
    // Lines start 40 pixels apart and the window is 30 high, so the ink of one size is not counted
    // with the next.
    const int y0 = 20 + 40 * row, y1 = y0 + 30;
    int first = -1, last = -1;
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < width; ++x) {
        // Rows are scanned downwards: first keeps the earliest row with ink, last the latest.
        // Values up to 20 are ignored as too faint.
        if (img.pixel(x, y)[0] > 20) last = y, first = first < 0 ? y : first;
      }
    }
    ASSERT_GE(first, 0) << "no ink at " << px << " px";
    // The top third of the inked rows, and at least one. With 7 rows this is 2, with 2 rows it is
    // still 1.
    const int bar_rows = std::max(1, (last - first + 1) / 3);
    double least = 1e9, most = 0.0;
    // Letters sit at the even indices and spaces at the odd ones, so a step of 2 visits the Ts.
    for (std::size_t i = 0; i < line.size(); i += 2) {
      // The width of the text before the T gives its left edge, and the width including it gives
      // the right edge. Rounding outwards keeps partly covered columns, which matter when the
      // glyph falls between pixels.
      const int x0 = 10 + static_cast<int>(std::floor(measure_text(renderer_->font(), line.substr(0, i), px)));
      const int x1 = 10 + static_cast<int>(std::ceil(measure_text(renderer_->font(), line.substr(0, i + 1), px)));
      double all = 0.0, bar = 0.0;
      for (int y = first; y <= last; ++y) {
        for (int x = x0; x <= x1; ++x) {
          const double v = img.pixel(x, y)[0] / 255.0;
          all += v;
          if (y < first + bar_rows) bar += v;
        }
      }
      EXPECT_GT(bar, 0.35 * all) << "T number " << i / 2 << " at " << px << " px has lost its bar";
      least = std::min(least, all);
      most = std::max(most, all);
    }
    // The advance of the line places the Ts at varying fractions of a pixel. Comparing the
    // faintest with the strongest catches a stroke lost at just one of them.
    EXPECT_GT(least, 0.7 * most) << "some T at " << px << " px lost a stroke";
  }
}

TEST_F(OffscreenRender, flags_change_the_look_of_a_shape) {
  Frame3D f;
  f.camera.position = {0, 2, 6};
  f.camera.rotation = glm::quatLookAt(glm::normalize(glm::vec3(0, 1.5f, 0) - f.camera.position),
                                      glm::vec3(0, 1, 0));
  f.time = 0.3f;  // the highlight pulse is near its peak
  Instance box;
  box.shape = Shape::sphere;
  box.world = glm::scale(glm::translate(glm::mat4(1.0f), {0, 1.5f, 0}), glm::vec3(1.5f));
  box.colour = {0.2f, 0.45f, 0.9f, 1};
  const glm::ivec2 centre = project(f, {0, 1.5f, 0});
  const UiList no_ui;
  // Draws the one shape with the given flags and measures its middle. The camera, time and colour
  // stay fixed, so a change in brightness comes from the flags alone.
  const auto brightness = [&](std::uint32_t flags) {
    f.instances.clear();
    box.flags = flags;
    f.instances.push_back(box);
    return luma(draw(f, no_ui), centre);
  };
  const float plain = brightness(0);
  EXPECT_GT(brightness(instance_highlight), plain + 20.0f);
  EXPECT_LT(brightness(instance_wrecked), plain * 0.7f);
}

TEST_F(OffscreenRender, blob_shadow_darkens_the_ground_below) {
  Frame3D f;
  f.camera.position = {0, 8, 8};
  f.camera.rotation = glm::quatLookAt(glm::normalize(-f.camera.position), glm::vec3(0, 1, 0));
  Instance box;
  // Over the middle of a ground cell, away from the grid lines.
  box.world = glm::translate(glm::mat4(1.0f), {2, 3, 2});
  box.colour = {1, 0.5f, 0.2f, 1};
  f.instances.push_back(box);
  // Straight under the box, just in front of it from the camera's side.
  const glm::ivec2 below = project(f, {2, 0, 2.3f});
  const UiList no_ui;
  // The baseline uses the same box without the shadow flag, at the same pixel, so the ground's own
  // colour cancels out of the comparison.
  const float lit = luma(draw(f, no_ui), below);
  f.instances[0].flags = instance_blob_shadow;
  const float shaded = luma(draw(f, no_ui), below);
  EXPECT_LT(shaded, lit * 0.85f);
}

// A translucent shape lets what is behind it show through, is hidden by what stands in front
// of it, hides nothing itself, and leaves the frame opaque.
TEST_F(OffscreenRender, translucent_shapes_blend_over_the_opaque_ones_and_write_no_depth) {
  Frame3D f;
  f.camera.position = {0, 1.5f, 8};
  f.camera.rotation = glm::quatLookAt(glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
  // The boxes share x and y with the camera, which looks down -z from z = 8: a larger z is nearer,
  // and they cover the same central pixel. The unlit flag keeps lighting out of the colours
  // compared.
  const auto box = [](float z, glm::vec4 colour, std::uint32_t flags) {
    Instance in;
    in.world = glm::scale(glm::translate(glm::mat4(1.0f), {0, 1.5f, z}), glm::vec3(2.0f));
    in.colour = colour;
    in.flags = flags | instance_unlit;
    return in;
  };
  const glm::ivec2 centre = project(f, {0, 1.5f, 0});
  const UiList no_ui;
  const auto red_at_centre = [&] {
    const Bitmap img = draw(f, no_ui);
    // Checked on each draw made through this helper, because blending a half-transparent shape
    // must not lower the alpha of the frame.
    EXPECT_EQ(img.pixel(centre.x, centre.y)[3], 255);
    return static_cast<int>(img.pixel(centre.x, centre.y)[0]);
  };
  f.instances = {box(-2.0f, {1, 0, 0, 1}, 0)};
  const int red = red_at_centre();
  // A half-covering blue ghost in front: about half the red is left.
  f.translucent = {box(2.0f, {0, 0, 1, 0.5f}, 0)};
  const int blended = red_at_centre();
  // With a red of 255, half coverage leaves about 127, between the bounds of 63 and 191. A ghost
  // drawn solid or not at all falls outside them.
  EXPECT_GT(blended, red / 4);
  EXPECT_LT(blended, red * 3 / 4);
  // Behind the red box it is hidden.
  f.translucent = {box(-4.0f, {0, 0, 1, 0.5f}, 0)};
  EXPECT_EQ(red_at_centre(), red);
  // A green one behind the blue one, drawn after it, still shows: the blue one wrote no depth.
  f.translucent = {box(2.0f, {0, 0, 1, 0.5f}, 0), box(0.0f, {0, 1, 0, 0.5f}, 0)};
  // The green box at z = 0 is behind the blue one but in front of the red. Had the blue one
  // written depth, the green would fail the depth test and leave no green here.
  EXPECT_GT(draw(f, no_ui).pixel(centre.x, centre.y)[1], 40);
}

TEST_F(OffscreenRender, beams_and_bursts_add_light) {
  Frame3D f;
  f.camera.position = {0, 2, 10};
  f.camera.rotation = glm::quatLookAt(glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
  const UiList no_ui;
  const glm::ivec2 mid = project(f, {0, 2, 0});
  const float before = luma(draw(f, no_ui), mid);
  Beam beam;
  beam.from = {-3, 2, 0};
  beam.to = {3, 2, 0};
  beam.width = 0.3f;
  f.beams.push_back(beam);
  const float with_beam = luma(draw(f, no_ui), mid);
  EXPECT_GT(with_beam, before + 20.0f);

  // The beam is removed so that the burst has to brighten the pixel by itself.
  f.beams.clear();
  ParticleBurst burst;
  burst.centre = {0, 2, 0};
  burst.age = 0.05f;
  f.bursts.push_back(burst);
  EXPECT_GT(luma(draw(f, no_ui), mid), before + 20.0f);
  f.bursts[0].age = 30.0f;  // long over: nothing left
  EXPECT_NEAR(luma(draw(f, no_ui), mid), before, 1.0f);
}

TEST_F(OffscreenRender, crowd_of_thousands_stays_under_fifty_draw_calls) {
  Frame3D f;
  UiList ui;
  build_crowd_scene(3000, 0.5f, width, height, f, ui);
  draw(f, ui);
  // The picture from draw() is not needed here, only the counters it leaves.
  const RenderStats& st = renderer_->stats();
  EXPECT_EQ(st.instances, 3000);
  EXPECT_LT(st.draw_calls, 50);
  // The crowd reaches past the screen's edges and into the distance.
  EXPECT_LT(st.instances_drawn, 3000);
  // Together with the upper bound this checks culling from both sides: some of the crowd must be
  // dropped, but not the bulk of what is in view.
  EXPECT_GT(st.instances_drawn, 500);
  EXPECT_GT(st.instances_coarse, 0);
}

TEST_F(OffscreenRender, nonsense_input_draws_without_crashing) {
  Frame3D f;
  f.camera.fov_y = -1.0f;
  f.camera.near_plane = 0.0f;
  f.camera.far_plane = -5.0f;
  f.camera.rotation = glm::quat(0, 0, 0, 0);
  Instance odd;
  odd.shape = static_cast<Shape>(200);
  f.instances.push_back(odd);
  Beam zero;
  f.beams.push_back(zero);
  ParticleBurst nan_burst;
  // Comparisons with NaN are false, so a range check written as a rejection of values that are too
  // small or too large lets it through. The same goes for the NaN image fill below.
  nan_burst.centre = glm::vec3(std::nanf(""));
  f.bursts.push_back(nan_burst);
  UiList ui;
  ui.add_rect({10, 10}, {-5, 20}, {1, 1, 1, 1}, 1e9f, -3.0f);
  ui.add_text(u"\xD800", {0, 0}, {0, 0}, -12.0f, {1, 1, 1, 1});
  ui.add_image({0, 0}, {10, 10}, {1, 1, 1, 1}, std::nanf(""));
  const Bitmap img = draw(f, ui);
  EXPECT_EQ(img.width, width);
  // The single instance, with a shape value outside those used elsewhere here and a broken camera,
  // is left out instead of drawn.
  EXPECT_EQ(renderer_->stats().instances_drawn, 0);
}

TEST_F(OffscreenRender, culling_keeps_what_reaches_into_view) {
  // A long box whose centre is off screen but whose end pokes into view must still be drawn.
  Frame3D f;
  f.camera.position = {0, 2, 10};
  f.camera.rotation = glm::quatLookAt(glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
  f.ground.visible = false;
  Instance bar;
  bar.world = glm::scale(glm::translate(glm::mat4(1.0f), {-12, 2, 0}), {20, 1, 1});
  bar.colour = {1, 0, 0, 1};
  f.instances.push_back(bar);
  Instance behind = bar;
  // At z = 30 this box is behind the camera, which stands at z = 10 and looks towards -z. It must
  // be culled, leaving one of the two instances.
  behind.world = glm::translate(glm::mat4(1.0f), {0, 2, 30});
  f.instances.push_back(behind);
  const Bitmap img = draw(f, UiList{});
  EXPECT_EQ(renderer_->stats().instances_drawn, 1);
  // Points of equal height and depth share a row, so project() is needed only for y. Column 5 is
  // near the left edge, the side from which the bar enters.
  const std::uint8_t* p = img.pixel(5, project(f, {-10, 2, 0}).y);
  EXPECT_GT(p[0], 150);
  EXPECT_LT(p[1], 100);
}

}  // namespace
}  // namespace lw
