#include "platform/digest.hpp"

#include <cstdio>
#include <cstring>

#include "platform/reflect.hpp"
#include "platform/runtime.hpp"
#include "platform/scene.hpp"
#include "platform/scene_object.hpp"

namespace lw {

void Digest::bytes(const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    h_ ^= p[i];
    h_ *= 1099511628211ull;
  }
}

void Digest::text(std::string_view s) {
  u64(s.size());  // length first, so "ab"+"c" and "a"+"bc" differ
  bytes(s.data(), s.size());
}

void Digest::f32(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  bytes(&b, sizeof b);
}

void Digest::f64(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  u64(b);
}

namespace {

void hash_object(Digest& d, const TypeRegistry& types, const SceneObject& o, std::string& scratch) {
  d.text(o.name());
  d.text(o.tag());
  d.u64(static_cast<uint64_t>(o.layer()));
  d.u64(o.active_self() ? 1 : 0);
  const Vec3 p = o.local_position();
  const Quat q = o.local_rotation();
  const Vec3 s = o.local_scale();
  for (float v : {p.x, p.y, p.z, q.w, q.x, q.y, q.z, s.x, s.y, s.z}) d.f32(v);
  d.u64(o.components().size());
  for (const auto& c : o.components()) {
    d.text(c->type_name());
    d.u64(c->enabled() ? 1 : 0);
    const ComponentType* type = types.find(c->type_name());
    if (!type) continue;
    for (const FieldInfo& f : type->fields) {
      if (!f.write) continue;
      d.text(f.name);
      // The type table writes every kind of field as JSON; its text is exact for floats
      // (shortest round-trip form), so equal text means equal values.
      scratch = f.write(*c).dump();
      d.text(scratch);
    }
  }
  d.u64(o.children().size());
  for (const SceneObject* child : o.children()) hash_object(d, types, *child, scratch);
}

}  // namespace

uint64_t digest_state(Runtime& rt, const std::vector<std::string>& pref_keys) {
  Digest d;
  d.f32(rt.time_scale());
  d.f32(rt.listener_volume());
  PrefsStore& prefs = rt.prefs();
  for (const std::string& k : pref_keys) {
    d.text(k);
    d.u64(prefs.has_key(k) ? 1 : 0);
    d.u64(static_cast<uint32_t>(prefs.get_int(k)));
    d.f32(prefs.get_float(k));
  }
  if (Scene* scene = rt.scene()) {
    d.text(scene->name());
    d.f64(scene->game_time());
    std::string scratch;
    d.u64(scene->roots().size());
    for (const SceneObject* root : scene->roots()) hash_object(d, rt.types(), *root, scratch);
  }
  return d.value();
}

std::string digest_hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace lw
