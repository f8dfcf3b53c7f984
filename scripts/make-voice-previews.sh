#!/usr/bin/env bash
# Remakes the six voice preview clips of the onboarding: a short spoken sample per voice from
# espeak-ng (each voice its own variant and pitch), encoded as AAC in an M4A file by ffmpeg, mono
# at 24 kHz. The clips are committed; run this only to change them (it needs espeak-ng and ffmpeg).
# Usage: make-voice-previews.sh [OUTPUT_FOLDER]   (default: core/onboarding/clips)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/core/onboarding/clips}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

make_clip() {  # name voice pitch words-per-minute text
  local name=$1 voice=$2 pitch=$3 speed=$4 text=$5
  espeak-ng -v "$voice" -p "$pitch" -s "$speed" -w "$work/$name.wav" "$text"
  ffmpeg -hide_banner -loglevel error -y -i "$work/$name.wav" -ac 1 -ar 24000 -c:a aac -b:a 64k \
    -map_metadata -1 -fflags +bitexact -flags:a +bitexact -movflags +faststart "$out/$name.m4a"
}

make_clip aoede en-us+f3 55 160 "Hi, I'm Aoede, warm and clear."
make_clip kore en-us+f4 45 175 "Hi, I'm Kore, crisp and direct."
make_clip leda en-us+f2 70 180 "Hi, I'm Leda, light and bright."
make_clip puck en-us+m4 60 190 "Hi, I'm Puck, quick and lively."
make_clip charon en-us+m3 35 150 "Hi, I'm Charon, calm and even."
make_clip fenrir en-us+m1 25 140 "Hi, I'm Fenrir, deep and steady."
