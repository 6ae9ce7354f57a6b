// Step 2 of the cavity operator: the surface cavity correction, with the surface cavity edges
// (components, growth by edge shells, line edges, the changes of the global edge table and their
// restoration) and the checks of the new faces (closure, connectivity, removed points, qualities).
#include <cmath>

#include "driver/vardoa_msh.hpp"
#include "kernel/am_genins.hpp"
#include "kernel/am_genins_local.hpp"
#include "kernel/am_genloc.hpp"
#include "kernel/am_normal.hpp"
#include "kernel/am_qual.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"

using namespace genins;

namespace {

// Unit normal of (a, b, c) (gnorfaeps_): flag 1 and the zero vector when the cross product vanishes.
void unit_normal(const CavMesh& m, int a, int b, int c, double* n, int& flag) {
  const int tri[3] = {a, b, c};
  gnorfaeps_(m.npoin, Cols<const double>(m.coord, m.ndimn), tri, n, flag);
}

// Unit normal of (a, b, c) (gnorfa_), the zero vector for a degenerate triangle.
void face_normal(const CavMesh& m, int a, int b, int c, double* n) {
  const int tri[3] = {a, b, c};
  gnorfa_(m.npoin, Cols<const double>(m.coord, m.ndimn), tri, n);
}

// The flag of trisli_ is ignored; callers compare the result with the bound ropt[1].
double max_angle(const CavMesh& m, int a, int b, int c) {
  double ang[3];
  int fl;
  trisli_(Cols<const double>(m.coord, m.ndimn), a, b, c, ang, fl);
  return std::fmax(ang[0], std::fmax(ang[1], ang[2]));
}

// Pair i sits at edges[2i] and edges[2i+1], and the order of the ends does not matter: a stored
// (5, 9) matches the query (9, 5).
bool in_pairs(int nedg, const int* edges, int a, int b) {
  for (int i = 0; i < nedg; ++i)
    if ((edges[2 * i] == a && edges[2 * i + 1] == b) || (edges[2 * i] == b && edges[2 * i + 1] == a)) return true;
  return false;
}

// The state shared by the stages of one run of step 2.
struct Srf {
  const int* iopt;
  const double* ropt;
  // kind is the boundary type of ipoi1, or 1 when it has no boundary record.
  int ipoi1, ibou1, kind;
  int nfexc;
  // Global numbers of the faces whose components are to be starred (type 1) unless their surface
  // is flagged.
  const int* lfexc;
  // A nonzero nmperm permits removing non-manifold edges and skips the connectivity check.
  int nmperm, nedg;
  // The nedg line edges the caller wants removed, as flat vertex pairs.
  const int* edges;
  CavMesh& m;
  CavLists& cav;
  CavWork& w;
  // Local faces 1..nfree may be joined to components by the flood; a later face stays alone in its
  // component.
  int nfree = 0;
  bool debug = false;

  Cols<int> faloc() const { return w.cfaloc(); }
  Cols<int> fvoloc() const { return w.cfvoloc(); }
  Cols<int> fanew() const { return w.cfanew(); }
  Cols<int> fvonew() const { return w.cfvonew(); }
  // Records of nbcoi integers with the type at offset 3: with b = 3 and nbcoi = 7 it is read at
  // index 14 + 3 = 17.
  int bptype(int v) const {
    const int b = m.lpoib[v - 1];
    return b > 0 ? m.bconi[std::size_t(b - 1) * m.nbcoi + 3] : -1;  // -1: not a boundary point
  }
  int srfflag(int ref) const { return m.srfflag != nullptr ? m.srfflag[ref - 1] : 0; }
  int poiflag(int v) const { return m.poiflag != nullptr ? m.poiflag[v - 1] : 0; }
  // Valid only once cavcomps has given face k a component, since icomp 0 would index before the
  // table.
  int ctype(int k) const { return w.typcomp[w.icomp[k - 1] - 1]; }

  // The table is keyed with the smaller vertex first, so the ends are ordered here.
  void fnd(int a, int b, int& found, int& type) const {
    glofndhashefr_(m.mesh, a < b ? a : b, a < b ? b : a, found, type);
  }

  // ---- restoration of the global edge table ----
  int rescavedge() {
    // Undoes the recorded changes in an order that matters: added edges go first, so that a
    // removed edge with the same ends can return, and types are reset last, when the edges are
    // back in the table. The lists are emptied only on success, which makes a second call after a
    // complete restoration do nothing.
    int ierr = 0;
    for (int i = 0; i < w.nadd; ++i) {
      int rec[4];
      const int* r = &w.added[4 * i];
      gloremhashefr_(m.mesh, r[0], r[1], rec, ierr);
      if (ierr != 0) {
        kprint("  ERROR: RESCAVEDGE: CANNOT REMOVE EDGE", ierr);
        kprint("  IPOI1 ", ipoi1);
        kprint("  EDGE ", r[0], r[1]);
        return ierr;
      }
    }
    for (int i = 0; i < w.nrem; ++i) {
      const int* r = &w.remed[4 * i];
      glovaddhashefr_(m.mesh, r, ierr);
      if (ierr != 0) {
        kprint("  ERROR: RESCAVEDGE: CANNOT ADD EDGE ", ierr);
        kprint("  IPOI1 ", ipoi1);
        kprint("  EDGE ", r[0], r[1]);
        return ierr;
      }
    }
    for (int i = 0; i < w.ntyp; ++i) {
      const int* r = &w.typed[4 * i];
      int found = 0;
      glotyphashefr_(m.mesh, r[0], r[1], found, r[2]);
      if (found == 0) {
        kline("  ERROR: RESCAVEDGE: CHANGE TYPE OF EDGE ");
        kprint("  IPOI1 ", ipoi1);
        kprint("  EDGE ", r[0], r[1]);
        return 1;
      }
    }
    w.nadd = w.nrem = w.ntyp = 0;
    return 0;
  }

  // ---- components of the local surface ----
  void cavcomps(int& ierro) {
    // Floods the local surface into components, crossing an edge only between faces of one surface
    // reference and never over an edge the global table calls a line. Each component gets a type:
    // 0 keeps its faces, 1 stars them from ipoi1, 2 constrains them. Faces in lfexc carry the mark
    // mk + 1 during the flood.
    Cols<int> fl = faloc(), fv = fvoloc();
    Vec1<int> lface(m.lface);
    const int mk = m.imark;
    const int iblsrf = iopt[1];
    for (int i = 0; i < nfexc; ++i)
      if (lface[lfexc[i]] == mk) lface[lfexc[i]] = mk + 1;
    auto inexc = [&](int F) { return lface[fl(4, F)] == mk + 1; };
    int seed = 0;
    w.ncomp = 0;
    ierro = 0;
    for (int ic = 1; ierro == 0; ++ic) {
      // Seeds are taken in increasing order, so faces up to nfree are assigned before a later face
      // becomes a seed. With nfree = 4, faces 5 and 6 therefore each form a component of their
      // own.
      int s = seed + 1;
      while (s <= w.nfacel && w.icomp[s - 1] != 0) ++s;
      if (s > w.nfacel) break;
      if (ic > kMComp) {
        kprint(" mcomp ", kMComp);
        kprint(" nfsup ", cav.nfsup);
        ierro = 113;
        break;
      }
      if (iblsrf == 0) {
        kprint(" iblsrf ", 0);
        stop();
      }
      seed = s;
      w.ncomp = ic;
      w.germ[ic - 1] = s;
      w.icomp[s - 1] = ic;
      int& typ = w.typcomp[ic - 1];
      int& ipc = w.ipcomp[ic - 1];
      ipc = (fl(1, s) == ipoi1 || fl(2, s) == ipoi1 || fl(3, s) == ipoi1) ? 1 : 0;
      // On a seed the surface flag comes first, then membership in lfexc, then lying beyond nfree.
      typ = (iblsrf == 1 && srfflag(w.refloc[s - 1]) == 1) ? 2 : inexc(s) ? 1 : s > nfree ? 2 : 0;
      int qh = 0, qt = 0;
      w.queue[qt++] = s;
      while (qh < qt && ierro == 0) {
        const int F = w.queue[qh++];
        for (int i = 1; i <= 3; ++i) {
          // Faces taken from the queue may change the type again, so the last face that sets it
          // decides. A vertex ipoi1 makes the component a star, but a flagged surface still forces
          // type 2 on that face's turn.
          if (iblsrf == 1 && srfflag(w.refloc[F - 1]) == 1) {
            typ = 2;
          } else {
            if (fl(i, F) == ipoi1) {
              typ = 1;
              ipc = 1;
            }
            if (inexc(F))
              typ = 1;
            else if (F > nfree)
              typ = 2;
          }
          const int nb = fv(i, F);
          // Neighbours of 0 or less are absent or outside the cavity, and faces beyond nfree are
          // never absorbed.
          if (nb <= 0 || w.refloc[nb - 1] != w.refloc[F - 1] || nb > nfree) continue;
          const int a = fl(kEdge[i - 1][0], F), b = fl(kEdge[i - 1][1], F);
          const int ta = bptype(a), tb = bptype(b);
          // An edge can be a line only if both ends are boundary points of a type other than 2, so
          // the table is asked just for these. The edge must then be there; a missing one gives
          // code 502, and a nonzero type stops the flood.
          if (ta >= 0 && tb >= 0 && ta != 2 && tb != 2) {
            int found = 0, type = 0;
            fnd(a, b, found, type);
            if (found == 0) {
              kprint("  ## ERROR: ISRIDGEDBG: CANNOT FIND BDY EDGE ", a, b);
              kline("  GLOBAL HASH TAB IS INCOMPLETE ");
              kprint("  ## ERROR :AM_GENINS: INSERTING POINT ", ipoi1);
              debug = true;
              ierro = 502;
              break;
            }
            if (type != 0) continue;
          }
          if (w.icomp[nb - 1] == 0) {
            if (qt >= kMQueue) {
              ierro = 114;
              break;
            }
            // Assigning the component when queueing, not when dequeueing, keeps a face from
            // entering the queue twice.
            w.icomp[nb - 1] = ic;
            w.queue[qt++] = nb;
          }
        }
      }
    }
    // Errors above leave the loops by break rather than return, so these marks go back to mk on
    // failure too.
    for (int i = 0; i < nfexc; ++i)
      if (lface[lfexc[i]] == mk + 1) lface[lfexc[i]] = mk;
    if (debug) {
      kline(" type 0 = keep the face => volume ");
      kline(" type 1 = star the domain ");
      kline(" type 2 = constrained => check volume unless connected to ipoi1 ");
      for (int c = 1; c <= w.ncomp; ++c)
        kprint(" connex component", c, " type ", w.typcomp[c - 1], " germ ", w.germ[c - 1]);
    }
  }

  // ---- growth of a poor star ----
  void addedge(int& irestart, int& ierro) {
    // Finds border edges of the starred part whose new triangle with ipoi1 would be poor, and adds
    // the faces beyond them to the cavity, then the tetrahedra around the edges joining them to
    // it. It changes fasup, elsup and their marks but not the local copies, so irestart = 1 tells
    // the caller to start again with the larger cavity.
    Cols<int> fl = faloc(), fv = fvoloc();
    Cols<const int> bf = m.tris(), fs = m.fsu(), tm = m.tets(), vs = m.vois();
    Vec1<int> lface(m.lface), lelem(m.lelem), fasup(cav.fasup), elsup(cav.elsup);
    Vec1<const int> lfasu(m.lfasu), coltet(m.coltet);
    const double angm = ropt[1];
    const int icol = iopt[2];
    const int mk = m.imark;
    int np = 0;
    const int nf0 = cav.nfsup;
    irestart = 0;
    for (int k = 1; k <= nf0; ++k) {
      if (ctype(k) != 1) continue;
      double nf[3];
      face_normal(m, fl(1, k), fl(2, k), fl(3, k), nf);
      for (int j = 1; j <= 3; ++j) {
        const int a = fl(kEdge[j - 1][0], k), b = fl(kEdge[j - 1][1], k);
        if (a == ipoi1 || b == ipoi1) continue;
        const int nb = fv(j, k);
        // The edge is a listed line edge about to disappear, so no triangle will be built on it.
        if (nb < 1 && kind != 2 && in_pairs(nedg, edges, a, b)) continue;
        // The neighbour is starred as well: the edge is interior and gets no triangle.
        if (nb >= 1 && ctype(nb) != 0 && ctype(nb) != 2) continue;
        int cls = 0;
        // Class 1 is too large an angle, 2 a triangle without normal, 3 a normal turned against
        // the face it replaces. Each of them queues the edge.
        if (max_angle(m, a, b, ipoi1) >= angm) {
          cls = 1;
        } else {
          double nt[3];
          int deg;
          unit_normal(m, a, b, ipoi1, nt, deg);
          if (deg != 0)
            cls = 2;
          else if (nf[0] * nt[0] + nf[1] * nt[1] + nf[2] * nt[2] < 0.0)
            cls = 3;
        }
        if (debug) {
          kprint(" addedge face ", a, b, ipoi1);
          kprint("addit ", cls);
        }
        if (cls != 0) {
          if (np >= kMPair) {
            ierro = 106;
            return;
          }
          w.pairs[2 * np] = fl(4, k);
          w.pairs[2 * np + 1] = j;
          ++np;
        }
      }
    }
    // The list grows while it is read: a face added here can queue its own edges, so the growth
    // spreads until the tested angles are acceptable or a limit is hit.
    for (int p = 0; p < np; ++p) {
      const int f = w.pairs[2 * p], j = w.pairs[2 * p + 1];
      const int g = fs(j, f);
      // Growth cannot pass a missing neighbour or a change of surface reference; code 40 refuses
      // the cavity.
      if (g < 1 || lfasu[g] != lfasu[f]) {
        ierro = 40;
        return;
      }
      // The face beyond is already in the cavity, so nothing is added, yet irestart still becomes
      // 1; the caller detects this case from the unchanged face count.
      if (lface[g] == mk) continue;
      if (cav.nfsup + 1 > cav.mfsup) {
        ierro = 106;
        return;
      }
      lface[g] = mk;
      fasup[++cav.nfsup] = g;
      for (int i = 1; i <= 3; ++i) {
        const int h = fs(i, g);
        const int a = bf(kEdge[i - 1][0], g), b = bf(kEdge[i - 1][1], g);
        if (h <= 0 || lface[h] == mk || a == ipoi1 || b == ipoi1) continue;
        if (max_angle(m, a, b, ipoi1) >= angm) {
          if (np >= kMPair) {
            ierro = 108;
            return;
          }
          w.pairs[2 * np] = g;
          w.pairs[2 * np + 1] = i;
          ++np;
        }
      }
    }
    if (np > 0) irestart = 1;
    // Without a volume cavity there are no tetrahedra to add.
    if (np == 0 || cav.nesup <= 0) return;
    // Each row names an edge of a tetrahedron by two local vertices, followed by the two vertices
    // off that edge.
    static constexpr int kEd3[6][4] = {{1, 2, 3, 4}, {2, 3, 1, 4}, {3, 1, 2, 4},
                                       {1, 4, 2, 3}, {2, 4, 3, 1}, {3, 4, 1, 2}};
    for (int q = nf0 + 1; q <= cav.nfsup; ++q) {
      const int f = fasup[q];
      const int t = bf(4, f);
      if (t < 1) continue;
      const int dom = coltet[t];
      for (int i = 1; i <= 3; ++i) {
        const int h = fs(i, f);
        // Only edges shared with another cavity face of the same surface need their shell, which
        // links the tetrahedra beneath both faces.
        if (h <= 0 || lfasu[h] != lfasu[f] || lface[h] != mk) continue;
        const int a = bf(kEdge[i - 1][0], f), b = bf(kEdge[i - 1][1], f);
        int le = 0;
        for (int e = 0; e < 6 && le == 0; ++e) {
          const int x = tm(kEd3[e][0], t), y = tm(kEd3[e][1], t);
          if ((x == a && y == b) || (x == b && y == a)) le = e + 1;
        }
        if (le == 0) {
          kprint("  ## ERROR: ADDEDGE: SHELL ", a, b);
          kprint("  NOT FOUND IN TET ", t);
          kprint("  TET ", t, tm(1, t), tm(2, t), tm(3, t), tm(4, t));
          continue;
        }
        int c = tm(kEd3[le - 1][2], t), d = tm(kEd3[le - 1][3], t);
        int ns = 0, f2 = 0, f1 = 0, iopen = 0, ierr = 0;
        shell3nm_(t, tm(kEd3[le - 1][0], t), tm(kEd3[le - 1][1], t), c, d, tm, vs, kMShell, ns,
                  Vec1<int>(w.shell.get()), f2, f1, iopen, ierr);
        if (ierr != 0) {
          ierro = 109;
          return;
        }
        if (iopen == 0) {
          kline("  ## WARNING: ADDEDGE: SURFACE PART REMOVED ");
          kprint("  IOPEN ", 0, " SHOULD BE 1");
        }
        for (int s = 1; s <= ns; ++s) {
          const int e = w.shell[s - 1];
          // With iopt[2] = 1 the cavity may not mix volume domains; a shell tetrahedron of another
          // colour gives code 1002.
          if (icol == 1 && coltet[e] != dom) {
            ierro = 1002;
            return;
          }
          // Shells of neighbouring edges overlap; the mark keeps a tetrahedron from being listed
          // twice.
          if (lelem[e] != mk) {
            if (cav.nesup + 1 > cav.mesup) {
              cav.nesup = cav.mesup;
              ierro = 110;
              return;
            }
            lelem[e] = mk;
            elsup[++cav.nesup] = e;
          }
        }
      }
    }
  }

  // ---- line edges and types around ipoi1 ----
  void extedgtype(int& ierro) {
    // Lists the lines that separate two starred components, then promotes to line type the
    // ordinary edges from ipoi1 that stay on the border and end on such a line. Promotions are
    // recorded in typed, so that rescavedge can reset the type, and newcavedge later accepts these
    // edges as the new pieces of the line.
    Cols<int> fl = faloc(), fv = fvoloc();
    int nip = 0;
    w.nridge = 0;
    for (int k = 1; k <= w.nfacel; ++k)
      for (int j = 1; j <= 3; ++j) {
        const int nb = fv(j, k);
        // Taking a pair only from its lower-numbered face visits a shared edge once and also drops
        // borders, whose neighbour is 0 or less.
        if (nb <= k) continue;
        const int c1 = w.icomp[k - 1], c2 = w.icomp[nb - 1];
        if (c1 == c2 || w.typcomp[c1 - 1] != 1 || w.typcomp[c2 - 1] != 1) continue;
        if (w.nridge >= kMRidge) {
          kprint("  ## ERROR: EXTEDGTYP: INCREASE MRIDGE ", kMRidge);
          kline("  RE-COMPILAITON NEEDED ");
          stop();
        }
        int* r = &w.ridge[4 * w.nridge++];
        r[0] = fl(kEdge[j - 1][0], k);
        r[1] = fl(kEdge[j - 1][1], k);
        r[2] = c1 < c2 ? c1 : c2;
        r[3] = c1 < c2 ? c2 : c1;
        if (r[0] == ipoi1 || r[1] == ipoi1) ++nip;
      }
    for (int q = 0; q < w.nfacip; ++q) {
      const int k = w.lfacip[q];
      for (int j = 1; j <= 3; ++j) {
        const int nb = fv(j, k);
        // Only edges that survive count here: on the cavity border or next to a constrained face.
        if (!(nb < 1 || ctype(nb) == 2)) continue;
        const int a = fl(kEdge[j - 1][0], k), b = fl(kEdge[j - 1][1], k);
        if (a != ipoi1 && b != ipoi1) continue;
        int found = 0, type = 0;
        fnd(a, b, found, type);
        if (found == 0) {
          kline("  ## ERROR: EXTEDGTYPE: EDGE NOT FOUND ");
          kprint("  INSERTING IPOI1  ", ipoi1);
          kprint("  EDGE ", a, b);
          kprint("  BFACEL ", k, fl(1, k), fl(2, k), fl(3, k), fl(4, k));
          kprint("cavity: nfacel ", w.nfacel);
          kprint("cavity: nfnew  ", w.nfnew);
          stop();
        }
        // Nothing is promoted unless a listed line already passes through ipoi1.
        if (type != 0 || nip <= 0) continue;
        const int wv = a == ipoi1 ? b : a;
        int line = -1;
        for (int r = 0; r < w.nridge && line < 0; ++r)
          if (w.ridge[4 * r] == wv || w.ridge[4 * r + 1] == wv) line = r;
        if (line < 0) continue;
        const int lo = a < b ? a : b, hi = a < b ? b : a;
        glotyphashefr_(m.mesh, lo, hi, found, 1);
        if (found == 0) {
          kline("  ## ERROR: EXTEDGTYPE: EDGE NOT FOUND ");
          kprint("  INSERTING IPOI1  ", ipoi1);
          kprint("  EDGE ", a, b);
          stop();
        }
        const int* lr = &w.ridge[4 * line];
        int ref = 0, f2 = 0;
        // The promoted edge inherits the reference of the line edge found at its far end.
        glofndrefefr_(m.mesh, lr[0] < lr[1] ? lr[0] : lr[1], lr[0] < lr[1] ? lr[1] : lr[0], f2, ref);
        glosetrefefr_(m.mesh, lo, hi, f2, ref);
        if (w.ntyp >= kMEdCh) {
          kprint("  ## ERROR: EXTEDGTYPE: INCREASE mtyped ", kMEdCh);
          kline("  RE-COMPILATION NEEDED ");
          stop();
        }
        int* r = &w.typed[4 * w.ntyp++];
        r[0] = lo;
        r[1] = hi;
        r[2] = 0;
        r[3] = 0;
      }
    }
    ierro = 0;
  }

  // Removes edge (a, b) from the table into the removed list; false on failure (code set).
  bool remove_edge(int a, int b, int code, int& ierro) {
    // Code 93 doubles as a switch: it makes the edge be looked up first, to report a missing one
    // apart. The type and reference taken out are kept in remed, for the restoration and for
    // rebuilding lines.
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    int rec[4] = {0, 0, 0, 0}, found = 0, ierr = 0;
    if (code == 93) {
      glovfndhashefr_(m.mesh, lo, hi, found, rec);
      if (found == 0) {
        kprint(" ## ERROR: MISSING AN EDGE ! ", lo, hi);
        ierro = 93;
        return false;
      }
    }
    gloremhashefr_(m.mesh, lo, hi, rec, ierr);
    if (ierr != 0) {
      kprint("  ## ERROR: ADPSURF2: CANNOT REMOVE ", ierr);
      kprint("  EDGE ", lo, hi);
      ierro = code;
      return false;
    }
    if (w.nrem >= kMEdCh) {
      kprint("  ## ERROR: REMCAEDG: INCREAS MREMED ", kMEdCh);
      kline("  RE-COMPILATION NEEDED ");
      stop();
    }
    int* r = &w.remed[4 * w.nrem++];
    r[0] = lo;
    r[1] = hi;
    r[2] = rec[2];
    r[3] = rec[3];
    return true;
  }

  void remcavedge(int& ierro) {
    // Takes out of the global table the listed line edges and the edges between two starred faces.
    // The non-manifold test runs over the whole cavity first, so code 89 is returned before this
    // method has removed anything.
    Cols<int> fl = faloc(), fv = fvoloc();
    ierro = 0;
    for (int k = 1; k <= w.nfacel; ++k)
      for (int j = 1; j <= 3; ++j) {
        const int nb = fv(j, k);
        if (nb <= k || ctype(k) != 1 || ctype(nb) != 1) continue;
        int found = 0, type = 0;
        fnd(fl(kEdge[j - 1][0], k), fl(kEdge[j - 1][1], k), found, type);
        if (found != 0 && type == 2 && nmperm == 0) {
          kline(" *** info removing non manifold edge ");
          ierro = 89;
          return;
        }
      }
    for (int i = 0; i < nedg; ++i)
      if (!remove_edge(edges[2 * i], edges[2 * i + 1], 93, ierro)) return;
    for (int k = 1; k <= w.nfacel; ++k)
      for (int j = 1; j <= 3; ++j) {
        const int nb = fv(j, k);
        if (nb <= k || ctype(k) != 1 || ctype(nb) != 1) continue;
        if (!remove_edge(fl(kEdge[j - 1][0], k), fl(kEdge[j - 1][1], k), 101, ierro)) return;
      }
  }

  // Callers pass lo < hi. The edge goes into the table and into the added list together, since
  // rescavedge can undo only what is listed.
  void add_edge(int lo, int hi, int type, int ref, const char* what, int v1, int v2) {
    const int rec[4] = {lo, hi, type, ref};
    int ierr = 0;
    glovaddhashefr_(m.mesh, rec, ierr);
    if (ierr != 0) {
      kprint("  ERROR: NEWCAVEDGE FULL HASH TAB ", ierr);
      kprint(what, v1, v2);
      stop();
    }
    if (w.nadd >= kMEdCh) {
      kprint("  ## ERROR: NEWCAVEDGE: INCREASE MADDED ", kMEdCh);
      kline("  RE-COMPILATION NEEDED ");
      stop();
    }
    int* r = &w.added[4 * w.nadd++];
    r[0] = lo;
    r[1] = hi;
    r[2] = type;
    r[3] = ref;
  }

  // Registers the edges of the new star. Edges between two starred faces enter with type 0; then
  // the ends of the removed lines are joined to ipoi1. It needs the neighbours and the local edge
  // hash left by cavtopo, and the removals already done, or old edges would be mistaken for
  // collisions.
  void newcavedge(int& ierro) {
    Cols<int> fn = fanew(), fo = fvonew();
    ierro = 0;
    for (int i = 1; i <= w.nfnews; ++i) {
      if (w.itype[i - 1] != 1) continue;
      for (int j = 1; j <= 3; ++j) {
        const int h = fo(j, i);
        // The test i < h handles an edge between two new faces once.
        if (!(i < h && h <= w.nfnews && w.itype[h - 1] == 1)) continue;
        const int a = fn(kEdge[j - 1][0], i), b = fn(kEdge[j - 1][1], i);
        int found = 0, type = 0;
        fnd(a, b, found, type);
        // An edge already in the table belongs to the surface outside the star; adding it again
        // would make two sheets share it, hence code 11.
        if (found != 0) {
          rescavedge();
          ierro = 11;
          return;
        }
        const int ta = bptype(a), tb = bptype(b);
        if (ta >= 0 && tb >= 0 && ta < 2 && tb < 2) {
          // Faces from different components meet on a line, so the edge is left to the line part
          // below.
          if (w.icomp[fn(4, i) - 1] != w.icomp[fn(4, h) - 1]) continue;
          const int r = hash_find(w, a, b);
          int cnt = 0;
          if (r != 0)
            for (int l = w.hrec[6 * (r - 1) + 4]; l != 0; l = w.hlink[3 * (l - 1) + 2])
              if (w.hlink[3 * (l - 1)] <= w.nfnews) ++cnt;
          // More than two surface faces on the edge: it is not an ordinary surface edge and is not
          // added with type 0.
          if (cnt > 2) continue;
        }
        add_edge(a < b ? a : b, a < b ? b : a, 0, 0, "  POINT ", a, b);
      }
    }
    if (w.nrem == 0) return;
    Vec1<int> pmark(m.pmark);
    const int mk = m.imark;
    // Marks are set for all removed lines before any is counted; doing both in one pass would
    // erase counts already made at shared vertices.
    for (int i = 0; i < w.nrem; ++i) {
      const int* r = &w.remed[4 * i];
      if (r[2] == 0) continue;
      pmark[r[0]] = mk;
      pmark[r[1]] = mk;
    }
    for (int i = 0; i < w.nrem; ++i) {
      const int* r = &w.remed[4 * i];
      if (r[2] == 0) continue;
      ++pmark[r[0]];
      ++pmark[r[1]];
    }
    for (int i = 0; i < w.nrem && ierro == 0; ++i) {
      const int* r = &w.remed[4 * i];
      if (r[2] == 0) continue;
      for (int e = 0; e < 2 && ierro == 0; ++e) {
        const int v = r[e];
        // A mark of mk + 1 means exactly one removed line edge ends here. Removing 4-7 and 7-9
        // leaves 4 and 9 at mk + 1 and 7 at mk + 2, so the line is rebuilt as 4-ipoi1 and ipoi1-9
        // and vertex 7 drops out.
        if (v == ipoi1 || pmark[v] != mk + 1) continue;
        const int lo = v < ipoi1 ? v : ipoi1, hi = v < ipoi1 ? ipoi1 : v;
        int found = 0, type = 0;
        fnd(lo, hi, found, type);
        // An existing edge is accepted only if extedgtype has just promoted it; otherwise the line
        // would run over a foreign edge, code 92.
        if (found != 0) {
          bool retyped = false;
          for (int q = 0; q < w.ntyp && !retyped; ++q)
            retyped = (w.typed[4 * q] == lo && w.typed[4 * q + 1] == hi);
          if (!retyped) {
            ierro = 92;
          }
          continue;
        }
        // The new piece keeps the type and reference of the removed edge it replaces.
        add_edge(lo, hi, r[2], r[3], "  POINTS ", v, ipoi1);
      }
    }
    for (int i = 0; i < w.nrem; ++i) {
      const int* r = &w.remed[4 * i];
      if (r[2] == 0) continue;
      pmark[r[0]] = mk;
      pmark[r[1]] = mk;
    }
    if (ierro != 0) rescavedge();
  }

  // ---- checks of the new faces ----
  void cavtopo(int& ierro) {
    // Hashes the edges of the new faces, derives their neighbours from faces meeting on an edge
    // and refuses open or folded sets. In a record, entries 0 and 1 are the ends, 2 is used as the
    // count of faces with itfnew 0, 3 as the count of all faces and 4 as the first link; a link
    // holds face, local edge and next link.
    Cols<int> fn = fanew(), fo = fvonew();
    const int n = w.nfnew;
    for (int k = 1; k <= n; ++k) fo(1, k) = fo(2, k) = fo(3, k) = 0;
    hash_init(w, n);
    ierro = 0;
    for (int k = 1; k <= n; ++k)
      for (int j = 1; j <= 3; ++j) {
        int ierr = 0;
        hash_add(w, fn(kEdge[j - 1][0], k), fn(kEdge[j - 1][1], k), k, j, w.itfnew[k - 1], ierr);
        if (ierr != 0) {
          ierro = 102;
          return;
        }
      }
    const bool vol = cav.nesup > 0;
    for (int r = 1; r <= w.nrec; ++r) {
      const int* rec = &w.hrec[6 * (r - 1)];
      // With a volume, more than two outer faces on an edge mean the cavity boundary touches
      // itself there.
      if (vol && rec[2] > 2) {
        ierro = 10;
        return;
      }
    }
    auto link = [&](int l1, int l2) {
      const int f1 = w.hlink[3 * (l1 - 1)], e1 = w.hlink[3 * (l1 - 1) + 1];
      const int f2 = w.hlink[3 * (l2 - 1)], e2 = w.hlink[3 * (l2 - 1) + 1];
      fo(e1, f1) = f2;
      fo(e2, f2) = f1;
    };
    for (int r = 1; r <= w.nrec; ++r) {
      const int* rec = &w.hrec[6 * (r - 1)];
      const int l1 = rec[4];
      if (rec[3] == 1) {
        // A single face on an edge is tolerated with a volume only when the edge contains ipoi1.
        if (vol && rec[0] != ipoi1 && rec[1] != ipoi1) {
          ierro = 91;
          return;
        }
      } else if (rec[3] == 2) {
        link(l1, w.hlink[3 * (l1 - 1) + 2]);
      } else {
        // With three or more faces, outer faces (itfnew 0) and interface faces are paired
        // separately, so that the shell stays closed across an interface. Groups that do not pair
        // keep neighbour 0.
        int z[2] = {0, 0}, nz = 0, fz[2] = {0, 0}, nfz = 0;
        for (int l = l1; l != 0; l = w.hlink[3 * (l - 1) + 2]) {
          if (w.itfnew[w.hlink[3 * (l - 1)] - 1] == 0) {
            if (nz < 2) z[nz] = l;
            ++nz;
          } else {
            if (nfz < 2) fz[nfz] = l;
            ++nfz;
          }
        }
        if (rec[2] == 2) link(z[0], z[1]);
        if (nfz >= 2) link(fz[0], fz[1]);
      }
    }
    if (vol)
      for (int k = 1; k <= n; ++k) {
        if (w.itfnew[k - 1] != 0) continue;
        if (fo(1, k) == 0 || fo(2, k) == 0 || fo(3, k) == 0) {
          kline("  ## ERROR: CAVTOPO: OPENED CAVITY NOT DETECTED ");
          kprint(" FACE ", fn(1, k), fn(2, k), fn(3, k));
          kprint(" VOIS ", fo(1, k), fo(2, k), fo(3, k));
          ierro = 10;
          return;
        }
      }
    for (int r = 1; r <= w.nrec; ++r) {
      const int* rec = &w.hrec[6 * (r - 1)];
      // Edges with only outer faces need no comparison.
      if (rec[3] < 2 || rec[3] == rec[2]) continue;
      int opp[64];
      int no = 0;
      for (int l = rec[4]; l != 0 && no < 64; l = w.hlink[3 * (l - 1) + 2]) {
        const int f = w.hlink[3 * (l - 1)], e = w.hlink[3 * (l - 1) + 1];
        // Local edge e is opposite vertex e. Two faces on one edge with the same opposite vertex
        // have the same three vertices, so the surface is folded onto itself: code 93.
        const int v = fn(e, f);
        for (int q = 0; q < no; ++q)
          if (opp[q] == v) {
            ierro = 93;
            return;
          }
        opp[no++] = v;
      }
    }
  }

  // Floods from one starred face over the new surface faces, kept and constrained ones included,
  // and gives code 14 if some starred face is not reached. It relies on the neighbours set by
  // cavtopo; with no starred face there is nothing to check.
  void chkcavconn(int& ierro) {
    Cols<int> fo = fvonew();
    const int n = w.nfnews;
    ierro = 0;
    int start = 0;
    for (int k = 1; k <= n; ++k) {
      w.marks[k - 1] = 0;
      if (w.itype[k - 1] == 1) start = k;
    }
    if (start == 0) return;
    int sp = 0;
    w.stack[sp++] = start;
    w.marks[start - 1] = 1;
    while (sp > 0) {
      const int f = w.stack[--sp];
      for (int j = 1; j <= 3; ++j) {
        const int g = fo(j, f);
        if (g < 1 || g > n || w.marks[g - 1] != 0) continue;
        if (sp >= kMStack) {
          kprint("  ## ERROR: CHLCAVCONN: INCREASE MSTACK ", kMStack);
          kline("  RE-COMPILATION NEEDED ");
          stop();
        }
        // Marked when pushed, so a face enters the stack at most once.
        w.marks[g - 1] = 1;
        w.stack[sp++] = g;
      }
    }
    for (int k = 1; k <= n; ++k)
      if (w.itype[k - 1] == 1 && w.marks[k - 1] == 0) {
        ierro = 14;
        return;
      }
  }

  // Appends a new face; false (code 117) when the list is full.
  bool new_face(int a, int b, int c, int tag, int owner, int type, int itf, int& ierro) {
    // The tag is the local face number for surface faces and minus the tetrahedron number for
    // volume ones. Nothing is written when the list is full.
    if (w.nfnew >= kMLoc) {
      ierro = 117;
      return false;
    }
    const int k = ++w.nfnew;
    Cols<int> fn = fanew(), fo = fvonew();
    fn(1, k) = a;
    fn(2, k) = b;
    fn(3, k) = c;
    fn(4, k) = tag;
    fo(4, k) = owner;
    w.itype[k - 1] = type;
    w.itfnew[k - 1] = itf;
    return true;
  }
};

}  // namespace

// Runs the checks from the cheapest data outwards and touches the global edge table last, so that
// earlier refusals can return without undoing it. ierro = 0 accepts the cavity; irestart = 1 means
// the cavity was enlarged and the step must be run again; ifull = 1 goes with a lack of room in
// the mesh arrays.
void adpsurf2_(const int* insiopt, const double* insropt, int ipoi1, int nfexc, const int* lfexc, int nmperm,
               int nedg, const int* edges, int nfsup0, CavMesh& m, CavLists& cav, CavWork& w, int& irestart,
               int* iinfo, double* rinfo, int& ierro, int& ifull) {
  ierro = 0;
  ifull = 0;
  irestart = 0;
  w.nfacel = w.nfnew = w.nfnews = w.nfacip = 0;
  w.nrem = w.ntyp = w.nadd = w.nridge = 0;
  w.ncomp = 0;
  const int ibou1 = m.lpoib[ipoi1 - 1];
  Srf s{insiopt, insropt, ipoi1, ibou1, 1, nfexc, lfexc, nmperm, nedg, edges, m, cav, w};
  if (ibou1 > 0) s.kind = s.bptype(ipoi1);
  s.debug = insiopt[14] == 1;
  const double htar2 = insropt[0], angm = insropt[1], dotm = insropt[2], qfmax = insropt[3], qemax = insropt[4],
               geoapp = insropt[5];
  Cols<int> fl = w.cfaloc(), fv = w.cfvoloc(), fn = w.cfanew(), fo = w.cfvonew();
  Cols<const int> bf = m.tris(), fs = m.fsu(), tm = m.tets(), vs = m.vois();
  Vec1<int> lface(m.lface), lelem(m.lelem), pmark(m.pmark), fasup(cav.fasup), elsup(cav.elsup);
  Vec1<const int> lfasu(m.lfasu);
  const int mk = m.imark;

  // Local surface.
  if (cav.nfsup > kMLoc) {
    ierro = 115;
    return;
  }
  for (int k = 1; k <= cav.nfsup; ++k) {
    const int f = fasup[k];
    for (int i = 1; i <= 3; ++i) {
      fl(i, k) = bf(i, f);
      if (bf(i, f) == ipoi1) w.lfacip[w.nfacip++] = k;
    }
    fl(4, k) = f;
    w.refloc[k - 1] = lfasu[f];
    w.icomp[k - 1] = 0;
    // The mark temporarily holds minus the local number, so the next loop can turn global
    // neighbours into local ones.
    lface[f] = -k;
  }
  for (int k = 1; k <= cav.nfsup; ++k) {
    const int f = fasup[k];
    for (int j = 1; j <= 3; ++j) {
      const int g = fs(j, f);
      // For the cavity {12, 30}, face 12 sees neighbour 30 as 2, an outside neighbour 45 as -45
      // and a missing one as 0.
      fv(j, k) = g < 1 ? 0 : lface[g] < 0 ? -lface[g] : -g;
    }
  }
  for (int k = 1; k <= cav.nfsup; ++k) lface[fasup[k]] = mk;
  w.nfacel = cav.nfsup;
  if (s.debug) {
    kprint(" local initial cavity for ipoi1 = ", ipoi1);
    kline(" **** initial face in cavity ");
    for (int k = 1; k <= cav.nfsup; ++k) {
      const int f = fasup[k];
      kprint(f, bf(1, f), bf(2, f), bf(3, f), lfasu[f], fs(1, f), fs(2, f), fs(3, f), fs(4, f));
    }
    kline(" **** initial local-face in cavity ");
    for (int k = 1; k <= w.nfacel; ++k)
      kprint(" bfacel ", k, fl(1, k), fl(2, k), fl(3, k), fl(4, k), w.refloc[k - 1], fv(1, k), fv(2, k), fv(3, k));
  }

  // Free faces and components.
  s.nfree = insiopt[7] == 0 ? cav.nfsup : nfsup0;
  s.cavcomps(ierro);
  if (ierro != 0) return;
  for (int k = s.nfree + 1; k <= w.nfacel; ++k)
    if (s.ctype(k) == 0) {
      ierro = 53;
      return;
    }
  s.nfree = cav.nfsup;

  // Growth.
  const int nfs_before = cav.nfsup;
  s.addedge(irestart, ierro);
  if (s.debug) kprint(" adpsurf2: addedge: ierro,restart ", ierro, irestart);
  if (ierro != 0) return;
  if (irestart == 1) {
    // Poor triangles were found but there was no face left to add; another run would repeat the
    // same result, so the cavity is refused.
    if (cav.nfsup == nfs_before) ierro = 2;
    return;
  }

  // Faces of the surface part.
  const int nelem = m.nelem;
  for (int k = 1; k <= w.nfacel; ++k) {
    const int f = fl(4, k);
    const int t1 = bf(4, f), t2 = fs(4, f);
    const bool m1 = t1 >= 1 && lelem[t1] == mk, m2 = t2 >= 1 && lelem[t2] == mk;
    // ct is the cavity tetrahedron behind the face: t1 if there is no second one, 0 if both are in
    // the cavity, else the one that is marked.
    const int ct = t2 == 0 ? t1 : (m1 && m2) ? 0 : m1 ? t1 : t2;
    const int typ = s.ctype(k);
    const int P = fl(1, k), Q = fl(2, k), R = fl(3, k);
    const bool hasip = P == ipoi1 || Q == ipoi1 || R == ipoi1;
    // Tests the tetrahedron from the face to ipoi1. Its vertex order is reversed between the t1
    // and t2 sides, so a positive volume means ipoi1 sees the face from inside the cavity. Code 9
    // also returns h2 in rinfo[0].
    auto orient_ok = [&](int code) -> bool {
      double v, h2;
      int flag;
      if (ct == t1 && ct != 0) {
        voltest(m, P, R, Q, ipoi1, htar2, v, flag, h2);
      } else if (ct == t2 && ct != 0) {
        voltest(m, P, Q, R, ipoi1, htar2, v, flag, h2);
      } else if (ct == t1) {  // no tetrahedron at all on this side
        voltest(m, P, R, Q, ipoi1, htar2, v, flag, h2);
      } else {
        kprint("  ## ERROR: AM_GENINS: INTERNAL ERROR ", ipoi1, ibou1);
        ierro = 82;
        return false;
      }
      if (!(v > 0.0) || flag != 0) {
        ierro = code;
        if (code == 9) rinfo[0] = h2;
        return false;
      }
      return true;
    };
    if (typ == 1) {
      for (int j = 1; j <= 3; ++j) {
        const int a = fl(kEdge[j - 1][0], k), b = fl(kEdge[j - 1][1], k);
        if (a == ipoi1 || b == ipoi1) continue;
        const int nb = fv(j, k);
        if (nb >= 1 && s.ctype(nb) == 1) continue;
        if (nb < 1 && s.kind != 2 && in_pairs(nedg, edges, a, b)) continue;
        // The vertex opposite this edge is ipoi1, so the star triangle would be the face itself.
        // It is kept as a constrained face in a component of its own, which also keeps remcavedge
        // from removing its edges. At most one edge of a face qualifies, hence the break.
        if (fl(j, k) == ipoi1) {
          if (!s.new_face(P, Q, R, k, t1, 2, (t1 >= 1 && t2 >= 1 && m1 && m2) ? 1 : 0, ierro)) return;
          if (w.ncomp >= kMComp) {
            ierro = 116;
            return;
          }
          const int c = ++w.ncomp;
          w.typcomp[c - 1] = 2;
          w.germ[c - 1] = k;
          w.ipcomp[c - 1] = 0;
          w.icomp[k - 1] = c;
          break;
        }
        int itf = 0;
        if (t1 >= 1 && t2 >= 1) {
          // A face between two tetrahedra can be starred only if both are in the cavity; otherwise
          // one side would keep the old face.
          if (m1 && m2)
            itf = 1;
          else {
            ierro = 94;
            return;
          }
        }
        if (!s.new_face(a, b, ipoi1, k, t1, 1, itf, ierro)) return;
      }
    } else if (typ == 2) {
      int itf = 0;
      if (ct == 0 && nelem > 0) {
        itf = 1;
        // A face with cavity on both sides survives only if it contains ipoi1, as the star would
        // otherwise cut through it.
        if (!hasip) {
          ierro = 90;
          return;
        }
      }
      if (!s.new_face(P, Q, R, k, t1, 2, itf, ierro)) return;
      if (!hasip) {
        if (!orient_ok(5)) return;
      } else {
        if (max_angle(m, P, Q, R) >= angm) {
          ierro = 6;
          return;
        }
        double n1[3], n2[3];
        int deg;
        unit_normal(m, P, Q, R, n2, deg);
        if (deg != 0) {
          ierro = 7;
          return;
        }
        face_normal(m, P, Q, R, n1);
        const double dot = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
        if (s.debug) kprint(" dot ", dot, "dotm ", dotm);
        if (dot < dotm) {
          ierro = 8;
          return;
        }
      }
    } else {
      if (!s.new_face(P, Q, R, k, t1, 0, 0, ierro)) return;
      // A kept face must border the cavity; with tetrahedra on both sides inside it would be lost.
      if (ct == 0 && nelem > 0) {
        ierro = 80;
        return;
      }
      if (!orient_ok(9)) return;
    }
  }

  // Triangle quality.
  Cols<const double> xyz(m.coord, m.ndimn), met(m.met, 6);
  // A limit of 0 or less turns the test off. Larger values are worse, and only the star triangles
  // are measured.
  if (qfmax > 0.0) {
    double worst = 0.0;
    for (int k = 1; k <= w.nfnew; ++k) {
      if (w.itype[k - 1] != 1) continue;
      double area, q;
      qualfa0_(fn(1, k), fn(2, k), fn(3, k), xyz, met, area, q, 1);
      worst = std::fmax(worst, q);
    }
    if (worst > qfmax) {
      rinfo[1] = worst;
      ierro = 30;
      return;
    }
  }

  // Faces of the volume cavity.
  w.nfnews = w.nfnew;
  // Vertices of the face opposite vertex j. Taken as first, third, second and then ipoi1, they
  // give a tetrahedron oriented like the old one with vertex j replaced by ipoi1; the quality call
  // below uses this order.
  static constexpr int kRev[4][3] = {{3, 4, 2}, {1, 4, 3}, {2, 4, 1}, {1, 3, 2}};
  for (int i = 1; i <= cav.nesup; ++i) {
    const int t = elsup[i];
    if (tm(1, t) <= 0) continue;
    for (int j = 1; j <= 4; ++j) {
      const int e = vs(j, t);
      // A neighbour of 0 or less means a boundary face, covered by the surface part, and a marked
      // one means an interior face that disappears.
      if (e <= 0 || lelem[e] == mk) continue;
      if (!s.new_face(tm(kRev[j - 1][0], t), tm(kRev[j - 1][1], t), tm(kRev[j - 1][2], t), -t, -e, 0, 0, ierro))
        return;
    }
  }

  // Tetrahedron quality.
  if (qemax > 0.0) {
    double worst = 0.0;
    for (int k = 1; k <= w.nfnew; ++k) {
      if (w.itype[k - 1] == 1) continue;
      // A face containing ipoi1 yields no tetrahedron.
      if (fn(1, k) == ipoi1 || fn(2, k) == ipoi1 || fn(3, k) == ipoi1) continue;
      double v, q, h;
      int flag;
      qualtet0_(fn(1, k), fn(3, k), fn(2, k), ipoi1, xyz, met, v, q, h, flag, 1, -1.0);
      worst = std::fmax(worst, q);
    }
    if (worst > qemax) {
      rinfo[2] = worst;
      ierro = 31;
      return;
    }
  }

  // Capacities.
  if (w.nfnew == 0 && nelem > 0) {
    ierro = 101;
    return;
  }
  // Counts one tetrahedron per new face without deducting those to be removed. With nelem = 990,
  // nfnew = 20 and melem = 1000 it refuses, and iinfo[4] returns 20 as the room needed.
  if (nelem > 0 && nelem + w.nfnew > m.melem) {
    kprint("  ## ERROR: INSCAVITY: INCREASE MELEM ", m.melem);
    iinfo[4] = w.nfnew;
    iinfo[5] = 0;
    ifull = 1;
    ierro = 1;
    return;
  }
  int ntri = 0;
  // Only starred faces are new triangles; the others already have a place.
  for (int k = 1; k <= w.nfnews; ++k) ntri += w.itype[k - 1] == 1 ? 1 : 0;
  if (m.nface + ntri > m.mface) {
    kprint("  ## ERROR: INSCAVITY: INCREASE MFACE ", m.mface);
    iinfo[5] = ntri;
    iinfo[4] = 0;
    ifull = 1;
    ierro = 1;
    return;
  }

  // Geometric approximation.
  if (geoapp > 0.0 && ibou1 > 0) {
    double dmin = 1.0;
    for (int k = 1; k <= w.nfnews; ++k) {
      if (w.itype[k - 1] != 1 && w.itype[k - 1] != 2) continue;
      double n[3];
      int deg;
      unit_normal(m, fn(1, k), fn(2, k), fn(3, k), n, deg);
      int nsp = 0;
      for (int i = 1; i <= 3; ++i) {
        const int v = fn(i, k);
        // Only points of type 2 have a normal to compare with; a face without one cannot be judged
        // and gives code 34.
        if (s.bptype(v) != 2) continue;
        ++nsp;
        const double* nr = &m.bconr[std::size_t(m.lpoib[v - 1] - 1) * m.nbcor + 2];
        const double d = n[0] * nr[0] + n[1] * nr[1] + n[2] * nr[2];
        dmin = std::fmin(dmin, d);
        if (d <= geoapp) {
          ierro = 35;
          return;
        }
      }
      if (nsp == 0) {
        ierro = 34;
        return;
      }
    }
    // dmin starts at 1.0, so geoapp of 1 or more is refused here even when no face was tested.
    if (dmin <= geoapp) {
      ierro = 35;
      return;
    }
  }

  // Removed points.
  {
    // Vertices of the new faces get mk + 1; a cavity point without that mark is no longer used and
    // so is removed.
    const int kept = mk + 1;
    for (int k = 1; k <= w.nfnew; ++k)
      for (int i = 1; i <= 3; ++i) pmark[fn(i, k)] = kept;
    int nb = 0, ni = 0, nc = 0, nl = 0;
    bool bad = false;
    auto count = [&](int v) {
      if (v == ipoi1 || pmark[v] == kept) return;
      // Marking on the first visit counts a point once although several elements share it.
      pmark[v] = kept;
      if (s.poiflag(v) != 0) ++nc;
      const int t = s.bptype(v);
      if (t < 0) {
        ++ni;
        return;
      }
      ++nb;
      // A point of type 0 may not vanish, nor a line point (type 1) when ipoi1 is a surface point;
      // code 12 follows.
      if (t < 1 || (t == 1 && s.kind == 2)) bad = true;
      if (t == 1) ++nl;
    };
    if (cav.nesup > 0) {
      for (int i = 1; i <= cav.nesup && !bad; ++i)
        for (int j = 1; j <= 4; ++j) count(tm(j, elsup[i]));
    } else {
      for (int i = 1; i <= cav.nfsup && !bad; ++i)
        for (int j = 1; j <= 3; ++j) count(bf(j, fasup[i]));
    }
    // back to the current mark
    for (int k = 1; k <= w.nfnew; ++k)
      for (int i = 1; i <= 3; ++i) pmark[fn(i, k)] = mk;
    // Counted points must also return to mk, or later steps would read mk + 1 as a count of line
    // ends.
    for (int i = 1; i <= cav.nesup; ++i)
      for (int j = 1; j <= 4; ++j)
        if (pmark[tm(j, elsup[i])] == kept) pmark[tm(j, elsup[i])] = mk;
    for (int i = 1; i <= cav.nfsup; ++i)
      for (int j = 1; j <= 3; ++j)
        if (pmark[bf(j, fasup[i])] == kept) pmark[bf(j, fasup[i])] = mk;
    if (bad) {
      iinfo[0] = iinfo[1] = 0;
      iinfo[6] = nc;
      ierro = 12;
      return;
    }
    iinfo[0] = nb;
    iinfo[1] = ni;
    iinfo[6] = nc;
    // A value of 1 forbids any removal; n of 2 or more allows up to n - 1 boundary and n - 1
    // volume points. With 3, two of each pass and three of either kind are refused.
    const int norempts = insiopt[9];
    if (norempts == 1 && nb + ni > 0) {
      ierro = 36;
      return;
    }
    if (norempts >= 2 && (nb >= norempts || ni >= norempts)) {
      ierro = 37;
      return;
    }
    if (insiopt[10] == 1 && nc > 0) {
      ierro = 38;
      return;
    }
    if ((insiopt[13] == 1 || insiopt[18] == 1) && nl > 0) {
      ierro = 39;
      return;
    }
    if (s.debug) kprint("  cavtopo : nfnew ", w.nfnew, " nfnews ", w.nfnews);
  }

  // Topology and connectivity of the new faces.
  s.cavtopo(ierro);
  if (ierro != 0) return;
  if (nmperm == 0) {
    s.chkcavconn(ierro);
    if (ierro != 0) return;
  }

  // The global edge table.
  if (w.nfacip > 0) s.extedgtype(ierro);
  // Removal comes before insertion because newcavedge rebuilds lines from the removed list. The
  // restoration on failure also resets the types changed by extedgtype.
  s.remcavedge(ierro);
  if (ierro != 0) {
    s.rescavedge();
    return;
  }
  s.newcavedge(ierro);
  if (ierro != 0) {
    // newcavedge restores the table itself before failing; the lists are then empty and this call
    // does nothing, unless that restoration had stopped halfway.
    s.rescavedge();
    return;
  }
  if (s.debug) {
    for (int c = 1; c <= w.ncomp; ++c)
      kprint(" connex component", c, " type ", w.typcomp[c - 1], " germ ", w.germ[c - 1]);
    kprint(" adpsurf2: ierro ", ierro, ipoi1);
    kprint(" nfacel ", w.nfacel, " nesup ", cav.nesup);
    kprint(" nfnew  ", w.nfnew, " surface ", w.nfnews);
    auto list = [](const char* label, int n, const int* r) {
      for (int i = 0; i < n; ++i) kprint(label, r[4 * i], r[4 * i + 1], r[4 * i + 2], r[4 * i + 3]);
    };
    list("  REMOVE EDGE      ", w.nrem, w.remed.get());
    list("  TYP EDGE CHANGED ", w.ntyp, w.typed.get());
    list("  NEW EDGE ADDED   ", w.nadd, w.added.get());
    list(" LINE ", w.nridge, w.ridge.get());
    for (int k = 1; k <= w.nfnew; ++k)
      kprint(k, fn(1, k), fn(2, k), fn(3, k), fn(4, k), w.itype[k - 1], w.itfnew[k - 1], fo(1, k), fo(2, k), fo(3, k),
             fo(4, k));
  }
}
