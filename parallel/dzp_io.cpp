#include "parallel/dzp_io.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "meshio/am_inout.hpp"
#include "meshio/am_inout_impl.hpp"
#include "support/am_chrono.hpp"
#include "support/kprint.hpp"
#include "support/tpool.hpp"
#include "support/vardoa_hash.hpp"

using inout::GmfFile;

namespace {

// The face of a tetrahedron opposite vertex k, oriented out of the tetrahedron.
constexpr int tet2f1[4] = {3, 1, 2, 1};
constexpr int tet2f3[4] = {4, 4, 4, 3};
constexpr int tet2f2[4] = {2, 3, 1, 2};

void cannot_create(const std::string& name) {
  std::fflush(stderr);
  kprintf("  ## ERROR: CANNOT CREATE FILE %s \n", name.c_str());
}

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

bool gmfwrtmshsplit_(int verbose, msh*, std::string_view base, int& gidcount, int itfref, int, int npoin, int nelem,
                     int nface, Cols<const double> coord, Vec1<const int>, Vec1<int> colpoi, Cols<const double> met,
                     Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> coltet, Cols<const int> bface,
                     Cols<const int>, Vec1<const int> lfasu, int& stamp, Vec1<int> pmark, Vec1<int> lpoin, int,
                     Cols<const int>, Cols<const double>) {
  const int ver = GetFilVer(npoin, nelem, nface);
  std::vector<std::pair<int, int>> pairs;
  pairs.reserve(std::size_t(std::max(nelem, 0)));
  for (int t = 1; t <= nelem; ++t)
    if (intmat(1, t) >= 1) pairs.emplace_back(coltet[t], t);
  std::sort(pairs.begin(), pairs.end());
  const std::vector<int> side = triangle_sides(nelem, nface, intmat, esuel);
  for (int v = 1; v <= npoin; ++v) pmark[v] = 0;

  // Whether tetrahedron t of piece d writes boundary triangle f: a triangle between two
  // tetrahedra of one piece is written from the lower-numbered one only.
  auto writes = [&](int t, int f, int d) {
    const int a = side[2 * std::size_t(f)], b = side[2 * std::size_t(f) + 1];
    const int other = a == t ? b : a;
    return other == 0 || coltet[other] != d || t < other;
  };
  auto between_pieces = [&](int f) {
    const int a = side[2 * std::size_t(f)], b = side[2 * std::size_t(f) + 1];
    return a != 0 && b != 0 && coltet[a] != coltet[b];
  };
  auto give_id = [&](int v) {
    if (colpoi[v] == 0) colpoi[v] = ++gidcount;
  };

  for (std::size_t r0 = 0; r0 < pairs.size();) {
    const int d = pairs[r0].first;
    std::size_t r1 = r0;
    while (r1 < pairs.size() && pairs[r1].first == d) ++r1;

    // Counting pass: local numbers, triangles, interface faces and the new ids.
    const int m1 = ++stamp;
    int nv = 0, ntri = 0, nitf = 0;
    for (std::size_t r = r0; r < r1; ++r) {
      const int t = pairs[r].second;
      for (int k = 1; k <= 4; ++k) {
        const int v = intmat(k, t);
        if (pmark[v] != m1) {
          pmark[v] = m1;
          lpoin[v] = ++nv;
        }
      }
      for (int k = 1; k <= 4; ++k) {
        const int e = esuel(k, t);
        if (e < 0 && -e <= nface) {
          if (!writes(t, -e, d)) continue;
          ++ntri;
          if (between_pieces(-e))
            for (int j = 1; j <= 3; ++j) give_id(bface(j, -e));
        } else if (e > 0 && coltet[e] != d) {
          ++ntri;
          ++nitf;
          for (int j = 1; j <= 4; ++j)
            if (j != k) give_id(intmat(j, t));
        }
      }
    }

    const std::string mname = dzp_meshname(base, d);
    GmfFile f;
    if (!f.open_write(mname, ver, 3)) {
      cannot_create(mname);
      return false;
    }
    const int m2 = ++stamp;
    int written = 0;
    GmfSetKwd(f.h(), GmfVertices, nv);
    for (std::size_t r = r0; r < r1; ++r) {
      const int t = pairs[r].second;
      for (int k = 1; k <= 4; ++k) {
        const int v = intmat(k, t);
        if (pmark[v] == m2) continue;
        pmark[v] = m2;
        GmfSetLin(f.h(), GmfVertices, coord(1, v), coord(2, v), coord(3, v), colpoi[v]);
        ++written;
      }
    }
    if (written != nv) {
      std::fprintf(stderr, "   ################ ERROR ################### \n");
      std::fprintf(stderr, "   NBRVER COUNTED %d NBRVER WRITTEN %d \n", nv, written);
      return false;
    }
    GmfSetKwd(f.h(), GmfTriangles, ntri);
    for (std::size_t r = r0; r < r1; ++r) {
      const int t = pairs[r].second;
      for (int k = 1; k <= 4; ++k) {
        const int e = esuel(k, t);
        if (e < 0 && -e <= nface) {
          if (!writes(t, -e, d)) continue;
          GmfSetLin(f.h(), GmfTriangles, lpoin[bface(1, -e)], lpoin[bface(2, -e)], lpoin[bface(3, -e)], lfasu[-e]);
        } else if (e > 0 && coltet[e] != d) {
          GmfSetLin(f.h(), GmfTriangles, lpoin[intmat(tet2f1[k - 1], t)], lpoin[intmat(tet2f3[k - 1], t)],
                    lpoin[intmat(tet2f2[k - 1], t)], itfref);
        }
      }
    }
    GmfSetKwd(f.h(), GmfTetrahedra, std::int64_t(r1 - r0));
    for (std::size_t r = r0; r < r1; ++r) {
      const int t = pairs[r].second;
      GmfSetLin(f.h(), GmfTetrahedra, lpoin[intmat(1, t)], lpoin[intmat(2, t)], lpoin[intmat(3, t)],
                lpoin[intmat(4, t)], d);
    }
    if (!f.finish()) return false;

    const std::string sname = dzp_solname(base, d);
    GmfFile s;
    if (!s.open_write(sname, ver, 3)) {
      cannot_create(sname);
      return false;
    }
    const int types[1] = {GmfSymMat};
    GmfSetKwd(s.h(), GmfSolAtVertices, nv, 1, types);
    const int m3 = ++stamp;
    for (std::size_t r = r0; r < r1; ++r) {
      const int t = pairs[r].second;
      for (int k = 1; k <= 4; ++k) {
        const int v = intmat(k, t);
        if (pmark[v] == m3) continue;
        pmark[v] = m3;
        double line[6];
        inout::kernel_to_file(met.col(v), line);
        GmfSetLin(s.h(), GmfSolAtVertices, line);
      }
    }
    if (!s.finish()) return false;
    if (verbose == 1)
      std::fprintf(stderr,
                   "  domain %4d  %12d vertices %12d  triangles %12d tetrahedra %12d interfaces  %12d global id.\n", d,
                   nv, ntri, int(r1 - r0), nitf, gidcount);
    r0 = r1;
  }
  return true;
}

bool gmfresetdom_(std::string_view base, int d) {
  for (const std::string& name : {dzp_meshname(base, d), dzp_solname(base, d)}) {
    GmfFile f;
    if (!f.open_write(name, 3, 3)) {
      cannot_create(name);
      return false;
    }
    if (!f.finish()) return false;
  }
  return true;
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
  std::vector<char> dup;    // per vertex: 1 when an earlier piece wrote it
};

struct GatherFail {
  std::string line;
};

[[noreturn]] void fail(const char* fmt, const std::string& name) {
  char buf[2300];
  std::snprintf(buf, sizeof buf, fmt, name.c_str());
  throw GatherFail{buf};
}

// Opens a piece for reading; a missing or unreadable file is an error naming it.
void open_piece(GmfFile& f, const std::string& name) {
  if (!f.open_read(name)) fail("  ## ERROR: GMFWRTMSHGATHER: PIECE FILE %s NOT FOUND OR NOT READABLE \n", name);
  if (f.ver() < 1 || f.ver() > 4 || f.dim() != 3)
    fail("  ## ERROR: GMFWRTMSHGATHER: WRONG MESH FORMAT VERSION OR DIMENSION IN %s \n", name);
}

}  // namespace

bool gmfwrtmshgather_(std::string_view base, std::string_view out, int n, const int* list, int, int itfref) {
  const std::string outmesh = std::string(out) + ".meshb", outsol = std::string(out) + ".solb";
  bool created = false;
  try {
    std::vector<Piece> pieces(std::size_t(std::max(n, 0)));
    ChronoRecord timer;
    // The counts first, to size the tables to the pieces.
    std::int64_t total = 0;
    for (int i = 0; i < n; ++i) {
      Piece& p = pieces[std::size_t(i)];
      p.mesh = dzp_meshname(base, list[i]);
      p.sol = dzp_solname(base, list[i]);
      GmfFile f;
      open_piece(f, p.mesh);
      const std::int64_t nv = GmfStatKwd(f.h(), GmfVertices), nt = GmfStatKwd(f.h(), GmfTetrahedra),
                         nf = GmfStatKwd(f.h(), GmfTriangles);
      if (nv > INT_MAX || nt > INT_MAX || nf > INT_MAX) fail("  ## ERROR: GMFWRTMSHGATHER: PIECE %s TOO LARGE \n", p.mesh);
      p.nv = int(nv), p.nt = int(nt), p.nf = int(nf);
      total += nv;
    }
    const int expect = int(std::min<std::int64_t>(std::max<std::int64_t>(total, 1024), 1 << 23));
    Hash2Table* ids = vardoa_newHash2Table(expect, expect);
    if (ids == nullptr) throw std::bad_alloc();
    struct IdsGuard {
      Hash2Table* t;
      ~IdsGuard() { vardoa_freeHash2Table(t); }
    } idsGuard{ids};
    std::vector<double> nodexyz{0, 0, 0};
    std::vector<int> nodeId{0}, nodeItf{0}, nodeMerged{0};
    ItfFaces itf(expect / 4), inner(1024);
    std::int64_t nvm = 0, nfm = 0, ntm = 0, nfinner = 0;

    // Reading pass: ids to nodes, interface faces matched across pieces.
    for (Piece& p : pieces) {
      if (p.nv == 0) continue;
      initTime(&timer);
      chrono(1, &timer);
      GmfFile f;
      open_piece(f, p.mesh);
      p.node.assign(std::size_t(p.nv) + 1, 0);
      GmfGotoKwd(f.h(), GmfVertices);
      for (int v = 1; v <= p.nv; ++v) {
        std::int64_t ref = 0;
        double x[3];
        if (!GmfGetLinVal(f.h(), GmfVertices, &ref, 1, x, 3, nullptr, 0))
          fail("  ## ERROR: GMFWRTMSHGATHER: CANNOT READ THE VERTICES OF %s \n", p.mesh);
        if (ref <= 0) {
          ++nvm;
          continue;
        }
        const int id = int(ref);
        if (Hash2Item* it = vardoa_findHash2Table(ids, id)) {
          const int nd = it->value;
          const double* y = &nodexyz[3 * std::size_t(nd)];
          const double d2 = (x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]);
          if (d2 > 1e-12)
            kprintf("  ## warning unmatching gids ! gid %d xyz=%lg %lg %lg with gid %d xyz = %lg %lg %lg \n", id, x[0],
                    x[1], x[2], nodeId[std::size_t(nd)], y[0], y[1], y[2]);
          p.node[std::size_t(v)] = nd;
        } else {
          const int nd = int(nodeId.size());
          const int pair[2] = {id, nd};
          if (vardoa_addHash2Table(ids, pair) != 0) throw std::bad_alloc();
          nodeId.push_back(id);
          nodeItf.push_back(0);
          nodeMerged.push_back(0);
          nodexyz.insert(nodexyz.end(), {x[0], x[1], x[2]});
          p.node[std::size_t(v)] = nd;
          ++nvm;
        }
      }
      GmfGotoKwd(f.h(), GmfTriangles);
      for (int j = 1; j <= p.nf; ++j) {
        std::int64_t t[4];
        if (!GmfGetLinVal(f.h(), GmfTriangles, t, 4, nullptr, 0, nullptr, 0) || t[0] < 1 || t[0] > p.nv || t[1] < 1 ||
            t[1] > p.nv || t[2] < 1 || t[2] > p.nv)
          fail("  ## ERROR: GMFWRTMSHGATHER: INVALID TRIANGLE IN %s \n", p.mesh);
        const int a = p.node[std::size_t(t[0])], b = p.node[std::size_t(t[1])], c = p.node[std::size_t(t[2])];
        if (t[3] >= itfref) {
          if (a == 0 || b == 0 || c == 0) fail("  ## ERROR: GMFWRTMSHGATHER: INTERFACE FACE WITHOUT GLOBAL IDS IN %s \n", p.mesh);
          add_itf(itf, a, b, c);
        } else if (a != 0 && b != 0 && c != 0) {
          // A triangle of an internal surface between two pieces: one copy is kept.
          const int before = inner.count();
          add_itf(inner, a, b, c);
          if (inner.count() != before) ++nfinner;
        } else {
          ++nfm;
        }
      }
      ntm += p.nt;
      chrono(2, &timer);
      kprintf("  file %s processed  : vertices %12d triangles %12d tetrahedra %12d real %lg nbrgid %d \n", p.mesh.c_str(),
              p.nv, p.nf, p.nt, timer.wallTotal, int(nodeId.size()) - 1);
    }
    kprintf("  before merge: nbr. of interfaces faces       %10d\n", itf.count());
    kprintf("  before merge: nbr. of points at interfaces   %10d\n", int(nodeId.size()) - 1);
    int unmatched = 0;
    for (int r = 1; r <= itf.count(); ++r) {
      const ItfFaces::Rec& rec = itf.recs[std::size_t(r)];
      if (rec.matched) continue;
      ++unmatched;
      nodeItf[std::size_t(rec.a)] = nodeItf[std::size_t(rec.b)] = nodeItf[std::size_t(rec.c)] = 1;
    }
    nfm += nfinner + unmatched;
    int flagged = 0;
    for (std::size_t nd = 1; nd < nodeItf.size(); ++nd) flagged += nodeItf[nd];
    kprintf("  after merge:  number of interfaces faces     %10d \n", unmatched);
    kprintf("  after merge:  number of points at interfaces %10d \n", flagged);
    if (nvm > INT_MAX || nfm > INT_MAX) fail("  ## ERROR: GMFWRTMSHGATHER: MERGED MESH %s TOO LARGE \n", outmesh);

    // Merged numbers: the first piece that brings a node writes its vertex.
    int next = 0;
    for (Piece& p : pieces) {
      if (p.nv == 0) continue;
      p.merged.assign(std::size_t(p.nv) + 1, 0);
      p.dup.assign(std::size_t(p.nv) + 1, 0);
      for (int v = 1; v <= p.nv; ++v) {
        const int nd = p.node[std::size_t(v)];
        if (nd == 0) {
          p.merged[std::size_t(v)] = ++next;
        } else if (nodeMerged[std::size_t(nd)] == 0) {
          p.merged[std::size_t(v)] = nodeMerged[std::size_t(nd)] = ++next;
        } else {
          p.merged[std::size_t(v)] = nodeMerged[std::size_t(nd)];
          p.dup[std::size_t(v)] = 1;
        }
      }
    }

    // Mesh writing pass.
    initTime(&timer);
    chrono(1, &timer);
    GmfFile o;
    created = true;
    if (!o.open_write(outmesh, ntm >= INT_MAX ? 4 : 3, 3))
      fail("\n  ## ERROR: GMFWRTMSHGATHER: CANNOT CREATE MESH %s \n", outmesh);
    GmfSetKwd(o.h(), GmfVertices, nvm);
    for (Piece& p : pieces) {
      if (p.nv == 0) continue;
      GmfFile f;
      open_piece(f, p.mesh);
      GmfGotoKwd(f.h(), GmfVertices);
      for (int v = 1; v <= p.nv; ++v) {
        std::int64_t ref = 0;
        double x[3];
        if (!GmfGetLinVal(f.h(), GmfVertices, &ref, 1, x, 3, nullptr, 0))
          fail("  ## ERROR: GMFWRTMSHGATHER: CANNOT READ THE VERTICES OF %s \n", p.mesh);
        if (p.dup[std::size_t(v)]) continue;
        const int nd = p.node[std::size_t(v)];
        const std::int64_t r = nd != 0 && nodeItf[std::size_t(nd)] ? nodeId[std::size_t(nd)] : 0;
        GmfSetLinVal(o.h(), GmfVertices, &r, 1, x, 3, nullptr, 0);
      }
    }
    GmfSetKwd(o.h(), GmfTriangles, nfm);
    std::vector<char> innerWritten(std::size_t(inner.count()) + 1, 0);
    for (Piece& p : pieces) {
      if (p.nv == 0) continue;
      GmfFile f;
      open_piece(f, p.mesh);
      GmfGotoKwd(f.h(), GmfTriangles);
      for (int j = 1; j <= p.nf; ++j) {
        std::int64_t t[4];
        if (!GmfGetLinVal(f.h(), GmfTriangles, t, 4, nullptr, 0, nullptr, 0))
          fail("  ## ERROR: GMFWRTMSHGATHER: INVALID TRIANGLE IN %s \n", p.mesh);
        const int a = p.node[std::size_t(t[0])], b = p.node[std::size_t(t[1])], c = p.node[std::size_t(t[2])];
        if (t[3] >= itfref) {
          if (itf.recs[std::size_t(find_itf(itf, a, b, c))].matched) continue;
        } else if (a != 0 && b != 0 && c != 0) {
          char& w = innerWritten[std::size_t(find_itf(inner, a, b, c))];
          if (w) continue;
          w = 1;
        }
        const std::int64_t line[4] = {p.merged[std::size_t(t[0])], p.merged[std::size_t(t[1])],
                                      p.merged[std::size_t(t[2])], t[3]};
        GmfSetLinVal(o.h(), GmfTriangles, line, 4, nullptr, 0, nullptr, 0);
      }
    }
    GmfSetKwd(o.h(), GmfTetrahedra, ntm);
    for (int i = 0; i < n; ++i) {
      Piece& p = pieces[std::size_t(i)];
      if (p.nv == 0) continue;
      GmfFile f;
      open_piece(f, p.mesh);
      GmfGotoKwd(f.h(), GmfTetrahedra);
      for (int j = 1; j <= p.nt; ++j) {
        std::int64_t t[5];
        if (!GmfGetLinVal(f.h(), GmfTetrahedra, t, 5, nullptr, 0, nullptr, 0) || t[0] < 1 || t[0] > p.nv ||
            t[1] < 1 || t[1] > p.nv || t[2] < 1 || t[2] > p.nv || t[3] < 1 || t[3] > p.nv)
          fail("  ## ERROR: GMFWRTMSHGATHER: INVALID TETRAHEDRON IN %s \n", p.mesh);
        const std::int64_t line[5] = {p.merged[std::size_t(t[0])], p.merged[std::size_t(t[1])],
                                      p.merged[std::size_t(t[2])], p.merged[std::size_t(t[3])], i};
        GmfSetLinVal(o.h(), GmfTetrahedra, line, 5, nullptr, 0, nullptr, 0);
      }
    }
    if (!o.finish()) fail("\n  ## ERROR: GMFWRTMSHGATHER: CANNOT WRITE MESH %s \n", outmesh);
    chrono(2, &timer);
    kprintf("  file %s created  : %12d vertices  %12d triangles  %12d tetrahedra  real %lg \n", outmesh.c_str(),
            int(nvm), int(nfm), int(std::min<std::int64_t>(ntm, INT_MAX)), timer.wallTotal);

    // Metric writing pass: the lines of the vertices written, in the same order.
    initTime(&timer);
    chrono(1, &timer);
    GmfFile s;
    if (!s.open_write(outsol, GetFilVer(int(nvm), int(std::min<std::int64_t>(ntm, INT_MAX)), int(nfm)), 3))
      fail("\n  ## ERROR: GMFWRTMSHGATHER: CANNOT CREATE MESH %s \n", outsol);
    const int types[1] = {GmfSymMat};
    GmfSetKwd(s.h(), GmfSolAtVertices, nvm, 1, types);
    for (Piece& p : pieces) {
      if (p.nv == 0) continue;
      GmfFile f;
      if (!f.open_read(p.sol)) fail("  ## ERROR: GMFWRTMSHGATHER: PIECE FILE %s NOT FOUND OR NOT READABLE \n", p.sol);
      int nfld = 0, nval = 0, typ[GmfMaxTyp] = {};
      const std::int64_t lines = GmfStatKwd(f.h(), GmfSolAtVertices, &nfld, &nval, typ);
      if (nfld != 1 || typ[0] != GmfSymMat) {
        char buf[2300];
        std::snprintf(buf, sizeof buf,
                      "  ## ERROR: GMFWRTMSHGATHER: : WRONG NUMBER OF SOLUTION FIELDS %d (MUST BE 1) FILE %s\n", nfld,
                      p.sol.c_str());
        throw GatherFail{buf};
      }
      if (lines != p.nv) fail("  ## ERROR: GMFWRTMSHGATHER: METRIC FILE %s DOES NOT MATCH ITS MESH \n", p.sol);
      GmfGotoKwd(f.h(), GmfSolAtVertices);
      for (int v = 1; v <= p.nv; ++v) {
        double line[6];
        if (!GmfGetLinVal(f.h(), GmfSolAtVertices, nullptr, 0, line, 6, nullptr, 0))
          fail("  ## ERROR: GMFWRTMSHGATHER: CANNOT READ THE METRIC OF %s \n", p.sol);
        if (!p.dup[std::size_t(v)]) GmfSetLinVal(s.h(), GmfSolAtVertices, nullptr, 0, line, 6, nullptr, 0);
      }
    }
    if (!s.finish()) fail("\n  ## ERROR: GMFWRTMSHGATHER: CANNOT WRITE MESH %s \n", outsol);
    chrono(2, &timer);
    kprintf("  file %s created  :                                                                          real %lg \n",
            outsol.c_str(), timer.wallTotal);
    return true;
  } catch (const GatherFail& e) {
    std::fflush(stdout);
    std::fputs(e.line.c_str(), stderr);
    std::fflush(stderr);
    if (created) {
      std::remove(outmesh.c_str());
      std::remove(outsol.c_str());
    }
    return false;
  }
}

void dump_gid(int n, const double* xyz, const int* entries) {
  std::FILE* f = std::fopen("gid.txt", "w");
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
