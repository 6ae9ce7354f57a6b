/*
 * Turns a point set, with or without tetrahedra, into a tessellation held by the record.
 * am_mshgen_ takes the existing tetrahedra or builds a box, sets up the cavity view, germs, marks
 * and point filter in GenState, then inserts the points; am_mshgen_finish_ moves the result into
 * the record and compacts it. In between, a germ of 0 in m.base means that a point is not in the
 * mesh yet, and both the filter rebuilds and the insertion depend on that. The view may borrow the
 * box's face arrays, so the state has to outlive the use of it.
 */
#include "kernel/generate/am_mshgen.hpp"

#include <algorithm>
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/generate/am_gentessel.hpp"
#include "kernel/generate/am_mshbox.hpp"
#include "kernel/generate/am_mshgenfr.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/swap/am_mshgen.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/am_bbox.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// A stage dump, at verbosity 3 and above: at a lower one the run leaves only its outputs.
void write_stage(msh& m, const CavMesh& c, const char* meshname, const char* solname) {
  // The metric is written before the mesh, and a null name skips its file. A failed write is
  // passed to gmf_debug_unwritten and does not stop the generation.
  if (!stage_dumps(m.iopt)) return;
  if (solname != nullptr && !gmfwrtmet_(solname, 3, c.npoin, Cols<const double>(c.met, 6)))
    gmf_debug_unwritten(solname);
  if (meshname != nullptr &&
      !gmfwrtmshgeo_(&m, meshname, 3, c.npoin, c.nelem, c.nface, Cols<const double>(c.coord, 3),
                     Cols<const int>(c.intmat, 4), Cols<const int>(c.bface, 4), Vec1<const int>(c.lfasu), c.nbpoi,
                     Cols<const int>(c.bconi, 6)))
    gmf_debug_unwritten(meshname);
}

// Recomputes the values of all tetrahedra 1..nelem from the current coordinates and metric; the
// histograms read vele1, so this comes before them when the mesh has changed.
void qualities(CavMesh& c) {
  int iflag = 0;
  qualtet_(1, c.nelem, Cols<const int>(c.intmat, 4), Cols<const double>(c.coord, 3), Cols<const double>(c.met, 6),
           Vec1<double>(c.velem), Vec1<double>(c.vele1), Vec1<double>(c.helem), iflag, 1, -1.0);
}

// The metric at x interpolated in the tetrahedron that holds it (the nearest one a walk reaches).
void interpolated_metric(CavMesh& c, Vec1<int> base, GenFilter& filter, StampCounter& counter, const double* x,
                         double* out) {
  // The filter proposes a tetrahedron near x. When it has none, the first live one serves, a
  // deleted tetrahedron being recognised by a first vertex that is not positive. With no live
  // tetrahedron the result stays zero.
  int start = 0, ierr = 0;
  findbaseoct_(0, 4, 11, 6, 0, 0, c.nelem, c.coord, base.data(), c.intmat, x, start, filter.locta.data(),
               filter.bocta.data(), ierr);
  const Cols<const int> tets(c.intmat, 4);
  if (start <= 0)
    for (int e = 1; e <= c.nelem && start <= 0; ++e)
      if (tets(1, e) > 0) start = e;
  for (int k = 0; k < 6; ++k) out[k] = 0.0;
  if (start <= 0) return;
  WalkMesh wm;
  wm.npoin = c.npoin, wm.nface = c.nface, wm.nelem = c.nelem;
  wm.coord = Cols<const double>(c.coord, 3), wm.intmat = tets, wm.esuel = Cols<const int>(c.esuel, 4);
  wm.bface = Cols<const int>(c.bface, 4), wm.fsufa = Cols<const int>(c.fsufa, 4);
  WalkRandom rng;
  int host = 0, iface = 0;
  double w[4] = {0.25, 0.25, 0.25, 0.25};
  // The walk marks tetrahedra in c.lelem, which the cavity operator also stamps through c.imark.
  // Raising each counter to the other before and after keeps a stamp already present in the array
  // from being taken for a fresh mark.
  counter.value = std::max(counter.value, c.imark);
  am_search2_(1, x, start, wm, Vec1<int>(c.lelem), counter, rng, host, w, iface, ierr);
  c.imark = std::max(c.imark, counter.value);
  // A walk that finds no host falls back to the plain average of the four vertices of its starting
  // tetrahedron.
  if (host <= 0) host = start, w[0] = w[1] = w[2] = w[3] = 0.25;
  double sum = 0.0;
  // A point slightly outside its host has a negative weight, which is cut to 0 before the rest are
  // rescaled to sum 1: 0.6, 0.5, -0.1, 0 becomes about 0.545, 0.455, 0, 0. Weights that are never
  // negative keep the combination of positive definite metrics positive definite.
  for (double& v : w) sum += v = std::max(0.0, v);
  for (double& v : w) v = sum > 0.0 ? v / sum : 0.25;
  for (int i = 1; i <= 4; ++i) {
    const double* mv = c.met + std::size_t(tets(i, host) - 1) * 6;
    for (int k = 0; k < 6; ++k) out[k] += w[i - 1] * mv[k];
  }
}

}  // namespace

// Runs both halves in one go. On an error code the finishing half is skipped, although the box or
// some octant centres may already have been added to the record's arrays.
int am_mshgen_(msh& m) {
  GenState st;
  const int code = am_mshgen_(m, st);
  if (code != 0) return code;
  am_mshgen_finish_(m, st);
  return 0;
}

int am_mshgen_(msh& m, GenState& st) {
  if (m.npoin < 1) {
    kline("  ## ERROR: AM_MSHGEN: NO POINT TO GENERATE A VOLUME MESH FROM ");
    return 14;
  }
  // The absence of tetrahedra alone decides for a box; input triangles without tetrahedra still
  // get one.
  const bool withbox = m.nelem <= 0;
  if (withbox) {
    double bb[6];
    getbb_(m.npoin, Cols<const double>(m.coord, 3), bb);
    // Written as a negated comparison so that a NaN bound is refused as well as a zero extent.
    for (int a = 0; a < 3; ++a)
      if (!(bb[2 * a + 1] > bb[2 * a])) {
        kprint("  ## ERROR: AM_MSHGEN: THE POINTS ARE FLAT ALONG AXIS ", a + 1, ": NO BOX CAN HOLD THEM ");
        return 14;
      }
  }
  BoxFaces& box = st.box;
  st.withbox = withbox;
  if (withbox) {
    int ierr1 = 0, ierr2 = 0;
    m.nelem = 0;
    am_mshbox_(m, m.npmax, m.nbpmax, m.nemax, m.npoin, m.nbpoi, m.nelem, Cols<double>(m.coord, 3),
               Vec1<int>(m.lpoib), Cols<int>(m.bconi, 6), Cols<double>(m.bconr, 5), Cols<double>(m.usrmet1, 6),
               Cols<int>(m.intmat, 4), Cols<int>(m.esuel, 4), box, ierr1, ierr2);
    if (ierr1 != 0) return 5;
    // The box faces live in their own arrays for now, but am_mshgen_finish_ copies twelve of them
    // into m.bface without another test, so the room is checked here.
    if (m.nfamax < 12) {
      kprint("  ## ERROR: AM_MSHGEN: INCREASE MFACE ", m.nfamax);
      kprint("  NEEDED ", 12);
      return 5;
    }
    for (int e = 1; e <= m.nelem; ++e) m.coltet[e - 1] = 1;
  }
  // Built once the box is in the record, so the view starts with the corners and the six
  // tetrahedra counted.
  st.g = std::make_unique<GenMesh>(m);
  GenMesh& g = *st.g;
  CavMesh& c = g.cav;
  int* io = g.io;
  double* ro = g.ro;
  inssetopt_(0, io, ro);
  inssetiblsrf_(0, io, ro, 1);
  insseticol_(0, io, ro, 1);
  inssetivolonly_(0, io, ro, 1);
  inssetngwstp_(0, io, ro, 10);
  inssethtar2_(0, io, ro, -1.0);
  inssetgeoapp_(0, io, ro, -1.0);
  inssetremsliver_(0, io, ro, 0);
  inssetremhtar_(0, io, ro, -1e-16);
  inssetangsliver_(0, io, ro, -1.0);
  // The view's boundary is redirected to the box, which leaves the input triangles in m.bface
  // untouched until am_mshgen_finish_ overwrites them.
  if (withbox) {
    c.bface = box.faces.data(), c.fsufa = box.fnei.data(), c.lfasu = box.fref.data();
    c.facare = box.fq1.data(), c.facqua = box.fq2.data();
    c.nface = box.nfacg, c.mface = box.mfacg;
  }
  // m.npoin already counts the corners here: 100 input points give corners 101..108, so nbox = 108
  // and box_first = 101.
  const int nbox = withbox ? m.npoin : 0;  // the last box corner
  st.box_first = withbox ? nbox - 7 : 0, st.box_last = nbox;
  qualities(c);
  qualfa_(1, c.nface, Cols<const int>(c.bface, 4), Cols<const double>(c.coord, 3), Cols<const double>(c.met, 6),
          Vec1<double>(c.facare), Vec1<double>(c.facqua), 1);
  // Germs are cleared before setbase_ so that a point used by no tetrahedron keeps 0. With a box
  // only its corners have a germ at this stage.
  for (int p = 1; p <= c.npoin; ++p) m.base[p - 1] = 0;
  setbase_(c.npoin, c.nelem, Cols<const int>(c.intmat, 4), Vec1<int>(m.base));
  st.sliver = LazyArray<int>(std::size_t(std::max(c.melem, 1)));  // touched as far as the tetrahedra go
  LazyArray<int>& sliver = st.sliver;
  int n33 = 0, n42 = 0;
  am_flagsliver_(0, io, ro, 3, 4, c.npoin, c.nelem, c.coord, c.intmat, sliver.data(), n33, n42, 1, c.nelem);
  kprint(n33, " 3-3 slivers");
  kprint(n42, " 4-2 slivers");
  st.filter = std::make_unique<GenFilter>(std::max(m.npmax + 8, 8 * c.npoin + 64));
  GenFilter& filter = *st.filter;
  int& nlist = st.nlist;
  std::vector<int> level;
  std::vector<int>& list = st.list;
  // Fills the insertion list and the filter whose leaf octants supply the centres below. The list
  // counts from 1, entry 0 being unused, hence the data() + 1 at the insertion calls.
  am_sortinsert_(g, filter, nlist, level, list);
  st.mark = LazyArray<int>(std::size_t(std::max(m.npmax, 1)));  // touched as far as the points go
  LazyArray<int>& mark = st.mark;
  // Boundary points and listed points are marked 1 so that the operator keeps them. The octant
  // centres added below get 0 and may be removed again.
  const Cols<int> bconi(c.bconi, 6);
  for (int b = 1; b <= c.nbpoi; ++b)
    if (bconi(1, b) >= 1 && bconi(1, b) <= c.npoin) mark[std::size_t(bconi(1, b) - 1)] = 1;
  for (int i = 1; i <= nlist; ++i) mark[std::size_t(list[std::size_t(i)] - 1)] = 1;
  if (stage_dumps(m.iopt) && !gmfwrtmshocte_("octree.meshb", 3, c.npoin, Cols<const double>(c.coord, 3), filter.nocta,
                      Cols<const double>(filter.bocta.data(), 6), Cols<const int>(filter.locta.data(), 11)))
    gmf_debug_unwritten("octree.meshb");
  // the centres of the leaf octants
  const Cols<const int> oct(filter.locta.data(), 11);
  const Cols<const double> obox(filter.bocta.data(), 6);
  // The unused first entry makes the centres count from 1 like the list, so the number of centres
  // is size() - 1.
  std::vector<int> centres(1, 0);
  for (int k = 1; k <= filter.nocta; ++k) {
    if (oct(11, k) < 0) continue;  // split (a leaf holds its point count there)
    // Centres are appended one by one and may run out of room halfway; sync() hands the counts
    // reached so far to the record before the error is returned.
    if (c.npoin >= m.npmax) {
      kprint("  ## ERROR: AM_MSHGEN: INCREASE MPOIN ", m.npmax);
      kline("  NO ROOM FOR THE OCTANT CENTRES ");
      g.sync();
      return 5;
    }
    const int p = ++c.npoin;
    double* x = c.coord + std::size_t(p - 1) * 3;
    for (int a = 0; a < 3; ++a) x[a] = 0.5 * (obox(2 * a + 1, k) + obox(2 * a + 2, k));
    mark[std::size_t(p - 1)] = 0;
    m.base[p - 1] = 0;
    m.lpoib[p - 1] = 0;
    double* mp = c.met + std::size_t(p - 1) * 6;
    // The corners share one uniform metric, so the last corner's tensor, at offset (nbox - 1) * 6,
    // serves for each centre. Without a box the metric is interpolated further down, once the
    // filter can be searched.
    if (withbox) std::copy(c.met + std::size_t(nbox - 1) * 6, c.met + std::size_t(nbox) * 6, mp);
    centres.push_back(p);
  }
  if (!withbox) {  // the centres stay outside the mesh: a metric interpolated there
    // The filter is rebuilt with just the points that have a germ, since a lookup that returned a
    // point outside the mesh would give the walk no tetrahedron to start from.
    filter.nocta = 0;
    int ierr = 0;
    std::vector<int> inmesh(std::size_t(c.npoin), 0);
    for (int p = 1; p <= c.npoin; ++p) inmesh[std::size_t(p - 1)] = m.base[p - 1] > 0;
    inipoifilterbb_(3, 11, 6, filter.mocta, filter.nocta, filter.locta.data(), filter.bocta.data(), c.npoin,
                    c.coord, inmesh.data(), ierr);
    for (std::size_t i = 1; i < centres.size(); ++i) {
      const int p = centres[i];
      interpolated_metric(c, Vec1<int>(m.base), filter, g.counter, c.coord + std::size_t(p - 1) * 3,
                          c.met + std::size_t(p - 1) * 6);
    }
  }
  write_stage(m, c, "box.meshb", "box.solb");
  {
    // Insertion locates a point from the germ of a filtered neighbour, so the filter must start
    // with mesh points only: with a box, its eight corners. The points inserted later join it as
    // they enter.
    std::vector<int> inmesh(std::size_t(c.npoin), 0);
    for (int p = 1; p <= c.npoin; ++p) inmesh[std::size_t(p - 1)] = m.base[p - 1] != 0;
    int ierr = 0;
    inipoifilterbb_(3, 11, 6, filter.mocta, filter.nocta, filter.locta.data(), filter.bocta.data(), c.npoin,
                    c.coord, inmesh.data(), ierr);
  }
  c.poiflag = mark.data();  // the operator removes no listed or boundary point
  GenVolume vol{c, Vec1<int>(m.base), Vec1<const int>(mark.data()), filter, g.work, g.counter};
  std::vector<int> created;
  GenTesselCounts counts;
  // The centres go in first and give the box an interior spread of points, from which the listed
  // points are then located. Both calls share the created list, the sliver flags and the counts.
  if (withbox) {
    inssetnorempts_(0, io, ro, 1);
    inssetnoremconspts_(0, io, ro, 1);
    am_gentessel_(&m, io, ro, int(centres.size()) - 1, Vec1<const int>(centres.data() + 1), vol, created, sliver,
                  counts);
    write_stage(m, c, "box.meshb", "box.solb");
    am_gentessel_(&m, io, ro, nlist, Vec1<const int>(list.data() + 1), vol, created, sliver, counts);
  } else {
    histelmqua_(c.nelem, Vec1<const double>(c.vele1), Cols<const int>(c.intmat, 4));
    am_gentessel_(&m, io, ro, nlist, Vec1<const int>(list.data() + 1), vol, created, sliver, counts);
    write_stage(m, c, "box-tessel.meshb", nullptr);
  }
  // The marks belong to st.mark, and the view keeps no pointer to them between stages; the later
  // stages set it again for their own run.
  c.poiflag = nullptr;
  write_stage(m, c, "box-std.meshb", "box-std.solb");
  qualities(c);
  histelmqua_(c.nelem, Vec1<const double>(c.vele1), Cols<const int>(c.intmat, 4));
  write_stage(m, c, "box-swap.meshb", nullptr);
  return 0;
}

// Must follow a successful am_mshgen_ on the same record and state. The compaction at the end can
// renumber points and tetrahedra, so numbers kept in st, such as the list and box_first, should
// not be used afterwards.
void am_mshgen_finish_(msh& m, GenState& st) {
  GenMesh& g = *st.g;
  const bool withbox = st.withbox;
  const BoxFaces& box = st.box;
  // The record takes the tessellation: with a box its twelve faces and corners are the boundary.
  g.sync();
  // This follows sync() because it sets the face count and boundary arrays itself. The faces are
  // copied, so the record no longer depends on the arrays in st.box.
  if (withbox) {
    const Cols<const int> bf(box.faces.data(), 4), bn(box.fnei.data(), 4);
    for (int f = 1; f <= box.nfacg; ++f) {
      for (int k = 1; k <= 4; ++k) m.bface[std::size_t(f - 1) * 4 + std::size_t(k - 1)] = bf(k, f);
      for (int k = 1; k <= 4; ++k) m.fsufa[std::size_t(f - 1) * 4 + std::size_t(k - 1)] = bn(k, f);
      m.lfasu[f - 1] = box.fref[std::size_t(f - 1)];
    }
    m.nface = box.nfacg;
    kline("  ## WARNING: VARDO.A: THE VOLUME MESH FILLS THE BOX; THE INPUT TRIANGLES ARE NOT RESTORED ");
    // the edge table of the new boundary
    glofreehashefr_(&m);
    // The old table is freed and rebuilt from the twelve faces just copied, and it has to be ready
    // before the compaction, which receives it as m.efr.
    gloinihashefr_(&m, 10000, 10000);
    SurfMesh sm = surf_mesh_of(m);
    am_setglohshefr_(sm, m.nface, Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4),
                     Vec1<const int>(m.lfasu));
  }
  // Marking continues from the record's last stamp and the final value is stored back, so old
  // marks in the record's arrays do not pass for new ones.
  StampCounter counter(m.stamp);
  CompactArrays a{Cols<double>(m.coord, 3), Cols<int>(m.intmat, 4), Cols<int>(m.esuel, 4), Cols<int>(m.bface, 4),
                  Cols<int>(m.fsufa, 4), Vec1<int>(m.lfasu), Vec1<int>(m.lpoib), Cols<int>(m.bconi, 6),
                  Cols<double>(m.bconr, 5), Vec1<int>(m.lpoin), Vec1<int>(m.pmark), Vec1<int>(m.lelem),
                  Vec1<int>(m.lface), Vec1<int>(m.base), Vec1<int>(m.colpoi), Vec1<int>(m.coltet),
                  Cols<double>(m.usrmet1, 6), Vec1<double>(m.velem), Vec1<double>(m.vele1), Vec1<double>(m.helem),
                  Vec1<double>(m.hface1), Vec1<double>(m.hface2), Vec1<int>(nullptr), Vec1<int>(nullptr)};
  cmpmsh4_(Vec1<const int>(m.iopt), m.efr, TopoChecks{}, m.npoin, m.nbpoi, m.nelem, m.nface, a, counter);
  m.stamp = counter.value;
}
