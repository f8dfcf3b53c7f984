#!/usr/bin/env bash
# Runs every benchmark program of a build, each under its own private display
# (scripts/with-display.sh) with a scratch home, then prints one table of every figure that has a
# goal: the program, the figure, its goal and the verdict. A program's whole output stays in the
# results folder. Exits 1 when any goal was missed (whatever the program's own exit status) or any
# program failed.
# Usage: bench/run-all.sh [BUILD_DIR]   (default: build)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
bench="$build/bench"
# The desktop ports of the bench programs start the built program as their accessibility helper.
export ZANVEL_ATSPI_HELPER="$build/app/zanvel"

# Programs that another tree may not have yet are skipped when missing.
programs=(json_read memory_recall mcp_round_trip file_search gateway_request context_sync provider_stream
  chat_turn voice_turn audio_path talk_key screen_capture overlay_show writer_dictation writer_face_tick
  app_idle chat_stream setup_install)
programs+=(agent_bridge_round_trip cloud_coding_relay subagent_job transcript_read proactive_tick meeting_pipeline
  extension_call store_verify update_install github_tools issue_body onboarding_open onboarding_meter dashboard_open
  dashboard_scroll ink_sandbox ink_frames)

results=$(mktemp -d "${TMPDIR:-/tmp}/zanvel-bench-results.XXXXXX")
echo "run-all: outputs in $results"

failed=0
run_one() {  # NAME COMMAND...
  local name=$1
  shift
  local scratch
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/zanvel-bench-home.XXXXXX")
  mkdir -p "$scratch/home" "$scratch/run"
  chmod 700 "$scratch/run"
  echo "run-all: $name" >&2
  env HOME="$scratch/home" ZANVEL_HOME="$scratch/zanvel" XDG_RUNTIME_DIR="$scratch/run" \
    XDG_CONFIG_HOME="$scratch/home/.config" XDG_CACHE_HOME="$scratch/home/.cache" \
    XDG_DATA_HOME="$scratch/home/.local/share" \
    "$root/scripts/with-display.sh" "$@" >"$results/$name.out" 2>"$results/$name.err"
  local status=$?
  rm -rf "$scratch"
  echo "$status" >"$results/$name.status"
  if ((status != 0)); then failed=1; fi
}

for name in "${programs[@]}"; do
  if [[ -x "$bench/$name" ]]; then
    run_one "$name" "$bench/$name"
  fi
done
# The start-up script takes its own private display and scratch home.
if [[ -x "$build/app/zanvel" ]]; then
  echo "run-all: startup" >&2
  "$root/bench/startup/measure.sh" "$build/app/zanvel" >"$results/startup.out" 2>"$results/startup.err"
  echo $? >"$results/startup.status"
fi

printf '%-18s %-52s %s\n' program figure "value (goal): verdict"
for status_file in "$results"/*.status; do
  name=$(basename "$status_file" .status)
  status=$(cat "$status_file")
  found=0
  while IFS= read -r line; do
    found=1
    printf '%-18s %s\n' "$name" "$line"
    if [[ ${line,,} =~ missed\)?$ ]]; then failed=1; fi
  done < <(grep -iE 'goal.*(met|missed)\)?$' "$results/$name.out")
  if [[ $name == startup ]] && ((status == 0)); then
    grep -E '^startup:' "$results/$name.out" | sed 's/^startup: /startup            /'
  elif ((status > 1)) || { ((found == 0)) && ((status != 0)); }; then
    printf '%-18s %s\n' "$name" "did not run to its verdicts (exit $status; see $results/$name.err)"
    failed=1
  elif ((found == 0)); then
    printf '%-18s %s\n' "$name" "figures without goals (see $results/$name.out)"
  fi
done
exit "$failed"
