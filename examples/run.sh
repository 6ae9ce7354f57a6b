#!/usr/bin/env bash
# Runs vardo.a on the bundled example in a scratch directory (the program writes fixed-name files
# into its working directory) and lists what it wrote.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here"/cube.mesh "$work"/
cd "$work"
echo "== capability query"
"$exe" -has-egadslite
echo "== vardo.a -in cube.mesh -hmax 0.2 -out cube.o"
"$exe" -in cube.mesh -hmax 0.2 -out cube.o
echo "== files written"
ls -l --time-style=+ | grep -v ' cube.mesh$'
