#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit tests and self-tests) under a
# virtual display with a window manager, a compositor and a D-Bus session.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ZANVEL_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
"$root/scripts/with-display.sh" \
  ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 300
