#!/usr/bin/env bash
# Runs CMD... against a private PulseAudio daemon in a runtime folder of its own: a null sink is
# the default sink and its monitor the default source, so what the command plays through ALSA's
# default PCM (routed to PulseAudio) comes back on its default microphone. The daemon is stopped
# by its pid afterwards.
# Usage: with-audio.sh CMD [ARGS...]
set -euo pipefail

if (($# == 0)); then
  echo "usage: with-audio.sh CMD [ARGS...]" >&2
  exit 2
fi

runtime=$(mktemp -d "${TMPDIR:-/tmp}/zanvel-audio.XXXXXX")
daemon=""
command_pid=""
stop_daemon() {
  local pid
  for pid in $command_pid $daemon; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$runtime"
}
trap stop_daemon EXIT
# A test runner that gives up on us sends TERM: the command and the daemon go with us.
trap 'exit 143' TERM
trap 'exit 130' INT

mkdir -p "$runtime/home" "$runtime/run"
socket="$runtime/run/native"
# -n: no configuration script, only the modules named here; no idle exit, no autospawn.
# Off the session bus, so that several private daemons can run side by side.
env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY \
  HOME="$runtime/home" XDG_RUNTIME_DIR="$runtime/run" XDG_CONFIG_HOME="$runtime/home" \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
  --log-target="file:$runtime/pulseaudio.log" \
  -L "module-null-sink sink_name=zanvel_null rate=48000 channels=2" \
  -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
  -L "module-always-sink" >/dev/null 2>&1 &
daemon=$!

export PULSE_SERVER="unix:$socket"
for _ in $(seq 1 100); do
  pactl info >/dev/null 2>&1 && break
  if ! kill -0 "$daemon" 2>/dev/null; then break; fi
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  echo "with-audio: PulseAudio did not start" >&2
  cat "$runtime/pulseaudio.log" >&2 2>/dev/null || true
  exit 1
fi
pactl set-default-sink zanvel_null
pactl set-default-source zanvel_null.monitor

# In the background, so that a signal to this script is handled while the command runs.
"$@" &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=""
exit "$status"
