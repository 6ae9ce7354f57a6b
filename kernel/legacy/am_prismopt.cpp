/*
 * Finds how far layer prisms may be extruded before their tetrahedra lose volume, shortens the
 * layer accordingly, and prints diagnostics. For a wall triangle, popt_element() fetches the three
 * tetrahedra, volparatyp3_ and volparatyp2_ turn the upper two into polynomials, and getoptco_
 * picks a parameter from these. optlayer_min_ gathers the parameters per triangle, moves each
 * upper point by the smallest one around its wall point, and then measures the layer again.
 * histprism_ walks the same triangles without changing the mesh and hands them to minvoltet_ for
 * sampling.
 */
#include "kernel/legacy/am_prismopt.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/legacy/am_prismcfg.hpp"
#include "kernel/legacy/am_prismgeo.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_subs.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"

namespace {

// Absolute bound on the cubic coefficient, below which getoptco_ treats the polynomial as
// quadratic and avoids dividing by a value near zero.
constexpr double kCubicTiny = double(1.0e-12f);  // 9.999999960041972e-13
// Start value for the minima in optlayer_min_. It is far above 1, so a point without surrounding
// triangles keeps it and is not moved.
constexpr double kNoFactor = 1.0e27;
// The sampled parameters of the diagnostics (0.7 is not among them).
constexpr double kSamples[14] = {1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.8, 0.9, 1.0};

double popt_value(int npoly, const double* c, double t) {
  double v = 0.0;
  // Horner's scheme from the highest coefficient down: for 1, 2, 3 at t = 2 it runs 3, 8, 17.
  for (int i = npoly - 1; i >= 0; --i) v = v * t + c[i];
  return v;
}

void popt_current(Cols<const double> coord, const int* tetp, double* xyz4) {
  for (int i = 0; i < 4; ++i)
    for (int d = 0; d < 3; ++d) xyz4[3 * i + d] = coord(d + 1, tetp[i]);
}

double popt_measure(const double* xyz4) { return volsimp_(xyz4, xyz4 + 3, xyz4 + 6, xyz4 + 9); }

void popt_write(const char* name, Cols<const double> coord, const double* xyz4, const int* prism) {
  gmfwrtprism11_(name, coord, xyz4, prism);
}

// A wall triangle of the layer: on a layer surface, its three points on the wall (the layer's top
// triangles may carry the wall's reference).
bool popt_layer_face(const PrismOptMesh& m, int f) {
  const int r = m.lfasu[f];
  // The range tests must precede the last one, which uses r as an index into srfflag.
  if (r < 1 || r > m.nref || r >= m.refoff || m.srfflag[r] != 1) return false;
  return m.blcol[m.bface(1, f)] == 1 && m.blcol[m.bface(2, f)] == 1 && m.blcol[m.bface(3, f)] == 1;
}

// The layer element on wall triangle k; false (reported) unless it has three tetrahedra.
bool popt_element(const PrismOptMesh& m, int k, const char* who, int* tets, int* prism) {
  int ntet = 0, pyram[5], ierr = 0;
  subtet2_(m.intmat.ld(), 0, 0, 0, k, 0, m.srfflag.data(), m.bface.data(), 0, m.lfasu.data(), m.refoff,
           m.intmat.data(), m.esuel.data(), m.lprism.data(), m.blcol.data(), ntet, tets, prism, pyram, ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: ", who, ": SUBTET2 FAILS ", ierr);
    stop_gen_();
  }
  // A failing subtet2_ ends the run, while an element merged to fewer tetrahedra is reported and
  // left to the caller to skip.
  if (ntet != 3) {
    kprint("  ## WARNING: ", who, ": ELEMENT OF FACE ", k, " HAS ", ntet, " TETRAHEDRA, SKIPPED ");
    return false;
  }
  return true;
}

}  // namespace

void getoptco_(int, Cols<const double> coord, Vec1<const int> blprv, Vec1<const int> blcol, const int* tetp,
               int npoly, const double* poly, int ncfac, const double* cfac, const int* prism, double* xyz4,
               double& tmax, double& vmax, int idbg, int& ierr) {
  tmax = 1.0;
  ierr = 1;
  if (npoly != 3 && npoly != 4) {
    kprint("  ## ERROR: GETOPTCO: WRONG POLY NUMBER MUST BE 3,4 ", npoly);
    stop_gen_();
  }
  if (ncfac != 2 && ncfac != 3) {
    kprint("  ## ERROR: GETOPTCO: WRONG CFAC NUMBER MUST BE 2,3 ", ncfac);
    stop_gen_();
  }
  // Each fixed point lowers the degree by one: two lower points go with three coefficients, one
  // lower point with four.
  const int nfix = npoly == 3 ? 2 : 1;
  bool colours = true;
  for (int i = 0; i < 4; ++i) colours = colours && blcol[tetp[i]] == (i < nfix ? 1 : 2);
  auto tet_lines = [&] {
    kprint("  TET = ", tetp[0], tetp[1], tetp[2], tetp[3]);
    kprint("  COL = ", blcol[tetp[0]], blcol[tetp[1]], blcol[tetp[2]], blcol[tetp[3]]);
  };
  if (!colours) {
    kline("  ## ERROR: GETOPTOCO: WRONG COLOR ");
    kprint("  NPOLY ", npoly);
    tet_lines();
    stop_gen_();
  }
  // A missing cubic coefficient becomes 0, so the quadratic branch serves both lengths of poly.
  const double c0 = poly[0], c1 = poly[1], c2 = poly[2], c3 = npoly == 4 ? poly[3] : 0.0;
  double t = 1.0, v = 0.0;
  bool critical = false;
  const char* config = nullptr;
  if (npoly == 3 || std::abs(c3) <= kCubicTiny) {
    const bool cubic = npoly == 4;
    // Without downward curvature there is no interior maximum, so t stays 1 and v is the plain sum
    // of the coefficients.
    if (c2 >= 0.0) {
      v = c0 + c1 + c2 + c3;
      config = cubic ? "  ## ERROR: GETOPTOCO: INVALID CONFIG  4 " : "  ## ERROR: GETOPTOCO: INVALID CONFIG  2 ";
    } else {
      // Vertex of the parabola: c0 = 0, c1 = 1, c2 = -1 gives t = 0.5 and v = 0.25. The result is
      // not limited to 1; c1 = 4 with the same c2 gives t = 2.
      t = -c1 / (2.0 * c2), critical = true;
      v = c0 + c1 * t + c2 * t * t;
      config = cubic ? "  ## ERROR: GETOPTOCO: INVALID CONFIG  3 " : "  ## ERROR: GETOPTOCO: INVALID CONFIG  1 ";
    }
  } else {
    // Discriminant of the derivative 3 c3 t^2 + 2 c2 t + c1. When it is negative the cubic has no
    // critical point and t stays 1.
    const double d = (2.0 * c2) * (2.0 * c2) - 4.0 * (3.0 * c3) * c1;
    if (d < 0.0) {
      config = "  ## ERROR: GETOPTOCO: INVALID CONFIG  41 ";
    } else if (d == 0.0) {
      t = -(2.0 * c2) / (6.0 * c3), critical = true;
      config = "  ## ERROR: GETOPTOCO: INVALID CONFIG   9 ";
    } else {
      // Which root is the larger depends on the sign of c3, so the cases below test both
      // arrangements.
      const double r1 = -(2.0 * c2 + std::sqrt(d)) / (6.0 * c3), r2 = (std::sqrt(d) - 2.0 * c2) / (6.0 * c3);
      if (r1 <= 0.0 && r2 > 0.0) {
        t = r2, critical = true, config = "  ## ERROR: GETOPTOCO: INVALID CONFIG  5 ";
      } else if (r2 <= 0.0 && r1 > 0.0) {
        t = r1, critical = true, config = "  ## ERROR: GETOPTOCO: INVALID CONFIG  6 ";
      } else if (r1 <= 0.0 && r2 <= 0.0) {
        config = "  ## ERROR: GETOPTOCO: INVALID CONFIG  8 ";
      } else {
        // With two positive roots the one of larger volume is taken, r2 on a tie. For t^3 - 6 t^2
        // + 9 t the roots are 1 and 3 with volumes 4 and 0, so t = 1.
        t = popt_value(4, poly, r1) <= popt_value(4, poly, r2) ? r2 : r1;
        critical = true, config = "  ## ERROR: GETOPTOCO: INVALID CONFIG  7 ";
      }
    }
    v = popt_value(4, poly, t);
  }
  vmax = v;
  // A positive volume is not enough for a critical point: c0 = 1, c1 = -1, c2 = -1 gives v = 1.25
  // but at t = -0.5, behind the wall. The negated comparisons also stop on NaN. config was set by
  // the branch taken above and names it in the message.
  if (!(v > 0.0) || (critical && !(t > 0.0))) {
    if (npoly == 4 && !critical && std::abs(c3) <= kCubicTiny) {
      tet_lines();
      popt_current(coord, tetp, xyz4);
      popt_write("optprism.mesh", coord, xyz4, prism);
      kprint(" volume computed ", popt_measure(xyz4));
    }
    if (npoly == 4)
      kprint(config, t, v, " poly ", c0, c1, c2, c3);
    else
      kprint(config, t, v, " poly ", c0, c1, c2);
    stop_gen_();
  }
  // ierr 1 is no failure here; it says that the present position is kept. xyz4 is filled on this
  // path only with idbg 1, so callers should not read it otherwise.
  if (!critical) {
    tmax = 1.0, ierr = 1;
    if (idbg == 1) {
      popt_current(coord, tetp, xyz4);
      popt_write("optprism.mesh", coord, xyz4, prism);
    }
    return;
  }
  tmax = t;
  for (int i = 0; i < 4; ++i) {
    const int q = tetp[i];
    if (i < nfix) {
      for (int d = 0; d < 3; ++d) xyz4[3 * i + d] = coord(d + 1, q);
      continue;
    }
    const int f = blprv[q];
    // cfac starts at the first upper point: with two lower points, places 3 and 4 of tetp use
    // cfac[0] and cfac[1]. The limit reuses the last factor when there are fewer factors than
    // upper points.
    const double s = cfac[std::min(i - nfix, ncfac - 1)];
    for (int d = 0; d < 3; ++d) xyz4[3 * i + d] = coord(d + 1, f) + tmax * s * (coord(d + 1, q) - coord(d + 1, f));
  }
  ierr = 0;
  if (idbg == 1) {
    kprint(" vmax ", vmax, "tmax ", tmax);
    popt_write("optprism.mesh", coord, xyz4, prism);
    // Measured from the moved points themselves, this figure can be compared with vmax from the
    // polynomial.
    kprint(" volume computed ", popt_measure(xyz4));
  }
}

void dbgcoop_(int, Cols<const double> coord, const int* tet, double* xyz4, const int* prism) {
  popt_current(coord, tet, xyz4);
  popt_write("optprism.mesh", coord, xyz4, prism);
}

void optlayer_min_(PrismOptMesh& m, Vec1<double> tface) {
  // Asks for room for the points beyond npoin0 a second time: npoin = 100 and npoin0 = 60 need
  // 140. The sum is formed in 64 bits so that doubling cannot overflow.
  if (2LL * m.npoin - m.npoin0 > m.mpoin) {
    kprint("  ## ERROR: OPTLAYER_MIN: INCREASE MPOIN NEEDED ", 2LL * m.npoin - m.npoin0);
    stop_gen_();
  }
  const Cols<const double> xc = m.coord;
  double tg = kNoFactor;
  for (int k = 1; k <= m.nface; ++k) {
    // Set before the skips below, so the loop over the layer points finds a value for every
    // triangle.
    tface[k] = 1.0;
    if (m.bface(1, k) <= 0 || !popt_layer_face(m, k)) continue;
    int tets[3], prism[6];
    if (!popt_element(m, k, "OPTLAYER_MIN", tets, prism)) continue;
    if (m.velem[tets[0]] > 0.0 && m.velem[tets[1]] > 0.0 && m.velem[tets[2]] > 0.0) continue;
    const double* fn = m.fanor.col(k);
    int tetp[4], ierr = 0;
    double poly[4], cfac[3], xyz4[12], t3 = 1.0, t2 = 1.0, vmax = 0.0;
    // iscal 0 keeps the factors at 1, so the parameter is a plain fraction of the present
    // extrusion. The call fills tetp, poly and cfac for the getoptco_ call after it; the same
    // arrays then serve the second tetrahedron.
    volparatyp3_(0, 0, 0, xc.data(), m.blprv.data(), m.blcol.data(), m.intmat.col(tets[2]), fn, tetp, poly, cfac);
    getoptco_(m.npoin, xc, m.blprv, m.blcol, tetp, 4, poly, 3, cfac, prism, xyz4, t3, vmax, 0, ierr);
    volparatyp2_(0, 0, 0, xc.data(), m.blprv.data(), m.blcol.data(), m.intmat.col(tets[1]), fn, tetp, poly, cfac);
    getoptco_(m.npoin, xc, m.blprv, m.blcol, tetp, 3, poly, 2, cfac, prism, xyz4, t2, vmax, 0, ierr);
    // The prism has one parameter for both tetrahedra, so the more restrictive one counts.
    const double t = t2 <= t3 ? t2 : t3;
    tface[k] = t;
    if (t <= tg) tg = t;
  }
  kprint(" tmax_glo faces   ", tg);
  double ta = kNoFactor;
  for (int i = 1; i <= m.nbp; ++i) {
    const int p = m.bldat(1, i), e = m.bldat(4, i);
    double d = kNoFactor;
    // The smallest value around the wall point decides, so good neighbouring prisms are shortened
    // too: 0.5, 1, 1 gives d = 0.5. The corners of one prism may end up with different d.
    for (int j = m.esup2[p]; j < m.esup2[p + 1]; ++j) {
      const double tf = tface[m.esup1[j]];
      ta = std::min(ta, tf);
      d = std::min(d, tf);
    }
    // A parameter above 1 would lengthen the extrusion and is not applied. At d = 1 point and
    // height stay as they are, apart from rounding.
    if (d <= 1.0) {
      const int q = m.blnxt[p];
      for (int c = 1; c <= 3; ++c) m.coord(c, q) = m.coord(c, p) + d * (m.coord(c, q) - m.coord(c, p));
      // The stored height has to follow the point; normal_of() in am_prismgeo.cpp, for one,
      // divides by such heights.
      m.norlen[e] = d * m.norlen[e];
    }
  }
  kprint(" tmax_glo normals ", ta);
  int nneg = 0;
  // Runs after the last point has moved, since a tetrahedron can depend on several moved points.
  // NaN measures are counted as negative.
  for (int t = m.nele0 + 1; t <= m.nelem; ++t) {
    int ierr = 0;
    voltetloc_(t, t, m.intmat, xc, m.velem, 0, ierr);
    if (ierr != 0 || !(m.velem[t] > 0.0)) ++nneg;
  }
  kprint("  Number of negative tetraehdra ", nneg);
  kprint(" global tmax_min ", ta);
  const int nt = m.nelem - m.nele0;
  // The tetrahedra are passed from column nele0 + 1 on, so the file holds the layer alone. With no
  // layer tetrahedra that column may not exist, and the start of the array is passed with count 0.
  gmfwrtmshgeo_(nullptr, "blpart.cut.meshb", 3, m.npoin, nt, 0, xc,
                Cols<const int>(nt > 0 ? m.intmat.col(m.nele0 + 1) : m.intmat.data(), m.intmat.ld()), m.bface,
                m.lfasu, 0, Cols<const int>());
}

void minvoltet_(const PrismOptMesh& m, int iface, const int* tets, int which, const int* prism, double* vol) {
  const int e = tets[which - 1];
  int v[4];
  for (int i = 0; i < 4; ++i) v[i] = m.intmat(i + 1, e);
  kprint(" inmat ", v[0], v[1], v[2], v[3]);
  kprint(" color ", m.blcol[v[0]], m.blcol[v[1]], m.blcol[v[2]], m.blcol[v[3]]);
  kprint(" prism ", prism[0], prism[1], prism[2], prism[3], prism[4], prism[5]);
  int loc1[4], loc2[4], basep[4], n1 = 0, n2 = 0;
  for (int i = 0; i < 4; ++i) {
    if (m.blcol[v[i]] == 1) {
      loc1[n1++] = i + 1;
      continue;
    }
    if (m.blcol[v[i]] != 2) continue;
    int b = 0;
    // Upper place l of the prism stands on place l - 3: a match with the fifth point gives the
    // second as its base. Points count from 1, so b = 0 means not found.
    for (int l = 4; l <= 6 && b == 0; ++l)
      if (prism[l - 1] == v[i]) b = prism[l - 4];
    if (b == 0) {
      kline("  ## ERROR: CONNOT FIND NORMALS");
      stop_gen_();
    }
    loc2[n2] = i + 1, basep[n2++] = b;
  }
  const double* n = m.fanor.col(iface);
  double s[4];
  for (int j = 0; j < n2; ++j) {
    const int q = v[loc2[j] - 1], b = basep[j];
    double d[3], l2 = 0.0, nd = 0.0;
    for (int c = 0; c < 3; ++c) d[c] = m.coord(c + 1, q) - m.coord(c + 1, b), l2 += d[c] * d[c], nd += n[c] * d[c];
    const double l = std::sqrt(l2);
    s[j] = l > 0.0 ? nd / l : 0.0;
    // For an extrusion on the layer side this turns the cosine to the face normal into the factor
    // extrusion() computes with iscal 1: 0.8 becomes 1.25.
    if (s[j] > 0.0) s[j] = 1.0 / s[j];
  }
  for (int l = 0; l < 14; ++l) {
    // Reloaded from the mesh for each sample, as the upper points are overwritten below.
    double xyz4[12];
    for (int i = 0; i < 4; ++i)
      for (int c = 0; c < 3; ++c) xyz4[3 * i + c] = m.coord(c + 1, v[i]);
    for (int j = 0; j < n2; ++j) {
      const int q = v[loc2[j] - 1], b = basep[j];
      // Position between wall point (u = 0) and present upper point (u = 1); the factor can push
      // it beyond: t = 0.9 with s = 1.25 gives u = 1.125.
      const double u = kSamples[l] * s[j];
      for (int c = 0; c < 3; ++c)
        xyz4[3 * (loc2[j] - 1) + c] = (1.0 - u) * m.coord(c + 1, b) + u * m.coord(c + 1, q);
    }
    vol[l] = popt_measure(xyz4);
    // The names run from teth.1.mesh to teth.14.mesh and are the same on each call.
    const std::string name = "teth." + std::to_string(l + 1) + ".mesh";
    popt_write(name.c_str(), m.coord, xyz4, prism);
  }
  {
    KLine t;
    t.text(" t = [");
    for (double x : kSamples) t.real(x);
    t.text("]");
    t.flush_line();
    KLine w;
    w.text(" v = [");
    for (int l = 0; l < 14; ++l) w.real(vol[l]);
    w.text("]");
    w.flush_line();
  }
  {
    KLine a, b, c;
    a.text(" loc1 ");
    for (int i = 0; i < n1; ++i) a.integer(loc1[i]);
    a.flush_line();
    b.text(" loc2 ");
    for (int i = 0; i < n2; ++i) b.integer(loc2[i]);
    b.flush_line();
    c.text(" base ");
    for (int i = 0; i < n2; ++i) c.integer(basep[i]);
    c.flush_line();
  }
}

void histprism_(const PrismOptMesh& m) {
  const Cols<const double> xc = m.coord;
  for (int k = 1; k <= m.nface; ++k) {
    if (m.bface(1, k) <= 0 || !popt_layer_face(m, k)) continue;
    int tets[3], prism[6];
    if (!popt_element(m, k, " HISTPRISM", tets, prism)) continue;
    kprint(" velem ", m.velem[tets[0]], m.velem[tets[1]], m.velem[tets[2]]);
    const double* fn = m.fanor.col(k);
    // These are the places in tets counted from 1: the third tetrahedron has three upper points
    // and a cubic, the second has two and a quadratic.
    for (int which : {3, 2}) {
      int tetp[4], ierr = 0;
      double poly[4], cfac[3], xyz4[12], tmax = 1.0, vmax = 0.0, vol[14];
      const int np = which == 3 ? 4 : 3, nc = which == 3 ? 3 : 2;
      if (which == 3)
        volparatyp3_(1, 0, 0, xc.data(), m.blprv.data(), m.blcol.data(), m.intmat.col(tets[2]), fn, tetp, poly, cfac);
      else
        volparatyp2_(1, 0, 0, xc.data(), m.blprv.data(), m.blcol.data(), m.intmat.col(tets[1]), fn, tetp, poly, cfac);
      // Good prisms are examined as well, and a polynomial that getoptco_ rejects ends the run
      // here too.
      getoptco_(m.npoin, xc, m.blprv, m.blcol, tetp, np, poly, nc, cfac, prism, xyz4, tmax, vmax, 1, ierr);
      kprint(" ierro ", ierr);
      KLine p;
      p.text(" poly   =[");
      for (int i = 0; i < np; ++i) p.real(poly[i]);
      p.text("]");
      p.flush_line();
      KLine c;
      c.text(" cfac   =[");
      for (int i = 0; i < nc; ++i) c.real(cfac[i]);
      c.text("]");
      c.flush_line();
      // Sum of the coefficients, the volume at t = 1. With iscal 1 that is the scaled extrusion,
      // so it can differ from the velem value printed above.
      double v1 = 0.0;
      for (int i = 0; i < np; ++i) v1 += poly[i];
      kprint(" volume ", v1);
      minvoltet_(m, k, tets, which, prism, vol);
    }
  }
}
