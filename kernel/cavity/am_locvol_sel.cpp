/*
 * Grows, checks and undoes the tetrahedron lists used as cavities, relocates a vertex, and finds
 * germs for and compacts new points. List membership is a stamp: entries carry a value drawn from
 * a shared counter, so one comparison tells inside from outside, and a ball walk on that counter
 * must be followed by a restamp. Growth runs in sweeps, each crossing the faces of the entries the
 * previous sweep appended. The collapse enlargement adds a whole ball at a time and lets the star
 * check keep or undo it.
 */
#include "kernel/cavity/am_locvol_sel.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_delcrit.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// Whether (a, b, c, ip) is a valid tetrahedron for a cavity: positive and not numerically flat.
bool sees(Cols<const double> coord, int a, int b, int c, int ip) {
  const int tet[4] = {a, b, c, ip};
  double v = 0.0, h2 = 0.0;
  int flag = 0, nneg = 0;
  voltetloc3_(1, 1, Cols<const int>(tet, 4), coord, Vec1<double>(&v), flag, nneg, h2, -1.0);
  return v > 0.0 && flag == 0;
}

// Face k (1..4) of tetrahedron t in the cavity orientation.
void face_of(Cols<const int> intmat, int t, int k, int* f) {
  for (int q = 0; q < 3; ++q) f[q] = intmat(kTetFace[k - 1][q], t);
}

// A face that holds the centre spans no volume with it, so callers test this before sees(), which
// would otherwise refuse the face.
bool holds(const int* f, int p) { return f[0] == p || f[1] == p || f[2] == p; }

}  // namespace

// ---- the work record -------------------------------------------------------------------------------

void deflocwksize_(int& size1, int& size2, int& size3, int& size4, int& c, int b, int* caps) {
  // A positive c is kept as given. For b = 20000 the bound is 640000: 524288 is still too small,
  // so c becomes 1048576.
  if (c <= 0) {
    c = 1;
    while (c < 32 * b) c *= 2;
  }
  const int k[16] = {32, 32, 4, 4, 4, 16, 16, 16, 16, 16, 32, 4, 4, 4, 4, 4};
  for (int i = 0; i < 16; ++i) caps[i] = k[i] * b;
  // The third term wins for positive b: 80 b + 172 b = 252 b, which gives 5040016 words at b =
  // 20000. The largest product here is 352 b, so b has to stay below about 6.1 million to fit a
  // 32-bit int.
  size1 = 16 + std::max({64 * b, 128 * b, 80 * b + std::max({172 * b, 16 * b, 12 * b, 4 * b})});
  size2 = 320 * b;
  size3 = 352 * b;
  size4 = 288 * b + c;
}

LocWork::LocWork() : cav(CavWork::Unowned{}) {
  // hash is still 0 from its member initialiser, which is what makes the sizing rule choose the
  // table size. This call must come first, since the allocations below read size.
  deflocwksize_(size[0], size[1], size[2], size[3], hash, kLocWkBase, caps);
  rec = std::make_unique_for_overwrite<int[]>(std::size_t(size[0]));
  srf = std::make_unique_for_overwrite<int[]>(std::size_t(size[1]));
  nw = std::make_unique_for_overwrite<int[]>(std::size_t(size[2]));
  hsh = std::make_unique_for_overwrite<int[]>(std::size_t(size[3]));
  // The arrays are allocated uninitialised and the header is the one part filled here. The copy
  // reads kLocWkHeader values out of caps, so that constant may not exceed its 16 entries.
  std::copy(caps, caps + kLocWkHeader, rec.get());
  // This is a view into rec, not a copy: replacing rec would leave cav.neg dangling. Its capacity
  // below is caps[1], 640000 entries at the base size.
  cav.neg.view(rec.get() + kLocWkHeader);
  cav.caps.eneg = caps[1];
}

void insmetgen_locwk_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi, CavLists& cav, LocWork& w,
                      int& ispace, int* iinfo, double* rinfo, int& ierro) {
  // The longer argument list selects the operator's overload, so this is no recursion. Note the
  // order of the sizes: srf and nw first, then hsh with its hash size, and rec last.
  insmetgen_locwk_(m, insiopt, insropt, ipoi, 0, nullptr, cav, ispace, iinfo, rinfo, ierro, w.size[1], w.size[2],
                   w.srf.get(), w.nw.get(), w.size[3], w.hash, w.hsh.get(), w.rec.get(), w.size[0], w.op);
}

// ---- collapse cavities -----------------------------------------------------------------------------

void fastrejsurf_(Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, int ip, int n,
                  Vec1<const int> list, int& answer) {
  answer = 0;
  for (int i = 1; i <= n; ++i) {
    const int t = list[i];
    if (t < 1) {
      kprint("  ## internal invalid element ", ip, " nesup ", n);
      KLine line;
      line.text("  elsup ");
      for (int q = 1; q <= std::min(n, 150); ++q) line.integer(list[q]);
      line.flush_line();
      // A bad entry does not affect the answer; the remaining tetrahedra are still tested.
      continue;
    }
    for (int k = 1; k <= 4; ++k) {
      if (esuel(k, t) >= 1) continue;
      int f[3];
      face_of(intmat, t, k, f);
      if (holds(f, ip)) continue;
      if (!sees(coord, f[0], f[1], f[2], ip)) {
        answer = 52;
        return;
      }
    }
  }
}

RemSelWork::RemSelWork() : ball(new int[kRemSelBall]), pos(new int[kRemSelBall]) {}

void remselvo_(RemSelMesh& m, RemSelWork& w, int ip, int mlist, int& n, Vec1<int> list, int& ierr) {
  ierr = 0;
  StampCounter& counter = *m.counter;
  // Two stamps are kept apart: s0 marks vertices and stays fixed for the whole call, while s marks
  // the list and is renewed after each ball walk. With one shared value, a restamp would make
  // measured vertices look new again.
  const int s0 = counter.fresh();  // the vertices measured in this call
  int s = s0;
  for (int i = 1; i <= n; ++i) m.tstamp[list[i]] = s;
  m.vstamp[ip] = s0;
  // A fresh stamp on every entry (after a ball walk, which stamps tetrahedra of its own).
  auto restamp = [&]() {
    s = counter.fresh();
    for (int i = 1; i <= n; ++i) m.tstamp[list[i]] = s;
  };
  int first = 1;
  for (;;) {
    const int last = n;
    for (int i = first; i <= last && i <= n; ++i) {
      const int t = list[i];
      if (t < 1) continue;
      for (int k = 1; k <= 4; ++k) {
        const int out = m.esuel(k, t);
        if (out < 1 || m.tstamp[out] == s || m.nocross[out] != 0) continue;
        int f[3];
        face_of(m.intmat, t, k, f);
        for (int q = 0; q < 3; ++q) {
          const int j = f[q];
          if (j == ip || m.vstamp[j] == s0 || m.flag1[j] != 0 || m.flag2[j] != 0) continue;
          // Stamped before the length is known, so a vertex gets one chance per call: one that is
          // too far, or whose ball is undone, is not tried again in a later sweep.
          m.vstamp[j] = s0;
          const double len = getlenedgquiet_(m.coord.col(j), m.met.col(j), m.coord.col(ip), m.met.col(ip), 1);
          if (len > 0.71) continue;
          int nball = 0, berr = 0;
          // t is a valid start for the walk because j is a vertex of one of its faces.
          ball3_(m.intmat, m.esuel, m.tstamp, counter, j, t, kRemSelBall, nball, Vec1<int>(w.ball.get()),
                 Vec1<int>(w.pos.get()), berr);
          restamp();
          // The count before the addition is the point the star check falls back to.
          const int nb = n;
          for (int b = 1; b <= nball; ++b) {
            const int e = w.ball[std::size_t(b - 1)];
            if (m.tstamp[e] == s) continue;
            if (n >= mlist) {
              ierr = 1;
              return;
            }
            list[++n] = e;
            m.tstamp[e] = s;
          }
          // Tested after the append, so the part of the ball that was found stays in the list; the
          // star check is skipped for it.
          if (berr != 0) {
            ierr = 1;
            return;
          }
          // The addition must keep every boundary face not holding ip visible from ip.
          int verr = 0;
          // The check compares with the counter's current value, which is s because restamp() made
          // the last draw. An undone tetrahedron is outside again and can still come in with
          // another vertex's ball.
          am_vredcavimc_(m.coord, m.intmat, m.esuel, m.tstamp, counter, ip, nb, n, list, verr);
        }
      }
    }
    if (n == last) break;
    // With 5 entries at the start and 3 added, the next sweep covers entries 6 to 8.
    first = last + 1;
  }
}

void am_vredcavimc_(Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, Vec1<int> tstamp,
                    const StampCounter& counter, int ip, int nb, int& n, Vec1<const int> list, int& ierr) {
  ierr = 0;
  if (nb >= n) return;
  const int s = counter.value;
  // Scanning the new entries is enough: an addition can turn a face of an older entry from
  // boundary to interior, but exposes no new one there.
  for (int a = n; a > nb; --a) {
    const int e = list[a];
    if (e < 1 || tstamp[e] != s) continue;
    for (int k = 1; k <= 4; ++k) {
      const int g = esuel(k, e);
      if (g > 0 && tstamp[g] == s) continue;
      int f[3];
      face_of(intmat, e, k, f);
      if (holds(f, ip) || sees(coord, f[0], f[1], f[2], ip)) continue;
      // The whole addition goes, not just the failing tetrahedron: with nb = 10 and n = 14, a
      // failure at 12 clears 11 to 14. The stamps must be cleared before n is reset, as the loop
      // runs up to the old n.
      for (int q = nb + 1; q <= n; ++q)
        if (list[q] >= 1) tstamp[list[q]] = 0;
      n = nb;
      return;
    }
  }
}

void delselvo0_(Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, int ip, const double* m,
                Vec1<int> vstamp, Vec1<int> tstamp, StampCounter& counter, int mlist, int& n, Vec1<int> list,
                int& ierr) {
  ierr = 0;
  const int s = counter.fresh();
  for (int i = 1; i <= n; ++i)
    if (list[i] >= 1) tstamp[list[i]] = s;
  vstamp[ip] = s;
  const double* p = coord.col(ip);
  int first = 1;
  for (;;) {
    const int last = n;
    for (int i = first; i <= last; ++i) {
      const int t = list[i];
      if (t < 1) continue;
      for (int k = 1; k <= 4; ++k) {
        const int g = esuel(k, t);
        if (g < 1 || tstamp[g] == s) continue;
        int inside = 0;
        delcrit0_(coord, p, m, intmat.col(g), inside);
        // A refused neighbour is not stamped, so it may be tested again through another face; the
        // test depends on g, the centre and m alone, so the result is the same.
        if (inside == 0) continue;
        if (n >= mlist) {
          ierr = 1;
          return;
        }
        list[++n] = g;
        tstamp[g] = s;
      }
    }
    if (n == last) return;
    first = last + 1;
  }
}

namespace {

// Appends the ball ball(1..nball) to the list under a fresh stamp of every entry; false when full.
bool append_ball(const int* ball, int nball, StampCounter& counter, Vec1<int> tstamp, int mlist, int& n,
                 Vec1<int> list, int& germ, int& s) {
  s = counter.fresh();
  for (int i = 1; i <= n; ++i)
    if (list[i] >= 1) tstamp[list[i]] = s;
  for (int b = 0; b < nball; ++b) {
    const int e = ball[b];
    // Set before the membership test, so the germ also follows tetrahedra already listed and, when
    // the list is full, names the one that found no room.
    germ = e;
    if (tstamp[e] == s) continue;
    if (n >= mlist) return false;
    list[++n] = e;
    tstamp[e] = s;
  }
  return true;
}

}  // namespace

void addibaltet_(int v, int& germ, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
                 Vec1<int> tstamp, RemSelWork& w, int mlist, int& n, Vec1<int> list, int& ierr) {
  ierr = 0;
  int nball = 0, s = 0;
  ball3_(intmat, esuel, tstamp, counter, v, germ, kRemSelBall, nball, Vec1<int>(w.ball.get()),
         Vec1<int>(w.pos.get()), ierr);
  // The append runs even when ball3_ reported an error, and that error is kept unless a full list
  // replaces it by 1.
  if (!append_ball(w.ball.get(), nball, counter, tstamp, mlist, n, list, germ, s)) ierr = 1;
}

void addbaltetcav_(int v, int& germ, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
                   Vec1<int> tstamp, RemSelWork& w, int& stamp, int mlist, int& n, Vec1<int> list, int& ierr) {
  ierr = 0;
  int nball = 0;
  ball3_(intmat, esuel, tstamp, counter, v, germ, kBalTetCav, nball, Vec1<int>(w.ball.get()),
         Vec1<int>(w.pos.get()), ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: BALL3 FAILS IN ADDBALTETCAV, POINT ", v);
    if (germ >= 1)
      kprint("  IELEM ", germ, intmat(1, germ), intmat(2, germ), intmat(3, germ), intmat(4, germ));
    else
      kprint("  IELEM ", germ);
    // The walk may have drawn stamps, so the unchanged list is marked afresh and the caller still
    // gets a value that identifies it.
    stamp = counter.fresh();
    for (int i = 1; i <= n; ++i)
      if (list[i] >= 1) tstamp[list[i]] = stamp;
    return;
  }
  if (!append_ball(w.ball.get(), nball, counter, tstamp, mlist, n, list, germ, stamp)) {
    kprint("  ## ERROR: ADDBALTET: INCREASE MESUL ", mlist);
    kprint("  RE-COMPILATION NEEDED ");
    ierr = 1;
  }
}

// ---- relocation -----------------------------------------------------------------------------------

void lenselvo_(CavMesh& m, const int* insiopt, const double* insropt, CavWork& w, Vec1<const int> base, int ip,
               CavLists& cav, int& ierr) {
  ierr = 0;
  cav.nesup = 1;
  // elsup is indexed from 0 here, while `list` below views the same array from 1.
  cav.elsup[0] = base[ip];
  cav.nfsup = 0;
  inccavvol_(insiopt, insropt, ip, m.lpoib[ip - 1], m, cav, w, ierr);
  if (ierr != 0) return;
  const int icrit = insgeticrit_(0, insiopt, insropt);
  const double htar2 = insgethtar2_(0, insiopt, insropt);
  Cols<const int> tm = m.tets(), vs = m.vois();
  Cols<const double> xyz = m.xyz(), met(m.met, 6);
  Vec1<int> tst(m.lelem), vst(m.pmark);
  Vec1<int> list(cav.elsup);
  int s = 0;
  volmark::with_counter(m, [&](StampCounter& sc) { s = sc.fresh(); });
  for (int i = 1; i <= cav.nesup; ++i) tst[list[i]] = s;
  // Quality of (face vertices, ip); false when not valid.
  auto quality = [&](const int* f, double& q) {
    double vol = 0.0, hgt = 0.0;
    int flag = 0;
    qualtet0_(f[0], f[1], f[2], ip, xyz, met, vol, q, hgt, flag, icrit, htar2);
    return flag == 0 && vol > 0.0;
  };
  int first = 1;
  for (int sweep = 0; sweep < 5; ++sweep) {
    const int last = cav.nesup;
    for (int i = first; i <= last; ++i) {
      const int t = list[i];
      for (int k = 1; k <= 4; ++k) {
        const int n = vs(k, t);
        if (n <= 0 || tst[n] == s) continue;
        int f[3];
        face_of(tm, t, k, f);
        double q1 = 0.0;
        if (!quality(f, q1)) continue;
        bool ok = true;
        int noworse = 0;
        for (int kk = 1; kk <= 4 && ok; ++kk) {
          const int g = vs(kk, n);
          // Skipped are mesh boundary faces, the face just crossed, and faces shared with the
          // cavity, which become interior. If no face is left, n joins.
          if (g <= 0 || g == t || tst[g] == s) continue;
          int fn[3];
          face_of(tm, n, kk, fn);
          double q2 = 0.0;
          ok = quality(fn, q2);
          // A larger quality value is worse. With q1 = 3.0, new faces at 2.0 and 2.5 let n join,
          // while 2.0 and 3.0 do not, since a tie counts as no gain.
          if (ok && q1 <= q2) ++noworse;
        }
        if (!ok || noworse != 0) continue;
        if (cav.nesup >= cav.mesup) {
          ierr = 1;
          return;
        }
        list[++cav.nesup] = n;
        tst[n] = s;
      }
    }
    if (cav.nesup == last) break;
    first = last + 1;
  }
  // The vertices of the faces towards the outside tetrahedra.
  int vert[kRelocCap];
  double len[kRelocCap];
  int nv = 0;
  // Marks the centre so that it is never collected as its own neighbour.
  vst[ip] = s;
  const double* xp = xyz.col(ip);
  const double* mp = met.col(ip);
  for (int i = 1; i <= cav.nesup; ++i) {
    const int t = list[i];
    for (int k = 1; k <= 4; ++k) {
      const int n = vs(k, t);
      if (n <= 0 || tst[n] == s) continue;
      int f[3];
      face_of(tm, t, k, f);
      for (int v : f) {
        if (vst[v] == s) continue;
        if (nv == kRelocCap) {
          ierr = 1;
          return;
        }
        vst[v] = s;
        vert[nv] = v;
        len[nv++] = getlenedgquiet_(xyz.col(v), met.col(v), xp, mp, 1);
      }
    }
  }
  // Without vertices the weight sum would be 0 and the division below meaningless.
  if (nv == 0) {
    ierr = 1;
    return;
  }
  double sum[3] = {0.0, 0.0, 0.0}, wsum = 0.0;
  for (int i = 0; i < nv; ++i) {
    const double* xv = xyz.col(vert[i]);
    const double d[3] = {xp[0] - xv[0], xp[1] - xv[1], xp[2] - xv[2]};
    const double dm = std::sqrt(std::abs(tumu3_(d, mp)));
    // The sign gives the direction along d, which points from v to ip: at length 0.8 the factor is
    // 0.4 and pushes ip away, at 1.5 it is -0.3 and pulls it closer.
    const double f = len[i] < 2.0 ? 1.2 - len[i] : -1.0;
    const double wv = 1.0 / len[i];
    for (int q = 0; q < 3; ++q) sum[q] += wv * (xp[q] + d[q] * f / dm);
    wsum += wv;
  }
  double xn[3];
  for (int q = 0; q < 3; ++q) xn[q] = 0.2 * xp[q] + 0.8 * sum[q] / wsum;
  // Must precede the distance test: a comparison with NaN is false, so a NaN length would not be
  // refused there.
  if (!(std::isfinite(xn[0]) && std::isfinite(xn[1]) && std::isfinite(xn[2]))) {
    ierr = 1;
    return;
  }
  for (int i = 0; i < nv; ++i)
    if (getlenedgquiet_(xyz.col(vert[i]), met.col(vert[i]), xn, mp, 1) <= 0.7) {
      ierr = 1;
      return;
    }
  // The coordinates of ip are written here, after the last refusal; its metric is left as it was.
  double* x = m.coord + std::size_t(m.ndimn) * std::size_t(ip - 1);
  for (int q = 0; q < 3; ++q) x[q] = xn[q];
}

// ---- new points ------------------------------------------------------------------------------------

void findvolgerm_(int nelem, int ip, Vec1<const int> link, Vec1<const int> base, Cols<const int> intmat, int& ig,
                  int& germ) {
  ig = 0;
  germ = 0;
  int g = link[ip];
  if (g == 0) return;
  if (base[g] > 0) {
    ig = g;
    germ = base[g];
    return;
  }
  auto live = [&](int t) { return t >= 1 && t <= nelem && intmat(1, t) > 0; };
  // The chain is walked with a second walker at twice the pace: meeting it means a cycle.
  int fast = g;
  for (;;) {
    const int h = link[g];
    if (h == g) {
      kprint("  ## infinite loops in germs ! ", g, h);
      kprint("  from ip  = ", ip);
      kprint("  base(ip)   ", base[g]);
      if (live(base[g])) kprint(" intmat ", intmat(1, base[g]), intmat(2, base[g]), intmat(3, base[g]), intmat(4, base[g]));
      for (int t = 1; t <= nelem; ++t)
        if (intmat(1, t) > 0 && findintmatpos_(intmat.col(t), ip) != 0) kprint(" invalid base elem ", t);
      vardoa_internalexit_();
    }
    if (h == 0) break;
    g = h;
    if (base[g] > 0 && live(base[g])) {
      ig = g;
      germ = base[g];
      return;
    }
    for (int k = 0; k < 2 && fast != 0; ++k) fast = link[fast];
    // Example from g = 7 with links 7 to 9 and 9 to 7: after two steps both walkers stand on 7 and
    // the loop ends. A self-link is excluded so that the next pass reaches the report above.
    if (fast != 0 && fast == g && link[g] != g) break;  // a longer cycle: no germ to give
  }
  // ig is still 0 here, which tells the caller that this germ is not usable.
  germ = base[g];
  kprint(" invalid curent germ ! => reject ", germ);
}

void cmpnewpoint_(int& n, Cols<int> pairs, int& npoin, int npoi0, Cols<double> coord, Cols<double> met,
                  Vec1<int> clear1, Vec1<int> map, Vec1<int> travel, Vec1<int> clear2, Vec1<int> setone, int stamp,
                  Vec1<const int> pstamp, int ldoct, int nocta, int* locta) {
  int i = npoi0, j = 0;
  for (int k = 1; k <= n; ++k) {
    const int p = npoi0 + k;
    if (pstamp[p] != stamp) continue;
    ++i;
    map[p] = i;
    clear1[i] = 0;
    clear2[i] = 0;
    setone[i] = 1;
    // Copying in place works because i never exceeds p in this ascending loop, so no unread
    // candidate is overwritten. With npoi0 = 100, n = 4 and candidates 102 and 104 kept, they
    // become 101 and 102, and npoin ends at 102.
    for (int c = 1; c <= 3; ++c) coord(c, i) = coord(c, p);
    for (int c = 1; c <= 6; ++c) met(c, i) = met(c, p);
    travel[i] = travel[p];
    ++j;
    pairs(1, j) = pairs(1, k);
    pairs(2, j) = pairs(2, k);
  }
  // The filter needs the old-to-new numbers, so this call has to come before map is reset to the
  // identity below.
  if (j > 0) setnewpoiidfilter_(ldoct, nocta, npoi0, 0, locta, map.data());
  n = j;
  npoin = i;
  for (int p = npoi0 + 1; p <= i; ++p) map[p] = p;
}
