/*
 * Fits the mesh to a new sequence of line points: points not yet in the mesh are inserted on the
 * row that hosts them, then points of the former sequence that the new one lacks are collapsed
 * onto a neighbour along the line. Each change builds a surface and a volume cavity, runs the
 * cavity operator through Ins::operate, and updates the row table only after success, so that rows
 * keep matching mesh edges. A non-zero base tells that a point is in the mesh, and prow gives a
 * row that holds it.
 */
#include "kernel/surface/am_insline.hpp"

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/locate/am_locline.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/am_geoapp.hpp"
#include "kernel/surface/am_linecav.hpp"
#include "kernel/surface/am_srfvolcav.hpp"
#include "meshio/am_inout.hpp"
#include "support/kprint.hpp"

// The entries start uninitialised and mean something only up to the count returned with them. Vec1
// views count from 1, so entry j is fball[j - 1] through the pointer.
LineInsWork::LineInsWork()
    : elsup(new int[kInsLineCav + 1]),
      fasup(new int[kInsLineCav + 1]),
      tball(new int[kInsLineCav + 1]),
      fball(new int[kInsLineCav + 1]),
      tpos(new int[kInsLineCav + 1]),
      fpos(new int[kInsLineCav + 1]) {}

namespace {

constexpr int kInsertPasses = 6;
constexpr double kShortLine = 1e-4;  // metric length below which a new vertex is not inserted

// The calls of one am_insline_: the mesh, its stamps and the caller's records.
struct Ins {
  msh* mesh;
  double tol;
  int* iopt;
  double* ropt;
  LineInsMesh& m;
  const SrfBackground& b;
  LineRowTable& rows;
  LineInsWork& w;
  const LineInsLine& line;
  StampCounter sc;  // the mesh's time stamp over pmark, lelem and lface

  Ins(msh* mh, double t, int* io, double* ro, LineInsMesh& mm, const SrfBackground& bb, LineRowTable& rr,
      LineInsWork& ww, const LineInsLine& ll)
      : mesh(mh), tol(t), iopt(io), ropt(ro), m(mm), b(bb), rows(rr), w(ww), line(ll), sc(mm.cav.imark) {
    volmark::attach_marks(m.cav, sc);
  }

  Cols<const double> xyz() const { return Cols<const double>(m.cav.coord, 3); }
  Cols<const double> met() const { return Cols<const double>(m.cav.met, 6); }
  Cols<const int> tris() const { return Cols<const int>(m.cav.bface, 4); }
  Cols<const int> fsu() const { return Cols<const int>(m.cav.fsufa, 4); }
  Cols<const int> tets() const { return Cols<const int>(m.cav.intmat, 4); }
  Cols<const int> vois() const { return Cols<const int>(m.cav.esuel, 4); }
  Vec1<int> fstamp() const { return Vec1<int>(m.cav.lface); }
  Vec1<int> tstamp() const { return Vec1<int>(m.cav.lelem); }
  Vec1<int> pstamp() const { return Vec1<int>(m.cav.pmark); }
  SrfBoundary boundary() const {
    return SrfBoundary{xyz(), Vec1<const int>(m.cav.lpoib), Cols<const int>(m.cav.bconi, 6),
                       Cols<const double>(m.cav.bconr, 5)};
  }
  SrfFan fan() const { return SrfFan{tris(), fsu(), Vec1<const int>(m.cav.lfasu), met()}; }
  int type_of(int p) const {
    const int ib = m.cav.lpoib[p - 1];
    return ib > 0 ? m.cav.bconi[std::size_t(ib - 1) * 6 + 3] : -1;
  }
  double length(int a, int c) const { return getlenedg3_(xyz().col(a), met().col(a), xyz().col(c), met().col(c), 1); }
  bool live_face(int f) const { return f >= 1 && f <= m.cav.nface && tris()(1, f) > 0; }

  void write_line(int nlina, Vec1<const int> linpa) const {
    gmfwrtmshgeoline_("line-fin.meshb", 3, m.cav.npoin, m.cav.nelem, m.cav.nface, xyz(), tets(), tris(),
                      Vec1<const int>(m.cav.lfasu), nlina, linpa);
  }

  // The cavity operator on the volume cavity tlist(1..nt) and the surface cavity flist(1..nf),
  // copied into the operator's lists, with the line edges (pairs) when the line is open. The new
  // triangles give their vertices as germs.
  int operate(int ip, int nt, const int* tlist, int nf, const int* flist, int nedg, const int* edges) {
    // Working on copies leaves tball and fball as they were, which the collapse needs when it runs
    // the operator again on the same lists for the other end.
    for (int i = 0; i < nt; ++i) w.elsup[std::size_t(i)] = tlist[i];
    for (int i = 0; i < nf; ++i) w.fasup[std::size_t(i)] = flist[i];
    CavLists cav{kInsLineCav, nt, w.elsup.get(), kInsLineCav, nf, w.fasup.get()};
    const int nface0 = m.cav.nface;
    const int nl = line.iopen == 1 ? nedg : 0;
    int ifull = 0, ierro = 0, iinfo[7] = {};
    double rinfo[3] = {};
    // The operator counts from m.cav.imark, so the current stamp goes in and the advanced one
    // comes back. Otherwise a later search could reuse a stamp already written and take foreign
    // entities for its own.
    m.cav.imark = sc.value;
    insmetgen0_(m.cav, iopt, ropt, ip, nf, flist, line.iopen, nedg, nl, edges, cav, w.cav, ifull, iinfo, rinfo, ierro);
    sc.value = m.cav.imark;
    inssetdebug_(0, iopt, ropt, 0);
    if (ierro != 0) return ierro;
    const Cols<const int> bf = tris();
    // Vertices of the new triangles need new germs because the old ones may have been deleted with
    // the cavity. This also marks an inserted point as present.
    for (int f = nface0 + 1; f <= m.cav.nface; ++f)
      if (bf(1, f) > 0)
        for (int k = 1; k <= 3; ++k) m.base[bf(k, f)] = f;
    return 0;
  }

  // ---- rows ----
  Cols<int> led() const { return rows.ledge; }
  // The link entry (3 or 4) of row j at vertex v, 0 when j does not hold v.
  int slot(int j, int v) const { return led()(1, j) == v ? 3 : led()(2, j) == v ? 4 : 0; }
  // The neighbour `link` of row `from` at vertex v is made to see row `to` in place of `from`: a
  // positive link is a row whose entry at v changes; a negative one starts the cycle of rows
  // around v, whose entry -from becomes -to. False when the rows do not hold v as they should.
  bool relink(int link, int v, int from, int to) {
    if (link == 0) return true;
    if (link > 0) {
      if (link > rows.nrow) return false;
      const int s = slot(link, v);
      if (s == 0) return false;
      led()(s, link) = to;
      return true;
    }
    // Take rows 4, 7 and 9 around v with entries -7, -9 and -4. Replacing 4 by 12 starts at row 7,
    // finds -9, moves to row 9, finds -4 and writes -12. The step bound stops a cycle that never
    // names `from`; a zero or positive entry stops the walk through the test on j.
    int j = -link;
    for (int step = 0; step <= rows.nrow && j >= 1 && j <= rows.nrow; ++step) {
      const int s = slot(j, v);
      if (s == 0) return false;
      if (led()(s, j) == -from) {
        led()(s, j) = -to;
        return true;
      }
      j = -led()(s, j);
    }
    return false;
  }
};

}  // namespace

void am_insline_(msh* mesh, double tol, int* insiopt, double* insropt, LineInsMesh& m, const SrfBackground& b,
                 LineRowTable& rows, LineInsWork& w, const LineInsLine& line, int nlina, Vec1<int> linpa, int nlinp,
                 Vec1<const int> linp, int& ierr) {
  kprint(" inserting line ", nlina, m.cav.npoin);
  ierr = 0;
  if (nlina < 2) {
    kprint("  ## ERROR: INSLINE: INVALID LINE ", nlina);
    kprint("  ONLY ONE POINT NLINA = ", nlina);
    ierr = 1;
    return;
  }
  if (line.itype == 2) {
    kprint("  manifold line rejected ");
    return;
  }
  Ins s(mesh, tol, insiopt, insropt, m, b, rows, w, line);
  // The zeros come first, so a point in both sequences ends at 1 and is spared by the collapse,
  // which takes only points not marked 1.
  for (int i = 1; i <= nlinp; ++i) m.lwork[linp[i]] = 0;
  for (int i = 1; i <= nlina; ++i) m.lwork[linpa[i]] = 1;
  const Cols<int> led = rows.ledge;
  const SrfBoundary bnd = s.boundary();
  // Read once, because the flag is set to 0 around each operator call and a later read would see
  // that 0.
  const int debug = insgetdebug_(0, insiopt, insropt);

  // ---- insertion passes ----
  int nrej = 0, nins = 0;
  for (int pass = 1; pass <= kInsertPasses; ++pass) {
    nrej = 0;
    for (int i = 1; i <= nlina - 1; ++i) {
      const int p = linpa[i];
      if (m.base[p] != 0) continue;
      int germ = m.prow[p];
      // A point without a row borrows that of the nearest earlier point that has one: with prow 0
      // at points 4 and 3 and 17 at point 2, point 4 is located from row 17.
      for (int j = i - 1; j >= 1 && germ < 1; --j) germ = m.prow[linpa[j]];
      int r = 0, ipwalk = 0, lerr = 0;
      if (germ >= 1) {
        BackLines bl;
        bl.npoin = m.cav.npoin;
        bl.nedge = rows.nrow;
        bl.coorb = s.xyz();
        bl.inpoeb = Cols<const int>(led.data(), 4);
        bl.ledgb = Vec1<const int>(rows.ledg1.data());
        double wt[2], foot[3], dist = 0.0;
        am_flwlin_(bl, *rows.vcounter, rows.visit, s.xyz().col(p), germ, 0, 0, r, ipwalk, wt, foot, dist, 0, lerr);
      }
      if (r < 1 || lerr != 0) {
        kprint("  ## internal: insline: line localisation failed ", p);
        kprint(" edge ", line.iref);
        ++nrej;
        continue;
      }
      const int ip1 = led(1, r), ip2 = led(2, r);
      const double len1 = s.length(ip1, p);
      // The point coincides with ip1 in the metric, so the line takes ip1 in its place and no tiny
      // edge is made. The mark keeps ip1 from being collapsed later, and nrej does not count the
      // point.
      if (len1 <= kShortLine) {
        kprint(" **** small length len1 (todo) ", len1);
        linpa[i] = ip1;
        m.lwork[ip1] = 1;
        continue;
      }
      const double len2 = s.length(p, ip2);
      if (len2 <= kShortLine) {
        kprint(" **** small lenghth len2 (todo) ", len2);
        linpa[i] = ip2;
        m.lwork[ip2] = 1;
        continue;
      }
      // The triangles around the host edge, from the surface ball of ip1.
      int nfac = 0, berr = 0;
      ballfr_(s.tris(), s.fsu(), s.fstamp(), s.sc, ip1, m.base[ip1], kInsLineCav, nfac, Vec1<int>(w.fball.get()),
              Vec1<int>(w.fpos.get()), berr);
      if (berr != 0) {
        kprint("  ## internal : point ", ip1, " is not inserted !!! ");
        kprint(" base ", m.base[ip1]);
      }
      int gface = 0;
      for (int j = 1; j <= nfac && gface == 0; ++j) {
        const int f = w.fball[std::size_t(j - 1)];
        if (f >= 1 && tri_vertex_pos(s.tris(), f, ip2) != 0) gface = f;
      }
      if (gface == 0) {
        kprint("  ## internal: edge ", ip1, ip2);
        kprint("  is not the current mesh !!! (incoherent local-topology)");
        ++nrej;
        continue;
      }
      // The ball of ip1 served only to find gface. The shell of the edge (ip1, ip2) now overwrites
      // fball, hence the count restarts at 0.
      int nesue = 0, serr = 0, isurf = 0;
      nfac = 0;
      shell3mc_(s.tris(), s.fsu(), s.tets(), s.vois(), s.fstamp(), s.tstamp(), s.sc, ip1, ip2, gface,
                s.tris()(4, gface), kInsLineCav, nesue, Vec1<int>(w.tball.get()), Vec1<int>(w.tpos.get()),
                kInsLineCav, nfac, Vec1<int>(w.fball.get()), serr, isurf);
      const int edge[2] = {ip1, ip2};
      const Cols<const int> lline(edge, 2);
      int cerr = 0;
      am_linecav_(mesh, tol, bnd, s.tris(), s.fsu(), Vec1<const int>(m.cav.lfasu), s.sc, s.fstamp(), b, p, 1, lline,
                  kInsLineCav, nfac, Vec1<int>(w.fball.get()), 0, cerr);
      if (debug == 1) {
        double a0 = 0.0, a1 = 0.0, q1 = 0.0;
        int gerr = 0;
        am_chkgeoapp0_(nfac, Vec1<const int>(w.fball.get()), s.tris(), Vec1<const int>(m.cav.lfasu), bnd, b, a0);
        am_chkgeoapp1_(s.fan(), s.sc, s.pstamp(), s.fstamp(), p, s.type_of(p), nfac, Vec1<const int>(w.fball.get()),
                       1, lline, bnd, b, q1, a1, gerr);
        kprint(" geoapp0 ", a0, " geoapp1 ", a1, " qworst ", q1);
      }
      // The cavity is stamped afresh here, after the debug check that also raises the counter,
      // because am_srf2volcav_ receives these stamps to collect the tetrahedra.
      am_marksrfcav_(s.sc, s.fstamp(), nfac, Vec1<const int>(w.fball.get()));
      int nesup = 0, verr = 0;
      am_srf2volcav_(m.cav.nface, m.cav.nelem, s.tris(), s.fsu(), s.tets(), s.vois(), s.sc, s.fstamp(), s.tstamp(),
                     nfac, Vec1<const int>(w.fball.get()), kInsLineCav, nesup, Vec1<int>(w.tball.get()), verr);
      if (verr != 0) kprint("  ** internal: am_srf2volcav failed in am_insline ");
      inssetdebug_(0, insiopt, insropt, 0);
      const int ierro = s.operate(p, nesup, w.tball.get(), nfac, w.fball.get(), 1, edge);
      if (ierro != 0) {
        kprint(" ierro ", ierro, " ipins ", p, " ipoi1-2 ", ip1, ip2);
        ++nrej;
        s.write_line(nlina, linpa);
        continue;
      }
      if (rows.nrow + 1 >= rows.medge) {
        kprint("  ## ERROR: INCREASE MEDGE ", rows.medge);
        ierr = 1;
        return;
      }
      // Row r = (ip1, ip2) becomes (ip1, p) and the new row n = (p, ip2).
      const int n = rows.nrow + 1;
      // The links are saved before the rows are rewritten. With nrow 8, r = 4 = (10, 20), links 3
      // and 5, and p = 31, row 4 becomes (10, 31) with links 3 and 9, row 9 is (31, 20) with links
      // 4 and 5, and the entry of row 5 at vertex 20 changes from 4 to 9.
      const int at1 = led(3, r), at2 = led(4, r);
      if (at1 > 0 && at1 <= rows.nrow && s.slot(at1, ip1) == 0) kprint("  ## internal error : invalid topology (1) ! ");
      rows.nrow = n;
      led(1, n) = p, led(2, n) = ip2, led(3, n) = r, led(4, n) = at2;
      led(2, r) = p, led(4, r) = n;
      if (!s.relink(at2, ip2, r, n)) kprint("  ## internal error : invalid topology (2) ! ");
      rows.marks[n] = rows.marks[r];
      rows.ledg1[n] = rows.ledg1[r];
      rows.ledg2[n] = rows.ledg2[r];
      rows.visit[n] = rows.visit[r];  // an old value: never the stamp of a later walk
      m.prow[ip1] = r;
      m.prow[p] = n;
      // Row r no longer holds ip2, so its starting row has to move to n.
      m.prow[ip2] = n;
      ++nins;
    }
    kprint(" number of rejection ", nrej);
    kprint(" number of insertion ", nins);
    if (nrej == 0) break;
  }

  // ---- collapse of the vertices the new line dropped ----
  int ncol = 0;
  for (int i = 1; i <= nlinp - 1; ++i) {
    const int p = linp[i];
    if (m.lwork[p] == 1 || !s.live_face(m.base[p]) || m.prow[p] < 1) continue;
    const int r = m.prow[p];
    const int sr = s.slot(r, p);
    if (sr == 0) {
      kprint("  ## internal error: edge ", r, "  do not contain ", p, " => invalid topology (3) ");
      kprint("  edge ", r, "=", led(1, r), led(2, r), led(3, r), led(4, r));
      ++nrej;
      continue;
    }
    // The slot of p gives the opposite side of the row: for r = 4 = (10, 31) with links 3 and 9
    // and p = 31, sr is 4, ip1 is 10, far1 is 3 and r2 is 9.
    const int ip1 = sr == 3 ? led(2, r) : led(1, r);
    const int far1 = sr == 3 ? led(4, r) : led(3, r);
    const int r2 = led(sr, r);
    // Only a positive link leads to a single second row. A free end (0) or a cycle of rows
    // (negative) gives sr2 0, and p is kept.
    const int sr2 = r2 >= 1 && r2 <= rows.nrow ? s.slot(r2, p) : 0;
    if (sr2 == 0) {
      kprint("  ## internal error: edge ", r2, "  do not contain ", p, " => invalid topology (4) ");
      if (r2 >= 1 && r2 <= rows.nrow) kprint("  edge ", r2, "=", led(1, r2), led(2, r2), led(3, r2), led(4, r2));
      ++nrej;
      continue;
    }
    const int ip2 = sr2 == 3 ? led(2, r2) : led(1, r2);
    const int far2 = sr2 == 3 ? led(4, r2) : led(3, r2);
    if (ip1 == ip2 || r2 == r) {  // a closed line of two rows keeps its vertices
      ++nrej;
      continue;
    }

    const int gface = m.base[p];
    int nesup = 0, nfac = 0, berr = 0;
    ball3mc_(s.tris(), s.fsu(), s.tets(), s.vois(), s.fstamp(), s.tstamp(), s.sc, p, gface, s.tris()(4, gface),
             kInsLineCav, nesup, Vec1<int>(w.tball.get()), Vec1<int>(w.tpos.get()), kInsLineCav, nfac,
             Vec1<int>(w.fball.get()), Vec1<int>(w.fpos.get()), berr);
    if (berr != 0) {
      kprint(" ## internal error : invalid topology (5) ");
      ++nrej;
      continue;
    }
    const int edges[4] = {ip1, p, p, ip2};
    const Cols<const int> lline(edges, 2);
    double geoap[2] = {0.0, 0.0}, gqmax[2] = {0.0, 0.0};
    const int ends[2] = {ip1, ip2};
    for (int e = 0; e < 2; ++e) {
      int gerr = 0;
      am_chkgeoapp1_(s.fan(), s.sc, s.pstamp(), s.fstamp(), ends[e], s.type_of(ends[e]), nfac,
                     Vec1<const int>(w.fball.get()), 2, lline, bnd, b, gqmax[e], geoap[e], gerr);
    }
    int target = 0;
    // The larger approximation value wins, then the smaller worst quality: values 0.4 and 0.4 with
    // qualities 3 and 2 pick ip2, as does a full tie. A fan that turns over has a value of 0 or
    // less and cannot beat one above 0.1.
    if (geoap[0] > 0.1 || geoap[1] > 0.1) {
      target = (geoap[0] > geoap[1] || (geoap[0] == geoap[1] && gqmax[0] < gqmax[1])) ? 0 : 1;
    } else {
      target = -1;
      // Neither fan follows the surface well enough, so am_linecav_ is tried for ip1, then ip2,
      // and the first end without an error becomes the target.
      for (int e = 0; e < 2 && target < 0; ++e) {
        int ntry = nfac, cerr = 0;
        am_linecav_(mesh, tol, bnd, s.tris(), s.fsu(), Vec1<const int>(m.cav.lfasu), s.sc, s.fstamp(), b, ends[e], 2,
                    lline, kInsLineCav, ntry, Vec1<int>(w.fball.get()), 0, cerr);
        if (cerr == 0) target = e;
      }
      if (target < 0) {
        kprint(" ** warning : fradapline: invalid collapse ==> local optimization  (todo) ", geoap[0], geoap[1]);
        kprint(" point to suprre iprem ", p, ip1, ip2);
        s.write_line(nlina, linpa);
        ++nrej;
        continue;
      }
    }
    const int nlinc = line.iopen == 1 ? 2 : 0;
    int ierro = s.operate(ends[target], nesup, w.tball.get(), nfac, w.fball.get(), 2, edges);
    if (ierro != 0) {
      kprint(" ierro ", ierro, "ipins ", ends[target], " itry ", 1, " nlinc ", nlinc);
      const int other = 1 - target;
      // A second try needs more than 0.5 at the other end: values 0.9 and 0.6 allow it, 0.9 and
      // 0.3 do not. A target found through am_linecav_ never gets one, both values being 0.1 or
      // less.
      if (geoap[other] > 0.5) {
        target = other;
        ierro = s.operate(ends[target], nesup, w.tball.get(), nfac, w.fball.get(), 2, edges);
      }
    }
    if (ierro != 0) {
      kprint(" ierro ", ierro, "ipins ", ends[target], " iprem   ", p);
      kprint(" ipoi1 ", ip1, " geoap1 ", geoap[0], " gqmax1 ", gqmax[0]);
      kprint(" ipoi2 ", ip2, " geoap2 ", geoap[1], " gqmax2 ", gqmax[1]);
      ++nrej;
      continue;
    }
    // Rows r = (ip1, p) and r2 = (p, ip2) merge into r2 = (ip1, ip2).
    m.base[p] = 0;
    m.prow[p] = 0;
    // The emptied row keeps its place and nrow does not shrink, so the numbers of the other rows
    // stay valid.
    led(1, r) = led(2, r) = led(3, r) = led(4, r) = 0;
    // Rows 4 = (10, 31) with links 3 and 9 and 9 = (31, 20) with links 4 and 5 merge into 9 = (10,
    // 20) with links 3 and 5. Row 3 must then name 9 instead of 4, while row 5 already names 9 and
    // is only checked.
    led(1, r2) = ip1, led(2, r2) = ip2, led(3, r2) = far1, led(4, r2) = far2;
    if (!s.relink(far1, ip1, r, r2)) kprint("  ## internal error : invalid topology (6) ");
    if (far2 > 0 && s.slot(far2, ip2) == 0) kprint("  ## internal error : invalid topology (7) ");
    // The starting row of ip1 may still be r, which is now empty.
    m.prow[ip1] = r2;
    m.prow[ip2] = r2;
    ++ncol;
  }
  kprint(" number of rejection ", nrej);
  kprint(" number of collapse  ", ncol);
  // The count still includes the rejections of the last insertion pass, as the collapse only adds
  // to it. Rejections lead to this output but leave ierr at 0.
  if (nrej > 0) s.write_line(nlina, linpa);
}
