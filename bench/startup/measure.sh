#!/usr/bin/env bash
# Start-up figures of the desktop app, measured in one run under a private display: the time from
# process start to the log line "app: launched (inactive)", and the proportional set size (PSS) of
# the idle app (the program itself, and with its web processes). Uses a scratch home and runtime
# folder, so a running instance of the user is neither reached nor disturbed.
# Usage: bench/startup/measure.sh [ZANVEL_BINARY]   (default: build/app/zanvel)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
binary=$(realpath "${1:-$root/build/app/zanvel}")

if [[ -z "${ZANVEL_BENCH_INNER:-}" ]]; then
  exec env ZANVEL_BENCH_INNER=1 "$root/scripts/with-display.sh" "$0" "$binary"
fi

scratch=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"
export HOME="$scratch/home" ZANVEL_HOME="$scratch/zanvel" XDG_RUNTIME_DIR="$scratch/run"
log="$ZANVEL_HOME/zanvel.log"

seconds_of_day() {  # HH:MM:SS.mmm -> seconds since midnight
  local h m s
  IFS=: read -r h m s <<<"$1"
  echo "$((10#$h)) * 3600 + $((10#$m)) * 60 + $s" | bc -l
}

started_ns=$(date +%s%N)
started_stamp=$(date -d "@${started_ns:0:10}.${started_ns:10:3}" +%H:%M:%S.%3N)
"$binary" >"$scratch/out" 2>&1 &
pid=$!

for _ in $(seq 1 1200); do
  if grep -q "app: launched (inactive)" "$log" 2>/dev/null; then break; fi
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "startup: zanvel ended before it launched" >&2
    cat "$scratch/out" >&2
    exit 1
  fi
  sleep 0.05
done
line=$(grep -m1 "app: launched (inactive)" "$log" || true)
if [[ -z "$line" ]]; then
  echo "startup: no \"app: launched (inactive)\" within 60 s" >&2
  exit 1
fi
launched_stamp=${line%% *}
elapsed=$(echo "$(seconds_of_day "$launched_stamp") - $(seconds_of_day "$started_stamp")" | bc -l)
if [[ $elapsed == -* ]]; then elapsed=$(echo "$elapsed + 86400" | bc -l); fi
elapsed_ms=$(printf '%.0f' "$(echo "$elapsed * 1000" | bc -l)")

# Let the idle app settle before reading its memory.
sleep 5
# Proportional set size: each shared page counts once, split between the processes that map it.
pss_kib() { awk '/^Pss:/ {print $2; exit}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }
own=$(pss_kib "$pid")
descendants() {
  local child
  for child in $(pgrep -P "$1" || true); do
    echo "$child"
    descendants "$child"
  done
}
total=$own
for child in $(descendants "$pid"); do
  total=$((total + $(pss_kib "$child")))
done

echo "startup: process start to \"app: launched (inactive)\": ${elapsed_ms} ms"
echo "startup: idle memory (PSS): zanvel $((own / 1024)) MiB, with its child processes $((total / 1024)) MiB"
