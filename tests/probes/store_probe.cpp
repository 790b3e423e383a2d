// The preferences store seen through the real game: kill -9 cycles on one store, and a game
// started on each kind of damaged or unusable store. Prints one summary line per probe
// ("<probe>: trials N, failures F[, first failure: PATH]") and exits 1 on any failure.
//
//   store_probe kill --game BIN --dir DIR [--cycles N] [--seconds S] [--seed X]
//   store_probe damaged --game BIN --dir DIR
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>

#include "tests/probes/game_process.hpp"

namespace fs = std::filesystem;
using Json = nlohmann::json;
using lw::probe::GameProcess;

namespace {

// Drives the real game over its JSON-lines protocol and judges its preferences store by the
// answers, the log and the exit status. main makes a private run folder and hands it to
// kill_cycles or damaged, which start games through GameProcess and count results in a Tally.
// kill_cycles carries the values it read in one cycle into the next as what the store must still
// hold. damaged prepares one bad store per case and leaves the verdict to expect_game. A game has
// to be finished or killed before its store file is altered or opened by the next one.
struct Args {
  std::string mode, game, dir;
  // Negative means no limit, for cycles and seconds alike; whichever limit is reached first ends
  // the kill loop.
  long cycles = -1;
  double seconds = -1;
  unsigned seed = 1;
};

// Few enough that up to 39 writes in a cycle overwrite some keys several times.
constexpr int kKeys = 8;
std::string key(int k) { return "probe_key_" + std::to_string(k); }

// dump without an indent puts no line breaks in the text, which a protocol of one request per line
// depends on.
std::string set_line(const std::string& k, long long v) {
  return Json{{"cmd", "prefs"}, {"op", "set_int"}, {"key", k}, {"value", v}}.dump();
}

bool ok_answer(const std::optional<std::string>& a) {
  if (!a) return false;
  // With exceptions turned off, malformed text parses to a discarded value, for which is_object is
  // false. No answer, garbage and a refusal thus all count as not ok.
  const Json j = Json::parse(*a, nullptr, false);
  return j.is_object() && j.value("ok", false);
}

// An empty result means there was no usable answer. It is kept apart from 0, which is a proper
// answer for a key that was never written.
std::optional<long long> get_int(GameProcess& g, const std::string& k) {
  const auto a = g.ask(Json{{"cmd", "prefs"}, {"op", "get_int"}, {"key", k}}.dump());
  if (!a) return std::nullopt;
  const Json j = Json::parse(*a, nullptr, false);
  if (!j.is_object() || !j.value("ok", false) || !j.contains("value") || !j["value"].is_number_integer()) {
    return std::nullopt;
  }
  return j["value"].get<long long>();
}

// Store lines ("prefs: ...") in the game's log so far.
std::vector<std::string> store_lines(GameProcess& g) {
  std::vector<std::string> out;
  const auto a = g.ask(R"({"cmd":"log"})");
  // A failed log request comes back as a line of its own, so that kill_cycles, which accepts no
  // store lines, does not take it for silence.
  if (!a) return {"<no answer to log>"};
  const Json j = Json::parse(*a, nullptr, false);
  if (!j.is_object() || !j.contains("lines")) return {"<bad log answer: " + *a + ">"};
  for (const auto& l : j["lines"]) {
    if (l.is_string() && l.get<std::string>().rfind("prefs:", 0) == 0) out.push_back(l.get<std::string>());
  }
  return out;
}

// The first failure's path is kept for the summary line, while each failure is described on
// standard error as it happens. The result of report serves as the exit code.
struct Tally {
  long trials = 0, failures = 0;
  std::string first;
  void fail(const std::string& what, const std::string& keep) {
    ++failures;
    std::cerr << "failure: " << what << "\n";
    if (first.empty()) first = keep;
  }
  int report(const std::string& name) const {
    std::cout << name << ": trials " << trials << ", failures " << failures;
    if (!first.empty()) std::cout << ", first failure: " << first;
    std::cout << "\n";
    return failures == 0 ? 0 : 1;
  }
};

std::vector<std::string> game_args(const std::string& store) { return {"--headless", "--prefs", store}; }

// --- kill -9 ---------------------------------------------------------------------------------

int kill_cycles(const Args& a) {
  const std::string store = a.dir + "/prefs.sqlite3";
  const std::string err = a.dir + "/game.err";
  std::mt19937 rng(a.seed);
  std::map<int, long long> expected;  // what the store must hold, from the cycles before
  Tally t;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(a.seconds < 0 ? 1e9 : a.seconds);
  // The time is checked between cycles, so a cycle that has begun runs to its end.
  for (long cycle = 1; (a.cycles < 0 || cycle <= a.cycles) && std::chrono::steady_clock::now() < until; ++cycle) {
    ++t.trials;
    const int writes = static_cast<int>(rng() % 40);  // confirmed before the kill
    const int delay_us = static_cast<int>(rng() % 3000);
    // Starts from the earlier cycles' values, because a kill must not lose old data either.
    std::map<int, long long> confirmed = expected;
    std::optional<std::pair<int, long long>> in_flight;
    bool ok = true;
    {
      GameProcess g(a.game, game_args(store), err);
      // Runs writes + 1 times: the first ones wait for their answer, the last is sent and left
      // open. With writes at 0 the game is killed with just that one request under way.
      for (int i = 0; i <= writes && ok; ++i) {
        const int k = static_cast<int>(rng() % kKeys);
        // The index stays below 1000, so no value repeats and a wrong one shows where it came
        // from: 3005 is write 5 of cycle 3.
        const long long v = cycle * 1000 + i;
        if (i < writes) {
          ok = ok_answer(g.ask(set_line(key(k), v)));
          if (ok) confirmed[k] = v;
        } else {
          in_flight = {k, v};
          // The answer is not read, so the kill can fall before, during or after this write; the
          // random delay of up to 3 ms varies the moment.
          g.send(set_line(key(k), v));
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
      // Also waits for the process to be gone, so the checking game does not meet a live one on
      // the same store.
      g.kill9();
    }
    const std::string keep = a.dir + "/failed-kill-" + std::to_string(cycle) + ".sqlite3";
    auto save = [&] {
      // The error code overload keeps a missing store file from ending the probe with an
      // exception.
      std::error_code ec;
      fs::copy_file(store, keep, fs::copy_options::overwrite_existing, ec);
    };
    // Handled before the next game starts, since that one truncates the same error file.
    if (!ok) {
      save();
      t.fail("cycle " + std::to_string(cycle) + ": a write was not confirmed: " + lw::probe::read_text(err), keep);
      continue;
    }
    GameProcess check(a.game, game_args(store), err);
    std::map<int, long long> now;
    std::string wrong;
    for (int k = 0; k < kKeys; ++k) {
      const auto v = get_int(check, key(k));
      if (!v) {
        wrong += " no answer for " + key(k);
        break;
      }
      now[k] = *v;
      const long long want = confirmed.count(k) ? confirmed[k] : 0;
      // The open write may have landed or not, and both are right. If key 2 was confirmed at 3001
      // and 3005 was in flight, 3001 and 3005 pass, while 0 or an older value fails.
      const bool landed = in_flight && in_flight->first == k && *v == in_flight->second;
      if (*v != want && !landed) wrong += " " + key(k) + "=" + std::to_string(*v) + " (confirmed " + std::to_string(want) + ")";
    }
    // Recovery after a kill has to be silent, so even correct values fail the cycle if the store
    // logged something.
    if (const auto lines = store_lines(check); !lines.empty()) wrong += " store said: " + lines.front();
    if (const int s = check.finish(); !(WIFEXITED(s) && WEXITSTATUS(s) == 0)) {
      wrong += " restarted game ended with " + lw::probe::describe_status(s);
    }
    if (!wrong.empty()) {
      save();
      t.fail("cycle " + std::to_string(cycle) + ":" + wrong, keep);
    }
    // Taken from what was read, not from confirmed, because that settles whether the open write
    // landed. A wrong value is adopted too and so is not reported again in later cycles.
    expected = now;
  }
  return t.report("kill-9 cycles");
}

// --- damaged stores --------------------------------------------------------------------------

void seed_store(const Args& a, const std::string& store) {
  GameProcess g(a.game, game_args(store), a.dir + "/seed.err");
  g.ask(set_line("Level", 4));
  g.ask(set_line("Coins", 1234));
  // Waits for the game to exit, so the caller can cut, lock or fill around a store that is no
  // longer in use.
  g.finish();
}

std::string raw_bytes(size_t n, unsigned seed) {
  // A fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Another program holding a lock on the store for as long as the object lives: the write lock
// (`exclusive` false), or one that keeps even readers out.
class LockHolder {
 public:
  // The lock belongs to a forked child, which opens its own SQLite connection, reports through one
  // pipe and then blocks on the other until the destructor writes to it.
  LockHolder(const std::string& store, bool exclusive) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(done_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      sqlite3* db = nullptr;
      sqlite3_open(store.c_str(), &db);
      // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
      // write. In WAL mode BEGIN EXCLUSIVE still lets readers in, so the exclusive variant sets
      // the locking mode first.
      const int rc = sqlite3_exec(db,
                                  exclusive ? "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM prefs;"
                                            : "BEGIN IMMEDIATE; SELECT count(*) FROM prefs;",
                                  nullptr, nullptr, nullptr);
      char c = rc == SQLITE_OK ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      (void)!::read(done_[0], &c, 1);
      ::_exit(0);
    }
    char c = 0;
    // Blocks until the child has reported, so the lock is already held when the constructor
    // returns with locked() true.
    locked_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
    ::close(ready[1]);
  }
  // Waits for the child after waking it, so its lock is released by the time the object is gone.
  ~LockHolder() {
    (void)!::write(done_[1], "x", 1);
    ::waitpid(pid_, nullptr, 0);
    ::close(done_[0]);
    ::close(done_[1]);
  }
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int done_[2] = {-1, -1};
  bool locked_ = false;
};

// A game on `store` must start, say exactly one store line, serve `level` for Level (0 when the
// store could not be kept), keep a change for the run, and end cleanly. Empty, or what went wrong.
// With `lock_after_start`, another program takes the store's write lock once the game runs,
// so the game's next write fails after its wait.
std::string expect_game(const Args& a, const std::string& store, long long level,
                        const std::string& lock_after_start = {}) {
  const std::string err = a.dir + "/damaged.err";
  GameProcess g(a.game, game_args(store), err);
  std::string wrong;
  // The first answer doubles as the sign that the game is running, so the lock below is taken
  // after the store was opened and read.
  if (const auto v = get_int(g, "Level"); !v) {
    return "the game did not start: " + lw::probe::read_text(err);
  } else if (*v != level) {
    wrong += " Level reads " + std::to_string(*v) + ", not " + std::to_string(level) + ";";
  }
  std::optional<LockHolder> holder;
  if (!lock_after_start.empty()) {
    holder.emplace(lock_after_start, false);
    if (!holder->locked()) return "the lock holder could not take the write lock";
  }
  if (!lock_after_start.empty()) {
    // The game must answer ok even though the store cannot take the write.
    if (!ok_answer(g.ask(set_line("Coins", 99)))) wrong += " no answer to a write;";
  }
  if (!ok_answer(g.ask(set_line("Fresh", 7)))) wrong += " no answer to a write;";
  // An empty optional also differs from 7, so a missing answer counts as a lost change.
  if (const auto v = get_int(g, "Fresh"); v != 7) wrong += " a change was not kept for the run;";
  holder.reset();  // its process holds the game's input open too, so it goes before the game's end
  // Read after the writes, so a store that complains once per write is caught: in the lock case
  // two writes go in while the lock is held, and one line is the limit.
  const auto lines = store_lines(g);
  if (lines.size() != 1) wrong += " " + std::to_string(lines.size()) + " store lines, not one;";
  if (const int s = g.finish(); !(WIFEXITED(s) && WEXITSTATUS(s) == 0)) {
    wrong += " the game ended with " + lw::probe::describe_status(s) + ": " + lw::probe::read_text(err);
  }
  return wrong;
}

int damaged(const Args& a) {
  Tally t;
  struct Case {
    const char* name;
    std::function<std::string(const std::string& store)> run;  // empty on success
  };
  const Case cases[] = {
      {"cut_by_its_last_byte",
       [&](const std::string& s) {
         seed_store(a, s);
         const std::string bytes = lw::probe::read_text(s);
         // The rest of the file is intact, yet Level is expected to read 0 and not the seeded 4: a
         // shortened store is not to be partly believed.
         write_bytes(s, bytes.substr(0, bytes.size() - 1));
         return expect_game(a, s, 0);
       }},
      {"random_bytes",
       [&](const std::string& s) {
         write_bytes(s, raw_bytes(8192, 7));
         return expect_game(a, s, 0);
       }},
      {"a_folder",
       [&](const std::string& s) {
         fs::create_directories(s);
         return expect_game(a, s, 0);
       }},
      {"locked_by_another_program",
       [&](const std::string& s) {
         seed_store(a, s);
         // Lives until the lambda returns, so it spans the game's whole run. Level must still read
         // 4 although the lock keeps readers out.
         LockHolder holder(s, true);
         if (!holder.locked()) return std::string("the lock holder could not lock the store");
         return expect_game(a, s, 4);
       }},
      {"locked_after_start",
       [&](const std::string& s) {
         seed_store(a, s);
         return expect_game(a, s, 4, s);
       }},
      {"full_disk",
       [&](const std::string& s) -> std::string {
         // In a child with a mount namespace of its own, so nothing stays mounted.
         const std::string mnt = fs::path(s).parent_path().string();
         const pid_t pid = ::fork();
         if (pid == 0) {
           // The mounts are made private first, so that the tmpfs does not spread back to the
           // parent's namespace. Exit code 10 tells the parent that mounting was impossible, which
           // it reports as skipped and counts as a pass.
           if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
               ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0) {
             ::_exit(10);
           }
           // Seeded after the mount, which hides the folder's earlier content, and before the
           // filler takes the remaining space.
           seed_store(a, s);
           {
             std::ofstream fill(mnt + "/filler", std::ios::binary);
             const std::string chunk(4096, 'f');
             // Flushing each 4096-byte chunk makes a full disk show at once; left in the stream's
             // buffer, the data would seem to be written.
             while (fill.write(chunk.data(), chunk.size()) && fill.flush()) {
             }
           }
           // Reading needs no free space, so the seeded Level is expected while new writes have
           // nowhere to go. The text cannot cross the fork, so it is printed here and just pass or
           // fail goes back as the exit code.
           const std::string wrong = expect_game(a, s, 4);
           if (!wrong.empty()) std::cerr << "full_disk:" << wrong << "\n";
           ::_exit(wrong.empty() ? 0 : 1);
         }
         int status = 0;
         ::waitpid(pid, &status, 0);
         if (WIFEXITED(status) && WEXITSTATUS(status) == 10) {
           std::cout << "full_disk: skipped (cannot mount a small tmpfs here)\n";
           return {};
         }
         return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::string() : " see the line above";
       }},
  };
  for (const Case& c : cases) {
    ++t.trials;
    const std::string dir = a.dir + "/" + c.name;
    std::error_code ec;
    // Each case gets an empty folder of its own, which is also the path reported if it fails.
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const std::string store = dir + "/prefs.sqlite3";
    if (const std::string wrong = c.run(store); !wrong.empty()) t.fail(std::string(c.name) + ":" + wrong, dir);
  }
  return t.report("damaged stores");
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  if (argc > 1) a.mode = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--game") a.game = v;
    else if (k == "--dir") a.dir = v;
    else if (k == "--cycles") a.cycles = std::atol(v.c_str());
    else if (k == "--seconds") a.seconds = std::atof(v.c_str());
    else if (k == "--seed") a.seed = static_cast<unsigned>(std::atol(v.c_str()));
    else {
      std::cerr << "store_probe: unknown option " << k << "\n";
      return 2;
    }
  }
  if (a.game.empty() || a.dir.empty() || (a.mode != "kill" && a.mode != "damaged")) {
    std::cerr << "usage: store_probe kill|damaged --game BIN --dir DIR [--cycles N] [--seconds S] [--seed X]\n";
    return 2;
  }
  // A fresh folder per run inside the one given: removed when all passed, kept for its failures.
  fs::create_directories(a.dir);
  std::string run = a.dir + "/run-XXXXXX";
  // mkdtemp replaces the X characters in place, so run holds the real folder name afterwards.
  if (::mkdtemp(run.data()) == nullptr) {
    std::cerr << "store_probe: cannot make a folder in " << a.dir << "\n";
    return 2;
  }
  // From here on the stores, error files and kept copies all go into the run folder, so removing
  // it leaves the caller's own files alone.
  a.dir = run;
  const int result = a.mode == "kill" ? kill_cycles(a) : damaged(a);
  if (result == 0) fs::remove_all(run);
  return result;
}
