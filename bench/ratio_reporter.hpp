#pragma once
// Ratios between rows of one benchmark run, printed after the usual table, each beside its
// target. Ratios across runs on a shared machine mean little; rows measured in the same run,
// interleaved and taken as medians, keep one load spike from deciding a ratio.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace lw::bench {

struct Ratio {
  Ratio(std::string label_, std::string numerator_, std::string denominator_, double target_, double scale_ = 1.0,
        bool excess_ = false, std::string scale_counter_ = {})
      : label(std::move(label_)),
        numerator(std::move(numerator_)),
        denominator(std::move(denominator_)),
        target(target_),
        scale(scale_),
        excess(excess_),
        scale_counter(std::move(scale_counter_)) {}
  std::string label;
  std::string numerator;    // full row name, e.g. "BM_Frame/10"
  std::string denominator;  // its yardstick
  double target = 1.0;      // the ratio must not exceed this
  double scale = 1.0;       // the denominator is multiplied by this (work grown by a factor)
  bool excess = false;      // (numerator - denominator) / denominator: what the numerator adds
  // When set, `scale` is this counter of the numerator's row over the denominator's: the work
  // each row did, as the rows count it.
  std::string scale_counter;
  // When set: (numerator - denominator) / this row, what the numerator adds to cheap work measured
  // against a costlier row (a recorder's work on an empty frame, against a whole frame).
  std::string over;
  // When set: this row's time is first taken off both sides, so the ratio compares what each side
  // adds to a common base (N copies of a level against one, in the same scene around them).
  std::string base;
  static Ratio with_base(Ratio r, std::string base_row) {
    r.base = std::move(base_row);
    return r;
  }
};

// A counter of one row that must reach a floor (a rate, say: frames per second), or with
// at_most stay under a ceiling (a cost the row measured itself, in per cent, say).
struct Floor {
  Floor(std::string label_, std::string row_, std::string counter_, double target_)
      : label(std::move(label_)), row(std::move(row_)), counter(std::move(counter_)), target(target_) {}
  static Floor at_most(std::string label_, std::string row_, std::string counter_, double target_) {
    Floor f(std::move(label_), std::move(row_), std::move(counter_), target_);
    f.ceiling = true;
    return f;
  }
  std::string label;
  std::string row;      // full row name
  std::string counter;  // one of its counters
  double target = 0.0;  // the counter must be at least this (at most, for a ceiling)
  bool ceiling = false;
};

// Takes each row's median CPU time when repetitions are on, else its single time: on a shared
// machine the wall clock counts the other jobs too.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Ratio> ratios, std::vector<Floor> floors = {})
      : ratios_(std::move(ratios)), floors_(std::move(floors)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        times_[name] = r.GetAdjustedCPUTime() * unit_ns(r.time_unit);
        counters_[name] = r.counters;
        medians_.insert(name);
      } else if (r.run_type == Run::RT_Iteration && !medians_.count(name)) {
        times_[name] = r.GetAdjustedCPUTime() * unit_ns(r.time_unit);
        counters_[name] = r.counters;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-44s %14s %14s %9s %7s\n", "ratio (CPU ns)", "row", "yardstick", "ratio", "target");
    for (const Ratio& q : ratios_) {
      const auto n = times_.find(q.numerator);
      const auto d = times_.find(q.denominator);
      if (n == times_.end() || d == times_.end()) {
        std::printf("%-44s %14s\n", q.label.c_str(), "(not run)");
        continue;
      }
      double scale = q.scale;
      if (!q.scale_counter.empty()) {
        const auto cn = counters_[q.numerator].find(q.scale_counter);
        const auto cd = counters_[q.denominator].find(q.scale_counter);
        if (cn == counters_[q.numerator].end() || cd == counters_[q.denominator].end() || cd->second.value == 0) {
          std::printf("%-44s %14s\n", q.label.c_str(), "(no work counter)");
          continue;
        }
        scale = cn->second.value / cd->second.value;
      }
      double num = n->second;
      double den = d->second;
      if (!q.base.empty()) {
        const auto b = times_.find(q.base);
        if (b == times_.end()) {
          std::printf("%-44s %14s\n", q.label.c_str(), "(not run)");
          continue;
        }
        num -= b->second;
        den -= b->second;
      }
      const double base = den * scale;
      double ratio = q.excess ? (num - base) / base : num / base;
      if (!q.over.empty()) {
        const auto o = times_.find(q.over);
        if (o == times_.end()) {
          std::printf("%-44s %14s\n", q.label.c_str(), "(not run)");
          continue;
        }
        ratio = (num - base) / o->second;
      }
      std::printf("%-44s %14.0f %14.0f %9.3f %7.2f %s\n", q.label.c_str(), num, base, ratio, q.target,
                  ratio <= q.target ? "ok" : "MISSED");
    }
    for (const Floor& f : floors_) {
      const auto row = counters_.find(f.row);
      if (row == counters_.end() || row->second.find(f.counter) == row->second.end()) {
        std::printf("%-44s %14s\n", f.label.c_str(), "(not run)");
        continue;
      }
      const double v = row->second.at(f.counter).value;
      const bool ok = f.ceiling ? v <= f.target : v >= f.target;
      std::printf("%-44s %14.2f %14s %9s %7.2f %s\n", f.label.c_str(), v, f.counter.c_str(), f.ceiling ? "at most" : "at least",
                  f.target, ok ? "ok" : "MISSED");
    }
  }

 private:
  static double unit_ns(benchmark::TimeUnit u) {
    switch (u) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1.0;
    }
  }
  std::vector<Ratio> ratios_;
  std::vector<Floor> floors_;
  std::map<std::string, double> times_;
  std::map<std::string, benchmark::UserCounters> counters_;
  std::set<std::string> medians_;
};

// Runs the registered benchmarks with the reporter: three interleaved repetitions of each row
// unless the command line says otherwise.
inline int run_with_ratios(int argc, char** argv, std::vector<Ratio> ratios, std::vector<Floor> floors = {}) {
  std::vector<char*> args{argv[0]};
  char repetitions[] = "--benchmark_repetitions=3";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.end(), {repetitions, interleave, aggregates});
  args.insert(args.end(), argv + 1, argv + argc);
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::move(ratios), std::move(floors));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace lw::bench
