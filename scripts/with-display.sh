#!/usr/bin/env bash
# Runs CMD... under private virtual X displays, each with a window manager (openbox), a
# compositor (xcompmgr, so that transparent windows are real) and a D-Bus session of its own, and
# stops them afterwards. ZANVEL_TEST_DISPLAYS (default 1) displays are started; a ctest command
# gets them as the resource "displays" (one slot each), and a test that claims one finds its
# display and bus in ZANVEL_TEST_DISPLAY_<id> and ZANVEL_TEST_BUS_<id>. CMD runs on the first, or
# with several on one more that no test claims.
# Usage: with-display.sh CMD [ARGS...]
set -euo pipefail

if (($# == 0)); then
  echo "usage: with-display.sh CMD [ARGS...]" >&2
  exit 2
fi
count=${ZANVEL_TEST_DISPLAYS:-1}
if ! [[ "$count" =~ ^[1-9][0-9]*$ ]]; then
  echo "with-display: ZANVEL_TEST_DISPLAYS must be a positive number" >&2
  exit 2
fi

helpers=()
scratch=$(mktemp -d)
stop_helpers() {
  local pid
  for pid in "${helpers[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${helpers[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap stop_helpers EXIT

# Waits until FILE holds a line that a helper wrote, at most 10 s.
wait_for_line() {
  local _
  for _ in $(seq 1 100); do
    [[ -s "$1" ]] && return 0
    sleep 0.1
  done
  return 1
}

# Starts display number INDEX: the server picks a free display number and tells us (-displayfd),
# the bus tells its address. Each bus has a runtime folder of its own, where the accessibility
# bus it starts keeps its socket.
start_display() {
  local id=d$1 display bus
  mkdir -m 700 "$scratch/$id.runtime"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$scratch/$id.display" >/dev/null 2>&1 &
  helpers+=($!)
  if ! wait_for_line "$scratch/$id.display"; then
    echo "with-display: Xvfb did not start" >&2
    exit 1
  fi
  display=":$(head -n1 "$scratch/$id.display")"
  XDG_RUNTIME_DIR="$scratch/$id.runtime" \
    dbus-daemon --session --nofork --print-address=3 3>"$scratch/$id.bus" >/dev/null 2>&1 &
  helpers+=($!)
  if ! wait_for_line "$scratch/$id.bus"; then
    echo "with-display: dbus-daemon did not start" >&2
    exit 1
  fi
  bus=$(head -n1 "$scratch/$id.bus")
  DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=$bus openbox >/dev/null 2>&1 &
  helpers+=($!)
  DISPLAY=$display xcompmgr >/dev/null 2>&1 &
  helpers+=($!)
  export "ZANVEL_TEST_DISPLAY_$id=$display" "ZANVEL_TEST_BUS_$id=$bus"
}

unset WAYLAND_DISPLAY
slots=()
for ((index = 0; index < count; index++)); do
  start_display "$index"
  slots+=("{\"id\": \"d$index\", \"slots\": 1}")
done
# With several displays, CMD and the tests that claim none get one of their own, so that their
# windows, focus and clipboard never meet a claiming test's.
if ((count > 1)); then
  start_display shared
  export DISPLAY=$ZANVEL_TEST_DISPLAY_dshared DBUS_SESSION_BUS_ADDRESS=$ZANVEL_TEST_BUS_dshared
else
  export DISPLAY=$ZANVEL_TEST_DISPLAY_d0 DBUS_SESSION_BUS_ADDRESS=$ZANVEL_TEST_BUS_d0
fi

spec="$scratch/resources.json"
(IFS=,; printf '{"version": {"major": 1, "minor": 0}, "local": [{"displays": [%s]}]}\n' "${slots[*]}") >"$spec"
if [[ "$(basename "$1")" == ctest ]]; then
  set -- "$1" --resource-spec-file "$spec" "${@:2}"
fi
status=0
"$@" || status=$?
exit "$status"
