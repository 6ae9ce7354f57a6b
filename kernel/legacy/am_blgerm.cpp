/*
 * Colours the tetrahedra of the layer prisms and gathers the cavities in which the points of the
 * next layer are placed. After an insertion updatebase_ refreshes the germs, walks the ball of a
 * point and starts a prism at each suitable tetrahedron; blcolortet_ crosses a face to the second
 * tetrahedron and blcolortet2_ goes on to the third. The germ cavities read the resulting coltet
 * to leave coloured tetrahedra out of a ball. Visits are recorded with increasing stamps, so marks
 * of earlier walks need no clearing, and full capacities or failed ball walks end the run instead
 * of returning.
 */
#include "kernel/legacy/am_blgerm.hpp"

#include <vector>

#include "kernel/layers/am_insmulti.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/tetface.hpp"

namespace {

// With layer 2, colours 1 and 2 are lower and 3 is upper; 0 and 4 are neither, so a tetrahedron
// with such a vertex fails the vertex counts of blcolortet2_.
bool lower(const BlColour& c, int v, int layer) { return c.blcol[v] > 0 && c.blcol[v] <= layer; }
bool upper(const BlColour& c, int v, int layer) { return c.blcol[v] == layer + 1; }

// v stands on the triangle p: its point below is one of them, or it is above one of them.
bool stands_on(const BlColour& c, int v, const int* p) {
  // Both links are tested because they need not mirror each other: several points may share one
  // point above them, while blprv of that point can name just one of them.
  for (int k = 0; k < 3; ++k)
    if (c.blprv[v] == p[k] || c.blnxt[p[k]] == v) return true;
  return false;
}

}  // namespace

void blcolortet2_(const BlColour& c, int& t2, int p1, int p2, int p3, int layer) {
  const int p[3] = {p1, p2, p3};
  // The tetrahedron is kept in t because t2 is overwritten with the neighbour before that
  // neighbour is tested. On return t2 may thus be 0, negative, or a tetrahedron that was not
  // coloured.
  const int t = t2;
  int lo[4], lk[4], nlo = 0, up[4], nup = 0;
  for (int k = 1; k <= 4; ++k) {
    const int v = c.intmat(k, t);
    if (lower(c, v, layer)) {
      // lk keeps the local number beside the vertex, since esuel is addressed by the local vertex
      // opposite the face.
      lo[nlo] = v, lk[nlo] = k, ++nlo;
    } else if (upper(c, v, layer)) {
      up[nup++] = v;
    }
  }
  if (c.debug == 1) kprint(" tet2 ", t, " nlow ", nlo, " nup ", nup);
  if (nlo != 2 || nup != 2) return;
  int w = 0;
  for (int i = 0; i < 2; ++i) {
    const int v = up[i];
    if (!stands_on(c, v, p)) return;
    // w is the lower vertex to leave behind. With T1 = a b c a' and T2 = b c a' b', b lies under
    // b', and the face opposite b holds c a' b', which T3 = c a' b' c' shares. The blnxt test
    // comes last and overrides the blprv one, and the second upper vertex overrides the first.
    if (c.blprv[v] == lo[0])
      w = lk[0];
    else if (c.blprv[v] == lo[1])
      w = lk[1];
    if (c.blnxt[lo[0]] == v)
      w = lk[0];
    else if (c.blnxt[lo[1]] == v)
      w = lk[1];
  }
  c.coltet[t] = layer;
  if (c.debug == 1) kprint(" tet2 colored", t);
  // Neither lower vertex lies under an upper one, so there is no face to cross; the second
  // tetrahedron keeps its colour.
  if (w == 0) return;
  const int t3 = c.esuel(w, t);
  t2 = t3;
  if (t3 <= 0) return;
  if (c.intmat(1, t3) <= 0) {
    kprint("  ## ERROR: BLCOLORTET: WRONG DATA BASE ", t3);
    kprint("  INVALID NEIGBHOR ");
    return;
  }
  int n3lo = 0, n3up = 0;
  for (int k = 1; k <= 4; ++k) {
    const int v = c.intmat(k, t3);
    if (lower(c, v, layer)) {
      ++n3lo;
    } else if (upper(c, v, layer)) {
      ++n3up;
      // One upper vertex that does not stand on the triangle leaves the third tetrahedron
      // uncoloured, but the colour already given to the second remains.
      if (!stands_on(c, v, p)) return;
    }
  }
  if (n3lo != 1 || n3up != 3) return;
  c.coltet[t3] = layer;
  if (c.debug == 1) kprint(" tet3 colored ", t3);
}

void blcolortet_(const BlColour& c, int layer, int t1, int iup) {
  const int p[3] = {c.intmat(kTetFace[iup - 1][0], t1), c.intmat(kTetFace[iup - 1][1], t1),
                    c.intmat(kTetFace[iup - 1][2], t1)};
  const int u = c.intmat(iup, t1);
  if (c.debug == 1) {
    kprint(" tet1 ", t1, " col1 ", c.coltet[t1]);
    kprint(" ip1-3,ipu ", p[0], p[1], p[2], u);
  }
  // With the same point above all three lower ones, t1 is the whole prism and there is no second
  // or third tetrahedron to find.
  if (c.blnxt[p[0]] == u && c.blnxt[p[1]] == u && c.blnxt[p[2]] == u) return;
  auto across = [&](int v) {
    for (int k = 1; k <= 4; ++k)
      if (c.intmat(k, t1) == v) return c.esuel(k, t1);
    return 0;
  };
  // The first pass finds the point under u by blprv, the second by blnxt, so a link set in one
  // direction is enough. When both name the same point, the second pass repeats the same writes.
  // The face crossed is the one opposite that point: from a b c a' it is b c a'.
  for (int pass = 0; pass < 2; ++pass) {
    int named = 0;
    for (int k = 0; k < 3 && named == 0; ++k)
      if (pass == 0 ? c.blprv[u] == p[k] : c.blnxt[p[k]] == u) named = p[k];
    if (named == 0) continue;
    // t2 is local to the pass because blcolortet2_ replaces it with the third tetrahedron.
    int t2 = across(named);
    if (t2 <= 0) continue;
    if (c.debug == 1) kprint("  calling blcolortet2 ", t2);
    blcolortet2_(c, t2, p[0], p[1], p[2], layer);
  }
  if (c.debug == 1) bystep_();
}

void remcoltet_(Cols<const int> esuel, int& stamp, Vec1<int> mark, Vec1<const int> drop, int n, Vec1<int> list,
                int& ierr) {
  // Two marks are used: s + 1 for a member of the set and s + 2 for a member already reached.
  // Marks must not exceed s on entry, or an outside tetrahedron could pass for a member.
  const int s = stamp;
  stamp = s + 2;
  int kept = 0, first = 0;
  for (int i = 1; i <= n; ++i) {
    const int t = list[i];
    if (t <= 0) continue;
    if (drop[t] != 0) {
      // A dropped entry is zeroed in place, so n and the positions of the others do not change;
      // the loops below skip entries that are not positive.
      list[i] = 0;
      continue;
    }
    if (kept++ == 0) first = t;
  }
  if (kept == 0) {
    kprint("  ## ERROR: REMCOLTET: NO MORE TETS ");
    kprint("  FINAL SET IS EMPTY ");
    ierr = 1;
    return;
  }
  ierr = 0;
  // A single tetrahedron is connected by itself, so no marks are written, though the stamp has
  // already moved on.
  if (kept == 1) return;
  for (int i = 1; i <= n; ++i)
    if (list[i] > 0) mark[list[i]] = s + 1;
  int stack[kRemColStack];
  int top = 0;
  mark[first] = s + 2;
  stack[top++] = first;
  while (top > 0) {
    const int t = stack[--top];
    for (int k = 1; k <= 4; ++k) {
      const int nb = esuel(k, t);
      if (nb <= 0 || mark[nb] != s + 1) continue;
      // Marking at the push rather than at the pop puts a tetrahedron on the stack at most once.
      mark[nb] = s + 2;
      if (top >= kRemColStack) {
        kprint("  ## ERROR: REMCOLTET: INCREASE MSTACK ", kRemColStack);
        kprint("  RE-COMPILATION NEEDED ");
        vardoa_internalexit_();
      }
      stack[top++] = nb;
    }
  }
  // A member still at s + 1 was not reached through faces from the first one kept, so the set has
  // at least two parts.
  for (int i = 1; i <= n; ++i)
    if (list[i] > 0 && mark[list[i]] != s + 2) {
      kprint("  ## ERROR: REMCOLTET: NOT CONNEX BALL BUILT ");
      ierr = 2;
      return;
    }
}

void updatebase_(const BlColour& c, int layer, int icol, int nelem0, int nelem, int nface0,
                 int nface, int ip, Vec1<const int> lpoib, Vec1<int> base, Vec1<int> fbase, Cols<const int> bface,
                 Vec1<int> fcol, Vec1<int> tstamp, StampCounter& counter, int mball, int& nball, Vec1<int> ball,
                 Vec1<int> pos) {
  for (int f = nface0 + 1; f <= nface; ++f) {
    // A triangle whose first vertex is not positive is deleted and has no vertices to check.
    if (bface(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = bface(k, f);
      if (lpoib[v] > 0) continue;
      kprint("  ## ERROR : UPDATE BASE: WRONG LINK TO BDRY ");
      kprint(" POINT ", v, " LPOIB ", lpoib[v]);
      kprint(" bface = ", bface(1, f), bface(2, f), bface(3, f), bface(4, f));
      vardoa_internalexit_();
    }
  }
  blupdatebase_(nelem0, nelem, nface0, nface, c.intmat, bface, fcol, lpoib, base, fbase);
  // Otherwise just the germs are refreshed, and nball, ball and the colours stay as they were.
  if (icol != 0) return;
  int ierr = 0;
  ball3_(c.intmat, c.esuel, tstamp, counter, ip, base[ip], mball, nball, ball, pos, ierr);
  if (ierr != 0) {
    kprint(" ## ERROR: BALL3 FAIL IN BLUPDATEBASE");
    kprint(" IP ", ip);
    vardoa_internalexit_();
  }
  for (int j = 1; j <= nball; ++j) {
    const int t = ball[j];
    int nl = 0, nu = 0, iup = 0;
    for (int k = 1; k <= 4; ++k) {
      const int col = c.blcol[c.intmat(k, t)];
      // Here colour L itself is required, unlike in lower(): a tetrahedron with a vertex from a
      // deeper layer does not start a prism.
      if (col == layer) ++nl;
      if (col == layer + 1) ++nu, iup = k;
    }
    if (nl != 3 || nu != 1) continue;
    c.coltet[t] = layer;
    blcolortet_(c, layer, t, iup);
  }
  // This needs its own loop: blcolortet_ may colour ball tetrahedra that the loop above had
  // already passed, and their triangles would miss the colour.
  for (int j = 1; j <= nball; ++j) {
    const int t = ball[j];
    if (c.coltet[t] == 0) continue;
    for (int k = 1; k <= 4; ++k)
      if (c.esuel(k, t) < 0) fcol[-c.esuel(k, t)] = c.coltet[t];
  }
}

// ---------------------------------------------------------------------------------------------
// Germ cavities of layer points

namespace {

void ball_or_stop(BlGermMesh& m, int ip, int germ, int& n, std::vector<int>& ball, std::vector<int>& pos,
                  bool redu) {
  int ierr = 0;
  ball3_(m.intmat, m.esuel, m.tmark, *m.counter, ip, germ, kBlGermBall, n, Vec1<int>(ball.data()),
         Vec1<int>(pos.data()), ierr);
  if (ierr == 0) return;
  if (redu) {
    // redu selects the wording of the report and nothing else.
    kprint("  ## ERROR: BALL3 FAILS IN REDUBLGERM, POINT ", ip);
    if (germ >= 1)
      kprint("  IELEM ", germ, " = ", m.intmat(1, germ), m.intmat(2, germ), m.intmat(3, germ), m.intmat(4, germ));
    else
      kprint("  IELEM ", germ);
  } else {
    kprint("  ## ERROR: BALL3 FAILS ");
  }
  vardoa_internalexit_();
}

// The ball of ip reduced (mode 1) and its boundary triangles, for redublgerm0_ and insblpoint_.
void reduced_cavity(BlGermMesh& m, int mode, int ip, int germ, int upper, int& ncav, Vec1<int> cav, int& nfcav,
                    Vec1<int> fcav, int& ierr) {
  ncav = nfcav = 0;
  ierr = 0;
  std::vector<int> ball(kBlGermBall), pos(kBlGermBall);
  int n = 0;
  ball_or_stop(m, ip, germ, n, ball, pos, true);
  if (mode == 1) {
    // One is subtracted because remcoltet_ uses the two values after the stamp it is given: they
    // become the value returned by take(2) and the next one.
    int st = m.counter->take(2) - 1;
    remcoltet_(m.esuel, st, m.tmark, m.coltet, n, Vec1<int>(ball.data()), ierr);
    if (ierr != 0) {
      kprint("  ## ERROR: REDUBLGERM0: REMCOLTET FAILS ");
      kprint("  BASE POINT ", ip, " UPPER POINT ", upper);
      return;
    }
  }
  for (int j = 0; j < n; ++j) {
    const int t = ball[std::size_t(j)];
    // Skips the zeros left by remcoltet_, which closes the gaps in cav. ball is read from 0 here
    // while cav is filled from 1.
    if (t <= 0) continue;
    cav[++ncav] = t;
  }
  for (int i = 1; i <= ncav; ++i)
    for (int k = 1; k <= 4; ++k)
      if (m.esuel(k, cav[i]) < 0) fcav[++nfcav] = -m.esuel(k, cav[i]);
}

// A new boundary point for the point above ip: ip's columns, type one less, its own number first.
int new_boundary_point(BlGermMesh& m, int ip, int np, const char* const* full) {
  if (m.nboun >= m.mboun) {
    kprint(full[0]);
    kprint("  INCREASE MBOUN ", m.mboun);
    kprint("  RE-COMPILATION NEEDED ");
    vardoa_internalexit_();
  }
  const int b = ++m.nboun, src = m.lpoib[ip];
  // The whole column is copied first and then two entries are replaced: a source of type 2 gives a
  // new column of type 1 that names np instead of ip.
  for (int k = 1; k <= m.lbconi; ++k) m.bconi(k, b) = m.bconi(k, src);
  m.bconi(4, b) -= 1;
  m.bconi(1, b) = np;
  for (int k = 1; k <= m.lbconr; ++k) m.bconr(k, b) = m.bconr(k, src);
  return b;
}

int new_point(BlGermMesh& m, const char* line) {
  if (m.npoin >= m.mpoin) {
    kprint(line);
    kprint("  INCREASE MPOIN ", m.mpoin);
    kprint("  RE-COMPILATION NEEDED ");
    vardoa_internalexit_();
  }
  // Just the number is reserved; the caller must still set the links and coordinates.
  return ++m.npoin;
}

// The point whose germ cavity the stage dumps show.
constexpr int kGermDumpPoint = 113;

// The germ cavity of ip with the new point, its surface ball and the coloured mesh.
void write_germ_dumps(const BlGermMesh& m, int ip, int newp, int ncav, Vec1<const int> cav, int nfsup,
                      const std::vector<int>& fsup) {
  const Cols<const double> xyz(m.coord.data(), m.coord.ld());
  if (!gmfwrtmshballcol_("ballcol.meshb", 3, m.npoin, xyz, m.intmat, ncav, cav, m.coltet))
    gmf_debug_unwritten("ballcol.meshb");
  if (!gmfwrtmshballmov_("ball.meshb", 3, m.npoin, xyz, m.intmat, ncav, cav, ip, &m.coord(1, newp)))
    gmf_debug_unwritten("ball.meshb");
  if (!gmfwrtmshballfrmov_("ballfr.meshb", 3, m.npoin, xyz, ip, newp, m.bface, m.lfasu, nfsup,
                           Vec1<const int>(fsup.data())))
    gmf_debug_unwritten("ballfr.meshb");
  if (!gmfwrtmshgeo3col_("smoo_3.meshb", 3, m.npoin, m.nelem, m.nface, xyz, m.intmat, m.esuel, m.bface, m.lfasu,
                         m.blcol, m.coltet))
    gmf_debug_unwritten("smoo_3.meshb");
  bystep_();
}

}  // namespace

void redublgerm0_(BlGermMesh& m, int mode, int ip, int germ, int upper, int& ncav, Vec1<int> cav, int& nfcav,
                  Vec1<int> fcav, int& ierr) {
  reduced_cavity(m, mode, ip, germ, upper, ncav, cav, nfcav, fcav, ierr);
  if (ierr != 0) ncav = nfcav = 0;
}

void creablgerm_(BlGermMesh& m, int newpt, int filter, int ip, int gface, int gtet, int layer, double h,
                 const double* nrm, int ibdry, int& newp, int& newb, int& ncav, Vec1<int> cav, int& nfcav,
                 Vec1<int> fcav) {
  // With newpt 0, newp is an input: the caller's point is moved and neither a point nor a boundary
  // point is added.
  if (newpt != 0) newp = new_point(m, "  ## ERROR: DO_LAYER: MEMORY NEEDED ");
  newb = 0;
  ncav = nfcav = 0;
  std::vector<int> fsup, fpos;
  int nfsup = 0;
  if (newpt != 0 && m.lpoib[ip] > 0 && ibdry != 0) {
    fsup.assign(kBlGermBall, 0);
    fpos.assign(kBlGermBall, 0);
    int ierr = 0;
    ballfr_(m.bface, m.fsufa, m.fmark, *m.counter, ip, gface, kBlGermBall, nfsup, Vec1<int>(fsup.data()),
            Vec1<int>(fpos.data()), ierr);
    if (ierr == 1) {
      if (gface >= 1)
        kprint("  ## ERROR: AM_DOLAYER: BALLFR FAILS FOR ", ip, " FROM FACE ", gface, " = ", m.bface(1, gface),
               m.bface(2, gface), m.bface(3, gface));
      else
        kprint("  ## ERROR: AM_DOLAYER: BALLFR FAILS FOR ", ip, " FROM FACE ", gface);
      vardoa_internalexit_();
    }
    static const char* const full[] = {"  ## ERROR: AM_DOLAYER_MEMORY NEEDED "};
    newb = new_boundary_point(m, ip, newp, full);
  }
  if (newpt != 0) {
    m.lpoib[newp] = newb;
    m.lpoin[newp] = newp;
  }
  std::vector<int> ball(kBlGermBall), pos(kBlGermBall);
  int n = 0;
  ball_or_stop(m, ip, gtet, n, ball, pos, false);
  for (int j = 0; j < n; ++j) {
    const int t = ball[std::size_t(j)];
    if (filter == 0 || m.coltet[t] == 0) cav[++ncav] = t;
  }
  // A triangle of the layers built so far has its three points at colours L and L - 1. Colour 0
  // marks the points outside the layers: at layer 1 only colour 1 is of the layers, or the sides
  // would lose every triangle around the wall and no point on them could be placed.
  auto of_layers = [layer](int c) { return c == layer || (c == layer - 1 && c >= 1); };
  for (int i = 0; i < nfsup; ++i) {
    const int f = fsup[std::size_t(i)];
    bool keep = filter == 0;
    // One vertex outside the two point layers is enough to keep the triangle. At layer 3, colours
    // 3, 2, 3 are dropped while 3, 2, 0 are kept.
    for (int k = 1; k <= 3 && !keep; ++k) keep = !of_layers(m.blcol[m.bface(k, f)]);
    if (keep) fcav[++nfcav] = f;
  }
  // For a unit nrm and h = 0.01, a new point lands 0.012 from ip and a given one 0.01.
  const double fac = newpt != 0 ? 1.2 : 1.0;
  for (int q = 1; q <= 3; ++q) m.coord(q, newp) = m.coord(q, ip) + fac * h * nrm[q - 1];
  // The dumps come after the placement because they read the coordinates of newp.
  if (ip == kGermDumpPoint && stage_dumps(m.iopt))
    write_germ_dumps(m, ip, newp, ncav, Vec1<const int>(cav.data()), nfsup, fsup);
}

void insblpoint_(BlGermMesh& m, int mode, int ip, int gtet, int target, int& newp, int& newb, int& ncav,
                 Vec1<int> cav, int& nfcav, Vec1<int> fcav, int& ierr) {
  newp = new_point(m, "  ## ERROR: INSBLPOINT: MEMORY NEEDED ");
  newb = 0;
  if (m.lpoib[ip] > 0) {
    static const char* const full[] = {"  ## ERROR: INSBLPOINT "};
    newb = new_boundary_point(m, ip, newp, full);
  }
  m.lpoin[newp] = newp;
  m.lpoib[newp] = newb;
  // The point and its boundary entry already exist here, so a failed reduction empties the lists
  // but does not take them back.
  reduced_cavity(m, mode, ip, gtet, newp, ncav, cav, nfcav, fcav, ierr);
  if (ierr != 0) ncav = nfcav = 0;
  for (int q = 1; q <= 3; ++q) m.coord(q, newp) = m.coord(q, ip) + 1.2 * (m.coord(q, target) - m.coord(q, ip));
  kprint(" stop replace insgeogen by insmetgen ");
  vardoa_internalexit_();
}
