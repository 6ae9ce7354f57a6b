/*
 * Tries to resolve the crossing of two surface triangles by putting a vertex at the crossing and
 * rebuilding the surface around it. The normals pick the route: nearly coplanar pairs go through
 * edge-against-edge tests first, and if that does not end the call they continue with the
 * triangle-against-edge tests that other pairs start with. Each attempt gathers a cavity from a
 * seed triangle and then inserts the vertex into it. Attempts share the caller's mesh arrays and
 * counters, so a later one sees what an earlier one changed.
 */
#include "kernel/surface/am_facecross.hpp"

#include <cmath>

#include "kernel/geometry/am_crossing.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/surface/am_srfcavins.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

// Bound on 1 - cos of the angle between the normals: 1e-6 is about 0.0014 rad, or 0.08 degrees.
// Opposite normals give 1 - (-1) = 2, so they do not count as coplanar.
constexpr double kCoplanar = 1e-6;
constexpr int kFaceCrossCav = 1024;
constexpr int kCrossEdges[3][2] = {{1, 2}, {2, 3}, {3, 1}};  // edge order of the triangle passes

// The counters and status codes are references, so changes made here reach the caller's variables
// at once.
struct Repair {
  int mpoin, mface;
  int& npoin;
  int& nface;
  Cols<double> coord;
  Cols<int> bface, fsufa;
  Vec1<int> lfasu;
  StampCounter& counter;
  Vec1<int> stamp;
  int& ierro;
  int& icaver;

  bool live(int f) const { return bface(1, f) > 0; }
  Cols<const double> ccoord() const { return Cols<const double>(coord.data(), coord.ld()); }
  Cols<const int> cbface() const { return Cols<const int>(bface.data(), bface.ld()); }
  Cols<const int> cfsufa() const { return Cols<const int>(fsufa.data(), fsufa.ld()); }

  // A new point (1 - t) a + t b as vertex npoin + 1; false (ierro 1, icaver 100) without room.
  bool new_point(int a, int b, double t) {
    if (npoin + 1 > mpoin) {
      ierro = 1;
      icaver = 100;
      return false;
    }
    ++npoin;
    for (int i = 1; i <= 3; ++i) coord(i, npoin) = (1.0 - t) * coord(i, a) + t * coord(i, b);
    return true;
  }

  // The cavity of vertex ip built around triangle f and the point inserted.
  enum class Ins { Done, NoCavity, Failed };
  Ins insert(int ip, int f, bool trace) {
    int ncav = 0, iopen = 0, open_edge[2] = {0, 0}, icoin = 0, st = 0;
    int lcav[kFaceCrossCav];
    inisrfcav_(ccoord(), cbface(), cfsufa(), ip, f, kFaceCrossCav, ncav, lcav, iopen, open_edge, icoin, st);
    // icaver is not written on this path, so it keeps the value of the previous attempt.
    if (st != 0) return Ins::NoCavity;
    int icap = 0;
    srfcavins_(npoin, mface, nface, ip, ccoord(), bface, fsufa, lfasu, counter, stamp, iopen, open_edge, ncav, lcav,
               icap, icaver);
    if (trace) kprint(" edge ierro ", icaver);
    return icaver == 0 ? Ins::Done : Ins::Failed;
  }
};

}  // namespace

void am_facecross_(int mpoin, int mface, int& npoin, int& nface, int it1, int it2, Cols<double> coord,
                   Cols<int> bface, Cols<int> fsufa, Vec1<int> lfasu, StampCounter& counter, Vec1<int> stamp,
                   int& icross, int& ierro, int& icaver) {
  icross = 0;
  ierro = 0;
  icaver = 0;
  Repair r{mpoin, mface, npoin, nface, coord, bface, fsufa, lfasu, counter, stamp, ierro, icaver};
  if (it1 < 1 || it2 < 1 || !r.live(it1) || !r.live(it2)) return;
  double n1[3], n2[3];
  gnorfa_(0, r.ccoord(), r.cbface().col(it1), n1);
  gnorfa_(0, r.ccoord(), r.cbface().col(it2), n2);
  if (std::fabs(1.0 - dot3(n1, n2)) <= kCoplanar) {
    // Coplanar: crossing edge pairs, the point on the second triangle's edge.
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) {
        // Checked for every pair because an insertion that did not end the call may have removed
        // either triangle.
        if (!r.live(it1) || !r.live(it2)) return;
        const int a1 = bface(kTriEdge[i - 1][0], it1), b1 = bface(kTriEdge[i - 1][1], it1);
        const int a2 = bface(kTriEdge[j - 1][0], it2), b2 = bface(kTriEdge[j - 1][1], it2);
        if ((a1 == a2 && b1 == b2) || (a1 == b2 && b1 == a2)) continue;
        double t = 0.0;
        csd_sidcros_(coord.col(a1), coord.col(b1), coord.col(a2), coord.col(b2), icross, t);
        // The strict bounds drop crossings at an end of the second edge, where the new point would
        // coincide with a2 or b2.
        if (icross != 1 || !(t > 0.0 && t < 1.0)) continue;
        if (!r.new_point(a2, b2, t)) return;
        const int ip = npoin;
        const Repair::Ins first = r.insert(ip, it1, true);
        if (first == Repair::Ins::NoCavity) continue;  // the point stays in the list, unused
        if (first == Repair::Ins::Failed) {
          --npoin;
          continue;
        }
        // The point is not withdrawn when this second insertion falls short, since the first has
        // already built triangles on it.
        if (r.insert(ip, it2, true) == Repair::Ins::Done) return;
      }
    }
  }
  // A triangle against the edges of the other, both ways.
  for (int pass = 0; pass < 2; ++pass) {
    const int tri = pass == 0 ? it1 : it2, other = pass == 0 ? it2 : it1;
    for (const auto& e : kCrossEdges) {
      if (!r.live(tri) || !r.live(other)) return;
      const int* t = bface.col(tri);
      const int ea = bface(e[0], other), eb = bface(e[1], other);
      auto in_tri = [&](int v) { return v == t[0] || v == t[1] || v == t[2]; };
      if (in_tri(ea) || in_tri(eb)) continue;
      double tc = 0.0;
      csd_volcros_(coord.col(t[0]), coord.col(t[1]), coord.col(t[2]), coord.col(ea), coord.col(eb), 0, icross, tc);
      if (icross != 1) continue;
      int ip = 0;
      // Near an end the existing vertex is used, which avoids a tiny edge: tc = 0.999995 takes eb,
      // while tc = 0.5 creates the midpoint.
      if (tc <= 1e-6) {
        ip = ea;
      } else if (tc > 0.99999) {
        ip = eb;
      } else {
        if (!r.new_point(ea, eb, tc)) return;
        ip = npoin;  // stays in the point list when its insertion fails
      }
      if (r.insert(ip, tri, false) == Repair::Ins::Done) return;
    }
  }
}
