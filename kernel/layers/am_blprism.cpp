#include "kernel/layers/am_blprism.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/geometry/am_normal.hpp"
#include "kernel/layers/am_blbody.hpp"
#include "kernel/layers/am_blfreeze.hpp"
#include "kernel/layers/am_blprep.hpp"
#include "kernel/layers/am_blsrc.hpp"
#include "kernel/layers/am_blsub.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_blverb.hpp"
#include "kernel/layers/am_checklink.hpp"
#include "kernel/layers/am_dolayer.hpp"
#include "kernel/layers/am_extrudelay.hpp"
#include "kernel/layers/am_insmulti.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "kernel/layers/am_norsmo.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_bl.hpp"
#include "metric/am_walldist.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// One line for every wall whose triangles are all still bare front faces after the layers (every
// point of it refused): its reference and its triangle count.
void report_bare_walls(const msh& m, BlTables& t, const std::vector<int>& iblref, int nref) {
  if (m.bface == nullptr || m.lfasu == nullptr) return;
  const Cols<const int> bf = t.bfabo.c(4);
  std::vector<int> walls(std::size_t(nref) + 1, 0), bare(std::size_t(nref) + 1, 0);
  for (int tri = 1; tri <= m.nface; ++tri) {
    const int r = m.lfasu[tri - 1];
    if (r < 1 || r > nref || iblref[std::size_t(r)] != 1) continue;
    ++walls[std::size_t(r)];
    const int f = t.bf2fabo.v()[tri];
    bare[std::size_t(r)] += f >= 1 && f <= t.nfabo && bf(1, f) > 0 && bf(4, f) == -tri;
  }
  for (int r = 1; r <= nref; ++r)
    if (walls[std::size_t(r)] > 0 && bare[std::size_t(r)] == walls[std::size_t(r)])
      kprintf("  ## WARNING: AM_BLPRISM: WALL %d GROWS NO LAYER: EVERY POINT OF ITS %d TRIANGLES WAS REFUSED\n", r,
              walls[std::size_t(r)]);
}

void print_refs(const char* label, int nref, const std::vector<int>& iblref, int flag, bool wrap) {
  char line[4096];
  int n = std::snprintf(line, sizeof line, "%s", label), shown = 0;
  for (int r = 1; r <= nref; ++r) {
    if (iblref[std::size_t(r)] != flag) continue;
    if (wrap && shown > 0 && shown % 10 == 0) {
      kline(std::string_view(line, std::size_t(n)));
      n = std::snprintf(line, sizeof line, "%22s", "");
    }
    if (n > int(sizeof line) - 16) {  // an unwrapped list too long for one line goes on
      kline(std::string_view(line, std::size_t(n)));
      n = 0;
    }
    n += std::snprintf(line + n, sizeof line - std::size_t(n), "%5d", r);
    ++shown;
  }
  kline(std::string_view(line, std::size_t(n)));
}

const char* on_off(int v) { return v == 1 ? "on " : "off "; }

// The links checked before a stage; a fault ends the generation.
void check_links(const msh& m, const char* stage) {
  if (m.lpoib == nullptr || m.bconi == nullptr) return;
  if (checklink_(stage, m.npoin, m.nbpoi, 6, Vec1<const int>(m.lpoib), Cols<const int>(m.bconi, 6)) != 0) {
    kprint("  ## ERROR: AM_BLPRISM: INCONSISTENT BOUNDARY-POINT LINKS BEFORE ", stage);
    vardoa_internalexit_();
  }
}

// The distance of every background vertex to the flagged front faces, and its two files.
void background_distance(msh& m, BlTables& t, std::vector<double>& dwallbak, std::vector<int>& fwallbak) {
  const std::size_t nb = std::size_t(std::max(m.npobk, 0));
  dwallbak.assign(nb + 1, 0.0), fwallbak.assign(nb + 1, 0);
  const Cols<const double> x(m.coord, 3);
  for (int f = 1; f <= t.nfabo; ++f) {
    gnorfa_(0, x, t.bfabo.c(4).col(f), t.fabnor.c(3).col(f));
    t.fabflg.v()[f] = 1;
  }
  if (m.npobk < 1 || m.gerbk == nullptr) return;
  const int medge = 8 * std::max(m.npobk, 1);  // about 7 edges a vertex in a tetrahedral mesh
  std::vector<int> fmark(std::size_t(t.nfabo) + 1, 0), w1(nb + 1, 0), w2(nb + 1, 0), ledge(2 * std::size_t(medge));
  int nfmark = t.nfabo, status = 0;
  t.counter.attach(fmark.data(), &nfmark);
  impdistfabo_(3, 4, m.npobk, m.nelbk, m.nfabk, Cols<const double>(m.coobk, 3), Cols<const int>(m.intbk, 4), 0,
               Cols<const int>(m.bfabk, 4), 0, 0, m.npoin, t.nfabo, x, Vec1<const int>(m.gerbk), t.bfabo.c(4),
               t.levoi.c(4), t.fabnor.c(3), t.fabflg.v(), t.counter, Vec1<int>(fmark.data()), -1.0,
               Vec1<double>(dwallbak.data()), Vec1<int>(fwallbak.data()), medge, ledge.data(), Vec1<int>(w1.data()),
               Vec1<int>(w2.data()), status);
  t.counter.detach_all();
  t.counter.attach(t.pstamp.data(), &t.npstamp);
  t.counter.attach(t.fstamp.data(), &t.nfstamp);
  t.counter.attach(t.bstamp.data(), &t.nbstamp);
  if (t.bkstamp.size() > 0) t.counter.attach(t.bkstamp.data(), &t.nbkstamp);
  if (!bl_debug_meshes(bl_verbosity(m.iopt))) return;
  if (!gmfwrtmshgeo_(nullptr, "dist.meshb", 3, m.npobk, m.nelbk, m.nfabk, Cols<const double>(m.coobk, 3),
                     Cols<const int>(m.intbk, 4), Cols<const int>(m.bfabk, 4), Vec1<const int>(m.lfabk), m.nbpbk,
                     Cols<const int>(m.bcibk, 6)))
    gmf_debug_unwritten("dist.meshb");
  if (!gmfwrtsol_("dist.solb", 3, 1, m.npobk, Cols<const double>(dwallbak.data(), 1)))
    gmf_debug_unwritten("dist.solb");
}

// The body surface of the front with its normals. The writers take a normal's base point in word 3
// and its end point in word 6 (the layers keep them the other way round): a copy turned for them,
// the end being the base itself while the normal has no point, so that no segment names vertex 0.
void write_front(const msh& m, const BlTables& t, const std::string& name, bool full) {
  std::vector<int> vref(std::size_t(std::max(m.npoin, 1)), 0);
  std::vector<int> turned(std::size_t(lnorw::size) * std::size_t(std::max(t.nlnor, 1)), 0);
  const Cols<const int> ln = t.lnor.c(lnorw::size);
  for (int n = 1; n <= t.nlnor; ++n) {
    int* w = turned.data() + std::size_t(lnorw::size) * std::size_t(n - 1);
    const int base = ln(lnorw::base, n), tip = ln(lnorw::point, n);
    w[0] = ln(lnorw::kind, n), w[1] = ln(lnorw::imprint, n), w[3] = ln(lnorw::prev, n), w[4] = ln(lnorw::next, n);
    w[2] = base, w[5] = tip > 0 ? tip : base;
  }
  const Cols<const int> lnor(turned.data(), lnorw::size);
  const int nedge = std::min(t.nbledg, t.mbledg);
  const bool ok =
      full ? gmfwrtblnorbodyfull_(name, 0, m.npoin, t.nfabo, Cols<const double>(m.coord, 3), Vec1<const int>(vref.data()),
                                  t.bfabo.c(4), t.fabref.v(), t.nplay, t.lplay.c(kBlPlayLd), t.nlnor, t.hnor.v(),
                                  t.wnor.v(), t.vnor.c(3), lnor, nedge, t.bledg.c(2), t.bledtyp.v())
           : gmfwrtblnorbody_(name, 0, m.npoin, t.nfabo, Cols<const double>(m.coord, 3), Vec1<const int>(vref.data()),
                              t.bfabo.c(4), t.nplay, t.lplay.c(kBlPlayLd), t.nlnor, t.hnor.v(), t.wnor.v(),
                              t.vnor.c(3), lnor, nedge, t.bledg.c(2), t.bledtyp.v());
  if (!ok) gmf_debug_unwritten(name);
}

// Why the layers ended before the number asked: what the refusal code of a point of the layer says
// (2000 + an operator code: the operator refused the point and its outer point).
const char* refusal_words(int code) {
  const int op = code > 2000 && code != kInsFlatCavity ? code - 2000 : code;
  if (code == 0) return "FROZEN: NO NORMAL GROWS FROM IT";
  if (code == kBlRemovedPoint) return "ITS POINT WAS REMOVED BY THE REMESHING OF THE LAYER'S INTERFACE";
  if (op == 1001) return "ITS CAVITY REACHES A TETRAHEDRON OF ANOTHER COLOUR (ANOTHER LAYER): NO ROOM LEFT";
  if (code == 2000) return "THE NEW POINT DOES NOT SEE ITS FRONT FACES: NO ROOM ALONG THE NORMAL";
  if (code == kInsFlatCavity) return "THE CAVITY WOULD LEAVE A FLAT TETRAHEDRON: NO ROOM ALONG THE NORMAL";
  if (code == 1) return "NO CAVITY BEYOND THE FRONT: A LAYER OR NO TETRAHEDRON STANDS ON ITS FACES";
  if (code == 500) return "NO SURFACE TRIANGLE OFF THE WALLS FOR A BOUNDARY POINT";
  if (code == 1000) return "THE CAVITY HAS MORE THAN 60000 TETRAHEDRA";
  if (code == 9 || code == 10) return "THE FRONT AROUND THE POINT IS NOT ONE CONNECTED PATCH";
  return "THE CAVITY OPERATOR REFUSED THE POINT";
}

// Per wall reference, how far its columns grew: every point of a layer's front is followed to the
// point it placed, which carries the wall on; a wall's layers count as built while every point of
// its front placed its point, and the first layer that did not is kept with its counts.
struct WallTally {
  std::vector<int> wall_of;           // per point: the wall its column grows from (0: none)
  std::vector<int> full;              // per reference: the layers every point of its front placed
  std::vector<int> front, placed;     // per reference: the points of the first layer not fully placed
  std::vector<char> open;             // per reference: a wall whose layers are all built so far
  std::vector<int> nfront, nplaced;   // per reference: the counts of the layer being tallied
  // Per wall point, the column it is the foot of: its height in layers, the layer at which it stopped
  // (0: still growing) and the refusal code of its point then; per point, the foot of its column.
  std::vector<int> foot, depth, stop_at, stop_code;
  std::vector<int> rim;  // per wall point: a reference of a face around it that is not a wall (0: none)
  // Per wall point, the top of its column (the last point placed) and, once measured, the heights
  // off the wall of its first point and of its top (negative: not measured).
  std::vector<int> top_point;
  std::vector<double> first, top;

  // The walls of the first front: the references of the front faces that are walls.
  void start(const msh& m, BlTables& t, const std::vector<int>& iblref) {
    const std::size_t nr = iblref.size();
    full.assign(nr, 0), front.assign(nr, 0), placed.assign(nr, 0), nfront.assign(nr, 0), nplaced.assign(nr, 0);
    open.assign(nr, 0);
    for (std::size_t r = 1; r < nr; ++r) open[r] = iblref[r] == 1;
    wall_of.assign(std::size_t(std::max(m.npoin, 0)) + 1, 0);
    const Cols<const int> bf = t.bfabo.c(4);
    for (int f = 1; f <= t.nfabo; ++f) {
      const int r = t.fabref.v()[f];
      if (bf(1, f) <= 0 || r < 1 || std::size_t(r) >= nr || iblref[std::size_t(r)] != 1) continue;
      for (int k = 1; k <= 3; ++k) {
        const int v = bf(k, f);
        if (v >= 1 && v <= m.npoin && wall_of[std::size_t(v)] == 0) wall_of[std::size_t(v)] = r;
      }
    }
    const std::size_t np = std::size_t(std::max(m.npoin, 0)) + 1;
    foot.assign(np, 0), depth.assign(np, 0), stop_at.assign(np, 0), stop_code.assign(np, 0), rim.assign(np, 0);
    top_point.assign(np, 0), first.assign(np, -1.0), top.assign(np, -1.0);
    for (std::size_t v = 1; v < np; ++v)
      if (wall_of[v] != 0) foot[v] = top_point[v] = int(v);
    const Cols<const int> mf(m.bface, 4);
    for (int f = 1; f <= m.nface && m.lfasu; ++f) {
      const int r = m.lfasu[f - 1];
      if (mf(1, f) <= 0 || r < 1 || std::size_t(r) >= nr || iblref[std::size_t(r)] == 1) continue;
      for (int k = 1; k <= 3; ++k) {
        const int v = mf(k, f);
        if (v >= 1 && v <= m.npoin && wall_of[std::size_t(v)] != 0 && rim[std::size_t(v)] == 0) rim[std::size_t(v)] = r;
      }
    }
  }

  // The front of layer il: its points, and those that placed their point.
  void layer(const msh& m, BlTables& t, int il) {
    if (wall_of.size() < std::size_t(std::max(m.npoin, 0)) + 1) wall_of.resize(std::size_t(m.npoin) + 1, 0);
    if (foot.size() < std::size_t(std::max(m.npoin, 0)) + 1) foot.resize(std::size_t(m.npoin) + 1, 0);
    std::fill(nfront.begin(), nfront.end(), 0);
    std::fill(nplaced.begin(), nplaced.end(), 0);
    const Cols<const int> lp = t.lplay.c(kBlPlayLd), ln = t.lnor.c(lnorw::size);
    // every column still growing: the point its top placed carries it on, else it stops here
    for (int i = 1; i <= m.npoin; ++i) {
      const int c = foot[std::size_t(i)];
      if (c <= 0 || t.laypoi.v()[i] != il || stop_at[std::size_t(c)] != 0) continue;
      const int k = t.iplay.v()[i], n = k >= 1 ? lp(lplayw::normal, k) : 0, p = n > 0 ? ln(lnorw::point, n) : 0;
      if (p >= 1 && p <= m.npoin && t.inscode.v()[p] == 0) {
        foot[std::size_t(p)] = c;
        depth[std::size_t(c)] = il, top_point[std::size_t(c)] = p;
      } else {
        stop_at[std::size_t(c)] = il;
        stop_code[std::size_t(c)] = p >= 1 && p <= m.npoin ? t.inscode.v()[p] : 0;
      }
    }
    // a column whose top the remeshing of this layer's interface removed ends below it
    for (std::size_t v = 1; v < depth.size(); ++v) {
      if (foot[v] != int(v) || wall_of[v] == 0) continue;
      for (int& p = top_point[v]; depth[v] > 0 && p >= 1 && p <= t.mpoin && t.inscode.v()[p] == kBlRemovedPoint;) {
        p = t.iparent.v()[p] >= 1 ? t.iparent.v()[p] : int(v);
        --depth[v];
        if (stop_at[v] == 0 || stop_at[v] > depth[v] + 1) stop_at[v] = depth[v] + 1;
        stop_code[v] = kBlRemovedPoint;
      }
    }
    for (int i = 1; i <= m.npoin; ++i) {
      const int r = wall_of[std::size_t(i)];
      if (r <= 0 || !open[std::size_t(r)] || t.laypoi.v()[i] != il) continue;
      ++nfront[std::size_t(r)];
      const int k = t.iplay.v()[i], n = k >= 1 ? lp(lplayw::normal, k) : 0, p = n > 0 ? ln(lnorw::point, n) : 0;
      if (p < 1 || p > m.npoin || t.inscode.v()[p] != 0) continue;
      ++nplaced[std::size_t(r)];
      wall_of[std::size_t(p)] = r;
    }
    for (std::size_t r = 1; r < open.size(); ++r) {
      if (!open[r]) continue;
      if (nfront[r] > 0 && nplaced[r] == nfront[r]) {
        full[r] = il;
        continue;
      }
      open[r] = 0, front[r] = nfront[r], placed[r] = nplaced[r];
    }
  }
};

// A column stands low when its top is more than this share below the height of its layers.
constexpr double kBlLowShare = 0.05;

// The height off the wall (the one the first layer kept) of point p of the column of wall point c,
// measured from where the point stands; negative when it cannot be measured.
double built_height(const msh& m, BlTables& t, int p, int c) {
  const Vec1<int> germ = t.wall.germ.v();
  const int ngerm = int(t.wall.germ.size());
  if (p < 1 || p > ngerm || c < 1 || c > ngerm) return -1.0;
  int g = germ[p] != 0 ? germ[p] : germ[c];
  const double d = blwalldist_(t.wall, Cols<const double>(m.coord, 3).col(p), g);
  if (d >= 0.0) germ[p] = g;
  return d;
}

// The point of layer k of the column of wall point v (found below its top), 0 when there is none.
int column_point(const BlTables& t, const WallTally& w, std::size_t v, int k) {
  int p = w.top_point[v];
  for (int j = w.depth[v]; j > k && p >= 1 && p <= t.mpoin; --j) p = t.iparent.v()[p];
  return k >= 1 && k <= w.depth[v] && p >= 1 && p <= t.mpoin ? p : 0;
}

// The heights of the first points and of the tops of the columns, once the layers are done.
void measure_columns(const msh& m, BlTables& t, WallTally& w) {
  for (std::size_t v = 1; v < w.depth.size(); ++v) {
    if (w.foot[v] != int(v) || w.wall_of[v] == 0) continue;
    w.first[v] = w.top[v] = w.depth[v] > 0 ? built_height(m, t, w.top_point[v], int(v)) : 0.0;
    if (w.depth[v] > 1) w.first[v] = built_height(m, t, column_point(t, w, v, 1), int(v));
  }
}

// The least and the most height off the wall of the points of layer k of the columns of wall r
// that hold k layers or more (each found below the top of its column); {0, 0} for k = 0, {-1, -1}
// when none is measured.
std::pair<double, double> level_heights(const msh& m, BlTables& t, const WallTally& w, int r, int k) {
  if (k <= 0) return {0.0, 0.0};
  double lo = 1e300, hi = -1.0;
  for (std::size_t v = 1; v < w.depth.size(); ++v) {
    if (w.foot[v] != int(v) || w.wall_of[v] != r || w.depth[v] < k) continue;
    const int p = column_point(t, w, v, k);
    const double d = p != 0 ? built_height(m, t, p, int(v)) : -1.0;
    if (d < 0.0) continue;
    lo = std::min(lo, d), hi = std::max(hi, d);
  }
  return hi < 0.0 ? std::pair{-1.0, -1.0} : std::pair{lo, hi};
}

// The columns of wall r whose first point or top stands low, measured off the wall: how many, the
// lowest share below the height of their layers and the foot of the lowest; and those whose first
// point or top stands high (inside a narrow concave corner, where the wall's far side bends the
// steps), the highest share above and its foot.
struct LowColumns {
  int n = 0, held = 0, foot = 0;  // held: those with a step held to the size of the metric
  double worst = 0.0;
  int high = 0, high_foot = 0;
  double highest = 0.0;
  bool any() const { return n > 0 || high > 0; }
};
LowColumns low_columns(const BlTables& t, const WallTally& w, const std::vector<double>& asked, int r) {
  LowColumns low;
  for (std::size_t v = 1; v < w.depth.size(); ++v) {
    const int k = w.depth[v];
    if (w.foot[v] != int(v) || w.wall_of[v] != r || k < 1 || std::size_t(k) >= asked.size()) continue;
    double share = 0.0, above = 0.0;
    if (w.first[v] >= 0.0) share = std::max(share, 1.0 - w.first[v] / asked[1]);
    if (w.top[v] >= 0.0) share = std::max(share, 1.0 - w.top[v] / asked[std::size_t(k)]);
    if (w.first[v] >= 0.0) above = std::max(above, w.first[v] / asked[1] - 1.0);
    if (w.top[v] >= 0.0) above = std::max(above, w.top[v] / asked[std::size_t(k)] - 1.0);
    if (above > kBlLowShare) {
      ++low.high;
      if (above > low.highest) low.highest = above, low.high_foot = int(v);
    }
    if (!(share > kBlLowShare)) continue;
    ++low.n;
    const int p = w.top_point[v];
    if (p >= 1 && p <= t.mpoin && t.held.v()[p] != 0) ++low.held;
    if (share > low.worst) low.worst = share, low.foot = int(v);
  }
  return low;
}

// The columns of wall r after layer `run`: " (n COLUMNS, THE MOST GROWN HOLDS b: x HOLD k LAYER(S),
// <why>, ...)", one group per height and reason of the columns that stopped (frozen at the rim of a
// face that is not a wall, or the words of their refusal code), largest first, then those that grew
// every layer run, and the columns whose tops stand low with the lowest, and high with the highest.
// At most a few groups are named.
std::string column_words(const WallTally& w, const LowColumns& low, Cols<const double> coord, int r, int run) {
  struct Key {
    int depth, rim, code;
    bool operator<(const Key& o) const {
      return depth != o.depth ? depth < o.depth : rim != o.rim ? rim < o.rim : code < o.code;
    }
  };
  std::map<Key, int> groups;
  int n = 0, most = 0, grew = 0;
  for (std::size_t v = 1; v < w.depth.size(); ++v) {
    if (w.foot[v] != int(v) || w.wall_of[v] != r) continue;
    ++n;
    most = std::max(most, w.depth[v]);
    if (w.stop_at[v] == 0) {
      ++grew;
      continue;
    }
    // a column frozen beside a face that is not a wall: the rim the layers did not turn
    const int rim = w.stop_code[v] == 0 ? w.rim[v] : 0;
    ++groups[Key{w.depth[v], rim, rim != 0 ? 0 : w.stop_code[v]}];
  }
  if (n == 0) return {};
  std::string out;
  char buf[320];
  std::snprintf(buf, sizeof buf, " (%d COLUMNS, THE MOST GROWN HOLDS %d", n, most);
  out += buf;
  // the largest groups first
  std::vector<std::pair<Key, int>> order(groups.begin(), groups.end());
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  const char* sep = ": ";
  int shown = 0;
  for (const auto& [k, count] : order) {
    if (++shown > 6) {
      out += ", ...";
      break;
    }
    if (k.rim != 0)
      std::snprintf(buf, sizeof buf, "%s%d HOLD %d LAYER(S), ON THE RIM OF FACE %d, WHICH IS NOT A WALL", sep, count,
                    k.depth, k.rim);
    else
      std::snprintf(buf, sizeof buf, "%s%d HOLD %d LAYER(S), %s", sep, count, k.depth, refusal_words(k.code));
    out += buf;
    sep = ", ";
  }
  if (grew > 0) {
    std::snprintf(buf, sizeof buf, "%s%d HOLD THE %d LAYER(S) RUN", sep, grew, run);
    out += buf;
  }
  if (low.n > 0) {
    const double* x = coord.col(low.foot);
    std::snprintf(buf, sizeof buf,
                  "; %d STAND MORE THAN %.0f %% BELOW THE HEIGHT OF THEIR LAYERS AT THEIR FIRST OR TOP POINT (%d WITH "
                  "STEPS HELD TO THE SIZE OF THE METRIC), THE LOWEST %.0f %% BELOW AT (%.4g, %.4g, %.4g)",
                  low.n, 100.0 * kBlLowShare, low.held, 100.0 * low.worst, x[0], x[1], x[2]);
    out += buf;
  }
  if (low.high > 0) {
    const double* x = coord.col(low.high_foot);
    std::snprintf(buf, sizeof buf,
                  "; %d STAND MORE THAN %.0f %% ABOVE THE HEIGHT OF THEIR LAYERS AT THEIR FIRST OR TOP POINT, THE "
                  "HIGHEST %.0f %% ABOVE AT (%.4g, %.4g, %.4g)",
                  low.high, 100.0 * kBlLowShare, 100.0 * low.highest, x[0], x[1], x[2]);
    out += buf;
  }
  return out + ")";
}

// The one line of a run whose layers ended before the number asked on some wall, or whose columns
// stand low or high on some wall: layers asked and built on every wall named, the least height off the wall
// of those built, the walls named, the layer at which the run stopped and the reason (the front is
// empty, the extrusion proposed no point, or its points were all refused, their most frequent
// refusal code in words, or the interface could not follow, or some columns stopped on the way or
// stand low or high); then per wall named the layers it built, the least and the most height off the wall
// of its points of the last of those (measured from the points built), the points its next layer
// placed of its front, and its columns.
enum class BlStop { empty_front, no_point, none_placed, interface_lost, columns_stopped };
void report_stop(const msh& m, BlTables& t, const BlRun& run, WallTally& w, int nl, int il, BlStop why) {
  measure_columns(m, t, w);
  std::vector<double> asked(std::size_t(nl) + 1, 0.0);
  for (int k = 1; k <= nl; ++k) asked[std::size_t(k)] = asked[std::size_t(k - 1)] + run.hlay[std::size_t(k)];
  const double hasked = asked[std::size_t(nl)];
  const Cols<const double> coord(m.coord, 3);
  // the codes of the base points of layer il that placed nothing
  const Cols<const int> lp = t.lplay.c(kBlPlayLd), ln = t.lnor.c(lnorw::size);
  std::unordered_map<int, int> codes;
  int nbase = 0;
  for (int i = 1; i <= m.npoin; ++i) {
    if (t.laypoi.v()[i] != il) continue;
    const int r = t.iplay.v()[i], n = r >= 1 ? lp(lplayw::normal, r) : 0, p = n > 0 ? ln(lnorw::point, n) : 0;
    const int code = p > 0 ? t.inscode.v()[p] : 0;
    if (p > 0 && code == 0) continue;  // placed
    ++nbase, ++codes[code];
  }
  // the heights off the wall of the points of layer k of wall r, those asked when none is measured
  auto heights_at = [&](int r, int k) {
    const auto h = level_heights(m, t, w, r, k);
    return h.first < 0.0 ? std::pair{asked[std::size_t(k)], asked[std::size_t(k)]} : h;
  };
  // per wall, the layers on every column: those every point of its front placed, fewer where the
  // remeshing of a later interface removed the top of a column that had stopped
  std::vector<int> every(w.full.size(), 0);
  for (std::size_t r = 1; r < w.full.size(); ++r) every[r] = std::clamp(w.full[r], 0, nl);
  for (std::size_t v = 1; v < w.depth.size(); ++v)
    if (w.foot[v] == int(v) && w.wall_of[v] >= 1 && std::size_t(w.wall_of[v]) < every.size())
      every[std::size_t(w.wall_of[v])] = std::min(every[std::size_t(w.wall_of[v])], w.depth[v]);
  // the walls named: every wall short of the layers asked or with columns standing low
  int built = nl;
  std::vector<int> named;
  std::vector<LowColumns> lows(w.full.size());
  for (std::size_t r = 1; r < w.full.size(); ++r) {
    if (run.iblref[r] != 1) continue;
    lows[r] = low_columns(t, w, asked, int(r));
    if (every[r] >= nl && !lows[r].any()) continue;
    named.push_back(int(r));
    built = std::min(built, every[r]);
  }
  if (named.empty()) built = std::min(built, il - 1);
  built = std::max(built, 0);
  char walls[512], detail[2048];
  std::string columns;
  int nw = 0, nd = 0;
  walls[0] = detail[0] = '\0';
  double hbuilt = asked[std::size_t(built)];
  for (const int r : named) {
    const int k = every[std::size_t(r)];
    hbuilt = std::min(hbuilt, heights_at(r, built).first);
    if (nw < int(sizeof walls) - 16) nw += std::snprintf(walls + nw, sizeof walls - std::size_t(nw), " %d", r);
    if (nd < int(sizeof detail) - 160) {
      const auto [lo, hi] = heights_at(r, k);
      nd += std::snprintf(detail + nd, sizeof detail - std::size_t(nd), "; WALL %d: %d LAYER(S) BUILT, HEIGHT %.4g TO %.4g",
                          r, k, lo, hi);
      if (!w.open[std::size_t(r)] && k == w.full[std::size_t(r)])
        nd += std::snprintf(detail + nd, sizeof detail - std::size_t(nd), ", LAYER %d PLACED %d OF %d POINTS", k + 1,
                            w.placed[std::size_t(r)], w.front[std::size_t(r)]);
      columns += column_words(w, lows[std::size_t(r)], coord, r, il);
    }
  }
  bool stopped_on_the_way = false, low = false, high = false;
  for (const int r : named) {
    stopped_on_the_way = stopped_on_the_way || every[std::size_t(r)] < nl;
    low = low || lows[std::size_t(r)].n > 0, high = high || lows[std::size_t(r)].high > 0;
  }
  char reason[256];
  if (why == BlStop::empty_front) {
    std::snprintf(reason, sizeof reason, "THE FRONT OF LAYER %d IS EMPTY", il);
  } else if (why == BlStop::interface_lost) {
    std::snprintf(reason, sizeof reason, "THE LAYER INTERFACE COULD NOT FOLLOW A CAVITY OF LAYER %d", il);
  } else if (why == BlStop::columns_stopped) {
    std::snprintf(reason, sizeof reason, "THE %d LAYERS WERE RUN, SOME COLUMNS %s", nl,
                  stopped_on_the_way ? "STOPPED ON THE WAY"
                  : high && low      ? "STAND LOW OR HIGH"
                  : high             ? "STAND HIGH"
                                     : "STAND LOW");
  } else {
    int code = 0, count = -1;
    for (const auto& [c, n] : codes)
      if (n > count || (n == count && c < code)) code = c, count = n;
    // a layer none of whose front points proposed a point (every one frozen, or none left on the
    // front) placed nothing for want of a proposal, not of a refusal
    const bool none_proposed = codes.empty() || (codes.size() == 1 && codes.count(0) == 1);
    if (why == BlStop::none_placed && none_proposed) why = BlStop::no_point;
    if (why == BlStop::no_point && nbase == 0)
      std::snprintf(reason, sizeof reason, "THE FRONT OF LAYER %d IS EMPTY", il);
    else if (why == BlStop::no_point)
      std::snprintf(reason, sizeof reason, "LAYER %d PROPOSED NO POINT: EVERY POINT OF ITS FRONT IS FROZEN", il);
    else
      std::snprintf(reason, sizeof reason, "LAYER %d PLACED NONE OF ITS %d POINTS: %d REFUSED WITH CODE %d, %s", il,
                    nbase, std::max(count, 0), code, refusal_words(code));
  }
  kprintf("  ## WARNING: AM_BLPRISM: %d OF THE %d LAYERS ASKED BUILT, HEIGHT %.4g OF %.4g, WALL(S)%s: %s%s%s\n", built, nl,
          hbuilt, hasked, walls, reason, detail, columns.c_str());
}

}  // namespace

void am_setblref_(int nref, Cols<const int> bcref, Vec1<int> iblref) {
  for (int r = 1; r <= nref; ++r) {
    const int type = bcref(1, r), attr = bcref(3, r);
    iblref[r] = type == 10 || attr <= 0 ? (attr == -1 ? -1 : 0) : 1;
  }
}

int am_blimprints_(int nface, Cols<const int> bface, Vec1<const int> lfasu, Cols<const double> coord, int nref,
                   Vec1<int> iblref) {
  auto ref_of = [&](int f) { return lfasu[f] >= 1 && lfasu[f] <= nref ? lfasu[f] : 0; };
  auto normal = [&](int f, double* n) {
    const double *a = coord.col(bface(1, f)), *b = coord.col(bface(2, f)), *c = coord.col(bface(3, f));
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    n[0] = u[1] * v[2] - u[2] * v[1], n[1] = u[2] * v[0] - u[0] * v[2], n[2] = u[0] * v[1] - u[1] * v[0];
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int i = 0; i < 3; ++i) n[i] = l > 0.0 ? n[i] / l : 0.0;
    return l > 0.0;
  };
  auto key = [](int a, int b) { return (static_cast<long long>(std::min(a, b)) << 32) | unsigned(std::max(a, b)); };
  std::unordered_map<long long, int> wall_edges;
  for (int f = 1; f <= nface; ++f)
    if (bface(1, f) > 0 && ref_of(f) != 0 && iblref[ref_of(f)] == 1)
      for (int k = 0; k < 3; ++k) wall_edges.emplace(key(bface(kTriEdge[k][0], f), bface(kTriEdge[k][1], f)), f);
  // per reference: 1 when it meets a wall below 180 degrees; its first normal at the wall, and
  // whether every triangle at a shared curve keeps it
  std::vector<int> meets(std::size_t(nref) + 1, 0), planar(std::size_t(nref) + 1, 1);
  std::vector<double> first(3 * (std::size_t(nref) + 1), 0.0);
  constexpr double kPlanarCos = 0.9999;     // normals within about 0.8 degrees
  constexpr double kBelowStraight = 0.017;  // the face leaves the wall's plane by at least 1 degree
  for (int f = 1; f <= nface; ++f) {
    const int r = ref_of(f);
    if (bface(1, f) <= 0 || r == 0 || iblref[r] != 0) continue;
    for (int k = 0; k < 3; ++k) {
      const int a = bface(kTriEdge[k][0], f), b = bface(kTriEdge[k][1], f);
      const auto it = wall_edges.find(key(a, b));
      if (it == wall_edges.end()) continue;
      double nw[3], nf[3];
      if (!normal(it->second, nw) || !normal(f, nf)) continue;
      // the side of the wall's plane where the face lies: inside the volume (against the outward
      // normal) for an angle below 180 degrees
      const int c = bface(1, f) + bface(2, f) + bface(3, f) - a - b;
      double d[3], dd = 0.0, side = 0.0;
      for (int i = 0; i < 3; ++i) {
        d[i] = coord(i + 1, c) - 0.5 * (coord(i + 1, a) + coord(i + 1, b));
        dd += d[i] * d[i], side += d[i] * nw[i];
      }
      if (!(side < -kBelowStraight * std::sqrt(dd))) {
        planar[std::size_t(r)] = 0;  // a face going on from the wall, or folding back over it
        continue;
      }
      double* n0 = &first[3 * std::size_t(r)];
      if (meets[std::size_t(r)] == 0) {
        meets[std::size_t(r)] = 1;
        std::copy(nf, nf + 3, n0);
      } else if (nf[0] * n0[0] + nf[1] * n0[1] + nf[2] * n0[2] < kPlanarCos) {
        planar[std::size_t(r)] = 0;
      }
    }
  }
  int changed = 0;
  for (int r = 1; r <= nref; ++r)
    if (iblref[r] == 0 && meets[std::size_t(r)] == 1 && planar[std::size_t(r)] == 1) iblref[r] = -1, ++changed;
  return changed;
}

void am_blprism_(msh& m, BlRun& run) {
  finittime_();
  const Vec1<const int> iopt(m.iopt);
  const int nl = at(iopt, Iopt::boundary_layer_count);
  if (nl <= 0) {
    kprint("  ## ERROR: BL_PRISM: INVALID NUMBER OF LAYERS ", nl);
    kprint("  CORRECT YOUR DATA FILE OR CREATE .bl  FILE ");
    vardoa_ioerror_();
  }
  getlaysiz_(0, iopt, Vec1<const double>(m.dopt), 0, Vec1<double>(run.hlay.data() + 1));
  if (!(at(Vec1<const double>(m.dopt), Dopt::bl_initial_spacing) > 0.0)) {
    // the heights grow from the first one: without it every normal would have a negative length
    kprint("  ## ERROR: AM_BLPRISM: NO INITIAL SPACING: GIVE -bl-initial-spacing, THE HEIGHT OF THE FIRST LAYER ");
    vardoa_invalidusage_();
  }
  if (run.ndom + nl > run.mdomn) {
    kprint("  ## ERROR: AM_BLPRISM: INCREASE MDOMN ", run.mdomn, " NEEDED ", run.ndom + nl);
    vardoa_memoryexit_();
  }
  run.coltyp.resize(std::size_t(std::max(run.mdomn, 0)) + 1, 0);
  const int ndom0 = run.ndom;
  for (int k = 1; k <= nl; ++k) {
    run.coltyp[std::size_t(ndom0 + k)] = 2;
    run.reflay[std::size_t(k)] = ndom0 + k;
  }
  run.ndom = ndom0 + nl;
  const int nref = m.nsurf;
  if (nref > kBlMaxRefs) {
    kprint("  ## ERROR: AM_BLPRISM: INCREASE MREF ", kBlMaxRefs);
    kprint("  NEEDED ", nref);
    vardoa_memoryexit_();
  }
  run.iblref.assign(std::size_t(nref) + 1, 0);
  if (m.bsurf != nullptr) am_setblref_(nref, Cols<const int>(m.bsurf, 4), Vec1<int>(run.iblref.data() + 1));
  run.hrefbl.assign(std::size_t(nref) + 1, run.hlay[std::size_t(nl)]);
  print_refs("        BL surfaces : ", nref, run.iblref, 1, true);
  if (m.bface != nullptr && m.lfasu != nullptr)
    am_blimprints_(m.nface, Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), Cols<const double>(m.coord, 3),
                   nref, Vec1<int>(run.iblref.data() + 1));
  print_refs("        BL imprints : ", nref, run.iblref, -1, false);
  kprint("        BL tangential optimization  : ", on_off(at(iopt, Iopt::bl_optimisation)));
  kprint("        BL layer swapping           : ", on_off(at(iopt, Iopt::bl_swaps)));
  kprint("        BL freeze layers            : ", on_off(at(iopt, Iopt::bl_freeze)));
  kprint("        BL update normals           : ", at(iopt, Iopt::bl_update_normals) == 1 ? "on " : "off  ");

  BlTables t;
  // Interface slots are not reused within a layer (every insertion appends the faces of its patch,
  // about three slots a face of the front over a layer) and are packed after each layer.
  const long long slots = std::min<long long>(1LL << 28, 8LL * std::max(m.nface, 1));
  t.allocate(int(slots), std::max({m.npmax, m.npoin, 1}), std::max({m.nfamax, m.nface, 1}));  // the layers add boundary triangles
  am_blprep_(m, t, Vec1<const int>(run.iblref.data() + 1), nref, 1, Vec1<const int>(run.coltyp.data() + 1), ndom0);
  am_blsrcmetsurf_(3, 4, 3, m.npoin, t.nfabo, Cols<const double>(m.coord, 3), t.bfabo.c(4), t.counter, t.pstamp.v(),
                   t.blmet.c(6));
  std::vector<double> dwallbak;
  std::vector<int> fwallbak;
  background_distance(m, t, dwallbak, fwallbak);
  const Vec1<const double> dwb(dwallbak.data());
  run.dwallbak = dwallbak.data();
  WallTally tally;
  tally.start(m, t, run.iblref);
  bool stopped = false;
  for (int il = 1; il <= nl; ++il) {
    const int npoin0 = m.npoin;
    kprint("-----------------------");
    kprint("--- (V) Layer ", il);
    kprint("-----------------------");
    if (t.nfabo == 0) {
      tally.layer(m, t, il);
      report_stop(m, t, run, tally, nl, il, BlStop::empty_front);
      stopped = true;
      break;
    }
    kprint("--- (V) Calling am_blbody");
    am_blbody_(m, iopt, t, Vec1<const int>(run.iblref.data() + 1), nref, il, nl,
               Vec1<const double>(run.hlay.data() + 1), Vec1<const int>(run.coltyp.data() + 1));
    if (at(iopt, Iopt::bl_normal_smoothing) == 1) {
      std::vector<double> visib(std::size_t(m.npoin) + 1, 0.0);
      std::vector<int> itsmo(std::size_t(t.nplay) + 1, 0), nneig(std::size_t(t.nplay) + 1, 0);
      norsmo_(m, t, Vec1<double>(visib.data() + 1), Vec1<int>(itsmo.data() + 1), Vec1<int>(nneig.data() + 1));
    }
    am_blnorwgt_(Cols<const double>(m.coord, 3), t, il, nl, Vec1<const double>(run.hlay.data() + 1));
    if (il == 1)
      for (int i = 1; i <= t.nplay; ++i) {
        const int p = t.lplay.c(kBlPlayLd)(lplayw::point, i), n = t.lplay.c(kBlPlayLd)(lplayw::normal, i);
        t.laypoi.v()[p] = 1;  // the wall points grow layer 1
        if (n <= 0) continue;
        t.dwall.v()[p] = 0.0;
        for (int c = 1; c <= 3; ++c) t.vnor0.c(3)(c, p) = t.vnor.c(3)(c, n);
      }
    const bool dumps = bl_debug_meshes(bl_verbosity(m.iopt));
    if (dumps) {
      write_front(m, t, "intsurf-ini.meshb", false);
      if (!gmfwrtsol_("intsurf-ini.solb", 3, 1, m.npoin, Cols<const double>(t.dwall.data(), 1)))
        gmf_debug_unwritten("intsurf-ini.solb");
      write_front(m, t, "intsurfnor.meshb", true);
    }
    kprint("--- (V) Calling extrudelay");
    check_links(m, "EXTRUDELAY");
    const ExtrudeCounts counts =
        extrudelay_(m, iopt, t, il, nl, Vec1<const double>(run.hlay.data() + 1), dwb,
                    Vec1<const int>(run.coltyp.data() + 1), run.place);
    if (dumps) write_front(m, t, "intsurf." + std::to_string(il) + ".meshb", false);
    if (counts.overflow) {
      kprint("  ## ERROR: AM_BLPRISM: THE LAYER DOES NOT FIT THE MEMORY UNIT ");
      vardoa_memoryexit_();
    }
    if (m.npoin == npoin0) {
      tally.layer(m, t, il);
      report_stop(m, t, run, tally, nl, il, BlStop::no_point);
      stopped = true;
      break;
    }
    if (at(iopt, Iopt::bl_angle_freeze) == 1) am_blfreezeangle_(Cols<const double>(m.coord, 3), t);
    kprint("--- (V) Calling am_dolayer");
    check_links(m, "DOLAYER");
    int npoin_start = 0;
    am_dolayer_(m, t, run, il, nl, npoin_start);
    if (dumps) {
      if (!gmfwrtmshgeo2col_(&m, "layer.meshb", 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                             Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu),
                             m.nbpoi, Cols<const int>(m.bconi, 6), Vec1<const int>(m.colpoi),
                             Vec1<const int>(m.coltet)))
        gmf_debug_unwritten("layer.meshb");
      if (!gmfwrtsol_("layer.solb", 3, 6, m.npoin, Cols<const double>(m.usrmet1, 6)))
        gmf_debug_unwritten("layer.solb");
    }
    tally.layer(m, t, il);
    am_itfcompact_(t, m.npoin, m.nface);
    if (run.itf_lost && il < nl) {
      report_stop(m, t, run, tally, nl, il, BlStop::interface_lost);
      stopped = true;
      break;
    }
    if (run.inserted == 0) {  // the next layer would start from the same front
      report_stop(m, t, run, tally, nl, il, BlStop::none_placed);
      stopped = true;
      break;
    }
  }
  if (!stopped) {
    measure_columns(m, t, tally);
    std::vector<double> asked(std::size_t(nl) + 1, 0.0);
    for (int k = 1; k <= nl; ++k) asked[std::size_t(k)] = asked[std::size_t(k - 1)] + run.hlay[std::size_t(k)];
    for (std::size_t r = 1; r < tally.full.size(); ++r)
      if (run.iblref[r] == 1 && ((tally.full[r] < nl && tally.full[r] + tally.front[r] > 0) ||
                                 low_columns(t, tally, asked, int(r)).any())) {
        report_stop(m, t, run, tally, nl, nl, BlStop::columns_stopped);
        break;
      }
  }
  report_bare_walls(m, t, run.iblref, nref);
  run.dwallbak = nullptr;
  fchrono_();
  kprint(" ");
  kprint("  cpu time for prismatic layer creation/optimization ");
  std::fflush(stdout);
  fprinttime_();
}
