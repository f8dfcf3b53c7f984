#!/usr/bin/env bash
# Remakes the speech clips of the "audio" and "meeting-tap" self-tests with espeak-ng and sox: raw
# 16-bit little-endian mono PCM at 16 kHz, padded with silence and cut to their fixed lengths (far
# end and meeting tap 45281 samples, near end 42401 samples). The far end (her voice) peaks at -9 dBFS, the near end
# (the user) at -1 dBFS: the user speaks over her louder than her echo, as a person near the
# microphone does.
# Usage: make-audio-clips.sh [OUTPUT_FOLDER]   (default: core/selftest/clips)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/core/selftest/clips}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

make_clip() {  # name voice words-per-minute peak-dBFS samples text
  local name=$1 voice=$2 speed=$3 peak=$4 samples=$5 text=$6
  espeak-ng -v "$voice" -s "$speed" -w "$work/$name.wav" "$text"
  sox "$work/$name.wav" -r 16000 -c 1 -b 16 -e signed-integer -L -t raw "$work/$name.raw" \
    rate -v norm "$peak" pad 0 3
  head -c $((samples * 2)) "$work/$name.raw" >"$out/$name.pcm"
}

make_clip far_end en-us+f4 225 -9 45281 "Here is a longer answer, so the echo canceller can learn this room."
make_clip near_end en-us+m3 136 -1 42401 "Stop, what is two plus two?"
make_clip meeting_tap en-us+m3 260 -1 45281 "The quarterly numbers look strong, so we will hire two engineers."
