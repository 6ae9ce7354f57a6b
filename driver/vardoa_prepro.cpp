// The preprocessing road and the hand-over to the boundary-layer preprocessing.
#include "driver/vardoa_prepro.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/vardoa_back.hpp"
#include "driver/vardoa_entry.hpp"
#include "driver/vardoa_read.hpp"
#include "kernel/adapt/am_prepro.hpp"
#include "kernel/geometry/am_line.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_bak.hpp"
#include "meshio/run_files.hpp"
#include "metric/am_gradation.hpp"
#include "metric/am_surfm.hpp"
#include "metric/vardoa_srfsrc.hpp"
#include "support/am_chrono.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"

// Prepares a background mesh and metric for a later run, then ends the current one. The metric
// travels through `usrmet1`: a surface metric is computed apart, intersected into it at the
// boundary points, graded if asked, cut to the size limits and written beside the mesh. The file
// names come from the user's output name or, failing that, from the input name. The boundary-layer
// entry is separate: it hands the mesh to its own preprocessing and leaves the process at once.
void vardoa_prepronames(const char* in, const char* out, std::string& mesh, std::string& sol) {
  const std::string input = in ? in : "";
  std::string given = out ? out : "";
  if (!given.empty()) {
    // An output name equal to the default derived from the input counts as not given, so the
    // background files then follow the input's name.
    char settled[4096];
    vardoa_outputname(in, nullptr, settled, sizeof settled);
    if (given == settled) given.clear();
  }
  // the ending is the end of a name only: a ".mesh" elsewhere is part of it (a folder's)
  auto by_ending = [&](const std::string& name) {
    std::string ending;
    const std::string base = gmf_mesh_base(name, &ending);
    if (ending.empty()) return false;
    // The background pair keeps the format of the name it follows: "wing.meshb" gives
    // "wing.back.meshb" and "wing.back.solb", "wing.mesh" gives "wing.back.mesh" and
    // "wing.back.sol".
    const bool binary = ending == ".meshb";
    mesh = base + (binary ? ".back.meshb" : ".back.mesh"), sol = base + (binary ? ".back.solb" : ".back.sol");
    return true;
  };
  // The output name goes first, but only with a mesh ending. With output "res" and input "wing",
  // neither has one, and the names become "wing.back.meshb" and "wing.back.solb".
  if (by_ending(given) || by_ending(input)) return;
  mesh = input + ".back.meshb", sol = input + ".back.solb";
}

namespace {

// The noreturn promise rests on vardoa_outputerror_ ending the run; callers go on as if the write
// had succeeded.
[[noreturn]] void background_failed(const std::string& name) {
  std::printf("  ## ERROR: VARDOA: OUTPUT OF %s FAILED \n", name.c_str());
  vardoa_outputerror_();
}

// The feature edges split into topological lines (the list lives for the step).
void split_lines(msh& m) {
  int nline = 0, ierr = 0;
  glogetnbrdlines_(&m, nline, ierr);
  std::printf(" number of lines %d \n", nline);
  // The lines are counted first, then fetched into arrays of that size; the extra entry keeps them
  // non-empty when there are none.
  const std::size_t cap = std::size_t(std::max(nline, 0)) + 1;
  std::vector<int> ledge(4 * cap, 0), refs(cap, 0), types(cap, 0);
  int nrow = 0;
  glogetdlines_(&m, m.npoin, int(cap), nrow, ledge.data(), refs.data(), types.data(), ierr);
  am_splitlin_(nrow, Vec1<const int>(m.lpoib), Cols<const int>(m.bconi, 6), Cols<int>(ledge.data(), 4));
}

// Every connected set of same-reference triangles bounded by feature edges, open or non-manifold
// edges and reference changes takes a reference of its own, 1, 2, ... in the order of its first
// triangle.
void repatch(msh& m) {
  const std::size_t nf = std::size_t(std::max(m.nface, 0)) + 1;
  std::vector<int> stack(nf), lcomp(nf), comp(2 * nf);
  int ncall = 0, ncomp = 0, ierr = 0;
  const EdgeTypeLookup feature = [&m](int i1, int i2) {
    int found = 0, type = 0;
    glofndhashefr_(&m, i1, i2, found, type);
    // An edge absent from the hash gives type 0, the same answer as no feature.
    return found != 0 ? type : 0;
  };
  subdomsrf_(feature, m.nface, Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), Vec1<const int>(m.lfasu),
             std::max(m.nface, 1), Vec1<int>(stack.data()), ncall, std::max(m.nface, 1), ncomp,
             Cols<int>(comp.data(), 2), Vec1<int>(lcomp.data()), ierr);
  if (ierr != 0) {
    std::printf("  ## ERROR: VARDOA: THE PATCHES OF -repatch COULD NOT BE NUMBERED \n");
    vardoa_internalexit_();
  }
  // The numbers are copied only after the walk, which reads the old references to find where a
  // patch ends. A triangle without a positive number keeps its reference.
  for (int t = 0; t < m.nface; ++t)
    if (lcomp[std::size_t(t)] > 0) m.lfasu[t] = lcomp[std::size_t(t)];
}

void grade(msh& m, double hgrad) {
  // Upper bound on the edges: six per tetrahedron and three per triangle, shared ones counted
  // again. With 1000 tetrahedra and 200 triangles it is 6000 + 600 + 1 = 6601. The long long
  // product cannot overflow as an int one could.
  const long long bound = 6LL * std::max(m.nelem, 0) + 3LL * std::max(m.nface, 0) + 1;
  // Half the int range, because the list holds two ints per edge and its length must fit an int as
  // well.
  if (bound > INT32_MAX / 2) {
    std::printf("  ## ERROR: VARDOA: TOO MANY EDGES FOR THE GRADATION %lld \n", bound);
    vardoa_internalexit_();
  }
  const std::size_t nv = std::size_t(std::max(m.npoin, 0)) + 1;
  std::vector<int> ledge(2 * std::size_t(bound)), head(nv + 1), count(nv + 1);
  int nedge = 0, ierr = 0;
  getedge3_el_(m.npoin, m.nface, m.nelem, int(bound), nedge, Cols<const int>(m.bface, 4),
               Cols<const int>(m.intmat, 4), Cols<int>(ledge.data(), 2), Vec1<int>(head.data()),
               Vec1<int>(count.data()), ierr);
  if (ierr != 0) {
    std::printf("  ## ERROR: VARDOA: THE EDGE LIST OF THE GRADATION OUTGREW ITS CAPACITY %lld \n", bound);
    vardoa_internalexit_();
  }
  std::printf("  number of edges %lld \n", (long long)nedge);
  std::vector<int> stamps(nv, 0);
  int maxpass = 50;
  // Works on `usrmet1` in place, so the graded metric is the one truncated and written afterwards.
  gradation3_tp_(0, Vec1<const int>(m.iopt), 3, m.npoin, nedge, hgrad, 3, maxpass, 0.1, Cols<const double>(m.coord, 3),
                 Cols<int>(ledge.data(), 2), Cols<double>(m.usrmet1, 6), Vec1<int>(stamps.data()));
}

// "-surf 1" and "-surf 2" act on the flagged surfaces only: without a flag they do nothing.
void warn_unflagged(const Parser& o) {
  // Start of the sample command shown with either warning; "mesh" stands in when no input name is
  // set.
  const std::string in = std::string("-in ") + (o.in ? o.in : "mesh") + " -prepro";
  if (o.surf == 1 && o.geoappAllSurf != 1 && o.geoappSurfIdsCount <= 0)
    vardoa_addOption("  ## WARNING: VARDOA: -surf 1 FLAGS NO SURFACE FOR SURFACE APPROXIMATION",
                     "-geoapp-allsurf-ids (OR -geoapp-surf-ids 1,2-4)",
                     in + " -surf 1 -geotol 0.001 -geoapp-allsurf-ids");
  if (o.surf == 2 && o.recoverAllSurf != 1 && o.recoverSurfIdsCount <= 0)
    vardoa_addOption("  ## WARNING: VARDOA: -surf 2 FLAGS NO SURFACE FOR SURFACE METRIC RECOVERY",
                     "-recover-allsurf-ids (OR -recover-surf-ids 1,2-4)", in + " -surf 2 -recover-allsurf-ids");
}

}  // namespace

void vardoa_Prepo(Parser* opt, const char* in, msh* mesh) {
  if (!opt || !in || !mesh) return;
  Parser& o = *opt;
  msh& m = *mesh;
  ChronoRecord timer;
  initTime(&timer);
  chrono(1, &timer);
  const std::size_t nv = std::size_t(std::max(m.npoin, 0));
  std::vector<double> srfmet(6 * (nv + 1), 0.0);
  // The stamp and the marks go back to zero together: a mark left by an earlier step could
  // otherwise equal a stamp handed out later.
  m.stamp = 0;
  if (m.pmark) std::fill(m.pmark, m.pmark + nv, 0);
  if (m.lface) std::fill(m.lface, m.lface + std::max(m.nface, 0), 0);
  if (m.lelem) std::fill(m.lelem, m.lelem + std::max(m.nelem, 0), 0);
  split_lines(m);
  // Point numbers start at 1 while the array starts at 0, hence the shift; each point begins as
  // its own entry.
  for (int p = 1; p <= m.npoin; ++p) m.lpoin[p - 1] = p;

  warn_unflagged(o);
  SurfMesh edges = surf_mesh_of(m);
  const SurfmMesh sm = am_surfm_view(m, edges);
  const RefOptions ro = ref_options(o);
  am_surfm_(&ro, Vec1<const int>(m.iopt), Vec1<double>(m.dopt), sm, Cols<double>(srfmet.data(), 6));

  int flag = 0, ncor = 0;
  vardoa_applysurfsrc_(&m, flag, ncor);
  std::printf(" ncor = %d \n", ncor);
  const Cols<double> met(m.usrmet1, 6);
  const Cols<const double> sur(srfmet.data(), 6);
  // Only boundary points meet the surface metric; the others keep theirs. Rows of `bconi` hold six
  // ints, the point number first, so b = 3 reads entry 12. The result goes through `res` because
  // the point's metric is also an input, and it is copied only when the call returns 0.
  for (int b = 1; b <= m.nbpoi; ++b) {
    const int p = m.bconi[std::size_t(b - 1) * 6];
    double res[6];
    int incl = 0;
    if (intermet3_(met.col(p), sur.col(p), res, incl) == 0) std::copy(res, res + 6, met.col(p));
  }
  std::printf("  intersection with back metric done \n");
  // Renumbering waits until the surface metric is done, since the surface ids given as options
  // refer to the references as read. The new ones reach the background mesh through `lfasu`.
  if (o.repatch == 1) repatch(m);
  if (o.hgrad > 1.0) grade(m, o.hgrad);
  int ncutmin = 0, ncutmax = 0;
  // Truncation follows the intersection and the gradation, so that the size limits apply to the
  // metric as written.
  truncsize_(m.npoin, o.hmin, o.hmax, o.rmax, met, ncutmin, ncutmax);

  std::string backMesh, backSol;
  vardoa_prepronames(o.in, o.out, backMesh, backSol);
  {
    // outputs named after the user's: written under temporary names, named once both are whole;
    // names the run makes ("<name>.back.meshb"), its own files, never written through a link
    StagedOutputs staged("VARDO.A");
    if (!gmfwrtbaksurf_(&m, backMesh, 3, m.nbpoi, m.nface, Cols<const int>(m.bconi, 6),
                        Cols<const double>(m.bconr, 5), Vec1<const int>(m.lpoib), Cols<const double>(m.coord, 3),
                        Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu)))
      background_failed(backMesh);
    if (!gmfwrtbakmet_(backSol, 3, m.npoin, m.nbpoi, Cols<const int>(m.bconi, 6), Cols<const double>(m.usrmet1, 6)))
      background_failed(backSol);
    // Reached only when both writes succeeded; a failure above leaves before the commit, so
    // neither file takes its final name alone.
    if (!staged.commit()) background_failed(backMesh);
  }
  vardoa_iopost(o.out, nullptr, &m, vardoa_outputmade(o));
  if (o.itp) {
    // The solution is interpolated from a copy of the mesh as it was read (the road moves no point).
    vardoa_iniBakVol(&o, &m, nullptr);
    vardoa_setBakVol(&o, &m, nullptr);
    // The mesh name is null here because the mesh went out with the earlier call; this one is for
    // the interpolated solution.
    vardoa_iopost(nullptr, o.itp, &m);
  }
  chrono(2, &timer);
  std::printf("  Preprocessing ");
  printChrono(&timer);
  std::printf("\n");
  std::fflush(stdout);
  // The mesh and option records are released by their owners on the way to the return point.
  vardoa_normalexit_();
}

// The first two arguments are ignored. With a mesh the call does not come back: the process ends
// with status 1.
void vardoa_PrepoBL(void*, void*, msh* mesh) {
  if (!mesh) return;
  std::vector<double> met(6 * (std::size_t(std::max(mesh->npoin, 0)) + 1), 0.0);
  am_preprobl_(*mesh, Cols<double>(met.data(), 6));
  // _Exit neither flushes streams nor runs destructors, so without this line buffered messages
  // could be lost.
  std::fflush(stdout);
  std::_Exit(1);
}
