#!/usr/bin/env bash
# Runs one self-test the way the test suite does: a fresh scratch HOME and ZANVEL_HOME, no model
# API keys in the environment, and the scratch folder removed afterwards. With ZANVEL_SELFTEST_SEED
# set, that folder's contents are copied into the scratch ZANVEL_HOME first.
# Usage: run-selftest.sh ZANVEL_BINARY NAME [ARGS...]
set -uo pipefail
binary=$1
shift
# A self-test that claimed a test display (see scripts/with-display.sh) runs on it and its bus.
if [[ "${CTEST_RESOURCE_GROUP_0_DISPLAYS:-}" =~ ^id:([a-z0-9_]+), ]]; then
  id=${BASH_REMATCH[1]}
  display_variable=ZANVEL_TEST_DISPLAY_$id bus_variable=ZANVEL_TEST_BUS_$id
  if [[ -n "${!display_variable:-}" && -n "${!bus_variable:-}" ]]; then
    export DISPLAY=${!display_variable} DBUS_SESSION_BUS_ADDRESS=${!bus_variable}
  fi
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zanvel-selftest.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home"
if [[ -n "${ZANVEL_SELFTEST_SEED:-}" ]]; then
  mkdir -p "$scratch/zanvel" && cp -R "$ZANVEL_SELFTEST_SEED/." "$scratch/zanvel/" || exit 1
fi
env -u GEMINI_API_KEY -u OPENAI_API_KEY -u ANTHROPIC_API_KEY -u OPENROUTER_API_KEY \
    -u ANTHROPIC_AUTH_TOKEN -u CLAUDE_CODE_OAUTH_TOKEN \
    -u ZANVEL_SELFTEST_SEED -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u ZANVEL_REGISTER_HOME \
    HOME="$scratch/home" ZANVEL_HOME="$scratch/zanvel" \
    "$binary" --selftest "$@"
