#pragma once
// Counts every global allocation, so a benchmark can show that a steady frame allocates
// nothing. Include it in exactly one file of a benchmark program: it replaces the global
// operator new and delete.

// The counting operator new below pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

namespace lw::bench {
inline std::atomic<long> allocations{0};

// Sets `allocs/iter`: allocations since `before`, per iteration.
inline void report_allocations(benchmark::State& state, long before) {
  state.counters["allocs/iter"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}
}  // namespace lw::bench

// Out of line, so the compiler never pairs an inlined malloc with a delete expression.
__attribute__((noinline)) void* operator new(std::size_t n) {
  lw::bench::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
