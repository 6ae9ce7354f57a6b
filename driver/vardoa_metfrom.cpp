/*
 * Carries a metric from a background tetrahedral mesh over to the vertices of the current mesh and
 * intersects it with the metric they already have. The main path reads the sizes, allocates, reads
 * the mesh and then its metric, finds a background tetrahedron for each vertex, and blends the
 * metrics of its four corners. Two further stages read backgrounds of fixed names under a size
 * limit, without interpolating. A failed background read is reported on standard output and
 * returned as ierr = 1. The last routine stands apart and computes the bounding box and bucket
 * sizes of two point sets.
 */
#include "driver/vardoa_metfrom.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/locate/am_findbk.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/gmf_diag.hpp"
#include "kernel/topo/am_elsup.hpp"
#include "kernel/topo/am_inout_full.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

// ---- kernel routines ---------------------------------------------------------------------------

namespace {

// The background of the interpolation: vertices, tetrahedra and the metric of every vertex.
struct MetricBackground {
  int nv = 0, nt = 0, ntri = 0;
  std::vector<double> coord, met;
  std::vector<int> lpoin, tets, esuel, bface, fsufa, lfasu;
  // The three counts must be set before this call. Each array gets room for at least one entity,
  // so a mesh without triangles still gives the readers valid pointers.
  void size() {
    coord.assign(3 * std::size_t(std::max(nv, 1)), 0.0);
    met.assign(6 * std::size_t(std::max(nv, 1)), 0.0);
    lpoin.assign(std::size_t(std::max(nv, 1)), 0);
    tets.assign(4 * std::size_t(std::max(nt, 1)), 0);
    esuel.assign(4 * std::size_t(std::max(nt, 1)), 0);
    bface.assign(4 * std::size_t(std::max(ntri, 1)), 0);
    fsufa.assign(4 * std::size_t(std::max(ntri, 1)), 0);
    lfasu.assign(std::size_t(std::max(ntri, 1)), 0);
  }
};

// The background tetrahedron of every vertex of the current mesh (host[p - 1]): its tetrahedron
// neighbours are built from the lists of the tetrahedra around each vertex, then the vertices are
// located by seeds and neighbour propagation. 0 or -1 for a vertex that no seed reached.
void locate_vertices(const MetricBackground& b, int32_t npoin, const double* coord, int32_t nelem,
                     const int32_t* intmat, std::vector<int32_t>& host) {
  host.assign(std::size_t(std::max(npoin, 1)), 0);
  if (npoin < 1) return;
  const std::size_t np = std::size_t(npoin), ne = std::size_t(std::max(nelem, 1));
  // Each tetrahedron is listed once under each of its four vertices, so 4 * ne entries suffice: 10
  // tetrahedra fill at most 40. The neighbour search on the next lines reads these lists, so they
  // have to be built first.
  std::vector<int> esup1(4 * ne), esup2(np + 1), esuel(4 * ne, 0);
  int nesup = 0;
  fielsup1_(4, 4, nelem, 0, npoin + 1, int(esup1.size()), intmat, esup1.data(), esup2.data(), nesup);
  fielsuep_(4, nelem, 0, 0, 0, intmat, esup1.data(), esup2.data(), esuel.data(), 1);
  // Most of these arrays follow the current mesh, but bstamp has one entry per background
  // tetrahedron; sizing it by ne would be too short whenever the background is the larger mesh.
  std::vector<int> noseed(np, 0), base(np, 0), pmark(np, 0), pstamp(np, 0), tstamp(ne, 0), bstamp(std::size_t(std::max(b.nt, 1)));
  StampCounter counter;
  // The counter is given the addresses of this function's own parameters, so it must not be used
  // after the return.
  counter.attach(pstamp.data(), &npoin);
  counter.attach(tstamp.data(), &nelem);
  FindbkMesh m;
  m.np = npoin;
  m.ne = nelem;
  m.coord = Cols<const double>(coord, 3);
  m.intmat = Cols<const int>(intmat, 4);
  m.esuel = Cols<const int>(esuel.data(), 4);
  m.pstamp = Vec1<int>(pstamp.data());
  m.tstamp = Vec1<int>(tstamp.data());
  m.counter = &counter;
  // Two meshes are in play: m views the current one, whose neighbours spread the search, and wm
  // views the background one, in which the vertices are located. Both are views on arrays owned
  // elsewhere, which must stay alive and unresized during the call.
  WalkMesh wm;
  wm.npoin = b.nv;
  wm.nface = b.ntri;
  wm.nelem = b.nt;
  wm.coord = Cols<const double>(b.coord.data(), 3);
  wm.intmat = Cols<const int>(b.tets.data(), 4);
  wm.esuel = Cols<const int>(b.esuel.data(), 4);
  wm.bface = Cols<const int>(b.bface.data(), 4);
  wm.fsufa = Cols<const int>(b.fsufa.data(), 4);
  FindbkWork work(npoin);
  int ierr = 0;
  am_findbk_(m, Vec1<const int>(noseed.data()), Vec1<int>(base.data()), Vec1<int>(pmark.data()), wm,
             Vec1<int>(bstamp.data()), Vec1<int>(host.data()), work, ierr);
}

void print_sizes(const MetricBackground& b) {
  std::printf("  back mesh vertices   %d\n", b.nv);
  std::printf("  back mesh triangles  %d\n", b.ntri);
  std::printf("  back mesh tetrahedra %d\n", b.nt);
  std::printf("  io  cpu time  \n");
}

}  // namespace

namespace {

bool ends_as(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  // The length test has to come first: for a string shorter than the tail, the unsigned
  // subtraction would wrap round and compare() would throw.
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The line that names the file of "-met-from" the run could not read and why: each file the name
// stands for that is there and does not open (a pipe, a folder, a damaged file, ...), else the
// files looked for. `metric`: the metric beside the mesh (<stem>.solb, <stem>.sol).
void name_unread(const char* name, bool metric, const char* fallback) {
  std::string n = name ? name : "";
  std::vector<std::string> files;
  if (metric) {
    if (ends_as(n, ".sol") || ends_as(n, ".solb")) {
      files = {n};
    } else {
      // For the metric, "wing.meshb", "wing.mesh" and "wing" all lead to "wing.solb" and
      // "wing.sol", while a name already ending in .sol or .solb is taken as it is.
      if (ends_as(n, ".meshb")) n.resize(n.size() - 6);
      else if (ends_as(n, ".mesh")) n.resize(n.size() - 5);
      files = {n + ".solb", n + ".sol"};
    }
  } else {
    files = ends_as(n, ".mesh") || ends_as(n, ".meshb") ? std::vector<std::string>{n}
                                                         : std::vector<std::string>{n + ".meshb", n + ".mesh"};
  }
  const char* what = metric ? "METRIC" : "MESH";
  const char* shown = name ? name : "";
  bool said = false;
  std::string looked;
  for (const std::string& f : files) {
    looked += (looked.empty() ? "" : " OR ") + f;
    struct stat st {};
    // lstat looks at the link itself, so a link whose target is gone counts as present and gets a
    // reason of its own, not the "no such file" line.
    if (::lstat(f.c_str(), &st) != 0) continue;
    std::string why = gmf_unreadable_reason(f);
    if (why.empty()) why = fallback;
    std::printf("  ## ERROR: VARDO.A: THE %s %s OF -met-from %s CANNOT BE READ: %s \n", what, f.c_str(), shown,
                why.c_str());
    said = true;
  }
  if (!said)
    std::printf("  ## ERROR: VARDO.A: THE %s %s OF -met-from %s CANNOT BE READ: no such file \n", what, looked.c_str(),
                shown);
}

}  // namespace

// usrmet1 is read and updated, six values per vertex, while usrmet3 only receives the background
// metric found for each vertex. Both stay untouched when a read fails, since every early return
// comes before the vertex loop.
void am_itpmet_(const char* name, int32_t nopt, const int32_t* iopt, const double* dopt, int32_t npoin,
                const double* coord, int32_t nelem, const int32_t* intmat, double* usrmet1, double* usrmet3, int32_t nwmax, int32_t* host, int32_t& ierr) {
  (void)iopt;
  std::printf("  \n");
  std::printf("  3D Metric interpolation \n");
  ierr = 0;
  MetricBackground back;
  int ok = 0;
  // The sizes are read on their own first because the arrays of the full read are allocated from
  // them.
  gmfmeshsize_(name ? name : "", back.nv, back.nt, back.ntri, ok);
  if (ok != 1) {
    std::printf("  ## ERROR: AM_IMAIN(1): CANNOT READ BACK.MESHB \n");
    name_unread(name, false, "its sizes cannot be read");
    ierr = 1;
    return;
  }
  back.size();
  gmfreadmeshfull_(name, 3, back.nv, back.nt, back.ntri, Cols<double>(back.coord.data(), 3),
                   Vec1<int>(back.lpoin.data()), Cols<int>(back.tets.data(), 4), Cols<int>(back.esuel.data(), 4),
                   Cols<int>(back.bface.data(), 4), Cols<int>(back.fsufa.data(), 4), Vec1<int>(back.lfasu.data()), ok);
  if (ok != 1) {
    std::printf(" ## ERROR: AM_IMAIN(2): CANNOT READ BACK.MESHB \n");
    name_unread(name, false, "its vertices, tetrahedra or triangles cannot be read");
    ierr = 1;
    return;
  }
  // The metric read comes after the mesh read because it takes the lpoin array handed to that
  // read, along with the vertex count.
  gmfreadmet2full_(name, nullptr, back.nv, Vec1<const int>(back.lpoin.data()), Cols<double>(back.met.data(), 6), ok);
  if (ok != 1) {
    std::printf(" ## ERROR: AM_IMAIN: CANNOT READ BACK.SOLB \n");
    name_unread(name, true, "its metric cannot be read");
    ierr = 1;
    return;
  }
  print_sizes(back);
  std::vector<int32_t> found;
  locate_vertices(back, npoin, coord, nelem, intmat, found);
  Vec1<int32_t> hst(host);
  // The host list is handed back whole or not at all: with nwmax below npoin nothing is written to
  // it, and the interpolation goes on from the local list.
  const bool keep_host = host != nullptr && nwmax >= npoin;
  const double h = nopt >= 20 ? at(dopt, Dopt::hmax) : -999.0;
  // A size h becomes the metric value 1 / h^2, so h = 0.5 gives 4. Without at least 20 options h
  // is -999 and c is about 1e-6, a very weak size demand; the sign vanishes in the square.
  const double c = 1.0 / (h * h);
  Cols<double> m1(usrmet1, 6), m3(usrmet3, 6);
  Cols<const double> bm(back.met.data(), 6);
  int32_t skipped = 0;
  for (int32_t p = 1; p <= npoin; ++p) {
    const int32_t g = found[std::size_t(p - 1)];
    if (keep_host) hst[p] = g;
    double b[4];
    // b is filled only for a located vertex, so later uses of it are guarded by g > 0 as well.
    if (g > 0) {
      int nneg = 0, neg[4];
      isinbaktet_(coord + 3 * std::size_t(p - 1), Cols<const double>(back.coord.data(), 3), &back.tets[4 * std::size_t(g - 1)],
                  b, nneg, neg);
    }
    double* r3 = m3.col(p);
    double sum = 0.0;
    if (g > 0)
      for (double x : b) sum += std::fabs(x);
    // A tiny sum would make the division below meaningless, so such a vertex is treated like one
    // without a host. Only this case counts as skipped; vertices that were never located are not
    // in the printed number.
    if (g <= 0 || sum < 1e-25) {
      if (g > 0) ++skipped;
      // Entries 0, 3 and 5 are the diagonal of the packed symmetric matrix, so this is the same
      // size in all directions. The continue leaves usrmet1 as it was, so the fallback shows up in
      // usrmet3 alone.
      r3[0] = r3[3] = r3[5] = c;
      r3[1] = r3[2] = r3[4] = 0.0;
      continue;
    }
    double w[4];
    // Absolute values keep the weights non-negative with sum 1, even for a vertex just outside its
    // host: b = (3, -1, 1, 1) has sum 6 and gives 1/2, 1/6, 1/6, 1/6.
    for (int k = 0; k < 4; ++k) w[k] = std::fabs(b[k]) / sum;
    const int32_t* v = &back.tets[4 * std::size_t(g - 1)];
    interpmet_(4, v, bm, w, r3);
    double res[6];
    int incl = 0;
    // The intersection goes to a separate buffer and is copied only on a return of 0; otherwise
    // the vertex keeps its former metric.
    if (intermet3_(m1.col(p), r3, res, incl) == 0) std::copy(res, res + 6, m1.col(p));
  }
  if (skipped > 0) std::printf(" %d points are skipped \n", skipped);
}

namespace {

// Sizes, capacity and reading of the fixed background files of the driver stages; 1 when read.
int read_fixed_back(const char* mesh, const char* sol, const char* tag, int32_t nwmax, MetricBackground& back) {
  int ok = 0;
  gmfmeshsize_(mesh, back.nv, back.nt, back.ntri, ok);
  if (ok != 1) {
    std::printf("  ## ERROR: %s(1): CANNOT READ BACK.MESHB \n", tag);
    return 0;
  }
  // Checked before size(), so an oversized background is turned away without allocating for it.
  // Counts equal to nwmax still pass.
  if (back.nv > nwmax || back.nt > nwmax || back.ntri > nwmax) {
    std::printf("  ## ERROR: IMAIN: BACKGROUND MESH TOO LARGE \n");
    std::printf("  INCREASE MEDGE IN vardo.inp.para AND RE-RUN \n");
    std::printf("  BACKGROUND MESH SIZE ARE \n");
    std::printf("  NUMBER OF POINTS     %d MEDGE %d\n", back.nv, nwmax);
    std::printf("  NUMBER OF TETRAHEDRA %d\n", back.nt);
    std::printf("  NUMBER OF FACES      %d\n", back.ntri);
    return 0;
  }
  back.size();
  gmfreadmesh_(mesh, 3, back.nv, back.nt, back.ntri, Cols<double>(back.coord.data(), 3), Cols<int>(back.tets.data(), 4),
               Cols<int>(back.bface.data(), 4), Vec1<int>(back.lfasu.data()), ok);
  if (ok != 1) {
    std::printf("  ## ERROR: %s(2): CANNOT READ BACK.MESHB \n", tag);
    return 0;
  }
  gmfreadmet2_(sol, 3, back.nv, Cols<double>(back.met.data(), 6), ok);
  if (ok != 1) {
    std::printf("  ## ERROR: %s: CANNOT READ BACK.SOLB \n", tag);
    return 0;
  }
  return 1;
}

}  // namespace

void am_imain_(int32_t nwmax, int32_t& ierr) {
  std::printf("  \n");
  std::printf("  3D Metric interpolation \n");
  ierr = 0;
  MetricBackground back;
  if (!read_fixed_back("back.meshb", "back.solb", "AM_IMAIN", nwmax, back)) {
    std::printf("  Total cpu time for 3D interpolation \n");
    std::fflush(stdout);
    ierr = 1;
    return;
  }
  print_sizes(back);
  // The sizes are flushed first so that they are not left in the output buffer when the run ends
  // on the next call.
  std::fflush(stdout);
  // The stage ends the run here: nothing is interpolated or written.
  vardoa_internalexit_();
}

void am_imaincad_(int32_t nwmax, int32_t verbosity, int32_t npoin, const double* met1, const double* met2,
                  int32_t& ierr) {
  std::printf("  \n");
  std::printf("  3D Surface Metric interpolation \n");
  ierr = 0;
  MetricBackground back;
  if (!read_fixed_back("back.surf.meshb", "back.surf.solb", "AM_IMAINCAD", nwmax, back)) {
    ierr = 1;
  } else {
    print_sizes(back);
    // The two dumps hold the caller's met1 and met2 unchanged, nothing derived from the background
    // just read. Either pointer being null drops both files, and a dump that cannot be written
    // leaves ierr at 0.
    if (verbosity >= 3 && met1 && met2) {
      if (!gmfwrtmet_("backmet_int.solb", 3, npoin, Cols<const double>(met1, 6)))
        gmf_debug_unwritten("backmet_int.solb");
      if (!gmfwrtmet_("backmet.solb", 3, npoin, Cols<const double>(met2, 6))) gmf_debug_unwritten("backmet.solb");
    }
  }
  std::printf("  Total cpu time for 3D interpolation \n");
  std::fflush(stdout);
}

// The box holds minimum and maximum in turn for x, y and z. Points lie d values apart and three
// are read from each, so d must be at least 3.
void am_inibuk_(int32_t d, int32_t na, int32_t nb, const double* points, const double* others, int32_t nbuk,
                double size[3], double box[6]) {
  // Starting from a real point keeps the origin out of the box: points with x from 5 to 8 would
  // otherwise give a minimum of 0. Zeros are used only when both sets are empty.
  for (int a = 0; a < 3; ++a) box[2 * a] = box[2 * a + 1] = (na > 0 ? points[a] : (nb > 0 ? others[a] : 0.0));
  auto scan = [&](int32_t n, const double* p) {
    for (int32_t i = 0; i < n; ++i)
      for (int a = 0; a < 3; ++a) {
        const double x = p[std::size_t(i) * std::size_t(d) + a];
        box[2 * a] = std::min(box[2 * a], x);
        box[2 * a + 1] = std::max(box[2 * a + 1], x);
      }
  };
  scan(na, points);
  scan(nb, others);
  for (int k = 0; k < 6; ++k) box[k] *= 1.1;
  // The floor of 1e-10 keeps the bucket size positive for a flat or empty box, and a bucket count
  // below 1 is taken as 1 to avoid dividing by zero. An extent of 2.2 over ten buckets gives 0.22.
  for (int a = 0; a < 3; ++a) size[a] = std::max(1e-10, box[2 * a + 1] - box[2 * a]) / std::max(nbuk, 1);
  std::printf(" xmin xmax %g %g\n", box[0], box[1]);
  std::printf(" ymin ymax %g %g\n", box[2], box[3]);
  std::printf(" zmin zmax %g %g\n", box[4], box[5]);
  std::printf(" bucket size %g %g %g\n", size[0], size[1], size[2]);
}
