#!/usr/bin/env bash
# Rewrites the shipped material files from edits.txt with sandsmash-tool.
# usage: assets/materials/make.sh [path/to/sandsmash-tool]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tool="${1:-$here/../../build/default/tools/sandsmash-tool}"
cd "$here"
while IFS= read -r line; do
  case "$line" in ''|'#'*) continue ;; esac
  read -r verb a b rest <<<"$line"
  if [ "$verb" = new ]; then
    "$tool" material new "$a" "$b.json" --force >/dev/null
  else
    "$tool" material set "$a.json" "$b" "$rest" >/dev/null
  fi
done < edits.txt
echo "materials rewritten from edits.txt"
