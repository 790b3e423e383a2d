#include "platform/digest.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/reflect.hpp"
#include "platform/runtime.hpp"
#include "platform/scene.hpp"
#include "platform/scene_object.hpp"

namespace lw {

namespace {
// Markers that stand where a reference names nothing, or something outside the scene's tree.
constexpr uint32_t kNoTarget = 0x6c6c756e;     // "null"
constexpr uint32_t kOutsideTree = 0x68746170;  // "path", followed by the path
}  // namespace

size_t Digest::mix(uint64_t lane[4], const unsigned char* p, size_t n) {
  uint64_t a = lane[0], b = lane[1], c = lane[2], d = lane[3];
  size_t done = 0;
  for (; n - done >= kStripe; done += kStripe) {
    uint64_t w[4];
    std::memcpy(w, p + done, sizeof w);
    a = round(a, w[0]);
    b = round(b, w[1]);
    c = round(c, w[2]);
    d = round(d, w[3]);
  }
  lane[0] = a, lane[1] = b, lane[2] = c, lane[3] = d;
  return done;
}

void Digest::put_long(const unsigned char* p, size_t n) {
  // Top the buffer up to whole stripes, mix it, then mix whole stripes straight from the input.
  // (The buffer's size is whole stripes, so the input reaches the next stripe's end.)
  const size_t fill = (kStripe - used_ % kStripe) % kStripe;
  std::memcpy(buffer_ + used_, p, fill);
  p += fill;
  n -= fill;
  total_ += mix(lane_, buffer_, used_ + fill);
  used_ = 0;
  const size_t direct = mix(lane_, p, n);
  total_ += direct;
  std::memcpy(buffer_, p + direct, n - direct);
  used_ = static_cast<uint32_t>(n - direct);
}

// XXH64's ending: the lanes merged (when a stripe was ever mixed), then the bytes still waiting.
uint64_t Digest::value() const {
  auto rotl = [](uint64_t x, int r) { return (x << r) | (x >> (64 - r)); };
  uint64_t lane[4] = {lane_[0], lane_[1], lane_[2], lane_[3]};
  const size_t whole = mix(lane, buffer_, used_);
  const uint64_t total = total_ + whole;
  uint64_t h;
  if (total > 0) {
    h = rotl(lane[0], 1) + rotl(lane[1], 7) + rotl(lane[2], 12) + rotl(lane[3], 18);
    for (uint64_t v : lane) {
      h ^= round(0, v);
      h = h * kPrime1 + kPrime4;
    }
  } else {
    h = kPrime5;  // the seed (0) plus prime 5
  }
  h += total_ + used_;
  const unsigned char* p = buffer_ + whole;
  size_t n = used_ - whole;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h ^= round(0, w);
    h = rotl(h, 27) * kPrime1 + kPrime4;
  }
  if (n >= 4) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    h ^= uint64_t{w} * kPrime1;
    h = rotl(h, 23) * kPrime2 + kPrime3;
    p += 4;
    n -= 4;
  }
  for (; n > 0; ++p, --n) {
    h ^= uint64_t{*p} * kPrime5;
    h = rotl(h, 11) * kPrime1;
  }
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

void Digest::object(const SceneObject* o) {
  if (!o) return u32(kNoTarget);
  if (const uint32_t n = names_ ? names_->number_of(*o) : 0) return u32(n);
  // Alive but not in the tree being hashed (or no tree): rare, so its path text is fine here.
  u32(kOutsideTree);
  text(o->path());
}

void Digest::component(const Component* c) {
  if (!c) return u32(kNoTarget);
  const SceneObject& o = c->object();
  object(&o);
  const auto& list = o.components();
  auto index = static_cast<uint32_t>(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == c) index = static_cast<uint32_t>(i);
  }
  u32(index);
}

uint32_t StateDigester::number_of(const SceneObject& o) const {
  const uint32_t slot = o.handle_id().slot;
  if (slot >= by_slot_.size()) return 0;
  const uint64_t e = by_slot_[slot];
  return (e >> 32) == pass_ ? static_cast<uint32_t>(e) : 0;
}

void StateDigester::number(const SceneObject& o) {
  const uint32_t slot = o.handle_id().slot;
  if (slot >= by_slot_.size()) by_slot_.resize(slot + 1 + slot / 2, 0);
  by_slot_[slot] = (uint64_t{pass_} << 32) | ++next_;
  for (const SceneObject* child : o.children()) number(*child);
}

// A type the table does not know has a plan too: its name and no steps.
const StateDigester::Plan& StateDigester::plan_of(const Component& c) {
  const uint32_t id = c.type_id();
  if (id < by_type_id_.size() && by_type_id_[id].looked) return by_type_id_[id];
  if (id >= by_type_id_.size()) by_type_id_.resize(id + 1);
  Plan& plan = by_type_id_[id];
  plan.looked = true;
  Digest name;
  name.text(c.type_name());
  plan.name = name.value();
  plan.type = rt_->types().find(c.type_name());
  if (!plan.type) return plan;
  const ComponentType* t = plan.type;
  const auto* base = reinterpret_cast<const char*>(&c);
  for (const FieldInfo& f : t->fields) {
    if (f.plain_size > 0 && f.storage) {
      const auto offset = static_cast<uint32_t>(static_cast<const char*>(f.storage(c)) - base);
      Step* last = plan.steps.empty() ? nullptr : &plan.steps.back();
      if (last && !last->field && last->offset + last->size == offset) {
        last->size += f.plain_size;
      } else {
        plan.steps.push_back(Step{nullptr, offset, f.plain_size});
      }
    } else if (f.hash) {
      plan.steps.push_back(Step{&f, 0, 0});
    }
  }
  return plan;
}

void StateDigester::hash_object(Digest& d, const SceneObject& o) {
  d.text(o.name());
  d.text(o.tag());
  d.u32(static_cast<uint32_t>(o.layer()));
  d.u32(o.active_self() ? 1 : 0);
  const Vec3 p = o.local_position();
  const Quat q = o.local_rotation();
  const Vec3 s = o.local_scale();
  const float pose[] = {p.x, p.y, p.z, q.w, q.x, q.y, q.z, s.x, s.y, s.z};
  d.raw(pose, sizeof pose);
  d.u32(static_cast<uint32_t>(o.components().size()));
  for (const auto& c : o.components()) {
    const Plan& plan = plan_of(*c);
    d.u64(plan.name);
    d.u32(c->enabled() ? 1 : 0);
    const auto* base = reinterpret_cast<const char*>(c.get());
    for (const Step& step : plan.steps) {
      if (step.field) {
        step.field->hash(*c, d);
      } else {
        d.raw(base + step.offset, step.size);
      }
    }
  }
  d.u32(static_cast<uint32_t>(o.children().size()));
  for (const SceneObject* child : o.children()) hash_object(d, *child);
}

uint64_t StateDigester::digest(Runtime& rt, const std::vector<std::string>& pref_keys) {
  if (rt_ != &rt) by_type_id_.clear();  // the plans point into that runtime's type table
  rt_ = &rt;
  Digest d;
  d.f32(rt.time_scale());
  d.f32(rt.listener_volume());
  PrefsStore& prefs = rt.prefs();
  d.u32(static_cast<uint32_t>(pref_keys.size()));
  for (const std::string& k : pref_keys) {
    d.text(k);
    d.u32(prefs.has_key(k) ? 1 : 0);
    d.u32(static_cast<uint32_t>(prefs.get_int(k)));
    d.f32(prefs.get_float(k));
  }
  if (Scene* scene = rt.scene()) {
    // Number the tree first: a reference may name an object that comes later in it.
    if (++pass_ == 0) {
      std::fill(by_slot_.begin(), by_slot_.end(), 0);
      pass_ = 1;
    }
    next_ = 0;
    for (const SceneObject* root : scene->roots()) number(*root);
    d.names_ = this;
    d.text(scene->name());
    d.f64(scene->game_time());
    d.u32(static_cast<uint32_t>(scene->roots().size()));
    for (const SceneObject* root : scene->roots()) hash_object(d, *root);
  }
  last_size_ = d.size();
  return d.value();
}

uint64_t digest_state(Runtime& rt, const std::vector<std::string>& pref_keys) {
  StateDigester digester;
  return digester.digest(rt, pref_keys);
}

std::string digest_hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace lw
