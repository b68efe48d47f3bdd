#!/usr/bin/env bash
# Installs the pinned playwright-core into a folder of the build (web-test-deps.sh DIR
# VERSION), when it is not there yet. It drives the system's Chromium: browser downloads
# are switched off.
set -euo pipefail
dir=$1 version=$2
have=$(node -p "require('./$dir/node_modules/playwright-core/package.json').version" 2>/dev/null || true)
[[ "$have" == "$version" ]] && exit 0
mkdir -p "$dir"
[[ -f "$dir/package.json" ]] || echo '{"private": true}' >"$dir/package.json"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --prefix "$dir" --no-audit --no-fund --save-exact \
  "playwright-core@$version"
