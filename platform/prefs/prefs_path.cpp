#include <cstdlib>

#include "platform/prefs/prefs_store.hpp"

namespace lw {
namespace {

std::string join(std::string_view dir, std::string_view rest) {
  std::string out(dir);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (out != "/") out += '/';
  out += rest;
  return out;
}

}  // namespace

std::string default_prefs_path() {
  // The XDG base-directory rules say a relative value is invalid and must be ignored.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return join(xdg, "laserwing/prefs.sqlite3");
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return join(home, ".local/share/laserwing/prefs.sqlite3");
  return "./laserwing-prefs.sqlite3";
}

}  // namespace lw
