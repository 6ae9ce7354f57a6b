#include "kernel/topo/am_topo.hpp"

#include "kernel/topo/am_topo_local.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/tpool.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

using namespace topo_local;

namespace topo_local {

void bad_input(std::string_view routine, std::string_view what, long long a, long long b) {
  kprint("  ## ERROR: ", routine, ": ", what, a, b);
  vardoa_ioerror_();
}

void plain_stop() { vardoa_internalexit_(); }

}  // namespace topo_local

void FileNumbering::vertices(int* v, int n) const {
  constexpr int kMax = 8;
  if (lpoin == nullptr || n <= 0 || n > kMax) return;
  int file[kMax] = {}, left = n;
  for (int i = 1; i <= npoin && left > 0; ++i)
    for (int k = 0; k < n; ++k)
      if (file[k] == 0 && lpoin[i - 1] == v[k]) {
        file[k] = i;
        --left;
      }
  for (int k = 0; k < n; ++k)
    if (file[k] != 0) v[k] = file[k];
}

namespace {

// Sum of the vertices of face k of ie, or 0 when a vertex is not positive or the sum does not fit
// the heads.
int valid_face_key(Cols<const int> intmat, int ie, int k, int mhead) {
  int a, b, c;
  face_vertices(intmat, ie, k, a, b, c);
  const long long key = (long long)a + b + c;
  return a < 1 || b < 1 || c < 1 || key > mhead ? 0 : int(key);
}

// Sum of the vertices of face k of ie; every vertex must be positive and the key must fit the heads.
int face_key(Cols<const int> intmat, int ie, int k, int mhead, std::string_view routine) {
  if (const int key = valid_face_key(intmat, ie, k, mhead); key > 0) return key;
  int a, b, c;
  face_vertices(intmat, ie, k, a, b, c);
  if (a < 1 || b < 1 || c < 1) bad_input(routine, "INVALID VERTEX NUMBER IN TETRAHEDRON ", ie, std::min({a, b, c}));
  bad_input(routine, "VERTEX NUMBER BEYOND THE HASH HEADS, TETRAHEDRON ", ie, mhead);
}

}  // namespace

namespace {

// The buckets lo..hi of invois_: the faces of keys in lo..hi chained (in the order of their
// codes, as one pass over all faces chains them), then matched along each chain. The buckets of
// different ranges share no face, so ranges may run at once. `keys`, when given, holds the key of
// every face code, every one valid.
void invois_buckets(int mhead, int nelem, int lo, int hi, Cols<const int> intmat, Cols<int> esuel, Vec1<int> head,
                    Vec1<int> link, const Vec1<const int>* keys = nullptr) {
  for (int k = lo; k <= hi; ++k) head[k] = 0;
  for (int ie = 1; ie <= nelem; ++ie) {
    for (int k = 1; k <= 4; ++k) {
      const int code = 4 * (ie - 1) + k;
      const int key = keys != nullptr ? (*keys)[code] : face_key(intmat, ie, k, mhead, "INVOIS");
      if (key < lo || key > hi) continue;
      link[code] = head[key];
      head[key] = code;
    }
  }

  for (int bucket = lo; bucket <= hi; ++bucket) {
    for (int e = head[bucket]; e != 0; e = link[e]) {
      const int ie = (e - 1) / 4 + 1, k = e - 4 * (ie - 1);
      int a, b, c;
      face_vertices(intmat, ie, k, a, b, c);
      const int amin = std::min({a, b, c});
      int pred = e, t = link[e];
      bool found = false;
      while (t != 0) {
        const int it = (t - 1) / 4 + 1, kt = t - 4 * (it - 1);
        int d, f, g;
        face_vertices(intmat, it, kt, d, f, g);
        if (std::min({d, f, g}) == amin && (a == d || a == f || a == g) && (b == d || b == f || b == g) &&
            (c == d || c == f || c == g)) {
          link[pred] = link[t];
          esuel(k, ie) = it;
          esuel(kt, it) = ie;
          found = true;
          break;
        }
        pred = t;
        t = link[t];
      }
      if (!found) esuel(k, ie) = 0;
    }
  }
}

int count_free(int nelem, Cols<const int> esuel) {
  int nfree = 0;
  for (int ie = 1; ie <= nelem; ++ie)
    for (int k = 1; k <= 4; ++k)
      if (esuel(k, ie) == 0) ++nfree;
  return nfree;
}

void check_invois_room(int nelem, int mlink) {
  if (nelem > INT_MAX / 4) bad_input("INVOIS", "TOO MANY TETRAHEDRA ", nelem);
  if (nelem > 0 && (long long)mlink < 4LL * nelem) bad_input("INVOIS", "LINK ARRAY TOO SMALL ", mlink, 4LL * nelem);
}

// invois_ on `threads` threads of a pool, each on an equal range of the buckets; false, with
// nothing done, when the pool cannot be had. The keys of the faces are computed once, each thread
// on its own tetrahedra, and every bucket range reads them: computed again by each range from
// the tetrahedra, they made most of its time. A face the keys cannot take ends the run as one
// pass over the faces would, at the first such face.
bool invois_on_threads(int mhead, int nelem, int mlink, Cols<const int> intmat, Cols<int> esuel, Vec1<int> head,
                       Vec1<int> link, int& nfree, int threads) {
  check_invois_room(nelem, mlink);
  // (left unset here: the threads write every entry first, each page on the thread that uses it)
  const std::unique_ptr<int[]> key_table(new int[std::size_t(4) * std::size_t(nelem)]);
  // The first tetrahedron of each thread's range with a face the keys cannot take (0: none).
  std::vector<int> faulty(std::size_t(threads), 0);
  struct Ranges {
    int mhead, nelem, threads;
    Cols<const int> intmat;
    Cols<int> esuel;
    Vec1<int> head, link, keys;
    int* faulty;
  } r{mhead, nelem, threads, intmat, esuel, head, link, Vec1<int>(key_table.get()), faulty.data()};
  const PlainBody key_body = [](int first, int last, int, void* arg) {
    const Ranges& r = *static_cast<const Ranges*>(arg);
    for (int i = first; i <= last; ++i) {
      const LineRange tets = part_lines(r.nelem, i, r.threads);
      for (int ie = tets.first; ie <= tets.last && r.faulty[i - 1] == 0; ++ie)
        for (int k = 1; k <= 4; ++k) {
          const int key = valid_face_key(r.intmat, ie, k, r.mhead);
          if (key == 0) {
            r.faulty[i - 1] = ie;
            break;
          }
          r.keys[4 * (ie - 1) + k] = key;
        }
    }
  };
  if (!LaunchOnOwnPool(threads, threads, key_body, &r)) return false;
  for (const int ie : faulty)
    if (ie != 0)
      for (int k = 1; k <= 4; ++k) face_key(intmat, ie, k, mhead, "INVOIS");
  const PlainBody body = [](int first, int last, int, void* arg) {
    const Ranges& r = *static_cast<const Ranges*>(arg);
    for (int i = first; i <= last; ++i) {
      const LineRange buckets = part_lines(r.mhead, i, r.threads);
      const Vec1<const int> keys(r.keys.data());
      invois_buckets(r.mhead, r.nelem, buckets.first, buckets.last, r.intmat, r.esuel, r.head, r.link, &keys);
    }
  };
  if (!LaunchOnOwnPool(threads, threads, body, &r)) return false;
  nfree = count_free(nelem, esuel);
  return true;
}

}  // namespace

void invois_(int mhead, int nelem, int mlink, Cols<const int> intmat, Cols<int> esuel, Vec1<int> head,
             Vec1<int> link, int& nfree) {
  check_invois_room(nelem, mlink);
  invois_buckets(mhead, nelem, 1, mhead, intmat, esuel, head, link);
  nfree = count_free(nelem, esuel);
}

namespace {

// The first triangle of the chain of key whose vertices are a, b, c in either cyclic order, and
// their relation (1 or -1); 0 when none.
inline int chain_triangle(int key, int a, int b, int c, Cols<const int> bface, Vec1<const int> head,
                          Vec1<const int> link, int& rel) {
  for (int f = head[key]; f != 0; f = link[f]) {
    rel = cyclic_relation(a, b, c, bface(1, f), bface(2, f), bface(3, f));
    if (rel != 0) return f;
  }
  return 0;
}

// A face of tetofa_'s loop that does something: its code 4 (ie - 1) + j and the triangle it
// meets first in the chains, negative when their relation is -1, 0 when none.
struct FaceHit {
  int code, hit;
};

// The faces of tetofa_'s loop that do something, found on `threads` threads, each on its own
// range of tetrahedra: parts[t] lists those of range t in the loop's order. A face does nothing
// when it has a neighbour tetrahedron and no triangle; a face with a neighbour above nelem or a
// vertex out of the heads is kept for the loop to name. The look-ups read the triangles as they
// stand before the loop: the loop turns over only a triangle it has just taken, and a triangle
// once taken is only ever met again as taken, whatever its relation. False, with nothing found,
// when the pool cannot be had.
bool find_triangles_on_threads(int mhead, int nelem, int nface, Cols<const int> intmat, Cols<const int> esuel,
                               Cols<const int> bface, Vec1<const int> head, Vec1<const int> link,
                               std::vector<std::vector<FaceHit>>& parts, int threads) {
  parts.assign(std::size_t(threads), {});
  // Most faces that do something are boundary ones: about 2 nface in all.
  for (auto& p : parts) p.reserve(2 * std::size_t(std::max(nface, 0)) / std::size_t(threads) + 64);
  struct Look {
    int mhead, nelem, threads;
    Cols<const int> intmat, esuel, bface;
    Vec1<const int> head, link;
    std::vector<FaceHit>* parts;
  } look{mhead, nelem, threads, intmat, esuel, bface, head, link, parts.data()};
  const PlainBody body = [](int first, int last, int, void* arg) {
    const Look& l = *static_cast<const Look*>(arg);
    for (int part = first; part <= last; ++part) {
      std::vector<FaceHit>& out = l.parts[part - 1];
      const LineRange tets = part_lines(l.nelem, part, l.threads);
      for (int ie = tets.first; ie <= tets.last; ++ie)
        for (int j = 1; j <= 4; ++j) {
          const int w = l.esuel(j, ie), code = 4 * (ie - 1) + j;
          if (w < 0) continue;
          int a, b, c;
          face_vertices(l.intmat, ie, j, a, b, c);
          if (w > l.nelem || a < 1 || b < 1 || c < 1 || (long long)a + b + c > l.mhead) {
            out.push_back({code, 0});
            continue;
          }
          int rel = 0;
          const int hit = chain_triangle(a + b + c, a, b, c, l.bface, l.head, l.link, rel);
          if (hit != 0 || w == 0) out.push_back({code, rel == -1 ? -hit : hit});
        }
    }
  };
  return LaunchOnOwnPool(threads, threads, body, &look);
}

}  // namespace

void tetofa_(int mhead, int nelem, int nface, int mlink, Cols<const int> intmat, Cols<int> esuel,
             Cols<int> bface, Cols<int> fsufa, Vec1<int> head, Vec1<int> link, int& nmiss, int& nreor,
             int& nint, int& nunat, const FileNumbering* file, int threads) {
  nmiss = nreor = nint = nunat = 0;
  const FileNumbering num = file != nullptr ? *file : FileNumbering{};
  for (int f = 1; f <= nface; ++f) {
    bface(4, f) = 0;
    fsufa(4, f) = 0;
  }
  if (nelem <= 0) return;
  if (nface > 0 && mlink < nface) bad_input("TETOFA", "LINK ARRAY TOO SMALL ", mlink, nface);

  for (int k = 1; k <= mhead; ++k) head[k] = 0;
  for (int f = 1; f <= nface; ++f) {
    const int a = bface(1, f), b = bface(2, f), c = bface(3, f);
    if (a < 1 || b < 1 || c < 1) bad_input("TETOFA", "INVALID VERTEX NUMBER IN TRIANGLE ", f, std::min({a, b, c}));
    const long long key = (long long)a + b + c;
    if (key > mhead) bad_input("TETOFA", "VERTEX NUMBER BEYOND THE HASH HEADS, TRIANGLE ", f, mhead);
    link[f] = head[int(key)];
    head[int(key)] = f;
  }

  // Face j of ie met triangle hit (0: none) with relation rel.
  auto take = [&](int ie, int j, int w, int a, int b, int c, int hit, int rel) {
    if (hit == 0) {
      if (w == 0) {
        ++nmiss;
        if (nmiss <= 16) {
          int v[3] = {a, b, c};
          num.vertices(v, 3);
          kprint("  ## ERROR : TETRAHEDRON  ", num.tet(ie), " BOUNDARY FACE ", v[0], v[1], v[2], " IS MISSING ");
        }
      }
      return;
    }
    if (bface(4, hit) != 0) {
      kprint("  ## ERRO: INVOIS(INTERNAL): INVALID TOPO (2) ");
      return;
    }
    if (w == 0) {
      bface(4, hit) = ie;
      esuel(j, ie) = -hit;
      if (rel == 1) {
        std::swap(bface(2, hit), bface(3, hit));
        ++nreor;
      }
      return;
    }
    // An internal surface between ie and w.
    ++nint;
    int back = 0;
    for (int kk = 1; kk <= 4; ++kk)
      if (esuel(kk, w) == ie) {
        back = kk;
        break;
      }
    if (back != 0) {
      esuel(back, w) = -hit;
    } else {
      // The neighbour does not see ie: nothing of w is written, the side of ie is still linked.
      kprint("  ## ERRO: INVOIS(INTERNAL): INVALID TOPO (1) ");
    }
    bface(4, hit) = w;
    fsufa(4, hit) = ie;
    esuel(j, ie) = -hit;
  };
  // The checks of a face the loop takes, in its order.
  auto face = [&](int ie, int j, int& w, int& key, int& a, int& b, int& c) {
    w = esuel(j, ie);
    if (w < 0) return false;
    if (w > nelem) bad_input("TETOFA", "NEIGHBOUR OUT OF RANGE FOR TETRAHEDRON ", ie, w);
    key = face_key(intmat, ie, j, mhead, "TETOFA");
    face_vertices(intmat, ie, j, a, b, c);
    return true;
  };

  threads = std::min(threads, nelem / kTetsPerThread);
  std::vector<std::vector<FaceHit>> parts;
  if (threads >= 2 && find_triangles_on_threads(mhead, nelem, nface, intmat, esuel, bface, head, link, parts, threads)) {
    // Only the faces found to do something, in the loop's order: a face found is met again here
    // with its neighbour as the loop before it left it.
    for (const auto& part : parts)
      for (const FaceHit& f : part) {
        const int ie = (f.code - 1) / 4 + 1, j = f.code - 4 * (ie - 1);
        int w, key, a, b, c;
        if (face(ie, j, w, key, a, b, c)) take(ie, j, w, a, b, c, std::abs(f.hit), f.hit < 0 ? -1 : 1);
      }
  } else {
    for (int ie = 1; ie <= nelem; ++ie)
      for (int j = 1; j <= 4; ++j) {
        int w, key, a, b, c;
        if (!face(ie, j, w, key, a, b, c)) continue;
        int rel = 0;
        const int hit = chain_triangle(key, a, b, c, bface, head, link, rel);
        take(ie, j, w, a, b, c, hit, rel);
      }
  }

  for (int f = 1; f <= nface; ++f)
    if (bface(4, f) == 0) ++nunat;
}

void cmpdisface_(int& nface, int nelem, Cols<int> bface, Cols<int> fsufa, Vec1<int> lfasu, Vec1<int> map,
                 Cols<int> esuel) {
  if (nelem <= 0) return;
  int nkept = 0;
  for (int f = 1; f <= nface; ++f) {
    if (bface(4, f) == 0) {
      map[f] = 0;
      continue;
    }
    ++nkept;
    map[f] = nkept;
    if (nkept != f) {
      lfasu[nkept] = lfasu[f];
      for (int k = 1; k <= 4; ++k) bface(k, nkept) = bface(k, f);
      fsufa(4, nkept) = fsufa(4, f);
    }
  }
  const int nold = nface;
  nface = nold > 0 ? nkept : 0;
  for (int ie = 1; ie <= nelem; ++ie)
    for (int k = 1; k <= 4; ++k) {
      const int v = esuel(k, ie);
      if (v < 0) {
        if (-v > nold) bad_input("CMPDISFACE", "TRIANGLE OUT OF RANGE FOR TETRAHEDRON ", ie, -v);
        esuel(k, ie) = -map[-v];
      }
    }
}

void invoif_(int mhead, int mlink, int nface, Cols<const int> bface, Cols<int> fsufa, Vec1<int> head,
             Vec1<int> link, int& nopen) {
  nopen = 0;
  if (nface > INT_MAX / 3) bad_input("INVOIF", "TOO MANY TRIANGLES ", nface);
  if (nface > 0 && (long long)mlink < 3LL * nface) bad_input("INVOIF", "LINK ARRAY TOO SMALL ", mlink, 3LL * nface);
  for (int k = 1; k <= mhead; ++k) head[k] = 0;
  auto edge = [&](int code, int& f, int& k, int& p, int& q) {
    f = (code - 1) / 3 + 1;
    k = code - 3 * (f - 1);
    p = bface(kTriEdge[k - 1][0], f);
    q = bface(kTriEdge[k - 1][1], f);
  };
  for (int f = 1; f <= nface; ++f) {
    for (int k = 1; k <= 3; ++k) {
      const int p = bface(kTriEdge[k - 1][0], f), q = bface(kTriEdge[k - 1][1], f);
      if (p < 1 || q < 1) bad_input("INVOIF", "INVALID VERTEX NUMBER IN TRIANGLE ", f, std::min(p, q));
      const long long key = (long long)p + q;
      if (key > mhead) bad_input("INVOIF", "VERTEX NUMBER BEYOND THE HASH HEADS, TRIANGLE ", f, mhead);
      const int code = 3 * (f - 1) + k;
      link[code] = head[int(key)];
      head[int(key)] = code;
    }
  }
  for (int bucket = 1; bucket <= mhead; ++bucket) {
    for (int e = head[bucket]; e != 0; e = link[e]) {
      int f, k, p, q;
      edge(e, f, k, p, q);
      int pred = e, t = link[e];
      bool found = false;
      while (t != 0) {
        int g, kg, r, s;
        edge(t, g, kg, r, s);
        if ((r == p && s == q) || (r == q && s == p)) {
          link[pred] = link[t];
          fsufa(k, f) = g;
          fsufa(kg, g) = f;
          found = true;
          break;
        }
        pred = t;
        t = link[t];
      }
      if (!found) fsufa(k, f) = 0;
    }
  }
  for (int f = 1; f <= nface; ++f)
    for (int k = 1; k <= 3; ++k)
      if (fsufa(k, f) == 0) ++nopen;
}

int cmpfac_(Cols<const int> intmat, int k1, int ie1, int k2, int ie2) {
  int a, b, c, d, e, f;
  face_vertices(intmat, ie1, k1, a, b, c);
  face_vertices(intmat, ie2, k2, d, e, f);
  if (std::min({a, b, c}) != std::min({d, e, f})) return 0;
  return ((a == d || a == e || a == f) && (b == d || b == e || b == f) && (c == d || c == e || c == f)) ? 1 : 0;
}

int famin_(int kind, const int* rec) {
  if (kind == 1) return std::min({rec[1], rec[2], rec[3]});
  return rec[0];
}

void declink_(int code, Vec1<const int> link, Cols<const int> intmat) {
  for (int e = code; e != 0; e = link[e]) {
    const int ie = (e - 1) / 4 + 1, k = e - 4 * (ie - 1);
    int a, b, c;
    face_vertices(intmat, ie, k, a, b, c);
    kprint(" *** ie,ifa ", ie, k, " face ", a, b, c);
  }
}

void prtvinfo_(int ip, Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> bconi,
               Cols<const double> bconr) {
  const int ib = lpoib[ip];
  kprint(" POINT ", ip, " lpoib = ", ib);
  kprint("   COOR  ", coord(1, ip), coord(2, ip), coord(3, ip));
  if (ib <= 0) return;
  const int type = bconi(4, ib);
  kprint("   BCONI(4) ", type, "(0=end-point, 1=line, 2=surf pt, 3=inter. proc.)");
  kprint("   BCONI(5) ", bconi(5, ib), "(line or surf number)");
  if (type == 1) kprint("   TANGENT ", bconr(1, ib), bconr(2, ib), bconr(3, ib));
  if (type == 2) kprint("   NORMAL ", bconr(3, ib), bconr(4, ib), bconr(5, ib));
}

namespace {

// After invois_: a face left free whose vertices are those of a linked face belongs to a third
// tetrahedron on that face. The free faces are few (the boundary), so they are sorted and every
// linked face whose vertices all lie on free faces is looked up among them. Both scans run on
// `threads` threads (each on its own range of tetrahedra) when there are enough tetrahedra; the
// free faces keep the order of one scan and the face named is the first one of one scan.
// A face of a tetrahedron, its vertices in increasing order.
struct SortedFace {
  int a, b, c, tet;
  bool operator<(const SortedFace& o) const { return std::tie(a, b, c) < std::tie(o.a, o.b, o.c); }
};

SortedFace sorted_face(Cols<const int> intmat, int ie, int k) {
  int v[3];
  face_vertices(intmat, ie, k, v[0], v[1], v[2]);
  std::sort(v, v + 3);
  return SortedFace{v[0], v[1], v[2], ie};
}

void check_three_on_a_face(int npoin, int nelem, Cols<const int> intmat, Cols<const int> esuel,
                           const FileNumbering& num, int threads) {
  using Face = SortedFace;
  struct Scan {
    int nelem, parts;
    Cols<const int> intmat, esuel;
    std::vector<std::vector<Face>> open;  // the free faces of each range
    const std::vector<Face>* sorted = nullptr;
    const std::vector<char>* on_open = nullptr;
    std::vector<int> third;  // the first linked face of each range found free too: 4 (ie - 1) + k, or 0
  };
  threads = std::max(1, std::min(threads, nelem / kTetsPerThread));
  Scan scan{nelem, threads, intmat, esuel, std::vector<std::vector<Face>>(std::size_t(threads)), nullptr, nullptr,
            std::vector<int>(std::size_t(threads), 0)};
  const PlainBody collect = [](int first, int last, int, void* arg) {
    Scan& s = *static_cast<Scan*>(arg);
    for (int part = first; part <= last; ++part) {
      const LineRange tets = part_lines(s.nelem, part, s.parts);
      for (int ie = tets.first; ie <= tets.last; ++ie)
        for (int k = 1; k <= 4; ++k)
          if (s.esuel(k, ie) == 0) s.open[std::size_t(part - 1)].push_back(sorted_face(s.intmat, ie, k));
    }
  };
  const PlainBody look = [](int first, int last, int, void* arg) {
    Scan& s = *static_cast<Scan*>(arg);
    const std::vector<char>& on = *s.on_open;
    for (int part = first; part <= last; ++part) {
      const LineRange tets = part_lines(s.nelem, part, s.parts);
      for (int ie = tets.first; ie <= tets.last && s.third[std::size_t(part - 1)] == 0; ++ie)
        for (int k = 1; k <= 4; ++k) {
          if (s.esuel(k, ie) <= 0) continue;
          int a, b, c;
          face_vertices(s.intmat, ie, k, a, b, c);
          if (!on[std::size_t(a)] || !on[std::size_t(b)] || !on[std::size_t(c)]) continue;
          const Face f = sorted_face(s.intmat, ie, k);
          const auto it = std::lower_bound(s.sorted->begin(), s.sorted->end(), f);
          if (it == s.sorted->end() || f < *it) continue;
          s.third[std::size_t(part - 1)] = 4 * (ie - 1) + k;
          break;
        }
    }
  };
  auto run = [&](PlainBody body) {
    if (threads < 2 || !LaunchOnOwnPool(threads, threads, body, &scan)) body(1, threads, 0, &scan);
  };
  run(collect);
  std::vector<Face> open;
  for (auto& part : scan.open) {
    open.insert(open.end(), part.begin(), part.end());
    std::vector<Face>().swap(part);
  }
  if (open.empty()) return;
  std::sort(open.begin(), open.end());
  std::vector<char> on_open(std::size_t(npoin) + 1, 0);
  for (const Face& f : open) on_open[std::size_t(f.a)] = on_open[std::size_t(f.b)] = on_open[std::size_t(f.c)] = 1;
  scan.sorted = &open;
  scan.on_open = &on_open;
  run(look);
  for (const int code : scan.third) {
    if (code == 0) continue;
    const int ie = (code - 1) / 4 + 1, k = code - 4 * (ie - 1);
    const Face f = sorted_face(intmat, ie, k);
    const auto it = std::lower_bound(open.begin(), open.end(), f);
    int v[3] = {f.a, f.b, f.c};
    num.vertices(v, 3);
    kprintf("  ## ERROR: VARDO.A: FACE [%d %d %d] IS SHARED BY THREE TETRAHEDRA %d %d %d \n", v[0], v[1], v[2],
            num.tet(ie), num.tet(esuel(k, ie)), num.tet(it->tet));
    vardoa_invalidtopo_();
  }
}

}  // namespace

void link_fresh_mesh(int npoin, int nelem, int& nface, Cols<const int> intmat, Cols<int> esuel,
                     Cols<int> bface, Cols<int> fsufa, Vec1<int> lfasu, Vec1<int> lface, int verbosity,
                     LinkCounts& counts, const FileNumbering* file, int threads) {
  counts = LinkCounts{};
  if (npoin < 0 || npoin > INT_MAX / 3) bad_input("VARDO.A", "INVALID NUMBER OF VERTICES ", npoin);
  const int mhead = 3 * npoin;
  for (int ie = 1; ie <= nelem; ++ie)
    for (int k = 1; k <= 4; ++k)
      if (intmat(k, ie) < 1 || intmat(k, ie) > npoin)
        bad_input("VARDO.A", "INVALID VERTEX NUMBER IN TETRAHEDRON ", ie, intmat(k, ie));
  for (int f = 1; f <= nface; ++f)
    for (int k = 1; k <= 3; ++k)
      if (bface(k, f) < 1 || bface(k, f) > npoin)
        bad_input("VARDO.A", "INVALID VERTEX NUMBER IN TRIANGLE ", f, bface(k, f));
  // Both tables are left unset: invois_ and tetofa_ clear the heads they use and write every link
  // before they read it (the pages of the links are then first touched by the linking's threads).
  const std::size_t nhead = std::size_t(std::max(mhead, 1));
  const std::size_t nlink = std::max<std::size_t>({std::size_t(4) * std::size_t(std::max(nelem, 0)),
                                                   std::size_t(std::max(nface, 0)), 1});
  const std::unique_ptr<int[]> head(new int[nhead]), link(new int[nlink]);
  const int mlink = int(std::min<std::size_t>(nlink, INT_MAX));
  if (threads < 2 || nelem < 2 * kTetsPerThread ||
      !invois_on_threads(mhead, nelem, mlink, intmat, esuel, Vec1<int>(head.get()), Vec1<int>(link.get()),
                         counts.nfree, std::min(threads, nelem / kTetsPerThread)))
    invois_(mhead, nelem, mlink, intmat, esuel, Vec1<int>(head.get()), Vec1<int>(link.get()), counts.nfree);
  check_three_on_a_face(npoin, nelem, intmat, Cols<const int>(esuel.data(), 4),
                        file != nullptr ? *file : FileNumbering{}, threads);
  tetofa_(mhead, nelem, nface, mlink, intmat, esuel, bface, fsufa, Vec1<int>(head.get()), Vec1<int>(link.get()),
          counts.nmiss, counts.nreor, counts.nint, counts.nunat, file, threads);
  if (counts.nmiss > 0) {
    kprintf("  ## ERROR: VARDO.A: %d BOUNDARY FACES ARE MISSING \n", counts.nmiss);
    kprintf("  CHECK YOUR MESH \n");
    vardoa_invalidtopo_();
  }
  if (counts.nint > 0) kprintf("  %10d internal faces found \n", counts.nint);
  if (counts.nunat > 0) {
    kprintf("  %d boundary faces discarded (not attached to volume element) \n", counts.nunat);
    cmpdisface_(nface, nelem, bface, fsufa, lfasu, lface, esuel);
  }
  if (verbosity >= 4) kprintf("  %d/%d boundary faces were reoriented\n", counts.nreor, nface);
}
