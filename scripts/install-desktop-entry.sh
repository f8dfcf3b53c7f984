#!/usr/bin/env bash
# Installs the desktop entry "zanvel.desktop" for ZANVEL_BINARY into ~/.local/share/applications:
# the taskbar identity (StartupWMClass) and the handler of "zanvel:" links
# (x-scheme-handler/zanvel), which the running instance receives through its single-instance socket.
# Usage: install-desktop-entry.sh ZANVEL_BINARY
set -euo pipefail
binary=$(realpath "$1")
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
apps="$data_home/applications"
mkdir -p "$apps"
entry="$apps/zanvel.desktop"
# Exec takes the binary quoted, so a folder with spaces still works; %u is the link.
# Inside a quoted Exec argument backslash, double quote, dollar and backquote take a backslash;
# then the file's string rule doubles every backslash; a literal percent sign is doubled.
quoted=$binary
for special in '\\' '"' '$' '`'; do
  quoted=${quoted//"$special"/\\$special}
done
quoted=${quoted//\\/\\\\}
quoted=${quoted//%/%%}
cat >"$entry.tmp" <<ENTRY
[Desktop Entry]
Type=Application
Name=Zanvel
Comment=Zanvel desktop assistant
Exec="$quoted" %u
Terminal=false
Categories=Utility;
MimeType=x-scheme-handler/zanvel;
StartupWMClass=zanvel
NoDisplay=false
ENTRY
mv "$entry.tmp" "$entry"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$apps" >/dev/null 2>&1 || true
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default zanvel.desktop x-scheme-handler/zanvel >/dev/null 2>&1 || true
fi
