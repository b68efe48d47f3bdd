#!/usr/bin/env bash
# Installs the Debian packages the project needs, when they are missing. Idempotent.
# `install-deps.sh web` adds the browser build's tool chain and the browser for its tests.
set -euo pipefail

packages=(
  build-essential clang cmake ninja-build pkg-config zlib1g-dev libpng-dev
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev
  libsqlite3-dev nlohmann-json3-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev fonts-dejavu-core libmp3lame-dev
  libclang-rt-dev clang-tidy
  libcpp-httplib-dev libpq-dev libssl-dev postgresql wrk
)
if [[ "${1:-}" == "web" ]]; then
  packages+=(emscripten binaryen libstb-dev nodejs chromium python3 webp lame)
  # Some Node.js builds carry their own npm and conflict with Debian's package of it.
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
