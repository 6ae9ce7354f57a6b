// Writers of the run's metric next to its mesh, and of numbered solution and mesh files.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "meshio/am_inout.hpp"
#include "meshio/am_inout_impl.hpp"
#include "support/kprint.hpp"

using namespace inout;

namespace {

// A number below 10000 in decimal; nothing (and false) from 10000 on.
bool number(std::string& out, int v) {
  // Refusing leaves `out` untouched, so a caller that stops here keeps the text built so far.
  // There is no lower bound: -5 is appended as "-5".
  if (v >= 10000) return false;
  out += std::to_string(v);
  return true;
}

// ".meshb" ending replaced by `b`, else ".mesh" by `a`, else `b` appended. Only the ending of the
// name counts: a ".mesh" elsewhere in a path is part of a directory name. The writers take the
// name as it is and refuse one that does not fit a working copy with its reason.
std::string replace_ending(std::string_view name, const char* a, const char* b) {
  std::string n(trimmed(name));
  // The 6 and 5 are the lengths of ".meshb" and ".mesh". The ending is cut before the new one goes
  // on, so "run.meshb" becomes "run" and then "run" plus `b`.
  if (ends_with(n, ".meshb")) n.resize(n.size() - 6), n += b;
  else if (ends_with(n, ".mesh")) n.resize(n.size() - 5), n += a;
  else n += b;
  return n;
}

// The solution keeps the mesh's ascii or binary kind: "run.mesh" gives "run.sol" and "run.meshb"
// gives "run.solb". With `bl` they give "run.bl.sol" and "run.bl.solb". A bare "run" takes the
// binary form.
std::string metite(std::string_view name, bool bl) {
  return bl ? replace_ending(name, ".bl.sol", ".bl.solb") : replace_ending(name, ".sol", ".solb");
}

// Without `bl` a name that already has a mesh ending stays as it is and a bare "run" becomes
// "run.meshb". With `bl` the ending moves behind ".bl", and a bare "run" becomes the ascii
// "run.bl.mesh".
std::string mshite(std::string_view name, bool bl) {
  std::string n(trimmed(name));
  if (!bl) {
    if (!ends_with(n, ".meshb") && !ends_with(n, ".mesh")) n += ".meshb";
  } else if (ends_with(n, ".meshb")) {
    n.resize(n.size() - 6), n += ".bl.meshb";
  } else {
    if (ends_with(n, ".mesh")) n.resize(n.size() - 5);
    n += ".bl.mesh";
  }
  return n;
}

// Used by the public name functions only, where an empty result means that the name does not fit.
// The writers call metite and mshite directly.
std::string fitting(std::string n) { return fits(n, 0) ? n : std::string(); }

bool write_metric_to(const std::string& n, int ndimn, int npoin, Cols<const double> met) {
  const int ver = metric_version(npoin);
  kprintf("  %% Output %s Mesh ndimn=%d, netot=%d, mpoin=%d\n", n.c_str(), ndimn, 1, npoin);
  std::fflush(stdout);
  GmfFile f;
  if (!create(f, n, ver, ndimn == 2 ? 2 : 3)) return false;
  const std::vector<int> types{GmfSymMat};
  // The keyword announces npoin lines of one symmetric tensor each, so it must come before the
  // loop, and the loop must write exactly npoin lines.
  GmfSetKwd(f.h(), GmfSolAtVertices, npoin, 1, types.data());
  double line[6];
  for (int i = 1; i <= npoin; ++i) {
    kernel_to_file(met.col(i), line);
    GmfSetLin(f.h(), GmfSolAtVertices, line);
  }
  return f.finish();
}

// `types` tells the library how many doubles to take from each line, so its total must agree with
// the width filled below: one per GmfSca, three per GmfVec, as the file is opened in dimension 3
// whatever ndimn is.
bool write_values(const std::string& n, int ndimn, int netot, int npoin, Cols<const double> sol,
                  const std::vector<int>& types, bool iter, int niter, double time, bool vec_header) {
  if (vec_header) kprintf("  %% Output %s Mesh ndimn=%d,  mpoin=%d\n", n.c_str(), ndimn, npoin);
  else kprintf("  %% Output %s Mesh ndimn=%d, netot=%d, mpoin=%d\n", n.c_str(), ndimn, netot, npoin);
  std::fflush(stdout);
  GmfFile f;
  if (!create(f, n, 2, 3)) return false;
  const int width = vec_header ? 3 : netot;
  // Never shorter than 12 doubles and zeroed, so a line described as one vector has its three
  // values even when width is smaller. With netot=5 it holds 14.
  std::vector<double> line(std::size_t(std::max(width, 3)) + 9, 0.0);
  GmfSetKwd(f.h(), GmfSolAtVertices, npoin, int(types.size()), types.data());
  for (int i = 1; i <= npoin; ++i) {
    for (int j = 1; j <= width; ++j) line[std::size_t(j - 1)] = sol(j, i);
    GmfSetLin(f.h(), GmfSolAtVertices, line.data());
  }
  // The iteration number and the time are sections of their own with one line each, written after
  // the solution lines are complete.
  if (iter) {
    GmfSetKwd(f.h(), GmfIterations, 1);
    GmfSetLin(f.h(), GmfIterations, niter);
    GmfSetKwd(f.h(), GmfTime, 1);
    GmfSetLin(f.h(), GmfTime, time);
  }
  return f.finish();
}

// Three values per point are taken as one vector. Another count gives that many scalars, so 5
// gives five GmfSca, and a negative count gives an empty list.
std::vector<int> full_types(int netot) {
  return netot == 3 ? std::vector<int>{GmfVec} : std::vector<int>(std::size_t(std::max(netot, 0)), GmfSca);
}

}  // namespace

std::string gmf_metite_name(std::string_view name, bool bl) { return fitting(metite(name, bl)); }

std::string gmf_mshite_name(std::string_view name, bool bl) { return fitting(mshite(name, bl)); }

// ("run", 3, 12) gives "run3.12.solb". A number from 10000 on ends the name early: ("run", 3,
// 10000) gives "run3." without the ending.
std::string gmf_solitefull_name(std::string_view prefix, int number_, int iteration) {
  std::string n(trimmed(prefix));
  if (number(n, number_)) {
    n += ".";
    if (number(n, iteration)) n += ".solb";
  }
  return fits(n, 0) ? n : std::string();
}

std::string gmf_field_name(std::string_view prefix, int kind, int iteration) {
  static const char* const kinds[] = {".dens", ".vit", ".ener", ".pres", ".entr", ".mach", ".tmp", ".vort", ".k", ".eps"};
  std::string n(trimmed(prefix));
  bool ok = true;
  // Kinds 1 to 10 pick a word, the others are written as a number: kind 2 at iteration 15 gives
  // "run.vit.15.solb", kind 11 gives "run.11.15.solb".
  if (kind >= 1 && kind <= 10) n += kinds[kind - 1];
  else n += ".", ok = number(n, kind);
  if (ok) {
    n += ".";
    if (number(n, iteration)) n += ".solb";
  }
  return fits(n, 0) ? n : std::string();
}

bool gmfwrtmetite_(std::string_view name, int, int ndimn, int npoin, Cols<const double> met) {
  return write_metric_to(metite(name, false), ndimn, npoin, met);
}

bool gmfwrtmetitebl_(std::string_view name, int, int ndimn, int npoin, Cols<const double> met) {
  return write_metric_to(metite(name, true), ndimn, npoin, met);
}

// Here three values per point stay three scalars, unlike in the numbered writers, which turn them
// into a vector through full_types.
bool gmfwrtsolite_(std::string_view name, int, int ndimn, int netot, int npoin, Cols<const double> sol) {
  return write_values(metite(name, false), ndimn, netot, npoin, sol,
               std::vector<int>(std::size_t(std::max(netot, 0)), GmfSca), false, 0, 0.0, false);
}

// The width is fixed at 3, so `vec` must have three rows per point whatever ndimn is.
bool gmfwrtvecite_(std::string_view name, int, int ndimn, int npoin, Cols<const double> vec) {
  return write_values(metite(name, false), ndimn, 3, npoin, vec, {GmfVec}, false, 0, 0.0, true);
}

bool gmfwrtsolitefull_(std::string_view prefix, int number_, int iteration, int ndimn, int netot, int npoin,
                       Cols<const double> sol, int niter, double time) {
  return write_values(gmf_solitefull_name(prefix, number_, iteration), ndimn, netot, npoin, sol, full_types(netot), true,
               niter, time, false);
}

bool gmfwrtfield_(std::string_view prefix, int kind, int iteration, int ndimn, int netot, int npoin,
                  Cols<const double> sol, int niter, double time) {
  return write_values(gmf_field_name(prefix, kind, iteration), ndimn, netot, npoin, sol, full_types(netot), true, niter,
               time, false);
}

// Only the name is worked out here; layout and result are those of gmfwrtmshgeo2col_. The unnamed
// int is not used.
bool gmfwrtmshgeo2ite_(const msh* mesh, std::string_view name, int, int ndimn, int npoin, int nelem, int nface,
                       Cols<const double> coord, Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu,
                       int nboun, Cols<const int> bconi, Vec1<const int> colpoi, Vec1<const int> coltet) {
  return gmfwrtmshgeo2col_(mesh, mshite(name, false), ndimn, npoin, nelem, nface, coord, intmat, bface, lfasu,
                    nboun, bconi, colpoi, coltet);
}

bool gmfwrtmshgeo2itebl_(const msh* mesh, std::string_view name, int, int ndimn, int npoin, int nelem, int nface,
                         Cols<const double> coord, Cols<const int> intmat, Cols<const int> bface,
                         Vec1<const int> lfasu, int nboun, Cols<const int> bconi, Vec1<const int> colpoi,
                         Vec1<const int> coltet) {
  return gmfwrtmshgeo2col_(mesh, mshite(name, true), ndimn, npoin, nelem, nface, coord, intmat, bface, lfasu,
                    nboun, bconi, colpoi, coltet);
}
