#include "platform/scene.hpp"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/physics_system.hpp"
#include "platform/runtime.hpp"

#ifdef LW_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
// A freed slot stays mapped: poisoned, a read through a stale pointer still fails loudly.
#define LW_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define LW_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define LW_POOL_POISON(p, n) ((void)(p), (void)(n))
#define LW_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace lw {

namespace {
constexpr size_t kCacheLine = 64;
constexpr size_t kObjectSlot = (sizeof(SceneObject) + kCacheLine - 1) / kCacheLine * kCacheLine;
constexpr size_t kSlotsPerBlock = 128;
constexpr size_t kObjectBlock = kObjectSlot * kSlotsPerBlock;
static_assert(alignof(SceneObject) <= kCacheLine);
}  // namespace

Scene::ObjectPool::~ObjectPool() {
  for (void* b : blocks_) {
    LW_POOL_UNPOISON(b, kObjectBlock);
    std::free(b);
  }
}

void* Scene::ObjectPool::allocate() {
  if (FreeSlot* f = free_) {
    LW_POOL_UNPOISON(f, kObjectSlot);
    free_ = f->next;
    return f;
  }
  if (blocks_.empty() || used_ == kSlotsPerBlock) {
    blocks_.push_back(nullptr);  // first, so a full list cannot lose the block
    void* b = std::aligned_alloc(kCacheLine, kObjectBlock);
    if (!b) {
      blocks_.pop_back();
      throw std::bad_alloc();
    }
    LW_POOL_POISON(b, kObjectBlock);
    blocks_.back() = b;
    used_ = 0;
  }
  void* p = static_cast<std::byte*>(blocks_.back()) + used_ * kObjectSlot;
  ++used_;
  LW_POOL_UNPOISON(p, kObjectSlot);
  return p;
}

void Scene::ObjectPool::release(void* slot) {
  auto* f = static_cast<FreeSlot*>(slot);
  f->next = free_;
  free_ = f;
  LW_POOL_POISON(f, kObjectSlot);
}

void Scene::ReleaseObject::operator()(SceneObject* o) const {
  Scene& scene = o->scene();
  o->~SceneObject();
  scene.object_pool_.release(o);
}

Scene::Scene(Runtime& runtime, std::string name)
    : runtime_(runtime), name_(std::move(name)), physics_(make_physics_system(*this)) {}

Scene::~Scene() {
  tearing_down_ = true;
  // Deactivate and destroy everything, roots in order, so components see the usual calls.
  std::vector<Ref<SceneObject>> roots(roots_.begin(), roots_.end());
  std::vector<SceneObject*> dead;
  for (auto& r : roots) {
    if (SceneObject* o = r.get()) run_destroy_calls(*o, dead);
  }
  free_objects(dead);
  for (auto& r : routines_) {
    if (r.handle) r.handle.destroy();
  }
  routines_.clear();
  delayed_.clear();
  physics_.reset();
  objects_.clear();
}

SceneObject& Scene::create_object(std::string name, SceneObject* parent) {
  ++structure_stamp_;
  ++hierarchy_stamp_;
  void* slot = object_pool_.allocate();
  std::unique_ptr<SceneObject, ReleaseObject> made;
  try {
    made.reset(::new (slot) SceneObject(*this, std::move(name)));
  } catch (...) {
    object_pool_.release(slot);
    throw;
  }
  SceneObject& o = *made;
  objects_.push_back(std::move(made));
  if (parent) {
    o.parent_ = parent;
    parent->children_.push_back(&o);
    o.active_in_scene_ = begun_ && parent->active_in_scene_ && o.active_self_;
  } else {
    roots_.push_back(&o);
    o.active_in_scene_ = begun_ && o.active_self_;
  }
  return o;
}

void Scene::destroy(SceneObject& o) {
  if (o.marked_for_destroy_) return;
  o.marked_for_destroy_ = true;
  to_destroy_.emplace_back(o);
}

void Scene::collect(SceneObject& o, bool only_active, std::vector<Ref<SceneObject>>& out) const {
  if (only_active && !o.active_self_) return;
  out.emplace_back(o);
  for (SceneObject* c : o.children_) collect(*c, only_active, out);
}

std::vector<SceneObject*> Scene::find_all(std::string_view path) const {
  std::vector<SceneObject*> level;
  std::vector<SceneObject*> next;
  size_t start = 0;
  bool first = true;
  while (true) {
    const size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    next.clear();
    const auto& pool = first ? roots_ : level;
    if (first) {
      for (SceneObject* o : pool) if (o->name_ == part) next.push_back(o);
    } else {
      for (SceneObject* p : pool) {
        for (SceneObject* c : p->children_) if (c->name_ == part) next.push_back(c);
      }
    }
    level.swap(next);
    first = false;
    if (slash == std::string_view::npos || level.empty()) break;
    start = slash + 1;
  }
  return level;
}

SceneObject* Scene::find(std::string_view path) const {
  auto all = find_all(path);
  return all.size() == 1 ? all.front() : nullptr;
}

void Scene::for_each_object(const std::function<void(SceneObject&)>& fn) const {
  std::vector<Ref<SceneObject>> all;
  for (SceneObject* r : roots_) collect(*r, false, all);
  for (auto& ref : all) {
    if (SceneObject* o = ref.get()) fn(*o);
  }
}

// --- lifecycle -------------------------------------------------------------------------------

void Scene::begin() {
  begun_ = true;
  std::vector<Ref<SceneObject>> roots(roots_.begin(), roots_.end());
  for (auto& r : roots) {
    SceneObject* o = r.get();
    if (o && o->active_self_ && !o->active_in_scene_) activate_tree(*o);
  }
}

void Scene::object_activation_changed(SceneObject& o, bool now_active) {
  if (!begun_) return;
  const bool parent_active = o.parent_ ? o.parent_->active_in_scene_ : true;
  if (!parent_active) return;
  if (now_active) {
    activate_tree(o);
  } else {
    deactivate_tree(o);
  }
}

void Scene::activate_tree(SceneObject& top) {
  // Flags first, so a callback sees the whole subtree active; then calls, parents first.
  // Callbacks may show, hide or destroy anything: each object and component is checked again
  // just before its call.
  std::vector<Ref<SceneObject>> objs;
  collect(top, true, objs);
  for (auto& r : objs) r->active_in_scene_ = true;
  for (auto& r : objs) {
    SceneObject* o = r.get();
    if (!o || !o->active_in_scene_) continue;
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Ref<Component> c(o->components_[i].get());
      if (c && o->active_in_scene_) create_and_enable(*c);
    }
  }
}

void Scene::deactivate_tree(SceneObject& top) {
  // The top's own flag may already be off (that is why it is being deactivated).
  std::vector<Ref<SceneObject>> objs{Ref<SceneObject>(top)};
  for (SceneObject* c : top.children_) collect(*c, true, objs);
  // Only those that were active change state; the flags are cleared before any call.
  std::vector<Ref<SceneObject>> changed;
  for (auto& r : objs) {
    if (r->active_in_scene_) {
      r->active_in_scene_ = false;
      changed.push_back(r);
    }
  }
  for (auto& r : changed) {
    SceneObject* o = r.get();
    if (!o) continue;
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      end_routines_of(*c);
      if (c->live_) disable(*c);
    }
  }
}

void Scene::create_and_enable(Component& c) {
  Ref<Component> ref(&c);
  if (!c.created_) {
    c.created_ = true;
    dispatch(c, "create", [&] { c.on_create(); });
  }
  if (ref && c.enabled_ && !c.live_ && c.object_->active_in_scene_) enable(c);
}

namespace {
// What stands in the per-frame list where a component left it during a phase: its update does
// nothing, so the walk calls every entry without testing it. One for the process, made before
// any scene, so it holds the same handle slot in every run.
class Vacancy final : public Component {
  LW_COMPONENT(Vacancy)
 public:
  void on_update() override {}
};
Vacancy g_vacancy;
}  // namespace

void Scene::set_updating(Component& c, bool on) {
  if (on) {
    if (c.update_slot_ < 0 && !c.no_update_) {
      c.update_slot_ = static_cast<int32_t>(updating_.size() + updating_joined_.size());
      (in_update_phase_ ? updating_joined_ : updating_).push_back(&c);
    }
  } else if (c.update_slot_ >= 0) {
    const size_t slot = static_cast<size_t>(c.update_slot_);
    (slot < updating_.size() ? updating_[slot] : updating_joined_[slot - updating_.size()]) = &g_vacancy;
    c.update_slot_ = -1;
    updating_holes_ = true;
  }
}

void Scene::enable(Component& c) {
  c.live_ = true;
  if (c.started_) set_updating(c, true);
  if (!c.started_ && !c.start_queued_) {
    c.start_queued_ = true;
    pending_start_.emplace_back(c);
  }
  dispatch(c, "enable", [&] { c.on_enable(); });
}

void Scene::disable(Component& c) {
  c.live_ = false;
  set_updating(c, false);
  dispatch(c, "disable", [&] { c.on_disable(); });
}

void Scene::component_enabled_changed(Component& c) {
  if (!begun_ || !c.object_->active_in_scene_) return;
  if (c.enabled_) {
    if (!c.live_) create_and_enable(c);
  } else if (c.live_) {
    disable(c);
  }
}

void Scene::component_added(Component& c) {
  ++structure_stamp_;
  ++hierarchy_stamp_;
  components_.push_back(&c);
  if (begun_ && c.object_->active_in_scene_) create_and_enable(c);
}

// --- frame phases ----------------------------------------------------------------------------

void Scene::run_starts() {
  // Starts queued during this phase (a start that shows another object) run in it too.
  for (size_t i = 0; i < pending_start_.size(); ++i) {
    Component* c = pending_start_[i].get();
    if (!c) continue;
    c->start_queued_ = false;
    if (c->started_ || !c->live_) continue;  // disabled again before its start: queued anew on enable
    c->started_ = true;
    Ref<Component> ref(c);
    dispatch(*c, "start", [&] { c->on_start(); });
    if (ref && c->live_) set_updating(*c, true);
  }
  pending_start_.clear();
}

namespace {
constexpr size_t kPrefetchComponent = 8;
constexpr size_t kPrefetchObject = 4;
// Below this many updating components the list, the components and their objects stay in cache
// from frame to frame, and asking ahead would only add work to every call. Measured on copies
// of a hunt in progress: it saves about 5% of the frame at 3,000 updating components and 13% at
// 4,900, and nothing measurable at 560 or 1,600; on a list of components whose update touches
// nothing but themselves it costs a fifth at 1,000 and 2,000, where the walk alone keeps the
// hardware's own prefetch ahead.
constexpr size_t kPrefetchFrom = 2048;

// One component's update under the same containment as dispatch(), written out: through the
// lambda this hot loop measured about a quarter slower.
[[gnu::always_inline]] inline void update_one(Scene& scene, Component& c) {
  try {
    c.on_update();
  } catch (const ScriptError& e) {
    scene.log_fault(c, "update", e);
  } catch (const std::exception& e) {
    scene.internal_error(c, "update", e.what());
  }
}
}  // namespace

void Scene::update_phase() {
  // Components that join during the phase are appended after it and wait for the next frame.
  Component* const* list = updating_.data();
  const size_t n = updating_.size();
  in_update_phase_ = true;
  if (n < kPrefetchFrom) {
    for (size_t i = 0; i < n; ++i) update_one(*this, *list[i]);
  } else {
    for (size_t i = 0; i < n; ++i) {
      // In a large scene a component and its object are rarely still in cache from the last
      // frame: ask for them a few steps ahead (the component first, its object once it is near).
      if (i + kPrefetchComponent < n) __builtin_prefetch(list[i + kPrefetchComponent]);
      if (i + kPrefetchObject < n) __builtin_prefetch(list[i + kPrefetchObject]->object_);
      update_one(*this, *list[i]);
    }
  }
  in_update_phase_ = false;
  if (!updating_joined_.empty()) {
    updating_.insert(updating_.end(), updating_joined_.begin(), updating_joined_.end());
    updating_joined_.clear();
  }
  if (updating_holes_) {
    updating_holes_ = false;
    std::erase(updating_, &g_vacancy);
    for (size_t i = 0; i < updating_.size(); ++i) updating_[i]->update_slot_ = static_cast<int32_t>(i);
  }
}

void Scene::schedule(Component& c, float seconds, std::string_view name, std::function<void()> fn) {
  delayed_.push_back(Delayed{Ref<Component>(&c), game_time_ + static_cast<double>(seconds), next_seq_++,
                             std::string(name), std::move(fn)});
}

void Scene::run_delayed() {
  // Due calls run in order of due time, then of scheduling; calls scheduled while they run
  // wait for a later frame.
  const uint64_t seq_limit = next_seq_;
  while (true) {
    size_t best = delayed_.size();
    for (size_t i = 0; i < delayed_.size(); ++i) {
      const Delayed& d = delayed_[i];
      if (d.seq >= seq_limit || d.due > game_time_ + 1e-9) continue;
      if (best == delayed_.size() || d.due < delayed_[best].due ||
          (d.due == delayed_[best].due && d.seq < delayed_[best].seq)) {
        best = i;
      }
    }
    if (best == delayed_.size()) break;
    Delayed d = std::move(delayed_[best]);
    delayed_.erase(delayed_.begin() + static_cast<std::ptrdiff_t>(best));
    if (Component* c = d.target.get()) dispatch(*c, d.name, d.fn);
  }
}

void Scene::start_routine(Component& c, Routine routine, std::string_view name) {
  Routine::Handle h = routine.release();
  if (!h) return;
  routines_.push_back(RoutineEntry{Ref<Component>(&c), h, game_time_, std::string(name)});
  ++c.routines_;
  resume(routines_.back());
}

void Scene::resume(RoutineEntry& r) {
  // Careful: resuming may start routines, which reallocates routines_; copy what is needed.
  Routine::Handle h = r.handle;
  Ref<Component> owner = r.owner;
  h.resume();
  // Find the entry again: it may have moved.
  auto it = std::find_if(routines_.begin(), routines_.end(), [&](const RoutineEntry& e) { return e.handle == h; });
  if (it == routines_.end()) return;
  Component* c = owner.get();
  if (h.promise().error) {
    try {
      std::rethrow_exception(h.promise().error);
    } catch (const ScriptError& e) {
      if (c) log_fault(*c, it->name, e);
    } catch (const std::exception& e) {
      if (c) internal_error(*c, it->name, e.what());
    } catch (...) {
      if (c) internal_error(*c, it->name, "an exception that is not a std::exception");
    }
    it->dead = true;
  } else if (h.done()) {
    it->dead = true;
  } else {
    it->due = game_time_ + static_cast<double>(h.promise().wait);
  }
}

void Scene::end_routines_of(Component& c) {
  if (c.routines_ == 0) return;
  for (auto& r : routines_) {
    if (!r.dead && r.owner.get() == &c) r.dead = true;
  }
}

void Scene::run_routines() {
  const size_t n = routines_.size();
  for (size_t i = 0; i < n && i < routines_.size(); ++i) {
    if (routines_[i].dead || routines_[i].due > game_time_ + 1e-9) continue;
    Component* c = routines_[i].owner.get();
    if (!c || !c->object_->active_in_scene_) {
      routines_[i].dead = true;
      continue;
    }
    resume(routines_[i]);
  }
  // Dead routines are never running here, so their frames can be freed.
  for (auto& r : routines_) {
    if (r.dead) {
      if (Component* c = r.owner.get()) --c->routines_;
      r.handle.destroy();
      r.handle = {};
    }
  }
  std::erase_if(routines_, [](const RoutineEntry& r) { return !r.handle; });
}

void Scene::destroy_marked() {
  auto marked = std::move(to_destroy_);
  to_destroy_.clear();
  std::vector<SceneObject*> dead;
  for (auto& r : marked) {
    if (SceneObject* o = r.get()) run_destroy_calls(*o, dead);
  }
  free_objects(dead);
}

void Scene::run_destroy_calls(SceneObject& top, std::vector<SceneObject*>& dead) {
  Ref<SceneObject> top_ref(&top);
  if (top.active_in_scene_) {
    top.active_self_ = false;
    deactivate_tree(top);
  }
  if (!top_ref || top.dying_) return;
  std::vector<Ref<SceneObject>> objs;
  collect(top, false, objs);
  // Children first.
  for (auto it = objs.rbegin(); it != objs.rend(); ++it) {
    SceneObject* o = it->get();
    if (!o || o->dying_) continue;
    for (auto& c : o->components_) {
      end_routines_of(*c);
      if (c->created_) dispatch(*c, "destroy", [&] { c->on_destroy(); });
    }
  }
  for (auto& r : objs) {
    if (SceneObject* o = r.get(); o && !o->dying_) {
      o->dying_ = true;
      dead.push_back(o);
    }
  }
}

void Scene::free_objects(const std::vector<SceneObject*>& dead) {
  if (dead.empty()) return;
  ++structure_stamp_;
  ++hierarchy_stamp_;
  // One pass over each list, whatever the number of objects going.
  for (SceneObject* o : dead) {
    for (auto& c : o->components_) set_updating(*c, false);
  }
  std::erase_if(roots_, [](SceneObject* o) { return o->dying_; });
  for (SceneObject* o : dead) {
    if (o->parent_ && !o->parent_->dying_) std::erase(o->parent_->children_, o);
  }
  std::erase_if(components_, [](Component* c) { return c->object_->dying_; });
  for (auto& r : routines_) {
    Component* c = r.owner.get();
    if (!c || c->object_->dying_) r.dead = true;
  }
  // Routine frames of dying components are freed before the components themselves.
  for (auto& r : routines_) {
    if (r.dead && r.handle) {
      if (Component* c = r.owner.get()) --c->routines_;
      r.handle.destroy();
      r.handle = {};
    }
  }
  std::erase_if(routines_, [](const RoutineEntry& r) { return !r.handle; });
  std::erase_if(objects_, [](const auto& o) { return o->dying_; });
}

void Scene::focus(bool has_focus) {
  std::vector<Ref<Component>> targets;
  for (Component* c : components_) {
    if (c->created_ && c->object_->active_in_scene_) targets.emplace_back(c);
  }
  for (auto& r : targets) {
    Component* c = r.get();
    if (c && c->object_->active_in_scene_) dispatch(*c, "focus", [&] { c->on_focus(has_focus); });
  }
}

void Scene::invoke(const Binding& b) {
  Component* c = b.target.get();
  if (!c || !b.handler) {
    runtime_.log().line("binding: target component is gone (" + (b.handler ? b.handler->name : std::string("?")) + ")");
    return;
  }
  dispatch(*c, b.handler->name, [&] { b.handler->call(*c, b.arg); });
}

std::string Scene::describe_callback(const Component& c, std::string_view callback) {
  std::string out(c.type_name());
  out += " on ";
  out += c.object_ ? c.object_->path() : std::string("?");
  out += " (";
  out += callback;
  out += ")";
  return out;
}

void Scene::log_fault(const Component& c, std::string_view callback, const ScriptError& fault) {
  std::string line = "error: " + describe_callback(c, callback) + ": " + fault.what();
  // A reference the component holds as a field: say which, so the scene file can be fixed.
  if (fault.ref()) {
    if (const ComponentType* t = runtime_.types().find(c.type_name())) {
      for (const FieldInfo& f : t->fields) {
        if (f.storage && f.storage(c) == fault.ref()) {
          line += " (" + t->name + "." + f.name + ")";
          break;
        }
      }
    }
  }
  runtime_.log().line(line);
}

void Scene::internal_error(const Component& c, std::string_view callback, std::string_view cause) {
  const std::string line = "internal error: " + describe_callback(c, callback) + ": " + std::string(cause);
  runtime_.log().line(line);
  if (kInternalErrorsAbort) {
    std::fprintf(stderr, "%s\n(aborting: sanitizer builds stop at the first internal error)\n", line.c_str());
    std::abort();
  }
}

}  // namespace lw
