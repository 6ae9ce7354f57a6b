/*
 * Turns level lines or critical-point edges of a scalar field on a flat surface mesh into the
 * boundary of a new planar mesh, then has that mesh generated and written. Both roads run in the
 * same order: check the surface, extract edges through a view of it, size the second mesh from the
 * edge count, copy points, copy edges, generate. Points go before edges because an edge finds its
 * ends through the surface's lpoin, which the point step fills with numbers in the new mesh. The
 * pmark stamps keep a shared point from being copied twice, so the stamp counter is stored back
 * into the surface after use.
 */
#include "library/vesilib.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/vardoa.hpp"
#include "driver/vardoa_parser.hpp"
#include "kernel/generate/zub_reeb.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "library/zub_library.hpp"
#include "library/zub_local.hpp"
#include "meshio/am_inout.hpp"
#include "support/vardoa_hash.hpp"

namespace {

// The iso-line view of the surface record.
IsoMesh vesilib_view(msh& m, StampCounter& counter) {
  // The view carries the capacities (mpoin, mboun) beside the counts in use. It also points at the
  // caller's counter, which must outlive it.
  IsoMesh v;
  v.ldface = 4, v.mpoin = int(m.npmax), v.mboun = int(m.nbpmax);
  v.npoin = m.npoin, v.nboun = m.nbpoi, v.nface = m.nface;
  v.coord = m.coord, v.lpoib = m.lpoib, v.lpoin = m.lpoin, v.bconi = m.bconi, v.bconr = m.bconr;
  v.bface = m.bface, v.fsufa = m.fsufa, v.lfasu = m.lfasu, v.base = m.base, v.pmark = m.pmark;
  v.lface = m.lface, v.field = m.field, v.counter = &counter;
  return v;
}

// A surface record the roads can work on: a field and every point in the plane z = 0.
bool vesilib_planar(const msh& m, const char* who) {
  if (m.npoin < 1 || m.nface < 1 || m.field == nullptr || m.solsiz[2] < 1) {
    std::printf("  ## ERROR: %s: NO SURFACE MESH WITH A SCALAR FIELD LOADED \n", who);
    return false;
  }
  // The comparison is exact: a z of 1e-17 or a NaN refuses the mesh, while -0.0 passes. The first
  // point off the plane ends the check.
  for (int p = 1; p <= m.npoin; ++p)
    if (m.coord[3 * std::size_t(p - 1) + 2] != 0.0) {
      std::printf("  ## ERROR: %s: POINT %d IS OFF THE PLANE Z = 0 \n", who, p);
      return false;
    }
  return true;
}

// Sizes and allocates the generated record for e edges (points scale pts, triangles tri, work wrk)
// with its edge table.
void vesilib_sizegen(msh& g, long long pts, long long tri, long long wrk, bool verbose) {
  vardoa_FreeMesh(&g);
  vardoa_NullifyMesh(&g);
  MeshCapacities cap;
  // With 10 edges the critical-point road asks for 20 points, which gives a capacity of 28 here,
  // 136 triangles (120 + 16) and a pool of 14 hash objects (136 / 10 + 1).
  cap.npmax = cap.nbpmax = pts + 8;  // the generator's square box adds four points
  cap.nfamax = cap.nemax = tri + 16;
  cap.nwmax = wrk + 16;
  vardoa_SetCapacities(&g, cap);
  if (verbose) std::printf(" *** msh %p \n", static_cast<void*>(&g));
  vardoa_AllocMesh(&g);
  g.dim = 3;
  am_setopt_(3, 0, g.coord, g.nopt, g.iopt, g.dopt, 0);
  const int pool = int(g.nfamax / 10 + 1);
  if (verbose) std::printf(" hash tab initialization nbrobj %d \n", pool);
  gloinihashefr_(&g, int(3 * g.nfamax), pool);
}

// Point p of the surface as a boundary point of the generated mesh (once per stamp).
void vesilib_take(VesilibRecord& r, int p, int kind, int ref, int s, int nedge, const char* end) {
  msh& m = r.surf;
  if (p < 1 || p > m.npoin || m.pmark[p - 1] == s) return;
  // The stamp is set before the copy is tried, so a point that did not fit is neither tried nor
  // reported again.
  m.pmark[p - 1] = s;
  if (vesilib_addmshpoint(&r.gen, m.coord + 3 * std::size_t(p - 1), kind, ref) == 1) {
    m.lpoin[p - 1] = r.gen.npoin;
  } else {
    // Zero is no valid point number, so vesilib_addmshedge later refuses each edge that ends here
    // instead of using a number left from an earlier run.
    m.lpoin[p - 1] = 0;
    std::printf(" ## error : vesilib_addmshpoint fails in vesilib_XtremalPoints mpoin = %d nedge = %d%s", int(r.gen.npmax),
                nedge, end);
  }
}

// Translates the surface numbers a and b into numbers of the generated mesh. An end outside the
// surface becomes 0 and the edge is refused; a refused edge costs a warning and the road goes on.
void vesilib_edge(VesilibRecord& r, int e, int nedge, int ref, int a, int b) {
  const int p1 = a >= 1 && a <= r.surf.npoin ? r.surf.lpoin[a - 1] : 0;
  const int p2 = b >= 1 && b <= r.surf.npoin ? r.surf.lpoin[b - 1] : 0;
  if (vesilib_addmshedge(&r.gen, p1, p2, ref) == 1) return;
  std::printf(" ## warning : vesilib_addmshedge fails in vesilib_XtremalPoints iedge = %d nedge = %d iref = %d "
              "ipoi1,ipoi2 = %d %d npoin %d\n",
              e, nedge, ref, p1, p2, r.gen.npoin);
}

// Runs an extraction on the iso-line view of the surface record (its counts copied back); false,
// with the message, when it gives no edge.
template <class F>
bool vesilib_extract(msh& m, StampCounter& counter, IsoEdges& iso, const char* nothing, F&& extract) {
  IsoMesh v = vesilib_view(m, counter);
  int nstart = 0;
  extract(v, nstart);
  // The extraction works on the view's own counts, so they return to the surface before the result
  // is judged, also when no edge was found.
  m.npoin = v.npoin, m.nbpoi = v.nboun, m.nface = v.nface;
  if (iso.nedge >= 1) return true;
  // The caller leaves at once on false, so the stamps used up are recorded here.
  m.stamp = counter.value;
  std::printf("%s", nothing);
  return false;
}

// Both ends of every extracted edge as boundary points of kind 1 with the edge's reference.
void vesilib_take_ends(VesilibRecord& r, const IsoEdges& iso, int s) {
  for (int j = 1; j <= iso.nedge; ++j)
    for (int q = 0; q < 2; ++q)
      vesilib_take(r, iso.edges[std::size_t(4 * (j - 1) + q)], 1, iso.eref[std::size_t(j - 1)], s, iso.nedge, "\n");
}

// Every extracted edge as a typed edge with its reference.
void vesilib_add_edges(VesilibRecord& r, const IsoEdges& iso) {
  for (int j = 1; j <= iso.nedge; ++j)
    vesilib_edge(r, j, iso.nedge, iso.eref[std::size_t(j - 1)], iso.edges[std::size_t(4 * (j - 1))],
                 iso.edges[std::size_t(4 * (j - 1) + 1)]);
}

// Writes the boundary, generates the planar mesh and writes it.
void vesilib_generate(msh& g, int bdrydim) {
  // The boundary goes out first, with a face count of 0, because the generator then works on this
  // same record. The argument bdrydim concerns this file alone; the domain file is written in
  // dimension 2.
  if (!gmfwrtmshgeo_(&g, "reeb-bdry.meshb", bdrydim, g.npoin, 0, 0, Cols<const double>(g.coord, 3),
                     Cols<const int>(g.intmat, 4), Cols<const int>(g.bface, 4), Vec1<const int>(g.lfasu), g.nbpoi,
                     Cols<const int>(g.bconi, 6)))
    gmf_debug_unwritten("reeb-bdry.meshb");
  int status = 0, memflag = 0;
  zub_guarded([&] { return zub_gensurfacemesh(&g, &status, &memflag); }, 0, zub_logfatal);
  g.dim = 2;
  if (!gmfwrtmshgeo_(&g, "reeb-domain.meshb", 2, g.npoin, 0, g.nface, Cols<const double>(g.coord, 3),
                     Cols<const int>(g.intmat, 4), Cols<const int>(g.bface, 4), Vec1<const int>(g.lfasu), g.nbpoi,
                     Cols<const int>(g.bconi, 6)))
    gmf_debug_unwritten("reeb-domain.meshb");
}

}  // namespace

VesilibRecord::~VesilibRecord() {
  vardoa_FreeMesh(&surf);
  vardoa_FreeMesh(&gen);
  vardoa_FreeMesh(&spare);
  if (parser_set) vardoa_FreeParser(&opt);
}

void vesilib_IniParser(VesilibRecord* r) {
  if (r == nullptr) return;
  r->computeReeb = r->remeshIso = r->extremalPoints = r->borderPoint = 0;
  r->isoMax = 1e20, r->isoMin = -1e20;
  r->mcrit = 10000, r->ncrit = 0;
  // Entries count from 1, so index 0 stays unused, and mcrit + 1 leaves room for the border point
  // even when the list is full.
  r->lcrit.assign(std::size_t(r->mcrit) + 2, 0);
  r->kcrit.assign(std::size_t(r->mcrit) + 2, 0);
  vardoa_FreeMesh(&r->surf), vardoa_FreeMesh(&r->gen), vardoa_FreeMesh(&r->spare);
  vardoa_NullifyMesh(&r->surf), vardoa_NullifyMesh(&r->gen), vardoa_NullifyMesh(&r->spare);
  // On a first call opt has never been filled, and parser_set keeps it from being freed.
  if (r->parser_set) vardoa_FreeParser(&r->opt);
  vardoa_IniParser(&r->opt);
  r->parser_set = true;
}

int vesilib_Parser(int argc, char** argv, VesilibRecord* r, int (*help)()) {
  if (r == nullptr) return 1;
  if (!r->parser_set) vesilib_IniParser(r);
  vardoa_FreeParser(&r->opt);  // the driver's parser fills the record afresh
  // A fatal end inside the driver's parser comes back as a positive code. The front end's words
  // below are read whatever the code is.
  const int code = zub_guarded([&] { return vardoa_Parser(argc, argv, &r->opt, help); }, 0, zub_logfatal);
  // Words only add to what the record holds: a flag set by an earlier parse stays until
  // vesilib_IniParser clears it.
  for (int i = 1; i < argc; ++i) {
    const std::string w = argv[i] != nullptr ? argv[i] : "";
    if (w == "-compute-reeb") {
      r->computeReeb = 1;
    } else if (w == "-remesh-iso") {
      r->remeshIso = 1;
    } else if (w == "-extremal-points") {
      r->extremalPoints = 1;
    } else if (w == "-iso-max" || w == "-iso-min" || w == "-ip-border") {
      if (i + 1 >= argc) break;
      // The value is consumed with its word, so a negative number is not looked at as an option.
      // Text that is no number reads as 0, and "-ip-border 12.9" gives point 12.
      const double v = std::atof(argv[++i]);
      if (w == "-iso-max") r->isoMax = v;
      if (w == "-iso-min") r->isoMin = v;
      if (w == "-ip-border") r->borderPoint = int(v);
    }
  }
  return code;
}

int vesilib_OpenMeshSolution(VesilibRecord* r) {
  if (r == nullptr) return 1;
  if (!r->parser_set) vesilib_IniParser(r);
  Parser& o = r->opt;
  // These three are set at every load, over whatever the command line gave.
  o.complexity = 100.0;
  o.lpNorm = 2.0;
  o.noSort = 1;
  if (o.sol == nullptr || o.sol[0] == '\0') {
    std::printf("  ## ERROR: VESILIB_OPENMESHSOLUTION: NO SOLUTION FILE NAME PROVIDED \n");
    return 2;
  }
  if (o.in == nullptr || o.in[0] == '\0') {
    std::printf("  ## ERROR: VESILIB_OPENMESHSOLUTION: NO MESH FILE NAME PROVIDED \n");
    return 2;
  }
  vardoa_FreeMesh(&r->surf);
  vardoa_NullifyMesh(&r->surf);
  // The read has no result to test here; a fatal end inside it reaches the caller as a nonzero
  // code from zub_guarded.
  const int code = zub_guarded([&] {
    vardoa_sizeAndRead(o, r->surf, 0, nullptr);
    return 0;
  }, 0, zub_logfatal);
  if (code != 0) {
    std::printf("  ## ERROR: VESILIB_OPENMESHSOLUTION: CANNOT READ THE MESH %s \n", o.in);
    return 2;
  }
  std::printf("\n  vesilib_OpenMeshSolution : mesh loaded %10d points %10d triangles \n", r->surf.npoin, r->surf.nface);
  return 0;
}

int vesilib_addmshpoint(msh* m, const double* x, int kind, int ref) {
  if (m == nullptr) return 0;
  // Both capacities are tested before either count moves, so a refusal leaves the mesh unchanged.
  // With npmax 28 the 27th point is the last one taken.
  if (m->nbpoi + 1 >= m->nbpmax || m->npoin + 1 >= m->npmax) return 0;
  const int p = ++m->npoin, b = ++m->nbpoi;
  std::copy(x, x + 3, m->coord + 3 * std::size_t(p - 1));
  // The two tables refer to each other: lpoib gives the boundary number of point p, and the first
  // entry of the bconi row gives p back.
  m->lpoib[p - 1] = b;
  int* bi = m->bconi + 6 * std::size_t(b - 1);
  bi[0] = p, bi[1] = 0, bi[2] = 0, bi[3] = kind, bi[4] = ref, bi[5] = 0;
  std::fill(m->bconr + 5 * std::size_t(b - 1), m->bconr + 5 * std::size_t(b), 0.0);
  return 1;
}

int vesilib_addmshedge(msh* m, int a, int b, int ref) {
  if (m == nullptr || a < 1 || b < 1 || a > m->npoin || b > m->npoin) return 0;
  // The smaller end goes first, so (7, 3) and (3, 7) make the same record and the second is found
  // as a duplicate.
  const int rec[4] = {std::min(a, b), std::max(a, b), 1, ref};
  int ierr = 0;
  glovaddhashefr_(m, rec, ierr);
  if (ierr != 0) {
    std::printf(" glovaddhashefr: ierro %d (2 == duplicated) \n", ierr);
    return 0;
  }
  return 1;
}

int vesilib_XtremalPoints(VesilibRecord* r, double isomin, double isomax) {
  if (r == nullptr) return 1;
  msh& m = r->surf;
  if (!vesilib_planar(m, "VESILIB_XTREMALPOINTS")) return 2;
  if (r->lcrit.size() < std::size_t(r->mcrit) + 2) vesilib_IniParser(r);
  StampCounter counter(m.stamp);
  r->ncrit = 0;
  // The range comes from the arguments, not from the isoMin and isoMax held in the record. Passing
  // data() + 1 makes entry i of the 1-based view the element [i] of the vector.
  zub_xtremapoints_(4, m.npoin, m.nface, Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), counter,
                    Vec1<int>(m.base), Vec1<int>(m.pmark), Vec1<int>(m.lface), Vec1<const double>(m.field), isomin,
                    isomax, r->mcrit, r->ncrit, Vec1<int>(r->lcrit.data() + 1), Vec1<int>(r->kcrit.data() + 1));
  if (r->borderPoint >= 1 && r->borderPoint <= m.npoin) {
    ++r->ncrit;
    // Kind -1 sets the border point apart: the extraction receives it, but the loop over kinds 0
    // and 2 below passes it by.
    r->lcrit[std::size_t(r->ncrit)] = r->borderPoint, r->kcrit[std::size_t(r->ncrit)] = -1;
  }
  IsoEdges iso;
  if (!vesilib_extract(m, counter, iso, "  ## ERROR: VESILIB_XTREMALPOINTS: THE FIELD GIVES NO REEB EDGE \n",
                       [&](IsoMesh& v, int& nstart) {
                         zub_reebisomsh_(v, 3, nstart, iso, r->ncrit, Vec1<const int>(r->lcrit.data() + 1),
                                         Vec1<const int>(r->kcrit.data() + 1));
                       }))
    return 2;
  const int e = iso.nedge;
  vesilib_sizegen(r->gen, 2LL * e, 12LL * e, 20LL * e, true);
  // The extraction draws on the same counter, so a fresh stamp is taken after it; older marks in
  // pmark then count as not taken.
  const int s = counter.fresh();
  // Critical points go before the edge ends because the first take decides: a point that is both
  // keeps kind 0 and its list index as reference, not kind 1 and the edge's reference.
  for (int i = 1; i <= r->ncrit; ++i) {
    const int k = r->kcrit[std::size_t(i)];
    if (k == 0 || k == 2) vesilib_take(*r, r->lcrit[std::size_t(i)], 0, i, s, e, "\n");
  }
  vesilib_take_ends(*r, iso, s);
  m.stamp = counter.value;
  vesilib_add_edges(*r, iso);
  vesilib_generate(r->gen, 2);
  return 1;
}

int vesilib_getisoLines(VesilibRecord* r) {
  if (r == nullptr) return 1;
  msh& m = r->surf;
  if (!vesilib_planar(m, "VESILIB_GETISOLINES")) return 2;
  StampCounter counter(m.stamp);
  IsoEdges iso;
  const double vals[5] = {1.0, -100.0, -300.0, -500.0, -700.0};
  if (!vesilib_extract(m, counter, iso, "  ## ERROR: VESILIB_GETISOLINES: THE FIELD GIVES NO ISO-LINE EDGE \n",
                       [&](IsoMesh& v, int& nstart) {
                         zub_listisomsh_(v, 3, nstart, iso, 5, Vec1<const double>(vals), 0.01);
                       }))
    return 2;
  const int e = iso.nedge;
  // Room for the ends of the iso-edges and for the border points of the surface; m.npoin is
  // already the count after extraction. With 100 edges and 500 points this asks for 3000 points.
  vesilib_sizegen(r->gen, 20LL * e + 2LL * m.npoin, 120LL * e + 12LL * m.npoin, 200LL * e + 20LL * m.npoin, false);
  const int s = counter.fresh();
  vesilib_take_ends(*r, iso, s);
  const Cols<const int> tris(m.bface, 4), fsu(m.fsufa, 4);
  // Calls f with both ends of each triangle side that has no neighbour, skipping triangles whose
  // first vertex is not positive. Side k lies opposite vertex k: k = 1 gives vertices 2 and 3, k =
  // 2 gives 3 and 1, k = 3 gives 1 and 2.
  auto open_edges = [&](auto&& f) {
    for (int t = 1; t <= m.nface; ++t) {
      if (tris(1, t) <= 0) continue;
      for (int k = 1; k <= 3; ++k)
        if (fsu(k, t) < 1) f(tris(1 + k % 3, t), tris(1 + (k + 1) % 3, t));
    }
  };
  // Taken after the iso-line ends, so a border point that an iso-line reaches keeps the reference
  // of that line.
  open_edges([&](int a, int b) {
    vesilib_take(*r, a, 1, 1, s, e, " \n");
    vesilib_take(*r, b, 1, 1, s, e, " \n");
  });
  m.stamp = counter.value;
  vesilib_add_edges(*r, iso);
  int j = e;
  // Numbering goes on from e, so a warning numbered above nedge concerns a border edge. A border
  // edge already in the table as an iso-line edge is refused as a duplicate and keeps the
  // iso-line's reference.
  open_edges([&](int a, int b) { vesilib_edge(*r, ++j, e, 1000, a, b); });
  vesilib_generate(r->gen, 3);
  return 1;
}

void vesilib_welcome() {
  std::printf("\n  *********************************************************\n");
  std::printf("  *                                                       *\n");
  std::printf("  *              V A R D O . A   L I B R A R Y            *\n");
  std::printf("  *                                                       *\n");
  std::printf("  *       I S O - L I N E   R E M E S H I N G             *\n");
  std::printf("  *   planar meshes on the level lines of a scalar field  *\n");
  std::printf("  *                                                       *\n");
  std::printf("  *********************************************************\n\n");
  std::printf("                %s                        \n", "64-bits version");
  std::printf("                %s                        \n", "32-bits integer");
  std::printf("               Version compiled %s at %s\n\n", __DATE__, __TIME__);
}
