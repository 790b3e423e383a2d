#include "platform/handle.hpp"

#include <cassert>


namespace lw::detail {

constinit HandleView g_handle_view;

namespace {
// One table for the process: every Runtime is driven from one thread.
struct Table {
  std::vector<HandleSlot> slots{HandleSlot{}};  // slot 0 stays unused so {0,0} is null
  std::vector<uint32_t> free;
  ~Table() { g_handle_view = HandleView{}; }  // lookups after exit's teardown find nothing
};
Table& table() {
  static Table t;
  return t;
}
}  // namespace

HandleId handle_acquire(void* target) {
  Table& t = table();
  uint32_t index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
  } else {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.push_back(HandleSlot{});
    g_handle_view = HandleView{t.slots.data(), static_cast<uint32_t>(t.slots.size())};
  }
  t.slots[index].target = target;
  return HandleId{index, t.slots[index].generation};
}

void handle_release(HandleId id) {
  Table& t = table();
  assert(id.slot < t.slots.size() && t.slots[id.slot].generation == id.generation);
  HandleSlot& s = t.slots[id.slot];
  s.target = nullptr;
  // Generation 0 means null; a slot that wrapped around is retired rather than reused.
  if (++s.generation != 0) t.free.push_back(id.slot);
}
}  // namespace lw::detail
