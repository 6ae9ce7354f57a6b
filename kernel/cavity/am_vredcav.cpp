// Reduction of a cavity to the tetrahedra that the ball of its apex may replace.
#include "kernel/cavity/am_vredcav.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/topo/am_lnum.hpp"

namespace {

// The two faces at each local edge (1,2), (1,3), (1,4), (2,3), (2,4), (3,4).
constexpr int kEdgeFaces[6][2] = {{3, 4}, {2, 4}, {2, 3}, {1, 4}, {1, 3}, {1, 2}};

}  // namespace

bool tetsliver42_(Cols<const double> coord, const int* tet, double ang) {
  double edg[18], nrm[12];
  gettetedg_(edg, tet, coord);
  gettetnrmunit_(nrm, edg);
  int below = 0, above = 0;
  for (const auto& p : kEdgeFaces) {
    const double* a = nrm + 3 * (p[0] - 1);
    const double* b = nrm + 3 * (p[1] - 1);
    const double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    if (d < -ang) ++below;
    if (d > ang) ++above;
  }
  return below == 4 && above == 2;
}

namespace {

// The cavity volume test of (a, b, c, d): 6V, its flag (0 passes) and the squared height.
void voltest(Cols<const double> coord, int a, int b, int c, int d, double htar2, double& v, int& flag,
             double& h2) {
  const int tet[4] = {a, b, c, d};
  int nneg = 0;
  voltetloc3_(1, 1, Cols<const int>(tet, 4), coord, Vec1<double>(&v), flag, nneg, h2, htar2);
}

bool has(const int* f3, int p) { return f3[0] == p || f3[1] == p || f3[2] == p; }

// The position of each tetrahedron of a large cavity list, so that the rescan after a removal finds
// the neighbours it sent back without a pass over the list. Open addressing, at most half full; a
// removed tetrahedron keeps its stale slot, which is never asked for again.
class CavityPositions {
 public:
  bool built() const { return !key_.empty(); }

  // Indexes elsup(1..nesup); false, and nothing kept, when a tetrahedron is listed twice (the rescan
  // then searches the list as it is).
  bool build(Vec1<const int> elsup, int nesup) {
    std::size_t cap = 16;
    while (cap < 2 * std::size_t(nesup)) cap *= 2;
    key_.assign(cap, 0);
    pos_.assign(cap, 0);
    mask_ = cap - 1;
    for (int q = 1; q <= nesup; ++q) {
      if (elsup[q] <= 0) continue;
      int& p = position(elsup[q]);
      if (p != 0) {
        key_.clear();
        pos_.clear();
        return false;
      }
      p = q;
    }
    return true;
  }

  // The slot of tetrahedron t, taken for it when it has none.
  std::size_t slot(int t) {
    std::size_t s = home(t);
    while (key_[s] != t && key_[s] != 0) s = (s + 1) & mask_;
    key_[s] = t;
    return s;
  }

  int& position(int t) { return pos_[slot(t)]; }

  // The position of tetrahedron t, 0 when it was never listed (nothing is taken for it).
  int find(int t) const {
    std::size_t s = home(t);
    while (key_[s] != t) {
      if (key_[s] == 0) return 0;
      s = (s + 1) & mask_;
    }
    return pos_[s];
  }

 private:
  std::size_t home(int t) const { return (std::uint64_t(std::uint32_t(t)) * 0x9E3779B97F4A7C15ull >> 32) & mask_; }

  std::vector<int> key_, pos_;
  std::size_t mask_ = 0;
};

// Lists shorter than this are searched directly.
constexpr int kIndexedSpan = 64;

}  // namespace

void am_vredcav_(int insdum, const int* insiopt, const double* insropt, CavMesh& m, Vec1<const int> colpoi,
                 int ipoi, double htar2, int nprot, int& nesup, Vec1<int> elsup, int& ierro, ApexMeasures* keep,
                 MetLogMemo* logs) {
  ierro = 0;
  if (keep != nullptr) keep->start(ipoi);
  const double qemax = insgetqemax_(insdum, insiopt, insropt);
  const int remsliver = insgetremsliver_(insdum, insiopt, insropt);
  const double angsliver = insgetangsliver_(insdum, insiopt, insropt);
  const int norempts = insgetnorempts_(insdum, insiopt, insropt);
  const int noremcons = insgetnoremconspts_(insdum, insiopt, insropt);
  const double remhtar = insgetremhtar_(insdum, insiopt, insropt);
  const int icrit = insgeticrit_(insdum, insiopt, insropt);
  Cols<const int> tm = m.tets(), vs = m.vois();
  Cols<const double> xyz = m.xyz(), met(m.met, 6);
  Vec1<int> lelem(m.lelem), pmark(m.pmark);
  Vec1<const double> vele1(m.vele1);

  // Two marks: h for a cavity tetrahedron, hok for one whose new tetrahedra passed the tests with
  // the present hull. A tetrahedron's tests change only when a neighbour leaves the cavity, so a
  // removal sends its neighbours back to h and the rescans skip the others. On return every
  // cavity tetrahedron carries h again.
  // h is the later of the two, so that the mesh's running mark is the cavity's as before.
  int hok = 0;
  volmark::with_counter(m, [&](StampCounter& sc) { hok = sc.take(2); });
  const int h = hok + 1;
  for (int i = 1; i <= nesup; ++i)
    if (elsup[i] > 0) lelem[elsup[i]] = h;
  auto in_cavity = [&](int u) { return u > 0 && (lelem[u] == h || lelem[u] == hok); };

  auto finish = [&]() {
    int k = 0;
    for (int i = 1; i <= nesup; ++i)
      if (elsup[i] > 0) {
        lelem[elsup[i]] = h;
        elsup[++k] = elsup[i];
      }
    nesup = k;
  };

  // Vertices the new ball would remove: every vertex of the cavity that is not on its hull.
  if (norempts >= 1 || noremcons >= 1) {
    for (int i = 1; i <= nesup; ++i) {
      const int t = elsup[i];
      if (t <= 0) continue;
      for (int k = 1; k <= 4; ++k)
        if (!in_cavity(vs(k, t)))
          for (int q : kTetFace[k - 1]) pmark[tm(q, t)] = h;
    }
    pmark[ipoi] = h;
    for (int i = nesup; i >= 1; --i) {
      const int t = elsup[i];
      if (t <= 0) continue;
      for (int q = 1; q <= 4; ++q) {
        const int v = tm(q, t);
        if (pmark[v] == h) continue;
        pmark[v] = h;
        if (!(norempts == 1 || (noremcons == 1 && colpoi[v] != 0))) continue;
        if (i > nprot) {
          lelem[t] = 0;
          elsup[i] = 0;
          break;
        }
        ierro = 1;
        return finish();
      }
    }
  }

  // Validity of every new tetrahedron (hull face, ipoi), from the last cavity entry to the first.
  // Under criterion 1 with a quality bound, a new tetrahedron that passes has the measures of
  // qualtet0_: kept for the operator and for the rechecks of its cavity tetrahedron.
  const bool measured = keep != nullptr && qemax > 0.0 && icrit == 1;
  auto fails = [&](int t, const int* f3) {
    double v = 0.0, q = 0.0, h2 = std::numeric_limits<double>::max();
    int flag = 0;
    bool bad = false;
    if (qemax > 0.0 && icrit == 1) {
      // a new tetrahedron that is flat or below the height target fails whatever its quality
      flag = qualtet0hq_(f3[0], f3[1], f3[2], ipoi, xyz, met, htar2, v, q, h2, logs);
      if (flag != 0) return true;
      bad = q > vele1[t] && q > qemax;
    } else if (qemax > 0.0) {
      qualtet0_(f3[0], f3[1], f3[2], ipoi, xyz, met, v, q, h2, flag, icrit, htar2);
      bad = q > vele1[t] && q > qemax;
    } else {
      voltest(xyz, f3[0], f3[1], f3[2], ipoi, htar2, v, flag, h2);
    }
    if (remhtar > 0.0 && h2 < remhtar) bad = true;
    if (!bad && remsliver == 1) {
      const int tet[4] = {f3[0], f3[1], f3[2], ipoi};
      bad = tetsliver42_(xyz, tet, angsliver);
    }
    if (bad || !(v > 0.0) || flag != 0) return true;
    if (measured) keep->add(f3[0], f3[1], f3[2], t, v, q, h2);
    return false;
  };
  // With every tetrahedron protected none can leave, so nothing is rechecked: one pass tests the new
  // tetrahedra from the last entry to the first, and the first that fails ends it with ierro 1.
  if (nesup <= nprot) {
    for (int i = nesup; i >= 1; --i) {
      const int t = elsup[i];
      if (t <= 0 || lelem[t] != h) continue;
      for (int k = 1; k <= 4; ++k) {
        if (in_cavity(vs(k, t))) continue;
        const int f3[3] = {tm(kTetFace[k - 1][0], t), tm(kTetFace[k - 1][1], t), tm(kTetFace[k - 1][2], t)};
        if (!has(f3, ipoi) && fails(t, f3)) {
          ierro = 1;
          return finish();
        }
      }
      lelem[t] = hok;
    }
    return finish();
  }

  // A face of t that passed before passes again: its test reads only t, the face and ipoi. Until a
  // tetrahedron leaves, none is checked twice.
  bool left = false;
  auto passed_before = [&](int t, const int* f3) {
    int from = 0;
    return left && measured && keep->find(f3[0], f3[1], f3[2], &from) != nullptr && from == t;
  };
  // A large list is rescanned through its position index: the entries still to be checked at or above
  // `low` (every entry below it was never checked) wait in a heap of positions, and each entry keeps
  // the hull faces it already passed (bit k-1 for face k), which stay hull faces and pass again.
  CavityPositions index;
  bool unindexed = false;
  std::vector<int> pending;
  std::vector<unsigned char> passed;
  int low = nesup + 1;
  auto waiting = [&](int q) { return q <= nesup && elsup[q] > 0 && lelem[elsup[q]] == h; };
  auto wait = [&](int q) {
    pending.push_back(q);
    std::push_heap(pending.begin(), pending.end());
  };
  // The next position to check: the highest one holding a tetrahedron still to be checked.
  auto next_indexed = [&]() {
    while (!pending.empty()) {
      std::pop_heap(pending.begin(), pending.end());
      const int q = pending.back();
      pending.pop_back();
      if (waiting(q)) return q;
    }
    return low - 1;
  };
  for (int i = nesup; i >= 1;) {
    low = std::min(low, i);
    const bool indexed = index.built();
    const int t = elsup[i];
    if (t <= 0 || lelem[t] != h) {
      i = indexed ? next_indexed() : i - 1;
      continue;
    }
    const unsigned skip = indexed ? passed[std::size_t(i)] : 0u;
    unsigned ok = skip;
    bool bad = false;
    for (int k = 1; k <= 4 && !bad; ++k) {
      if ((skip >> (k - 1)) & 1u) continue;
      if (in_cavity(vs(k, t))) continue;
      const int f3[3] = {tm(kTetFace[k - 1][0], t), tm(kTetFace[k - 1][1], t), tm(kTetFace[k - 1][2], t)};
      if (!has(f3, ipoi) && !passed_before(t, f3)) bad = fails(t, f3);
      ok |= 1u << (k - 1);
    }
    if (!bad) {
      lelem[t] = hok;
      if (indexed) {
        passed[std::size_t(i)] = static_cast<unsigned char>(ok);
        i = next_indexed();
      } else {
        --i;
      }
      continue;
    }
    if (i <= nprot) {
      ierro = 1;
      return finish();
    }
    lelem[t] = 0;
    left = true;
    int reset[4], nreset = 0;
    for (int k = 1; k <= 4; ++k) {
      const int u = vs(k, t);
      if (u > 0 && lelem[u] == hok) {
        lelem[u] = h;
        reset[nreset++] = u;
      }
    }
    elsup[i] = elsup[nesup];
    elsup[nesup] = 0;
    if (indexed) passed[std::size_t(i)] = passed[std::size_t(nesup)];
    --nesup;
    if (nesup == 0) return;
    if (!indexed && !unindexed && nesup - i > kIndexedSpan) {
      unindexed = !index.build(Vec1<const int>(elsup), nesup);
      if (index.built()) {
        // Every entry checked so far passed with faces unknown here; those at or above `low` still
        // to be checked (the neighbours just sent back among them) join the heap.
        passed.assign(std::size_t(nesup) + 1, 0);
        pending.clear();
        for (int q = low; q <= nesup; ++q)
          if (waiting(q)) pending.push_back(q);
        std::make_heap(pending.begin(), pending.end());
        i = next_indexed();
        continue;
      }
    }
    if (index.built()) {
      // The last entry moved into slot i; the neighbours sent back wait at their positions, above or
      // below i.
      if (elsup[i] > 0) {
        index.position(elsup[i]) = i;
        if (waiting(i)) wait(i);
      }
      for (int r = 0; r < nreset; ++r) {
        const int q = index.find(reset[r]);
        if (q != i && waiting(q) && elsup[q] == reset[r]) wait(q);
      }
      i = next_indexed();
      continue;
    }
    // Restart from the new last entry: above i every entry passed, so the rescan stops at the last
    // neighbour sent back, or else goes on from i (the entry moved there first).
    int next = i;
    for (int q = nesup; q > i && next == i; --q)
      for (int r = 0; r < nreset; ++r)
        if (elsup[q] == reset[r]) next = q;
    i = next;
  }
  finish();
}
