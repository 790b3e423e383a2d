// Setting the game up: the store a session opens and what it reports later.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "driver/launch.hpp"

namespace lw {
namespace {

namespace fs = std::filesystem;

// The store reports a failed write whenever it happens, long after start-up: the line must reach
// the runtime's log (with the old sink, ASan saw a write through a dead stack frame here).
TEST(GameLaunch, a_store_write_failing_after_start_up_is_logged_and_survived) {
  const fs::path dir = fs::temp_directory_path() / ("laserwing-launch-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Options o;
  o.content_dir = std::string(LW_DRIVER_FIXTURES) + "/menu";
  o.prefs_path = (dir / "prefs.sqlite3").string();
  std::ostringstream err;
  auto driver = make_game_driver(o, "laserwing", err, {.refuse_writes_after_open = true});
  ASSERT_TRUE(driver) << err.str();
  Runtime& rt = driver->runtime();
  rt.log().clear();
  rt.prefs().set_int("CurrentLevel", 3);
  ASSERT_FALSE(rt.log().lines().empty());
  EXPECT_EQ(rt.log().lines().front().rfind("prefs: ", 0), 0u) << rt.log().lines().front();
  EXPECT_EQ(rt.prefs().get_int("CurrentLevel"), 3) << "the run goes on in memory";
  driver.reset();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lw
