#!/usr/bin/env bash
# Runs one self-test the way the test suite does: a fresh scratch HOME and ZANVEL_HOME, no model
# API keys in the environment, and the scratch folder removed afterwards. With ZANVEL_SELFTEST_SEED
# set, that folder's contents are copied into the scratch ZANVEL_HOME first.
# Usage: run-selftest.sh ZANVEL_BINARY NAME [ARGS...]
set -uo pipefail
binary=$1
shift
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
