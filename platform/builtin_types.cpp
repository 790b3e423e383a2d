/*
 * Fills the type table with the engine's own components, so that their members can be reached by
 * name. Plain members are bound by pointer with field(), values that must go through accessors
 * with property(), and event handlers with bindings(). One call covers the physics types as well,
 * which a separate function adds to the same table.
 */
#include "platform/builtin_types.hpp"

#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/look.hpp"
#include "platform/ui.hpp"

namespace lw {

void register_builtin_types(TypeRegistry& types) {
  types.add<UIRect>([](auto& t) {
    t.field("anchor_min", &UIRect::anchor_min).field("anchor_max", &UIRect::anchor_max);
    t.field("pivot", &UIRect::pivot).field("size", &UIRect::size).field("position", &UIRect::position);
  });
  types.add<Canvas>([](auto& t) { t.field("reference_size", &Canvas::reference_size).field("order", &Canvas::order).field("min_size", &Canvas::min_size); });
  types.add<Text>([](auto& t) {
    t.field("text", &Text::text).field("font_size", &Text::font_size).field("color", &Text::color).field("align", &Text::align);
  });
  types.add<Image>([](auto& t) {
    t.field("color", &Image::color).field("shape", &Image::shape).field("filled", &Image::filled);
    t.property("fill_amount", &Image::fill_amount, &Image::set_fill_amount);
  });
  types.add<Button>([](auto& t) {
    t.field("interactable", &Button::interactable).field("color", &Button::color);
    t.bindings("on_click", &Button::on_click);
  });
  types.add<Slider>([](auto& t) {
    t.field("min", &Slider::min).field("max", &Slider::max);
    t.property("value", &Slider::value, &Slider::set_value_silently);
    t.bindings("on_change", &Slider::on_change);
  });
  types.add<PanelAnimation>([](auto& t) {
    t.field("style", &PanelAnimation::style).field("duration", &PanelAnimation::duration);
    t.field("starts_in_view", &PanelAnimation::starts_in_view);
  });
  types.add<OnScreenControl>([](auto& t) {
    t.field("control", &OnScreenControl::control).field("kind", &OnScreenControl::kind).field("label", &OnScreenControl::label);
    t.field("key", &OnScreenControl::key).field("pad_button", &OnScreenControl::pad_button).field("view_click", &OnScreenControl::view_click);
  });
  types.add<AudioSource>([](auto& t) {
    t.field("clip", &AudioSource::clip).field("loop", &AudioSource::loop).field("play_on_start", &AudioSource::play_on_start);
    // volume_ is private and goes through set_volume, which keeps the range: 1.5 is stored as 1,
    // and -0.2 or NaN as 0.
    t.property("volume", &AudioSource::volume, &AudioSource::set_volume);
  });
  // The names are registered without bool_values, so get_bool answers false for a listed parameter
  // until set_bool has sized the values. With two names listed, setting the second to true also
  // gives the first an explicit false.
  types.add<Animator>([](auto& t) { t.field("state", &Animator::state).field("parameters", &Animator::bool_names); });
  types.add<Look>([](auto& t) {
    t.field("shape", &Look::shape).field("size", &Look::size).field("offset", &Look::offset).field("color", &Look::color);
    t.field("emissive", &Look::emissive).field("shadow", &Look::shadow).field("material", &Look::material);
  });
  types.add<Camera>([](auto& t) {
    // The registered names near and far differ from the members near_plane and far_plane, so a
    // search for the member names will not find their uses by name.
    t.field("fov", &Camera::fov).field("near", &Camera::near_plane).field("far", &Camera::far_plane);
  });
  register_physics_types(types);
}

}  // namespace lw
