// The cavity reduction of the level insertion: tetrahedra leave the cavity until every new
// tetrahedron is valid, the neighbourhood of each removal waiting on a stack.
#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_vredcav.hpp"
#include "kernel/generate/am_multilevsubs.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "support/kprint.hpp"
#include "support/tetface.hpp"

namespace {

// Shrinks the cavity of ip by testing, for each face open to the outside, the tetrahedron that ip
// would form with it, and dropping the cavity tetrahedron behind a face that fails. A drop opens
// faces of its neighbours, so those still inside go back on the stack, and the loop runs until the
// stack is empty. Membership lives in the stamps of m.lelem, where c + i also names position i, so
// elsup keeps its order until the stack work is over and is compacted last.
struct RedOptions {
  double qemax, angsliver, remhtar;
  int remsliver, norempts, noremcons;
};

// Whether the new tetrahedron (face, ip) taken from cavity tetrahedron t passes.
bool passes(const RedOptions& o, Cols<const double> coord, Cols<const double> met, Vec1<const double> qual,
            const int* tet, int t, double htar2) {
  // Failing tests either set vol to -1 or raise flag, so the final return needs only these two
  // values.
  double vol = 0.0, h2 = 0.0;
  int flag = 0;
  if (o.qemax > 0.0) {
    double q = 0.0;
    qualtet0_(tet[0], tet[1], tet[2], tet[3], coord, met, vol, q, h2, flag, 1, htar2);
    // A larger q is worse, and it must exceed both limits to fail: with qemax 10 and qual[t] 20, q
    // = 15 passes and q = 25 fails.
    if (q > qual[t] && q > o.qemax) vol = -1.0;
  } else {
    int nneg = 0;
    voltetloc3_(1, 1, Cols<const int>(tet, 4), coord, Vec1<double>(&vol), flag, nneg, h2, htar2);
  }
  if (o.remhtar > 0.0 && h2 < o.remhtar) flag = 1;
  if (vol > 0.0 && flag == 0 && o.remsliver == 1 && tetsliver42_(coord, tet, o.angsliver)) vol = -1.0;
  return vol > 0.0 && flag == 0;
}

}  // namespace

void am_vredcav_stack_(int insdum, const int* insiopt, const double* insropt, CavMesh& m, Vec1<const int> cons,
                       int ip, double htar2, int nprot, int& nesup, Vec1<int> elsup, int mstack, Vec1<int> stack,
                       Vec1<int> onstack, int& ierr) {
  RedOptions o;
  o.qemax = insgetqemax_(insdum, insiopt, insropt);
  o.remsliver = insgetremsliver_(insdum, insiopt, insropt);
  o.angsliver = insgetangsliver_(insdum, insiopt, insropt);
  o.norempts = insgetnorempts_(insdum, insiopt, insropt);
  o.noremcons = insgetnoremconspts_(insdum, insiopt, insropt);
  o.remhtar = insgetremhtar_(insdum, insiopt, insropt);
  ierr = 0;
  const int n = nesup;
  // Entries are checked before any stamp is written, because ts is indexed by them below.
  for (int i = 1; i <= n; ++i)
    if (elsup[i] < 1) {
      ierr = 1;
      return;
    }
  // c: the cavity's base stamp; position i carries c + i. The counter ends at c + n.
  int c = 0;
  volmark::with_counter(m, [&](StampCounter& sc) { c = sc.take(n + 1); });
  const Cols<const int> tm = m.tets(), vs = m.vois();
  const Cols<const double> xyz = m.xyz(), met(m.met, 6);
  const Vec1<const double> qual(m.vele1);
  Vec1<int> ts(m.lelem), ps(m.pmark);
  for (int i = 1; i <= n; ++i) ts[elsup[i]] = c + i;
  // A neighbour number below 1 cannot index ts and counts as outside, so a face without a
  // neighbour is open.
  auto inside = [&](int e) { return e >= 1 && ts[e] > c; };
  auto open_face = [&](int t, int k) { return !inside(vs(k, t)); };

  int count = n;
  // squeezes out the entries emptied by the vertex rescue, in order
  auto squeeze = [&]() {
    int k = 0;
    for (int i = 1; i <= count; ++i)
      if (elsup[i] != 0) elsup[++k] = elsup[i];
    count = k;
  };
  auto finish = [&]() { nesup = count; };

  bool compact_tests = true;  // false: only the zeros of the rescue are squeezed out
  bool failed = false;
  if (o.norempts > 0 || o.noremcons > 0) {
    // Vertices of open faces stay in use by the new tetrahedra; a cavity vertex left without the
    // mark c would vanish with the cavity.
    for (int i = 1; i <= n; ++i) {
      const int t = elsup[i];
      for (int k = 1; k <= 4; ++k)
        if (open_face(t, k))
          for (int q = 0; q < 3; ++q) ps[tm(kTetFace[k - 1][q], t)] = c;
    }
    ps[ip] = c;
    // Going from the last position down makes the unprotected tetrahedra leave before the
    // protected first nprot are considered.
    for (int i = n; i >= 1 && !failed; --i) {
      const int t = elsup[i];
      for (int j = 1; j <= 4; ++j) {
        const int v = tm(j, t);
        if (ps[v] == c) continue;
        ps[v] = c;
        const bool vanishes = o.norempts == 1 || (o.noremcons == 1 && cons.data() != nullptr && cons[v] != 0);
        if (!vanishes) continue;
        if (i <= nprot) {
          ierr = 1;
          failed = true;
          compact_tests = false;
          break;
        }
        // Clearing the stamp opens the faces shared with neighbours, while the zero holds the
        // place so that the other positions still match their stamps.
        ts[t] = 0;
        elsup[i] = 0;
        break;
      }
    }
  }
  if (!failed) {
    int nstack = 0;
    // Only tetrahedra with an open face have something to test now; an interior one is pushed when
    // a neighbour leaves.
    for (int i = 1; i <= n; ++i) {
      const int t = elsup[i];
      onstack[i] = 0;
      if (t <= 0) continue;
      bool open = false;
      for (int k = 1; k <= 4 && !open; ++k) open = open_face(t, k);
      if (!open) continue;
      if (nstack >= mstack) {
        ierr = 5;
        return;
      }
      stack[++nstack] = i;
      onstack[i] = 1;
    }
    while (nstack > 0) {
      const int i = stack[nstack--];
      // Tetrahedra leave only when popped and a position waits at most once, so a bad position, an
      // emptied entry or a lost stamp here means that the marks and the list disagree.
      if (i < 1 || i > n) {
        kprint("err 1", i, n);
        ierr = 2;
        return;
      }
      onstack[i] = 0;
      const int t = elsup[i];
      if (t < 1) {
        kprint("err 2", t);
        ierr = 2;
        return;
      }
      if (ts[t] <= c) {
        kprint("err 3", ts[t], c);
        ierr = 2;
        return;
      }
      for (int k = 1; k <= 4; ++k) {
        if (!open_face(t, k)) continue;
        const int tet[4] = {tm(kTetFace[k - 1][0], t), tm(kTetFace[k - 1][1], t), tm(kTetFace[k - 1][2], t), ip};
        // A face that already holds ip would give a flat tetrahedron with a repeated vertex, so it
        // is not tested.
        if (tet[0] == ip || tet[1] == ip || tet[2] == ip) continue;
        if (passes(o, xyz, met, qual, tet, t, htar2)) continue;
        if (i <= nprot) {
          ierr = 3;
          compact_tests = false;
          break;
        }
        // Unstamping t before the neighbours are visited makes their shared faces open when they
        // are popped.
        ts[t] = 0;
        for (int kk = 1; kk <= 4; ++kk) {
          const int e = vs(kk, t);
          if (!inside(e)) continue;
          const int pos = ts[e] - c;  // a stamp beyond the cavity's is caught when popped
          if (pos >= 1 && pos <= n && onstack[pos] != 0) continue;
          if (nstack >= mstack) {
            kprint("INCREASE MSTACK IN VREDCAV");
            ierr = 6;
            return;
          }
          stack[++nstack] = pos;
          if (pos >= 1 && pos <= n) onstack[pos] = 1;
        }
        break;
      }
      if (ierr != 0) break;
    }
  }
  if (compact_tests) {
    // Going down, the last entry moved into a gap has already been examined. With {7, 8, 9, 4}
    // where 8 and 4 have left, 4 is cut off, then 9 takes the place of 8, giving {7, 9}.
    for (int i = count; i >= 1; --i) {
      const int t = elsup[i];
      if (t > 0 && ts[t] <= c) {
        elsup[i] = elsup[count];
        --count;
      }
    }
  }
  squeeze();
  finish();
}
