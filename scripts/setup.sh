#!/usr/bin/env bash
# Installs the Debian packages the build and its tests need, when one is missing (gmsh writes the
# mesh of another program that the reader tests read; ccache keeps the objects of earlier builds;
# python3 runs the check of the folder order; ninja-build drives the build; the OpenCASCADE
# packages give the CAD layer its readers and geometry, and libtbb-dev the library their CMake
# package names; pkg-config finds the installed library for the install test; zlib1g-dev and
# libbz2-dev compress the grid-library suite's files).
set -euo pipefail
need=(g++ cmake make ninja-build ccache python3 libgtest-dev googletest liblapack-dev libblas-dev gmsh
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev libocct-data-exchange-dev
  libtbb-dev pkg-config zlib1g-dev libbz2-dev)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
