#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit tests and self-tests) under virtual
# displays with a window manager, a compositor and a D-Bus session; then runs the core unit tests
# once more, built with AddressSanitizer and UndefinedBehaviorSanitizer in a folder of their own
# while the first tests run.
# Both runs go to the end; the script fails when either does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ZANVEL_BUILD_DIR:-$root/build}
asan_dir=${ZANVEL_ASAN_BUILD_DIR:-$root/build-asan}
# Each phase's time goes to the end of the output.
timings=()
phase() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  local result=$?
  timings+=("$name: $((SECONDS - start)) s")
  return "$result"
}

phase "lambda check" "$root/scripts/check-coawait-lambdas.py"
phase "packages" "$root/scripts/install-deps.sh"
phase "build" "$root/scripts/build.sh"
cmake -S "$root" -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANVEL_SANITIZE=ON >/dev/null
# The sanitizer build runs beside the tests, at the lowest priority, on the cores they leave idle:
# a new compile starts only while the load stays under one job a core, so that the tests keep
# their share of the processors and of the memory. Its output follows the tests'.
asan_log="$asan_dir/build.log"
nice -n 19 cmake --build "$asan_dir" --parallel "$(nproc)" -- -l "$(nproc)" >"$asan_log" 2>&1 &
asan_build=$!

# The window tests claim one of six displays, so that six run at a time.
status=0
failed=()
phase "tests" env ZANVEL_TEST_DISPLAYS=6 "$root/scripts/with-display.sh" \
  ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 300 || {
  status=$?
  failed+=("$build_dir")
}
asan_built=0
phase "sanitizer build, after the tests" wait "$asan_build" || asan_built=$?
cat "$asan_log"
if ((asan_built != 0)); then
  echo "the sanitizer build failed"
  status=$asan_built
elif ! phase "sanitizer tests" "$root/scripts/with-display.sh" \
  ctest --test-dir "$asan_dir" --output-on-failure --parallel "$(nproc)" --timeout 300; then
  status=1
  failed+=("$asan_dir")
fi
# The failed tests again at the end, where a shortened log still shows them.
for dir in "${failed[@]}"; do
  echo "failed in $dir:"
  cat "$dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true
done
printf '%s\n' "${timings[@]}" "in all: $SECONDS s"
exit "$status"
