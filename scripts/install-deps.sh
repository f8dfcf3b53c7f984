#!/usr/bin/env bash
# Installs every package the project needs to build and test. Idempotent and non-interactive:
# it asks apt only when something is missing, and runs `apt-get update` at most once.
set -euo pipefail

debian_packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config git
  # core libraries
  libboost1.81-dev libboost-url1.81-dev libcurl4-openssl-dev libssl-dev ca-certificates
  nlohmann-json3-dev libfmt-dev libpcre2-dev libsecret-1-dev libhowardhinnant-date-dev
  # window shell: GTK, WebKitGTK, tray, X11
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libx11-dev libxext-dev
  # desktop ports: X11 through XCB, images
  libxcb1-dev libxcb-shm0-dev libxcb-randr0-dev libxcb-composite0-dev libxcb-xtest0-dev
  libxcb-xfixes0-dev libxcb-screensaver0-dev libxcb-shape0-dev libxcb-ewmh-dev libxcb-keysyms1-dev
  libxcb-icccm4-dev
  # talk key: XInput2 raw key events
  libxi-dev
  libpng-dev libturbojpeg0-dev libstb-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # window tests: virtual display, window manager, compositor, D-Bus session, screenshots
  xvfb openbox xcompmgr dbus-x11 x11-apps x11-xserver-utils xdotool bc
  # audio: devices through PortAudio on ALSA's default PCM (routed to PulseAudio), loopback
  # selection through libpulse, echo cancellation, Unicode words; a private sound server for the
  # audio tests; espeak-ng and sox only to remake the self-test's speech clips
  portaudio19-dev libasound2-dev libpulse-dev libasound2-plugins pulseaudio pulseaudio-utils
  libwebrtc-audio-processing-dev
  libicu-dev espeak-ng sox
)
# page application: brotli for embedding its files, Node.js and npm when node is missing
debian_packages+=(libbrotli-dev)
command -v node >/dev/null || debian_packages+=(nodejs npm)

missing=()
for pkg in "${debian_packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page application's npm packages, when node_modules is missing or older than the lock file.
ui_dir=$(cd "$(dirname "$0")/../ui" && pwd)
if [[ ! -f "$ui_dir/node_modules/.package-lock.json" || "$ui_dir/package-lock.json" -nt "$ui_dir/node_modules/.package-lock.json" ]]; then
  echo "install-deps: npm ci in ui/"
  (cd "$ui_dir" && npm ci --no-audit --no-fund)
fi
