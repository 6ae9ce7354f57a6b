// Localisation of the boundary on the CAD model: on a box and a cylinder written by the test, every
// surface point finds its face and (u,v), every line point its edge and t (closed circles whole),
// points moved off the model find their foot; the propagation takes a neighbour's guess only when it
// is clearly better; references the model does not have are skipped; the edge samples, the point
// filter of a face and the sorting orders.
#include "cad/vardoa_updatecad.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_cadtes.hpp"
#include "fixtures/capture.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/vardoa_msh.hpp"

#ifdef VARDO_HAS_OCCT
#include "fixtures/cadmodels.hpp"
#include "tests/cad/cadmesh_fixture.hpp"

namespace {

using cadmesh::gap;

// The three localisation arrays of a record and the log of one call.
struct Located {
  std::vector<int32_t> ids, failed;
  std::vector<double> dist2;
  int32_t ierr = -1;
  std::string out;
  // A negative n stands for the record's own count. The arrays get at least one entry, so the
  // pointers handed over stay valid for a record with no boundary point. The fillers 77 and -1
  // show an entry the call did not write, since a squared distance cannot be negative.
  explicit Located(msh& m, int n = -1) {
    const int32_t nb = n >= 0 ? n : m.nbpoi;
    ids.assign(std::size_t(std::max(m.nbpoi, 1)), 77);
    failed.assign(ids.size(), 77);
    dist2.assign(ids.size(), -1.0);
    // The record goes in by address because the call also writes the parameters it finds into
    // bconr; on_model reads them back from there.
    out = capture::output_of([&] { vardoa_updatecad_(&m, nb, ids.data(), failed.data(), dist2.data(), ierr); });
  }
};

// The model's point at the parameters a boundary point was given.
std::vector<double> on_model(cadmesh::Linked& c, int k, int id) {
  // Callers must leave out points of type 0: whatever is not of type 2 is evaluated as a line
  // point, with row 1 of bconr as its t. The error flag starts at 1, so an evaluation that never
  // sets it fails the check.
  double xyz[3] = {0, 0, 0};
  int32_t ierr = 1;
  if (c.type(k) == 2) {
    double uvn[5] = {c.bconr()(1, k), c.bconr()(2, k), 0, 0, 0};
    cad_evalsurf_(&c.m, id, uvn, xyz, ierr);
  } else {
    cad_evalline_(&c.m, id, c.bconr()(1, k), xyz, ierr);
  }
  EXPECT_EQ(ierr, 0) << k;
  return {xyz[0], xyz[1], xyz[2]};
}

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// The boundary point of the vertex nearest to p.
int point_near(cadmesh::Linked& c, double x, double y, double z) {
  const double p[3] = {x, y, z};
  int best = 0;
  // The result is an index into the boundary points, counted from 1, and not a vertex number;
  // bconi row 1 leads from one to the other. The strict comparison keeps the lowest index when
  // several are equally near, and 0 comes back for a record without boundary points.
  for (int k = 1; k <= c.m.nbpoi; ++k)
    if (best == 0 || gap(c.x(c.bconi()(1, k)), p) < gap(c.x(c.bconi()(1, best)), p)) best = k;
  return best;
}

}  // namespace

TEST(UpdateCad, BoxPointsFindTheirFacesAndEdgesAndMovedPointsTheirFeet) {
  const auto linked = cadmesh::linked_box("upd_box.brep", 2, 1.0, 2.0, 3.0);
  cadmesh::Linked& c = *linked;
  ASSERT_NE(c.m.cad.model, nullptr);
  // A point of the side x = 0 pushed off it, and a point of the edge y = z = 0 pushed off that.
  const int face = point_near(c, 0.0, 1.0, 1.5), line = point_near(c, 0.5, 0.0, 0.0);
  // The feet and distances expected below hold only for a point inside a face and one inside an
  // edge, so the types are checked before anything is moved.
  ASSERT_EQ(c.type(face), 2);
  ASSERT_EQ(c.type(line), 1);
  // The first point is 0.05 outside x = 0, giving a squared distance of 0.0025. The second is off
  // its edge by 0.03 in y and 0.02 in z: 0.0009 + 0.0004 = 0.0013. The shifts along the face and
  // the edge must survive in the feet.
  const double fx[3] = {-0.05, 1.02, 1.48}, lx[3] = {0.52, 0.03, -0.02};
  for (int i = 0; i < 3; ++i) c.x(c.bconi()(1, face))[i] = fx[i], c.x(c.bconi()(1, line))[i] = lx[i];

  Located r(c.m);
  ASSERT_EQ(r.ierr, 0) << r.out;
  EXPECT_NE(r.out.find("  vardoa_updatecad : number of patches  : 6 \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  vardoa_updatecad : number of references            6  (with surface points)\n"),
            std::string::npos) << r.out;
  EXPECT_EQ(count(r.out, "  vardoa_updatecad : surface "), 6) << r.out;
  EXPECT_EQ(count(r.out, "  vardoa_updatecad : line    "), 12) << r.out;
  int lines = 0;
  for (int k = 1; k <= c.m.nbpoi; ++k) {
    const int t = c.type(k);
    // on_model would take a point of type 0 for a line point.
    if (t == 0) continue;
    EXPECT_EQ(r.failed[std::size_t(k - 1)], 0) << k;
    const int id = r.ids[std::size_t(k - 1)];
    EXPECT_EQ(id, c.bconi()(5, k)) << k;
    lines += t == 1 ? 1 : 0;
    const std::vector<double> p = on_model(c, k, id);
    const double* x = c.x(c.bconi()(1, k));
    if (k == face) {
      const double foot[3] = {0.0, 1.02, 1.48};
      EXPECT_LT(gap(p.data(), foot), 1e-9);
      EXPECT_NEAR(r.dist2[std::size_t(k - 1)], 0.0025, 1e-9);
    } else if (k == line) {
      const double foot[3] = {0.52, 0.0, 0.0};
      EXPECT_LT(gap(p.data(), foot), 1e-9);
      EXPECT_NEAR(r.dist2[std::size_t(k - 1)], 0.0013, 1e-9);
    } else {
      EXPECT_LT(gap(p.data(), x), 1e-9) << k;
      // The bound is the square of the 1e-9 allowed on the gap, as dist2 holds squared distances.
      EXPECT_LT(r.dist2[std::size_t(k - 1)], 1e-18) << k;
    }
  }
  // Without line points the loop above would pass while testing faces alone.
  EXPECT_GT(lines, 0);
  // The debug files are written only at the debug verbosity.
  EXPECT_FALSE(std::ifstream("proj-cad.meshb").good());
}

TEST(UpdateCad, CylinderCirclesAreMatchedWholeAndInnerPointsComeOntoTheSide) {
  ASSERT_TRUE(cadmodels::cylinder("upd_cyl.step", 1.0, 2.0));
  cadmesh::Points pts;
  cadmesh::Triangles tris;
  cadmesh::cylinder_mesh(16, 4, 1.0, 2.0, pts, tris);
  for (const bool unknown_top : {false, true}) {
    // The record is built anew in each pass, because the moved point and the changed references
    // would otherwise carry over.
    cadmesh::Linked c("upd_cyl.step", pts, tris);
    ASSERT_NE(c.m.cad.model, nullptr);
    const int side = point_near(c, 0.0, 1.0, 1.0);
    ASSERT_EQ(c.type(side), 2);
    double* xs = c.x(c.bconi()(1, side));
    // Scaling x and y by 0.9 brings the point from radius 1 to 0.9 at the same height, so its foot
    // is (0, 1, 1) again and its squared distance 0.1 * 0.1 = 0.01.
    xs[0] *= 0.9, xs[1] *= 0.9;
    // The top circle's reference made unknown to the model: none of its points is matched.
    if (unknown_top) {
      int n = 0;
      int* rows = vardoa_efrHash3Table(c.m.efr, n);
      for (int e = 0; e < n; ++e) {
        // The table has three integers per edge, the first two being its end vertices. Testing the
        // height of one end is enough for a circle's edge, whose ends lie at the same height.
        const int a = rows[3 * e], b = rows[3 * e + 1];
        int found = 0;
        if (c.x(a)[2] > 1.5) glosetrefefr_(&c.m, a, b, found, 99);
      }
      // The table belongs to the caller and is released with free, not delete.
      std::free(rows);
    }
    Located r(c.m);
    ASSERT_EQ(r.ierr, 0) << r.out;
    EXPECT_EQ(count(r.out, "  vardoa_updatecad : line    "), 2) << r.out;
    int circle = 0;
    for (int k = 1; k <= c.m.nbpoi; ++k) {
      const double* x = c.x(c.bconi()(1, k));
      if (c.type(k) == 1) {
        ++circle;
        if (unknown_top && x[2] > 1.5) {
          // An unmatched line point is recognised by three values together: id -1, the failure
          // mark 1 and the distance 1e30.
          EXPECT_EQ(r.ids[std::size_t(k - 1)], -1) << k;
          EXPECT_EQ(r.failed[std::size_t(k - 1)], 1) << k;
          EXPECT_EQ(r.dist2[std::size_t(k - 1)], 1e30) << k;
          continue;
        }
        EXPECT_EQ(r.failed[std::size_t(k - 1)], 0) << k;
        const std::vector<double> p = on_model(c, k, r.ids[std::size_t(k - 1)]);
        EXPECT_LT(gap(p.data(), x), 1e-7) << k;
      } else if (c.type(k) == 2) {
        const std::vector<double> p = on_model(c, k, r.ids[std::size_t(k - 1)]);
        // Points on the two flat ends may have any radius up to 1, so the radius is checked only
        // strictly between z = 0 and z = 2.
        if (x[2] > 1e-9 && x[2] < 2.0 - 1e-9) {
          EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-9) << k;
        }
        if (k == side) {
          EXPECT_NEAR(p[0], 0.0, 1e-9);
          EXPECT_NEAR(p[1], 1.0, 1e-9);
          EXPECT_NEAR(p[2], 1.0, 1e-9);
          EXPECT_NEAR(r.dist2[std::size_t(k - 1)], 0.01, 1e-9);
        }
      }
    }
    // Two closed circles of 16 points each make 32; a circle has no end point that would be
    // counted otherwise.
    EXPECT_EQ(circle, 32) << "both circles are lines";
  }
}

TEST(UpdateCad, UnknownReferencesAreSkippedAndBadCallsRefused) {
  const auto linked = cadmesh::linked_box("upd_box2.brep", 2, 1.0, 1.0, 1.0);
  cadmesh::Linked& c = *linked;
  ASSERT_NE(c.m.cad.model, nullptr);
  const int k7 = point_near(c, 0.5, 0.5, 0.0);
  ASSERT_EQ(c.type(k7), 2);
  // The box has six faces, so reference 7 matches none of them.
  c.bconi()(5, k7) = 7;
  // The parameters are copied before the call, to show that a skipped point keeps them exactly.
  const double uv0[2] = {c.bconr()(1, k7), c.bconr()(2, k7)};
  Located r(c.m);
  ASSERT_EQ(r.ierr, 0);
  EXPECT_NE(r.out.find("  ## WARNING: VARDOA_UPDATECAD: SURFACE          7 IS SKIPPED NOT PRESENT IN CAD FILE "
                       "(USE ZUB-MAPREF) \n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.dist2[std::size_t(k7 - 1)], 1e30);
  // A skipped surface point keeps the failure mark 0, unlike an unmatched line point, which gets
  // 1. Its distance of 1e30 is what tells it apart from a located one.
  EXPECT_EQ(r.failed[std::size_t(k7 - 1)], 0);
  EXPECT_EQ(c.bconr()(1, k7), uv0[0]);
  EXPECT_EQ(c.bconr()(2, k7), uv0[1]);

  // Refusals: nothing written.
  msh bare;
  bare.self = &bare;
  // One boundary point agrees with the count passed for this record, which leaves the absent model
  // as the reason for the refusal.
  bare.nbpoi = 1;
  // One entry more than the record has points, so that the case with the larger count still passes
  // arrays of that length.
  std::vector<int32_t> a(std::size_t(c.m.nbpoi) + 1, 5);
  std::vector<double> d(a.size(), 5.0);
  struct Case {
    const char* what;
    msh* m;
    int32_t n;
    bool arrays;
  } cases[] = {{"null record", nullptr, 1, true},
               {"no model", &bare, 1, true},
               {"count differs", &c.m, c.m.nbpoi + 1, true},
               {"missing array", &c.m, c.m.nbpoi, false}};
  for (const Case& cs : cases) {
    // Starting from 0 makes the expected 1 come from the call itself.
    int32_t ierr = 0;
    const std::string out = capture::output_of([&] {
      vardoa_updatecad_(cs.m, cs.n, a.data(), cs.arrays ? a.data() : nullptr, d.data(), ierr);
    });
    EXPECT_EQ(ierr, 1) << cs.what;
    EXPECT_EQ(out, "") << cs.what;
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](int v) { return v == 5; })) << cs.what;
    EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](double v) { return v == 5.0; })) << cs.what;
  }
}

TEST(UpdateCad, PropagationTakesANeighboursGuessOnlyWhenClearlyBetter) {
  const auto linked = cadmesh::linked_cylinder("upd_cyl2.brep", 16, 4, 1.0, 2.0);
  cadmesh::Linked& c = *linked;
  ASSERT_NE(c.m.cad.model, nullptr);
  const int p = point_near(c, 0.0, 1.0, 1.0);
  double* xp = c.x(c.bconi()(1, p));
  xp[0] *= 0.9, xp[1] *= 0.9;  // true squared distance 0.01
  Located r(c.m);
  ASSERT_EQ(r.ierr, 0);
  // The parameters found by the full localisation serve as the reference for the repaired ones
  // below.
  const double good[2] = {c.bconr()(1, p), c.bconr()(2, p)};
  ASSERT_NEAR(r.dist2[std::size_t(p - 1)], 0.01, 1e-9);

  std::vector<int> fbase(std::size_t(c.m.npoin), 0), pstamp(fbase.size(), 0), fstamp(std::size_t(c.m.nface), 0);
  // This fills fbase from the boundary triangles; the work record only views it, so it has to be
  // filled before the first propagation.
  setbasefr_(c.m.npoin, c.m.nface, Cols<const int>(c.m.bface, 4), Vec1<int>(fbase.data()));
  std::vector<int> fsup(kCadNeighbours + 1), fpos(fsup.size()), lnei(fsup.size()), lfac(fsup.size());
  StampCounter counter;
  counter.attach(pstamp.data(), &c.m.npoin);
  counter.attach(fstamp.data(), &c.m.nface);
  // The work record holds bare pointers and views into the vectors above. They must outlive the
  // calls below and must not be resized.
  CadUvWork w;
  w.fbase = Vec1<const int>(fbase.data());
  w.pstamp = Vec1<int>(pstamp.data()), w.fstamp = Vec1<int>(fstamp.data());
  w.counter = &counter;
  w.fsup = fsup.data(), w.fpos = fpos.data(), w.lnei = lnei.data(), w.lfac = lfac.data();
  std::vector<int> marks(std::size_t(c.m.nbpoi), 0), out(std::size_t(c.m.nbpoi), 0);
  // The stamp and the marks go together and are carried from one call to the next, so neither is
  // reset between the cases.
  int stamp = 0;

  // The point's (u,v) spoiled (the far side) and its distance claimed as 1.2 or 1.05 times the true one:
  // its neighbours' guesses give the true distance, below 0.9 times the first claim only.
  const struct {
    // The true squared distance is 0.01. A claim of 0.012 gives 0.9 * 0.012 = 0.0108, which 0.01
    // beats; a claim of 0.0105 gives 0.00945, which it does not, though 0.01 is still the smaller
    // distance.
    double claimed;
    bool taken;
  } cases[] = {{0.012, true}, {0.0105, false}};
  for (const auto& cs : cases) {
    // Half a turn is added to u. Both parameters are set again in each case, because the accepted
    // case repairs them.
    c.bconr()(1, p) = good[0] + std::acos(-1.0), c.bconr()(2, p) = 0.3;
    r.dist2[std::size_t(p - 1)] = cs.claimed;
    const int list[1] = {p};
    int nout = 0;
    const std::string log = capture::output_of([&] {
      nout = cad_optimuvlist(1, list, out.data(), &c.m, c.m.cad.nface, c.m.cad.faces, r.dist2.data(), r.failed.data(),
                             stamp, marks.data(), w);
    });
    EXPECT_NE(log.find(cs.taken ? " :          1 points improved" : " :          0 points improved"), std::string::npos)
        << log;
    EXPECT_EQ(nout, 0) << "no neighbour lies farther than the improved point";
    if (cs.taken) {
      EXPECT_NEAR(r.dist2[std::size_t(p - 1)], 0.01, 1e-9);
      // u is periodic on the cylinder, so the difference is taken modulo a full turn.
      EXPECT_NEAR(std::remainder(c.bconr()(1, p) - good[0], 2 * std::acos(-1.0)), 0.0, 1e-7);
      EXPECT_NEAR(c.bconr()(2, p), good[1], 1e-7);
    } else {
      // A refused guess must leave both the claim and the parameters untouched, hence the exact
      // comparisons.
      EXPECT_EQ(r.dist2[std::size_t(p - 1)], cs.claimed);
      EXPECT_EQ(c.bconr()(2, p), 0.3);
    }
  }
  // An improved point stacks its farther neighbours once.
  const int q = point_near(c, std::cos(std::acos(-1.0) / 2 + 2 * std::acos(-1.0) / 16),
                           std::sin(std::acos(-1.0) / 2 + 2 * std::acos(-1.0) / 16), 1.0);
  // q is the next point on the ring, a sixteenth of a turn from p at the same height. Its claim of
  // 0.5 makes it farther than p once p drops from 0.4 to 0.01, so it is due to be stacked.
  r.dist2[std::size_t(q - 1)] = 0.5;
  c.bconr()(1, p) = good[0] + 3.0;
  r.dist2[std::size_t(p - 1)] = 0.4;
  // p is listed twice to show that q still enters the output list a single time.
  const int list[2] = {p, p};
  int nout = 0;
  capture::output_of([&] {
    nout = cad_optimuvlist(2, list, out.data(), &c.m, c.m.cad.nface, c.m.cad.faces, r.dist2.data(), r.failed.data(),
                           stamp, marks.data(), w);
  });
  ASSERT_EQ(nout, 1);
  EXPECT_EQ(out[0], q);
}

TEST(UpdateCad, EdgeSamplesFollowTheEdgesAtEqualArcLengths) {
  ASSERT_TRUE(cadmodels::cylinder("upd_cyl3.brep", 1.0, 2.0));
  msh m;
  m.self = &m;
  capture::output_of([&] { vardoa_openCAD("upd_cyl3.brep", &m); });
  ASSERT_NE(m.cad.model, nullptr);
  const int ne = m.cad.nedge;
  // Each edge gives kCadEdgeSamples points of three coordinates and one parameter, and one segment
  // fewer than points, at four integers per segment.
  std::vector<double> x(3 * kCadEdgeSamples * std::size_t(ne)), t(kCadEdgeSamples * std::size_t(ne));
  // The last array starts at 9 so that the zeros expected below must have been written by the
  // call.
  std::vector<int> segs(4 * (kCadEdgeSamples - 1) * std::size_t(ne)), tag(segs.size() / 4), zero(tag.size(), 9);
  int np = 0, nseg = 0;
  EXPECT_EQ(cad_tesseledge(0, np, x.data(), t.data(), 0, nseg, segs.data(), tag.data(), zero.data(), ne, m.cad.edges), 1);
  ASSERT_EQ(np, kCadEdgeSamples * ne);
  ASSERT_EQ(nseg, (kCadEdgeSamples - 1) * ne);
  for (int s = 0; s < nseg; ++s) {
    const int a = segs[4 * std::size_t(s)], b = segs[4 * std::size_t(s) + 1];
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(segs[4 * std::size_t(s) + 2], 0);
    EXPECT_EQ(zero[std::size_t(s)], 0);
    const int e = tag[std::size_t(s)];
    ASSERT_TRUE(e >= 1 && e <= ne);
    // Every sample on its edge at its parameter; segments of one edge of equal length.
    double p[3];
    int32_t ierr = 1;
    cad_evalline_(&m, e, t[std::size_t(b - 1)], p, ierr);
    EXPECT_LT(gap(p, &x[3 * std::size_t(b - 1)]), 1e-9);
    // Index of the first segment of the edge that holds a. With K samples per edge, sample K + 1
    // opens the second edge: (K + 1 - 1) / K = 1, times K - 1 segments, gives segment K - 1
    // counted from 0.
    const int s0 = (a - 1) / kCadEdgeSamples * (kCadEdgeSamples - 1);
    const double l0 = gap(&x[3 * std::size_t(segs[4 * std::size_t(s0)] - 1)], &x[3 * std::size_t(segs[4 * std::size_t(s0) + 1] - 1)]);
    // Chords are compared in place of arcs. Equal arcs give equal chords here because the edges of
    // a cylinder are circles and straight lines; an edge of varying curvature would not pass.
    EXPECT_NEAR(gap(&x[3 * std::size_t(a - 1)], &x[3 * std::size_t(b - 1)]), l0, 1e-6 * (1 + l0));
  }
}

TEST(UpdateCad, FaceFilterHoldsTheTessellationVerticesWithTheirParameters) {
  ASSERT_TRUE(cadmodels::sphere("upd_sph.brep", 1.0));
  msh m;
  m.self = &m;
  capture::output_of([&] { vardoa_openCAD("upd_sph.brep", &m); });
  ASSERT_NE(m.cad.model, nullptr);
  EXPECT_EQ(vardoa_AllocCadOctree(nullptr), 1);
  CadOctree o;
  EXPECT_EQ(vardoa_FillCadOctree(0, static_cast<ego>(m.cad.faces[0]), nullptr, &o), 0) << "not allocated";
  ASSERT_EQ(vardoa_AllocCadOctree(&o), 0);
  CadTess tess;
  // The return value is the number of points filed, so 0 means that nothing was done, whereas 0
  // from the allocation means success.
  const int n = vardoa_FillCadOctree(0, static_cast<ego>(m.cad.faces[0]), &tess, &o);
  ASSERT_GT(n, 0);
  // At the poles many grid vertices fall on one point: those are filed once.
  EXPECT_LE(n, tess.nvert);
  EXPECT_EQ(o.npoin, n);
  OctPointQueryWork qw;
  for (int i = 1; i <= tess.nvert; i += 7) {
    const double* xi = tess.xyz + 3 * std::size_t(i - 1);
    double uv[2], p[3];
    int ierr = 1;
    // The search reads the tessellation's coordinates along with the octree, so the tessellation
    // may be freed only after the loop.
    uvguess_(3, o.nioct, o.nrbox, 0, 0, 0, tess.xyz, o.uv, xi, uv, o.octi, o.octr, ierr, &qw);
    ASSERT_EQ(ierr, 0);
    int32_t e = 1;
    double uvn[5] = {uv[0], uv[1], 0, 0, 0};
    // Face ids count from 1, so id 1 is the faces[0] that filled the octree.
    cad_evalsurf_(&m, 1, uvn, p, e);
    // The points are compared and not the parameters, because at a pole many values of u give the
    // same point.
    EXPECT_LT(gap(p, xi), 1e-9) << i;
  }
  vardoa_FreeCadTess(&tess);
  EXPECT_EQ(vardoa_FreeCadOctree(&o), 0);
  EXPECT_EQ(o.octi, nullptr);
}

#endif

// This test stands outside the OCCT condition, as the comparisons need no CAD model.
TEST(UpdateCad, SortingOrders) {
  // The order is by x, then y, then z: (1, 1, 9) comes before (1, 2, 2) because y decides before z
  // is looked at.
  double pts[4][3] = {{1, 2, 3}, {1, 2, 2}, {0, 5, 5}, {1, 1, 9}};
  std::qsort(pts, 4, sizeof pts[0], cmp_cadnodes);
  const double want[4][3] = {{0, 5, 5}, {1, 1, 9}, {1, 2, 2}, {1, 2, 3}};
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(pts[i][c], want[i][c]);
  EXPECT_EQ(cmp_cadnodes(want[0], want[0]), 0);
  // The repeated pair checks that equal entries end up side by side; qsort promises no order
  // between them, and none can be seen here.
  int pairs[4][2] = {{2, 1}, {1, 5}, {2, 0}, {1, 5}};
  std::qsort(pairs, 4, sizeof pairs[0], cmp_cadedges);
  const int wp[4][2] = {{1, 5}, {1, 5}, {2, 0}, {2, 1}};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(pairs[i][0] == wp[i][0] && pairs[i][1] == wp[i][1]) << i;
  EXPECT_EQ(cmp_cadedges(wp[2], wp[3]), -1);
  EXPECT_EQ(cmp_cadedges(wp[3], wp[2]), 1);
}
