# Sourced by the window tests. window_try FRESH CMD...: runs CMD, a command line that starts the
# game's window under xvfb-run, with its output (standard output and error) in $log and its exit
# code in $rc; FRESH, a file the run writes (or ""), is removed before each try.
# A virtual server that another test started at the same moment can take the display from under
# the window, which then says it found no display and plays headless: that run is not a window's,
# so it is tried again, and after three such runs the test fails.
window_try() {
  local fresh=$1
  shift
  for try in 1 2 3; do
    [ -z "$fresh" ] || rm -f "$fresh"
    rc=0
    log=$("$@" 2>&1) || rc=$?
    grep -q "no display to open a window on" <<<"$log" || return 0
  done
  echo "the window found no display under Xvfb three times"
  exit 1
}
