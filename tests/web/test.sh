#!/usr/bin/env bash
# ./test --web: builds the browser build (scripts/web.sh), installs what the browser
# test needs (Debian's chromium, the pinned npm packages) and runs tests/web/run.mjs
# against build/web/site in headless Chromium, then tests/web/games.mjs. Options after
# --web go to run.mjs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"

need_apt=()
if [ -z "${CHROMIUM:-}" ] && ! command -v chromium >/dev/null 2>&1; then need_apt+=(chromium); fi
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then need_apt+=(nodejs npm); fi
if [ ${#need_apt[@]} -gt 0 ]; then
  echo "test --web: installing ${need_apt[*]}"
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need_apt[@]}"
  elif command -v sudo >/dev/null 2>&1; then
    sudo apt-get update -qq
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need_apt[@]}"
  else
    echo "test --web: these packages are missing; install them with:"
    echo "  apt-get install ${need_apt[*]}"
    exit 1
  fi
fi
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  echo "test --web: Node.js 20 or newer is needed for playwright-core (found $(node --version))"
  exit 1
fi

"$root/scripts/web.sh" build

# The pinned client only (playwright-core downloads no browser).
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)

# The menus, sandbox, preference and console checks, then the four other games
# played by touch (tests/web/games.mjs), saves across reloads and two tabs
# (storage.mjs), and the start on a plain host, failed downloads and the remote
# configuration's answers (startup.mjs); all run, any failure sets the status.
status=0
node tests/web/run.mjs "$@" || status=$?
node tests/web/games.mjs --out build/web-test/games || status=$?
node tests/web/storage.mjs --out build/web-test/storage || status=$?
node tests/web/startup.mjs --out build/web-test/startup || status=$?
exit $status
