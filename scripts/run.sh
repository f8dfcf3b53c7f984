#!/usr/bin/env bash
# Installs what is missing, builds, installs the build for this user with the setup program, and
# starts the installed assistant. Arguments go to zanvel.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ZANVEL_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
"$build_dir/setup/zanvel-setup" /S
exec "$HOME/.local/bin/zanvel" "$@"
