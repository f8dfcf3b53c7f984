#!/usr/bin/env bash
# Usage: build-bundle.sh OUT SCRIPT NPM...
# Builds a page bundle into OUT with `NPM run SCRIPT` ("build": the app's), or copies the bundle an
# earlier build made from the same files: SCRIPT, every file of this folder but node_modules, and
# the Node.js version, name a bundle in the cache (outside the tree, as the compiler cache), so
# that a second clone of the same commit builds no pages.
set -euo pipefail
ui=$(cd "$(dirname "$0")" && pwd)
out=$1
script=$2
shift 2
cache=${XDG_CACHE_HOME:-$HOME/.cache}/zanvel/ui-bundles
keep=8

key=$(
  cd "$ui"
  echo "$script"
  "$@" version --json
  find . -path ./node_modules -prune -o -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum
)
key=$(sha256sum <<<"$key" | cut -c1-32)

if [[ -f $cache/$key/.complete ]]; then
  rm -rf "$out"
  cp -a "$cache/$key" "$out"
  rm -f "$out/.complete"
  touch "$cache/$key"
  echo "ui bundle: the same sources were bundled before ($key)"
  exit 0
fi

(cd "$ui" && "$@" run "$script" -- --outDir "$out" --emptyOutDir)

# A bundle enters the cache whole or not at all; the oldest go beyond the last few.
mkdir -p "$cache"
staging=$(mktemp -d "$cache/.new.XXXXXX")
cp -a "$out/." "$staging/"
touch "$staging/.complete"
if ! mv -T "$staging" "$cache/$key" 2>/dev/null; then
  rm -rf "$staging"
fi
ls -1dt "$cache"/*/ 2>/dev/null | tail -n +$((keep + 1)) | xargs -r rm -rf
