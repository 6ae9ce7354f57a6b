#!/usr/bin/env bash
# Runs vardo.a on the bundled example in a scratch directory (the program writes fixed-name files
# into its working directory).
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here"/cube.mesh "$work"/
cd "$work"
echo "== capability query"
"$exe" -has-egadslite
echo "== options of the program"
"$exe" > help.txt
head -40 help.txt
