/*
 * Checks the insertion of candidate points into a tetrahedral cube mesh in levels, from a coarse
 * reference metric down to the candidates' own. LevelCube owns the mesh, the candidates and the
 * insertion's work arrays; LevelPick refers to such a cube and adds the inputs of the selection. A
 * level is a select() followed by an insert(), and the two sides meet in the cube's base marks and
 * in ninserted, which the test must raise between calls. Further tests take the parts alone: the
 * coarsening rule, the stack reduction of a cavity, vertex removal, diagnostics and refused input.
 */
#include "kernel/generate/am_multilevsubs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_delcrit.hpp"
#include "kernel/cavity/am_volcav.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/tetface.hpp"
#include "support/uti_liblapack.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"

namespace {

// The integer printed after `label` on its first line.
long long int_after(const std::string& s, const std::string& label) {
  const std::size_t p = s.find(label);
  // A missing label gives -999, which cannot be mistaken for the values 0 and 5 expected by the
  // callers. After a match atoll skips the padding blanks in front of the number.
  if (p == std::string::npos) return -999;
  return std::atoll(s.c_str() + p + label.size());
}

int count_of(const std::string& s, const std::string& what) {
  int n = 0;
  // The search resumes one character after each match, so overlapping matches are counted as well.
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// (b - a) x (c - a) dotted with d - a: six times the signed volume, positive when d lies on the
// side the right-hand normal of a, b, c points to. The unit corner tetrahedron gives 1.
double det6(const double* a, const double* b, const double* c, const double* d) {
  double u[3][3];
  for (int q = 0; q < 3; ++q) u[0][q] = b[q] - a[q], u[1][q] = c[q] - a[q], u[2][q] = d[q] - a[q];
  return (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] + (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
         (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
}

// The six entries run xx, xy, xz, yy, yz, zz, which puts the diagonal at 0, 3 and 5. An edge of
// length s then measures s * sqrt(lam), so size h needs lam = 1 / h^2; h = 0.5 gives 4.
void iso_metric(double* m, double lam) { m[0] = m[3] = m[5] = lam, m[1] = m[2] = m[4] = 0.0; }

// ---- reference metrics ----------------------------------------------------------------------------

TEST(ReferenceMetrics, RuleTable) {
  // Input eigenvalues and factor, then the results: want and flag for enmeteig_ (want for
  // enmetei0_ too), wantmk for the marking variant enmeteigmk_.
  struct Case {
    double e[3], fac;
    double want[3];
    int flag;
    double wantmk[3];
  };
  // The variants part ways when two eigenvalues can be lowered: {1, 50, 100} with factor 4 becomes
  // 1, 12.5, 25 in the plain ones, while the marking one turns 100 into 25 and leaves 50 alone.
  const Case cases[] = {
      {{1, 4, 100}, 4, {1, 4, 25}, 1, {1, 4, 25}},
      {{1, 50, 100}, 4, {1, 12.5, 25}, 1, {1, 50, 25}},
      {{1, 4, 100}, 100, {1, 1, 1}, 0, {1, 1, 1}},
      {{3, 3, 3}, 2, {1.5, 1.5, 1.5}, 0, {1.5, 1.5, 1.5}},
      {{5, 5, 1}, 2, {2.5, 2.5, 1}, 1, {5, 2.5, 1}},
  };
  // With the axes as eigenvectors the diagonal of each returned metric holds its eigenvalues, so
  // they can be compared without another decomposition.
  const double ident[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (const Case& c : cases) {
    double rv[3], rm[6], rm0[6], rmk[6];
    int flag = -1, mark = 0, count = -1;
    enmeteig_(1, ident, c.e, rv, rm, &flag, c.fac);
    enmetei0_(1, ident, c.e, rm0, c.fac);
    enmeteigmk_(1, ident, c.e, &mark, 7, rmk, c.fac, count);
    for (int k = 0; k < 3; ++k) {
      EXPECT_DOUBLE_EQ(rv[k], c.want[k]) << c.e[0] << " " << c.e[1] << " " << c.e[2] << " fac " << c.fac;
      // Maps k = 0, 1, 2 to the diagonal positions 0, 3, 5 of the packed metric.
      EXPECT_DOUBLE_EQ(rm[k == 0 ? 0 : k == 1 ? 3 : 5], c.want[k]);
      EXPECT_DOUBLE_EQ(rm0[k == 0 ? 0 : k == 1 ? 3 : 5], c.want[k]);
      EXPECT_DOUBLE_EQ(rmk[k == 0 ? 0 : k == 1 ? 3 : 5], c.wantmk[k]);
    }
    EXPECT_EQ(flag, c.flag);
    // The marking variant writes its mark (7 here) and raises count just when the three resulting
    // eigenvalues agree; {3, 3, 3} with factor 2 ends at 1.5 three times and is marked.
    const bool iso = c.wantmk[0] == c.wantmk[1] && c.wantmk[1] == c.wantmk[2];
    EXPECT_EQ(count, iso ? 1 : 0);
    EXPECT_EQ(mark, iso ? 7 : 0);
  }
  // With fac at most 1 no size becomes coarser, on random metrics in random frames.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.01, 100.0), f(0.1, 1.0);
  for (int t = 0; t < 200; ++t) {
    double e[3] = {u(rng), u(rng), u(rng)};
    if (t % 5 == 0) e[1] = e[0];
    // The off-diagonal entry turns the frame away from the axes yet keeps the matrix positive
    // definite: the leading 2x2 determinant is e0*e1 - 0.09*min(e0, e1)^2, which stays above 0.
    double m[6] = {e[0], 0.3 * std::min(e[0], e[1]), 0.0, e[1], 0.0, e[2]}, val[3], vec[9];
    eigen3_(m, val, vec);
    const double fac = t % 3 == 0 ? 1.0 : f(rng);
    double rv[3], rm[6], rmk[6];
    int flag = 0, mark = 0, count = 0;
    enmeteig_(1, vec, val, rv, rm, &flag, fac);
    enmeteigmk_(1, vec, val, &mark, 1, rmk, fac, count);
    // An eigenvalue that does not fall means a size that does not grow; the relative slack of
    // 1e-14 covers rounding.
    for (int k = 0; k < 3; ++k) EXPECT_GE(rv[k], val[k] * (1 - 1e-14));
    for (const double* r : {rm, rmk}) {
      // every direction is at least as short: r - m is positive semi-definite
      double dm[6];
      for (int k = 0; k < 6; ++k) dm[k] = r[k] - m[k];
      double dv[3], dvec[9];
      eigen3_(dm, dv, dvec);
      // The smallest eigenvalue of the difference decides. Its tolerance follows the size of the
      // entries, because subtracting two nearly equal metrics leaves an error of that scale.
      EXPECT_GE(dv[0], -1e-9 * std::max({e[0], e[1], e[2]}));
    }
  }
}

// ---- a cube with candidates -----------------------------------------------------------------------

// The cube [0,n]^3 of the cavity tests, every interior vertex moved by up to `shake`, an isotropic
// metric of size h at every vertex, and candidates (not yet in any tetrahedron) on a jittered grid of
// step `step` kept at least `margin` from the sides, each linked to vertex 1 for its germ search. The
// lists and work of the insertion, with a freed list of capacity mfree.
struct LevelCube {
  // Side length of the cube, which is also the upper bound of its coordinates on each axis.
  int n;
  double h;
  std::unique_ptr<cavfix::Cube> c;
  // Last vertex of the starting mesh. Numbers 1 to np0 are mesh vertices, np0 + 1 to c->np are
  // candidates, and the tests tell the two apart by this bound alone.
  int np0 = 0;
  // Storage behind the views in l and w. These hold raw pointers into the vectors, so after the
  // constructor the vectors may be overwritten but must not be resized.
  std::vector<int> base, vmark, own, link, lefro, lfree, failtab, tmark, domflag, elsup, fasup, ipos, work;
  std::vector<std::array<int, 3>> bfaces0;
  std::unique_ptr<LocWork> loc = std::make_unique<LocWork>();
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  LevelLists l;
  LevelWork w;

  // Grid positions margin + a * step that fit up to n - margin. For n = 2, step 0.12, margin 0.06
  // this is floor(1.88 / 0.12) + 1 = 16 per side, or 4096 candidates; a step of 10 leaves a single
  // one.
  static int per_side(int n, double step, double margin) { return int(std::floor((n - 2 * margin) / step)) + 1; }
  static int room(int n, double step, double margin) {
    const int per = per_side(n, step, margin);
    return per * per * per;
  }
  LevelCube(int n_, double h_, double shake, double step, double margin, unsigned seed, int mfree = 0)
      : LevelCube(cavfix::make_cube(n_, room(n_, step, margin) + 8, 60 * room(n_, step, margin) + 2000, 64), n_, h_,
                  shake, step, margin, seed, mfree) {}
  // The same on a given mesh of the cube [0,n]^3 with room for the candidates.
  LevelCube(std::unique_ptr<cavfix::Cube> mesh, int n_, double h_, double shake, double step, double margin,
            unsigned seed, int mfree = 0)
      : n(n_), h(h_), c(std::move(mesh)) {
    const int per = per_side(n, step, margin);
    // Shaking comes before np0 is read and before the candidates are added, so it works on a cube
    // that holds mesh vertices and nothing else.
    if (shake > 0) cavfix::shake_inner_vertices(*c, n, shake, seed);
    np0 = c->np;
    std::mt19937 rng(seed);
    // A tenth of the step either way on each axis, so two grid neighbours stay at least 0.8 step
    // apart.
    std::uniform_real_distribution<double> jit(-0.1 * step, 0.1 * step);
    for (int a = 0; a < per; ++a)
      for (int b = 0; b < per; ++b)
        for (int d = 0; d < per; ++d)
          c->add_point(margin + a * step + jit(rng), margin + b * step + jit(rng), margin + d * step + jit(rng));
    // Runs over the candidates too, since the selection and the insertion read a metric at points
    // that are not in the mesh yet.
    for (int v = 1; v <= c->np; ++v) iso_metric(&c->met[6 * std::size_t(v - 1)], 1.0 / (h * h));
    remeasure();
    // Cleared after remeasure(), which hands this array to qualtet_, so that the insertion starts
    // from zeros.
    std::fill(c->helem.begin(), c->helem.end(), 0.0);
    const std::size_t mp = std::size_t(c->mpoin), me = std::size_t(c->melem);
    base.assign(mp, 0);
    // Limited to the first np0 vertices: the candidates keep base 0, which the tests read as not
    // inserted, against a positive value for a vertex of the mesh.
    setbase_(np0, c->ne, Cols<const int>(c->intmat.data(), 4), Vec1<int>(base.data()));
    vmark.assign(mp, 0), own.assign(mp, 0), link.assign(mp, 0), tmark.assign(me, 0);
    for (int v = np0 + 1; v <= c->np; ++v) link[std::size_t(v - 1)] = 1;
    lefro.assign(me, 0), lfree.assign(me, 0), failtab.assign(kFailTab, 0);
    domflag.assign(4, 1);
    const int mesup = 4000;
    elsup.assign(std::size_t(mesup), 0), fasup.assign(2000, 0), ipos.assign(std::size_t(mesup), 0);
    work.assign(16 + 2 * std::size_t(mesup), 0);
    cavfix::volume_insertion_options(io, ro);
    l.base = Vec1<int>(base.data()), l.vmark = Vec1<int>(vmark.data()), l.own = Vec1<int>(own.data());
    l.link = Vec1<const int>(link.data()), l.tmark = Vec1<int>(tmark.data());
    l.ndomn = 4, l.domflag = Vec1<const int>(domflag.data());
    l.mfront = int(me), l.lefro = Vec1<int>(lefro.data());
    // A positive mfree lowers the capacity told to the insertion while the array keeps its full
    // length. That is how a test forces compactions without a short buffer.
    l.mfree = mfree > 0 ? mfree : int(me), l.lfree = Vec1<int>(lfree.data());
    l.failtab = Vec1<int>(failtab.data());
    w.cav = CavLists{mesup, 0, elsup.data(), 2000, 0, fasup.data()};
    w.ipos = Vec1<int>(ipos.data());
    w.lwork = int(work.size()), w.work = Vec1<int>(work.data());
    w.loc = loc.get();
    // The reference boundary is taken after shaking and before the first expect_valid(), which
    // compares against it.
    bfaces0 = boundary_faces();
    expect_valid("the shaken cube");
  }
  // Recomputes the stored measures of tetrahedra 1 to ne from the present coordinates and metrics.
  // It has to be repeated after either is changed by hand, as the edge removal test does.
  void remeasure() {
    int iflag = 0;
    qualtet_(1, c->ne, tets(), xyz(), met(), Vec1<double>(c->velem.data()), Vec1<double>(c->vele1.data()),
             Vec1<double>(c->helem.data()), iflag, 1, -1.0);
  }
  Cols<const double> xyz() const { return {c->coord.data(), 3}; }
  Cols<const double> met() const { return {c->met.data(), 6}; }
  Cols<const int> tets() const { return {c->intmat.data(), 4}; }
  Cols<const int> vois() const { return {c->esuel.data(), 4}; }
  double vol6(int e) const {
    return det6(xyz().col(tets()(1, e)), xyz().col(tets()(2, e)), xyz().col(tets()(3, e)), xyz().col(tets()(4, e)));
  }
  // The faces of live tetrahedra without a neighbour, as sorted triples.
  std::vector<std::array<int, 3>> boundary_faces() const {
    std::vector<std::array<int, 3>> out;
    for (int t = 1; t <= c->ne; ++t) {
      if (tets()(1, t) <= 0) continue;
      for (int k = 1; k <= 4; ++k) {
        if (vois()(k, t) > 0) continue;
        std::array<int, 3> f{};
        // kTetFace lists, for each face, the three vertex slots of the tetrahedron that span it.
        for (int q = 0; q < 3; ++q) f[std::size_t(q)] = tets()(kTetFace[k - 1][q], t);
        std::sort(f.begin(), f.end());
        out.push_back(f);
      }
    }
    // Sorting within a triple and then over the triples removes the numbering of the tetrahedra,
    // so two states of the mesh compare equal when their boundaries are the same set of faces.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Positive volumes, symmetric neighbours, the boundary as at the start and the volume of the cube.
  void expect_valid(const std::string& where) const {
    double vol = 0.0;
    int bad = 0, asym = 0;
    for (int t = 1; t <= c->ne; ++t) {
      if (tets()(1, t) <= 0) continue;
      const double v = vol6(t);
      // Written as a negation so that a volume that is not a number counts as bad too.
      if (!(v > 0.0)) ++bad;
      vol += v / 6.0;
      for (int k = 1; k <= 4; ++k) {
        const int e = vois()(k, t);
        if (e <= 0) continue;
        // The range and the live mark are tested before the neighbour's own row is read, so a link
        // to a dead or nonexistent tetrahedron is counted as asymmetric instead of being followed.
        bool back = e <= c->ne && tets()(1, e) > 0;
        if (back) {
          back = false;
          for (int j = 1; j <= 4; ++j) back = back || vois()(j, e) == t;
        }
        if (!back) ++asym;
      }
    }
    EXPECT_EQ(bad, 0) << where;
    EXPECT_EQ(asym, 0) << where;
    EXPECT_NEAR(vol, double(n) * n * n, 1e-9 * n * n * n) << where;
    // Candidates lie inside the cube, so inserting them must leave the boundary triangles as they
    // were. Together with positive volumes that add up to n^3, this rules out holes and overlaps.
    EXPECT_TRUE(boundary_faces() == bfaces0) << where;
  }
  bool in_mesh(int v) const {
    // Looks through the live tetrahedra for v, independently of the base marks, so a test can hold
    // one against the other.
    for (int t = 1; t <= c->ne; ++t)
      if (tets()(1, t) > 0 && findintmatpos_(tets().col(t), v) != 0) return true;
    return false;
  }
  std::string insert(const std::vector<int>& pts, LevelCounts& out, int& status, double bdist = -1.0,
                     int debug = 0) {
    // The insertion works on a view of the cube, and sync() afterwards carries its state back, so
    // the checks that follow read the new c->ne. Without it they would look at the old element
    // count.
    CavMesh m = c->view();
    std::string log = capture::output_of([&] {
      insvolpoin1_(m, io, ro, l, w, np0, bdist, int(pts.size()), Vec1<const int>(pts.data()), 0, debug, out,
                   status);
    });
    c->sync(m);
    return log;
  }
  std::vector<int> candidates() const {
    std::vector<int> v;
    // Numbers of the whole candidate range, whether or not some were inserted in the meantime.
    for (int p = np0 + 1; p <= c->np; ++p) v.push_back(p);
    return v;
  }
};

// The selection inputs of a cube: eigen-decompositions, reference arrays, the filter holding the
// mesh vertices.
struct LevelPick {
  // A reference: the cube must outlive the pick. The arrays are sized from the vertex count at
  // construction, so points have to be added or dropped before the pick is made.
  LevelCube& q;
  int np;
  std::vector<double> val, vec, refmet, refval;
  std::vector<int> aniso, locta, anisoct, fwork, state;
  std::vector<double> octbox, eqmet;
  LevelFilter f;
  int istamp = 0;
  // A negative factor makes the first selection search for one. Later calls begin at the value
  // left here, which is why a test can set it to start in the middle of the sequence.
  double fac = -1.0, dens = 0.0;
  // Raised by the test after each insertion; select() passes it on but does not count for itself.
  int ninserted = 0;

  // nfil limits how many of the first vertices enter the filter; -1 stands for the np0 vertices of
  // the mesh.
  LevelPick(LevelCube& cube, int istrad, int nfil = -1) : q(cube), np(cube.c->np) {
    val.resize(3 * std::size_t(np)), vec.resize(9 * std::size_t(np)), refmet.resize(6 * std::size_t(np));
    refval.resize(3 * std::size_t(np)), aniso.assign(std::size_t(np), 0), state.assign(std::size_t(np), 0);
    for (int v = 0; v < np; ++v) {
      eigen3_(&q.c->met[6 * std::size_t(v)], &val[3 * std::size_t(v)], &vec[9 * std::size_t(v)]);
      // The reference eigenvalues start as copies of the true ones, so the filter has usable sizes
      // before the first selection writes its own.
      std::copy(&val[3 * std::size_t(v)], &val[3 * std::size_t(v)] + 3, &refval[3 * std::size_t(v)]);
    }
    const int mocta = 8 * np + 64;
    locta.assign(11 * std::size_t(mocta), 0), octbox.assign(6 * std::size_t(mocta), 0.0);
    eqmet.assign(kLdEqMet * std::size_t(mocta), 0.0), anisoct.assign(9 * std::size_t(mocta), 0);
    fwork.assign(2 * std::size_t(mocta), 0);
    f.mocta = mocta, f.locta = locta.data(), f.octbox = octbox.data(), f.eqmet = eqmet.data();
    f.anisoct = anisoct.data(), f.lwork = int(fwork.size()), f.work = fwork.data();
    // The root octant reaches 0.01 beyond the cube, so vertices on its sides lie strictly inside.
    const double box[6] = {-0.01, q.n + 0.01, -0.01, q.n + 0.01, -0.01, q.n + 0.01};
    int ierr = 0;
    emptypoifilter_(3, 11, 6, mocta, f.nocta, f.locta, f.octbox, box, ierr);
    for (int v = 1; v <= (nfil < 0 ? q.np0 : nfil) && ierr == 0; ++v) {
      // Strategy 1 uses the plain point filter. The others also keep an equivalent metric in each
      // octant and take istrad - 4 as its variant, so 4, 5, 6 become 0, 1, 2.
      if (istrad == 1) {
        inspoifilter_(3, 11, 6, mocta, f.nocta, np, v, q.c->coord.data(), f.locta, f.octbox, ierr);
      } else {
        int irebuild = 0;
        inspoifileqmet_(3, 11, 6, mocta, f.nocta, 0, v, q.c->coord.data(), refval.data(), vec.data(), f.locta,
                        f.octbox, f.eqmet, aniso.data(), f.anisoct, 1, istrad - 4, 1, ierr, irebuild);
      }
    }
    EXPECT_EQ(ierr, 0);
  }
  std::string select(int istrad, int msel, int& nsel, std::vector<int>& sel, int& done, int& ierr, int iverb = 1,
                     double facmax = 100000.0) {
    sel.assign(std::size_t(std::max(msel, 1)), 0);
    LevelDensityMesh d{np, q.c->ne, 0, q.c->coord.data(), q.c->intmat.data(), q.c->bface.data()};
    // Rebuilt from base at each call. To count a point as inserted, a test therefore has to set
    // its base positive; writing to state alone would be lost here.
    for (int v = 0; v < np; ++v) state[std::size_t(v)] = q.base[std::size_t(v)] > 0 ? 1 : 0;
    return capture::output_of([&] {
      enmetfil_(d, istamp, state.data(), vec.data(), val.data(), facmax, 2.0, dens, 1.0, fac, refmet.data(),
                refval.data(), q.np0, ninserted, msel, nsel, sel.data(), f, aniso.data(), iverb, done, 1, istrad, ierr);
    });
  }
};

TEST(LevelSelection, FirstCallSearchesTheFactorAndLaterCallsDivideIt) {
  // 16 candidates per side make 4096 in all, about as dense as the metric size 0.12 asks for, so
  // the search has to coarsen more than once before the density falls to 1.
  LevelCube q(2, 0.12, 0.2, 0.12, 0.06, 11);
  LevelPick p(q, 5);
  int nsel = 0, done = 0, ierr = 0;
  std::vector<int> sel;
  const std::string first = p.select(5, q.c->np, nsel, sel, done, ierr, 2);
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(first.find(" inaniso, ilocmet"), std::string::npos);
  // the factors 2, 8, 32, ... in order until the density is at most 1
  double want = 2.0;
  int iters = 0;
  for (std::size_t pos = first.find("Iteration "); pos != std::string::npos; pos = first.find("Iteration ", pos + 1)) {
    char line[128];
    // The whole line is rebuilt with its padding and compared from the match on, so a factor out
    // of sequence fails at its own iteration.
    std::snprintf(line, sizeof line, "Iteration %3d enmetthres enlarging with factor %15.1f", ++iters, want);
    EXPECT_EQ(first.compare(pos, std::strlen(line), line), 0) << first.substr(pos, 80);
    want *= 4.0;
  }
  EXPECT_GE(iters, 2);
  // a factor that selects nothing is divided again at once
  const int lowered = count_of(first, "enmetfil trying with fac = ");
  // After the loop want is four times the last factor tried. With the factors 2, 8, 32 it ends at
  // 128, so fac would be 32, and one lowering makes it 8.
  EXPECT_DOUBLE_EQ(p.fac, want / 4.0 / std::pow(4.0, lowered));
  EXPECT_LE(p.dens, 1.0);
  EXPECT_TRUE(nsel > 0 || done == 1);
  // Each attempt computes the reference metrics once except one that arrives at the original
  // metric, hence the subtraction of done.
  EXPECT_EQ(count_of(first, "Computing reference metrics."), 1 + lowered - done);
  // The later calls divide fac by 4, a call selecting nothing at once again; each selected list obeys
  // the rule in its reference metric.
  for (int level = 2; level <= 6 && done == 0; ++level) {
    for (int i = 0; i < nsel; ++i) p.state[std::size_t(sel[std::size_t(i)] - 1)] = 1;
    // Every selected point is taken as inserted without running the insertion, because just the
    // sequence of factors is under test.
    for (int i = 0; i < nsel; ++i) q.base[std::size_t(sel[std::size_t(i)] - 1)] = 1;  // counted as inserted
    p.ninserted += nsel;
    const double fac0 = p.fac;
    const std::string log = p.select(5, q.c->np, nsel, sel, done, ierr);
    ASSERT_EQ(ierr, 0) << log;
    const int tries = count_of(log, "enmetfil trying with fac = ");
    EXPECT_GE(tries, 1);
    // Each try divides by 4 and the result stops at 1: from 32 two tries give 2, and one more
    // would give 0.5, which is raised to 1.
    EXPECT_DOUBLE_EQ(p.fac, std::max(1.0, fac0 / std::pow(4.0, tries))) << log;
    EXPECT_TRUE(nsel > 0 || done == 1) << log;
  }
}

TEST(LevelSelection, FactorOneTakesEveryCandidateWithoutTest) {
  LevelCube q(2, 0.5, 0.0, 0.5, 0.25, 3);
  LevelPick p(q, 5);
  p.fac = 4.0;  // a later call: 4 / 4 = 1
  // Four candidates per side make 64; three are declared inserted below, so 61 are left to be
  // selected.
  const int remaining = q.c->np - q.np0 - 3;
  for (int v = q.np0 + 1; v <= q.np0 + 3; ++v) q.base[std::size_t(v - 1)] = 1;
  p.ninserted = 3;
  int nsel = 0, done = 0, ierr = 0;
  std::vector<int> sel;
  const std::string log = p.select(5, q.c->np, nsel, sel, done, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(nsel, remaining);
  // Candidates are taken in the order of their numbers, so the first one after the three marked
  // ones leads the list.
  EXPECT_EQ(sel[0], q.np0 + 4);
  EXPECT_EQ(log.find("Computing reference metrics."), std::string::npos) << log;
  EXPECT_NE(log.find(" kstat           0           0           0           0           0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("enmetfil reached original metric; npfro = " + std::to_string(remaining)), std::string::npos);
  // every candidate already inserted: nothing selected, done, npfro 0
  for (int v = q.np0 + 1; v <= q.c->np; ++v) q.base[std::size_t(v - 1)] = 1;
  p.ninserted = q.c->np - q.np0;
  // Even from a large factor a call with no candidates left must finish at once instead of
  // stepping down through empty levels.
  p.fac = 64.0;
  const std::string all = p.select(5, q.c->np, nsel, sel, done, ierr);
  EXPECT_EQ(nsel, 0);
  EXPECT_EQ(done, 1);
  EXPECT_NE(all.find("enmetfil reached original metric; npfro = 0\n"), std::string::npos) << all;
}

TEST(LevelSelection, ExactRuleLengthRejectsAndCodes) {
  // One accepted point and candidates along x at metric length 0.71 (single precision) and a little
  // more, in a reference metric that is the identity (metric 4, fac 16 / 4).
  for (const int istrad : {1, 4, 5, 6}) {
    LevelCube q(1, 0.5, 0.0, 10.0, 0.3, 1);  // the unit cube, one candidate at (0.3, 0.3, 0.3)
    // replace the candidates: vertex 1 (0,0,0) is in the filter; two candidates
    q.c->np = q.np0;
    // The single-precision 0.71 widened to double, so the length equals that value to the last bit
    // and falls on the rejecting side of the comparison.
    const double d0 = double(0.71f);
    // Both points are measured against vertex 1 at the origin. They lie about 1.01 apart, so
    // neither is refused because of the other: a fails on its 0.71 and b passes with 0.72.
    const int a = q.c->add_point(d0, 0, 0), b = q.c->add_point(0, 0.72, 0);
    for (int v : {a, b}) iso_metric(&q.c->met[6 * std::size_t(v - 1)], 4.0);
    for (int v = 1; v <= q.np0; ++v) iso_metric(&q.c->met[6 * std::size_t(v - 1)], 4.0);
    LevelPick p(q, istrad, 1);  // the filter holds vertex 1 alone
    p.fac = 16.0;
    int nsel = 0, done = 0, ierr = 0;
    std::vector<int> sel;
    const std::string log = p.select(istrad, 10, nsel, sel, done, ierr);
    EXPECT_EQ(ierr, 0) << istrad << log;
    // the octant records are printed as far as the filter holds octants
    EXPECT_EQ(count_of(log, " iocta, v"), std::min(20, p.f.nocta)) << log;
    ASSERT_EQ(nsel, 1) << istrad << log;
    EXPECT_EQ(sel[0], b) << istrad;
  }
  // code 2: the factor passes the bound; code 100: the list is full
  {
    LevelCube q(3, 0.5, 0.0, 0.5, 0.25, 2);
    // h = 0.5 gives a metric of 4 at each vertex, the number the reference value below is checked
    // against.
    LevelPick p(q, 5);
    int nsel = 0, done = 0, ierr = 0;
    std::vector<int> sel;
    const std::vector<double> ref0 = p.refmet;
    std::string log = p.select(5, 100, nsel, sel, done, ierr, 1, 3.0);
    EXPECT_EQ(ierr, 2);
    EXPECT_EQ(nsel, 0);
    // Factor 2 is tried and is not coarse enough; the next one, 8, exceeds the bound 3. The call
    // stops with fac at 8 while refmet still holds the result of factor 2, which is 4 / 2 = 2.
    EXPECT_DOUBLE_EQ(p.fac, 8.0);
    EXPECT_DOUBLE_EQ(p.refmet[0], 0.5 * 4.0);  // the values of fac 2
    EXPECT_NE(log.find(" tkeep tins"), std::string::npos);
    LevelPick r(q, 5);
    // The next level, 64 / 4 = 16, finds more than one point, so a list with room for one fills
    // up. The entry already stored stays valid.
    r.fac = 64.0;
    log = r.select(5, 1, nsel, sel, done, ierr);
    EXPECT_EQ(ierr, 100);
    EXPECT_EQ(nsel, 1);
  }
}

TEST(LevelSelection, VerifiedAtEveryLevelWithKeepPoint) {
  LevelCube q(2, 0.2, 0.2, 0.2, 0.08, 17);
  LevelPick p(q, 1);
  const int np = q.c->np;
  // keepnew collects the points selected at the levels so far, while keepold is 1 for each vertex
  // from the start. vstamp and its counter are work space for the verification.
  std::vector<int> keepnew(std::size_t(np), 0), keepold(std::size_t(np), 1), vstamp(std::size_t(np), 0), list(16);
  int done = 0, levels = 0;
  while (done == 0 && levels < 12) {
    int nsel = 0, ierr = 0;
    std::vector<int> sel;
    const std::string log = p.select(1, np, nsel, sel, done, ierr);
    ASSERT_EQ(ierr, 0) << log;
    ++levels;
    // The last level takes the remaining candidates without a length test, so there is no rule
    // left to verify for them.
    if (done == 1) break;
    EXPECT_NE(log.find(" d2max"), std::string::npos);
    for (int i = 0; i < nsel; ++i) keepnew[std::size_t(sel[std::size_t(i)] - 1)] = 1;
    int nlist = 0, verr = -1, st = 0;
    verifyfro_(np, q.np0, keepnew.data(), keepold.data(), p.refmet.data(), q.c->coord.data(), nsel, sel.data(),
               vstamp.data(), st, 16, nlist, list.data(), verr);
    // Codes 1 and 2 are the ones that fail the test; another non-zero code is let through.
    EXPECT_NE(verr, 1) << "level " << levels;
    EXPECT_NE(verr, 2) << "level " << levels;
    for (int i = 0; i < nsel; ++i) q.base[std::size_t(sel[std::size_t(i)] - 1)] = 1;
    p.ninserted += nsel;
  }
  EXPECT_GE(levels, 3);
  EXPECT_EQ(done, 1);
}

// ---- the stack reduction --------------------------------------------------------------------------

// A cavity around tetrahedron `host` of a shaken cube: the host and the tetrahedra reached breadth
// first, up to `size`.
std::vector<int> region(const LevelCube& q, int host, int size) {
  // The host stays at the front, and the tests build on that: protecting the first position in the
  // reduction protects the host.
  std::vector<int> out{host};
  std::set<int> seen{host};
  for (std::size_t i = 0; i < out.size() && int(out.size()) < size; ++i)
    for (int k = 1; k <= 4 && int(out.size()) < size; ++k) {
      // The list is its own queue, so the loops go by index while it grows. It may end shorter
      // than size when the mesh runs out of neighbours.
      const int e = q.vois()(k, out[i]);
      if (e > 0 && seen.insert(e).second) out.push_back(e);
    }
  return out;
}

// Outcome of one reduction: the list as left, the error code, the stamp counter before and after,
// and the printed text.
struct Reduced {
  std::vector<int> list;
  int ierr = -1, mark0 = 0, mark1 = 0;
  std::string log;
};

// Takes the list by value, so the caller keeps the original to compare with. The first nprot
// positions are protected from removal, and a negative mstack gives the stack room for the whole
// list.
Reduced reduce(LevelCube& q, int ip, std::vector<int> list, int nprot, int mstack = -1, double htar2 = -1.0) {
  Reduced r;
  CavMesh m = q.c->view();
  r.mark0 = m.imark;
  int nesup = int(list.size());
  list.resize(list.size() + 1);
  std::vector<int> stack(list.size() + 1), flags(list.size() + 1);
  // Just the capacity told to the routine shrinks with mstack. The buffers stay long enough for
  // the list, so an overflow is provoked without a short array.
  const int ms = mstack < 0 ? int(list.size()) : mstack;
  r.log = capture::output_of([&] {
    am_vredcav_stack_(0, q.io, q.ro, m, Vec1<const int>(nullptr), ip, htar2, nprot, nesup, Vec1<int>(list.data()), ms,
                      Vec1<int>(stack.data()), Vec1<int>(flags.data()), r.ierr);
  });
  q.c->sync(m);
  r.mark1 = m.imark;
  // nesup comes back as the new length, so the list is cut to what the reduction kept.
  list.resize(std::size_t(nesup));
  r.list = list;
  return r;
}

// The new tetrahedra of the cavity of ip: every face of a listed tetrahedron towards the outside of
// the list that does not hold ip, with ip.
int bad_new_tets(const LevelCube& q, int ip, const std::vector<int>& list) {
  const std::set<int> in(list.begin(), list.end());
  int bad = 0;
  for (const int t : list)
    for (int k = 1; k <= 4; ++k) {
      // A face shared by two listed tetrahedra is inside the cavity. A boundary face has neighbour
      // 0, is not found in the set, and so counts as open.
      if (in.count(q.vois()(k, t)) != 0) continue;
      int tet[4] = {0, 0, 0, ip};
      for (int s = 0; s < 3; ++s) tet[s] = q.tets()(kTetFace[k - 1][s], t);
      // A face through ip would give a flat tetrahedron with ip twice; the insertion builds none
      // there, so it is not judged.
      if (tet[0] == ip || tet[1] == ip || tet[2] == ip) continue;
      double v = 0.0, h2 = 0.0;
      int flag = 0, nneg = 0;
      voltetloc3_(1, 1, Cols<const int>(tet, 4), q.xyz(), Vec1<double>(&v), flag, nneg, h2, -1.0);
      if (!(v > 0.0) || flag != 0) ++bad;
    }
  return bad;
}

TEST(StackReduction, ValidCavitiesAfterReduction) {
  LevelCube q(4, 0.5, 0.3, 1.0, 0.5, 23);
  std::mt19937 rng(4);
  const int ip = q.np0 + 1;
  int reduced = 0;
  for (int trial = 0; trial < 60; ++trial) {
    // A random host, with its cavity growing from 3 to 62 tetrahedra over the trials. Small
    // cavities tend to pass whole, and large ones reach past what ip can see.
    const int host = 1 + int(rng() % unsigned(q.c->ne));
    // ip at a random point of the host
    double b[4], s = 0;
    // Barycentric weights of at least 0.05 before the division by their sum, which puts ip
    // strictly inside the host, away from its faces.
    for (double& x : b) s += (x = 0.05 + std::uniform_real_distribution<double>(0, 1)(rng));
    for (int a = 0; a < 3; ++a) {
      double x = 0;
      for (int j = 0; j < 4; ++j) x += b[j] / s * q.xyz()(a + 1, q.tets()(j + 1, host));
      q.c->coord[3 * std::size_t(ip - 1) + std::size_t(a)] = x;
    }
    const std::vector<int> cav = region(q, host, 3 + trial);
    // Found out before the reduction: if each new tetrahedron is already positive, there is no
    // reason to remove one and the list has to come back in the same order.
    const bool star = bad_new_tets(q, ip, cav) == 0;
    const Reduced r = reduce(q, ip, cav, 1);
    // The stamps used are one plus one for each listed tetrahedron, whether or not some are
    // removed. The view goes through sync(), so the next trial starts above them.
    EXPECT_EQ(r.mark1, r.mark0 + 1 + int(cav.size()));
    ASSERT_EQ(r.ierr, 0) << trial;
    if (star) {
      EXPECT_EQ(r.list, cav) << "unchanged when every new tetrahedron passes";
    }
    reduced += r.list.size() < cav.size() ? 1 : 0;
    EXPECT_EQ(r.list.front(), host);
    EXPECT_EQ(bad_new_tets(q, ip, r.list), 0) << trial;
    std::set<int> got(r.list.begin(), r.list.end());
    // The set drops repeats, so equal sizes show that no tetrahedron is listed twice after
    // compaction.
    EXPECT_EQ(got.size(), r.list.size());
    for (const int t : r.list) EXPECT_NE(std::find(cav.begin(), cav.end(), t), cav.end());
  }
  // Without at least one shortened cavity the trials would have exercised nothing but the
  // unchanged case.
  EXPECT_GT(reduced, 0);
}

TEST(StackReduction, FacesOfTheApexCodesAndRescue) {
  LevelCube q(3, 0.5, 0.2, 1.0, 0.5, 29);
  Cols<const int> tm = q.tets();
  // The tetrahedra around a vertex, which form a cavity whose removal would make that vertex
  // vanish.
  auto ball_of = [&](int v) {
    std::vector<int> out;
    for (int t = 1; t <= q.c->ne; ++t)
      if (findintmatpos_(tm.col(t), v) != 0) out.push_back(t);
    return out;
  };
  // A boundary vertex as ip: its faces on the boundary would give flat tetrahedra, never tested.
  const int corner = q.c->vid(0, 1, 1);
  const std::vector<int> bball = ball_of(corner);
  Reduced r = reduce(q, corner, bball, 1);
  EXPECT_EQ(r.ierr, 0);
  EXPECT_EQ(r.list, bball);
  // An interior vertex v and ip next to it.
  const int v = q.c->vid(1, 1, 1), ip = q.np0 + 1;
  // A hundredth away from v on each axis: close enough to see each outer face of the ball of v
  // from inside, as the assertion below confirms before the codes are tried.
  for (int a = 0; a < 3; ++a) q.c->coord[3 * std::size_t(ip - 1) + std::size_t(a)] = q.xyz()(a + 1, v) + 0.01;
  const std::vector<int> ball = ball_of(v);
  ASSERT_EQ(bad_new_tets(q, ip, ball), 0);
  // norempts 2 stamps the vertices, rescues nothing; norempts 1 takes a tetrahedron out for v
  inssetnorempts_(0, q.io, q.ro, 2);
  r = reduce(q, ip, ball, 0);
  EXPECT_EQ(r.ierr, 0);
  EXPECT_EQ(r.list, ball);
  // v is enclosed by its ball and gets the first stamp after the old counter, which proves that
  // the vertex pass ran although the list is unchanged.
  EXPECT_EQ(q.c->pmark[std::size_t(v - 1)], r.mark0 + 1);
  inssetnorempts_(0, q.io, q.ro, 1);
  r = reduce(q, ip, ball, 0);
  EXPECT_EQ(r.ierr, 0);
  // At least one tetrahedron has left the cavity, so v is again a corner of something that stays
  // in the mesh.
  EXPECT_LT(r.list.size(), ball.size());
  EXPECT_EQ(bad_new_tets(q, ip, r.list), 0);
  // code 1: every position protected and v would vanish; the list unchanged
  r = reduce(q, ip, ball, int(ball.size()));
  EXPECT_EQ(r.ierr, 1);
  EXPECT_EQ(r.list, ball);
  inssetnorempts_(0, q.io, q.ro, 0);
  // code 1: a non-positive entry
  std::vector<int> withzero = ball;
  // The first entry is kept valid, so it is the scan over the list that has to meet the zero.
  withzero[1] = 0;
  r = reduce(q, ip, withzero, 1);
  EXPECT_EQ(r.ierr, 1);
  EXPECT_EQ(r.list, withzero);
  // code 3: ip far outside, the protected host fails; what left by face tests stays listed
  for (int a = 0; a < 3; ++a) q.c->coord[3 * std::size_t(ip - 1) + std::size_t(a)] = 50.0;
  r = reduce(q, ip, ball, 1);
  EXPECT_EQ(r.ierr, 3);
  EXPECT_EQ(r.list, ball);
  // code 5: the initial stack does not fit
  r = reduce(q, ip, ball, 1, 2);
  EXPECT_EQ(r.ierr, 5);
  EXPECT_EQ(r.list, ball);
  // code 6: a push past the capacity, with its line and the list not compacted
  int seen6 = 0;
  // Not each host leads to an overflow, so the search goes on until one does, and the check after
  // the loop fails if none did.
  for (int host = 1; host <= q.c->ne && seen6 == 0; ++host) {
    for (int a = 0; a < 3; ++a) {
      double x = 0;
      // Weights 0.7, 0.1, 0.1, 0.1 add up to 1 and place ip inside the host near its first vertex.
      // From there a cavity of 40 tetrahedra is likely to have faces it cannot see.
      for (int j = 1; j <= 4; ++j) x += (j == 1 ? 0.7 : 0.1) * q.xyz()(a + 1, tm(j, host));
      q.c->coord[3 * std::size_t(ip - 1) + std::size_t(a)] = x;
    }
    const std::vector<int> cav = region(q, host, 40);
    const std::set<int> in(cav.begin(), cav.end());
    int open = 0;
    // Counts the tetrahedra with an open face. A stack of that size just holds the initial
    // entries, so an overflow can come from a later push alone and must be code 6, not 5.
    for (const int t : cav) {
      bool o = false;
      for (int k = 1; k <= 4; ++k) o = o || in.count(q.vois()(k, t)) == 0;
      open += o ? 1 : 0;
    }
    r = reduce(q, ip, cav, 1, open);
    EXPECT_TRUE(r.ierr == 0 || r.ierr == 6 || r.ierr == 3) << r.ierr;
    if (r.ierr == 6) {
      seen6 = 1;
      EXPECT_NE(r.log.find(" INCREASE MSTACK IN VREDCAV"), std::string::npos);
      // After an overflow the list is handed back at its old length, without the closing up that a
      // successful reduction does.
      EXPECT_EQ(r.list.size(), cav.size());
    }
  }
  EXPECT_EQ(seen6, 1);
}

// The reduction inside the insertion is the one of am_vredcav_stack_: the tetrahedra the insertion
// of one point replaces are those the standalone reduction leaves of the same grown cavity.
TEST(StackReduction, InsertionReducesAsTheStandaloneRoutine) {
  int shrunk = 0, compared = 0;
  for (int k = 0; k < 12; ++k) {
    // Equal arguments and an equal seed make two identical cubes. One goes through the real
    // insertion, the other through the same steps called one by one.
    LevelCube a(3, 0.5, 0.25, 0.5, 0.25, 71), b(3, 0.5, 0.25, 0.5, 0.25, 71);
    for (LevelCube* q : {&a, &b}) inssetqemax_(0, q->io, q->ro, 4.0 / kQualScale);
    // Steps of 17 spread the twelve points over the grid; the last offset, 188, is within the 216
    // candidates of this cube.
    const int ip = a.np0 + 1 + 17 * k;
    LevelCounts out;
    int status = -1;
    a.insert({ip}, out, status);
    ASSERT_EQ(status, kInsOk);
    // the same steps on b, then the standalone reduction
    CavMesh m = b.c->view();
    CavLists& cav = b.w.cav;
    Vec1<int> el(cav.elsup);
    int ig = 0, start = 0, host = 0, ierr = 0, iface = 0;
    // Finds a tetrahedron to start the walk from, going through the link of ip, which the fixture
    // set to mesh vertex 1.
    findvolgerm_(m.nelem, ip, b.l.link, b.l.base, b.tets(), ig, start);
    WalkMesh wm;
    wm.npoin = m.npoin, wm.nface = m.nface, wm.nelem = m.nelem;
    wm.coord = b.xyz(), wm.intmat = b.tets(), wm.esuel = b.vois(), wm.bface = m.tris(), wm.fsufa = m.fsu();
    WalkRandom rng(1);
    double wts[4];
    // The walk stamps lelem with values from this counter. Its final value has to return to
    // m.imark, or the next step would reuse stamps and take visited tetrahedra for its own.
    StampCounter sc(m.imark);
    am_search2_(1, b.xyz().col(ip), start, wm, Vec1<int>(m.lelem), sc, rng, host, wts, iface, ierr);
    m.imark = sc.value;
    ASSERT_EQ(ierr, 0);
    // The cavity starts as the host alone, in position 1, which is the position the reduction
    // protects further down.
    cav.nesup = 1;
    el[1] = host;
    inivolcav_(b.xyz(), b.tets(), b.vois(), Vec1<int>(m.lelem), m.imark, cav.mesup, cav.nesup, el, b.w.ipos, host,
               ip, 0, ierr);
    delselvo_(0, b.io, b.ro, m, ip, Vec1<const int>(nullptr), Vec1<const int>(nullptr), 1, cav, b.loc->cav, ierr);
    ASSERT_EQ(ierr, 0);
    const int n0 = cav.nesup;
    inssethtar2_(0, b.io, b.ro, -1.0);
    cav.nfsup = 0;
    inccavvol_(b.io, b.ro, ip, 0, m, cav, b.loc->cav, ierr);
    // A growth step that fails may have added entries already, so the length goes back to what it
    // was before the step. The next step follows the same rule.
    if (ierr > 0) cav.nesup = n0;
    const int n1 = cav.nesup;
    extcavremcst_(b.tets(), b.vois(), Vec1<int>(m.lelem), m.imark, Vec1<const int>(b.vmark.data()), cav.mesup,
                  cav.nesup, el, ierr);
    if (ierr > 0) cav.nesup = n1;
    const int grown = cav.nesup;
    std::vector<int> stack(std::size_t(cav.mesup) + 1), flags(std::size_t(cav.mesup) + 1);
    am_vredcav_stack_(0, b.io, b.ro, m, Vec1<const int>(nullptr), ip, -1.0, 1, cav.nesup, el, cav.mesup,
                      Vec1<int>(stack.data()), Vec1<int>(flags.data()), ierr);
    // A cavity that cannot be reduced must have stopped the insertion as well, so cube a has no
    // inserted point and no freed tetrahedron.
    if (ierr != 0 || cav.nesup == 0) {  // a failed reduction: the insertion failed too
      EXPECT_EQ(out.inserted, 0);
      EXPECT_EQ(a.l.nfree, 0);
      continue;
    }
    std::set<int> standalone(cav.elsup, cav.elsup + cav.nesup);
    // The insertion lists the tetrahedra it replaced as freed. Compared as sets, since the two
    // routes may order them differently.
    std::set<int> inserted(a.lfree.begin(), a.lfree.begin() + a.l.nfree);
    EXPECT_EQ(inserted, standalone) << "point " << ip;
    // Counts the cases in which the reduction really took something out; without one, the
    // comparison would say nothing about it.
    shrunk += cav.nesup < grown ? 1 : 0;
    ++compared;
  }
  EXPECT_GT(shrunk, 0);
  EXPECT_GT(compared, 6);
}

// ---- insertion ------------------------------------------------------------------------------------

// Selects with the generator's settings and inserts the selected points, level by level.
TEST(LevelInsertion, ThreeLevelsKeepTheMeshValid) {
  LevelCube q(2, 0.12, 0.2, 0.12, 0.06, 41);
  inssetnorempts_(0, q.io, q.ro, 1);  // no inserted vertex is swallowed by a later cavity
  LevelPick p(q, 5);
  int done = 0, levels = 0, inserted = 0;
  while (done == 0 && levels < 3) {
    int nsel = 0, ierr = 0;
    std::vector<int> sel;
    p.select(5, q.c->np, nsel, sel, done, ierr);
    ASSERT_EQ(ierr, 0);
    // select() leaves the list at its full capacity and insert() takes its length as the number of
    // points, so the unused tail must be cut off.
    sel.resize(std::size_t(nsel));
    LevelCounts out;
    int status = -1;
    const std::string log = q.insert(sel, out, status);
    EXPECT_EQ(status, kInsOk) << log;

    EXPECT_NE(log.find(" insvolpoin1 cycled through "), std::string::npos);
    EXPECT_EQ(out.inserted, out.total);
    q.expect_valid("level " + std::to_string(levels + 1));
    for (const int v : sel)
      if (q.base[std::size_t(v - 1)] > 0) {
        // A vertex that went in owns itself.
        EXPECT_EQ(q.own[std::size_t(v - 1)], v);
        EXPECT_TRUE(q.in_mesh(v)) << v;
      }
    inserted += out.inserted;
    // Adds the points that really went in, not nsel, because a selected point may be rejected by
    // the insertion.
    p.ninserted += out.inserted;
    ++levels;
  }
  EXPECT_EQ(levels, 3);
  EXPECT_GT(inserted, 3);
  // then every remaining candidate; the front of the last level is checked by delchkfro_
  LevelCounts out;
  int status = -1;
  std::vector<int> rest;
  // Takes in points that were not tried yet (0) and points refused earlier (negative).
  for (int v = q.np0 + 1; v <= q.c->np; ++v)
    if (q.base[std::size_t(v - 1)] <= 0) rest.push_back(v);
  const std::string log = q.insert(rest, out, status);
  EXPECT_EQ(status, kInsOk);
  q.expect_valid("all candidates");
  EXPECT_GT(out.inserted, int(rest.size()) / 2) << log;
}

// The same levels on an unstructured cube made by gmsh, down to the candidates' own metric.
TEST(LevelInsertion, UnstructuredCubeFromGmsh) {
  // The command's exit status shows whether gmsh can be run; without it the test is skipped, not
  // failed.
  if (std::system("command -v gmsh >/dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh is not installed";
  std::unique_ptr<cavfix::Cube> mesh;
  const double step = 0.15, margin = 0.07;
  {
    // The scratch directory is needed just while the files are made and read; the mesh is in
    // memory when the block ends.
    readers::InDir dir("multilev_gmsh");
    std::ofstream("box.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 2, 2, 2};\n"
                                "Mesh.CharacteristicLengthMax = 0.7;\nMesh.CharacteristicLengthMin = 0.5;\n";
    ASSERT_EQ(std::system("gmsh -3 box.geo -format mesh -o box.mesh >gmsh.log 2>&1"), 0);
    const readers::Kwd ver = readers::read_kwd("box.mesh", GmfVertices);
    const readers::Kwd tet = readers::read_kwd("box.mesh", GmfTetrahedra);
    const readers::Kwd tri = readers::read_kwd("box.mesh", GmfTriangles);
    ASSERT_GT(tet.count, 20);
    std::vector<cavfix::FixPoint> pts;
    for (const auto& r : ver.reals) {
      // Counts the sides of the box a vertex lies on and sums their outward directions: 0 inside,
      // 1 on a face, 2 on an edge, 3 at a corner.
      int on = 0;
      double nrm[3] = {0, 0, 0};
      for (int a = 0; a < 3; ++a) {
        if (std::abs(r[std::size_t(a)]) < 1e-9) on += 1, nrm[a] = -1;
        if (std::abs(r[std::size_t(a)] - 2.0) < 1e-9) on += 1, nrm[a] = 1;
      }
      // Turns that count into the point type: inside -1, face 2, edge 1, corner 0. A vertex at (0,
      // 0, 1) lies on two sides and gets type 1.
      const int type = on == 0 ? -1 : on == 1 ? 2 : on == 2 ? 1 : 0;
      pts.push_back({r[0], r[1], r[2], type, nrm[0], nrm[1], nrm[2]});
    }
    std::vector<std::array<int, 4>> tets, tris;
    for (const auto& iv : tet.ints) {
      std::array<int, 4> t{int(iv[0]), int(iv[1]), int(iv[2]), int(iv[3])};
      const cavfix::FixPoint *p0 = &pts[std::size_t(t[0] - 1)], *p1 = &pts[std::size_t(t[1] - 1)],
                             *p2 = &pts[std::size_t(t[2] - 1)], *p3 = &pts[std::size_t(t[3] - 1)];
      const double a[3] = {p0->x, p0->y, p0->z}, b[3] = {p1->x, p1->y, p1->z}, cc[3] = {p2->x, p2->y, p2->z},
                   d[3] = {p3->x, p3->y, p3->z};
      // The fixture needs positive tetrahedra, and exchanging the last two vertices reverses the
      // orientation without changing the element.
      if (det6(a, b, cc, d) < 0) std::swap(t[2], t[3]);
      tets.push_back(t);
    }
    for (const auto& iv : tri.ints) tris.push_back({int(iv[0]), int(iv[1]), int(iv[2]), int(iv[3])});
    // Uses the same step and margin as the LevelCube below, so the element capacity matches the
    // number of candidates that will be added.
    const int ncand = LevelCube::room(2, step, margin);
    mesh = cavfix::make_mesh(pts, tets, tris, 60 * ncand + 2000);
  }
  LevelCube q(std::move(mesh), 2, 0.15, 0.0, step, margin, 83);
  inssetnorempts_(0, q.io, q.ro, 1);
  LevelPick p(q, 5);
  int done = 0, levels = 0;
  // The bound of 12 ends the loop should the selection not finish; the check on done afterwards
  // then reports it.
  while (done == 0 && levels < 12) {
    int nsel = 0, ierr = 0;
    std::vector<int> sel;
    p.select(5, q.c->np, nsel, sel, done, ierr);
    ASSERT_EQ(ierr, 0);
    sel.resize(std::size_t(nsel));
    LevelCounts out;
    int status = -1;
    q.insert(sel, out, status);
    EXPECT_EQ(status, kInsOk);
    q.expect_valid("gmsh level " + std::to_string(++levels));
    for (const int v : sel)
      if (q.base[std::size_t(v - 1)] > 0) {
        EXPECT_EQ(q.own[std::size_t(v - 1)], v);
      }
    p.ninserted += out.inserted;
  }
  EXPECT_EQ(done, 1);
  EXPECT_GE(levels, 3);
  EXPECT_GT(p.ninserted, (q.c->np - q.np0) / 2);
}

TEST(LevelInsertion, EmptyListsDomainsAndCompaction) {
  LevelCube q(3, 0.5, 0.2, 0.5, 0.25, 43, 40);
  LevelCounts out;
  int status = -1;
  std::string log = q.insert({}, out, status);
  EXPECT_EQ(status, kInsOk);
  // No points is a valid request: the status is good and the summary is still printed, with 0
  // points visited.
  EXPECT_EQ(int_after(log, " insvolpoin1 cycled through "), 0) << log;
  EXPECT_NE(log.find(" tot tracked t "), std::string::npos);
  // domain 1 closed: nothing inserted, nothing counted
  q.domflag[0] = 0;
  const std::vector<int> some{q.np0 + 1, q.np0 + 20, q.np0 + 40};
  log = q.insert(some, out, status);
  EXPECT_EQ(status, kInsOk);
  EXPECT_EQ(out.inserted, 0);
  EXPECT_EQ(out.failed, 0);
  // A point whose host lies in a closed domain is passed over and not failed, so no stage of the
  // failure table may have been counted.
  EXPECT_EQ(std::count(q.failtab.begin(), q.failtab.end(), 0), kFailTab);
  q.domflag[0] = 1;
  // a point near the boundary in the metric: rejected for good, counted at its stage
  log = q.insert({q.np0 + 1}, out, status, 0.7);
  EXPECT_EQ(status, kInsOk);
  EXPECT_EQ(out.inserted, 0);
  // The point is about 0.25 from the nearest sides, at most 0.3 with the jitter. At h = 0.5 that
  // measures 0.5 to 0.6, under the bound 0.7 passed here, and base -1 records the refusal.
  EXPECT_EQ(q.base[std::size_t(q.np0)], -1);
  EXPECT_EQ(q.failtab[std::size_t(kFailFilter - 1)], 1);
  // Lifts the refusal, so that the run over the full list below can try this point again.
  q.base[std::size_t(q.np0)] = 0;
  // a freed list of 40 entries: the insertion compacts and goes on
  const int ne0 = q.c->ne;
  log = q.insert(q.candidates(), out, status);
  EXPECT_EQ(status, kInsOk);
  EXPECT_GE(count_of(log, " inserted "), 1) << log;
  EXPECT_GT(out.inserted, 20);
  EXPECT_GT(q.c->ne, ne0);
  q.expect_valid("after compactions");
}

TEST(LevelInsertion, DebugMeshesOfTheCavity) {
  // At debug level 1 each visited point's grown cavity is written as "cavity00.meshb", and the
  // cavity a failed reduction sets back to the host as "cavity1.meshb": positive tetrahedra, the
  // point as one more corner at its place, joined to its vertex number.
  readers::InDir dir("level_debug_meshes");
  // An element count of 0 accepts any number of tetrahedra from one up. The assertions leave the
  // lambda, not the test, when one fails.
  auto check = [](const std::string& name, int ip, const std::array<double, 3>& x, std::size_t ntets) {
    const valid::Mesh f = valid::read(name);
    ASSERT_TRUE(f.opened) << name;
    const auto& tets = f.cells.at(4);
    if (ntets > 0) {
      EXPECT_EQ(tets.size(), ntets) << name;
    }
    EXPECT_GE(tets.size(), 1u) << name;
    for (const auto& t : tets)
      EXPECT_GT(valid::det6(f.X(t[0]), f.X(t[1]), f.X(t[2]), f.X(t[3])), 0.0) << name;
    const valid::P3& last = f.xyz.back();
    for (int q = 0; q < 3; ++q) EXPECT_DOUBLE_EQ(last[std::size_t(q)], x[std::size_t(q)]) << name;
    ASSERT_EQ(f.edges.size(), 1u) << name;
    // The one edge ties the number of the point in the running mesh to its position in the file,
    // where vertices are renumbered.
    EXPECT_EQ(f.edges[0][0], ip) << name;
    EXPECT_EQ(f.edges[0][1], int(f.xyz.size())) << name;
  };
  LevelCube q(2, 0.5, 0.2, 0.5, 0.25, 47);
  const int ip = q.np0 + 1;
  const std::array<double, 3> x = {q.c->coord[3 * std::size_t(ip - 1)], q.c->coord[3 * std::size_t(ip - 1) + 1],
                                   q.c->coord[3 * std::size_t(ip - 1) + 2]};
  LevelCounts out;
  int status = -1;
  // no height is good enough: the reduction must take the host itself and fails
  inssetremhtar_(0, q.io, q.ro, 1e30);
  std::string log = q.insert({ip}, out, status, -1.0, 1);
  EXPECT_EQ(status, kInsOk) << log;
  EXPECT_EQ(out.inserted, 0) << log;
  // The grown cavity is written before the reduction, so it is present though the insertion fails;
  // how many tetrahedra it holds is left open.
  check("cavity00.meshb", ip, x, 0);
  check("cavity1.meshb", ip, x, 1);
  // without the bound the point goes in, its cavity written before the reduction
  std::remove("cavity00.meshb");
  // Both files go before the second run, so that the missing cavity1.meshb at the end proves that
  // no failed reduction wrote it.
  std::remove("cavity1.meshb");
  inssetremhtar_(0, q.io, q.ro, -1.0);
  log = q.insert({ip}, out, status, -1.0, 1);
  EXPECT_EQ(status, kInsOk) << log;
  EXPECT_EQ(out.inserted, 1) << log;
  check("cavity00.meshb", ip, x, 0);
  EXPECT_FALSE(std::filesystem::exists("cavity1.meshb"));
  q.expect_valid("after the debug insertion");
}

// A tetrahedron split at its centre ip, with one tetrahedron outside its face (b, c, d) of apex e.
struct DelFix {
  std::vector<double> coord, met;
  std::vector<int> intmat, esuel, base;
  int ne = 0;
  // Makes a tetrahedron positive by exchanging its last two vertices; it reads coord, which must
  // be filled first.
  void orient(std::array<int, 4>& t) {
    if (det6(&coord[3 * std::size_t(t[0] - 1)], &coord[3 * std::size_t(t[1] - 1)], &coord[3 * std::size_t(t[2] - 1)],
             &coord[3 * std::size_t(t[3] - 1)]) < 0)
      std::swap(t[2], t[3]);
  }
  explicit DelFix(double apex) {
    // Vertices 1 to 4 form the unit corner tetrahedron, 5 is its centroid and 6 lies on the
    // diagonal at (apex, apex, apex).
    coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.25, 0.25, 0.25, apex, apex, apex};
    met.assign(36, 0.0);
    for (int v = 0; v < 6; ++v) iso_metric(&met[6 * std::size_t(v)], 1.0);
    // The first four join vertex 5 to the faces of the big tetrahedron; the fifth lies beyond face
    // 2, 3, 4 and has vertex 6 as its apex.
    std::vector<std::array<int, 4>> tets = {{5, 2, 3, 4}, {1, 5, 3, 4}, {1, 2, 5, 4}, {1, 2, 3, 5}, {2, 3, 4, 6}};
    for (auto& t : tets) orient(t);
    ne = int(tets.size());
    for (auto& t : tets) intmat.insert(intmat.end(), t.begin(), t.end());
    esuel.assign(intmat.size(), 0);
    for (int a = 0; a < ne; ++a)
      for (int k = 0; k < 4; ++k)
        for (int b = 0; b < ne; ++b) {
          if (b == a) continue;
          int shared = 0;
          for (int q = 0; q < 4; ++q)
            if (q != k && std::count(&intmat[4 * std::size_t(b)], &intmat[4 * std::size_t(b)] + 4,
                                     intmat[4 * std::size_t(a) + std::size_t(q)]) == 1)
              ++shared;
          // Tetrahedron b holds the three vertices of a other than the one in slot k, so it is the
          // neighbour across the face opposite that vertex.
          if (shared == 3) esuel[4 * std::size_t(a) + std::size_t(k)] = b + 1;
        }
    base.assign(6, 0);
    // Vertex 5 alone counts as inserted, and it is also the single entry of the front checked
    // below.
    base[4] = 1;
  }
  std::string check(int& nfail, int& ierr, int& frontval) {
    std::vector<int> stamp(8, 0), ball(16), ipos(16);
    StampCounter sc(0);
    int front = 5;
    std::string log = capture::output_of([&] {
      delchkfro_(Cols<const int>(intmat.data(), 4), Cols<const double>(coord.data(), 3),
                 Cols<const int>(esuel.data(), 4), Vec1<const int>(base.data()), Cols<const double>(met.data(), 6),
                 Vec1<int>(stamp.data()), sc, 1, Vec1<int>(&front), 16, Vec1<int>(ball.data()),
                 Vec1<int>(ipos.data()), nfail, ierr);
    });
    // The check overwrites the front entry: it comes back as 0 when the point passes and 1 when it
    // fails.
    frontval = front;
    return log;
  }
};

TEST(LevelInsertion, DelaunayCheckOfTheFront) {
  int nfail = -1, ierr = -1, front = -1;
  // The sphere through vertices 5, 2, 3, 4 has its centre at 1.625 on each axis and cuts the
  // diagonal at 0.25 and 3. An apex at 5 is therefore outside, so the cavity was complete.
  DelFix far(5.0);
  std::string log = far.check(nfail, ierr, front);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nfail, 0);
  EXPECT_EQ(front, 0);
  EXPECT_EQ(log.find("should have added iele2"), std::string::npos) << log;
  EXPECT_NE(log.find("nesup"), std::string::npos);
  // 0.4 lies between 0.25 and 3, inside that sphere, so the fifth tetrahedron should have been in
  // the cavity of vertex 5.
  DelFix near(0.4);
  log = near.check(nfail, ierr, front);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nfail, 1);
  EXPECT_EQ(front, 1);
  EXPECT_EQ(int_after(log, " should have added iele2"), 5) << log;
}

TEST(LevelInsertion, ShortEdgeRemoval) {
  // the metric in which a unit edge measures 0.7 exactly
  double lam = 0.49;
  const double e[3] = {1, 0, 0}, o[3] = {0, 0, 0};
  // 0.49 is the square of 0.7 on paper, but the computed length may miss 0.7 by a rounding. The
  // loop moves lam to the next representable number, up or down, until the length matches exactly.
  for (int it = 0; it < 200; ++it) {
    double m[6];
    iso_metric(m, lam);
    const double len = getlenedg3_(o, m, e, m, 1);
    if (len == 0.7) break;
    lam = len < 0.7 ? std::nextafter(lam, 1.0) : std::nextafter(lam, 0.0);
  }
  struct Case {
    double shake;
    double lam;
    bool exact;
  };
  // In the first case the shortest edges are grid edges that measure exactly 0.7, so none may be
  // removed; in the second, shaken unit edges fall on both sides of the bound.
  for (const Case cs : {Case{0.0, lam, true}, Case{0.2, 1.0, false}}) {
    LevelCube q(4, 1.0, cs.shake, 10.0, 0.5, 51);
    // Drops the candidate of the fixture, leaving a pure mesh. The metrics are then replaced,
    // which is why remeasure() has to follow.
    q.c->np = q.np0;
    for (int v = 1; v <= q.np0; ++v) iso_metric(&q.c->met[6 * std::size_t(v - 1)], cs.lam);
    q.remeasure();
    std::fill(q.c->helem.begin(), q.c->helem.end(), 0.0);
    // Vertices with a boundary record are stamped, and the loop below passes over them, so
    // removals are tried for interior vertices.
    for (int v = 1; v <= q.np0; ++v) q.vmark[std::size_t(v - 1)] = q.c->lpoib[std::size_t(v - 1)] > 0 ? 1 : 0;
    int removed = 0;
    for (int v = 1; v <= q.np0; ++v) {
      if (q.vmark[std::size_t(v - 1)] != 0 || q.base[std::size_t(v - 1)] <= 0) continue;
      // the shortest edge at v now
      double shortest = 1e30;
      // Measured afresh for each vertex, because earlier removals have changed the edges around
      // it.
      for (int t = 1; t <= q.c->ne; ++t)
        if (q.tets()(1, t) > 0 && findintmatpos_(q.tets().col(t), v) != 0)
          for (int j = 1; j <= 4; ++j) {
            const int u = q.tets()(j, t);
            if (u != v) shortest = std::min(shortest, getlenedg3_(q.xyz().col(u), q.met().col(u), q.xyz().col(v),
                                                                  q.met().col(v), 1));
          }
      // One real vertex between two impossible ones, beyond np and negative. Both must be reported
      // and skipped without upsetting the valid entry.
      std::vector<int> one{v, q.c->np + 5, -3};
      LevelRemCounts out;
      int status = -1;
      CavMesh m = q.c->view();
      const std::string log = capture::output_of([&] {
        remvolpoinq0_(2, m, q.io, q.ro, q.l, q.w, -1.0, 3, Vec1<int>(one.data()), out, status);
      });
      q.c->sync(m);
      EXPECT_EQ(status, kInsOk);
      EXPECT_EQ(count_of(log, "!!!! iprem out of bounds"), 2);
      if (shortest >= 0.7) {
        EXPECT_EQ(out.removed, 0);
        // A vertex kept because its edges are long enough is handed back with its sign reversed.
        EXPECT_EQ(one[0], -v);
        EXPECT_TRUE(q.in_mesh(v));
      } else {
        // With a short edge the entry keeps its sign even when the removal fails, so success is
        // read from out.removed.
        EXPECT_EQ(one[0], v);
      }
      if (out.removed == 1) {
        EXPECT_FALSE(q.in_mesh(v));
        // The base returns to 0, the same value as for a candidate that has not been inserted.
        EXPECT_EQ(q.base[std::size_t(v - 1)], 0);
      }
      removed += out.removed;
    }
    if (cs.exact) {
      EXPECT_EQ(removed, 0);
    } else {
      EXPECT_GT(removed, 0);
    }
    q.expect_valid(cs.exact ? "exact 0.7" : "shaken");
  }
}

// ---- diagnostics ----------------------------------------------------------------------------------

std::vector<std::vector<double>> read_metric(const std::string& name) {
  const readers::Kwd k = readers::read_kwd(name, GmfSolAtVertices);
  std::vector<std::vector<double>> out;
  if (!k.present()) return out;
  // The file holds the lower triangle row by row, xx, xy, yy, xz, yz, zz, so the third and fourth
  // values change places.
  for (const auto& r : k.reals) out.push_back({r[0], r[1], r[3], r[2], r[4], r[5]});  // file order to ours
  return out;
}

TEST(LevelDiagnostics, StretchedMetrics) {
  const double h = 0.2;
  std::vector<double> met(6 * 5);
  for (int v = 0; v < 5; ++v) iso_metric(&met[6 * std::size_t(v)], 1.0 / (h * h));
  const std::vector<double> before = met;
  const std::string log = capture::output_of([&] { EXPECT_EQ(anisofy_(5, met.data()), 0); });
  // Compared byte for byte: the input metric must not be touched while the stretched copies are
  // written.
  EXPECT_EQ(std::memcmp(before.data(), met.data(), met.size() * sizeof(double)), 0);
  for (int k = 2; k <= 10; ++k)
    for (const bool fine : {true, false}) {
      const std::string name = fine ? "met1." + std::to_string(k) + ".solb" : "met" + std::to_string(k) + ".solb";
      const auto rows = read_metric(name);
      ASSERT_EQ(rows.size(), 5u) << name;
      for (const auto& r : rows) {
        double val[3], vec[9];
        eigen3_(r.data(), val, vec);
        // One of the three sizes is changed and two stay at h. For k = 4 the fine file has size
        // 0.05, eigenvalue 400 and so the last; the coarse one has 0.8, eigenvalue 1.5625 and so
        // the first.
        const double scaled = fine ? h / k : h * k;  // sizes in increasing eigenvalue order
        const double s0 = 1.0 / std::sqrt(val[0]), s2 = 1.0 / std::sqrt(val[2]);
        if (fine) {
          EXPECT_NEAR(1.0 / std::sqrt(val[2]), scaled, 1e-9) << name;
          EXPECT_NEAR(s0, h, 1e-9) << name;
          EXPECT_NEAR(1.0 / std::sqrt(val[1]), h, 1e-9) << name;
        } else {
          EXPECT_NEAR(s0, scaled, 1e-9) << name;
          EXPECT_NEAR(s2, h, 1e-9) << name;
          EXPECT_NEAR(1.0 / std::sqrt(val[1]), h, 1e-9) << name;
        }
      }
    }
  // no vertex: the 18 files are still written, empty
  for (const char* f : {"met1.2.solb", "met10.solb"}) std::filesystem::remove(f);
  capture::output_of([&] { EXPECT_EQ(anisofy_(0, met.data()), 0); });
  for (const char* f : {"met1.2.solb", "met5.solb", "met10.solb"}) {
    // An empty solution must leave a file behind, and read_metric() alone could not tell that from
    // a missing one.
    EXPECT_TRUE(std::filesystem::exists(f)) << f;
    EXPECT_TRUE(read_metric(f).empty()) << f;
  }
}

TEST(LevelDiagnostics, OctantDistances) {
  // a filter of random anisotropic points
  const int np = 300, mocta = 4000;
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> u(0.0, 1.0), s(0.02, 0.2);
  std::vector<double> coord, met, val(3 * np), vec(9 * np);
  std::vector<int> aniso(np, 1);
  for (int p = 0; p < np; ++p) {
    for (int a = 0; a < 3; ++a) coord.push_back(u(rng));
    const double hx = s(rng), hy = s(rng), hz = s(rng);
    // Diagonal metrics with a different size on each axis, between 0.02 and 0.2, so the points
    // stand for ellipsoids along the axes.
    const double m[6] = {1 / (hx * hx), 0.0, 0.0, 1 / (hy * hy), 0.0, 1 / (hz * hz)};
    met.insert(met.end(), m, m + 6);
    eigen3_(m, &val[3 * std::size_t(p)], &vec[9 * std::size_t(p)]);
  }
  std::vector<int> locta(11 * mocta), anisoct(9 * mocta), list(mocta), stamps(mocta, 0);
  std::vector<double> box(6 * mocta), eq(kLdEqMet * mocta);
  int nocta = 0, ierr = 0;
  const double root[6] = {0, 1, 0, 1, 0, 1};
  emptypoifilter_(3, 11, 6, mocta, nocta, locta.data(), box.data(), root, ierr);
  for (int p = 1; p <= np && ierr == 0; ++p) {
    int irebuild = 0;
    inspoifileqmet_(3, 11, 6, mocta, nocta, 0, p, coord.data(), val.data(), vec.data(), locta.data(), box.data(),
                    eq.data(), aniso.data(), anisoct.data(), 1, 1, 1, ierr, irebuild);
  }
  ASSERT_EQ(ierr, 0);
  // A root with its eight children makes nine octants; more than that means that at least one
  // child was split too.
  ASSERT_GT(nocta, 9);
  auto run = [&](int ip, int& oct) {
    return capture::output_of([&] {
      diagdistoct_(11, 6, locta.data(), box.data(), eq.data(), coord.data(), met.data(), mocta, list.data(),
                   stamps.data(), 7, ip, oct);
    });
  };
  const std::string beware = "BEWARE ELLIPSES HAVE BEEN WRONGLY COMPUTED -------------------------------";
  for (const int ip : {1, 50, 299}) {
    // Starts at the root, and the diagnosis must leave that number alone.
    int oct = 1;
    const std::string log = run(ip, oct);
    EXPECT_EQ(oct, 1);
    EXPECT_EQ(log.find(beware), std::string::npos) << ip;
    EXPECT_NE(log.find("Checking octant "), std::string::npos);
    EXPECT_NE(log.find("Equivalent distance: "), std::string::npos);
  }
  // a leaf away from ip 1 whose equivalent metric is made a hundred times larger
  const Cols<int> oc(locta.data(), 11);
  const int leaf1 = ioctapoi_(11, 6, nocta, &coord[0], locta.data(), box.data());
  int far = 0;
  // Looks for an octant with points in it, other than the one that holds point 1 and more than 0.5
  // away from it in that point's metric.
  for (int o = 2; o <= nocta && far == 0; ++o)
    if (oc(11, o) > 0 && o != leaf1 && distprect_(0, 6, box.data(), eq.data(), o, &coord[0], &met[0], 1) > 0.5) far = o;
  ASSERT_GT(far, 0);
  for (int k = 0; k < 9; ++k) eq[kLdEqMet * std::size_t(far - 1) + std::size_t(k)] *= 1e8;
  int oct = far;
  EXPECT_NE(run(1, oct).find(beware), std::string::npos);
  // an empty leaf checks the leaves of its parent
  int empty = 0;
  // Row 11 of the octant table is 0 for an octant without points.
  for (int o = 2; o <= nocta && empty == 0; ++o)
    if (oc(11, o) == 0) empty = o;
  ASSERT_GT(empty, 0);
  oct = empty;
  const std::string log = run(1, oct);
  // Row 10 holds the parent, and the argument is moved there, so the caller sees which octant was
  // checked in its place.
  EXPECT_EQ(oct, oc(10, empty));
  EXPECT_NE(log.find("Checking octant "), std::string::npos);
}

// ---- bad input ------------------------------------------------------------------------------------

TEST(LevelBadInput, RefusedWithAStatus) {
  // the filter strategies outside 1, 4, 5, 6
  for (const int istrad : {0, 2, 3, 7, -1}) {
    LevelCube q(1, 0.5, 0.0, 10.0, 0.3, 1);
    // The pick is built with a valid strategy, so the filter is sound and the bad value reaches
    // the selection alone.
    LevelPick p(q, 5);
    // nsel starts at -1 so that the 0 expected below shows that the refused call did set it.
    int nsel = -1, done = -1, ierr = 0;
    std::vector<int> sel;
    const std::string log = p.select(istrad, 10, nsel, sel, done, ierr);
    EXPECT_GT(ierr, 0) << istrad;
    EXPECT_EQ(nsel, 0);
    EXPECT_NE(log.find("  ## ERROR: ENMETFIL: INVALID FILTER STRATEGY "), std::string::npos) << log;
  }
  {  // an equivalent-metric work too small for the filter: a line and a code, nothing selected
    LevelCube q(1, 0.5, 0.0, 10.0, 0.3, 1);
    LevelPick p(q, 5);
    // Half of the 2 * mocta entries the fixture allocates. The array itself keeps its length; just
    // the stated size is too small.
    p.f.lwork = p.f.mocta;
    int nsel = -1, done = -1, ierr = 0;
    std::vector<int> sel;
    const std::string log = p.select(5, 10, nsel, sel, done, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(nsel, 0);
    EXPECT_NE(log.find("  ## ERROR: ENMETFIL: INCREASE THE EQUIVALENT-METRIC WORK "), std::string::npos) << log;
  }
  LevelCube q(3, 0.5, 0.2, 0.5, 0.25, 61);
  LevelCounts out;
  int status = 0;
  struct Case {
    std::vector<int> list;
    int lwork;
    int status;
    const char* line;
  };
  const int np = q.c->np;
  // A zero in the list gives one status and a number beyond np another; a positive lwork replaces
  // the stated work size for that case, while 0 leaves it alone.
  const Case cases[] = {
      {{q.np0 + 1, 0}, 0, kInsListRejected, " insvolpoin1 cycled through "},
      {{q.np0 + 1, np + 1}, 0, kInsInconsistent, "GRAVE ERROR, INV VERTEX IN FRONT"},
      {{q.np0 + 2}, 100, kInsInconsistent, "bricolage, work insufficient:"},
  };
  for (const Case& c : cases) {
    const int lw = q.w.lwork;
    if (c.lwork > 0) q.w.lwork = c.lwork;
    const std::string log = q.insert(c.list, out, status);
    // Put back before the checks, so that a failed expectation cannot leave the short work size to
    // the next case.
    q.w.lwork = lw;
    EXPECT_EQ(status, c.status) << log;
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_NE(log.find(" tot tracked t "), std::string::npos);
    // After each refusal the mesh has to be whole, since the later cases go on with the same cube.
    q.expect_valid(c.line);
  }
  // a stamp beyond the counter makes the stack inconsistent: "err 1" and a status, no stop
  {
    const double remhtar0 = insgetremhtar_(0, q.io, q.ro);
    inssetremhtar_(0, q.io, q.ro, 1e10);  // every new tetrahedron fails
    int host = 1, outside = 0;
    std::vector<int> cav;
    // Searches for a cavity of five whose last tetrahedron has at least two neighbours outside the
    // list, and remembers the first of them.
    for (; host <= q.c->ne && outside == 0; ++host) {
      cav = region(q, host, 5);
      const std::set<int> in(cav.begin(), cav.end());
      std::vector<int> out2;
      for (int k = 1; k <= 4; ++k) {
        const int e = q.vois()(k, cav.back());
        if (e > 0 && in.count(e) == 0) out2.push_back(e);
      }
      if (out2.size() >= 2) outside = out2[0];
    }
    ASSERT_GT(outside, 0);
    // Five tetrahedra use six stamps, so 1000 above the counter is a value this reduction cannot
    // have given out. Both the stamp and the height bound are reset below, before the mesh is
    // checked.
    q.c->lelem[std::size_t(outside - 1)] = q.c->imark + 1000;
    const Reduced r = reduce(q, q.np0 + 3, cav, 0);
    q.c->lelem[std::size_t(outside - 1)] = 0;
    inssetremhtar_(0, q.io, q.ro, remhtar0);
    EXPECT_EQ(r.ierr, 2) << r.log;
    EXPECT_NE(r.log.find(" err 1"), std::string::npos) << r.log;
    q.expect_valid("after an inconsistent stack");
  }
  // files that cannot be written: their warning with the name, the other files still written
  std::filesystem::remove("met1.3.solb");
  // A directory under the name of the file makes its creation fail whatever the user's permissions
  // are.
  std::filesystem::create_directory("met1.3.solb");
  std::vector<double> met(6);
  iso_metric(met.data(), 4.0);
  int nfail = 0;
  const std::string log = capture::output_of([&] { nfail = anisofy_(1, met.data()); });
  std::filesystem::remove("met1.3.solb");
  EXPECT_EQ(nfail, 1);
  EXPECT_NE(log.find("  ## ERROR: CANNOT CREATE FILE "), std::string::npos) << log;
  EXPECT_NE(log.find("met1.3.solb"), std::string::npos);
  // The file after the blocked one is complete, so one failure is counted and the loop over the
  // files goes on.
  EXPECT_EQ(read_metric("met1.4.solb").size(), 1u);
}

}  // namespace
