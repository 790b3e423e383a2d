#pragma once
// Resumable routines as C++20 coroutines: `co_await wait_seconds(s)` suspends for s seconds of
// game time. Debian's Emscripten has only <experimental/coroutine>, so the header is chosen here.

#include <exception>
#include <utility>

#if __has_include(<coroutine>)
#include <coroutine>
namespace lw::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace lw::coro
#else
#include <experimental/coroutine>
namespace lw::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace lw::coro
#endif

namespace lw {

class Routine {
 public:
  struct promise_type {
    float wait = 0.f;  // seconds of the wait the routine is suspended in
    std::exception_ptr error;
    Routine get_return_object() { return Routine{coro::coroutine_handle<promise_type>::from_promise(*this)}; }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Routine() {
    if (h_) h_.destroy();
  }
  Handle release() { return std::exchange(h_, {}); }

 private:
  Handle h_{};
};

struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = seconds; }
  void await_resume() const noexcept {}
};
inline WaitSeconds wait_seconds(float seconds) { return WaitSeconds{seconds}; }

}  // namespace lw
