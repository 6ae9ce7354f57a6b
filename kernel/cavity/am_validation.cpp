/*
 * Runs the cavity operator twice on the mesh it is given, the second time on the result of the
 * first. The new point's coordinates, metric and boundary record are complete before the first
 * run, since the operator works on the mesh in place. Both runs go through run_cavity, which
 * presents the caller's vectors as the operator's lists, and write_state follows each of them. In
 * between, the germs are rebuilt, because the ball walk starts from the germ of the new point.
 * Control does not return to the caller.
 */
#include "kernel/cavity/am_validation.hpp"

#include <vector>

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_insiopt.hpp"
#include "kernel/cavity/am_insropt.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// The vectors sized from these get one entry more (1026 and 513); run_cavity passes that full size
// as the capacity, while the ball walk is given 1025 and 512.
constexpr int kValBall = 1025;
constexpr int kValTris = 512;

void table_line(const char* label, int i, Cols<const int> a, int col) {
  kprintf("%-9s%10d = %8d%8d%8d%8d\n", label, i, a(1, col), a(2, col), a(3, col), a(4, col));
}

// Writes the live tetrahedra and triangles (the operator leaves the deleted ones in place).
void write_state(CavMesh& m, const char* name) {
  std::vector<int> tets, tris, refs;
  Cols<const int> tm = m.tets(), bf = m.tris();
  for (int e = 1; e <= m.nelem; ++e)
    if (tm(1, e) > 0) tets.insert(tets.end(), {tm(1, e), tm(2, e), tm(3, e), tm(4, e)});
  // refs grows in step with tris, one reference per four entries, so skipping a deleted triangle
  // keeps the two aligned.
  for (int f = 1; f <= m.nface; ++f)
    if (bf(1, f) > 0) tris.insert(tris.end(), {bf(1, f), bf(2, f), bf(3, f), bf(4, f)}), refs.push_back(m.lfasu[f - 1]);
  tets.push_back(0), tris.push_back(0), refs.push_back(0);  // never empty
  // Integer division drops the padding zero: two tetrahedra give nine entries, and 9 / 4 is still
  // 2.
  if (!gmfwrtmshgeo_(m.mesh, name, 3, m.npoin, int(tets.size() / 4), int(tris.size() / 4), m.xyz(),
                     Cols<const int>(tets.data(), 4), Cols<const int>(tris.data(), 4), Vec1<const int>(refs.data()),
                     m.nbpoi, Cols<const int>(m.bconi, m.nbcoi)))
    gmf_debug_unwritten(name);
}

void run_cavity(CavMesh& m, const int* iopt, const double* ropt, int ip, std::vector<int>& el, int ne,
                std::vector<int>& fa, int nf, int nfexc, const int* lfexc, CavWork& w) {
  CavLists cav;
  // mesup and mfsup are the storage sizes, nesup and nfsup the entries in use; the vectors must
  // outlive the call, as only their pointers are passed.
  cav.mesup = int(el.size()), cav.nesup = ne, cav.elsup = el.data();
  cav.mfsup = int(fa.size()), cav.nfsup = nf, cav.fasup = fa.data();
  int ifull = 0, iinfo[7] = {}, ierro = 0;
  double rinfo[3] = {};
  const int edges[2] = {0, 0};
  insmetgen0_(m, iopt, ropt, ip, nfexc, lfexc, 0, 0, 0, edges, cav, w, ifull, iinfo, rinfo, ierro);
}

}  // namespace

void am_validation_(CavMesh& m, int mpoin, int mbpoi, Vec1<int> base, CavWork& w) {
  const char* const pct = " %%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%% ";
  kprint(pct);
  kprint(pct);
  kprint(" %%%%%%% AM_VALIDATION %%%%%%%%%% ");
  kprint(pct);
  kprint(pct);
  kprint(" initial mesh topology ");
  // These views serve only up to the first operator run; the later calls ask the mesh for its
  // tables again.
  Cols<const int> bf = m.tris(), fs = m.fsu(), tm = m.tets(), vs = m.vois();
  for (int i = 1; i <= m.nface; ++i) {
    if (bf(1, i) <= 0) continue;
    table_line("  bface  ", i, bf, i);
    table_line("  fsufa  ", i, fs, i);
  }
  for (int i = 1; i <= m.nelem; ++i) {
    if (tm(1, i) <= 0) continue;
    table_line("  intmat ", i, tm, i);
    table_line("  esuel  ", i, vs, i);
  }
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  inssetopt_(0, iopt, ropt);
  // Everything below writes entry npoin + 1 or nbpoi + 1, so the test must come first: with npoin
  // equal to mpoin the run already stops.
  if (m.nface < 1 || m.npoin + 1 > mpoin || m.nbpoi + 1 > mbpoi) {
    kprint("  ## ERROR: AM_VALIDATION: NO ROOM FOR THE TEST POINT ", m.npoin, mpoin, m.nbpoi, mbpoi);
    vardoa_internalexit_();
  }
  const int np = m.npoin + 1, nb = m.nbpoi + 1;
  // Vertex and boundary record refer to each other: this entry leads from np to nb, and bconi(1,
  // nb) leads back.
  m.lpoib[np - 1] = nb;
  Cols<int> bconi(m.bconi, m.nbcoi);
  Cols<double> bconr(m.bconr, m.nbcor), xyz = m.xyz();
  for (int k = 1; k <= m.nbcoi; ++k) bconi(k, nb) = 0;
  for (int k = 1; k <= m.nbcor; ++k) bconr(k, nb) = 0.0;
  // The vertex numbers are copied because they are still needed while the new records are filled.
  const int tri[3] = {bf(1, 1), bf(2, 1), bf(3, 1)};
  gnorfa_(0, m.xyz(), tri, bconr.col(nb) + 2);
  bconi(1, nb) = np;
  bconi(4, nb) = 2;
  for (int q = 1; q <= 3; ++q) xyz(q, np) = 0.3333 * (xyz(q, tri[0]) + xyz(q, tri[1]) + xyz(q, tri[2]));
  // The six metric entries are taken unchanged from the first vertex of the triangle, not averaged
  // over the three.
  for (int q = 0; q < 6; ++q) m.met[std::size_t(np - 1) * 6 + std::size_t(q)] = m.met[std::size_t(tri[0] - 1) * 6 + std::size_t(q)];
  m.pmark[np - 1] = 0;
  m.npoin = np;
  m.nbpoi = nb;
  std::vector<int> el(kValBall + 1, 0), fa(kValTris + 1, 0);
  int ne = 0;
  el[std::size_t(ne++)] = bf(4, 1);
  if (fs(4, 1) > 0) el[std::size_t(ne++)] = fs(4, 1);
  fa[0] = 1;
  // the point lies on triangle 1: that face is left out of the volume tests of the new ball
  const int exc[1] = {1};
  run_cavity(m, iopt, ropt, np, el, ne, fa, 1, 1, exc, w);
  int ierr = 0;
  chkitface_(1, m.nface, m.tris(), m.fsu(), m.nelem, m.tets(), m.vois(), ierr);
  kprint(" check face ", ierr);
  // The first run changes the tetrahedra around np, so base must be rebuilt before base[np] is
  // used as the germ below.
  setbase_(m.npoin, m.nelem, m.tets(), base);
  write_state(m, "ite1.meshb");
  int nball = 0, nfac = 0;
  std::vector<int> ipos(kValBall + 1), fpos(kValTris + 1);
  volmark::with_counter(m, [&](StampCounter& sc) {
    ball3mc_(m.tris(), m.fsu(), m.tets(), m.vois(), Vec1<int>(m.lface), Vec1<int>(m.lelem), sc, np, 0, base[np],
             kValBall, nball, Vec1<int>(el.data()), Vec1<int>(ipos.data()), kValTris, nfac, Vec1<int>(fa.data()),
             Vec1<int>(fpos.data()), ierr);
  });
  kprint(" ierro ", ierr, " nfsup ", nfac);
  // The ball walk has overwritten el and fa, and its counts make them the new cavity; no face is
  // excluded this time.
  run_cavity(m, iopt, ropt, 1, el, nball, fa, nfac, 0, nullptr, w);
  write_state(m, "ite2.meshb");
  vardoa_normalexit_();
}

void am_vfrontal_() {}
void am_inifront_() {}
