#!/usr/bin/env bash
# The library edition as a user gets it: installs the build into a scratch prefix, checks what was
# installed (vardoa.h and the component headers' folder under include/, vardoa.h compiling alone as
# C99 and C++11 and every component header alone as C++20, only vardoa.h's names exported by the
# shared library, the tools vardo.a and tarvol, the usage of tarvol naming its test functions),
# then builds against the install alone, through the CMake package (find_package(vardoa)) and
# through pkg-config (the latter run without the loader's path), and runs: the C example that adapts
# the cube; the C program that grows boundary layers with the layer library and checks the mixed
# mesh it reads back, on a sphere in a box and on the wall of a hole through a box (whose layers
# meet the box's faces in pyramids) that gmsh meshes here, and that finds a mixed mesh with a
# pyramid turned invalid, and the sphere's with a wall triangle that carries no prism invalid; the
# C++ program that calls one public function of each component
# library (display interface, element library, grid-library suite).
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

[ "$(ls "$prefix/include" | tr '\n' ' ')" = "vardoa vardoa.h " ] ||
  fail "include/ holds $(ls "$prefix/include" | tr '\n' ' ')instead of vardoa.h and vardoa/"
[ -x "$prefix/bin/vardo.a" ] || fail "bin/vardo.a is not installed"
[ -x "$prefix/bin/tarvol" ] || fail "bin/tarvol is not installed"
# tarvol without an argument: its usage, which lists the test functions of -fun
usage="$("$prefix/bin/tarvol" 2>&1 || true)"
for want in "-fun" "-pktests" "CarreP2.mesh" "2-D" "3-D"; do
  case "$usage" in *"$want"*) ;; *) echo "$usage"; fail "the usage of bin/tarvol does not name $want" ;; esac
done
[ "$(printf '%s\n' "$usage" | grep -c '^ *fun  *[0-9]')" -ge 20 ] || { echo "$usage"; fail "the usage of bin/tarvol does not list the -fun functions"; }
# A build with the CAD kernel installs its module where the installed program finds it.
if [ -f "$build/libvardoa_occ.so" ]; then
  has="$("$prefix/bin/vardo.a" -has-egadslite 2>&1)" || fail "bin/vardo.a -has-egadslite failed: $has"
  case "$has" in *Yes*) ;; *) fail "the installed program does not load its CAD module: $has" ;; esac
fi

echo '#include <vardoa.h>' >"$work/alone.c"
cc -std=c99 -Wall -Wextra -pedantic -Werror -fsyntax-only -I"$prefix/include" "$work/alone.c" || fail "vardoa.h is not valid C99"
c++ -std=c++11 -Wall -Wextra -pedantic -Werror -fsyntax-only -x c++ -I"$prefix/include" "$work/alone.c" ||
  fail "vardoa.h is not valid C++11"

# Each component header alone, from the install (no source tree on the include path).
incdir="$prefix/include/vardoa"
for h in $(cd "$incdir" && find . -name '*.hpp' | sort); do
  printf '#include "%s"\n' "${h#./}" >"$work/one.cpp"
  c++ -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$incdir" "$work/one.cpp" || fail "the installed header ${h#./} does not compile alone"
done
for want in xov/xov_types.hpp highorder/qwk_libtet.hpp gridlib/ug/ug.hpp gridlib/vrent3/vrent3.hpp; do
  [ -f "$incdir/$want" ] || fail "include/vardoa/$want is not installed"
done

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

# The layer program's inputs, meshed by gmsh as text meshes: the sphere of radius 1 in the box
# [-2, 2]^3 (sb.mesh), and the box with a hole of radius 1 through it along z (cb.mesh), whose wall
# meets the faces z = -2 and z = 2, no symmetry surfaces.
command -v gmsh >/dev/null || fail "gmsh is needed to mesh the layer program's input (scripts/setup.sh installs it)"
cat >"$work/sb.geo" <<'GEO'
SetFactory("OpenCASCADE");
Box(1) = {-2, -2, -2, 4, 4, 4};
Sphere(2) = {0, 0, 0, 1};
BooleanDifference(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };
Mesh.CharacteristicLengthMax = 0.8;
Mesh.CharacteristicLengthMin = 0.3;
GEO
cat >"$work/cb.geo" <<'GEO'
SetFactory("OpenCASCADE");
Box(1) = {-2, -2, -2, 4, 4, 4};
Cylinder(2) = {0, 0, -3, 0, 0, 6, 1};
BooleanDifference(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };
Mesh.CharacteristicLengthMax = 0.8;
Mesh.CharacteristicLengthMin = 0.3;
GEO
for g in sb cb; do
  gmsh -3 "$work/$g.geo" -format mesh -o "$work/$g.mesh" >"$work/gmsh.log" 2>&1 || { cat "$work/gmsh.log"; fail "gmsh failed on $g.geo"; }
done

# The layer program $3 in a folder of its own on the input $2, with the further arguments: the layered mesh checked by the program, and nothing left in the folder but
# the input, the mesh and the run's log (no debug mesh at the default verbosity).
run_layers() {
  local dir="$work/layers.$1" input=$2 prog=$3
  shift 3
  mkdir -p "$dir"
  cp "$work/$input" "$dir/"
  (cd "$dir" && "$prog" "$input" "$@") >"$dir.log" 2>&1 ||
    { tail -n 40 "$dir.log"; tail -n 20 "$dir/layers.log" 2>/dev/null; fail "$prog $input $* failed"; }
  grep '^layers:' "$dir.log"
  [ "$(LC_ALL=C ls "$dir" | tr '\n' ' ')" = "$(printf '%s\n' "$input" layered.mesh layers.log | LC_ALL=C sort | tr '\n' ' ')" ] ||
    fail "$prog $input left $(ls "$dir" | tr '\n' ' ')"
}

# On the sphere, which meets no other face, every column is whole: one prism per wall triangle and
# layer (the program's default of 3 layers).
check_full_columns() {
  local line
  line="$(grep '^layers: the mixed mesh is valid, ' "$work/layers.$1.log")" || fail "the layer program of $1 said no valid mesh"
  set -- $line
  [ "$7" -eq $((3 * ${10})) ] || fail "$7 prisms on ${10} wall triangles of the sphere, not 3 a triangle"
}

# On the sphere every wall triangle carries a prism: the same mesh with the first prism on the wall
# cut from its centroid into three pyramids and two tetrahedra (valid, and of the same faces, but a
# wall triangle without a prism away from any other face) is found to miss prisms, and said so.
check_opened_prism() {
  local dir="$work/layers.$1" prog=$2 wall
  wall="$(sed -n 's/^layers: vardo.a .* -bl-surf-ids \([0-9]*\) .*/\1/p' "$dir.log")"
  [ -n "$wall" ] || fail "no wall reference in $dir.log"
  awk -v wall="$wall" '
    function section(w) { return w ~ /^(Vertices|Triangles|Tetrahedra|Pyramids|Prisms|End)$/ }
    FNR == 1 { ++pass }
    pass <= 2 {
      # first the vertices and the wall, then the first prism standing on the wall
      if ($1 == "End") next
      if (section($1)) { kw = $1; getline; left = $1 + 0; n = 0; next }
      if (left > 0) {
        ++n; --left
        if (pass == 1 && kw == "Vertices") { x[n] = $1; y[n] = $2; z[n] = $3; nv = n }
        if (pass == 1 && kw == "Triangles" && $4 == wall) on[$1] = on[$2] = on[$3] = 1
        if (pass == 2 && kw == "Prisms" && !cut && on[$1] && on[$2] && on[$3]) { cut = n; for (k = 1; k <= 6; ++k) p[k] = $k }
      }
      next
    }
    FNR == 1 {
      if (!cut) exit 1
      c = nv + 1
      for (k = 1; k <= 6; ++k) { cx += x[p[k]] / 6; cy += y[p[k]] / 6; cz += z[p[k]] / 6 }
      # the cones from the centroid over the prism faces, each turned as the file orders its kind
      pyr[1] = p[1] " " p[4] " " p[5] " " p[2] " " c; pyr[2] = p[2] " " p[5] " " p[6] " " p[3] " " c
      pyr[3] = p[3] " " p[6] " " p[4] " " p[1] " " c
      tet[1] = c " " p[1] " " p[3] " " p[2]; tet[2] = c " " p[4] " " p[5] " " p[6]
    }
    section($1) {
      kw = $1
      if (kw == "End" && !pyramids) { print "Pyramids"; print 3; for (k = 1; k <= 3; ++k) print pyr[k] " 0" }
      print; if (kw == "End") next
      getline; count = $1 + 0; n = 0
      if (kw == "Pyramids") pyramids = 1
      print count + (kw == "Vertices") + 2 * (kw == "Tetrahedra") + 3 * (kw == "Pyramids") - (kw == "Prisms")
      next
    }
    { ++n }
    kw == "Prisms" && n == cut { next }
    { print }
    n == count && kw == "Vertices" { print cx " " cy " " cz " 0" }
    n == count && kw == "Tetrahedra" { print tet[1] " 0"; print tet[2] " 0" }
    n == count && kw == "Pyramids" { for (k = 1; k <= 3; ++k) print pyr[k] " 0" }
  ' "$dir/layered.mesh" "$dir/layered.mesh" "$dir/layered.mesh" >"$dir.opened.mesh" || fail "no prism on the wall to cut in $dir/layered.mesh"
  "$prog" -check "$dir/layered.mesh" "$wall" >"$dir.check.log" 2>&1 || { cat "$dir.check.log"; fail "$prog -check finds the layered mesh of the sphere invalid"; }
  if "$prog" -check "$dir.opened.mesh" "$wall" >"$dir.opened.log" 2>&1; then
    cat "$dir.opened.log"
    fail "$prog -check finds a wall triangle of the sphere without a prism valid"
  fi
  grep -q "not valid (prisms missing" "$dir.opened.log" || { cat "$dir.opened.log"; fail "$prog -check does not say the prism is missing"; }
  echo "check_install: $prog finds the sphere's wall with a triangle without a prism invalid"
}

# The layers of the hole's wall meet the box's faces: the mixed mesh has pyramids, which the
# program finds valid; the same mesh with its first pyramid turned (its base run backwards) is
# found invalid, and said so.
check_pyramids() {
  local dir="$work/layers.$1" prog=$2
  [ "$(awk '$1 == "Pyramids" { getline; print $1 + 0; exit }' "$dir/layered.mesh")" -gt 0 ] 2>/dev/null ||
    fail "the layers of the hole's wall made no pyramid (layered.mesh of $dir)"
  "$prog" -check "$dir/layered.mesh" >"$dir.check.log" 2>&1 || { cat "$dir.check.log"; fail "$prog -check finds the layered mesh invalid"; }
  awk 'turn == 1 && NF >= 6 { $0 = $1 " " $4 " " $3 " " $2 " " $5 " " $6; turn = 2 }
       turn == 0 && $1 == "Pyramids" { turn = 1 } { print }' "$dir/layered.mesh" >"$dir.turned.mesh"
  cmp -s "$dir/layered.mesh" "$dir.turned.mesh" && fail "no pyramid was turned"
  if "$prog" -check "$dir.turned.mesh" >"$dir.turned.log" 2>&1; then
    cat "$dir.turned.log"
    fail "$prog -check finds a mesh with a pyramid turned valid"
  fi
  grep -q "not valid (.*element not positive" "$dir.turned.log" || { cat "$dir.turned.log"; fail "$prog -check does not say the turned pyramid is not positive"; }
  echo "check_install: $prog finds the mesh with a pyramid turned invalid"
}

run_components() {
  "$@" >"$work/components.log" 2>&1 || { cat "$work/components.log"; fail "$* failed"; }
  grep '^components:' "$work/components.log"
}

cmake -S "$src/examples/library" -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "the example does not configure"; }
cmake --build "$work/example" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the example does not build"; }
run_in_scratch cmake "$work/example/cube_adapt"
run_layers cmake sb.mesh "$work/example/layers"
check_full_columns cmake
check_opened_prism cmake "$work/example/layers"
run_layers cmake-hole cb.mesh "$work/example/layers" 4
check_pyramids cmake-hole "$work/example/layers"
cmake -S "$src/examples/library/components" -B "$work/components" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
  >"$work/configure-components.log" 2>&1 || { cat "$work/configure-components.log"; fail "the components program does not configure"; }
cmake --build "$work/components" >"$work/build-components.log" 2>&1 ||
  { cat "$work/build-components.log"; fail "the components program does not build"; }
run_components "$work/components/components"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
flags="$(pkg-config --cflags --libs vardoa)" || fail "pkg-config does not find vardoa"
[ "$(pkg-config --modversion vardoa)" = "$(sed -n 's/^Version: //p' "$libdir/pkgconfig/vardoa.pc")" ] || fail "pkg-config version"
# shellcheck disable=SC2086
cc -std=c99 -Wall -Wextra -pedantic -Werror "$src/examples/library/cube_adapt.c" $flags -o "$work/cube_adapt_pc" ||
  fail "the example does not build with the flags of pkg-config"
# The program runs as the README builds it: the library found through the run path that
# pkg-config's flags give, not through the loader's path.
readelf -d "$work/cube_adapt_pc" | grep -q "R.*PATH.*$libdir" || fail "the pkg-config build has no run path to $libdir"
# shellcheck disable=SC2086
cc -std=c99 -Wall -Wextra -pedantic -Werror "$src/examples/library/layers.c" $flags -lm -o "$work/layers_pc" ||
  fail "the layer program does not build with the flags of pkg-config"
for pc in vardoa-xov vardoa-highorder vardoa-gridlib; do
  [ "$(pkg-config --modversion "$pc")" = "$(pkg-config --modversion vardoa)" ] || fail "pkg-config does not find $pc"
done
cflags="$(pkg-config --cflags --libs vardoa-xov vardoa-highorder vardoa-gridlib)"
# shellcheck disable=SC2086
c++ -std=c++20 -Wall -Wextra -Werror "$src/examples/library/components/components.cpp" $cflags -o "$work/components_pc" ||
  fail "the components program does not build with the flags of pkg-config"
(
  unset LD_LIBRARY_PATH
  run_in_scratch pkgconfig "$work/cube_adapt_pc"
  run_layers pkgconfig cb.mesh "$work/layers_pc" 4
)
run_components "$work/components_pc"
echo "check_install: passed"
