#!/usr/bin/env bash
# Installs what is missing, builds, and starts the assistant. Arguments go to zanvel.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ZANVEL_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
"$root/scripts/install-desktop-entry.sh" "$build_dir/app/zanvel"
exec "$build_dir/app/zanvel" "$@"
