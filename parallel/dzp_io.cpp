#include "parallel/dzp_io.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "meshio/am_inout.hpp"
#include "meshio/am_inout_impl.hpp"
#include "meshio/run_files.hpp"
#include "support/am_chrono.hpp"
#include "support/kprint.hpp"
#include "support/tpool.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_lines.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_ownfiles.hpp"
#include "support/vardoa_qsort.hpp"
#include "support/vardoa_renum.hpp"

using inout::GmfFile;

namespace {

// The face of a tetrahedron opposite vertex k, oriented out of the tetrahedron.
constexpr int tet2f1[4] = {3, 1, 2, 1};
constexpr int tet2f3[4] = {4, 4, 4, 3};
constexpr int tet2f2[4] = {2, 3, 1, 2};

std::string cannot_create_line(const std::string& name) { return "  ## ERROR: CANNOT CREATE FILE " + name + " \n"; }

// A line of the standard output, after what the standard error holds.
void print_failure(const std::string& line) {
  std::fflush(stderr);
  kprintf("%s", line.c_str());
}

void cannot_create(const std::string& name) { print_failure(cannot_create_line(name)); }

// The tetrahedra on each side of every boundary triangle (0 for none): slots 2f and 2f + 1.
std::vector<int> triangle_sides(int nelem, int nface, Cols<const int> intmat, Cols<const int> esuel) {
  std::vector<int> side(2 * std::size_t(std::max(nface, 0) + 1), 0);
  for (int t = 1; t <= nelem; ++t) {
    if (intmat(1, t) < 1) continue;
    for (int k = 1; k <= 4; ++k) {
      const int e = esuel(k, t);
      if (e >= 0 || -e > nface) continue;
      const std::size_t f = std::size_t(-e);
      if (side[2 * f] == 0) side[2 * f] = t;
      else side[2 * f + 1] = t;
    }
  }
  return side;
}

// The (piece, tetrahedron) pairs of the live tetrahedra in increasing order: by piece, then by
// tetrahedron. A counting pass over the pieces while their numbers span a range of at most a few
// times the tetrahedra, a sort otherwise.
std::vector<std::pair<int, int>> piece_order(int nelem, Cols<const int> intmat, Vec1<const int> coltet) {
  std::vector<std::pair<int, int>> pairs;
  pairs.reserve(std::size_t(std::max(nelem, 0)));
  int lo = INT_MAX, hi = INT_MIN;
  for (int t = 1; t <= nelem; ++t)
    if (intmat(1, t) >= 1) {
      lo = std::min(lo, coltet[t]);
      hi = std::max(hi, coltet[t]);
    }
  if (lo > hi) return pairs;
  const std::int64_t span = std::int64_t(hi) - lo + 1;
  if (span > 4 * std::int64_t(nelem) + 1024) {
    for (int t = 1; t <= nelem; ++t)
      if (intmat(1, t) >= 1) pairs.emplace_back(coltet[t], t);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
  }
  std::vector<std::int64_t> start(std::size_t(span) + 1, 0);
  for (int t = 1; t <= nelem; ++t)
    if (intmat(1, t) >= 1) ++start[std::size_t(coltet[t] - lo) + 1];
  for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  pairs.resize(std::size_t(start.back()));
  for (int t = 1; t <= nelem; ++t)
    if (intmat(1, t) >= 1) pairs[std::size_t(start[std::size_t(coltet[t] - lo)]++)] = {coltet[t], t};
  return pairs;
}

}  // namespace

std::string dzp_meshname(std::string_view base, int d) {
  char tail[32];
  std::snprintf(tail, sizeof tail, ".%d.meshb", d);
  return std::string(base) + tail;
}

std::string dzp_solname(std::string_view base, int d) {
  char tail[32];
  std::snprintf(tail, sizeof tail, ".%d.solb", d);
  return std::string(base) + tail;
}

namespace {

// One piece of a split write: its tetrahedra (entries r0 .. r1 - 1 of the piece order) and the
// counts of the counting pass.
struct SplitPiece {
  int d = 0;
  std::size_t r0 = 0, r1 = 0;
  int nv = 0, ntri = 0, nitf = 0;
  int gids = 0;            // the id counter once the piece's ids were given
  std::vector<int> fresh;  // the vertices without id on its faces between pieces, in order of first use
  bool meshOk = false, solOk = false;
  // Why a file of the piece failed, printed once the piece's group is done (the mesh file's only
  // when both failed, as a writer that stops at the first failure would print it).
  std::string meshFail, solFail, meshErr;
};

// The marks, local numbers and keyword buffers of one thread counting and writing pieces.
struct PieceScratch {
  std::vector<int> mark, local, idmark;
  std::vector<double> xyz;
  std::vector<int> vref, ints;
  std::vector<int> lines, required, corners;  // the piece's feature lines (their rows), required
                                              // vertices and corners
  int stamp = 0;
};

// The inputs every piece writer reads.
struct SplitInput {
  std::string_view base;
  int ver = 0, itfref = 0, npoin = 0, nface = 0;
  Cols<const double> coord, met;
  Vec1<const int> colpoi, coltet, lfasu;
  Cols<const int> intmat, esuel, bface;
  const std::vector<std::pair<int, int>>* pairs = nullptr;
  const std::vector<int>* side = nullptr;
  const int* tetref = nullptr;
  // The feature lines and required vertices, when there are any: the row of a line by the key of
  // its vertex pair, and a flag per vertex (from 1).
  const PieceFeatures* features = nullptr;
  const std::unordered_map<std::uint64_t, int>* lineOf = nullptr;
  const std::vector<char>* required = nullptr;
  const std::vector<std::array<double, 3>>* corners = nullptr;  // sorted positions
  // Whether a triangle between tetrahedra of two pieces is held as a face between them.
  bool hold = false;
};

// Whether position x is one of the sorted `at`.
bool at_position(const std::vector<std::array<double, 3>>& at, const std::array<double, 3>& x) {
  return std::binary_search(at.begin(), at.end(), x);
}

std::uint64_t pair_key(int a, int b) {
  const std::uint64_t lo = std::uint32_t(std::min(a, b)), hi = std::uint32_t(std::max(a, b));
  return lo << 32 | hi;
}

// Whether tetrahedron t of piece d writes boundary triangle f: a triangle between two tetrahedra
// of one piece is written from the lower-numbered one only.
bool writes_triangle(const std::vector<int>& side, Vec1<const int> coltet, int t, int f, int d) {
  const int a = side[2 * std::size_t(f)], b = side[2 * std::size_t(f) + 1];
  const int other = a == t ? b : a;
  return other == 0 || coltet[other] != d || t < other;
}

// Whether boundary triangle f, seen from tetrahedron t of piece d, lies between d and another piece.
bool between_pieces(const std::vector<int>& side, Vec1<const int> coltet, int t, int f, int d) {
  const int a = side[2 * std::size_t(f)], b = side[2 * std::size_t(f) + 1];
  const int other = a == t ? b : a;
  return other != 0 && coltet[other] != d;
}

void ensure_marks(const SplitInput& in, PieceScratch& s) {
  if (!s.mark.empty()) return;
  s.mark.assign(std::size_t(in.npoin) + 1, 0);
  s.local.assign(std::size_t(in.npoin) + 1, 0);
  s.idmark.assign(std::size_t(in.npoin) + 1, 0);
}

// Counting pass of one piece: its vertices, triangles and faces between pieces, and the vertices
// of those faces that have no id yet, each once in order of first use (the ids are given from
// them afterwards, piece after piece).
void count_piece(const SplitInput& in, SplitPiece& p, PieceScratch& s) {
  ensure_marks(in, s);
  const std::vector<std::pair<int, int>>& pairs = *in.pairs;
  const std::vector<int>& side = *in.side;
  const int m1 = ++s.stamp;
  p.fresh.clear();
  auto candidate = [&](int v) {
    if (in.colpoi[v] != 0 || s.idmark[std::size_t(v)] == m1) return;
    s.idmark[std::size_t(v)] = m1;
    p.fresh.push_back(v);
  };
  for (std::size_t r = p.r0; r < p.r1; ++r) {
    const int t = pairs[r].second;
    for (int k = 1; k <= 4; ++k) {
      const int v = in.intmat(k, t);
      if (s.mark[std::size_t(v)] != m1) {
        s.mark[std::size_t(v)] = m1;
        ++p.nv;
      }
    }
    for (int k = 1; k <= 4; ++k) {
      const int e = in.esuel(k, t);
      if (e < 0 && -e <= in.nface) {
        if (!writes_triangle(side, in.coltet, t, -e, p.d)) continue;
        ++p.ntri;
        if (in.hold && between_pieces(side, in.coltet, t, -e, p.d)) ++p.nitf;
        const int a = side[2 * std::size_t(-e)], b = side[2 * std::size_t(-e) + 1];
        if (a != 0 && b != 0 && in.coltet[a] != in.coltet[b])
          for (int j = 1; j <= 3; ++j) candidate(in.bface(j, -e));
      } else if (e > 0 && in.coltet[e] != p.d) {
        ++p.ntri;
        ++p.nitf;
        for (int j = 1; j <= 4; ++j)
          if (j != k) candidate(in.intmat(j, t));
      }
    }
  }
}

// Writes the mesh file of one counted piece into a staged file (the caller's scope names it).
bool write_piece_mesh(const SplitInput& in, SplitPiece& p, PieceScratch& s) {
  const std::vector<std::pair<int, int>>& pairs = *in.pairs;
  const int d = p.d, nv = p.nv, ntri = p.ntri;
  ensure_marks(in, s);
  const std::string mname = dzp_meshname(in.base, d);
  GmfFile f;
  if (!f.open_write(mname, in.ver, 3)) {
    p.meshFail = cannot_create_line(mname);
    return false;
  }
  // Local numbers in the order of first use; each keyword is gathered in a buffer and written at
  // once.
  const int m2 = ++s.stamp;
  int written = 0;
  s.xyz.resize(3 * std::size_t(nv));
  s.vref.resize(std::size_t(nv));
  s.lines.clear();
  s.required.clear();
  s.corners.clear();
  for (std::size_t r = p.r0; r < p.r1; ++r) {
    const int t = pairs[r].second;
    for (int k = 1; k <= 4; ++k) {
      const int v = in.intmat(k, t);
      if (s.mark[std::size_t(v)] == m2) continue;
      s.mark[std::size_t(v)] = m2;
      s.local[std::size_t(v)] = ++written;
      if (in.required != nullptr && (*in.required)[std::size_t(v)]) s.required.push_back(written);
      if (in.corners != nullptr && at_position(*in.corners, {in.coord(1, v), in.coord(2, v), in.coord(3, v)}))
        s.corners.push_back(written);
      if (written <= nv) {
        for (int j = 0; j < 3; ++j) s.xyz[3 * std::size_t(written - 1) + std::size_t(j)] = in.coord(j + 1, v);
        s.vref[std::size_t(written - 1)] = in.colpoi[v];
      }
    }
  }
  if (written != nv) {
    p.meshErr = "   ################ ERROR ################### \n   NBRVER COUNTED " + std::to_string(nv) +
                " NBRVER WRITTEN " + std::to_string(written) + " \n";
    return false;
  }
  const auto lp = [&s](int v) { return s.local[std::size_t(v)]; };
  GmfSetKwd(f.h(), GmfVertices, nv);
  if (nv > 0)
    GmfSetBlock(f.h(), GmfVertices, 1, nv, 0, nullptr, nullptr, GmfDoubleVec, 3, &s.xyz[0],
                &s.xyz[3 * std::size_t(nv - 1)], GmfInt, &s.vref[0], &s.vref[std::size_t(nv - 1)]);
  std::vector<int>& ints = s.ints;
  ints.clear();
  ints.reserve(4 * std::size_t(ntri));
  for (std::size_t r = p.r0; r < p.r1; ++r) {
    const int t = pairs[r].second;
    for (int k = 1; k <= 4; ++k) {
      const int e = in.esuel(k, t);
      if (e < 0 && -e <= in.nface) {
        if (!writes_triangle(*in.side, in.coltet, t, -e, d)) continue;
        if (in.hold && between_pieces(*in.side, in.coltet, t, -e, d)) {
          ints.insert(ints.end(), {lp(in.intmat(tet2f1[k - 1], t)), lp(in.intmat(tet2f3[k - 1], t)),
                                   lp(in.intmat(tet2f2[k - 1], t)), in.itfref});
          continue;
        }
        ints.insert(ints.end(), {lp(in.bface(1, -e)), lp(in.bface(2, -e)), lp(in.bface(3, -e)), in.lfasu[-e]});
        if (in.lineOf != nullptr)
          for (int j = 1; j <= 3; ++j) {
            const auto it = in.lineOf->find(pair_key(in.bface(j, -e), in.bface(j % 3 + 1, -e)));
            if (it != in.lineOf->end()) s.lines.push_back(it->second);
          }
      } else if (e > 0 && in.coltet[e] != d) {
        ints.insert(ints.end(), {lp(in.intmat(tet2f1[k - 1], t)), lp(in.intmat(tet2f3[k - 1], t)),
                                 lp(in.intmat(tet2f2[k - 1], t)), in.itfref});
      }
    }
  }
  GmfSetKwd(f.h(), GmfTriangles, ntri);
  if (ntri > 0)
    GmfSetBlock(f.h(), GmfTriangles, 1, ntri, 0, nullptr, nullptr, GmfIntVec, 4, &ints[0],
                &ints[4 * std::size_t(ntri - 1)]);
  const std::int64_t ntet = std::int64_t(p.r1 - p.r0);
  ints.resize(5 * std::size_t(ntet));
  for (std::size_t r = p.r0; r < p.r1; ++r) {
    const int t = pairs[r].second;
    int* line = &ints[5 * (r - p.r0)];
    for (int k = 1; k <= 4; ++k) line[k - 1] = lp(in.intmat(k, t));
    line[4] = in.tetref ? in.tetref[t - 1] : d;
  }
  GmfSetKwd(f.h(), GmfTetrahedra, ntet);
  GmfSetBlock(f.h(), GmfTetrahedra, 1, ntet, 0, nullptr, nullptr, GmfIntVec, 5, &ints[0],
              &ints[5 * std::size_t(ntet - 1)]);
  // A line two of the piece's triangles share is listed once.
  std::sort(s.lines.begin(), s.lines.end());
  s.lines.erase(std::unique(s.lines.begin(), s.lines.end()), s.lines.end());
  if (!s.lines.empty()) {
    GmfSetKwd(f.h(), GmfEdges, std::int64_t(s.lines.size()));
    for (const int row : s.lines) {
      const std::array<int, 3>& l = in.features->lines[std::size_t(row)];
      GmfSetLin(f.h(), GmfEdges, lp(l[0]), lp(l[1]), l[2]);
    }
  }
  if (!s.required.empty()) {
    GmfSetKwd(f.h(), GmfRequiredVertices, std::int64_t(s.required.size()));
    for (const int v : s.required) GmfSetLin(f.h(), GmfRequiredVertices, v);
  }
  if (!s.corners.empty()) {
    GmfSetKwd(f.h(), GmfCorners, std::int64_t(s.corners.size()));
    for (const int v : s.corners) GmfSetLin(f.h(), GmfCorners, v);
  }
  return f.finish();
}

// Writes the metric file of one counted piece, its lines in the order of the mesh file's vertices.
bool write_piece_sol(const SplitInput& in, SplitPiece& p, PieceScratch& s) {
  const std::vector<std::pair<int, int>>& pairs = *in.pairs;
  const int nv = p.nv;
  ensure_marks(in, s);
  const std::string sname = dzp_solname(in.base, p.d);
  GmfFile sol;
  if (!sol.open_write(sname, in.ver, 3)) {
    p.solFail = cannot_create_line(sname);
    return false;
  }
  const int types[1] = {GmfSymMat};
  GmfSetKwd(sol.h(), GmfSolAtVertices, nv, 1, types);
  const int m3 = ++s.stamp;
  s.xyz.resize(6 * std::size_t(nv));
  int nm = 0;
  for (std::size_t r = p.r0; r < p.r1 && nm < nv; ++r) {
    const int t = pairs[r].second;
    for (int k = 1; k <= 4 && nm < nv; ++k) {
      const int v = in.intmat(k, t);
      if (s.mark[std::size_t(v)] == m3) continue;
      s.mark[std::size_t(v)] = m3;
      inout::kernel_to_file(in.met.col(v), &s.xyz[6 * std::size_t(nm++)]);
    }
  }
  if (nv > 0)
    GmfSetBlock(sol.h(), GmfSolAtVertices, 1, nv, 0, nullptr, nullptr, GmfDoubleVec, 6, &s.xyz[0],
                &s.xyz[6 * std::size_t(nv - 1)]);
  return sol.finish();
}

// Jobs of one group of pieces, taken in turn by the threads: job 2i + 0 is the mesh file of the
// i-th largest piece, 2i + 1 its metric file (or, counting, job i the i-th largest piece).
struct PieceJobs {
  const SplitInput* in;
  std::vector<SplitPiece>* pieces;
  std::vector<std::size_t> order;  // pieces of the group, largest first
  std::vector<PieceScratch>* scratch;
  bool counting = false;
  std::atomic<std::size_t> next{0};
};

void piece_jobs_p(int, int, int thread, void* arg) {
  PieceJobs& b = *static_cast<PieceJobs*>(arg);
  PieceScratch& s = (*b.scratch)[std::size_t(thread)];
  const std::size_t n = b.counting ? b.order.size() : 2 * b.order.size();
  for (std::size_t j = b.next++; j < n; j = b.next++) {
    if (b.counting) {
      count_piece(*b.in, (*b.pieces)[b.order[j]], s);
      continue;
    }
    // Mesh files first, largest first: the metric files, a third as long, fill in the ends.
    const bool mesh = j < b.order.size();
    SplitPiece& p = (*b.pieces)[b.order[mesh ? j : j - b.order.size()]];
    if (mesh) p.meshOk = write_piece_mesh(*b.in, p, s);
    else p.solOk = write_piece_sol(*b.in, p, s);
  }
}

// Runs the jobs on the pool's threads, or on this one without a pool.
void run_piece_jobs(ParallelContext* pool, int nthreads, PieceJobs& jobs) {
  std::sort(jobs.order.begin(), jobs.order.end(), [&](std::size_t a, std::size_t b) {
    const SplitPiece &p = (*jobs.pieces)[a], &q = (*jobs.pieces)[b];
    return p.r1 - p.r0 != q.r1 - q.r0 ? p.r1 - p.r0 > q.r1 - q.r0 : a < b;
  });
  jobs.next = 0;
  bool launched = false;
  if (pool != nullptr && jobs.order.size() > 1) {
    const int type = NewType(pool, nthreads);
    launched = type != 0 && LaunchParallel(pool, type, 0, piece_jobs_p, &jobs) >= 0;
    FreeType(pool, type);
  }
  if (!launched) {
    jobs.next = 0;
    piece_jobs_p(1, 1, 0, &jobs);
  }
}

// Pieces staged at once: two files each, well within the table of staged outputs.
constexpr std::size_t kPiecesPerBatch = 16;
// Fewest tetrahedra a thread counts and writes: below that starting the threads costs more.
constexpr int kSplitTetsPerThread = 20000;

}  // namespace

HeldFaces::Key HeldFaces::key(int a, int b, int c) {
  Key k{a, b, c};
  std::sort(k.begin(), k.end());
  return k;
}

int HeldFaces::find(int a, int b, int c) const {
  const auto it = refs.find(key(a, b, c));
  return it == refs.end() ? 0 : it->second;
}

std::vector<std::array<double, 3>> dzp_recordcorners(const msh& m) {
  std::vector<std::array<double, 3>> out;
  if (m.self == nullptr || m.bconi == nullptr || m.coord == nullptr) return out;
  const Cols<const int> bconi(m.bconi, 6);
  const Cols<const double> x(m.coord, 3);
  for (int r = 1; r <= m.nbpoi; ++r) {
    const int v = bconi(1, r);
    if ((bconi(4, r) == 0 || bconi(4, r) == -2) && v >= 1 && v <= m.npoin) out.push_back({x(1, v), x(2, v), x(3, v)});
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

PieceFeatures dzp_recordfeatures(const msh& m, int realBelow, int unnamed) {
  PieceFeatures out;
  if (m.self == nullptr) return out;
  if (m.bconi != nullptr) {
    const Cols<const int> bconi(m.bconi, 6);
    for (int r = 1; r <= m.nbpoi; ++r)
      if ((bconi(4, r) == -1 || bconi(4, r) == -2) && bconi(1, r) >= 1) out.required.push_back(bconi(1, r));
  }
  int nedge = 0;
  int* edges = vardoa_efrHash3Table(m.efr, nedge);
  if (edges == nullptr || m.nface <= 0 || m.bface == nullptr) {
    std::free(edges);
    return out;
  }
  // The feature edges with a reference, then the references of the live triangles at each: an
  // edge between two references of the user's surfaces is one the triangles give back.
  struct Sides {
    int row = 0, ref = 0, real = 0;
    bool mixed = false;
  };
  std::unordered_map<std::uint64_t, Sides> sides;
  sides.reserve(std::size_t(nedge));
  for (int k = 0; k < nedge; ++k) {
    const int* e = edges + 3 * std::size_t(k);
    if (e[0] < 1 || e[1] < 1 || e[0] > m.npoin || e[1] > m.npoin || e[0] == e[1] || (e[2] == 0 && unnamed == 0))
      continue;
    sides[pair_key(e[0], e[1])].row = k;
  }
  const Cols<const int> bface(m.bface, 4);
  const Vec1<const int> lfasu(m.lfasu);
  for (int f = 1; f <= m.nface && !sides.empty(); ++f) {
    if (bface(1, f) < 1 || lfasu[f] >= realBelow) continue;
    for (int j = 1; j <= 3; ++j) {
      const auto it = sides.find(pair_key(bface(j, f), bface(j % 3 + 1, f)));
      if (it == sides.end()) continue;
      Sides& x = it->second;
      if (x.real > 0 && x.ref != lfasu[f]) x.mixed = true;
      x.ref = lfasu[f];
      ++x.real;
    }
  }
  std::vector<int> rows;
  for (const auto& [key, x] : sides)
    if (x.real > 0 && !x.mixed) rows.push_back(x.row);
  std::sort(rows.begin(), rows.end());
  for (const int k : rows) {
    const int* e = edges + 3 * std::size_t(k);
    out.lines.push_back({e[0], e[1], e[2] != 0 ? e[2] : unnamed});
  }
  std::free(edges);
  return out;
}

bool gmfwrtmshsplit_(int verbose, msh*, std::string_view base, int& gidcount, int itfref, int, int npoin, int nelem,
                     int nface, Cols<const double> coord, Vec1<const int>, Vec1<int> colpoi, Cols<const double> met,
                     Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> coltet, Cols<const int> bface,
                     Cols<const int>, Vec1<const int> lfasu, int& stamp, Vec1<int> pmark, Vec1<int>, int,
                     Cols<const int>, Cols<const double>, const int* tetref, int threads,
                     const PieceFeatures* features, HeldFaces* held) {
  const int ver = GetFilVer(npoin, nelem, nface);
  const std::vector<std::pair<int, int>> pairs = piece_order(nelem, intmat, coltet);
  const std::vector<int> side = triangle_sides(nelem, nface, intmat, esuel);
  for (int v = 1; v <= npoin; ++v) pmark[v] = 0;

  std::vector<SplitPiece> pieces;
  for (std::size_t r0 = 0; r0 < pairs.size();) {
    SplitPiece p;
    p.d = pairs[r0].first;
    p.r0 = r0;
    std::size_t r1 = r0;
    while (r1 < pairs.size() && pairs[r1].first == p.d) ++r1;
    p.r1 = r1;
    pieces.push_back(std::move(p));
    r0 = r1;
    stamp += 3;  // the marks of the piece's counting, vertex and metric passes
  }

  SplitInput in;
  in.base = base;
  in.ver = ver;
  in.itfref = itfref;
  in.npoin = npoin;
  in.nface = nface;
  in.coord = coord;
  in.met = met;
  in.colpoi = Vec1<const int>(colpoi.data());
  in.coltet = coltet;
  in.lfasu = lfasu;
  in.intmat = intmat;
  in.esuel = esuel;
  in.bface = bface;
  in.pairs = &pairs;
  in.side = &side;
  in.tetref = tetref;
  in.hold = held != nullptr;
  std::unordered_map<std::uint64_t, int> lineOf;
  std::vector<char> required;
  if (features != nullptr && !features->lines.empty()) {
    lineOf.reserve(features->lines.size());
    for (std::size_t r = 0; r < features->lines.size(); ++r) {
      const std::array<int, 3>& l = features->lines[r];
      if (l[0] >= 1 && l[0] <= npoin && l[1] >= 1 && l[1] <= npoin && l[0] != l[1])
        lineOf.emplace(pair_key(l[0], l[1]), int(r));
    }
    in.features = features;
    in.lineOf = &lineOf;
  }
  if (features != nullptr && !features->required.empty()) {
    required.assign(std::size_t(npoin) + 1, 0);
    for (const int v : features->required)
      if (v >= 1 && v <= npoin) required[std::size_t(v)] = 1;
    in.required = &required;
  }
  if (features != nullptr && !features->corners.empty()) in.corners = &features->corners;

  // The pieces are counted and their pairs written by the pool's threads (or this one), each
  // thread taking the next job, the largest pieces first.
  const int nthreads = int(std::min<std::int64_t>(
      {std::int64_t(std::max(threads, 1)), std::int64_t(std::max<std::size_t>(pieces.size(), 1)),
       std::max<std::int64_t>(nelem / kSplitTetsPerThread, 1)}));
  ParallelContext* pool = nthreads > 1 ? InitParallel(nthreads) : nullptr;
  PoolStopper stop{pool};
  std::vector<PieceScratch> scratch(std::size_t(pool != nullptr ? nthreads : 1));
  {
    PieceJobs counting{&in, &pieces, {}, &scratch, true};
    for (std::size_t i = 0; i < pieces.size(); ++i) counting.order.push_back(i);
    run_piece_jobs(pool, nthreads, counting);
  }
  // The new ids, piece after piece in increasing piece number, each vertex in its order of first
  // use, whatever thread counted or writes the piece.
  for (SplitPiece& p : pieces) {
    for (int v : p.fresh)
      if (colpoi[v] == 0) colpoi[v] = ++gidcount;
    p.gids = gidcount;
    std::vector<int>().swap(p.fresh);
  }
  if (held != nullptr)
    for (int f = 1; f <= nface; ++f) {
      const int a = side[2 * std::size_t(f)], b = side[2 * std::size_t(f) + 1];
      if (a == 0 || b == 0 || coltet[a] == coltet[b]) continue;
      held->refs[HeldFaces::key(colpoi[bface(1, f)], colpoi[bface(2, f)], colpoi[bface(3, f)])] = lfasu[f];
      if (lineOf.empty()) continue;
      for (int j = 1; j <= 3; ++j) {
        const int u = bface(j, f), w = bface(j % 3 + 1, f);
        const auto it = lineOf.find(pair_key(u, w));
        if (it == lineOf.end()) continue;
        held->lines[{std::min(colpoi[u], colpoi[w]), std::max(colpoi[u], colpoi[w])}] =
            features->lines[std::size_t(it->second)][2];
      }
    }

  // The pairs, group after group, each staged: a group appears whole under its names or not at
  // all (a file of a name left by an earlier run is replaced, not kept as a debug dump would be);
  // a failed group stops the write.
  for (std::size_t first = 0; first < pieces.size(); first += kPiecesPerBatch) {
    const std::size_t count = std::min(kPiecesPerBatch, pieces.size() - first);
    StagedOutputs staged;
    PieceJobs jobs{&in, &pieces, {}, &scratch, false};
    for (std::size_t i = first; i < first + count; ++i) jobs.order.push_back(i);
    run_piece_jobs(pool, nthreads, jobs);
    bool ok = true;
    for (std::size_t i = first; i < first + count; ++i) {
      SplitPiece& p = pieces[i];
      if (!p.meshErr.empty()) {
        std::fputs(p.meshErr.c_str(), stderr);
      } else if (!p.meshFail.empty()) {
        print_failure(p.meshFail);
      } else if (!p.solFail.empty() && p.meshOk) {
        print_failure(p.solFail);
      }
      ok = ok && p.meshOk && p.solOk;
    }
    if (!ok) return false;
    if (!staged.commit()) return false;
    if (verbose == 1)
      for (std::size_t i = first; i < first + count; ++i) {
        const SplitPiece& p = pieces[i];
        std::fprintf(stderr,
                     "  domain %4d  %12d vertices %12d  triangles %12d tetrahedra %12d interfaces  %12d global id.\n",
                     p.d, p.nv, p.ntri, int(p.r1 - p.r0), p.nitf, p.gids);
      }
  }
  return true;
}

bool gmfwrtmshsplithyb_(int verbose, msh* mesh, std::string_view base, int& gidcount, int itfref, int ndim, int npoin,
                        int nelem, int nface, Cols<const double> coord, Vec1<const int> lpoib, Vec1<int> colpoi,
                        Cols<const double> met, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> coltet,
                        Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int, const int*, int,
                        const int*, int, const int*, int, const int*, int& stamp, Vec1<int> pmark, Vec1<int> lpoin,
                        int nbpoi, Cols<const int> bconi, Cols<const double> bconr) {
  return gmfwrtmshsplit_(verbose, mesh, base, gidcount, itfref, ndim, npoin, nelem, nface, coord, lpoib, colpoi, met,
                         intmat, esuel, coltet, bface, fsufa, lfasu, stamp, pmark, lpoin, nbpoi, bconi, bconr);
}

bool gmfresetdom_(std::string_view base, int d) {
  StagedOutputs staged;
  for (const std::string& name : {dzp_meshname(base, d), dzp_solname(base, d)}) {
    GmfFile f;
    if (!f.open_write(name, 3, 3)) {
      cannot_create(name);
      return false;
    }
    if (!f.finish()) return false;
  }
  return staged.commit();
}

// ---- interface-face table ---------------------------------------------------------------------

ItfFaces::ItfFaces(int expected) {
  int b = 1024;
  while (b < expected && b < (1 << 23)) b *= 2;
  mask = b - 1;
  heads.assign(std::size_t(b), 0);
}

namespace {
bool same_face(const ItfFaces::Rec& r, int a, int b, int c) {
  return (r.a == a || r.a == b || r.a == c) && (r.b == a || r.b == b || r.b == c) &&
         (r.c == a || r.c == b || r.c == c) && (a == r.a || a == r.b || a == r.c) &&
         (b == r.a || b == r.b || b == r.c) && (c == r.a || c == r.b || c == r.c);
}
}  // namespace

int find_itf(const ItfFaces& t, int a, int b, int c) {
  for (int i = t.heads[std::size_t(unsigned(a + b + c) & unsigned(t.mask))]; i != 0; i = t.recs[std::size_t(i)].next)
    if (same_face(t.recs[std::size_t(i)], a, b, c)) return i;
  return 0;
}

int add_itf(ItfFaces& t, int a, int b, int c) {
  const int found = find_itf(t, a, b, c);
  if (found != 0) {
    t.recs[std::size_t(found)].matched = 1;
    return found;
  }
  int& head = t.heads[std::size_t(unsigned(a + b + c) & unsigned(t.mask))];
  t.recs.push_back({a, b, c, 0, head});
  head = t.count();
  return head;
}

// ---- gather -----------------------------------------------------------------------------------

namespace {

struct Piece {
  std::string mesh, sol;
  int nv = 0, nt = 0, nf = 0;
  std::vector<int> node;    // per vertex: node of its id, 0 without id
  std::vector<int> merged;  // per vertex: merged vertex number
  std::vector<char> dup;    // per vertex: 1 when an earlier piece wrote it, or when it is left out
  // A piece taken in part: what the gather takes of it (per tetrahedron, triangle and vertex, from
  // 1; all when empty) and the number of tetrahedra taken.
  const PiecePart* part = nullptr;
  std::vector<char> tetIn, triIn, vIn;
  int ntIn = 0;
  std::vector<std::array<int, 3>> open;  // a part taken: its faces towards the tetrahedra left out
  bool takes_tet(int t) const { return tetIn.empty() || tetIn[std::size_t(t)]; }
  bool takes_tri(int f) const { return f >= int(triIn.size()) || triIn[std::size_t(f)]; }  // (the cut's faces after)
  bool takes_vertex(int v) const { return vIn.empty() || vIn[std::size_t(v)]; }
};

struct GatherFail {
  std::string line;
  std::string file;  // the file at fault
};

[[noreturn]] void fail(const char* fmt, const std::string& name) {
  char buf[2300];
  std::snprintf(buf, sizeof buf, fmt, name.c_str());
  throw GatherFail{buf, name};
}

// Opens a piece for reading; a missing or unreadable file is an error naming it.
void open_piece(GmfFile& f, const std::string& name) {
  if (!f.open_read(name)) fail("  ## ERROR: GMFWRTMSHGATHER: PIECE FILE %s NOT FOUND OR NOT READABLE \n", name);
  if (f.ver() < 1 || f.ver() > 4 || f.dim() != 3)
    fail("  ## ERROR: GMFWRTMSHGATHER: WRONG MESH FORMAT VERSION OR DIMENSION IN %s \n", name);
}

// A piece's vertices at once: 3 coordinates and the reference of each.
void read_vertices(GmfFile& f, const Piece& p, std::vector<double>& xyz, std::vector<int>& ref) {
  xyz.resize(3 * std::size_t(p.nv));
  ref.resize(std::size_t(p.nv));
  if (p.nv > 0 && GmfGetBlock(f.h(), GmfVertices, 1, p.nv, 0, nullptr, nullptr, GmfDoubleVec, 3, &xyz[0],
                              &xyz[3 * std::size_t(p.nv - 1)], GmfInt, &ref[0], &ref[std::size_t(p.nv - 1)]) != 1)
    fail("  ## ERROR: GMFWRTMSHGATHER: CANNOT READ THE VERTICES OF %s \n", p.mesh);
}

// The n lines of `width` integers (vertices, then the reference) of an element keyword at once.
void read_elements(GmfFile& f, const Piece& p, int code, int n, int width, std::vector<int>& out, const char* what) {
  out.resize(std::size_t(n) * std::size_t(width));
  if (n > 0 && GmfGetBlock(f.h(), code, 1, n, 0, nullptr, nullptr, GmfIntVec, width, &out[0],
                           &out[std::size_t(width) * std::size_t(n - 1)]) != 1)
    fail(what, p.mesh);
}

struct IdsTable {
  Hash2Table* t = nullptr;
  ~IdsTable() { vardoa_freeHash2Table(t); }
};

// One gather: the reading pass (ids to nodes, interface faces matched across pieces, the merged
// numbering), then the pieces walked again keyword by keyword in list order for a writer.
class Merge {
 public:
  std::vector<Piece> pieces;
  std::int64_t nvm = 0, nfm = 0, ntm = 0, nbelow = 0;

  Merge(std::string_view base, int n, const int* list, int itfref, const HeldFaces* held = nullptr,
        const PieceParts* parts = nullptr)
      : itfref_(itfref), held_(held) {
    pieces.resize(std::size_t(std::max(n, 0)));
    // The counts first, to size the tables to the pieces.
    std::int64_t total = 0;
    for (int i = 0; i < n; ++i) {
      Piece& p = pieces[std::size_t(i)];
      p.mesh = dzp_meshname(base, list[i]);
      p.sol = dzp_solname(base, list[i]);
      if (parts != nullptr)
        if (const auto it = parts->find(list[i]); it != parts->end()) p.part = &it->second;
      GmfFile f;
      open_piece(f, p.mesh);
      const std::int64_t nv = GmfStatKwd(f.h(), GmfVertices), nt = GmfStatKwd(f.h(), GmfTetrahedra),
                         nf = GmfStatKwd(f.h(), GmfTriangles);
      if (nv > INT_MAX || nt > INT_MAX || nf > INT_MAX) fail("  ## ERROR: GMFWRTMSHGATHER: PIECE %s TOO LARGE \n", p.mesh);
      p.nv = int(nv), p.nt = int(nt), p.nf = int(nf);
      total += nv;
    }
    const int expect = int(std::min<std::int64_t>(std::max<std::int64_t>(total, 1024), 1 << 23));
    ids_.t = vardoa_newHash2Table(expect, expect);
    if (ids_.t == nullptr) throw std::bad_alloc();
    itf_ = ItfFaces(expect / 4);
  }

  // Steps 1 and 2 of the gather and the merged numbers; `meshlines` prints the merged size first.
  void read(bool meshlines) {
    ChronoRecord timer;
    std::int64_t nfinner = 0;
    for (Piece& p : pieces) {
      if (p.nv == 0) continue;
      initTime(&timer);
      chrono(1, &timer);
      GmfFile f;
      open_piece(f, p.mesh);
      p.node.assign(std::size_t(p.nv) + 1, 0);
      const std::vector<double>& xyz = vertex_block(f, p);
      if (p.part != nullptr) select(f, p);
      for (int v = 1; v <= p.nv; ++v) {
        if (!p.takes_vertex(v)) continue;
        const int ref = ref_[std::size_t(v - 1)];
        const double* x = &xyz[3 * std::size_t(v - 1)];
        if (ref <= 0) {
          ++nvm;
          continue;
        }
        const int id = int(ref);
        if (Hash2Item* it = vardoa_findHash2Table(ids_.t, id)) {
          const int nd = it->value;
          const double* y = &nodexyz_[3 * std::size_t(nd)];
          const double d2 = (x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]);
          if (d2 > 1e-12)
            kprintf("  ## warning unmatching gids ! gid %d xyz=%lg %lg %lg with gid %d xyz = %lg %lg %lg \n", id, x[0],
                    x[1], x[2], nodeId_[std::size_t(nd)], y[0], y[1], y[2]);
          p.node[std::size_t(v)] = nd;
        } else {
          const int nd = int(nodeId_.size());
          const int pair[2] = {id, nd};
          if (vardoa_addHash2Table(ids_.t, pair) != 0) throw std::bad_alloc();
          nodeId_.push_back(id);
          nodeItf_.push_back(0);
          nodeMerged_.push_back(0);
          nodexyz_.insert(nodexyz_.end(), {x[0], x[1], x[2]});
          p.node[std::size_t(v)] = nd;
          ++nvm;
        }
      }
      triangle_rows(f, p);
      for (int j = 1; j <= int(ints_.size() / 4); ++j) {
        const int* t = &ints_[4 * std::size_t(j - 1)];
        if (t[0] < 1 || t[0] > p.nv || t[1] < 1 || t[1] > p.nv || t[2] < 1 || t[2] > p.nv)
          fail("  ## ERROR: GMFWRTMSHGATHER: INVALID TRIANGLE IN %s \n", p.mesh);
        if (!p.takes_tri(j)) continue;
        const int a = p.node[std::size_t(t[0])], b = p.node[std::size_t(t[1])], c = p.node[std::size_t(t[2])];
        if (t[3] >= itfref_) {
          if (a == 0 || b == 0 || c == 0) fail("  ## ERROR: GMFWRTMSHGATHER: INTERFACE FACE WITHOUT GLOBAL IDS IN %s \n", p.mesh);
          add_itf(itf_, a, b, c);
        } else if (a != 0 && b != 0 && c != 0) {
          // A triangle of an internal surface between two pieces: one copy is kept.
          const int before = inner_.count();
          add_itf(inner_, a, b, c);
          if (inner_.count() != before) ++nfinner;
        } else {
          ++nfm;
        }
      }
      ntm += p.part != nullptr ? p.ntIn : p.nt;
      chrono(2, &timer);
      kprintf("  file %s processed  : vertices %12d triangles %12d tetrahedra %12d real %lg nbrgid %d \n", p.mesh.c_str(),
              p.nv, p.nf, p.nt, timer.wallTotal, int(nodeId_.size()) - 1);
    }
    nbelow = nfm + nfinner;
    if (meshlines)
      kprintf("  final mesh size   : vertices %12lld triangles %12lld tetrahedra %12lld \n", (long long)nvm,
              (long long)nbelow, (long long)ntm);
    kprintf("  before merge: nbr. of interfaces faces       %10d\n", itf_.count());
    kprintf("  before merge: nbr. of points at interfaces   %10d\n", int(nodeId_.size()) - 1);
    unmatched = 0;
    // A matched face that a split held between the pieces is the triangle of its surface again.
    heldRef_.assign(std::size_t(itf_.count()) + 1, 0);
    int restored = 0;
    for (int r = 1; r <= itf_.count(); ++r) {
      const ItfFaces::Rec& rec = itf_.recs[std::size_t(r)];
      if (rec.matched) {
        if (held_ != nullptr && !held_->refs.empty()) {
          const int ref = held_->find(nodeId_[std::size_t(rec.a)], nodeId_[std::size_t(rec.b)], nodeId_[std::size_t(rec.c)]);
          heldRef_[std::size_t(r)] = ref;
          restored += ref != 0;
          if (ref != 0 && !held_->lines.empty())
            for (const auto& [u, w] : {std::pair{rec.a, rec.b}, std::pair{rec.b, rec.c}, std::pair{rec.c, rec.a}})
              restoredSides.insert(pair_key(u, w));
        }
        continue;
      }
      ++unmatched;
      nodeItf_[std::size_t(rec.a)] = nodeItf_[std::size_t(rec.b)] = nodeItf_[std::size_t(rec.c)] = 1;
    }
    nbelow += restored;
    nfm += nfinner + unmatched + restored;
    int flagged = 0;
    for (std::size_t nd = 1; nd < nodeItf_.size(); ++nd) flagged += nodeItf_[nd];
    kprintf("  after merge:  number of interfaces faces     %10d \n", unmatched);
    kprintf("  after merge:  number of points at interfaces %10d \n", flagged);
    if (nvm > INT_MAX || nfm > INT_MAX) fail("  ## ERROR: GMFWRTMSHGATHER: MERGED MESH TOO LARGE FOR %s \n", pieces[0].mesh);

    // Merged numbers: the first piece that brings a node writes its vertex.
    int next = 0;
    for (Piece& p : pieces) {
      if (p.nv == 0) continue;
      p.merged.assign(std::size_t(p.nv) + 1, 0);
      p.dup.assign(std::size_t(p.nv) + 1, 0);
      for (int v = 1; v <= p.nv; ++v) {
        const int nd = p.node[std::size_t(v)];
        if (!p.takes_vertex(v)) {
          p.dup[std::size_t(v)] = 1;
        } else if (nd == 0) {
          p.merged[std::size_t(v)] = ++next;
        } else if (nodeMerged_[std::size_t(nd)] == 0) {
          p.merged[std::size_t(v)] = nodeMerged_[std::size_t(nd)] = ++next;
        } else {
          p.merged[std::size_t(v)] = nodeMerged_[std::size_t(nd)];
          p.dup[std::size_t(v)] = 1;
        }
      }
    }
  }

  // Each merged vertex once, in merged order: emit(x, reference), the reference the vertex's id
  // where it lies on a face between pieces that stays (on every vertex with one when `ids`).
  template <class Emit>
  void vertices(Emit&& emit, bool ids = false) {
    for (Piece& p : pieces) {
      if (p.nv == 0) continue;
      GmfFile f;
      if (blocks(p) == nullptr) {
        open_piece(f, p.mesh);
        read_vertices(f, p, xyz_, ref_);
      }
      const std::vector<double>& xyz = blocks(p) != nullptr ? blocks(p)->xyz : xyz_;
      for (int v = 1; v <= p.nv; ++v) {
        if (p.dup[std::size_t(v)]) continue;
        const int nd = p.node[std::size_t(v)];
        emit(&xyz[3 * std::size_t(v - 1)],
             nd != 0 && (ids || nodeItf_[std::size_t(nd)]) ? std::int64_t(nodeId_[std::size_t(nd)]) : std::int64_t(0));
      }
    }
  }

  // The merged triangles: emit(line) with three merged vertex numbers and the reference.
  template <class Emit>
  void triangles(Emit&& emit) {
    std::vector<char> innerWritten(std::size_t(inner_.count()) + 1, 0), heldWritten(heldRef_.size(), 0);
    for (Piece& p : pieces) {
      if (p.nv == 0) continue;
      GmfFile f;
      open_piece(f, p.mesh);
      triangle_rows(f, p);
      for (int j = 1; j <= int(ints_.size() / 4); ++j) {
        const int* t = &ints_[4 * std::size_t(j - 1)];
        if (t[0] < 1 || t[0] > p.nv || t[1] < 1 || t[1] > p.nv || t[2] < 1 || t[2] > p.nv)
          fail("  ## ERROR: GMFWRTMSHGATHER: INVALID TRIANGLE IN %s \n", p.mesh);
        if (!p.takes_tri(j)) continue;
        const int a = p.node[std::size_t(t[0])], b = p.node[std::size_t(t[1])], c = p.node[std::size_t(t[2])];
        int ref = t[3];
        if (t[3] >= itfref_) {
          const int r = find_itf(itf_, a, b, c);
          if (itf_.recs[std::size_t(r)].matched) {
            // a held face once, from the first piece that brings it
            ref = heldRef_[std::size_t(r)];
            if (ref == 0 || heldWritten[std::size_t(r)]) continue;
            heldWritten[std::size_t(r)] = 1;
          }
        } else if (a != 0 && b != 0 && c != 0) {
          char& w = innerWritten[std::size_t(find_itf(inner_, a, b, c))];
          if (w) continue;
          w = 1;
        }
        const std::int64_t line[4] = {p.merged[std::size_t(t[0])], p.merged[std::size_t(t[1])],
                                      p.merged[std::size_t(t[2])], ref};
        emit(line);
      }
    }
  }

  // The merged tetrahedra: emit(line) with four merged vertex numbers and the reference the piece
  // gave the tetrahedron.
  template <class Emit>
  void tetrahedra(Emit&& emit) {
    for (Piece& p : pieces) {
      if (p.nv == 0) continue;
      GmfFile f;
      if (blocks(p) == nullptr) {
        open_piece(f, p.mesh);
        read_elements(f, p, GmfTetrahedra, p.nt, 5, ints_, "  ## ERROR: GMFWRTMSHGATHER: INVALID TETRAHEDRON IN %s \n");
      }
      const std::vector<int>& tets = blocks(p) != nullptr ? blocks(p)->tets : ints_;
      for (int j = 1; j <= p.nt; ++j) {
        const int* t = &tets[5 * std::size_t(j - 1)];
        if (t[0] < 1 || t[0] > p.nv || t[1] < 1 || t[1] > p.nv || t[2] < 1 || t[2] > p.nv || t[3] < 1 || t[3] > p.nv)
          fail("  ## ERROR: GMFWRTMSHGATHER: INVALID TETRAHEDRON IN %s \n", p.mesh);
        if (!p.takes_tet(j)) continue;
        const std::int64_t line[5] = {p.merged[std::size_t(t[0])], p.merged[std::size_t(t[1])],
                                      p.merged[std::size_t(t[2])], p.merged[std::size_t(t[3])], t[4]};
        emit(line);
      }
    }
  }

  // The feature lines and required vertices the pieces list, in merged numbers: line(a, b, ref)
  // and required(v), a line or vertex two pieces list once for each; then the lines along the
  // sides of the held faces written again.
  template <class Line, class Required>
  void features(Line&& line, Required&& required) {
    if (held_ != nullptr && !restoredSides.empty())
      for (const auto& [ids, ref] : held_->lines) {
        const Hash2Item* a = vardoa_findHash2Table(ids_.t, ids.first);
        const Hash2Item* b = vardoa_findHash2Table(ids_.t, ids.second);
        if (a == nullptr || b == nullptr || !restoredSides.count(pair_key(a->value, b->value))) continue;
        line(nodeMerged_[std::size_t(a->value)], nodeMerged_[std::size_t(b->value)], ref);
      }
    for (Piece& p : pieces) {
      if (p.nv == 0) continue;
      GmfFile f;
      open_piece(f, p.mesh);
      const std::int64_t ne = GmfStatKwd(f.h(), GmfEdges), nr = GmfStatKwd(f.h(), GmfRequiredVertices);
      if (ne > INT_MAX || nr > INT_MAX) fail("  ## ERROR: GMFWRTMSHGATHER: PIECE %s TOO LARGE \n", p.mesh);
      read_elements(f, p, GmfEdges, int(ne), 3, ints_, "  ## ERROR: GMFWRTMSHGATHER: INVALID EDGE IN %s \n");
      for (std::size_t j = 0; j < std::size_t(ne); ++j) {
        const int* e = &ints_[3 * j];
        if (e[0] < 1 || e[0] > p.nv || e[1] < 1 || e[1] > p.nv)
          fail("  ## ERROR: GMFWRTMSHGATHER: INVALID EDGE IN %s \n", p.mesh);
        if (!p.takes_vertex(e[0]) || !p.takes_vertex(e[1])) continue;
        line(p.merged[std::size_t(e[0])], p.merged[std::size_t(e[1])], e[2]);
      }
      read_elements(f, p, GmfRequiredVertices, int(nr), 1, ints_,
                    "  ## ERROR: GMFWRTMSHGATHER: INVALID REQUIRED VERTEX IN %s \n");
      for (std::size_t j = 0; j < std::size_t(nr); ++j) {
        if (ints_[j] < 1 || ints_[j] > p.nv)
          fail("  ## ERROR: GMFWRTMSHGATHER: INVALID REQUIRED VERTEX IN %s \n", p.mesh);
        if (p.takes_vertex(ints_[j])) required(p.merged[std::size_t(ints_[j])]);
      }
    }
  }

  // The metric line (file order) of each merged vertex, in merged order.
  template <class Emit>
  void metrics(Emit&& emit) {
    for (Piece& p : pieces) {
      if (p.nv == 0) continue;
      if (const PieceBlocks* b = blocks(p); b != nullptr && b->met.size() == 6 * std::size_t(p.nv)) {
        for (int v = 1; v <= p.nv; ++v)
          if (!p.dup[std::size_t(v)]) emit(&b->met[6 * std::size_t(v - 1)]);
        continue;
      }
      GmfFile f;
      if (!f.open_read(p.sol)) fail("  ## ERROR: GMFWRTMSHGATHER: PIECE FILE %s NOT FOUND OR NOT READABLE \n", p.sol);
      int nfld = 0, nval = 0, typ[GmfMaxTyp] = {};
      const std::int64_t lines = GmfStatKwd(f.h(), GmfSolAtVertices, &nfld, &nval, typ);
      if (nfld != 1 || typ[0] != GmfSymMat) {
        char buf[2300];
        std::snprintf(buf, sizeof buf,
                      "  ## ERROR: GMFWRTMSHGATHER: : WRONG NUMBER OF SOLUTION FIELDS %d (MUST BE 1) FILE %s\n", nfld,
                      p.sol.c_str());
        throw GatherFail{buf, p.sol};
      }
      if (lines != p.nv) fail("  ## ERROR: GMFWRTMSHGATHER: METRIC FILE %s DOES NOT MATCH ITS MESH \n", p.sol);
      xyz_.resize(6 * std::size_t(p.nv));
      if (GmfGetBlock(f.h(), GmfSolAtVertices, 1, p.nv, 0, nullptr, nullptr, GmfDoubleVec, 6, &xyz_[0],
                      &xyz_[6 * std::size_t(p.nv - 1)]) != 1)
        fail("  ## ERROR: GMFWRTMSHGATHER: CANNOT READ THE METRIC OF %s \n", p.sol);
      for (int v = 1; v <= p.nv; ++v)
        if (!p.dup[std::size_t(v)]) emit(&xyz_[6 * std::size_t(v - 1)]);
    }
  }

 private:
  // The blocks a piece taken in part comes with, checked against its file's counts; null without.
  static const PieceBlocks* blocks(const Piece& p) {
    if (p.part == nullptr || p.part->blocks == nullptr) return nullptr;
    const PieceBlocks& b = *p.part->blocks;
    if (b.xyz.size() != 3 * std::size_t(p.nv) || b.ref.size() != std::size_t(p.nv) || b.tets.size() != 5 * std::size_t(p.nt))
      fail("  ## ERROR: GMFWRTMSHGATHER: THE BLOCKS GIVEN FOR %s DO NOT MATCH IT \n", p.mesh);
    return &b;
  }
  // A piece's vertices: their references into `ref_` and their coordinates, from its blocks or
  // its file (into `xyz_`).
  const std::vector<double>& vertex_block(GmfFile& f, const Piece& p) {
    if (const PieceBlocks* b = blocks(p)) {
      ref_ = b->ref;
      return b->xyz;
    }
    read_vertices(f, p, xyz_, ref_);
    return xyz_;
  }

  // The triangles of a piece (its keyword at once, 4 integers a row), and after them, for a piece
  // taken in part, the faces of its cut with the part's reference.
  void triangle_rows(GmfFile& f, const Piece& p) {
    read_elements(f, p, GmfTriangles, p.nf, 4, ints_, "  ## ERROR: GMFWRTMSHGATHER: INVALID TRIANGLE IN %s \n");
    for (const auto& o : p.open) ints_.insert(ints_.end(), {o[0], o[1], o[2], p.part->cut});
  }

  // What the gather takes of a piece taken in part (its vertices read, their references in
  // `ref_`): its tetrahedra, the vertices they use, the triangles that are faces of theirs, and the
  // ids of the part's cut in `ref_`.
  void select(GmfFile& f, Piece& p) {
    const PiecePart& part = *p.part;
    if (part.tets.size() != std::size_t(p.nt))
      fail("  ## ERROR: GMFWRTMSHGATHER: THE PART TAKEN OF %s DOES NOT MATCH ITS TETRAHEDRA \n", p.mesh);
    if (blocks(p) == nullptr)
      read_elements(f, p, GmfTetrahedra, p.nt, 5, tets_, "  ## ERROR: GMFWRTMSHGATHER: INVALID TETRAHEDRON IN %s \n");
    const std::vector<int>& tets = blocks(p) != nullptr ? blocks(p)->tets : tets_;
    p.tetIn.assign(std::size_t(p.nt) + 1, 0);
    p.vIn.assign(std::size_t(p.nv) + 1, 0);
    p.ntIn = 0;
    std::vector<char> outV(std::size_t(p.nv) + 1, 0);  // the vertices of the tetrahedra left out
    for (int t = 1; t <= p.nt; ++t) {
      const int* e = &tets[5 * std::size_t(t - 1)];
      for (int k = 0; k < 4; ++k)
        if (e[k] < 1 || e[k] > p.nv) fail("  ## ERROR: GMFWRTMSHGATHER: INVALID TETRAHEDRON IN %s \n", p.mesh);
      const bool in = part.take == (part.tets[std::size_t(t - 1)] != 0);
      p.tetIn[std::size_t(t)] = in;
      p.ntIn += in;
      for (int k = 0; k < 4; ++k) (in ? p.vIn : outV)[std::size_t(e[k])] = 1;
    }
    // The faces of the fewer side: those of the tetrahedra taken (a small part taken, each with
    // its tetrahedron, its side and how many taken tetrahedra have it), or those left out with
    // those taken beside them (a small part left out).
    struct Side {
      int t = 0, k = 0, n = 0;
    };
    std::unordered_map<HeldFaces::Key, Side, HeldFaces::KeyHash> faces, beside;
    auto add = [](auto& set, const int* e, int t) {
      for (int k = 1; k <= 4; ++k) {
        int w[3], c = 0;
        for (int j = 1; j <= 4; ++j)
          if (j != k) w[c++] = e[j - 1];
        Side& s = set[HeldFaces::key(w[0], w[1], w[2])];
        s.t = t, s.k = k, ++s.n;
      }
    };
    for (int t = 1; t <= p.nt; ++t) {
      const int* e = &tets[5 * std::size_t(t - 1)];
      const bool in = p.tetIn[std::size_t(t)];
      if (part.take ? in : !in) add(faces, e, t);
      else if (!part.take && (outV[std::size_t(e[0])] || outV[std::size_t(e[1])] || outV[std::size_t(e[2])] ||
                              outV[std::size_t(e[3])]))
        add(beside, e, t);
    }
    read_elements(f, p, GmfTriangles, p.nf, 4, ints_, "  ## ERROR: GMFWRTMSHGATHER: INVALID TRIANGLE IN %s \n");
    p.triIn.assign(std::size_t(p.nf) + 1, 0);
    for (int j = 1; j <= p.nf; ++j) {
      const int* t = &ints_[4 * std::size_t(j - 1)];
      const HeldFaces::Key k = HeldFaces::key(t[0], t[1], t[2]);
      if (part.take) {
        const auto it = faces.find(k);
        p.triIn[std::size_t(j)] = it != faces.end();
        if (it != faces.end()) it->second.n = 2;  // a triangle of the piece closes the part there
      } else {
        // (a triangle between a tetrahedron left out and one taken gives way to the cut's face)
        p.triIn[std::size_t(j)] = faces.count(k) == 0;
      }
    }
    // The faces between the tetrahedra taken and those left out, oriented out of the ones taken:
    // a face of one tetrahedron taken only that no triangle covers, or a face of a tetrahedron left
    // out that one taken shares.
    p.open.clear();
    auto face = [&](const Side& side) {
      const int* e = &tets[5 * std::size_t(side.t - 1)];
      return std::array<int, 3>{e[tet2f1[side.k - 1] - 1], e[tet2f3[side.k - 1] - 1], e[tet2f2[side.k - 1] - 1]};
    };
    if (part.take) {
      for (const auto& [key, side] : faces)
        if (side.n == 1) p.open.push_back(face(side));
    } else {
      for (const auto& [key, side] : beside)
        if (faces.count(key) != 0) p.open.push_back(face(side));
    }
    std::sort(p.open.begin(), p.open.end());
    for (const auto& [v, id] : part.ids) {
      if (v < 1 || v > p.nv || id <= 0) fail("  ## ERROR: GMFWRTMSHGATHER: INVALID GLOBAL ID OF A CUT IN %s \n", p.mesh);
      ref_[std::size_t(v - 1)] = id;
    }
  }

  int itfref_;
  const HeldFaces* held_;
  std::vector<int> heldRef_;  // per interface-face record: the surface of a matched held face
  std::unordered_set<std::uint64_t> restoredSides;  // the node pairs of the sides of those
  // One piece's keyword at a time, read at once.
  std::vector<double> xyz_;
  std::vector<int> ref_, ints_, tets_;

 public:
  int unmatched = 0;  // interface faces that stay on the merged boundary
  IdsTable ids_;
  std::vector<double> nodexyz_{0, 0, 0};
  std::vector<int> nodeId_{0}, nodeItf_{0}, nodeMerged_{0};
  ItfFaces itf_{1024}, inner_{1024};
};

void report_failure(const GatherFail& e) {
  std::fflush(stdout);
  std::fputs(e.line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

namespace {

// The surface references of the triangles at each edge of a triangulation, by the key of the
// edge's two vertices: the first two in place, the others, at the few edges of three triangles or
// more, in a list of their own.
class EdgeSurfaces {
 public:
  explicit EdgeSurfaces(std::size_t triangles) { sides_.reserve(3 * triangles); }
  // Adds the triangle of reference r at the edge of key `key`; true at the edge's first triangle.
  bool add(std::uint64_t key, std::int64_t r) {
    Side& s = sides_[key];
    if (s.n == 0) s.r1 = r;
    else if (s.n == 1) s.r2 = r;
    else {
      if (s.more < 0) {
        s.more = int(more_.size());
        more_.push_back({});
      }
      more_[std::size_t(s.more)].push_back(r);
    }
    return ++s.n == 1;
  }
  // The references at the edge of key `key`, increasing; empty for an edge of no triangle or of
  // two triangles of one reference, which is no line.
  std::vector<std::int64_t> set(std::uint64_t key) const {
    const auto it = sides_.find(key);
    if (it == sides_.end()) return {};
    const Side& s = it->second;
    if (s.n == 2 && s.r1 == s.r2) return {};
    std::vector<std::int64_t> refs{s.r1};
    if (s.n >= 2) refs.push_back(s.r2);
    if (s.more >= 0) refs.insert(refs.end(), more_[std::size_t(s.more)].begin(), more_[std::size_t(s.more)].end());
    std::sort(refs.begin(), refs.end());
    return refs;
  }

 private:
  struct Side {
    std::int64_t r1 = 0, r2 = 0;
    int n = 0, more = -1;
  };
  std::unordered_map<std::uint64_t, Side> sides_;
  std::vector<std::vector<std::int64_t>> more_;
};

std::uint64_t edge_key(std::uint64_t a, std::uint64_t b) { return std::min(a, b) << 32 | std::max(a, b); }

// The squared distance from x to the segment [a, b].
double segment_distance2(const double* x, const std::array<double, 3>& a, const std::array<double, 3>& b) {
  double u[3], w[3];
  for (std::size_t k = 0; k < 3; ++k) u[k] = b[k] - a[k], w[k] = x[k] - a[k];
  const double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
  double t = uu > 0.0 ? (u[0] * w[0] + u[1] * w[1] + u[2] * w[2]) / uu : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  double d2 = 0.0;
  for (std::size_t k = 0; k < 3; ++k) d2 += (w[k] - t * u[k]) * (w[k] - t * u[k]);
  return d2;
}

// The lines `rows` (of `lines`) of a set the input meets along several lines (`input`, its
// edges): each stretch of them between corners (a vertex of `corners`, sorted, or where other than
// two of them meet), or each closed loop, takes the reference of the input's edge nearest to its
// middle edge's midpoint. `xyz`: the merged vertices' positions, 3 per vertex from 1.
void name_stretches(std::vector<std::array<std::int64_t, 3>>& lines, const std::vector<std::size_t>& rows,
                    const std::vector<SurfaceLineRefs::Edge>& input, const std::vector<double>& xyz,
                    const std::vector<std::int64_t>& corners) {
  std::unordered_map<std::int64_t, std::vector<std::size_t>> at;  // the rows' positions at each vertex
  at.reserve(2 * rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (int k = 0; k < 2; ++k) at[lines[rows[i]][std::size_t(k)]].push_back(i);
  auto stop = [&](std::int64_t v) {
    return at[v].size() != 2 || std::binary_search(corners.begin(), corners.end(), v);
  };
  std::vector<char> done(rows.size(), 0);
  std::vector<std::size_t> stretch;
  auto name = [&] {
    const auto& e = lines[rows[stretch[stretch.size() / 2]]];
    double m[3];
    for (std::size_t k = 0; k < 3; ++k)
      m[k] = 0.5 * (xyz[3 * std::size_t(e[0] - 1) + k] + xyz[3 * std::size_t(e[1] - 1) + k]);
    double best = HUGE_VAL;
    int ref = int(e[2]);
    for (const SurfaceLineRefs::Edge& in : input)
      if (const double d2 = segment_distance2(m, in.a, in.b); d2 < best) best = d2, ref = in.ref;
    for (const std::size_t i : stretch) lines[rows[i]][2] = ref;
  };
  // from vertex v along row i to the next stop (or back to the start of a loop)
  auto walk = [&](std::int64_t v, std::size_t i) {
    stretch.clear();
    while (!done[i]) {
      done[i] = 1;
      stretch.push_back(i);
      const auto& e = lines[rows[i]];
      v = e[0] == v ? e[1] : e[0];
      if (stop(v)) break;
      const std::vector<std::size_t>& two = at[v];
      i = two[0] == i ? two[1] : two[0];
    }
    name();
  };
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (int k = 0; k < 2 && !done[i]; ++k)
      if (const std::int64_t v = lines[rows[i]][std::size_t(k)]; stop(v)) walk(v, i);
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!done[i]) walk(lines[rows[i]][0], i);
}

// The lines of a merged surface: each edge of one triangle only, of three or more, or between two
// triangles of different references, once. A line whose set of surface references (those of the
// triangles at its edges) `given` names takes the reference given there (a set of several lines
// by name_stretches, on the positions `xyz` and the corners `corners`); the others a reference
// numbering their set, from one above the largest given reference and above `taken`, in the order
// first met.
std::vector<std::array<std::int64_t, 3>> surface_lines(const std::vector<std::array<std::int64_t, 4>>& tris,
                                                       const SurfaceLineRefs* given, std::int64_t taken,
                                                       const std::vector<double>& xyz,
                                                       const std::vector<std::int64_t>& corners) {
  EdgeSurfaces sides(tris.size());
  std::vector<std::uint64_t> order;
  for (const auto& t : tris)
    for (int k = 0; k < 3; ++k) {
      const std::uint64_t key = edge_key(std::uint64_t(t[std::size_t(k)]), std::uint64_t(t[std::size_t((k + 1) % 3)]));
      if (sides.add(key, t[3])) order.push_back(key);
    }
  std::int64_t first = std::max<std::int64_t>(1, taken + 1);
  if (given != nullptr) {
    for (const auto& [set, ref] : given->bySet) first = std::max<std::int64_t>(first, std::int64_t(ref) + 1);
    for (const auto& [set, edges] : given->several)
      for (const auto& e : edges) first = std::max<std::int64_t>(first, std::int64_t(e.ref) + 1);
  }
  auto fits = [](const std::vector<std::int64_t>& set) {
    return std::all_of(set.begin(), set.end(), [](std::int64_t r) { return r >= INT_MIN && r <= INT_MAX; });
  };
  // by set: its reference, or the slot of a set met along several lines of the input (-1: none)
  std::map<std::vector<std::int64_t>, std::pair<std::int64_t, int>> lineOf;
  std::vector<const std::vector<SurfaceLineRefs::Edge>*> slots;
  std::vector<std::vector<std::size_t>> rows;  // of `out`, by slot
  std::vector<std::array<std::int64_t, 3>> out;
  for (std::uint64_t key : order) {
    const std::vector<std::int64_t> set = sides.set(key);
    if (set.empty()) continue;
    auto it = lineOf.find(set);
    if (it == lineOf.end()) {
      std::int64_t ref = 0;
      int slot = -1;
      if (given != nullptr && fits(set)) {
        const std::vector<int> s32(set.begin(), set.end());
        const auto g = given->bySet.find(s32);
        const auto h = given->several.find(s32);
        if (g != given->bySet.end()) {
          ref = g->second;
        } else if (h != given->several.end() && !h->second.empty()) {
          slot = int(slots.size());
          slots.push_back(&h->second);
          rows.emplace_back();
          ref = h->second.front().ref;  // until the stretches are named
        }
      }
      if (ref == 0 && slot < 0) ref = first++;
      it = lineOf.emplace(set, std::pair{ref, slot}).first;
    }
    if (it->second.second >= 0) rows[std::size_t(it->second.second)].push_back(out.size());
    out.push_back({std::int64_t(key >> 32), std::int64_t(key & 0xffffffffu), it->second.first});
  }
  for (std::size_t k = 0; k < slots.size(); ++k) name_stretches(out, rows[k], *slots[k], xyz, corners);
  return out;
}

// The corners of the lines (rows: two vertices, a reference): every vertex at which other than
// two line edges meet, or two of different references; in increasing order.
std::vector<std::int64_t> line_corners(const std::vector<std::array<std::int64_t, 3>>& lines) {
  struct End {
    std::int64_t ref = 0;
    int n = 0;
    bool mixed = false;
  };
  std::unordered_map<std::int64_t, End> ends;
  ends.reserve(2 * lines.size());
  for (const auto& e : lines)
    for (int k = 0; k < 2; ++k) {
      End& x = ends[e[std::size_t(k)]];
      if (x.n > 0 && x.ref != e[2]) x.mixed = true;
      x.ref = e[2];
      ++x.n;
    }
  std::vector<std::int64_t> corners;
  for (const auto& [v, x] : ends)
    if (x.n != 2 || x.mixed) corners.push_back(v);
  std::sort(corners.begin(), corners.end());
  return corners;
}

// The lines and required vertices the pieces of a merge list, each once, in increasing order.
PieceFeatures merged_features(Merge& g) {
  PieceFeatures out;
  g.features([&](int a, int b, int ref) { out.lines.push_back({std::min(a, b), std::max(a, b), ref}); },
             [&](int v) { out.required.push_back(v); });
  std::sort(out.lines.begin(), out.lines.end());
  out.lines.erase(std::unique(out.lines.begin(), out.lines.end(),
                              [](const auto& x, const auto& y) { return x[0] == y[0] && x[1] == y[1]; }),
                  out.lines.end());
  std::sort(out.required.begin(), out.required.end());
  out.required.erase(std::unique(out.required.begin(), out.required.end()), out.required.end());
  return out;
}

}  // namespace

SurfaceLineRefs dzp_surfacelinerefs(int nedge, const int* edges, int nface, Cols<const int> bface,
                                    Vec1<const int> lfasu, Cols<const double> coord) {
  SurfaceLineRefs refs;
  if (nedge <= 0 || edges == nullptr || nface <= 0) return refs;
  EdgeSurfaces sides{std::size_t(nface)};
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) < 1) continue;
    for (int k = 0; k < 3; ++k)
      sides.add(edge_key(std::uint64_t(bface(k + 1, f)), std::uint64_t(bface((k + 1) % 3 + 1, f))), lfasu[f]);
  }
  std::set<std::vector<int>> mixed;
  // the set of surfaces at edge k of a line between surfaces (empty for the others)
  auto set_of = [&](int k) {
    const int* e = edges + 3 * std::size_t(k);
    if (e[0] < 1 || e[1] < 1 || e[2] == 0) return std::vector<int>();
    const std::vector<std::int64_t> at = sides.set(edge_key(std::uint64_t(e[0]), std::uint64_t(e[1])));
    // (an edge of one triangle only is no line between surfaces)
    return at.size() < 2 ? std::vector<int>() : std::vector<int>(at.begin(), at.end());
  };
  for (int k = 0; k < nedge; ++k) {
    std::vector<int> set = set_of(k);
    if (set.empty()) continue;
    const int ref = edges[3 * std::size_t(k) + 2];
    const auto [r, fresh] = refs.bySet.emplace(std::move(set), ref);
    if (!fresh && r->second != ref) mixed.insert(r->first);
  }
  for (const auto& set : mixed) refs.bySet.erase(set);
  if (mixed.empty() || coord.data() == nullptr) return refs;
  for (int k = 0; k < nedge; ++k) {
    const std::vector<int> set = set_of(k);
    if (set.empty() || !mixed.count(set)) continue;
    const int* e = edges + 3 * std::size_t(k);
    refs.several[set].push_back({{coord(1, e[0]), coord(2, e[0]), coord(3, e[0])},
                                 {coord(1, e[1]), coord(2, e[1]), coord(3, e[1])},
                                 e[2]});
  }
  return refs;
}

bool gmfwrtmshgather_(std::string_view base, std::string_view out, int n, const int* list, int, int itfref,
                      const SurfaceLineRefs* lineRefs, const std::vector<std::array<double, 3>>* corners,
                      bool* pieceUnread, const HeldFaces* held, int unnamed, const PieceParts* parts) {
  if (pieceUnread != nullptr) *pieceUnread = false;
  const std::string outmesh = std::string(out) + ".meshb", outsol = std::string(out) + ".solb";
  // The output pair is being written under its names: a failure removes it. While the outputs are
  // staged, the files under the names are an older result, kept whole (the scope drops the new
  // pair).
  bool inPlace = false;
  try {
    Merge g(base, n, list, itfref, held, parts);
    g.read(false);
    const int nvm = int(g.nvm), nfm = int(g.nfm), ntm32 = int(std::min<std::int64_t>(g.ntm, INT_MAX));
    const PieceFeatures carried = merged_features(g);

    // Mesh writing pass.
    ChronoRecord timer;
    initTime(&timer);
    chrono(1, &timer);
    GmfFile o;
    if (!o.open_write(outmesh, g.ntm >= INT_MAX ? 4 : 3, 3))
      fail("\n  ## ERROR: GMFWRTMSHGATHER: CANNOT CREATE MESH %s \n", outmesh);
    inPlace = !run_files_is_staged(outmesh);
    // Each keyword is gathered in a buffer and written at once (merged vertex numbers and
    // references fit 32 bits: the counts were checked).
    std::vector<double> xyz;
    std::vector<int> ints;
    xyz.reserve(3 * std::size_t(g.nvm));
    ints.reserve(std::size_t(g.nvm));
    std::vector<std::int64_t> placed;  // the merged vertices at a corner's position
    g.vertices([&](const double* x, std::int64_t ref) {
      xyz.insert(xyz.end(), x, x + 3);
      ints.push_back(int(ref));
      if (corners != nullptr && !corners->empty() && at_position(*corners, {x[0], x[1], x[2]}))
        placed.push_back(std::int64_t(ints.size()));
    });
    GmfSetKwd(o.h(), GmfVertices, g.nvm);
    if (g.nvm > 0)
      GmfSetBlock(o.h(), GmfVertices, 1, g.nvm, 0, nullptr, nullptr, GmfDoubleVec, 3, &xyz[0],
                  &xyz[3 * std::size_t(g.nvm - 1)], GmfInt, &ints[0], &ints[std::size_t(g.nvm - 1)]);
    // A merge that leaves no face between pieces is a whole mesh: the lines where its surfaces
    // meet are written as its edges, as the serial run writes its ridges and lines (the pieces
    // carry none).
    const bool whole = g.unmatched == 0;
    if (!whole) std::vector<double>().swap(xyz);  // (the lines of a whole mesh read the positions)
    std::vector<std::array<std::int64_t, 4>> tris;
    ints.clear();
    ints.reserve(4 * std::size_t(g.nfm));
    g.triangles([&](const std::int64_t* line) {
      ints.insert(ints.end(), {int(line[0]), int(line[1]), int(line[2]), int(line[3])});
      if (whole) tris.push_back({line[0], line[1], line[2], line[3]});
    });
    const std::int64_t nf = std::int64_t(ints.size() / 4);
    GmfSetKwd(o.h(), GmfTriangles, nf);
    if (nf > 0)
      GmfSetBlock(o.h(), GmfTriangles, 1, nf, 0, nullptr, nullptr, GmfIntVec, 4, &ints[0], &ints[4 * std::size_t(nf - 1)]);
    if (whole && !tris.empty()) {
      std::int64_t taken = 0;
      for (const auto& l : carried.lines) taken = std::max<std::int64_t>(taken, l[2]);
      std::sort(placed.begin(), placed.end());
      std::vector<std::array<std::int64_t, 3>> lines = surface_lines(tris, lineRefs, taken, xyz, placed);
      // The lines inside one surface, which the pieces carried, after those the surfaces give.
      std::unordered_set<std::uint64_t> given;
      given.reserve(lines.size());
      for (const auto& e : lines) given.insert(pair_key(int(e[0]), int(e[1])));  // merged numbers fit 32 bits
      for (const auto& l : carried.lines)
        if (given.insert(pair_key(l[0], l[1])).second) lines.push_back({l[0], l[1], unnamed != 0 && l[2] == unnamed ? 0 : l[2]});
      GmfSetKwd(o.h(), GmfEdges, std::int64_t(lines.size()));
      for (const auto& e : lines) GmfSetLinVal(o.h(), GmfEdges, e.data(), 3, nullptr, 0, nullptr, 0);
      std::vector<std::int64_t> ends = line_corners(lines);
      ends.insert(ends.end(), placed.begin(), placed.end());
      std::sort(ends.begin(), ends.end());
      ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
      if (!ends.empty()) {
        GmfSetKwd(o.h(), GmfCorners, std::int64_t(ends.size()));
        for (const std::int64_t& v : ends) GmfSetLinVal(o.h(), GmfCorners, &v, 1, nullptr, 0, nullptr, 0);
      }
    }
    if (!carried.required.empty()) {
      GmfSetKwd(o.h(), GmfRequiredVertices, std::int64_t(carried.required.size()));
      for (const int v : carried.required) GmfSetLin(o.h(), GmfRequiredVertices, v);
    }
    std::vector<std::array<std::int64_t, 4>>().swap(tris);
    std::vector<double>().swap(xyz);
    ints.clear();
    ints.reserve(5 * std::size_t(g.ntm));
    g.tetrahedra([&](const std::int64_t* line) {
      ints.insert(ints.end(), {int(line[0]), int(line[1]), int(line[2]), int(line[3]), int(line[4])});
    });
    GmfSetKwd(o.h(), GmfTetrahedra, g.ntm);
    if (g.ntm > 0)
      GmfSetBlock(o.h(), GmfTetrahedra, 1, g.ntm, 0, nullptr, nullptr, GmfIntVec, 5, &ints[0],
                  &ints[5 * std::size_t(g.ntm - 1)]);
    std::vector<int>().swap(ints);
    if (!o.finish()) fail("\n  ## ERROR: GMFWRTMSHGATHER: CANNOT WRITE MESH %s \n", outmesh);
    chrono(2, &timer);
    kprintf("  file %s created  : %12d vertices  %12d triangles  %12d tetrahedra  real %lg \n", outmesh.c_str(), nvm,
            nfm, ntm32, timer.wallTotal);

    // Metric writing pass: the lines of the vertices written, in the same order.
    initTime(&timer);
    chrono(1, &timer);
    GmfFile s;
    if (!s.open_write(outsol, GetFilVer(nvm, ntm32, nfm), 3))
      fail("\n  ## ERROR: GMFWRTMSHGATHER: CANNOT CREATE MESH %s \n", outsol);
    const int types[1] = {GmfSymMat};
    GmfSetKwd(s.h(), GmfSolAtVertices, g.nvm, 1, types);
    std::vector<double> met;
    met.reserve(6 * std::size_t(g.nvm));
    g.metrics([&](const double* line) { met.insert(met.end(), line, line + 6); });
    if (g.nvm > 0)
      GmfSetBlock(s.h(), GmfSolAtVertices, 1, g.nvm, 0, nullptr, nullptr, GmfDoubleVec, 6, &met[0],
                  &met[6 * std::size_t(g.nvm - 1)]);
    if (!s.finish()) fail("\n  ## ERROR: GMFWRTMSHGATHER: CANNOT WRITE MESH %s \n", outsol);
    chrono(2, &timer);
    kprintf("  file %s created  :                                                                          real %lg \n",
            outsol.c_str(), timer.wallTotal);
    return true;
  } catch (const GatherFail& e) {
    report_failure(e);
    if (pieceUnread != nullptr) *pieceUnread = e.file != outmesh && e.file != outsol;
    if (inPlace) {
      std::remove(outmesh.c_str());
      std::remove(outsol.c_str());
    }
    return false;
  }
}

bool dzp_gather(std::string_view base, msh& mesh, int n, const int* list, int, int itfref, int threads,
                PieceFeatures* features, GatherForm form, const HeldFaces* held, const PieceParts* parts) {
  try {
    Merge g(base, n, list, itfref, held, parts);
    g.read(true);
    if (features != nullptr) *features = merged_features(g);
    MeshFields& m = mesh;
    m.self = &mesh;
    m.dim = 3;
    m.ldcoord = 3;
    m.ldelem = 4;
    m.ldmet = 6;
    m.npoin = m.nface = m.nelem = 0;
    if (g.nvm == 0) {
      m.npmax = m.nfamax = m.nemax = 0;
      return true;
    }
    if (g.ntm > INT_MAX) fail("  ## ERROR: DZP_GATHER: MERGED MESH TOO LARGE FOR %s \n", g.pieces[0].mesh);
    const int nv = int(g.nvm), nf = int(g.nfm), ne = int(g.ntm);
    ChronoRecord timer;
    initTime(&timer);
    chrono(1, &timer);
    m.npmax = nv, m.nfamax = nf, m.nemax = ne;
    auto grab = [](auto*& field, std::size_t count) {
      using T = std::remove_reference_t<decltype(*field)>;
      std::free(field);
      field = static_cast<T*>(std::calloc(std::max<std::size_t>(count, 1), sizeof(T)));
      if (field == nullptr) throw std::bad_alloc();
    };
    grab(m.coord, 3 * std::size_t(nv));
    grab(m.colpoi, std::size_t(nv));
    grab(m.usrmet1, 6 * std::size_t(nv));
    grab(m.intmat, 4 * std::size_t(ne));
    grab(m.esuel, 4 * std::size_t(ne));
    grab(m.coltet, std::size_t(ne));
    grab(m.bface, 4 * std::size_t(nf));
    grab(m.fsufa, 4 * std::size_t(nf));
    grab(m.lfasu, std::size_t(nf));
    // The work arrays of a re-split: the work estimate's, the piece writer's marks and numbers.
    grab(m.vedge, std::size_t(ne));
    grab(m.pmark, std::size_t(nv));
    grab(m.lpoin, std::size_t(nv));
    m.nwmax = ne;
    m.stamp = 0;
    g.vertices(
        [&](const double* x, std::int64_t ref) {
          std::copy(x, x + 3, m.coord + 3 * std::size_t(m.npoin));
          m.colpoi[m.npoin++] = int(ref);
        },
        form == GatherForm::numbered);
    g.triangles([&](const std::int64_t* line) {
      int* f = m.bface + 4 * std::size_t(m.nface);
      f[0] = int(line[0]), f[1] = int(line[1]), f[2] = int(line[2]), f[3] = 0;
      m.lfasu[m.nface++] = int(line[3]);
    });
    g.tetrahedra([&](const std::int64_t* line) {
      int* t = m.intmat + 4 * std::size_t(m.nelem);
      for (int k = 0; k < 4; ++k) t[k] = int(line[k]);
      m.coltet[m.nelem] = form == GatherForm::numbered ? m.nelem + 1 : int(line[4]);
      ++m.nelem;
    });
    int nmet = 0;
    // The file order differs from the kernel's by one exchange, so the same reordering converts back.
    g.metrics([&](const double* line) { inout::kernel_to_file(line, m.usrmet1 + 6 * std::size_t(nmet++)); });
    chrono(2, &timer);
    kprintf("  mesh created  : vertices %12d triangles %12d tetrahedra %12d real %lg \n", m.npoin, m.nface, m.nelem,
            timer.wallTotal);
    if (form == GatherForm::raw) return true;
    // The vertices along the Hilbert curve, as the reader orders them, and each tetrahedron from
    // its smallest vertex: sorted on it, neighbouring tetrahedra come close together, which the
    // partition's walks need to cut balanced pieces in few sweeps, and the linking below runs
    // several times faster on them.
    {
      std::vector<int> lpold(static_cast<std::size_t>(nv)), lpoin(static_cast<std::size_t>(nv));
      vardoa_processVertex(0, 0, &mesh, lpold.data(), lpoin.data(), threads);
      std::vector<double> met(m.usrmet1, m.usrmet1 + 6 * std::size_t(nv));
      for (std::size_t i = 0; i < std::size_t(nv); ++i)
        std::copy_n(&met[6 * std::size_t(lpold[i] - 1)], 6, m.usrmet1 + 6 * i);
      for (std::size_t e = 0; e < std::size_t(ne); ++e) {
        int* t = m.intmat + 4 * e;
        const int in[4] = {lpoin[std::size_t(t[0] - 1)], lpoin[std::size_t(t[1] - 1)], lpoin[std::size_t(t[2] - 1)],
                           lpoin[std::size_t(t[3] - 1)]};
        switchTetIdx(in, t);
      }
      for (std::size_t f = 0; f < std::size_t(nf); ++f)
        for (int k = 0; k < 3; ++k) m.bface[4 * f + std::size_t(k)] = lpoin[std::size_t(m.bface[4 * f + std::size_t(k)] - 1)];
      if (features != nullptr) {
        for (auto& l : features->lines)
          for (int k = 0; k < 2; ++k) l[std::size_t(k)] = lpoin[std::size_t(l[std::size_t(k)] - 1)];
        for (int& v : features->required) v = lpoin[std::size_t(v - 1)];
      }
    }
    std::vector<int> spare(std::size_t(ne) + 1, 0);
    vardoa_qsortTet2(m.intmat, m.coltet, spare.data(), ne, threads);
    vardoa_qsortTet(m.bface, m.lfasu, nf);
    std::vector<int> lface(std::size_t(nf) + 1, 0);
    LinkCounts counts;
    link_fresh_mesh(m.npoin, m.nelem, m.nface, Cols<const int>(m.intmat, 4), Cols<int>(m.esuel, 4),
                    Cols<int>(m.bface, 4), Cols<int>(m.fsufa, 4), Vec1<int>(m.lfasu), Vec1<int>(lface.data()), 0,
                    counts, nullptr, threads);
    int nopen = 0, nmulti = 0;
    int *open = nullptr, *multi = nullptr;
    if (m.nface > 0 && form != GatherForm::numbered &&
        vardoa_TopoSurf2(m.npoin, m.nface, Cols<const int>(m.bface, 4), Cols<int>(m.fsufa, 4), nopen, open, nmulti,
                         multi) == 0) {
      std::free(open);
      std::free(multi);
      kprintf("  ## ERROR: VARDO.A: CANNOT ALLOCATE %s ADR %p \n", "link", static_cast<void*>(nullptr));
      vardoa_memoryexit_();
    }
    std::free(open);
    std::free(multi);
    return true;
  } catch (const GatherFail& e) {
    report_failure(e);
    return false;
  }
}

bool dzp_pieceids(std::string_view base, int d, std::vector<int>& ids) {
  try {
    Piece p;
    p.mesh = dzp_meshname(base, d);
    GmfFile f;
    open_piece(f, p.mesh);
    const std::int64_t nv = GmfStatKwd(f.h(), GmfVertices);
    if (nv > INT_MAX) fail("  ## ERROR: GMFWRTMSHGATHER: PIECE %s TOO LARGE \n", p.mesh);
    p.nv = int(nv);
    std::vector<double> xyz;
    read_vertices(f, p, xyz, ids);
    return true;
  } catch (const GatherFail& e) {
    report_failure(e);
    return false;
  }
}

void dump_gid(int n, const double* xyz, const int* entries) {
  // a name the run picks itself: never through a link, nor over a file the run reads
  std::FILE* f = run_files_open_own("gid.txt", "DUMP_GID", "w", true);
  if (!f) {
    gmf_debug_unwritten("gid.txt");
    return;
  }
  for (int i = 1; i < n; ++i)
    std::fprintf(f, "id=%d gid=%d x=%lg y=%lg z=%lg mark=%d\n", i, entries[4 * i], xyz[3 * i], xyz[3 * i + 1],
                 xyz[3 * i + 2], entries[4 * i + 1]);
  if (std::fclose(f) != 0) gmf_debug_unwritten("gid.txt");
}

int dzp_countnewids(int npoin, int nelem, int nface, Cols<const int> intmat, Cols<const int> esuel,
                    Vec1<const int> coltet, Cols<const int> bface, Vec1<const int> colpoi, Vec1<int> pmark) {
  for (int v = 1; v <= npoin; ++v) pmark[v] = 0;
  const std::vector<int> side = triangle_sides(nelem, nface, intmat, esuel);
  int n = 0;
  auto count = [&](int v) {
    if (colpoi[v] != 0 || pmark[v] != 0) return;
    pmark[v] = 1;
    ++n;
  };
  for (int t = 1; t <= nelem; ++t) {
    if (intmat(1, t) < 1) continue;
    for (int k = 1; k <= 4; ++k) {
      const int e = esuel(k, t);
      if (e > 0 && coltet[e] != coltet[t]) {
        for (int j = 1; j <= 4; ++j)
          if (j != k) count(intmat(j, t));
      }
    }
  }
  for (int f = 1; f <= nface; ++f) {
    const int a = side[2 * std::size_t(f)], b = side[2 * std::size_t(f) + 1];
    if (a != 0 && b != 0 && coltet[a] != coltet[b])
      for (int j = 1; j <= 3; ++j) count(bface(j, f));
  }
  return n;
}
