// Kernel-callable writers of metrics, solutions, displacements and edge sets.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "meshio/am_inout.hpp"
#include "meshio/am_inout_impl.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

using namespace inout;

namespace {

// Numbers on one solution line: a scalar takes 1, a vector dim, a symmetric matrix 6 in 3D and 3
// in 2D, and any other type a full dim by dim matrix. Scalar, vector, scalar in 3D makes 5.
int values_of(const std::vector<int>& types, int dim) {
  int n = 0;
  for (int t : types) n += t == GmfSca ? 1 : t == GmfVec ? dim : t == GmfSymMat ? dim * (dim + 1) / 2 : dim * dim;
  return n;
}

// Writes a solution keyword of n lines; line(k, buf) fills the values of line k (room for at
// least `room` values, never fewer than the line holds).
template <class F>
void put_solution(GmfFile& f, int code, long long n, const std::vector<int>& types, int room, F line) {
  const int nv = values_of(types, f.dim());
  // Sized for whichever is larger, the file's line or what the callback writes: a 2D metric line
  // holds 3 values, yet write_metric asks for room for 6. The buffer is shared by all lines, so a
  // callback that leaves an entry unset repeats the value of the line before.
  std::vector<double> buf(std::size_t(std::max({nv, room, 1})), 0.0);
  GmfSetKwd(f.h(), code, n, int(types.size()), types.data());
  for (long long k = 1; k <= n; ++k) {
    line(int(k), buf.data());
    GmfSetLin(f.h(), code, buf.data());
  }
}

void put_vertices(GmfFile& f, int npoin, Cols<const double> coord, int dim) {
  GmfSetKwd(f.h(), GmfVertices, npoin);
  for (int i = 1; i <= npoin; ++i) {
    // GmfSetLin takes variable arguments and reads as many coordinates as the file's dimension
    // calls for, so dim must be the one the file was created with; otherwise a coordinate would be
    // taken for the reference.
    if (dim == 2) GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), 0);
    else GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), coord(3, i), 0);
  }
}

// The view need not end in a zero byte, so an owning string is made whose c_str() can go to the
// printing calls.
std::string wname(std::string_view name) { return std::string(trimmed(name)); }

// Metric writers: one symmetric-matrix field; line(k, buf) gives the kernel tensor of vertex k.
template <class F>
bool write_metric(std::string_view name, int ndim, int npoin, const char* header, F tensor) {
  const std::string n = wname(name);
  const int ver = metric_version(npoin);
  if (header) kprintf(header, n.c_str(), 1, npoin);
  else kprintf("  %% Output %s Mesh ndimn=%d, netot=%d, mpoin=%d\n", n.c_str(), ndim, 1, npoin);
  // Flushed before the file is created, so the line is out even when creation fails.
  std::fflush(stdout);
  GmfFile f;
  if (!create(f, n, ver, ndim == 2 ? 2 : 3)) return false;
  // The tensor callback has to set all six entries, as m starts uninitialised for each vertex.
  // kernel_to_file then turns the kernel's layout into the file's.
  put_solution(f, GmfSolAtVertices, npoin, {GmfSymMat}, 6, [&](int k, double* buf) {
    double m[6];
    tensor(k, m);
    kernel_to_file(m, buf);
  });
  return f.finish();
}

// Solution writers of version 2: `header` gets the name and the three numbers given.
template <class F, class H>
bool write_sol(std::string_view name, int dim, int code, long long n, const std::vector<int>& types, int room,
               F line, H header) {
  const std::string nm = wname(name);
  header(nm.c_str());
  std::fflush(stdout);
  GmfFile f;
  if (!create(f, nm, 2, dim)) return false;
  put_solution(f, code, n, types, room, line);
  return f.finish();
}

// Header lines of the solution writers.
auto hdr_sol(int ndim, int netot, int n) {
  // The numbers are captured by value because the lambda outlives this call; references to the
  // parameters would dangle by the time write_sol runs it.
  return [=](const char* nm) { kprintf("  %% Output %s Mesh ndimn=%d, netot=%d, mpoin=%d\n", nm, ndim, netot, n); };
}
auto hdr_elem(int ndim, int netot, int n) {
  return [=](const char* nm) { kprintf("  %% Output %s Mesh ndimn=%d, netot=%d, melem=%d\n", nm, ndim, netot, n); };
}
auto hdr_short(int ndim, int n) {
  return [=](const char* nm) { kprintf("  %% Output %s Mesh ndimn=%d, mpoin=%d\n", nm, ndim, n); };
}

// A negative count gives an empty list; cast straight to size_t it would ask for an enormous
// vector.
std::vector<int> scalars(int n) { return std::vector<int>(std::size_t(std::max(n, 0)), GmfSca); }

double largest_eigenvalue(const double* m) {
  double lam[3], vec[9];
  eigen3_(m, lam, vec);
  // All three eigenvalues are compared, so the order in which eigen3_ returns them does not
  // matter.
  return std::fmax(lam[0], std::fmax(lam[1], lam[2]));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool gmfwrtmet_(std::string_view name, int ndim, int npoin, Cols<const double> met) {
  return write_metric(name, ndim, npoin, nullptr, [&](int k, double* m) {
    for (int j = 0; j < 6; ++j) m[j] = met(j + 1, k);
  });
}

bool gmfwrtmet2d_(std::string_view name, int npoin, Cols<const double> met2) {
  const std::string n = wname(name);
  kprintf("  %% Output %s Mesh ndimn=2, netot=%d, mpoin=%d\n", n.c_str(), 1, npoin);
  std::fflush(stdout);
  GmfFile f;
  if (!create(f, n, metric_version(npoin), 2)) return false;
  // The three values are written in the order met2 holds them, with no kernel_to_file step, so the
  // caller's array must already be in the file's order.
  put_solution(f, GmfSolAtVertices, npoin, {GmfSymMat}, 3, [&](int k, double* buf) {
    for (int j = 0; j < 3; ++j) buf[j] = met2(j + 1, k);
  });
  return f.finish();
}

// For metrics that are not stored as an array: the function is called once for each vertex, from 1
// to npoin in order, and must fill six entries in the kernel's layout.
bool gmfwrtmetfn_(std::string_view name, int ndim, int npoin, const std::function<void(int, double*)>& tensor) {
  return write_metric(name, ndim, npoin, nullptr, tensor);
}

bool gmfwrtmethmin_(std::string_view name, int ndim, int npoin, Cols<const double> met) {
  return write_metric(name, ndim, npoin, nullptr, [&](int k, double* m) {
    for (int j = 0; j < 6; ++j) m[j] = met(j + 1, k);
    if (ndim == 2) return;
    const double l = largest_eigenvalue(m);
    // Turns the tensor into l times the identity, entries 0, 3 and 5 being the diagonal.
    // Eigenvalues 1, 4 and 9 give 9, 0, 0, 9, 0, 9, which asks for the smallest size, 1/3, in
    // every direction. With ndim 2 the return above leaves the tensor as it was read.
    m[0] = l, m[1] = 0.0, m[2] = 0.0, m[3] = l, m[4] = 0.0, m[5] = l;
  });
}

bool gmfwrtsol_(std::string_view name, int ndim, int nsol, int npoin, Cols<const double> sol) {
  return write_sol(name, 3, GmfSolAtVertices, npoin, scalars(nsol), nsol,
            [&](int k, double* b) { for (int j = 0; j < nsol; ++j) b[j] = sol(j + 1, k); },
            hdr_sol(ndim, nsol, npoin));
}

// The file is created in 3D, where a vector has three components, so vec needs three rows even
// when ndim is 2.
bool gmfwrtvec_(std::string_view name, int ndim, int npoin, Cols<const double> vec) {
  return write_sol(name, 3, GmfSolAtVertices, npoin, {GmfVec}, 3,
            [&](int k, double* b) { for (int j = 0; j < 3; ++j) b[j] = vec(j + 1, k); },
            [=](const char* nm) { kprintf("  %% Output %s Mesh ndimn=%d,  mpoin=%d\n", nm, ndim, npoin); });
}

bool gmfwrtyplus_(std::string_view name, int ndim, int npoin, Cols<const double> met, double scale) {
  // The smallest size the metric asks for, 1/sqrt(largest eigenvalue), divided by scale: an
  // eigenvalue of 100 and a scale of 0.05 give 0.1 / 0.05 = 2. The eigenvalue must be positive and
  // scale nonzero for a finite result.
  return write_sol(name, 3, GmfSolAtVertices, npoin, {GmfSca}, 1,
            [&](int k, double* b) { b[0] = 1.0 / std::sqrt(largest_eigenvalue(met.col(k))) / scale; },
            hdr_short(ndim, npoin));
}

bool gmfwrtgeoapp_(std::string_view name, int ndim, int npoin, Vec1<const int> lpoib, Cols<const double> bconr) {
  // lpoib maps a vertex to its column in bconr, and 0 means it has none; such a vertex gets 1.0,
  // as column 0 does not exist.
  return write_sol(name, 3, GmfSolAtVertices, npoin, {GmfSca}, 1,
            [&](int k, double* b) { b[0] = lpoib[k] == 0 ? 1.0 : bconr(1, lpoib[k]); },
            hdr_short(ndim, npoin));
}

bool gmfwrtelsol_(std::string_view name, int ndim, int nsol, int nelem, Cols<const double> sol) {
  // Here the file takes the dimension of the mesh, and the keyword follows it: tetrahedra in 3D,
  // triangles otherwise.
  return write_sol(name, ndim, ndim == 3 ? GmfSolAtTetrahedra : GmfSolAtTriangles, nelem, scalars(nsol), nsol,
            [&](int k, double* b) { for (int j = 0; j < nsol; ++j) b[j] = sol(j + 1, k); },
            hdr_elem(ndim, nsol, nelem));
}

bool gmfwrtfasol_(std::string_view name, int ndim, int nsol, int nface, Cols<const double> sol) {
  // The faces are one dimension below the elements of gmfwrtelsol_: triangles in 3D, edges
  // otherwise.
  return write_sol(name, ndim, ndim == 3 ? GmfSolAtTriangles : GmfSolAtEdges, nface, scalars(nsol), nsol,
            [&](int k, double* b) { for (int j = 0; j < nsol; ++j) b[j] = sol(j + 1, k); },
            hdr_elem(ndim, nsol, nface));
}

bool gmfwrtsole_(std::string_view name, int ndim, int nsol, int nelem, Cols<const double> sol) {
  return write_sol(name, 3, GmfSolAtTetrahedra, nelem, scalars(nsol), nsol,
            [&](int k, double* b) { for (int j = 0; j < nsol; ++j) b[j] = sol(j + 1, k); },
            hdr_sol(ndim, nsol, nelem));
}

namespace {

// types must add up to nsol values in 3D, because the callback fills nsol entries while the file
// takes as many as types describe. With fewer filled than described, the rest of each line would
// stay at the buffer's initial 0.
bool write_sol_iter(std::string_view name, int ndim, int nsol, int npoin, Cols<const double> sol, int iteration,
                    double time, const std::vector<int>& types) {
  const std::string nm = wname(name);
  hdr_sol(ndim, nsol, npoin)(nm.c_str());
  std::fflush(stdout);
  GmfFile f;
  if (!create(f, nm, 2, 3)) return false;
  put_solution(f, GmfSolAtVertices, npoin, types, nsol,
               [&](int k, double* b) { for (int j = 0; j < nsol; ++j) b[j] = sol(j + 1, k); });
  // Iteration and time are keywords of their own with one line each, written after the solution
  // block is complete.
  GmfSetKwd(f.h(), GmfIterations, 1);
  GmfSetLin(f.h(), GmfIterations, iteration);
  GmfSetKwd(f.h(), GmfTime, 1);
  GmfSetLin(f.h(), GmfTime, time);
  return f.finish();
}

}  // namespace

bool gmfwrtsolcfd_(std::string_view name, int ndim, int nsol, int npoin, Cols<const double> sol, int iteration,
                   double time) {
  // Five values are grouped as 1 + 3 + 1 and six as 1 + 3 + 1 + 1, so columns 2 to 4 of sol are
  // written as one vector. Any other count is written as separate scalars.
  std::vector<int> types = nsol == 5   ? std::vector<int>{GmfSca, GmfVec, GmfSca}
                           : nsol == 6 ? std::vector<int>{GmfSca, GmfVec, GmfSca, GmfSca}
                                       : scalars(nsol);
  return write_sol_iter(name, ndim, nsol, npoin, sol, iteration, time, types);
}

bool gmfwrtsolfull_(std::string_view name, int ndim, int nsol, int npoin, Cols<const double> sol, int iteration,
                    double time) {
  // Three values are taken as one vector and not as three scalars; other counts stay scalars.
  return write_sol_iter(name, ndim, nsol, npoin, sol, iteration, time,
                 nsol == 3 ? std::vector<int>{GmfVec} : scalars(nsol));
}

bool gmfwrtsolmov_(std::string_view name, int ndim, int npoin, Cols<const double> coord, Vec1<const int> partner) {
  return write_sol(name, 3, GmfSolAtVertices, npoin, {GmfVec}, 3,
            [&](int k, double* b) {
              const int p = partner[k];
              // The vector leads from vertex k to its partner, another column of the same coord. A
              // partner of 0 or less means none and gives a zero vector, so coord is never read at
              // that index.
              for (int j = 0; j < 3; ++j) b[j] = p > 0 ? coord(j + 1, p) - coord(j + 1, k) : 0.0;
            },
            hdr_short(ndim, npoin));
}

bool gmfwrtsolmov2_(std::string_view name, int ndim, int npoin, Cols<const double> coord, Vec1<const int> partner) {
  return write_sol(name, 3, GmfSolAtVertices, npoin, {GmfSca}, 1,
            [&](int k, double* b) {
              const int p = partner[k];
              double d = 0.0;
              // The length of the vector that gmfwrtsolmov_ writes: an offset of (3, 4, 0) gives
              // 5. Without a partner d stays 0.
              if (p > 0)
                for (int j = 1; j <= 3; ++j) d += (coord(j, p) - coord(j, k)) * (coord(j, p) - coord(j, k));
              b[0] = std::sqrt(d);
            },
            hdr_short(ndim, npoin));
}

bool gmfwrtsolmov3_(std::string_view name, int ndim, Cols<const int> records, int npoin, Cols<const double> coord,
                    Vec1<const int> recidx, Cols<const double> targets) {
  return write_sol(name, 3, GmfSolAtVertices, npoin, {GmfVec}, 3,
            [&](int k, double* b) {
              const int r = recidx[k];
              // Two steps lead to the target: recidx gives the vertex's record, and entry 4 of
              // that record the column in targets. Either may be 0 for none, and r is tested first
              // because there is no record 0. Both cases end in a zero vector.
              const int t = r > 0 ? records(4, r) : 0;
              for (int j = 0; j < 3; ++j) b[j] = t > 0 ? targets(j + 1, t) - coord(j + 1, k) : 0.0;
            },
            hdr_short(ndim, npoin));
}

bool gmfwrtsoli_(std::string_view name, int ndim, int nsol, int npoin, Cols<const int> isol) {
  // A double holds each 32-bit integer exactly, so nothing is lost in the conversion.
  return write_sol(name, 3, GmfSolAtVertices, npoin, scalars(nsol), nsol,
            [&](int k, double* b) { for (int j = 0; j < nsol; ++j) b[j] = double(isol(j + 1, k)); },
            hdr_sol(ndim, nsol, npoin));
}

bool gmfwrtisol_(std::string_view name, int ndim, int nsol, int npoin, Cols<const int> isol) {
  return gmfwrtsoli_(name, ndim, nsol, npoin, isol);
}

void gmfredsoli_(std::string_view name, int ndim, int npoin, Vec1<int> isol, int& status) {
  // Set to failure first, so each early return below reports 1 and only the last line reports
  // success. After a failure part way through, isol holds the values read so far.
  status = 1;
  const std::string n = wname(name);
  GmfFile f;
  if (n.empty() || !fits(n, 0) || !f.open_read(n) || f.dim() != ndim) return;
  kprintf("   %% %s OPENED\n", n.c_str());
  const SolStat s = stat_sol(f, GmfSolAtVertices);
  // The file must hold exactly one line for each vertex. A line may have several values; all are
  // read, but only the first is kept.
  if (s.count != npoin || s.nvals < 1) return;
  std::vector<double> line(std::size_t(s.nvals));
  // With no vertices there is no line to seek, so an empty field still succeeds.
  if (npoin > 0 && !GmfGotoKwd(f.h(), GmfSolAtVertices)) return;
  for (int k = 1; k <= npoin; ++k) {
    if (!get_sol_line(f, GmfSolAtVertices, line.data(), s.nvals)) return;
    // Truncated towards zero before the range test: -2.7 becomes -2, and 2147483647.9 still fits.
    // A NaN fails both comparisons and is refused.
    const double v = std::trunc(line[0]);
    if (!(v >= double(INT32_MIN) && v <= double(INT32_MAX))) return;  // no silent wrap or NaN cast
    isol[k] = int(v);
  }
  f.close();
  status = 0;
}

// ---------------------------------------------------------------------------------------------
// Edges and lines.

namespace {

void edge_header(const std::string& n, int ndim, int npoin, int nedge) {
  kprintf("  %% Output %s Mesh ndimn=%d, mpoin=%d, medge=%d\n", n.c_str(), ndim, npoin, nedge);
  std::fflush(stdout);
}

void short_header(const std::string& n, int ndim, int npoin) {
  kprintf("  %% Output %s Mesh ndimn=%d, mpoin=%d\n", n.c_str(), ndim, npoin);
  std::fflush(stdout);
}

bool write_edges(std::string_view name, int ndim, int dim, int npoin, int nedge, Cols<const double> coord,
                 Cols<const int> edges, Vec1<const int> eref) {
  const std::string n = wname(name);
  edge_header(n, ndim, npoin, nedge);
  GmfFile f;
  if (!create(f, n, 2, dim)) return false;
  put_vertices(f, npoin, coord, dim);
  GmfSetKwd(f.h(), GmfEdges, nedge);
  // A null eref gives each edge reference 0, which is how gmfwrtedgnoref_ uses this function.
  for (int e = 1; e <= nedge; ++e)
    GmfSetLin(f.h(), GmfEdges, edges(1, e), edges(2, e), eref.data() ? eref[e] : 0);
  return f.finish();
}

// Joins neighbours in the list: 7, 3, 9 gives the edges 7-3 and 3-9, and fewer than two points
// give none. The caller sets the Edges keyword first with the total, so that two chains can share
// it.
void put_chain(GmfFile& f, int n, Vec1<const int> list, int ref) {
  for (int k = 1; k < n; ++k) GmfSetLin(f.h(), GmfEdges, list[k], list[k + 1], ref);
}

void put_points(GmfFile& f, int code, int n, Vec1<const int> list) {
  GmfSetKwd(f.h(), code, n);
  for (int k = 1; k <= n; ++k) GmfSetLin(f.h(), code, list[k]);
}

}  // namespace

bool gmfwrtedg_(std::string_view name, int ndim, int npoin, int nedge, Cols<const double> coord, Cols<const int> edges,
                Vec1<const int> eref) {
  return write_edges(name, ndim, ndim == 2 ? 2 : 3, npoin, nedge, coord, edges, eref);
}

bool gmfwrtedgint2_(std::string_view name, int ndim, int npoin, int nedge, Cols<const double> coord,
                    Cols<const int> edges, Vec1<const int> eref) {
  return write_edges(name, ndim, ndim == 2 ? 2 : 3, npoin, nedge, coord, edges, eref);
}

bool gmfwrtedgnoref_(std::string_view name, int ndim, int npoin, int nedge, Cols<const double> coord,
                     Cols<const int> edges) {
  return write_edges(name, ndim, ndim == 2 ? 2 : 3, npoin, nedge, coord, edges, {});
}

bool gmfwrtedg3_(std::string_view name, int ndim, int npoin, int nedge, Cols<const double> coord, Cols<const int> edges,
                 Vec1<const int> eref) {
  // Passes 3 as the file's dimension whatever ndim is, so coord needs a third row even for a flat
  // mesh.
  return write_edges(name, ndim, 3, npoin, nedge, coord, edges, eref);
}

bool gmfwrtedgiref_(std::string_view name, int ndim, int npoin, int nedge, Cols<const double> coord, int& stamp,
                    Vec1<int> vstamp, Cols<const int> edges, Vec1<const int> eref, int nref, Vec1<const int> refs) {
  const std::string n = wname(name);
  // A new stamp makes all marks of earlier calls stale, so vstamp needs no clearing. This holds as
  // long as no entry already equals the new value.
  ++stamp;
  auto selected = [&](int e) {
    for (int r = 1; r <= nref; ++r)
      if (refs[r] == eref[e]) return true;
    return false;
  };
  // Selected edges, their vertices stamped; vertices renumbered in increasing order.
  std::vector<char> sel(std::size_t(std::max(nedge, 0)), 0);
  int nsel = 0;
  for (int e = 1; e <= nedge; ++e) {
    if (!selected(e)) continue;
    sel[std::size_t(e - 1)] = 1;
    ++nsel;
    vstamp[edges(1, e)] = stamp;
    vstamp[edges(2, e)] = stamp;
  }
  // Entry 0 is unused, and 0 marks a vertex that is not written. If the selected edges are 2-5 and
  // 5-9, vertices 2, 5 and 9 become 1, 2 and 3.
  std::vector<int> num(std::size_t(std::max(npoin, 0)) + 1, 0);
  int nv = 0;
  for (int i = 1; i <= npoin; ++i)
    if (vstamp[i] == stamp) num[std::size_t(i)] = ++nv;
  edge_header(n, ndim, nv, nsel);
  GmfFile f;
  const int dim = ndim == 2 ? 2 : 3;
  if (!create(f, n, 2, dim)) return false;
  GmfSetKwd(f.h(), GmfVertices, nv);
  // Must run in the same increasing order as the numbering above, since a vertex's number in the
  // file is its position there.
  for (int i = 1; i <= npoin; ++i) {
    if (num[std::size_t(i)] == 0) continue;
    if (dim == 2) GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), 0);
    else GmfSetLin(f.h(), GmfVertices, coord(1, i), coord(2, i), coord(3, i), 0);
  }
  GmfSetKwd(f.h(), GmfEdges, nsel);
  // Both ends of a selected edge were stamped, so their new numbers are nonzero: edges 2-5 and 5-9
  // of the example are written as 1-2 and 2-3, each with its old reference.
  for (int e = 1; e <= nedge; ++e)
    if (sel[std::size_t(e - 1)])
      GmfSetLin(f.h(), GmfEdges, num[std::size_t(edges(1, e))], num[std::size_t(edges(2, e))], eref[e]);
  return f.finish();
}

bool gmfwrtlin_(std::string_view name, int ndim, int npoin, int nlist, Cols<const double> coord,
                Vec1<const int> list) {
  const std::string n = wname(name);
  short_header(n, ndim, npoin);
  GmfFile f;
  if (!create(f, n, 2, 3)) return false;
  put_vertices(f, npoin, coord, 3);
  // An empty list writes an empty Edges keyword, never a negative count.
  GmfSetKwd(f.h(), GmfEdges, std::max(nlist - 1, 0));
  put_chain(f, nlist, list, 0);
  // The listed points are also marked as corners, in the order of the list; a point listed twice
  // is written twice.
  put_points(f, GmfCorners, std::max(nlist, 0), list);
  return f.finish();
}

bool gmfwrt2lin_(std::string_view name, int ndim, int npoin, int na, int nb, Cols<const double> coord,
                 Vec1<const int> la, Vec1<const int> lb) {
  const std::string n = wname(name);
  short_header(n, ndim, npoin);
  GmfFile f;
  if (!create(f, n, 2, 3)) return false;
  put_vertices(f, npoin, coord, 3);
  // One keyword covers both chains, so its count must match what the two put_chain calls write:
  // lists of 3 and 2 points make 2 + 1 = 3 edges. Each list is clamped on its own, or an empty one
  // would take an edge from the other.
  GmfSetKwd(f.h(), GmfEdges, std::max(na - 1, 0) + std::max(nb - 1, 0));
  put_chain(f, na, la, 0);
  // Reference 1 tells the second chain from the first, which has 0; its points likewise go out as
  // required vertices instead of corners.
  put_chain(f, nb, lb, 1);
  put_points(f, GmfCorners, std::max(na, 0), la);
  put_points(f, GmfRequiredVertices, std::max(nb, 0), lb);
  return f.finish();
}

bool gmfwrtlin2_(std::string_view name, int ndim, int npoin, int ntri, int nlist, Cols<const double> coord,
                 Cols<const int> tri, Vec1<const int> triref, Vec1<const int> list) {
  const std::string n = wname(name);
  short_header(n, ndim, npoin);
  GmfFile f;
  if (!create(f, n, 2, 3)) return false;
  put_vertices(f, npoin, coord, 3);
  GmfSetKwd(f.h(), GmfTriangles, ntri);
  for (int t = 1; t <= ntri; ++t) GmfSetLin(f.h(), GmfTriangles, tri(1, t), tri(2, t), tri(3, t), triref[t]);
  GmfSetKwd(f.h(), GmfEdges, std::max(nlist - 1, 0));
  put_chain(f, nlist, list, 0);
  return f.finish();
}

bool gmfwrtedg2_(std::string_view name, int ndim, int npoin, int nedge, int ntri, Cols<const int> tri,
                 Vec1<const int> triref, Cols<const double> coord, Cols<const int> edges, Vec1<const double> evalue) {
  const std::string n = wname(name);
  edge_header(n, ndim, npoin, nedge);
  GmfFile f;
  if (!create(f, n, 2, 3)) return false;
  put_vertices(f, npoin, coord, 3);
  GmfSetKwd(f.h(), GmfTriangles, ntri);
  for (int t = 1; t <= ntri; ++t) GmfSetLin(f.h(), GmfTriangles, tri(1, t), tri(2, t), tri(3, t), triref[t]);
  GmfSetKwd(f.h(), GmfEdges, nedge);
  for (int e = 1; e <= nedge; ++e)
    GmfSetLin(f.h(), GmfEdges, edges(1, e), edges(2, e), evalue[e] >= 280.0 ? 0 : 1);
  return f.finish();
}

// tet holds four vertex numbers that index coord and metrec from 1, while points is a plain array
// of 12 doubles, x, y, z for each of four points.
bool gmfwrtheight_(std::string_view name, int ndim, int, const int* tet, Cols<const double> coord,
                   Cols<const double> metrec, const double* points) {
  const std::string base = wname(name);
  const std::string nm = base + ".mesh", ns = base + ".sol";
  short_header(nm, ndim, 8);
  bool mesh_ok = false;
  {
    GmfFile f;
    if (create(f, nm, 2, 3)) {
      GmfSetKwd(f.h(), GmfVertices, 8);
      // The tetrahedron's own vertices are written first and become 1 to 4 in the file; the points
      // follow as 5 to 8. The lines below rely on this order.
      for (int k = 0; k < 4; ++k)
        GmfSetLin(f.h(), GmfVertices, coord(1, tet[k]), coord(2, tet[k]), coord(3, tet[k]), 0);
      for (int k = 0; k < 4; ++k) GmfSetLin(f.h(), GmfVertices, points[3 * k], points[3 * k + 1], points[3 * k + 2], 0);
      GmfSetKwd(f.h(), GmfTetrahedra, 1);
      GmfSetLin(f.h(), GmfTetrahedra, 1, 2, 3, 4, 0);
      GmfSetKwd(f.h(), GmfEdges, 4);
      // Joins each vertex of the tetrahedron to its point: 1-5, 2-6, 3-7 and 4-8.
      for (int k = 1; k <= 4; ++k) GmfSetLin(f.h(), GmfEdges, k, k + 4, 0);
      GmfSetKwd(f.h(), GmfCorners, 4);
      for (int k = 5; k <= 8; ++k) GmfSetLin(f.h(), GmfCorners, k);
      mesh_ok = f.finish();
    }
  }
  // The metric file is written even when the mesh file was not; both must be written through.
  short_header(ns, ndim, 8);
  GmfFile f;
  if (!create(f, ns, 2, 3)) return false;
  put_solution(f, GmfSolAtVertices, 8, {GmfSymMat}, 6,
               [&](int k, double* b) { kernel_to_file(metrec.col(tet[(k - 1) % 4]), b); });
  // finish stands first so that it runs even when mesh_ok is false; the other way round, && would
  // skip it.
  return f.finish() && mesh_ok;
}
