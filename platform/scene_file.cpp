/*
 * Turns JSON scene text into live objects in a Scene, collecting problems in the caller's list as
 * it goes instead of stopping at the first bad value. The work runs in passes whose order matters.
 * Parsing comes first, then a recursive walk creates objects and adds components, queueing each
 * component with its JSON and location. Fields are set only after that walk, because a field may
 * name an object that appears later in the file. On request, a last pass checks needed references,
 * but only if nothing was reported before it.
 */
#include "platform/scene_file.hpp"

#include <functional>
#include <string_view>

#include "platform/physics_system.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace lw {
namespace {

// Follows a parse as far as it gets and remembers the JSON pointer of the value it failed on.
// Run only after a failed parse, so a good file pays nothing for it.
class FailureLocator : public nlohmann::json_sax<Json> {
 public:
  // Stays "/" when the parse fails with no array or object open.
  std::string pointer = "/";

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool string(string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool start_object(std::size_t) override { return open(false); }
  // The key names the value about to be read, so a failure inside that value already has its step.
  // start_object has pushed the level written to here.
  bool key(string_t& k) override {
    levels_.back().key = k;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_array() override { return close(); }
  // Joins the open levels into a JSON pointer, outermost first: key "objects", index 2, key
  // "layer" gives "/objects/2/layer". Returning false ends the parse.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    std::string p;
    for (const Level& l : levels_) {
      p += '/';
      if (l.array) {
        p += std::to_string(l.index);
        continue;
      }
      for (char c : l.key) {
        // JSON pointer escapes: a key "a/b" becomes "a~1b", so it cannot be read as two steps.
        if (c == '~') p += "~0";
        else if (c == '/') p += "~1";
        else p += c;
      }
    }
    if (!p.empty()) pointer = std::move(p);
    return false;
  }

 private:
  struct Level {
    bool array = false;
    size_t index = 0;  // elements finished so far: the one being read, when it fails
    std::string key;
  };
  // Counts a finished value, and only when it sits directly in an array. In [1, 2, 1e999] two
  // values finish, so the index is 2 when the third fails.
  bool scalar() {
    if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
    return true;
  }
  // The parent's index is left alone until the container closes, so it still points at this
  // container while its contents are read.
  bool open(bool array) {
    levels_.push_back(Level{array, 0, {}});
    return true;
  }
  // The pop has to come first: the finished container then counts as one element of its parent,
  // not of itself.
  bool close() {
    levels_.pop_back();
    return scalar();
  }
  std::vector<Level> levels_;
};

// Parses with the same strictness and comment handling as parse_scene_text, so this second run
// stops where the first did. The result is ignored since a failure is expected.
std::string failure_location(const std::string& text) {
  FailureLocator locator;
  Json::sax_parse(text, &locator, nlohmann::detail::input_format_t::json, true, true);
  return locator.pointer;
}

// `json` points into the parsed document, which must outlive the builder. The location is kept as
// an offset and a size because the shared buffer may move as it grows.
struct PendingComponent {
  Component* component;
  const ComponentType* type;
  const Json* json;
  size_t where_at, where_size;  // its location, in the builder's buffer of locations
};

class Builder : public PathResolver {
 public:
  Builder(Scene& scene, const TypeRegistry& types, const std::string& file, std::vector<std::string>& problems)
      : scene_(scene), types_(types), file_(file), problems_(problems) {}

  // The same answer as Scene::find_all, through an index of names per parent: a file full of
  // references loads in time linear in its size instead of scanning siblings per reference.
  SceneObject* resolve(std::string_view path, std::string& error) override {
    // The object count stands in for "the index is current". References are resolved after all
    // objects exist, so one build normally serves the whole file.
    if (indexed_objects_ != scene_.object_count()) build_index();
    level_.assign(1, nullptr);  // the roots' parent
    size_t start = 0;
    while (true) {
      const size_t slash = path.find('/', start);
      const std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
      next_.clear();
      // Carries every match forward one path step at a time. With two roots "A" that each have one
      // child "B", "A/B" goes from the null parent to both A's, then to both B's, and is reported
      // as matching 2 objects.
      for (const SceneObject* parent : level_) {
        const Named* named = lookup(parent, part);
        if (!named) continue;
        if (named->count == 1) {
          next_.push_back(named->first);
          continue;
        }
        // The index keeps only the first of several siblings with one name, so the others are
        // found by scanning. A null parent means the roots.
        for (SceneObject* c : parent ? parent->children() : scene_.roots()) {
          if (c->name() == part) next_.push_back(c);
        }
      }
      level_.swap(next_);
      if (slash == std::string_view::npos || level_.empty()) break;
      start = slash + 1;
    }
    // Only a unique match is an answer; zero or several fill `error` and return null.
    if (level_.size() == 1) return level_.front();
    error = level_.empty() ? "no object at path \"" + std::string(path) + "\""
                           : "path \"" + std::string(path) + "\" matches " + std::to_string(level_.size()) + " objects";
    return nullptr;
  }

  void problem(const std::string& where, const std::string& cause) { problems_.push_back(file_ + ": " + where + ": " + cause); }

  // `where` is one buffer for the whole walk: each level appends its step and takes it off
  // again, so a deep tree costs memory in its depth, not in the square of it.
  void object(const Json& j, std::string& where, SceneObject* parent, int depth) {
    if (!j.is_object()) return problem(where, "expected an object, got " + codec::json_kind(j));
    // Roots are passed in at depth 1, so a tree of exactly kMaxSceneDepth levels is still built.
    // The limit also bounds this function's recursion.
    if (depth > kMaxSceneDepth) {
      return problem(where, "objects nest deeper than " + std::to_string(kMaxSceneDepth) +
                                " levels of children; flatten the tree (nothing below is built)");
    }
    // One pass over the keys finds every known one; unknown ones are reported in file order.
    static constexpr std::string_view kKeys[] = {"name", "tag", "layer", "active", "position", "rotation", "scale", "components", "children"};
    // The order must match kKeys, since a position in that array is used as the enum value.
    // kKeyCount doubles as "not found".
    enum Key { kName, kTag, kLayer, kActive, kPosition, kRotation, kScale, kComponents, kChildren, kKeyCount };
    // A null entry means the key is absent, and the object then keeps what create_object gave it.
    const Json* at[kKeyCount] = {};
    for (auto it = j.begin(); it != j.end(); ++it) {
      int found = kKeyCount;
      const std::string_view key = it.key();
      for (int k = 0; k < kKeyCount && found == kKeyCount; ++k) {
        if (key == kKeys[k]) found = k;
      }
      if (found == kKeyCount) {
        problem(where + "/" + it.key(), "unknown object key (known: name, tag, layer, active, position, rotation, scale, components, children)");
      } else {
        at[found] = &it.value();
      }
    }
    // Checked before anything is created, so an unnamed object is skipped along with its
    // components and children.
    if (!at[kName] || !at[kName]->is_string() || at[kName]->get_ref<const std::string&>().empty()) {
      problem(where + "/name", "every object needs a non-empty \"name\" string");
      return;
    }
    const std::string& name = at[kName]->get_ref<const std::string&>();
    // Reported without returning, so problems deeper in this object are still found. The build
    // fails anyway because the problem list grew.
    if (name.find('/') != std::string::npos) problem(where + "/name", "a name cannot contain '/' (paths join names with it)");
    SceneObject& o = scene_.create_object(name, parent);
    if (at[kTag]) {
      if (at[kTag]->is_string()) o.set_tag(at[kTag]->get<std::string>()); else problem(where + "/tag", "expected a string");
    }
    if (at[kLayer]) {
      const Json& l = *at[kLayer];
      // A float such as 3.0 is refused even though it is whole. An unsigned value too large for
      // int64_t turns negative in the conversion and fails the lower bound.
      if (l.is_number_integer() && l.get<int64_t>() >= 0 && l.get<int64_t>() <= 31) o.set_layer(l.get<int>());
      else problem(where + "/layer", "expected an integer layer 0..31");
    }
    if (at[kActive]) {
      if (at[kActive]->is_boolean()) o.active_self_direct(at[kActive]->get<bool>()); else problem(where + "/active", "expected true or false");
    }
    // The codecs require a resolver, but vectors hold no paths, so this one answers every lookup
    // with an error.
    NullResolver none;
    if (at[kPosition]) {
      Vec3 p;
      std::string e = codec::Codec<Vec3>::read(p, *at[kPosition], none);
      if (e.empty()) o.set_local_position(p); else problem(where + "/position", e);
    }
    if (at[kRotation]) {
      const Json& r = *at[kRotation];
      // The array's length selects the form: three numbers are Euler degrees, four are a
      // quaternion.
      if (r.is_array() && r.size() == 3) {
        Vec3 e3;
        std::string e = codec::Codec<Vec3>::read(e3, r, none);
        if (e.empty()) o.set_local_rotation(euler_degrees(e3)); else problem(where + "/rotation", e);
      } else if (r.is_array() && r.size() == 4) {
        Vec4 q;
        std::string e = codec::Codec<Vec4>::read(q, r, none);
        // The file puts w last while the constructor takes it first: [0,0,0,1] is passed as 1, 0,
        // 0, 0. A length of 1e-6 or less counts as zero.
        if (e.empty() && glm::length(q) > 1e-6f) o.set_local_rotation(Quat(q.w, q.x, q.y, q.z));
        else problem(where + "/rotation", e.empty() ? "a zero quaternion is no rotation" : e);
      } else {
        problem(where + "/rotation", "expected Euler degrees [x,y,z] or a quaternion [x,y,z,w]");
      }
    }
    if (at[kScale]) {
      Vec3 s;
      std::string e = codec::Codec<Vec3>::read(s, *at[kScale], none);
      if (e.empty()) o.set_local_scale(s); else problem(where + "/scale", e);
    }
    if (at[kComponents]) {
      const Json& cs = *at[kComponents];
      if (!cs.is_array()) {
        problem(where + "/components", "expected an array");
      } else {
        // Remembers the length to cut back to: "/objects/0" grows to "/objects/0/components/1" and
        // is trimmed again before the next component.
        const size_t mark = where.size();
        for (size_t i = 0; i < cs.size(); ++i) {
          where += "/components/";
          where += std::to_string(i);
          component(o, cs[i], where);
          where.resize(mark);
        }
      }
    }
    if (at[kChildren]) {
      const Json& ch = *at[kChildren];
      if (!ch.is_array()) {
        problem(where + "/children", "expected an array");
      } else {
        const size_t mark = where.size();
        for (size_t i = 0; i < ch.size(); ++i) {
          where += "/children/";
          where += std::to_string(i);
          object(ch[i], where, &o, depth + 1);
          where.resize(mark);
        }
      }
    }
  }

  // Creates the component and applies `enabled`, but leaves the other fields to fields(). An
  // unknown type is reported and never queued, so its fields are not checked.
  void component(SceneObject& o, const Json& j, const std::string& where) {
    const auto type_at = j.is_object() ? j.find("type") : j.end();
    if (!j.is_object() || type_at == j.end() || !type_at->is_string()) {
      return problem(where, "expected a component {\"type\": ..., fields...}");
    }
    const std::string& type_name = type_at->get_ref<const std::string&>();
    const ComponentType* type = types_.find(type_name);
    if (!type) return problem(where + "/type", "unknown component type \"" + type_name + "\"");
    Component& c = o.add_component(type->make());
    if (const auto enabled = j.find("enabled"); enabled != j.end()) {
      if (enabled->is_boolean()) c.set_enabled(enabled->get<bool>());
      else problem(where + "/enabled", "expected true or false");
    }
    // Locations share one buffer: most components are never named in a problem.
    pending_.push_back(PendingComponent{&c, type, &j, locations_.size(), where.size()});
    // Must follow the push, which took the buffer's size as this text's start. If the first
    // location is the 23 characters of "/objects/0/components/1", it is stored at 0 and the next
    // one starts at 23.
    locations_ += where;
  }

  // Must run after the whole object walk and before needs(), which reads the resulting values
  // back.
  void fields() {
    for (const PendingComponent& p : pending_) {
      // Builds the location text only when called, so a field that reads without a problem costs
      // no string.
      const auto at = [&](const std::string& key) { return location(p) + "/" + key; };
      for (const auto& [key, value] : p.json->items()) {
        if (key == "type" || key == "enabled") continue;
        const FieldInfo* f = p.type->field(key);
        if (!f) {
          problem(at(key), p.type->name + " has no field \"" + key + "\"");
          continue;
        }
        if (f->internal) {
          problem(at(key), "\"" + key + "\" of " + p.type->name + " is internal and cannot be set from a file");
          continue;
        }
        // An empty result means success. The builder passes itself as the resolver, so paths in a
        // field go through resolve().
        std::string e = f->read(*p.component, value, *this);
        if (!e.empty()) problem(at(key), e);
      }
    }
  }

  void needs() {
    for (const PendingComponent& p : pending_) {
      for (const FieldInfo& f : p.type->fields) {
        if (!f.needed) continue;
        const std::string where = location(p) + "/" + f.name;
        const std::string what = f.needed_component.empty() ? "an object" : "an object carrying " + f.needed_component;
        // Asks the component for its current value instead of looking at the JSON, so a needed
        // field that the file leaves out is checked too.
        const Json v = f.write(*p.component);
        if (v.is_null() || (v.is_array() && v.empty())) {
          problem(where, p.type->name + " needs " + what + " here and faults when it runs without one");
          continue;
        }
        if (!v.is_array()) {
          needed_entry(v, where, p.type->name, f);
          continue;
        }
        // Each entry is reported under its own index, so one list can yield several problems.
        for (size_t i = 0; i < v.size(); ++i) needed_entry(v[i], where + "/" + std::to_string(i), p.type->name, f);
      }
    }
  }

 private:
  std::string location(const PendingComponent& p) const { return std::string(locations_, p.where_at, p.where_size); }
  // Checks one reference in its written form, where a set one is a path string. With no needed
  // component named, any set reference is enough; otherwise the object must carry a component with
  // exactly that type name.
  void needed_entry(const Json& path, const std::string& where, const std::string& type, const FieldInfo& f) {
    if (!path.is_string()) return problem(where, type + " needs every entry of " + f.name + " set; this one is null");
    if (f.needed_component.empty()) return;
    const SceneObject* o = scene_.find(path.get_ref<const std::string&>());
    if (!o) return;
    for (const auto& c : o->components()) {
      if (c->type_name() == f.needed_component) return;
    }
    problem(where, "object " + o->path() + " carries no " + f.needed_component + ", which " + type + " needs on every " +
                       f.name + " entry");
  }

  struct NullResolver : PathResolver {
    SceneObject* resolve(std::string_view, std::string& error) override {
      error = "no paths here";
      return nullptr;
    }
  };
  // The index: open addressing over a power-of-two table at most half full, one slot per
  // distinct (parent, name), so neither building nor a lookup allocates per object.
  struct Named {
    const SceneObject* parent = nullptr;
    SceneObject* first = nullptr;  // null: an empty slot
    uint32_t count = 0;            // more than one: the parent's children are scanned for the rest
    uint64_t hash = 0;
  };
  // Mixes in the parent so that the same name under different parents tends to start at different
  // slots. A null parent adds nothing, so roots hash by name alone.
  static uint64_t name_hash(const SceneObject* parent, std::string_view name) {
    return std::hash<std::string_view>()(name) ^ (reinterpret_cast<uintptr_t>(parent) * 0x9e3779b97f4a7c15ull);
  }
  const Named* lookup(const SceneObject* parent, std::string_view name) const {
    // Before the first build the table has no slots, and the mask below would wrap around to a
    // huge value.
    if (index_.empty()) return nullptr;
    const uint64_t h = name_hash(parent, name);
    const size_t mask = index_.size() - 1;
    // Probes slot by slot with wraparound: in a table of 16, hash 31 starts at slot 15 and goes on
    // to 0. The loop ends because at least half the slots are empty.
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const Named& n = index_[i];
      // Entries are never removed one by one, so an empty slot proves the name is absent.
      if (!n.first) return nullptr;
      // The stored hash is compared first, which avoids most string comparisons.
      if (n.hash == h && n.parent == parent && n.first->name() == name) return &n;
    }
  }

  // Starts from a cleared table sized to at least twice the object count: 8 objects fit in 16
  // slots, 9 need 32.
  void build_index() {
    size_t size = 16;
    while (size < 2 * scene_.object_count()) size *= 2;
    index_.assign(size, Named{});
    // An explicit stack replaces recursion. Pushing in reverse makes objects come off in scene
    // order, parents before children.
    std::vector<SceneObject*> todo(scene_.roots().rbegin(), scene_.roots().rend());
    while (!todo.empty()) {
      SceneObject* o = todo.back();
      todo.pop_back();
      const uint64_t h = name_hash(o->parent(), o->name());
      for (size_t i = h & (size - 1);; i = (i + 1) & (size - 1)) {
        Named& n = index_[i];
        if (!n.first) {
          n = Named{o->parent(), o, 1, h};
          break;
        }
        // Siblings that share a name share a slot: three called "Crate" make one entry with a
        // count of 3.
        if (n.hash == h && n.parent == o->parent() && n.first->name() == o->name()) {
          ++n.count;
          break;
        }
      }
      todo.insert(todo.end(), o->children().rbegin(), o->children().rend());
    }
    indexed_objects_ = scene_.object_count();
  }

  // The scene, registry, file name and problem list are held by reference and must outlive the
  // builder.
  Scene& scene_;
  const TypeRegistry& types_;
  const std::string& file_;
  std::vector<std::string>& problems_;
  std::vector<PendingComponent> pending_;
  std::string locations_;
  // The index reads the objects' own names: it is rebuilt whenever the number of objects
  // changed since it was made, and names do not change while a file builds.
  std::vector<Named> index_;
  size_t indexed_objects_ = 0;
  // Working lists of resolve(), kept as members so their memory is reused from one lookup to the
  // next.
  std::vector<SceneObject*> level_, next_;
};

}  // namespace

// Adds one problem and returns false when the text cannot be parsed. Comments in the JSON are
// accepted.
bool parse_scene_text(const std::string& text, const std::string& file, Json& doc, std::vector<std::string>& problems) {
  try {
    doc = Json::parse(text, nullptr, true, true);
  } catch (const Json::parse_error& e) {
    problems.push_back(file + ": not valid JSON: " + e.what());
    return false;
  } catch (const Json::out_of_range&) {
    // The only range error the parser raises: a number no double can hold (1e999).
    problems.push_back(file + ": " + failure_location(text) + ": a number is outside the range of a double");
    return false;
  }
  return true;
}

// A parse failure returns before the scene is touched. `doc` lives until the inner call returns,
// which covers the builder's pointers into it.
bool build_scene(Scene& scene, const TypeRegistry& types, const std::string& text, const std::string& file,
                 std::vector<std::string>& problems, SceneCheck check) {
  Json doc;
  if (!parse_scene_text(text, file, doc, problems)) return false;
  return build_scene(scene, types, doc, file, problems, check);
}

// Returns true only if this call added no problem. On false the scene may already hold part of the
// file's objects.
bool build_scene(Scene& scene, const TypeRegistry& types, const Json& doc, const std::string& file,
                 std::vector<std::string>& problems, SceneCheck check) {
  // The caller's list may already contain entries, so success is judged by growth, not by
  // emptiness.
  const size_t before = problems.size();
  Builder b(scene, types, file, problems);
  if (!doc.is_object()) {
    b.problem("/", "a scene file holds an object {\"objects\": [...]}");
    return false;
  }
  for (const auto& [k, v] : doc.items()) {
    if (k != "objects" && k != "physics") b.problem("/" + k, "unknown key (known: objects, physics)");
  }
  if (doc.contains("physics")) {
    // Indexing a const document requires the key to exist, hence the contains() test first.
    const Json& ph = doc["physics"];
    // Once "physics" is present it must hold this boolean; an empty object is reported as well.
    if (ph.is_object() && ph.contains("rays_hit_triggers") && ph["rays_hit_triggers"].is_boolean()) {
      scene.physics().set_rays_hit_triggers(ph["rays_hit_triggers"].get<bool>());
    } else {
      b.problem("/physics", "expected {\"rays_hit_triggers\": true|false}");
    }
  }
  if (!doc.contains("objects") || !doc["objects"].is_array()) {
    b.problem("/objects", "expected an array of objects");
    return false;
  }
  const Json& objs = doc["objects"];
  std::string where;
  for (size_t i = 0; i < objs.size(); ++i) {
    where = "/objects/" + std::to_string(i);
    b.object(objs[i], where, nullptr, 1);
  }
  b.fields();
  // Skipped after earlier problems, because a reference that failed to read would be reported a
  // second time as unset.
  if (check == SceneCheck::can_run && problems.size() == before) b.needs();
  return problems.size() == before;
}

}  // namespace lw
