/*
 * Remeshes the boundary lines of a mesh in one pass, when the option slot asks for it. The setup
 * fills the line-edge rows, sizes the work arrays from the metric length of all rows, and packs
 * shared views into pts, table and im. am_linesweeps_ then picks the order and calls the take
 * lambda for a line, which rebuilds its vertex list, fits a spline, asks for a new discretisation
 * and makes the mesh follow it. Counts and the time stamp travel between cav and those records
 * around the calls, so the order of these copies matters.
 */
#include "kernel/surface/am_fradapline.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "cad/vardoa_cad.hpp"
#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/geometry/am_line.hpp"
#include "kernel/geometry/am_linesweep.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/am_srfgeoapp.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/vardoa_periodic.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr int kSurfAround = 128;  // surfaces listed around the first edge of a line
// Floor for the length of the vertex lists, in entries, whatever the size of the mesh.
constexpr int kMinLineList = 128000;

// Zeroed work of the pass: calloc leaves the pages a pass does not reach untouched.
struct FreeDeleter {
  // Memory from calloc has to go back through free; the default deleter of unique_ptr would use
  // delete[] on it.
  void operator()(void* p) const { std::free(p); }
};
template <class T>
std::unique_ptr<T[], FreeDeleter> zeroed(std::size_t n) {
  // The extra entry keeps the request above zero bytes: for n = 0 calloc may return null, which
  // the next test would take for exhausted memory.
  T* p = static_cast<T*>(std::calloc(n + 1, sizeof(T)));
  if (p == nullptr) vardoa_memoryexit_();
  return std::unique_ptr<T[], FreeDeleter>(p);
}
// Entries of int and double start uninitialised here, so this suits buffers that are written
// before they are read.
template <class T>
std::unique_ptr<T[]> scratch(std::size_t n) {
  return std::unique_ptr<T[]>(new T[n + 1]);
}

// The periodic line tables of the pass, copied from the mesh record.
struct PerioCopy {
  // These arrays own the storage and t only views it, so the struct has to live as long as the
  // pass uses t.
  std::unique_ptr<int[]> bline, plini;
  std::unique_ptr<double[]> plinr;
  LinePerioTables t;
};

}  // namespace

void am_fradapline_(msh* mesh, int* iopt, double* dopt, LinePassMesh& m, const LineBack& bk, const SrfBackground& sb,
                    LinePassRows& rows) {
  if (at(iopt, Iopt::line_adaptation) != 1) return;
  const int verbosity = at(iopt, Iopt::verbosity);
  CavMesh& cav = m.cav;

  // Cavity options of the line insertions.
  int insiopt[kInsIoptLen];
  double insropt[kInsRoptLen];
  inssetopt_(0, insiopt, insropt);
  inssetiblsrf_(0, insiopt, insropt, 1);
  insseticol_(0, insiopt, insropt, 1);
  inssetngwstp_(0, insiopt, insropt, 50);
  inssetnoremconspts_(0, insiopt, insropt, 1);
  inssetmrestart_(0, insiopt, insropt, 40);
  inssetgeoapp_(0, insiopt, insropt, -1.0);
  inssetangm_(0, insiopt, insropt, 180.0);

  kprint("  Line Mesh Adaptation ");
  kprint("  Error ", std::min(0.01, std::max(1e-6, at(dopt, Dopt::geometric_tolerance))));

  // Periodic line conditions.
  int ncond = 0;
  getnumberofperiodiccdt_(mesh, 0, ncond);
  PerioCopy perio;
  // Stays null without periodic conditions; the later tests on it are what skips the periodic
  // work.
  const LinePerioTables* tables = nullptr;
  if (ncond >= 1 && m.nline >= 1) {
    kprint(ncond, " periodic condition(s) on lines ");
    perio.bline = std::unique_ptr<int[]>(new int[4 * std::size_t(m.nline)]());
    perio.plini = std::unique_ptr<int[]>(new int[3 * std::size_t(ncond)]());
    perio.plinr = std::unique_ptr<double[]>(new double[6 * std::size_t(ncond)]());
    perio.t.nline = m.nline;
    perio.t.ncond = ncond;
    perio.t.bline = Cols<int>(perio.bline.get(), 4);
    perio.t.plini = Cols<int>(perio.plini.get(), 3);
    perio.t.plinr = Cols<double>(perio.plinr.get(), 6);
    getperiodiccdt_(mesh, 0, m.nline, perio.t.bline, ncond, perio.t.plini, perio.t.plinr);
    // Rows 3 and 4 belong to the pass: row 3 becomes 1 once a line is remeshed, and row 4 keeps
    // the table row from which its new vertices can be walked. Both start at 0, or a line would
    // count as done before its turn.
    for (int r = 1; r <= m.nline; ++r) perio.t.bline(3, r) = perio.t.bline(4, r) = 0;
    tables = &perio.t;
  }

  // The flag is the inverse of the tag: tagsurf 1 gives 0, any other value gives 1 and so protects
  // the surface.
  if (cav.srfflag != nullptr)
    for (int s = 0; s < m.nsurf; ++s) cav.srfflag[s] = m.tagsurf[s] == 1 ? 0 : 1;

  // The rows of the typed edges.
  int nrow = 0, herr = 0;
  glogetdlines_(mesh, cav.npoin, rows.medge, nrow, rows.ledge, rows.ledg1, rows.ledg2, herr);
  // Tested before nrow is used, because a row table that does not fit must leave the lines
  // untouched.
  if (herr != 0) {
    kprint("  ## ERROR: FRADAPLINE: MORE LINE EDGES THAN LINE-EDGE ROWS ", rows.medge);
    kprint("  LINES LEFT UNCHANGED ");
    return;
  }
  if (nrow < 1) return;
  const Cols<int> led(rows.ledge, 4);
  const Cols<const double> xyz(cav.coord, 3);
  const Cols<double> met1(cav.met, 6), met3(m.usrmet3, 6);
  double total = 0.0;
  for (int k = 1; k <= nrow; ++k) {
    const int a = led(1, k), b = led(2, k);
    if (a == b) continue;
    double e[3];
    for (int c = 0; c < 3; ++c) e[c] = xyz(c + 1, b) - xyz(c + 1, a);
    total += getlenedg_(e, met1.col(a), met1.col(b), 1);
  }
  kprint(" total length of lines ", total);
  const double want = total + 0.5 + 1.0;
  // At unit metric length a line needs about as many edges as it is long, so the rounded total
  // plus one estimates the longest list. A total of 250000.2 gives 250001 entries, while a total
  // of 900 gives 901 and the floor of 128000 wins. The cap at 2000000000 keeps the conversion to
  // int in range.
  const int mlinp = std::max({nrow, kMinLineList, want < 2.0e9 ? int(want) : 2000000000});

  // Work of the pass.
  auto cspl = scratch<double>(13 * std::size_t(mlinp));
  auto rad = scratch<double>(std::size_t(mlinp));
  auto linp = zeroed<int>(std::size_t(mlinp)), linpa = zeroed<int>(std::size_t(mlinp)),
       lseg = zeroed<int>(std::size_t(mlinp)), linpp = zeroed<int>(std::size_t(mlinp));
  // Both are indexed by vertex and sized by the capacity mpoin, not by the present count, because
  // vertices are added during the pass.
  auto prow = zeroed<int>(std::size_t(m.mpoin)), lwork = zeroed<int>(std::size_t(m.mpoin));
  auto lref = scratch<int>(kSurfAround), lfac = scratch<int>(kSurfAround);
  auto insw = std::make_unique<LineInsWork>();

  am_splitlin_(nrow, Vec1<const int>(cav.lpoib), Cols<const int>(cav.bconi, 6), led);
  // Gives the surface searches a triangle to start from at a vertex. Where base is not above 0,
  // take skips those searches.
  setbasefr_(cav.npoin, cav.nface, Cols<const int>(cav.bface, 4), Vec1<int>(m.base));
  // The caller's marks may hold old values, so they are cleared before the counter hands out its
  // first stamp; a leftover equal to a stamp would be read as a mark of this pass.
  ifilvc_(nrow, rows.marks, 0);
  StampCounter passc;  // the row marks: the pass stamp, then the visits of the walks
  const int stamp = passc.fresh();

  if (verbosity >= 2) {
    gmfwrtmshgeo_(mesh, "line0.meshb", 3, cav.npoin, cav.nelem, cav.nface, xyz, Cols<const int>(cav.intmat, 4),
                  Cols<const int>(cav.bface, 4), Vec1<const int>(cav.lfasu), cav.nbpoi, Cols<const int>(cav.bconi, 6));
    gmfwrtmet_("line0.solb", 3, cav.npoin, Cols<const double>(cav.met, 6));
  }

  // The records handed to the re-discretisation and the insertion.
  LinePoints pts;
  pts.mpoin = m.mpoin;
  pts.mboun = m.mboun;
  pts.coord = Cols<double>(cav.coord, 3);
  pts.base = Vec1<int>(m.base);
  pts.prow = Vec1<int>(prow.get());
  pts.lpoib = Vec1<int>(cav.lpoib);
  pts.bconi = Cols<int>(cav.bconi, 6);
  pts.bconr = Cols<double>(cav.bconr, 5);
  pts.met1 = met1;
  pts.met2 = Cols<double>(m.usrmet2, 6);
  pts.met3 = met3;
  pts.colpoi = Vec1<int>(m.colpoi);
  pts.gerbk = Vec1<int>(m.gerbk);
  pts.pmark = Vec1<int>(cav.pmark);

  LineRowTable table;
  table.medge = rows.medge;
  table.nrow = nrow;
  table.ledge = led;
  table.marks = Vec1<int>(rows.marks);
  table.ledg1 = Vec1<int>(rows.ledg1);
  table.ledg2 = Vec1<int>(rows.ledg2);
  // Visits and pass marks share one array. Both draw their values from passc, so a visit value
  // differs from the pass stamp.
  table.visit = Vec1<int>(rows.marks);
  table.vcounter = &passc;

  LineInsMesh im;
  im.base = Vec1<int>(m.base);
  im.prow = Vec1<int>(prow.get());
  im.lwork = Vec1<int>(lwork.get());

  StampCounter sc(cav.imark);  // the walks of the mesh share its time stamp
  volmark::attach_marks(cav, sc);

  // Views, not copies: triangles changed by one insertion are seen by the searches of the next
  // line and by the closing reports.
  const Cols<const int> bface(cav.bface, 4), fsufa(cav.fsufa, 4);
  const Vec1<const int> lfasu(cav.lfasu);
  const int ireport = bk.isurloc > 0 ? 1 : 0;

  // Handles the line through row k; c is the periodic condition and is used for a slave only.
  // Taken is also returned for a line that is too short or not selected, so it does not prove that
  // the line was remeshed. Abandoned means that the re-discretisation failed.
  auto take = [&](int k, LineRole role, int c) -> LineOutcome {
    const int r = table.ledg1[k];
    const int type = table.ledg2[k];
    const int ip1 = led(1, k), ip2 = led(2, k);
    // The line counts as open unless there is a triangle at its first vertex from which to test
    // it.
    int iopen = 1;
    if (cav.nface > 0 && m.base[ip1 - 1] > 0) {
      int oerr = 0;
      cav.imark = sc.value;
      iopen = isopenline_(bface, fsufa, cav.nface, ip1, ip2, m.base[ip1 - 1], oerr) ? 1 : 0;
    }
    int nlinp = 0, iclos = 0;
    am_getline2_(table.nrow, led, stamp, table.marks, k, mlinp, nlinp, Vec1<int>(linp.get()), pts.prow, iclos);
    // linp has room for mlinp entries, so the count is held to that before any loop relies on it.
    nlinp = std::min(nlinp, mlinp);
    if (nlinp < 2) return LineOutcome::Taken;
    const Vec1<int> lp(linp.get());

    // Selection by line and surface tags.
    bool selected = r < 1 || r > m.nline || m.taglin[r - 1] == 1;
    int nref = 0;
    // Surfaces are looked up around the first edge only. With surfaces 3 and 7 there, tagged 1 and
    // 0, the line is refused even when taglin is 1. With no triangle at the vertex nref stays 0
    // and the line tag alone decides.
    if (m.base[lp[1] - 1] > 0) {
      int serr = 0;
      srfsedge_(bface, fsufa, lfasu, sc, Vec1<int>(cav.lface), lp[1], lp[2], m.base[lp[1] - 1], kSurfAround, nref,
                Vec1<int>(lref.get()), Vec1<int>(lfac.get()), serr);
      for (int i = 0; i < nref; ++i) {
        const int s = lref[std::size_t(i)];
        if (s < 1 || s > m.nsurf || m.tagsurf[s - 1] < 1) selected = false;
      }
    }
    if (!selected) return LineOutcome::Taken;

    kprint("  ");
    kprint(" --------------------------------------------------- ");
    kprint(" adapting line ", r, " type ", type);
    kprint(" ");
    if (tables != nullptr && r >= 1 && r <= m.nline && tables->bline(1, r) >= 1) {
      const int cc = tables->bline(1, r);
      kprint(" line bdry cdt.     ", tables->bline(1, r), tables->bline(2, r), tables->bline(3, r), tables->bline(4, r));
      if (cc >= 1 && cc <= ncond) {
        kprint(" periodic condition ", tables->plini(1, cc), tables->plini(2, cc), tables->plini(3, cc));
        kprint(" periodic condition ", tables->plinr(1, cc), tables->plinr(2, cc), tables->plinr(3, cc),
               tables->plinr(4, cc), tables->plinr(5, cc), tables->plinr(6, cc));
      }
    }
    kprint(" ------------------------------------------------------ ");
    for (int i = 0; i < nref; ++i) kprint(" attached to surf ", lref[std::size_t(i)]);

    // Spline through the line, its parameters on the vertices, the metric of the lengths.
    const Cols<double> sp(cspl.get(), 13);
    for (int i = 1; i <= nlinp; ++i)
      for (int d = 1; d <= 3; ++d) sp(10 + d, i) = xyz(d, lp[i]);
    csplin_(3, 13, nlinp, cspl.get());
    cvpcubic_(0, 13, nlinp, cspl.get(), rad.get());
    // met3 is refreshed from met1 on the vertices of this line only, and must be ready before the
    // length is summed below. A vertex without a boundary point stops the run, since its parameter
    // would have no column in bconr.
    for (int i = 1; i <= nlinp; ++i) {
      const int v = lp[i];
      for (int q = 1; q <= 6; ++q) met3(q, v) = met1(q, v);
      const int ib = cav.lpoib[v - 1];
      if (ib < 1) {
        kprint("  ## ERROR: FRADAPLINE: LINE POINT WITHOUT BOUNDARY POINT ", v);
        vardoa_internalexit_();
      }
      pts.bconr(2, ib) = sp(1, i);
    }
    const int ib1 = cav.lpoib[lp[1] - 1], ibn = cav.lpoib[lp[nlinp] - 1];
    double tdir[2];
    // From four vertices on, vertices 2 and 3 are both interior and supply the pair. With three,
    // vertex 3 is already the end, so the values of the two ends serve.
    if (nlinp > 3) {
      tdir[0] = pts.bconr(1, cav.lpoib[lp[2] - 1]);
      tdir[1] = pts.bconr(1, cav.lpoib[lp[3] - 1]);
    } else {
      tdir[0] = pts.bconr(1, ib1);
      tdir[1] = pts.bconr(1, ibn);
    }
    int ierr = 0;
    cad_uendpoints_(mesh, r, xyz.col(lp[1]), pts.bconr(1, ib1), xyz.col(lp[nlinp]), pts.bconr(1, ibn), tdir, ierr);

    double lenlin = 0.0;
    for (int i = 1; i < nlinp; ++i) {
      const int a = lp[i], b = lp[i + 1];
      if (a == b) continue;
      double e[3];
      for (int d = 0; d < 3; ++d) e[d] = xyz(d + 1, b) - xyz(d + 1, a);
      lenlin += getlenedg_(e, met3.col(a), met3.col(b), 1);
    }
    kprintf("   Adaptine line %10d Type %2d Open %2d End-Points %10d  %10d  Length %20.12f\n", r, type, iopen, lp[1],
            lp[nlinp], lenlin);

    // The new discretisation.
    LineIn in;
    in.m = nlinp;
    in.v = Vec1<const int>(linp.get());
    in.iclos = iclos;
    in.lenlin = lenlin;
    in.iref = r;
    in.nsurf = nref;
    // At most two surface references are handed on, while nsurf keeps the full count: with three
    // surfaces, nsurf is 3 and srefs holds the first two.
    for (int i = 0; i < std::min(nref, 2); ++i) in.srefs[i] = lref[std::size_t(i)];
    in.nspl = nlinp;
    in.cspl = Cols<const double>(cspl.get(), 13);
    LineOut out;
    out.mlinp = mlinp;
    out.linpa = Vec1<int>(linpa.get());
    out.lseg = Vec1<int>(lseg.get());
    // New vertices are numbered on from these counts, so pts must pick up what earlier lines
    // added.
    pts.npoin = cav.npoin;
    pts.npoib = cav.nbpoi;
    int nnewp = 0;
    if (role == LineRole::Slave) {
      // The master's new vertices are walked again from the row stored in bline(4, master) when
      // that line was finished. They go into linpp because linp still holds the old vertices of
      // the slave.
      const int master = tables->plini(1, c);
      kprint("  --- remeshing periodic line ", c);
      int nlinpp = 0, iclosm = 0;
      am_getline2_(table.nrow, led, stamp, table.marks, tables->bline(4, master), mlinp, nlinpp,
                   Vec1<int>(linpp.get()), pts.prow, iclosm);
      nlinpp = std::min(nlinpp, mlinp);
      const Vec1<const int> lpp(linpp.get());
      kprint(" *** getting master line ", nlinpp, " iclos ", iclosm, " nlinp ", nlinp);
      if (nlinpp >= 1) kprint(" linpp ", lpp[1], lpp[nlinpp]);
      kprint(" nref ", nref);
      gmfwrtmshgeo_(mesh, "line.meshb", 3, cav.npoin, 0, cav.nface, xyz, Cols<const int>(cav.intmat, 4), bface, lfasu,
                    cav.nbpoi, Cols<const int>(cav.bconi, 6));
      gmfwrtmet_("line.solb", 3, cav.npoin, Cols<const double>(m.usrmet3, 6));
      LineRows lr;
      lr.nrow = table.nrow;
      lr.ledge = led;
      lr.marks = table.marks;
      lr.stamp = &passc;
      LinePerio cdt;
      cdt.condi = &tables->plini(1, c);
      cdt.condr = &tables->plinr(1, c);
      am_sublineper_(pts, bk, ireport, lr, nnewp, in, out, master, cdt, nlinpp, lpp, ierr);
      kprint(" iclos ", iclos, lpp[1], lpp[std::max(nlinpp, 1)]);
      gmfwrtlin_("line-adap.meshb", 3, pts.npoin, out.nlina, xyz, Vec1<const int>(linpa.get()));
      gmfwrtlin_("line-init.meshb", 3, pts.npoin, nlinp, xyz, Vec1<const int>(linp.get()));
      gmfwrtlin_("line-master.meshb", 3, pts.npoin, nlinpp, xyz, lpp);
    } else {
      am_subline_(pts, bk, ireport, nnewp, in, out, 1, ierr);
    }
    // The counts go back before the error test, so cav and pts agree even when the line is
    // abandoned.
    cav.npoin = pts.npoin;
    cav.nbpoi = pts.npoib;
    // Leaving here keeps the old edges in place and bline(3, r) at 0, so the line is not recorded
    // as remeshed.
    if (ierr != 0) return LineOutcome::Abandoned;

    const int nlina = out.nlina;
    const Vec1<int> la(linpa.get());
    if (nlina < 1 || la[nlina] != lp[nlinp]) {
      kprint(" ## ERROR: WRONG END LINE ", lp[nlinp], nlina >= 1 ? la[nlina] : 0);
      kprint(" ## ERROR: WRONG END LINE ", lp[1], nlina >= 1 ? la[1] : 0);
      kprint(" LINE ", k, " ref ", r);
    }

    if (cav.nface >= 1) {
      // im.cav is a copy made for this line. It must carry the current stamp in, and the element
      // count, face count and stamp that the insertion changes must be carried back out, or the
      // next line would work with stale values.
      im.cav = cav;
      im.cav.imark = sc.value;
      const LineInsLine line{r, type, iopen};
      int ierri = 0;
      am_insline_(mesh, at(dopt, Dopt::geoapp), insiopt, insropt, im, sb, table, *insw, line, nlina, la, nlinp,
                  Vec1<const int>(linp.get()), ierri);
      cav.nelem = im.cav.nelem;
      cav.nface = im.cav.nface;
      sc.value = cav.imark = im.cav.imark;
    } else {
      // Without triangles only the edge table has to follow the line. Old edges are removed first:
      // if edge 17-42 is in both lists, removing it after the additions would lose it. Removal
      // takes the smaller vertex first, so the pair (42, 17) is passed as 17, 42.
      for (int j = 1; j < nlinp; ++j) {
        const int a = std::min(lp[j], lp[j + 1]), b = std::max(lp[j], lp[j + 1]);
        int rec[4], rerr = 0;
        gloremhashefr_(mesh, a, b, rec, rerr);
      }
      for (int j = 1; j < nlina; ++j) {
        const int rec[4] = {la[j], la[j + 1], type, r};
        int aerr = 0;
        glovaddhashefr_(mesh, rec, aerr);
      }
    }
    if (tables != nullptr && r >= 1 && r <= m.nline) {
      // Records the line for its periodic partner. prow is read only now, after the mesh has
      // followed the new list. The writes go through perio.t and are seen through tables, which
      // points to it.
      perio.t.bline(3, r) = 1;
      perio.t.bline(4, r) = nlina >= 1 ? pts.prow[la[1]] : 0;
    }
    return LineOutcome::Taken;
  };
  // No line is changed before this call; the sweep decides the order and runs take. It gets tables
  // so that a slave can wait for its master.
  am_linesweeps_(table.nrow, Cols<const int>(rows.ledge, 4), Vec1<const int>(rows.marks), Vec1<const int>(rows.ledg1),
                 stamp, tables, take);

  // The closing reports read cav.nface again, since the insertions may have changed it.
  histfacqua_(cav.nface, Vec1<const double>(cav.facqua), bface);
  am_rprtgeoapp_(cav.nface, bface, lfasu, m.nsurf, Vec1<const int>(m.tagsurf),
                 SrfBoundary{xyz, Vec1<const int>(cav.lpoib), Cols<const int>(cav.bconi, 6),
                             Cols<const double>(cav.bconr, 5)},
                 sb);
  if (verbosity >= 2) {
    gmfwrtmshgeo_(mesh, "line.meshb", 3, cav.npoin, 0, cav.nface, xyz, Cols<const int>(cav.intmat, 4), bface, lfasu,
                  cav.nbpoi, Cols<const int>(cav.bconi, 6));
    gmfwrtmet_("line.solb", 3, cav.npoin, Cols<const double>(m.usrmet3, 6));
  }
}
