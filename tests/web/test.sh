#!/usr/bin/env bash
# ./test --web: builds the browser build (scripts/web.sh), installs what the browser
# test needs (Debian's chromium, the pinned npm packages) and runs tests/web/run.mjs
# against build/web/site in headless Chromium, with games.mjs, storage.mjs and
# startup.mjs; reports under build/web-test/. Options after --web go to run.mjs.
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

# The menus, sandbox, preference and console checks (run.mjs), the four other
# games played by touch (games.mjs), saves across reloads and two tabs
# (storage.mjs), and the start on a plain host, failed downloads and the remote
# configuration's answers (startup.mjs); all run, any failure sets the status.
# Each script has its own server, browser and profiles, so they run in two lanes
# side by side: much of their time is the game's own pacing (scene loads, ad and
# network deadlines) rather than work. SANDSMASH_WEB_LANES=1 runs them one by one.
# Each script's output is shown whole, in this order, once it is done.
logs="build/web-test/logs"
rm -rf "$logs" && mkdir -p "$logs"
script() {  # NAME ARGS...: runs tests/web/NAME.mjs, output to its log, status to its .rc
  local name="$1"; shift
  local rc=0
  node "tests/web/$name.mjs" "$@" >"$logs/$name.log" 2>&1 || rc=$?
  echo "$rc" >"$logs/$name.rc"
}
if [ "${SANDSMASH_WEB_LANES:-2}" = 1 ]; then
  script run --out build/web-test/run "$@"; script games --out build/web-test/games
  script storage --out build/web-test/storage; script startup --out build/web-test/startup
else
  (script run --out build/web-test/run "$@"; script storage --out build/web-test/storage) &
  lane=$!
  script games --out build/web-test/games
  script startup --out build/web-test/startup
  wait "$lane" || true
fi
status=0
for name in run games storage startup; do
  cat "$logs/$name.log"
  rc="$(cat "$logs/$name.rc" 2>/dev/null || echo 1)"
  [ "$rc" = 0 ] || status=$rc
done
exit $status
