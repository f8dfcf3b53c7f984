#!/usr/bin/env bash
# Runs CMD... under a private virtual X display with a window manager (openbox), a compositor
# (xcompmgr, so that transparent windows are real) and a D-Bus session, and stops them afterwards.
# Usage: with-display.sh CMD [ARGS...]
set -euo pipefail

if (($# == 0)); then
  echo "usage: with-display.sh CMD [ARGS...]" >&2
  exit 2
fi

helpers=()
stop_helpers() {
  local pid
  for pid in "${helpers[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${helpers[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_helpers EXIT

# -displayfd lets the server pick a free display number and tell us which one it took.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
helpers+=($!)
for _ in $(seq 1 100); do
  [[ -s "$display_file" ]] && break
  sleep 0.1
done
if [[ ! -s "$display_file" ]]; then
  echo "with-display: Xvfb did not start" >&2
  rm -f "$display_file"
  exit 1
fi
export DISPLAY=":$(head -n1 "$display_file")"
rm -f "$display_file"
unset WAYLAND_DISPLAY

openbox >/dev/null 2>&1 &
helpers+=($!)
xcompmgr >/dev/null 2>&1 &
helpers+=($!)

# The command's own session bus; dbus-run-session ends the bus when the command ends.
dbus-run-session -- "$@"
