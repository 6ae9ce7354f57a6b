// The metric preparation of an adaptation pass.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/adapt/am_lpadap.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "metric/am_blcolor.hpp"
#include "metric/am_fields.hpp"
#include "metric/am_gradation.hpp"
#include "metric/am_hessrec.hpp"
#include "metric/am_metric_dens.hpp"
#include "metric/am_metexp.hpp"
#include "metric/am_walldist.hpp"
#include "metric/vardoa_srceval.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Views usrmet1 as one column of six coefficients per vertex, with vertices counted from 1.
// Writing through a column changes the metric of the pass itself.
Cols<double> metric(msh& m) { return Cols<double>(m.usrmet1, 6); }

// Computed from the current contents of usrmet1 on each call and kept nowhere, so a value taken
// before the metric changes is stale and the callers ask again after each change.
double density(msh& m) {
  return metdens_(Cols<const double>(m.coord, 3), m.nelem, m.nface, Cols<const int>(m.intmat, 4),
                  Cols<const int>(m.bface, 4), Cols<const double>(m.usrmet1, 6));
}

// A metric eigenvalue is 1/h^2 for a size h, so a factor f on the six coefficients divides every
// size by sqrt(f): f = 4 halves the edge lengths. The count is formed in size_t, so npoin * 6
// cannot overflow an int.
void scale(msh& m, double f) {
  double* met = m.usrmet1;
  for (std::size_t i = 0, n = std::size_t(m.npoin) * 6; i < n; ++i) met[i] *= f;
}

// The edges of the mesh (tetrahedra and triangles), each once, in m.ledge; returns their number
// (at most the capacity; `full` is set when the list outgrew it).
int edge_list(msh& m, bool* full = nullptr) {
  // An edge takes two entries of ledge, so nwmax integers hold nwmax / 2 edges, rounded down: 7
  // entries hold 3 edges. The lower bound of 1 keeps the capacity positive.
  const int medge = std::max(m.nwmax / 2, 1);
  std::vector<int> head(std::size_t(std::max(m.npoin, 1)) + 1), count(std::size_t(std::max(m.npoin, 1)) + 1);
  int nedge = 0, ierr = 0;
  getedge3_el_(m.npoin, m.nface, m.nelem, medge, nedge, Cols<const int>(m.bface, 4), Cols<const int>(m.intmat, 4),
               Cols<int>(m.ledge, 2), Vec1<int>(head.data()), Vec1<int>(count.data()), ierr);
  // The returned count is clamped to the capacity, so a loop over it stays inside ledge. An
  // outgrown list shows only through `full`, which a caller must pass if it needs the complete
  // list.
  if (full) *full = ierr != 0;
  return std::min(nedge, medge);
}

// The edges of the tetrahedra, each once, in m.ledge, without the edges met through boundary-layer
// tetrahedra; returns their number. This build generates no boundary layers and keeps the hybrid
// elements (the layers of a mesh read in) apart from the tetrahedra, so no tetrahedron carries the
// flag. The walks start from germs set here; a vertex outside every tetrahedron, or a list that
// outgrows its capacity, ends the run.
int edge_list_nobl(msh& m) {
  const int medge = std::max(m.nwmax / 2, 1);
  const std::size_t np = std::size_t(std::max(m.npoin, 1)), ne = std::size_t(std::max(m.nelem, 1));
  const Cols<const int> intmat(m.intmat, 4);
  std::vector<int> blflag(ne, 0), base(np, 0), pstamp(np, 0), tstamp(ne, 0);
  // The germs must be in place before getedg3nobl_ is called, as it takes base as read-only input.
  setbase_(m.npoin, m.nelem, intmat, Vec1<int>(base.data()));
  StampCounter counter;
  int nedge = 0, ierr = 0;
  getedg3nobl_(m.npoin, medge, nedge, intmat, Cols<const int>(m.esuel, 4), Vec1<const int>(blflag.data()),
               Vec1<const int>(base.data()), Vec1<int>(pstamp.data()), Vec1<int>(tstamp.data()), counter,
               Cols<int>(m.ledge, 2), ierr);
  if (ierr != 0) {
    kline("  ## ERROR: VARDO.A: THE EDGE LIST OF THE GRADATION COULD NOT BE BUILT ");
    vardoa_internalexit_();
  }
  // The count is tested apart from ierr. Unlike edge_list, nothing is clamped here: the caller
  // gets the full number of edges or the run ends.
  if (nedge > medge) {
    kprint("  ## ERROR: VARDO.A: THE EDGE LIST OF THE GRADATION OUTGREW ITS CAPACITY ", medge);
    vardoa_internalexit_();
  }
  return nedge;
}

// `hint` must point to a string, because its first character is read; an empty one leaves out the
// second line. The function is marked noreturn, so it relies on vardoa_internalexit_ not coming
// back.
[[noreturn]] void not_in_build(const char* what, const char* hint) {
  kprint("  ## ERROR: VARDO.A: ", what, " IS NOT AVAILABLE IN THIS BUILD ");
  if (*hint) kprint("  ", hint);
  vardoa_internalexit_();
}

// The size ratio of a given metric: every size grows by r.
void apply_ratio(msh& m, double r, int v) {
  if (v > 0) kprint("  applying ratio ", r, " on input metric field");
  // Sizes go with the inverse square root of the metric: r = 2 multiplies the coefficients by 0.25
  // and doubles every size. r must not be zero; the caller lets in only positive ratios other than
  // 1.
  scale(m, 1.0 / (r * r));
  if (v > 0) kprint("  normalized density        ", density(m));
}

// Step 10: the gradation of the metric over every edge of the mesh (iopt(40) 1: the edges outside
// the boundary layers), on the thread pool, then the user hook and the bounds. `fromFields`: the
// metric came from solution fields, whose error estimate the mapped gradation needs, with dir its
// direction field (3 per vertex; empty otherwise); nedge0: the number of edges of the list the
// metric was built with.
void grade_metric(msh& m, bool fromFields, std::vector<double>& dir, int nedge0, MetForm form) {
  const Vec1<const int> iopt(m.iopt);
  const Vec1<const double> dopt(m.dopt);
  const int v = at(iopt, Iopt::verbosity);
  std::fflush(stdout);
  if (v >= 3) {
    if (!gmfwrtmet_("imet.solb", 3, m.npoin, Cols<const double>(m.usrmet1, 6))) gmf_debug_unwritten("imet.solb");
    if (!gmfwrtmshgeo_(&m, "imet.meshb", 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                       Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                       Cols<const int>(m.bconi, 6)))
      gmf_debug_unwritten("imet.meshb");
  }
  // The list is built anew in ledge, over the one the metric was built with. From here on nedge
  // counts the valid edges, and nedge0 serves only for the message below.
  int nedge = 0;
  if (at(iopt, Iopt::boundary_layer_mode) == 1) {
    nedge = edge_list_nobl(m);
    if (v > 2) {
      kprint("  Gradation done on ", nedge, " edges only ");
      kprint(nedge0, " initially ");
    }
  } else {
    if (v >= 3) kprint(" (3) computing edge ");
    // An outgrown list ends the run here instead of being clamped, because the edges left out
    // would get no gradation and the size jumps across them would stay.
    bool full = false;
    nedge = edge_list(m, &full);
    if (full) {
      kprint("  ## ERROR: VARDO.A: THE EDGE LIST OF THE GRADATION OUTGREW ITS CAPACITY ", std::max(m.nwmax / 2, 1));
      vardoa_internalexit_();
    }
  }
  // The list is empty when the mesh has neither tetrahedra nor triangles to take edges from. The
  // replacement goes into the same ledge with the same capacity, so the gradation calls below need
  // not know which list they read.
  if (nedge == 0 && at(iopt, Iopt::boundary_layer_mode) != 1 && form == MetForm::straight) {
    int ierr = 0;
    glogetedges_(&m, 0, std::max(m.nwmax / 2, 1), nedge, m.ledge, ierr);
    if (ierr != 0) {
      kprint("  ## ERROR: VARDO.A: THE EDGE LIST OF THE GRADATION OUTGREW ITS CAPACITY ", std::max(m.nwmax / 2, 1));
      vardoa_internalexit_();
    }
  }
  std::vector<int> stamps(std::size_t(std::max(m.npoin, 1)));
  const bool askedMapped = at(iopt, Iopt::gradation_mapped) == 1;
  // dir stays empty unless solution_metric has filled it, so the size test protects the reads
  // below: 1000 vertices need 3000 values. When the test fails, the run goes on with the unmapped
  // gradation after a warning.
  const bool mapped = askedMapped && fromFields && dir.size() >= 3 * std::size_t(std::max(m.npoin, 0));
  if (askedMapped && !mapped) kprint("  ## WARNING: MAPPED GRADATION DEACTIVATED ! ERROR ESTIMATE SHOULD BE ACTIVATED ");
  if (mapped) {
    // The directions of the error estimate, made unit (a zero vector stays zero).
    for (int p = 0; p < m.npoin; ++p) {
      double* d = dir.data() + 3 * std::size_t(p);
      const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // The test avoids a division by zero, which would put NaN into the direction. For example
      // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
      if (l > 0.0)
        for (int c = 0; c < 3; ++c) d[c] /= l;
    }
    zub_gradation3_p_(v, 1, 3, m.npoin, m.nbpoi, nedge, at(dopt, Dopt::gradation), at(iopt, Iopt::gradation_law),
                      at(m.iopt, Iopt::gradation_passes), at(dopt, Dopt::gradation_growth),
                      Cols<const double>(m.coord, 3), Cols<const int>(m.ledge, 2), Cols<double>(m.usrmet1, 6),
                      Vec1<int>(stamps.data()), Cols<const double>(dir.data(), 3));
  } else {
    gradation3_tp_(0, iopt, 3, m.npoin, nedge, at(dopt, Dopt::gradation), at(iopt, Iopt::gradation_law),
                   at(m.iopt, Iopt::gradation_passes), at(dopt, Dopt::gradation_growth), Cols<const double>(m.coord, 3),
                   Cols<int>(m.ledge, 2), Cols<double>(m.usrmet1, 6), Vec1<int>(stamps.data()));
  }
  // The hook comes after the gradation and before the bounds, so whatever it writes into the
  // metric still passes through truncsize_.
  hackmetgrad_(m.hooks, 3, m.npoin, m.nelem, m.nface, m.coord, m.intmat, m.bface, m.lfasu, m.usrmet1);
  // These counts are dropped. am_lpadapmet_ applies the bounds once more at its end, and the
  // counts it prints are those of that second call, not of this one.
  int ncutmin = 0, ncutmax = 0;
  truncsize_(m.npoin, at(dopt, Dopt::hmin), at(dopt, Dopt::hmax), at(dopt, Dopt::rmax), metric(m), ncutmin, ncutmax);
}

// The distance of every vertex to the walls (the triangles whose surface carries a boundary-layer
// role), written as "dist.meshb" and "dist.solb".
void wall_distance(msh& m, std::vector<double>& dist, std::vector<int>& face) {
  const std::size_t nf = std::size_t(std::max(m.nface, 0));
  // flag and fmark have one spare entry at index 0, so a triangle f counted from 1 is found at
  // [f]; the call below passes data() + 1 to skip it. pmark takes its length from dist, which the
  // caller must have sized for the vertices.
  std::vector<int> flag(nf + 1, 0), pmark(dist.size(), 0), fmark(nf + 1, 0);
  std::vector<double> nrm(3 * nf + 3, 0.0);
  for (int f = 1; f <= m.nface; ++f) {
    const int ref = m.lfasu[f - 1];
    // bsurf holds four integers per surface and the third is the role: for surface 2 that is index
    // 4 * 1 + 2 = 6. The range test on ref comes first, since a reference outside 1..nsurf would
    // index past the table. Without a table no triangle is flagged.
    if (!m.bsurf || ref < 1 || ref > m.nsurf || m.bsurf[4 * std::size_t(ref - 1) + 2] <= 0) continue;
    // A triangle whose first vertex number is not positive is passed over before gnorfa_ gets its
    // vertices. It keeps flag 0 and a zero normal.
    if (m.bface[4 * std::size_t(f - 1)] <= 0) continue;
    flag[std::size_t(f)] = 1;
    gnorfa_(m.npoin, Cols<const double>(m.coord, 3), m.bface + 4 * std::size_t(f - 1), nrm.data() + 3 * std::size_t(f - 1));
  }
  StampCounter counter;
  // attach takes the address of a length, hence the named variables. The lengths cover the whole
  // arrays, including the spare entry of fmark.
  const int np = int(pmark.size()), nfm = int(fmark.size());
  counter.attach(pmark.data(), &np);
  counter.attach(fmark.data(), &nfm);
  int status = 0;
  impdistface_(3, 4, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3), Cols<const int>(m.intmat, 4), 0,
               Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), Vec1<const int>(m.lfasu),
               Cols<const double>(nrm.data(), 3), Vec1<const int>(flag.data() + 1), counter, Vec1<int>(pmark.data()),
               Vec1<int>(fmark.data() + 1), -1.0, Vec1<double>(dist.data()), Vec1<int>(face.data()),
               std::max(m.nwmax / 2, 1), m.ledge, Vec1<int>(nullptr), Vec1<int>(nullptr), status);
  if (!gmfwrtmshgeo_(&m, "dist.meshb", 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                     Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                     Cols<const int>(m.bconi, 6)))
    gmf_debug_unwritten("dist.meshb");
  if (!gmfwrtsol_("dist.solb", 3, 1, m.npoin, Cols<const double>(dist.data(), 1))) gmf_debug_unwritten("dist.solb");
}

// The metric of the selected solution fields into m.usrmet1 (on entry the metric of the run), over
// the nedge edges of m.ledge.
void solution_metric(msh& m, int nedge, const RefBook* book, const double* hessread, std::vector<double>& dir) {
  const Vec1<const int> iopt(m.iopt);
  const Vec1<const double> dopt(m.dopt);
  const int np = m.npoin;
  kprint(" nuref ", m.nsolfld);
  // At least one vertex is allowed for, so the arrays are never empty and their data pointers can
  // be handed on even for a mesh without vertices.
  const std::size_t n = std::size_t(std::max(np, 1));
  // The direction field and the record of the curvature-mapped recomputation, and the arrays the
  // fields are built in.
  dir.assign(3 * n, 0.0);
  std::vector<double> rec(6 * n, 0.0), field(n, 0.0), grad(3 * n, 0.0), hes(6 * n, 0.0),
      fmet(6 * n, 0.0);
  // The Hessians are copied because hes is passed on as a writable array, while the caller's are
  // const. With any other recovery method hes starts at zero and hessread is ignored.
  if (hessread && at(iopt, Iopt::hessian_method) == kHessRead)
    std::copy(hessread, hessread + 6 * std::size_t(np), hes.begin());
  kprint(" yplus, yplusdis ", at(dopt, Dopt::yplus), at(dopt, Dopt::yplus_discard));
  std::vector<double> dist(n, 0.0);
  std::vector<int> face(n, 0);
  // Both options must be positive for the distances to be computed; otherwise dist and face stay
  // zero and no distance files are written.
  if (at(dopt, Dopt::yplus) > 0.0 && at(dopt, Dopt::yplus_discard) > 0.0) wall_distance(m, dist, face);
  kprint(" calling fields2met ", np, m.nbpoi, m.nface, m.nelem);
  kprint("  ");
  kprint("  ");

  // The view is completed by hand with the edges: the caller's count, the capacity of ledge and
  // the list itself. edge_list must therefore have run before this function, as it has in
  // am_lpadapmet_.
  FieldsMesh fm = am_fieldsview(m, dist.data(), face.data());
  fm.npoin = np;
  fm.nedge = nedge;
  fm.medge = std::max(m.nwmax / 2, 1);
  fm.edges = Cols<int>(m.ledge, 2);

  // The command-line road: every field is a raw component of the solution, with its reference.
  std::vector<int> codes(std::size_t(m.nsolfld));
  // Without a table of codes, field k gets the code -k, so three fields get -1, -2 and -3. fs
  // keeps only a pointer to codes, so the vector must live until am_fields2met_ returns.
  for (int k = 1; k <= m.nsolfld; ++k) codes[std::size_t(k - 1)] = m.solvar ? m.solvar[k - 1] : -k;
  FieldsSolution fs;
  fs.ntype = 0;
  fs.ncomp = m.solsiz[2];
  // A column holds all components of one vertex. The lower bound of 1 keeps the column length
  // valid when the solution has no component.
  fs.sol = Cols<const double>(m.solval, std::max(m.solsiz[2], 1));
  fs.nsol = m.nsolfld;
  fs.code = codes.data();
  fs.ref = m.solnrm;

  // Of the arrays collected here only dir outlives the function, for the mapped gradation; the
  // others are local and vanish on return. The metric itself goes straight into usrmet1.
  FieldsArrays out;
  out.field = Vec1<double>(field.data());
  out.grad = Cols<double>(grad.data(), 3);
  out.hes = Cols<double>(hes.data(), 6);
  out.fmet = Cols<double>(fmet.data(), 6);
  out.grad2 = Cols<double>(dir.data(), 3);
  out.hes2 = Cols<double>(rec.data(), 6);
  am_fields2met_(book, iopt, dopt, fm, fs, metric(m), out);
}

}  // namespace

double am_metdensfactor_(double target, double d, bool tetrahedra) {
  // Written as !(x > 0) so that NaN is rejected too; x <= 0 would be false for NaN and let it
  // through.
  if (!(target > 0.0) || !(d > 0.0) || !std::isfinite(target) || !std::isfinite(d)) return 0.0;
  // Scaling a metric by f multiplies the volume density, which follows the square root of the
  // determinant, by f^(3/2), and the surface density by f. With target 8000 and d = 1000 the ratio
  // is 8: the factor is 4 with tetrahedra, as 4^(3/2) = 8, and 8 without.
  const double r = target / d;
  return tetrahedra ? std::pow(r, 2.0 / 3.0) : r;
}

double am_normmetdens_(msh& m, double target) {
  const double d = density(m);
  const double f = am_metdensfactor_(target, d, m.nelem > 0);
  // The finite test on f is still needed after the checks inside am_metdensfactor_, because the
  // ratio of two finite numbers can overflow: 1e300 / 1e-300 is infinite. The metric is still
  // unscaled at this point, so the printed density is the one that failed.
  if (!(f > 0.0) || !std::isfinite(f)) {
    kprint("  ## ERROR: VARDO.A: THE METRIC CANNOT BE NORMALISED: DENSITY ", d, " TARGET ", target);
    vardoa_internalexit_();
  }
  scale(m, f);
  // Measured again from the scaled metric rather than assumed equal to the target, so the callers
  // print what was really reached.
  return density(m);
}

double am_metvertices_(msh& m, bool volume) {
  const Cols<const double> coord(m.coord, 3);
  const Cols<const int> tets(m.intmat, 4), tris(m.bface, 4);
  const Cols<const double> met(m.usrmet1, 6);
  // A volume density of 10000 gives about 14142 vertices. A mesh without tetrahedra falls through
  // to the surface estimate even when the volume was asked for.
  if (volume && m.nelem >= 1) return kVerticesPerVolumeUnit * metdens_(coord, m.nelem, m.nface, tets, tris, met);
  // Passing 0 tetrahedra makes metdens_ measure the triangles even when the mesh has a volume. A
  // surface density of 10000 gives about 11547 vertices.
  return kVerticesPerSurfaceUnit * metdens_(coord, 0, m.nface, tets, tris, met);
}

void am_vertexcapacity_(double need, int npmax) {
  // The comparison is false for NaN, so an estimate that is not a number is refused like one that
  // is too large. Turning it into need > npmax with the branches swapped would let NaN pass. A
  // need equal to the capacity fits.
  if (need <= double(npmax)) return;
  kprintf("  ## ERROR: VARDO.A: THE METRIC ASKS FOR ABOUT %.3g VERTICES, THE MEMORY UNIT HOLDS %d "
          "(RAISE IT WITH -gmem OR -imem) \n",
          need, npmax);
  vardoa_memoryexit_();
}

void am_metcapacity_(msh& m, bool volume) { am_vertexcapacity_(am_metvertices_(m, volume), m.npmax); }

// The anisotropic ratio a of a given metric: the largest eigenvalue shrinks by a^2, the two others
// are capped at the new largest, never below 1/a^2 of their old value.
void am_metaniso_(msh& m, double a) {
  const double c = 1.0 / (a * a);
  const Cols<double> met = metric(m);
  for (int p = 1; p <= m.npoin; ++p) {
    double lam[3], vec[9];
    eigen3_(met.col(p), lam, vec);
    // The eigenvalues are taken in ascending order, lam[2] being the largest. With a = 2, c is
    // 0.25 and (1, 81, 100) becomes (1, 25, 25): 100 shrinks to 25, 81 is capped at 25 and 1
    // stays. The outer fmin means that no eigenvalue grows, so a ratio below 1 changes nothing.
    const double m3 = std::fmin(lam[2], c * lam[2]);
    const double m2 = std::fmin(lam[1], std::fmax(c * lam[1], m3));
    const double m1 = std::fmin(lam[0], std::fmax(c * lam[0], m2));
    const double mu[3] = {m1, m2, m3};
    // The new eigenvalues keep the order of the old ones, so each is paired with its own direction
    // in vec and only the sizes change. The column can be overwritten because lam and vec already
    // hold all that is needed of it.
    getmet3_(mu, vec, met.col(p));
  }
}

void am_lpadapmet_(msh& m, std::string_view name, const double* srfmet, int nblend, const RefBook* book,
                   const double* hessread, MetForm form) {
  const Vec1<const int> iopt(m.iopt);
  const Vec1<const double> dopt(m.dopt);
  // N is not const: on the road of a given metric it may be replaced by the maximal complexity.
  double N = at(dopt, Dopt::complexity);
  const double K = at(dopt, Dopt::corner_correction), Nmax = at(dopt, Dopt::max_complexity);
  const double hmax = at(dopt, Dopt::hmax), hmin = at(dopt, Dopt::hmin), beta = at(dopt, Dopt::gradation),
               rmax = at(dopt, Dopt::rmax);
  const int v = at(iopt, Iopt::verbosity);
  int nedge0 = 0;  // edges of the list the metric is built with
  std::vector<double> dir;  // direction field of the error estimate (solution road), read by the mapped gradation

  if (at(iopt, Iopt::metric_from_fields) < 1) {
    // The metric given to the run.
    const double d = density(m);
    if (v >= 3) kprint("  user input metric density ", d);
    // A density above the maximum sets N, so the normalisation below takes place even when no
    // target complexity was asked for.
    if (d > Nmax && Nmax > 0.0) {
      if (v > 0) kprint("  maximal density reached ", Nmax);
      N = Nmax;
    }
    const double r = at(dopt, Dopt::size_ratio), a = at(dopt, Dopt::aniso_ratio);
    // Only one of the three changes is made. A target complexity wins over both ratios, since
    // normalising would undo a size ratio, and the size ratio wins over the anisotropic one. A
    // ratio of 1 or of 0 and below counts as not given.
    if (N > 0.0) {
      const double dn = am_normmetdens_(m, N);
      if (v > 0) kprint("  normalized density        ", dn);
    } else if (r > 0.0 && r != 1.0) {
      apply_ratio(m, r, v);
    } else if (a > 0.0 && a != 1.0) {
      if (v > 0) kprint("  applying anisotropic-ratio ", a, " on input metric field");
      am_metaniso_(m, a);
      if (v > 0) kprint("  normalized density        ", density(m));
    }
    nedge0 = edge_list(m);
    if (v > 0) kprint(" nedge ", nedge0);
  } else if (at(iopt, Iopt::metric_file_kind) >= 1) {
    // A metric file.
    if (v > 0) kprint(" reading metric solution field in vardo.inp.file ");
    int status = 0;
    const int mode = at(iopt, Iopt::metric_file_kind);
    if (mode == 1) {
      gmfreadmet_(3, m.npoin, metric(m), status);
      if (status != 1) {
        kprint("  ## ERROR: AM_MESH: GMFREADMET FAILED ");
        vardoa_internalexit_();
      }
    } else if (mode == 2) {
      // Every vertex first gets the isotropic metric of the largest size, for example 0.01 for
      // hmax = 10, so a vertex that the surface reader does not set still has a valid metric.
      // Filling after the read would wipe out what was read.
      for (int p = 1; p <= m.npoin; ++p) sethmax3_(metric(m).col(p), 1.0 / (hmax * hmax));
      gmfreadmetsurf_(3, m.npoin, metric(m), status);
      if (status != 1) {
        kprint("  ## ERROR: AM_MESH: GMFREADMETSURF FAILED ");
        vardoa_internalexit_();
      }
    } else if (mode == 3) {
      gmfreadmetname_(name, 3, m.npoin, metric(m), status);
      if (status != 1) {
        kprint("  ## ERROR: AM_MESH: GMFREADMETNAME FAILED");
        kprint("  FOR FILE ", name);
        vardoa_internalexit_();
      }
    } else {
      kprint("  ## ERROR: AM_MESH: WRONG VALUES ");
      kprint("  OF INPUT FILE ", mode);
      kprint("  VALID OPTIONS ARE  1 = volume metric ");
      kprint("                     2 = surface metric ");
      kprint("  CORRECT YOUR VARDO.INP.ADAP ");
      vardoa_internalexit_();
    }
    const double d = density(m);
    if (v > 0) kprint("  input metric density ", d);
    if (N > 0.0) {
      const double dn = am_normmetdens_(m, N);
      if (v > 0) kprint("  normalized density ", dn);
    }
    if (K > 0.0) {
      if (v > 0) kprint(" Corners/ridges correction ");
      const Cols<const int> bconi(m.bconi, 6);
      for (int b = 1; b <= m.nbpoi; ++b) {
        // Only boundary points of type 0 or 1 are corrected. The factor 4 on the coefficients
        // halves the sizes there; K merely switches the step on and its value does not enter.
        const int type = bconi(4, b);
        if (type != 0 && type != 1) continue;
        double* mp = metric(m).col(bconi(1, b));
        for (int k = 0; k < 6; ++k) mp[k] *= 4.0;
      }
      // The correction follows the normalisation, so the density now lies above the target N. It
      // is not brought back to N; only the maximal complexity further down can still lower it.
      const double dc = density(m);
      if (v > 0) kprint("  density after correction ", dc);
      if (!gmfwrtmet_("readmet.solb", 3, m.npoin, Cols<const double>(m.usrmet1, 6)))
        gmf_debug_unwritten("readmet.solb");
    }
    if (v > 0) kprint(" (1) computing edge ");
    nedge0 = edge_list(m);
    if (v > 0) kprint(" nedge ", nedge0);
  } else {
    // The solution fields.
    if (v > 0) kprint(" (2) computing edge ");
    nedge0 = edge_list(m);
    if (v > 0) kprint(" nedge ", nedge0);
    if (m.nsolfld < 1) {
      if (v > 0) kprint("  no solution field selected for adaptation ");
      // Without a field the metric is uniform and isotropic with the size hmax; the later steps
      // can only refine or reshape it from there.
      for (int p = 1; p <= m.npoin; ++p) sethmax3_(metric(m).col(p), 1.0 / (hmax * hmax));
    } else {
      solution_metric(m, nedge0, book, hessread, dir);
      const double d = density(m);
      if (v > 2) kprint("  Metric density after error estimation : ", d);
      const double Er = at(dopt, Dopt::target_error);
      // With both a target complexity and a target error, the metric is normalised to N whether
      // its density is above or below it. Otherwise it is only brought down to Nmax: with Nmax =
      // 4000, a density of 6000 is scaled to 4000 and one of 3000 is left alone.
      if ((d > Nmax && Nmax > 0.0) || (N > 0.0 && Er > 0.0)) {
        const double target = (N > 0.0 && Er > 0.0) ? N : Nmax;
        kprint("  after error estimate: targetted compexity      ", target);
        const double dn = am_normmetdens_(m, target);
        kprint("  after error estimate: density after correction ", dn);
      }
    }
  }

  // The user hook.
  hackmet_(m.hooks, 3, m.npoin, m.nelem, m.nface, m.coord, m.intmat, m.bface, m.lfasu, m.usrmet1);

  // Surface and volume metrics meet at the boundary points.
  if (v >= 3) kprint(" --- surface/volume metric intersection ");
  if (srfmet) {
    const Cols<const int> bconi(m.bconi, 6);
    const Cols<const double> sm(srfmet, 6);
    for (int b = 1; b <= m.nbpoi; ++b) {
      // srfmet is indexed by mesh vertex, not by boundary point, so both metrics are read at p.
      // Entries that name no vertex of the mesh are skipped.
      const int p = bconi(1, b);
      if (p < 1 || p > m.npoin) continue;
      // The intersection goes into a local array first, so the column of the metric is not
      // overwritten while intermet3_ is still reading it.
      double res[6];
      int incl = 0;
      intermet3_(metric(m).col(p), sm.col(p), res, incl);
      for (int k = 0; k < 6; ++k) metric(m).col(p)[k] = res[k];
    }
  }

  // Domain blending of the boundary-layer metric.
  if (m.ndom >= 1 && nblend > 0) {
    // nblend only opens this step; which domains take part is decided by dflag, filled from the
    // book before the blending reads it. logsum and wsum are work arrays that vanish with the
    // block.
    const std::size_t np = std::size_t(std::max(m.npoin, 0));
    std::vector<int> dflag(std::size_t(m.ndom), 0);
    zub_blendingdomn_(book, m.ndom, dflag.data());
    std::vector<double> logsum(6 * np), wsum(np);
    int status = 0;
    zub_blendbltetmet_(m.npoin, m.nelem, Cols<const double>(m.coord, 3), Cols<const int>(m.intmat, 4),
                       Vec1<const int>(m.coltet), metric(m), Cols<double>(logsum.data(), 6), Vec1<double>(wsum.data()),
                       m.ndom, Vec1<const int>(dflag.data()), status);
  }

  // Background interpolation during the run: no command-line option asks for it.
  if (at(iopt, Iopt::metric_interpolation) == 1) not_in_build("THE METRIC INTERPOLATION DURING THE RUN", "");

  // Size sources.
  if (m.sources) {
    int ierr = 0;
    vardoa_applymshsrc_(&m, ierr);
  }

  // Gradation, only above a factor of 1.0.
  if (beta > 1.0)
    grade_metric(m, at(iopt, Iopt::metric_from_fields) >= 1 && at(iopt, Iopt::metric_file_kind) < 1 && m.nsolfld >= 1,
                 dir, nedge0, form);

  if (at(iopt, Iopt::boundary_layers_requested) > 0 && v > 2) kprint("  ## Warning : call to am_preprobl discarded.");
  // The density is measured again because the hooks, the intersection and the gradation may have
  // raised it since the normalisation. This is the cap that holds for every road.
  const double d = density(m);
  if (v > 3) kprint("  Current metric density value : ", d);
  if (d > Nmax && Nmax > 0.0) {
    kprint("  maximal complexity reached ", Nmax);
    const double dn = am_normmetdens_(m, Nmax);
    kprint("  density after correction ", dn);
  }
  int ncutmin = 0, ncutmax = 0;
  // The bounds come after the last scaling, which would otherwise move sizes back out of them. The
  // final density may therefore differ a little from Nmax.
  truncsize_(m.npoin, hmin, hmax, rmax, metric(m), ncutmin, ncutmax);
  if (form == MetForm::straight) {
    kprint(ncutmin, " truncated for min size  ", hmin);
    kprint(ncutmax, " truncated for max size  ", hmax);
  }
  // Written last, so the files show the metric as the function leaves it, with the cap and the
  // bounds applied.
  if (v >= 2) {
    std::fflush(stdout);
    if (!gmfwrtmet_("met.solb", 3, m.npoin, Cols<const double>(m.usrmet1, 6))) gmf_debug_unwritten("met.solb");
    if (!gmfwrtmshgeo_(&m, "met.meshb", 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                       Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                       Cols<const int>(m.bconi, 6)))
      gmf_debug_unwritten("met.meshb");
  }
}
