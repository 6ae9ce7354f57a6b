#include "kernel/surface/am_srfswap.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/surface/am_srfcompact.hpp"
#include "support/kprint.hpp"

namespace {

constexpr int kInsDum = 500;
constexpr int kMaxEdgePasses = 101;   // passes of swpsrfedge_
constexpr int kMaxGappPasses = 200;   // passes of optsrfgapp_
constexpr int kGappTotalReset = 500;  // the running total of optsrfgapp_ restarts past it
constexpr double kTargetFactor = 1.05;

bool live_tri(const CavMesh& m, int f) { return f >= 1 && f <= m.nface && m.bface[std::size_t(f - 1) * 4] > 0; }

// A domain that may change: tagvol(coltet(t)) = 1 for the tetrahedron t (none when t < 1).
bool domain_open(const CavMesh& m, Vec1<const int> tagvol, int t) {
  if (t < 1) return true;
  const int c = m.coltet[t - 1];
  return c >= 1 && tagvol[c] == 1;
}

// The cavity options of a swap pass: the defaults, the geometric check off, the initial boundary
// face ball blocked and the growing steps bounded.
struct SwapOptions {
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  explicit SwapOptions(int growing) {
    inssetopt_(kInsDum, iopt, ropt);
    inssetgeoapp_(kInsDum, iopt, ropt, -1.0);
    inssetiblkfa_(kInsDum, iopt, ropt, 1);
    inssetngwstp_(kInsDum, iopt, ropt, growing);
  }
};

void full_list(const char* who, int cap) { kprint("  ## ERROR: ", who, ": MODIFIED TRIANGLE LIST FULL ", cap); }

// The triangles of one swpsrfedge_ call whose evaluation offered no swap. The evaluation of a
// triangle reads only the triangle, its three neighbours and data a swap does not change (points,
// metric, background, locks), so it gives the same answer again until a neighbour is replaced:
// such a triangle is passed over instead of being evaluated once more in every pass. The record
// also keeps the list position at which each triangle was met in the call.
class IdleTriangles {
 public:
  IdleTriangles(FaceSwapWork& w, int nface, int cap) : w_(w), cap_(std::size_t(cap) + 1) {
    if (w_.stamp < 1 || w_.stamp == std::numeric_limits<int>::max()) {  // start again from clean marks
      std::fill(w_.idle.begin(), w_.idle.end(), 0);
      std::fill(w_.placed.begin(), w_.placed.end(), 0);
      w_.stamp = 0;
    }
    ++w_.stamp;
    grow(w_.idle, nface);
  }
  bool idle(int f) const { return std::size_t(f) < w_.idle.size() && w_.idle[std::size_t(f)] == w_.stamp; }
  void set(int f) {
    grow(w_.idle, f);
    w_.idle[std::size_t(f)] = w_.stamp;
  }
  // The neighbours of the new triangles first..last have changed; woken(g) for each that was idle.
  template <class Woken>
  void wake_around(const Cols<const int>& fsufa, int first, int last, Woken woken) {
    for (int f = first; f <= last; ++f)
      for (int k = 1; k <= 3; ++k) {
        const int g = fsufa(k, f);
        if (g <= 0 || std::size_t(g) >= w_.idle.size()) continue;
        if (w_.idle[std::size_t(g)] == w_.stamp) woken(g);
        w_.idle[std::size_t(g)] = 0;
      }
  }
  // Triangle f met at list position i; false when it was met before at another position.
  bool place(int f, int i) {
    grow(w_.placed, f);
    if (w_.where.size() < w_.placed.size()) w_.where.resize(w_.placed.size());
    const std::size_t u = std::size_t(f);
    const bool again = w_.placed[u] == w_.stamp && w_.where[u] != i;
    w_.placed[u] = w_.stamp;
    w_.where[u] = i;
    return !again;
  }
  // The position at which f was met, -1 when it was not.
  int position(int f) const {
    const std::size_t u = std::size_t(f);
    return u < w_.placed.size() && w_.placed[u] == w_.stamp ? w_.where[u] : -1;
  }

 private:
  void grow(std::vector<int>& v, int f) const {
    if (std::size_t(f) < v.size()) return;
    v.resize(std::min(std::max(2 * std::size_t(f), std::size_t(f) + 1), std::max(cap_, std::size_t(f) + 1)), 0);
  }
  FaceSwapWork& w_;
  std::size_t cap_;
};

// The swaps of the last three passes of one call of swpsrfedge_ or optsrfgapp_, to see the passes
// flip the same edges back and forth. Two configurations of equal quality are told apart by
// round-off only, as the quality of a triangle depends on the order its vertices are read in, and
// then each looks better than the other: a pass swaps such edges one way, the next swaps them back.
// Once a pass has made the swaps of the pass two before it and the pass between made exactly their
// reverse, every later pass would undo the one before, up to the pass bound. The call then stops
// at the first such pass after which an even number of passes remains (when it is odd, the next
// pass must show the cycle again): it leaves what the last pass would have left. The growth budget
// (memspace, null: none) is charged with the tetrahedra and triangles the passes left out would
// have replaced and made, so that the compactions it triggers come where they came.
class PassCycle {
 public:
  PassCycle(FaceSwapWork& w, int* memspace) : w_(w), ms_(memspace) {
    w_.swaps_now.clear();
    w_.swaps_before.clear();
    w_.swaps_before2.clear();
    mark();
  }
  // The swap of edge (a, b) drew edge (p, r).
  void swapped(int a, int b, int p, int r) { w_.swaps_now.emplace_back(key(a, b), key(p, r)); }
  // At the end of pass `pass` of at most `bound`: whether the call stops here.
  bool stop(int pass, int bound) {
    const Charge now_charge = charged();
    std::vector<std::pair<std::int64_t, std::int64_t>>& now = w_.swaps_now;
    std::sort(now.begin(), now.end());
    bool cycle = !now.empty() && now == w_.swaps_before2 && now.size() == w_.swaps_before.size();
    if (cycle) {
      std::vector<std::pair<std::int64_t, std::int64_t>>& back = w_.swaps_work;
      back.clear();
      for (const auto& e : w_.swaps_before) back.emplace_back(e.second, e.first);
      std::sort(back.begin(), back.end());
      cycle = back == now;
    }
    std::swap(w_.swaps_before2, w_.swaps_before);
    std::swap(w_.swaps_before, now);
    now.clear();
    if (cycle && (bound - pass) % 2 == 0) return skip(bound - pass, now_charge);
    before_ = now_charge;
    mark();
    return false;
  }

 private:
  struct Charge {
    std::int64_t tets = 0, tris = 0;
  };
  static std::int64_t key(int a, int b) {
    return (std::int64_t(std::min(a, b)) << 32) + std::int64_t(std::max(a, b));
  }
  void mark() {
    if (ms_ != nullptr) tets0_ = ms_[4], tris0_ = ms_[6];
  }
  Charge charged() const {
    Charge c;
    if (ms_ != nullptr) c.tets = ms_[4] - tets0_, c.tris = ms_[6] - tris0_;
    return c;
  }
  // Stops, `left` (even) passes left out: half of them as the last pass, half as the one before.
  bool skip(int left, const Charge& last) {
    if (ms_ == nullptr) return true;
    const std::int64_t pairs = left / 2;
    ms_[4] = clamp(ms_[4] + pairs * (last.tets + before_.tets));
    ms_[6] = clamp(ms_[6] + pairs * (last.tris + before_.tris));
    return true;
  }
  static int clamp(std::int64_t v) { return int(std::min<std::int64_t>(v, std::numeric_limits<int>::max())); }
  FaceSwapWork& w_;
  int* ms_;
  int tets0_ = 0, tris0_ = 0;
  Charge before_;
};

// The list positions one pass of swpsrfedge_ visits, in increasing order: those left from the pass
// before (sorted), those of the idle triangles woken ahead of the walk during the pass, then the
// entries the pass before appended, from `tail` to the end of the pass.
class PassWalk {
 public:
  PassWalk(std::vector<int>& from, std::vector<int>& ahead, int tail, int end)
      : from_(from), ahead_(ahead), tail_(tail), end_(end) {
    std::sort(from_.begin(), from_.end());
    ahead_.clear();
  }
  void wake(int j) {
    ahead_.push_back(j);
    std::push_heap(ahead_.begin(), ahead_.end(), std::greater<int>());
  }
  // The next position to visit, each once (the end of the pass when none is left).
  int next() {
    int j = tail_ < end_ ? tail_ : end_;
    if (next_ < from_.size()) j = std::min(j, from_[next_]);
    if (!ahead_.empty()) j = std::min(j, ahead_.front());
    if (j == tail_ && tail_ < end_) ++tail_;
    while (next_ < from_.size() && from_[next_] == j) ++next_;
    while (!ahead_.empty() && ahead_.front() == j) {
      std::pop_heap(ahead_.begin(), ahead_.end(), std::greater<int>());
      ahead_.pop_back();
    }
    return j;
  }

 private:
  std::vector<int>& from_;
  std::vector<int>& ahead_;
  std::size_t next_ = 0;
  int tail_, end_;
};

}  // namespace

namespace {

// The dead triangles below which optsrfgapp_ does not close up its holes.
constexpr int kFewestDead = 10000;

// The triangles of m, the live ones counted, the dead slots closed up (cmpresfacord_, the list and
// its positions marks[0..1] and the germs pface following) when they outnumber the live ones (and
// kFewestDead) or when `always`. Returns the number of slots freed.
class DeadSlots {
 public:
  explicit DeadSlots(const CavMesh& m) { count(m); }
  int close(CavMesh& m, bool always, int& n, int* list, int* marks, Vec1<int> pface) {
    if (!always && (m.nface - live_ <= std::max(live_, kFewestDead))) return 0;
    const int freed = cmpresfacord_(m, n, list, marks, 2, pface, map_);
    count(m);
    return freed;
  }

 private:
  void count(const CavMesh& m) {
    live_ = 0;
    for (int f = 1; f <= m.nface; ++f) live_ += m.bface[std::size_t(f - 1) * 4] > 0 ? 1 : 0;
  }
  int live_ = 0;
  std::vector<int> map_;
};

}  // namespace

bool srfappendtouched_(const CavMesh& m, int cap, int& n, int* list, int first, int last, int* marks, int nmarks) {
  const int add = last - first + 1;
  if (add <= 0) return true;
  if (n + add > cap) {
    int kept = 0, next = 0;
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < nmarks; ++k)
        if (marks[k] == i) marks[k] = -1 - kept;  // remapped below (negative while pending)
      if (live_tri(m, list[i])) list[kept++] = list[i];
      next = i + 1;
    }
    for (int k = 0; k < nmarks; ++k) marks[k] = marks[k] < 0 ? -1 - marks[k] : marks[k] >= next ? kept : marks[k];
    n = kept;
    if (n + add > cap) return false;
  }
  for (int f = first; f <= last; ++f) list[n++] = f;
  return true;
}

int swpsrfedge_(CavMesh& m, int verbosity, double tol, const SrfBackground& b, Vec1<const int> lock,
                Vec1<const int> tagvol, FaceSwapWork& w, int& nswap, int& nrej, const SrfErrTable& errs,
                int selector, SrfTouched& lists, int* memspace, int& ierr) {
  SwapOptions opt(10);
  const Cols<const int> bface(m.bface, 4), fsufa(m.fsufa, 4);
  int& nlist = *lists.nlist;
  int* list = lists.list;
  int called = 0;
  IdleTriangles idle(w, m.nface, m.mface);
  PassCycle cycle(w, memspace);
  // The triangles whose refused swaps cleared their entries go back to the end of the list when the
  // call returns (each once, while they live and the list has room): the passes are done with them,
  // but the next cycle measures the edges of the list's triangles, and an edge of such a triangle
  // left unmeasured is never split nor collapsed (a long wall edge beside a curved wall in a thin
  // layer, under which the volume lays slivers).
  w.refused.clear();
  struct GiveBack {
    FaceSwapWork& w;
    const CavMesh& m;
    int& n;
    int* list;
    ~GiveBack() {
      std::sort(w.refused.begin(), w.refused.end());
      w.refused.erase(std::unique(w.refused.begin(), w.refused.end()), w.refused.end());
      for (const int f : w.refused)
        if (live_tri(m, f) && n < m.mface) list[n++] = f;
      w.refused.clear();
    }
  } give_back{w, m, nlist, list};
  // From a first pass over the list on, a pass visits only the positions whose entry may be
  // evaluated: an entry holding 0, a replaced triangle (triangle numbers are never reused) or one of
  // a locked surface stays so, and an idle triangle is visited again once a swap wakes it (in the
  // same pass when the walk has not reached it yet). A list holding a triangle twice, or squeezed,
  // is walked whole from then on.
  bool exact = selector > 0;
  int tail = 0;  // the end of the pass before
  for (int pass = 1;; ++pass) {
    const bool on_list = pass == 1 ? selector > 0 : nlist > 0;
    int marks[2] = {0, on_list ? nlist : m.nface};  // next entry, end of the pass
    if (!on_list) exact = false;
    bool filtered = exact && pass > 1;
    if (filtered)
      w.walking.swap(w.revisit);
    else
      w.walking.clear();
    w.revisit.clear();
    PassWalk walk(w.walking, w.ahead, tail, marks[1]);
    if (filtered) marks[0] = walk.next();
    int done = 0;
    while (marks[0] < marks[1]) {
      const int i = marks[0]++;
      const int f = on_list ? list[i] : i + 1;
      if (f > 0 && f <= m.nface && exact && !idle.place(f, i)) exact = filtered = false;
      // false when the call ends: a swap refused for want of room, or a full list
      const bool go_on = [&]() {
        if (f <= 0) return true;
        if (f > m.nface) {
          kprint(" ########## INTERNAL ERROR: SWPSRFEDGE ! INVALID SURFACE ID ", f, " NFACE ", m.nface);
          kprint(" PLEASE DEBUG ! ", nlist);
          kprint(" face ", f, " bface ", bface(1, f), bface(2, f), bface(3, f), bface(4, f));
          return true;
        }
        if (bface(1, f) <= 0 || lock[m.lfasu[f - 1]] == 1) return true;
        if (!domain_open(m, tagvol, bface(4, f)) || !domain_open(m, tagvol, fsufa(4, f))) return true;
        if (idle.idle(f)) return true;
        FaceSwapEval ev;
        tryfacswp_(m, lock, b, f, ev, &tol);
        int ncand = 0, cand[3];
        srtfacswp_(tol, ev, ncand, cand);
        if (ncand == 0) idle.set(f);
        for (int c = 0; c < ncand; ++c) {
          const int k = cand[c];
          const int a = bface(k % 3 + 1, f), e = bface((k + 1) % 3 + 1, f);
          int nelem0 = 0, nface0 = 0, jerr = 0, full = 0;
          dofaceswp_(m, opt.iopt, opt.ropt, lock, tagvol, w, f, ev.g[2 * k - 2], k, kTargetFactor * ev.qnew[k - 1],
                     -1.0, memspace, nelem0, nface0, jerr, &full);
          if (jerr == 0) {
            cycle.swapped(a, e, ev.g[2 * k - 2], ev.g[2 * k - 1]);
            idle.wake_around(fsufa, nface0 + 1, m.nface, [&](int g) {
              const int j = exact ? idle.position(g) : -1;
              if (j < 0) return;
              if (j < i)
                w.revisit.push_back(j);
              else if (filtered && j > i)
                walk.wake(j);
            });
            int* mk = on_list ? marks : nullptr;
            const int expected = nlist + m.nface - nface0;
            if (!srfappendtouched_(m, m.mface, nlist, list, nface0 + 1, m.nface, mk, on_list ? 2 : 0) ||
                !srfappendtouched_(m, m.mface, *lists.nlist2, lists.list2, nface0 + 1, m.nface)) {
              full_list("SWPSRFEDGE", m.mface);
              ierr = 1;
              ++called;
              return false;
            }
            if (nlist != expected) exact = filtered = false;  // squeezed: the positions have moved
            ++done;
            ++called;
            ++nswap;
            return true;
          }
          if (on_list && list[i] > 0) {
            w.refused.push_back(list[i]);
            list[i] = 0;
          }
          errs.add(jerr);
          ++nrej;
          if (full != 0) {
            ierr = 1;
            return false;
          }
        }
        return true;
      }();
      if (!go_on) return called;
      // an entry passed over for its domains is looked at again in the next pass
      if (exact && f > 0 && list[i] == f &&
          (f > m.nface || (bface(1, f) > 0 && lock[m.lfasu[f - 1]] != 1 && !idle.idle(f))))
        w.revisit.push_back(i);
      if (filtered) marks[0] = walk.next();
    }
    tail = marks[1];
    if (done == 0 || pass >= kMaxEdgePasses || cycle.stop(pass, kMaxEdgePasses)) break;
  }
  if (verbosity > 5) {
    kprint("  swaps  done  ", nswap);
    for (int e = 1; e <= errs.ncode; ++e)
      if (errs.count != nullptr && errs.count[e - 1] > 0) kprint("    error ", e, ": ", errs.count[e - 1]);
  }
  return called;
}

int optsrfgapp_(CavMesh& m, int verbosity, int* insiopt, double* insropt, const SrfBackground& b,
                Vec1<const int> tagvol, FaceSwapWork& w, int mlist, int& nlist, int* list, int first,
                Vec1<const int> frozen, GappMode mode, double thr, double htar2, Vec1<int> pface, int& nswap,
                bool compact) {
  const double geoapp = insgetgeoapp_(kInsDum, insiopt, insropt);
  inssetgeoapp_(kInsDum, insiopt, insropt, -1.0);
  inssetiblkfa_(kInsDum, insiopt, insropt, 1);
  const Cols<const int> bface(m.bface, 4);
  const bool with_list = nlist > 0;
  if (with_list) cmparray_(4, m.nface, nlist, m.bface, list);
  // The range of the pass: list positions (0-based) or triangle numbers.
  int lo = with_list ? 0 : first, hi = with_list ? nlist : m.nface;
  int total = 0, status = 0;
  nswap = 0;
  PassCycle cycle(w, nullptr);
  // the holes of the swaps closed up as they go (with a list only: the triangle numbers are its own)
  std::optional<DeadSlots> dead;
  if (compact && with_list) dead.emplace(m);
  for (int pass = 1; pass <= kMaxGappPasses && status == 0; ++pass) {
    int swaps = 0;
    int marks[2] = {lo, hi};
    while (marks[0] < marks[1] + (with_list ? 0 : 1) && status == 0) {
      if (dead) dead->close(m, false, nlist, list, marks, pface);
      const int t = with_list ? list[marks[0]] : marks[0];
      ++marks[0];
      if (!live_tri(m, t) || frozen[m.lfasu[t - 1]] != 0) continue;
      FaceSwapEval ev;
      tryfacswp_(m, frozen, b, t, ev, mode == GappMode::quality ? &thr : nullptr);
      int ncand = 0, cand[3];
      if (mode == GappMode::geometric)
        srtfacswpgapp_(ev, ncand, cand);
      else if (mode == GappMode::geometric_quality)
        srtfacswpqgapp_(ev, ncand, cand);
      else
        srtfacswp_(thr, ev, ncand, cand);
      for (int c = 0; c < ncand && status == 0; ++c) {
        const int k = cand[c];
        const int a = bface(k % 3 + 1, t), e = bface((k + 1) % 3 + 1, t);
        int nelem0 = 0, nface0 = 0, jerr = 0, full = 0;
        for (int keep = 0; keep < 2; ++keep) {
          dofaceswp_(m, insiopt, insropt, frozen, tagvol, w, t, ev.g[2 * k - 2 + keep], k, -1.0, htar2, nullptr,
                     nelem0, nface0, jerr, &full);
          if (jerr == 0 || full != 0) break;
        }
        if (full != 0) {
          // out of room: the same triangle again once the holes are closed up, if that frees any
          --marks[0];
          if (!dead || dead->close(m, true, nlist, list, marks, pface) == 0) status = 1;
          break;
        }
        if (jerr != 0) continue;
        cycle.swapped(a, e, ev.g[2 * k - 2], ev.g[2 * k - 1]);
        ++swaps;
        for (int f = nface0 + 1; f <= m.nface; ++f)
          if (pface.data() != nullptr)
            for (int q = 1; q <= 3; ++q) pface[bface(q, f)] = f;
        if (with_list && !srfappendtouched_(m, mlist, nlist, list, nface0 + 1, m.nface, marks, 2)) {
          full_list("OPTSRFGAPP", mlist);
          status = 1;
        }
        break;
      }
    }
    nswap = swaps;
    total += swaps;
    if (total > kGappTotalReset) total = 0;
    if (swaps == 0 || cycle.stop(pass, kMaxGappPasses)) break;
    // The next pass: what this one appended (the old last entry again).
    lo = with_list ? std::max(marks[1] - 1, 0) : hi;
    hi = with_list ? nlist : m.nface;
  }
  inssetgeoapp_(kInsDum, insiopt, insropt, geoapp);
  if (total > 0 && verbosity >= 1) kprint(" nswap ", total, " nface ", m.nface);
  return status;
}
