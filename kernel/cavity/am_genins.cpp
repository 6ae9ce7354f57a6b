// The cavity operator (the three steps, restarts, measures of the new elements), its full debug
// check, and the ridge and cavity-edge predicates.
#include "kernel/cavity/am_genins.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/cavity/am_insiopt.hpp"
#include "kernel/cavity/am_insropt.hpp"
#include "support/vardoa_msh.hpp"
#include "kernel/cavity/am_genins_local.hpp"
#include "kernel/cavity/am_genloc.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"

using namespace genins;

namespace {

// The whole mesh: vertices, tetrahedra, boundary triangles with their references, the typed edges of
// the table, corners and required vertices.
void write_mesh(const CavMesh& m, std::string_view name) {
  if (!gmfwrtmshgeo_(m.mesh, name, m.ndimn, m.npoin, m.nelem, m.nface, m.xyz(), m.tets(), m.tris(),
                     Vec1<const int>(m.lfasu), m.bconi != nullptr ? m.nbpoi : 0, Cols<const int>(m.bconi, m.nbcoi)))
    gmf_debug_unwritten(name);
}

// The initial cavity: its tetrahedra with ipoi1 joined to its position ("cavity0.meshb") and its
// boundary triangles with their references, ipoi1 as corner ("cavity-surf0.meshb"). Debug mode only.
void write_cavity(const CavMesh& m, const CavLists& cav, int ipoi1) {
  const Cols<const double> xyz = m.xyz();
  if (!gmfwrtmshballmov_("cavity0.meshb", m.ndimn, m.npoin, xyz, m.tets(), cav.nesup > 0 ? cav.nesup : 0,
                         Vec1<const int>(cav.elsup), ipoi1, xyz.col(ipoi1)))
    gmf_debug_unwritten("cavity0.meshb");
  if (!gmfwrtmshballfr2_("cavity-surf0.meshb", m.ndimn, m.npoin, m.nface, xyz, m.tris(), Vec1<const int>(m.lfasu),
                         Cols<const int>(m.bconi, m.nbcoi), Vec1<const int>(m.lpoib), cav.nfsup,
                         Vec1<const int>(cav.fasup), ipoi1))
    gmf_debug_unwritten("cavity-surf0.meshb");
}

// The measures of the new tetrahedra, in the order made. Step 2's quality check measured the
// tetrahedra (face, ipoi1) in the order step 3 makes them, on the same points: a new tetrahedron
// with the vertices of the next kept measure, in the same order, takes it (the same bits). Under
// criterion 1 one that the caller's reduction measured with the same vertices in the same order
// (the apex ipoi1 last) takes the measures it was handed; any other is measured here. The height
// bound only sets a flag no one reads here, so the measures do not depend on it.
void measure_new(CavMesh& m, CavWork& w, int ipoi1, const NewTets& made, int icrit, double htar2) {
  Cols<const int> tm(m.intmat, m.nnode);
  Cols<const double> xyz(m.coord, m.ndimn), met(m.met, 6);
  Vec1<double> vol(m.velem), qua(m.vele1), hgt(m.helem);
  const ApexMeasures* given = icrit == 1 ? w.given : nullptr;
  MetLogMemo* const logs = w.rules.no_logs ? nullptr : &w.tetlogs;
  int next = 0, iflag = 0;
  for (int i = 0; i < made.count(); ++i) {
    const int t = made[i];
    const double* r = nullptr;
    if (icrit == 1 && next < w.nkept) {
      const int* k = &w.kept_tet[4 * std::size_t(next)];
      if (tm(1, t) == k[0] && tm(2, t) == k[1] && tm(3, t) == k[2] && tm(4, t) == k[3])
        r = &w.kept_meas[3 * std::size_t(next++)];
    }
    if (r == nullptr && given != nullptr && tm(4, t) == ipoi1) r = given->find(tm(1, t), tm(2, t), tm(3, t));
    if (r != nullptr) {
      vol[t] = r[0];
      qua[t] = r[1];
      if (r[0] > 0.0) hgt[t] = r[2];  // a flat or inverted tetrahedron has no height measure
      continue;
    }
    qualtet_(t, t, tm, xyz, met, vol, qua, hgt, iflag, icrit, htar2, logs);
  }
}

// Ends the run after a failed re-meshing, as step 3's failures do.
[[noreturn]] void remesh_failed(const CavMesh& m, int ipoi1) {
  kprint("  ## ERROR: AM_GENINS: CAVITY RE-MESHING FAILED FOR POINT ", ipoi1);
  write_mesh(m, "output.ins.meshb");
  stop();
}

// Whether step 2 keeps every boundary triangle of the corrected cavity as it is, each as a
// component of its own type 2 (blocked surfaces: iblsrf with the triangle's reference flagged), and
// each triangle is one the direct re-meshing takes: on the cube's outer boundary (no tetrahedron on
// its second side, its first in the cavity) with a triangle across each edge, so that step 3 gives
// its edges and surface links back as they are (a linked edge is not non-manifold in the edge table).
// At most mcomp triangles: step 2's component list holds them all.
bool kept_surface(const CavMesh& m, const int* insiopt, const CavLists& cav, int mcomp) {
  if (cav.nfsup > mcomp || at(insiopt, InsIopt::iblsrf) != 1 || m.srfflag == nullptr) return false;
  Cols<const int> bf = m.tris(), fs = m.fsu();
  const int mk = m.imark;
  for (int i = 0; i < cav.nfsup; ++i) {
    const int f = cav.fasup[i], t = bf(4, f);
    if (m.srfflag[m.lfasu[f - 1] - 1] != 1 || fs(4, f) != 0 || t < 1 || m.lelem[t - 1] != mk) return false;
    if (fs(1, f) < 1 || fs(2, f) < 1 || fs(3, f) < 1) return false;
  }
  return true;
}

// Steps 2 and 3 for a corrected cavity whose boundary triangles (none, or those kept_surface
// accepts) all stay, with no excluded face or caller's edge. The hull of such a cavity is made of the
// kept triangles, then the faces towards outer tetrahedra; nothing of the surface or of the edge
// table changes but each kept triangle's tetrahedron, and the ball of ipoi1 is one tetrahedron
// (face, ipoi1) on each hull face without ipoi1, joined to the others across the hull edges. This
// makes what the two steps make, in their order: the same new faces and tetrahedra, links, domains,
// kept measures, codes (5 to 8 on the triangles, 31, 34, 35, 36, 37, 38), counts (iinfo 1, 2, 3,
// 4, 7), marks and checks. -1 leaves the cavity to the two steps (nothing changed but work lists and
// vertex marks, which they set again): more than kMHull hull faces, too little room, a removed
// boundary point, a hull edge not on exactly two hull faces, or a face through ipoi1 whose third
// edge meets another such face.
int remesh_direct(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ibou1, CavLists& cav,
                  CavWork& w, int* iinfo, double* rinfo) {
  Cols<int> tm = m.tets(), vs = m.vois(), bf = m.tris(), fn = w.cfanew(), fo = w.cfvonew();
  Cols<const double> xyz(m.coord, m.ndimn), met(m.met, 6);
  Vec1<int> elsup(cav.elsup), lelem(m.lelem), lface(m.lface), pmark(m.pmark), coltet(m.coltet);
  Vec1<const int> lpoib(m.lpoib);
  const int mk = m.imark;

  // The new faces of step 2: the kept triangles as they stand, each with its cavity tetrahedron
  // and itself as outside (fo 4 > 0), then the hull faces, outward, with their cavity and outer
  // tetrahedra (fo 4 < 0).
  const int ns = cav.nfsup;
  if (ns > kMHull) return -1;
  int nf = 0;
  for (int i = 0; i < ns; ++i) {
    const int f = cav.fasup[i];
    ++nf;
    fn(1, nf) = bf(1, f);
    fn(2, nf) = bf(2, f);
    fn(3, nf) = bf(3, f);
    fn(4, nf) = -bf(4, f);
    fo(4, nf) = f;
  }
  for (int i = 1; i <= cav.nesup; ++i) {
    const int t = elsup[i];
    if (tm(1, t) <= 0) continue;
    for (int j = 1; j <= 4; ++j) {
      const int e = vs(j, t);
      if (e <= 0 || lelem[e] == mk) continue;
      if (nf == kMHull) return -1;
      const int* f = kTetFaceOutward[j - 1];
      ++nf;
      fn(1, nf) = tm(f[0], t);
      fn(2, nf) = tm(f[1], t);
      fn(3, nf) = tm(f[2], t);
      fn(4, nf) = -t;
      fo(4, nf) = -e;
      // The outer tetrahedron's links and vertices are read again when the new one is joined to it
      // and checked: fetched now, they arrive while the quality is measured.
      __builtin_prefetch(vs.col(e));
      __builtin_prefetch(tm.col(e));
    }
  }
  if (nf == 0 || nf == 2) return -1;
  auto through = [&](int k) { return fn(1, k) == ipoi1 || fn(2, k) == ipoi1 || fn(3, k) == ipoi1; };

  // Step 2's checks of the kept triangles, in their order: one without ipoi1 must see it on the
  // cavity's side, one through it must have a normal.
  if (ns > 0) {
    const double htar2 = at(insropt, InsRopt::htar2), angm = at(insropt, InsRopt::angm),
                 dotm = at(insropt, InsRopt::dotm);
    for (int k = 1; k <= ns; ++k) {
      const int P = fn(1, k), Q = fn(2, k), R = fn(3, k);
      if (!through(k)) {
        if (genins::negative(m, P, R, Q, ipoi1, htar2)) return 5;
      } else if (const int code = genins::kept_through_code(m, P, Q, R, angm, dotm, 0); code != 0) {
        return code;
      }
    }
  }

  // The tetrahedron quality check, its measures kept for the new tetrahedra.
  w.nkept = 0;
  const double qemax = at(insropt, InsRopt::qemax);
  if (qemax > 0.0) {
    double worst = 0.0;
    for (int k = 1; k <= nf; ++k) {
      if (through(k)) continue;
      double v = 0.0, q = 0.0, h = 0.0;
      if (const double* r = w.given != nullptr ? w.given->find(fn(1, k), fn(3, k), fn(2, k)) : nullptr) {
        v = r[0], q = r[1], h = r[2];
      } else {
        int flag;
        qualtet0_(fn(1, k), fn(3, k), fn(2, k), ipoi1, xyz, met, v, q, h, flag, 1, -1.0);
      }
      worst = std::fmax(worst, q);
      if (w.kept_tet.get() == nullptr) continue;  // a record without the list measures them again
      const int n = w.nkept++;
      int* kt = &w.kept_tet[4 * std::size_t(n)];
      kt[0] = fn(1, k), kt[1] = fn(3, k), kt[2] = fn(2, k), kt[3] = ipoi1;
      double* r = &w.kept_meas[3 * std::size_t(n)];
      r[0] = v, r[1] = q, r[2] = h;
    }
    if (worst > qemax) {
      rinfo[2] = worst;
      return 31;
    }
  }
  if (m.nelem + nf > m.melem) return -1;
  if (const double geoapp = at(insropt, InsRopt::geoapp); geoapp > 0.0 && ibou1 > 0)
    if (const int code = genins::kept_geoapp_code(m, geoapp, ns, Cols<const int>(fn.data(), fn.ld()), nullptr))
      return code;

  // The removed points: the cavity's vertices off its hull; the marks end at mk as step 2 leaves them.
  const int kept = mk + 1;
  for (int k = 1; k <= nf; ++k)
    for (int i = 1; i <= 3; ++i) pmark[fn(i, k)] = kept;
  const int ipmark = pmark[ipoi1];  // kept when ipoi1 is a hull vertex, else left as it is
  int ni = 0, nc = 0;
  bool bound = false;
  for (int i = 1; i <= cav.nesup; ++i)
    for (int q = 1; q <= 4; ++q) {
      const int v = tm(q, elsup[i]);
      if (v == ipoi1 || pmark[v] == kept) continue;
      pmark[v] = kept;
      if (m.poiflag != nullptr && m.poiflag[v - 1] != 0) ++nc;
      if (lpoib[v] != 0)
        bound = true;
      else
        ++ni;
    }
  // every hull vertex is a cavity vertex (a kept triangle's, of its cavity tetrahedron)
  for (int i = 1; i <= cav.nesup; ++i)
    for (int q = 1; q <= 4; ++q) pmark[tm(q, elsup[i])] = mk;
  if (ipmark != kept) pmark[ipoi1] = ipmark;
  if (bound) return -1;
  iinfo[0] = 0;
  iinfo[1] = ni;
  iinfo[6] = nc;
  const int norempts = at(insiopt, InsIopt::norempts);
  if (norempts == 1 && ni > 0) return 36;
  if (norempts >= 2 && ni >= norempts) return 37;
  if (at(insiopt, InsIopt::noremconspts) == 1 && nc > 0) return 38;

  // The hull edges, each on exactly two hull faces.
  int nslot = 16;
  while (nslot < 4 * nf) nslot *= 2;
  int* slot = w.hull_slots.get();
  int* rec = w.hull_edges.get();
  std::fill(slot, slot + nslot, 0);
  int nrec = 0;
  for (int k = 1; k <= nf; ++k)
    for (int j = 1; j <= 3; ++j) {
      const int a = fn(kEdge[j - 1][0], k), b = fn(kEdge[j - 1][1], k);
      const int lo = a < b ? a : b, hi = a < b ? b : a;
      unsigned h = (unsigned(lo) * 2654435761u ^ unsigned(hi) * 2246822519u) >> 7;
      for (;; ++h) {
        int* s = &slot[h & unsigned(nslot - 1)];
        if (*s == 0) {
          int* r = &rec[5 * nrec];
          *s = ++nrec;
          r[0] = lo, r[1] = hi, r[2] = 1, r[3] = 4 * k + j;
          break;
        }
        int* r = &rec[5 * (*s - 1)];
        if (r[0] != lo || r[1] != hi) continue;
        if (++r[2] > 2) return -1;
        r[4] = 4 * k + j;
        break;
      }
    }
  // The face k and local edge j of a record's code 4 k + j (k >= 1).
  auto edge_of = [](int code, int& k, int& j) { k = int(unsigned(code) >> 2), j = int(unsigned(code) & 3u); };
  // Across its edge without ipoi1, a face through ipoi1 must meet a face that makes a tetrahedron.
  for (int r = 0; r < nrec; ++r) {
    const int* e = &rec[5 * r];
    if (e[2] != 2) return -1;
    int k1, j1, k2, j2;
    edge_of(e[3], k1, j1);
    edge_of(e[4], k2, j2);
    if (e[0] != ipoi1 && e[1] != ipoi1 && through(k1) && through(k2)) return -1;
  }

  // Step 3: the new tetrahedra (P, R, Q, ipoi1) in the order of their faces (P, Q, R), each linked to
  // the outer tetrahedron of its face or to its kept triangle, which takes it as its tetrahedron;
  // then across each hull edge without ipoi1, the new tetrahedra of its two faces, or the one of a
  // face and what lies outside a face through ipoi1. The face of (P, R, Q, ipoi1) through ipoi1 and
  // hull edge j is opposite its slot kOpp[j - 1].
  constexpr int kOpp[3] = {1, 3, 2};
  auto relink = [&](int e, int from, int to) {  // the link of outer tetrahedron e to `from` goes to `to`
    for (int i = 1; i <= 4; ++i)
      if (vs(i, e) == from) {
        vs(i, e) = to;
        return;
      }
    remesh_failed(m, ipoi1);
  };
  // The new tetrahedron t across face k from the outside: its outer tetrahedron or kept triangle.
  auto join_outside = [&](int k, int slot_t, int t) {
    if (fo(4, k) > 0) {
      const int f = fo(4, k);
      vs(slot_t, t) = -f;
      bf(4, f) = t;
    } else {
      const int x = -fo(4, k);
      vs(slot_t, t) = x;
      relink(x, -fn(4, k), t);
    }
  };
  int* newt = w.elnew.get();  // per face, its new tetrahedron (0 through ipoi1)
  const NewTets made{m, m.nelem};
  for (int k = 1; k <= nf; ++k) {
    newt[k - 1] = 0;
    if (through(k)) continue;
    const int t = take_tet(m);
    tm(1, t) = fn(1, k), tm(2, t) = fn(3, k), tm(3, t) = fn(2, k), tm(4, t) = ipoi1;
    coltet[t] = coltet[-fn(4, k)];
    newt[k - 1] = t;
    join_outside(k, 4, t);
  }
  for (int r = 0; r < nrec; ++r) {
    const int* e = &rec[5 * r];
    if (e[0] == ipoi1 || e[1] == ipoi1) continue;
    int k1, j1, k2, j2;
    edge_of(e[3], k1, j1);
    edge_of(e[4], k2, j2);
    if (newt[k1 - 1] == 0) std::swap(k1, k2), std::swap(j1, j2);
    const int t1 = newt[k1 - 1], t2 = newt[k2 - 1];
    if (t2 != 0) {
      vs(kOpp[j1 - 1], t1) = t2;
      vs(kOpp[j2 - 1], t2) = t1;
    } else {
      join_outside(k2, kOpp[j1 - 1], t1);
    }
  }
  const int s2 = ++m.imark;
  for (int i = 1; i <= cav.nesup; ++i) tm(1, elsup[i]) = 0;
  for (int i = 0; i < ns; ++i) lface[cav.fasup[i]] = s2;
  iinfo[2] = cav.nesup;
  iinfo[3] = 0;
  // the link check of the new ball, each face between two new tetrahedra shown once (a tetrahedron
  // on a kept triangle takes the full check)
  int* need = w.marks.get();
  ball_links_shown(m.nelem, tm, vs, made, need);
  for (int r = 0; r < made.count(); ++r) {
    if (need[r] == 0) continue;
    const int t = made[r];
    int e = 0;
    chkvoi_("INSCAVITY", m.npoin, m.nelem, m.nface, m.xyz(), tm, vs, m.tris(), m.fsu(), Vec1<const int>(m.lfasu), t,
            e);
    if (e != 0) remesh_failed(m, ipoi1);
  }
  if (ns > 0) {
    int e = 0;
    chkitfacelst_(ns, Vec1<const int>(cav.fasup), bf, m.fsu(), m.nelem, tm, vs, e);
    if (e != 0) remesh_failed(m, ipoi1);
    SurfMesh sm = srfmesh(m);
    for (int i = 0; i < ns; ++i) {
      checkhashefr0_(sm, 0, ipoi1, cav.fasup[i], lpoib, bf, m.fsu(), Vec1<const int>(m.lfasu), e);
      if (e != 0) remesh_failed(m, ipoi1);
    }
  }
  return 0;
}

void operate(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int nfexc, const int* lfexc,
             int nmperm, int nedg, const int* edges, CavLists& cav, CavWork& w, int& ifull, int* iinfo,
             double* rinfo, int& ierro) {
  ierro = 0;
  ifull = 0;
  // The caller's measures serve this call only.
  struct Given {
    CavWork& w;
    ~Given() { w.given = nullptr; }
  } given{w};
  w.given = at(insiopt, InsIopt::debug) != 1 && cav.measured != nullptr && cav.measured->apex() == ipoi1
                ? cav.measured
                : nullptr;
  cav.measured = nullptr;
  if (ipoi1 < 1 || ipoi1 > m.npoin || w.nnode != m.nnode) {
    kprint("  ## ERROR: AM_GENINS: INVALID POINT OR WORK RECORD ", ipoi1, m.npoin, w.nnode, m.nnode);
    stop();
  }
  const int ibou1 = m.lpoib[ipoi1 - 1];
  if (ibou1 == 0 && !w.rules.keep_nfsup) cav.nfsup = 0;
  const int nfsup0 = cav.nfsup;
  const int nesup0 = cav.nesup;
  const int mrestart = at(insiopt, InsIopt::mrestart);
  if (cav.nesup < 1 && !(nfsup0 >= 1 && m.nelem == 0)) {
    ierro = 500;
    return;
  }
  if (cav.nesup > cav.mesup || cav.nfsup > cav.mfsup) {
    ierro = 100;
    return;
  }
  // One call advances imark by a few values per restart and per non-manifold edge: a small mesh
  // resets early enough that the mark value never passes the 32-bit range.
  const int slack = 256 + (mrestart > 0 ? (mrestart < 1 << 20 ? mrestart : 1 << 20) : 0);
  if (m.imark >= INT_MAX - (m.nelem > slack ? m.nelem : slack)) {
    kline(" ## INFO : RESETTING MARK OF POINTS/ELEMENTS/FACES ");
    m.imark = 0;
    for (int i = 0; i < m.npoin; ++i) m.pmark[i] = 0;
    for (int i = 0; i < m.nelem; ++i) m.lelem[i] = 0;
    for (int i = 0; i < m.nface; ++i) m.lface[i] = 0;
  }
  const bool debug = at(insiopt, InsIopt::debug) == 1;
  if (debug) {
    kline("  ");
    kline(" ********************************************** ");
    kprint(" ****** entering am_genins, ipoi1 ", ipoi1, ibou1, " npoin ", m.npoin);
    kprint(" multi-connected id ", w.rules.keep_nfsup ? nmperm : 0);
    if (ibou1 > 0) kprint(" bdry type ", m.bconi[std::size_t(ibou1 - 1) * m.nbcoi + 3]);
    write_mesh(m, "input.ins.meshb");
    write_cavity(m, cav, ipoi1);
    int e = 0;
    chkmshfull_(ipoi1, m, e);
    if (e != 0) stop();
    kprint(" ###### STEP1 : inccavvol nrestart ", 0, "nesup ", cav.nesup);
  }
  auto leave = [&]() {
    if (!debug) return;
    kprint(" ****** leaving debug am_genins, ipoi1 ", ipoi1, " ibou1 ", ibou1);
    kprint(" ierro  ", ierro);
    kprint(" nfsup0 ", nfsup0, "nesup0 ", nesup0);
    kprint(" nfsup  ", cav.nfsup, "nesup  ", cav.nesup);
    write_mesh(m, "output.ins.meshb");
  };
  // A corrected cavity whose boundary triangles all stay is re-meshed directly (with the record's
  // hull lists: a record on a caller's store may have none; without the kept measures the new
  // tetrahedra are measured again, with the same values).
  const bool plain = !debug && nfexc == 0 && nedg == 0 && m.nnode == 4 && m.nelem > 0 &&
                     w.hull_slots.get() != nullptr && w.caps.loc >= kMHull;
  const int nface0 = m.nface;
  if (m.slots != nullptr) m.slots->nmade = 0;
  const NewTets made{m, m.nelem};
  bool direct = false;
  int nrestart = 0;
  for (;;) {
    if (cav.nesup >= 1) {
      inccavvol_(insiopt, insropt, ipoi1, ibou1, m, cav, w, ierro);
      if (ierro != 0) return leave();
      if (plain && (cav.nfsup == 0 || kept_surface(m, insiopt, cav, w.caps.comp))) {
        const int code = remesh_direct(m, insiopt, insropt, ipoi1, ibou1, cav, w, iinfo, rinfo);
        if (code > 0) {
          ierro = code;
          return;
        }
        if (code == 0) {
          direct = true;
          break;
        }
      }
      if (debug) kprint(" ###### STEP2 : adpsurf2 nrestart ", nrestart, "nesup ", cav.nesup);
    }
    int irestart = 0;
    adpsurf2_(insiopt, insropt, ipoi1, nfexc, lfexc, nmperm, nedg, edges, nfsup0, m, cav, w, irestart, iinfo,
              rinfo, ierro, ifull);
    if (debug) kprint(" insmetgen : adapsurf2 ierro = ", ierro);
    if (ierro != 0) return leave();
    if (irestart != 1) break;
    if (++nrestart > mrestart) {
      ierro = 20;
      return leave();
    }
    if (debug) kprint(" ###### STEP1 : inccavvol nrestart ", nrestart, "nesup ", cav.nesup);
  }
  if (debug) kprint(" ###### STEP3 : INSCAVITY ", cav.nesup, cav.nfsup);
  if (!direct) inscavity_(ipoi1, m, cav, w, iinfo, ierro, ifull);
  if (ierro != 0) {
    // the mesh is partly re-linked: the run cannot go on
    kprint("  ## ERROR: AM_GENINS: CAVITY RE-MESHING FAILED FOR POINT ", ipoi1);
    write_mesh(m, "output.ins.meshb");
    stop();
  }
  const int icrit = at(insiopt, InsIopt::icrit);
  const double htar2 = at(insropt, InsRopt::htar2);
  m.pmark[ipoi1 - 1] = 0;
  Cols<const double> xyz(m.coord, m.ndimn), met(m.met, 6);
  if (made.count() > 0) measure_new(m, w, ipoi1, made, icrit, htar2);
  made.release();
  if (m.nface > nface0)
    qualfa_(nface0 + 1, m.nface, Cols<const int>(m.bface, m.nnode), xyz, met, Vec1<double>(m.facare),
            Vec1<double>(m.facqua), icrit);
  leave();
}

}  // namespace

void insmetgen_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int nfexc, const int* lfexc,
                CavLists& cav, CavWork& w, int& ifull, int* iinfo, double* rinfo, int& ierro) {
  const int edges[2] = {0, 0};
  operate(m, insiopt, insropt, ipoi1, nfexc, lfexc, 0, 0, edges, cav, w, ifull, iinfo, rinfo, ierro);
}

void insmetgen0_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int nfexc, const int* lfexc,
                 int nmperm, int, int nedg, const int* edges, CavLists& cav, CavWork& w, int& ifull, int* iinfo,
                 double* rinfo, int& ierro) {
  operate(m, insiopt, insropt, ipoi1, nfexc, lfexc, nmperm, nedg, edges, cav, w, ifull, iinfo, rinfo, ierro);
}

void chkmshfull_(int ipoi1, CavMesh& m, int& ierro) {
  ierro = 0;
  Cols<int> bf = m.tris(), fs = m.fsu();
  for (int t = 1; t <= m.nelem; ++t) {
    chkvoi_("INSCAVITY", m.npoin, m.nelem, m.nface, m.xyz(), m.tets(), m.vois(), bf, fs, Vec1<const int>(m.lfasu),
            t, ierro);
    if (ierro != 0) return;
  }
  if (m.nface > 0) {
    chkitface_(1, m.nface, bf, fs, m.nelem, m.tets(), m.vois(), ierro);
    if (ierro != 0) return;
  }
  SurfMesh sm = srfmesh(m);
  for (int f = 1; f <= m.nface; ++f) {
    if (bf(1, f) <= 0) continue;
    if (bf(1, f) != ipoi1 && bf(2, f) != ipoi1 && bf(3, f) != ipoi1) continue;
    checkhashefr0_(sm, 0, ipoi1, f, Vec1<const int>(m.lpoib), bf, fs, Vec1<const int>(m.lfasu), ierro);
    if (ierro != 0) return;
  }
}

// ---- ridge and cavity-edge predicates ----

int issrfedge_(msh* mesh, Vec1<const int> lpoib, int ip1, int ip2) {
  if (lpoib[ip1] == 0 || lpoib[ip2] == 0) return 0;
  int found = 0, type = 0;
  glofndhashefr_(mesh, ip1 < ip2 ? ip1 : ip2, ip1 < ip2 ? ip2 : ip1, found, type);
  return found != 0 ? 1 : 0;
}

int getiline0_(int ip1, int ip2, int nedge, const int* edges) {
  for (int i = 0; i < nedge; ++i)
    if ((edges[2 * i] == ip1 && edges[2 * i + 1] == ip2) || (edges[2 * i] == ip2 && edges[2 * i + 1] == ip1))
      return i + 1;
  return 0;
}

void adapline_(int p, int nedge, const int* edges, int imark, Vec1<int> pmark, int mlnew, int& nlnew, int* lnew,
               int& ierr) {
  ierr = 0;
  for (int i = 0; i < nedge; ++i) {
    ++pmark[edges[2 * i]];
    ++pmark[edges[2 * i + 1]];
  }
  int n = 0;
  for (int i = 0; i < nedge; ++i) {
    const int a = edges[2 * i], b = edges[2 * i + 1];
    for (int e = 0; e < 2; ++e) {
      const int v = e == 0 ? a : b;
      if (v == p) continue;
      if (n + 1 > mlnew) {
        nlnew = n;
        kprint("  ## ERROR: ADAPLINE: INCREASE MLNEW ", mlnew);
        ierr = 118;
        return;
      }
      lnew[2 * n] = e == 0 ? a : p;
      lnew[2 * n + 1] = e == 0 ? p : b;
      ++n;
    }
  }
  nlnew = n;
  for (int i = 0; i < nedge; ++i) {
    pmark[edges[2 * i]] = imark;
    pmark[edges[2 * i + 1]] = imark;
  }
}

void quaselvo0_(int& icrit, int nlist, const int* list, int mark, const CavMesh& m, int ipoi1, double& qworst,
                int& code) {
  icrit = 1;
  qworst = 0.0;
  code = 0;
  Cols<const int> tm = m.tets(), vs = m.vois();
  Cols<const double> xyz(m.coord, m.ndimn), met(m.met, 6);
  for (int i = 0; i < nlist; ++i) {
    const int t = list[i];
    for (int k = 1; k <= 4; ++k) {
      const int e = vs(k, t);
      if (e <= 0 || m.lelem[e - 1] == mark) continue;
      double v = 0.0, q = 0.0, h = 0.0;
      int flag = 0;
      qualtet0_(tm(kFace[k - 1][0], t), tm(kFace[k - 1][1], t), tm(kFace[k - 1][2], t), ipoi1, xyz, met, v, q, h,
                flag, icrit, -1.0);
      if (!(v > 0.0) || flag != 0) {
        code = 1;
        return;
      }
      if (q > qworst) qworst = q;
    }
  }
}

void optquacav_(const int* insiopt, const double* insropt, int ipoi1, CavMesh& m, CavLists& cav, CavWork& w,
                double& qworst, int& code) {
  qworst = 0.0;
  if (cav.nesup < 1) {
    code = 500;
    return;
  }
  inccavvol_(insiopt, insropt, ipoi1, m.lpoib[ipoi1 - 1], m, cav, w, code);
  if (code != 0) return;
  int icrit = 1;
  quaselvo0_(icrit, cav.nesup, cav.elsup, m.imark, m, ipoi1, qworst, code);
}

// ---- older forms and debug printers ----


void am_cavedgtyp_(int a, int b, int nfnews, const CavWork& w, int& type, int& ierr) {
  type = 0;
  ierr = 1;
  const int r = hash_find(w, a, b);
  if (r == 0) return;
  int n = 0;
  for (int l = w.erec().first(r); l != 0; l = w.frec().next(l))
    if (w.frec().pos(l) <= nfnews) ++n;
  if (n == 0) return;
  ierr = 0;
  type = n == 1 ? 1 : n == 2 ? 0 : 2;
}

int testedge_(Cols<const double> coord, const double* ref, const int* tri, double angm) {
  double ang[3];
  int flag = 0;
  trisli_(coord, tri[0], tri[1], tri[2], ang, flag);
  if (std::fmax(ang[0], std::fmax(ang[1], ang[2])) >= angm) return 1;
  double n[3];
  gnorfaeps_(0, coord, tri, n, flag);
  if (flag != 0) return 2;
  return n[0] * ref[0] + n[1] * ref[1] + n[2] * ref[2] < 0.0 ? 3 : 0;
}

int findridge_(const CavMesh& m, int nref, const int* refs, int ip, int face1, int face2) {
  Cols<const int> bf = m.tris(), fs = m.fsu();
  kprint(" findridge: ip    ", ip);
  kprint(" findridge: face1 ", bf(1, face1), bf(2, face1), bf(3, face1));
  kprint(" findridge: face2 ", bf(1, face2), bf(2, face2), bf(3, face2));
  auto listed = [&](int ref) {
    for (int i = 0; i < nref; ++i)
      if (refs[i] == ref) return true;
    return false;
  };
  int cur = face1, prev = 0;
  for (int step = 0; step <= m.nface; ++step) {
    int i = 0;
    for (int q = 1; q <= 3; ++q)
      if (bf(q, cur) == ip) i = q;
    if (i == 0) {
      kprint("  ## ERROR: FINDRIDGE: POINT ", ip);
      kprint("  NOT IN FACE ", cur, "=", bf(1, cur), bf(2, cur), bf(3, cur));
      return 0;
    }
    const int e1 = i % 3 + 1, e2 = (i + 1) % 3 + 1;
    kprint(" iedg ", e1, e2);
    int next = 0;
    for (int e : {e1, e2}) {
      const int g = fs(e, cur);
      if (g <= 0 || g == prev || !listed(m.lfasu[g - 1])) continue;
      const int a = bf(kEdge[e - 1][0], cur), b = bf(kEdge[e - 1][1], cur);
      const int t = isridge_(m.mesh, m.nbcoi, Vec1<const int>(m.lpoib), Cols<const int>(m.bconi, m.nbcoi), a, b);
      kprint(" findridge: testing edge ", a, b, " typ ", t);
      if (t != 0) return t;
      next = g;
      break;
    }
    if (next == 0 || cur == face2) return 0;
    prev = cur;
    cur = next;
  }
  return 0;
}

void insmetgen00_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int nfexc, const int* lfexc,
                  int nmperm, int medg, int nedg, const int* edges, CavLists& cav, CavWork& w, int& ifull,
                  int* iinfo, double* rinfo, int& ierro) {
  insmetgen0_(m, insiopt, insropt, ipoi1, nfexc, lfexc, nmperm, medg, nedg, edges, cav, w, ifull, iinfo, rinfo,
              ierro);
}

void insmetgenwork_(int n) {
  const long long k = 24LL * n + n / 2 + 1;
  kprint(" local memory needed for cavity operator ", double(18LL * n + k) * 8.0 / 1048576.0, " Mb ");
  kprint(" size of integer array ", 18LL * n + k - 1);
}

void insmetgentest_() {
  kprint(" local memory needed for cavity operator ", 21.25000762939453, " Mb ");
  kprint(" size of integer array ", 2785280);
}

void dbgwrtet_(std::string_view label, int count, int t, Cols<const int> tets, Cols<const int> neigh) {
  if (t > count) return;
  kprintf("%.*s tet  %8d = %8d%8d%8d%8d\n", int(label.size()), label.data(), t, tets(1, t), tets(2, t), tets(3, t),
          tets(4, t));
  kprintf("%.*s voi  %8d = %8d%8d%8d%8d\n", int(label.size()), label.data(), t, neigh(1, t), neigh(2, t),
          neigh(3, t), neigh(4, t));
}

void dbgwrfac_(std::string_view label, int count, int f, Cols<const int> tris, Cols<const int> neigh) {
  if (f > count) return;
  kprintf("%.*s fac  %8d = %8d%8d%8d%8d\n", int(label.size()), label.data(), f, tris(1, f), tris(2, f), tris(3, f),
          tris(4, f));
  kprintf("%.*s voi  %8d = %8d%8d%8d%8d\n", int(label.size()), label.data(), f, neigh(1, f), neigh(2, f),
          neigh(3, f), neigh(4, f));
}

void insmetgens_(CavMesh& m, int ipoin, int icrit, double htar2, double qfmax, double qemax, int iblsrf, int icol,
                 int* lpoin, CavLists& cav, CavWork& w, int& ifull, int* iinfo, double* rinfo, int& ierro) {
  ifull = 0;
  if (cav.nfsup < 1) {
    ierro = 500;
    return;
  }
  const int nfsup0 = cav.nfsup;
  w.given = nullptr;
  cav.measured = nullptr;
  inccavvols_(ipoin, icol, htar2, m, cav, w, ierro);
  if (ierro != 0) return;
  adpsurf2s_(ipoin, htar2, qfmax, qemax, iblsrf, nfsup0, m, cav, w, iinfo, rinfo, ierro, ifull);
  if (ierro != 0) return;
  const int nface0 = m.nface;
  if (m.slots != nullptr) m.slots->nmade = 0;
  const NewTets made{m, m.nelem};
  inscavity_(ipoin, m, cav, w, iinfo, ierro, ifull);
  if (ierro != 0) remesh_failed(m, ipoin);
  m.pmark[ipoin - 1] = 0;
  if (lpoin != nullptr) lpoin[ipoin - 1] = ipoin;
  if (made.count() > 0) measure_new(m, w, ipoin, made, icrit, htar2);
  made.release();
  if (m.nface > nface0)
    qualfa_(nface0 + 1, m.nface, Cols<const int>(m.bface, m.nnode), Cols<const double>(m.coord, m.ndimn),
            Cols<const double>(m.met, 6), Vec1<double>(m.facare), Vec1<double>(m.facqua), icrit);
}
