#!/usr/bin/env bash
# The library edition as a user gets it: installs the build into a scratch prefix, checks what was
# installed (the header alone under include/, the header compiling alone as C99 and C++11, only the
# header's names exported by the shared library), then builds and runs the C example twice: through
# its CMake project (find_package(vardoa)) and through pkg-config, the latter without the loader's
# path.
#   check_install.sh <build dir> <source dir>
set -euo pipefail
build="$(cd "$1" && pwd)"
src="$(cd "$2" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() {
  echo "check_install: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install failed"; }

[ "$(ls "$prefix/include")" = "vardoa.h" ] || fail "include/ holds $(ls "$prefix/include" | tr '\n' ' ')instead of vardoa.h alone"
[ -x "$prefix/bin/vardo.a" ] || fail "bin/vardo.a is not installed"
# A build with the CAD kernel installs its module where the installed program finds it.
if [ -f "$build/libvardoa_occ.so" ]; then
  has="$("$prefix/bin/vardo.a" -has-egadslite 2>&1)" || fail "bin/vardo.a -has-egadslite failed: $has"
  case "$has" in *Yes*) ;; *) fail "the installed program does not load its CAD module: $has" ;; esac
fi

echo '#include <vardoa.h>' >"$work/alone.c"
cc -std=c99 -Wall -Wextra -pedantic -Werror -fsyntax-only -I"$prefix/include" "$work/alone.c" || fail "vardoa.h is not valid C99"
c++ -std=c++11 -Wall -Wextra -pedantic -Werror -fsyntax-only -x c++ -I"$prefix/include" "$work/alone.c" ||
  fail "vardoa.h is not valid C++11"

lib="$(find "$prefix" -name 'libvardoa.so.0' | head -n 1)"
[ -n "$lib" ] || fail "libvardoa.so.0 is not installed"
libdir="$(dirname "$lib")"
# The functions the header declares, and the names the library exports (the version node aside;
# a local entry of the dynamic table, such as a standard-library template instance a folder
# library carries, binds nothing outside the library).
sed -n 's/^[A-Za-z][A-Za-z0-9_ *]*[ *]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$prefix/include/vardoa.h" | sort -u >"$work/declared"
nm -D --defined-only "$lib" | awk '$2 != "A" && $2 ~ /^[A-Z]$/ {print $3}' | sed 's/@.*//' | sort -u >"$work/exported"
if ! diff -u "$work/declared" "$work/exported" >"$work/names.diff"; then
  cat "$work/names.diff"
  fail "the exported names differ from the header's (- declared only, + exported only)"
fi
# The grid-library suite and the layer library inside stay local (plain or mangled names).
if nm -D --defined-only "$lib" | awk '{print $NF}' | grep -E '(^|[0-9])(ug[0-9]?_|vrent3_)' >"$work/suite"; then
  cat "$work/suite"
  fail "the library exports names of the grid-library suite"
fi

run_in_scratch() {
  local dir="$work/run.$1"
  shift
  mkdir -p "$dir"
  (cd "$dir" && "$@") >"$dir.log" 2>&1 || { tail -n 40 "$dir.log"; fail "$* failed"; }
  grep '^cube_adapt:' "$dir.log"
  [ -s "$dir/cube_adapt.meshb" ] || fail "$* wrote no cube_adapt.meshb"
}

cmake -S "$src/examples/library" -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "the example does not configure"; }
cmake --build "$work/example" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the example does not build"; }
run_in_scratch cmake "$work/example/cube_adapt"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
flags="$(pkg-config --cflags --libs vardoa)" || fail "pkg-config does not find vardoa"
[ "$(pkg-config --modversion vardoa)" = "$(sed -n 's/^Version: //p' "$libdir/pkgconfig/vardoa.pc")" ] || fail "pkg-config version"
# shellcheck disable=SC2086
cc -std=c99 -Wall -Wextra -pedantic -Werror "$src/examples/library/cube_adapt.c" $flags -o "$work/cube_adapt_pc" ||
  fail "the example does not build with the flags of pkg-config"
# The program runs as the README builds it: the library found through the run path that
# pkg-config's flags give, not through the loader's path.
readelf -d "$work/cube_adapt_pc" | grep -q "R.*PATH.*$libdir" || fail "the pkg-config build has no run path to $libdir"
(
  unset LD_LIBRARY_PATH
  run_in_scratch pkgconfig "$work/cube_adapt_pc"
)
echo "check_install: passed"
