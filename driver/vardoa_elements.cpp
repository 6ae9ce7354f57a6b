// Element readers of the input mesh: triangles, quadrilaterals, cubic triangles, pyramids, prisms
// and hexahedra, with the cuts that make an all-simplicial mesh.
#include "driver/vardoa_elements.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "support/vardoa_msh.hpp"
#include "driver/vardoa_parser.hpp"
#include "support/vardoa_renum.hpp"
#include "meshio/gmflib.hpp"
#include "support/am_hash.hpp"
#include "support/fatal.hpp"

namespace {

// ---- Cut tables (local vertex numbers from 0) --------------------------------------------------

constexpr int kQuadCut[2][2][3] = {{{0, 1, 2}, {0, 2, 3}}, {{0, 1, 3}, {1, 2, 3}}};
// Apex 4 closes both pieces. Row 0 cuts the base 0-1-2-3 along the diagonal 0-2, row 1 along 1-3.
constexpr int kPyrCut[2][2][4] = {{{0, 1, 2, 4}, {0, 2, 3, 4}}, {{1, 2, 3, 4}, {1, 3, 0, 4}}};
// Both rows cut the two quadrilateral faces at vertex 0 along 0-4 and 0-5. They differ on the face
// 1-2-5-4: row 0 uses the diagonal 1-5, row 1 uses 2-4.
constexpr int kPriCut[2][3][4] = {{{0, 1, 2, 5}, {0, 1, 5, 4}, {0, 4, 5, 3}},
                                  {{0, 1, 2, 4}, {0, 4, 2, 5}, {0, 4, 5, 3}}};
// The hexahedron configurations in use: 0 (5 pieces), 1, 3 and 5, chosen by the number of faces
// away from vertex 0 that are cut through vertex 6.
constexpr int kHexPieces[4] = {5, 6, 6, 6};
constexpr int kHexCut[4][6][4] = {
    {{0, 1, 2, 5}, {0, 2, 7, 5}, {0, 2, 3, 7}, {0, 5, 7, 4}, {2, 7, 5, 6}, {0, 0, 0, 0}},
    {{0, 5, 7, 4}, {0, 1, 7, 5}, {1, 6, 7, 5}, {0, 7, 2, 3}, {0, 7, 1, 2}, {1, 7, 6, 2}},
    {{0, 4, 5, 6}, {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 1, 2, 5}, {0, 3, 6, 2}, {0, 6, 5, 2}},
    {{0, 2, 3, 6}, {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 5, 6, 4}, {1, 5, 6, 0}, {1, 6, 2, 0}}};
// Corners are 0, 1, 2. Nodes 3 and 4 follow the side from 0 to 1, 5 and 6 the side from 1 to 2, 7
// and 8 the side from 2 to 0, and 9 lies inside. All nine pieces turn the same way as 0-1-2.
constexpr int kP3Cut[9][3] = {{0, 3, 8}, {3, 4, 9}, {3, 9, 8}, {8, 9, 7}, {9, 6, 7},
                              {7, 6, 2}, {9, 5, 6}, {9, 4, 5}, {4, 1, 5}};

// Rotations bringing the smallest vertex to position 0: new position i takes old vertex rot[s][i].
constexpr int kPriRot[6][6] = {{0, 1, 2, 3, 4, 5}, {1, 2, 0, 4, 5, 3}, {2, 0, 1, 5, 3, 4},
                               {3, 5, 4, 0, 2, 1}, {4, 3, 5, 1, 0, 2}, {5, 4, 3, 2, 1, 0}};
// Each row also puts the corner opposite the chosen one at position 6, which the face tests of the
// hexahedron cut rely on. In row 1, position 6 holds old vertex 7.
constexpr int kHexRot[8][8] = {{0, 1, 2, 3, 4, 5, 6, 7}, {1, 0, 4, 5, 2, 3, 7, 6}, {2, 1, 5, 6, 3, 0, 4, 7},
                               {3, 0, 1, 2, 7, 4, 5, 6}, {4, 0, 3, 7, 5, 1, 2, 6}, {5, 1, 0, 4, 6, 2, 3, 7},
                               {6, 2, 1, 5, 7, 3, 0, 4}, {7, 3, 2, 6, 4, 0, 1, 5}};

// Position of the smallest of n numbers, the first among equal ones.
int smallest(const int32_t* v, int n) {
  int s = 0;
  for (int i = 1; i < n; ++i)
    if (v[i] < v[s]) s = i;
  return s;
}

// ---- Reading ------------------------------------------------------------------------------------

constexpr int kMaxMessages = 15;
// Size of RefCheck::first, so the closing list cannot show more lines than this.
constexpr int kMaxRemembered = 10;

// The error lines of one reader: at most 15, then the cut-off line once.
struct Messages {
  const char* cutoff;
  int printed = 0;
  // Callers test allow() before printing and call count() after it. Once the limit is reached the
  // elements are still dropped, just without a line.
  bool allow() const { return printed < kMaxMessages; }
  void count() {
    // The cut-off line follows the 15th message at once, even when no 16th would have come.
    if (++printed == kMaxMessages) std::fputs(cutoff, stderr);
  }
};

// Declared as not returning, so vardoa_ioerror_ has to end the run. The helpers below rely on it:
// after a failed read they do not hand control back with unset values.
[[noreturn]] void unreadable(const char* keyword) {
  std::fprintf(stderr, "  ## ERROR: VARDO.A: CANNOT READ %s IN MESH FILE \n", keyword);
  vardoa_ioerror_();
}

// Number of lines of a keyword; 0 when absent.
int64_t keyword_count(int64_t file, int code, const char* keyword) {
  const int64_t n = GmfStatKwd(file, code);
  if (n < 0) unreadable(keyword);
  return n;
}

void goto_keyword(int64_t file, int code, const char* keyword) {
  if (!GmfGotoKwd(file, code)) unreadable(keyword);
}

// nints covers the vertices and the trailing reference, for example 4 for a triangle and 9 for a
// hexahedron. No real values are requested.
void get_line(int64_t file, int code, const char* keyword, int64_t* ints, int nints) {
  if (!GmfGetLinVal(file, code, ints, nints, nullptr, 0, nullptr, 0)) unreadable(keyword);
}

// Vertices are numbered from 1 in the file. The test takes 64 bits so that a huge number is
// refused before it is narrowed.
bool in_range(int64_t v, int32_t npoin) { return v >= 1 && v <= npoin; }

// The lower bound is -INT32_MAX rather than INT32_MIN, so the result can be negated without
// overflow, as readtrirows does with references.
int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, -INT32_MAX, INT32_MAX)); }

// The capacity lines of the element readers, then code 5.
[[noreturn]] void no_room(const msh& m, int64_t n, const char* kind) {
  std::fprintf(stderr, "  ## ERROR: VARDO.A: NOT ENOUGH MEMORY TO READ MESH \n");
  std::fprintf(stderr, "  USE -mem TO INCREASE MEMORY\n");
  std::fprintf(stderr, "  %10d Vertex \n  %10d Tetrahedra   \n  %10d Triangles\n", m.npoin, m.nelem, m.nface);
  // kind is itself the format string, so each caller must pass text with exactly one integer
  // conversion. The count is capped to fit it.
  std::fprintf(stderr, kind, int(std::min<int64_t>(n, INT32_MAX)));
  vardoa_memoryexit_();
}

// Common guard of the readers. lpoin is required because every stored vertex goes through
// map_vertex.
bool usable(const Parser* opt, const msh* mesh) { return opt && mesh && mesh->self && mesh->lpoin; }

// Turns a file vertex (from 1) into its record vertex. There is no bounds check, so in_range must
// have accepted v first.
int32_t map_vertex(const msh& m, int64_t v) { return m.lpoin[std::size_t(v - 1)]; }

// Stores a triangle of record vertices at position nface + 1 without counting it.
int32_t* place_triangle(msh& m, const int32_t v[3], int32_t ref) {
  // Capacity is tested before the write. As nface is not raised here, a triangle the caller does
  // not keep is simply overwritten by the next one placed.
  if (m.nface >= m.nfamax || !m.bface) no_room(m, m.nface + 1, "  %10d Triangles to add\n");
  int32_t* row = m.bface + std::size_t(m.nface) * 4;
  // The row gets its vertices through switchTriIdx. The duplicate test and its messages read them
  // back from the row, not from v.
  switchTriIdx(v, row);
  row[3] = ref;
  return row;
}

void put_tet(msh& m, const Parser& opt, const int32_t file[4], int64_t ref) {
  int32_t v[4];
  // Mapping comes before the comparison below because two different file vertices may share one
  // record vertex, which shows only in the mapped numbers.
  for (int k = 0; k < 4; ++k) v[k] = map_vertex(m, file[k]);
  // A piece with a repeated vertex has no volume (a degenerate element): it is not a tetrahedron.
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b)
      if (v[a] == v[b]) return;
  // Tested after the repeated-vertex check, so a dropped piece needs no room.
  if (m.nelem >= m.nemax || !m.intmat || !m.coltet) no_room(m, m.nelem + 1, "  %10d Tetrahedra to add\n");
  switchTetIdx(v, m.intmat + std::size_t(m.nelem) * 4);
  // The element's reference is kept only when useTetRef is 1; otherwise every tetrahedron gets 0.
  m.coltet[m.nelem] = opt.useTetRef == 1 ? clamp32(ref) : 0;
  ++m.nelem;
}

// Lets OwnedTable release a table made by duplicate_table when the reader returns. A table given
// by the caller never enters it and stays the caller's.
struct TableDeleter {
  void operator()(HashTable* t) const { vardoa_FreeHashTable(t); }
};
using OwnedTable = std::unique_ptr<HashTable, TableDeleter>;

// The duplicate-face table: the caller's, or one of the reader's own for n triangles.
HashTable* duplicate_table(HashTable* given, int64_t n, OwnedTable& own) {
  if (given) return given;
  // At least 1 and below INT32_MAX, since the table takes int sizes. The same figure serves for
  // both arguments of the constructor.
  const int size = int(std::min<int64_t>(std::max<int64_t>(n, 1), INT32_MAX - 1));
  own.reset(vardoa_NewHashTable(size, size));
  vardoa_checkAlloc("duplicate face table", own.get());
  return own.get();
}

// A triangle with a reference below 1, remembered for the closing list.
struct BadRef {
  // Line number in the file, from 1. For quadrilaterals it is the quad's number, so both halves of
  // one quad can be listed under it.
  int64_t number;
  int32_t row[4];
};

// The surface-reference bookkeeping shared by the triangle and quadrilateral readers.
struct RefCheck {
  int64_t invalid = 0;
  BadRef first[kMaxRemembered];
  void note(int64_t number, const int32_t* row) {
    // The row is copied, not pointed to: if the triangle turns out to be a duplicate, its place in
    // bface is reused by the next one.
    if (invalid < kMaxRemembered) first[invalid] = {number, {row[0], row[1], row[2], row[3]}};
    // Counts past the remembered ten, so conclude() knows whether the list was cut short.
    ++invalid;
  }
  // Lists the invalid references and ends the run with code 7, when there are some.
  void conclude() const {
    // Called after the reading loop, so a single run reports several bad references instead of
    // stopping at the first.
    if (invalid == 0) return;
    std::fprintf(stderr, "  ## ERROR: VARDO.A: INVALID SURFACE REFERENCES, TRIANGLE REFERENCES MUST BE >= 1 \n");
    for (int64_t k = 0; k < std::min<int64_t>(invalid, kMaxRemembered); ++k) {
      const BadRef& b = first[k];
      std::fprintf(stderr, "  FACE %d = [%d %d %d] REFERENCE %d \n", int(b.number), b.row[0], b.row[1], b.row[2],
                   b.row[3]);
    }
    if (invalid > kMaxRemembered) std::fputs("  --- NO MORE ERRORS PRINTED \n", stderr);
    vardoa_exit(7);
  }
};

// Keeps the triangle placed at nface + 1 unless the table already holds its three vertices.
void keep_unless_duplicate(msh& m, HashTable* table, Messages& msg) {
  const int32_t* row = m.bface + std::size_t(m.nface) * 4;
  // A repeated face is dropped whatever its reference: the first one read wins. The lookup uses
  // the three vertices alone.
  if (vardoa_HashTabFindTetVoi(table, row[0], row[1], row[2])) {
    if (msg.allow()) {
      std::printf("  ## WARNING: REMOVING DUPLICATED FACE %d %d %d REF %d \n", row[0], row[1], row[2], row[3]);
      msg.count();
    }
    return;
  }
  // The table stores the triangle under its number from 1, nface + 1, which becomes valid with the
  // increment below. A non-zero result is treated as lack of room.
  if (vardoa_AddHashTabTetVoi(table, m.nface + 1, row[0], row[1], row[2], row[3]) != 0)
    no_room(m, m.nface + 1, "  %10d Triangles in the duplicate table\n");
  ++m.nface;
}

// Stores a triangle of file vertices like vardoa_addsubtri: a vertex out of range drops it
// silently, two equal vertices with a line numbered `number`.
void add_sub_triangle(msh& m, const Parser& opt, int64_t number, const int32_t file[3], int64_t ref) {
  // All three vertices are checked before any is mapped, because map_vertex indexes lpoin
  // directly.
  for (int k = 0; k < 3; ++k)
    if (!in_range(file[k], m.npoin)) return;
  int32_t v[3];
  for (int k = 0; k < 3; ++k) v[k] = map_vertex(m, file[k]);
  // Compared after the mapping, while the message shows the file's own numbers. This path consults
  // no duplicate table.
  if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) {
    std::fprintf(stderr, "  ## ERROR: VARDO.A: TRIANGLE %d = [%d %d %d ] IS INVALID \n", int(number), file[0],
                 file[1], file[2]);
    return;
  }
  place_triangle(m, v, opt.ignoreSurfRef ? 1 : clamp32(ref));
  ++m.nface;
}

}  // namespace

// ---- Cuts ---------------------------------------------------------------------------------------

int vardoa_cutQuad(const int32_t q[4], int32_t tri[2][3]) {
  // The cut runs through the smallest vertex, so two elements sharing a quadrilateral choose the
  // same diagonal whatever their vertex order. For q = (7, 3, 9, 5), min(7, 9) = 7 is not below
  // min(3, 5) = 3, so the pieces are (7, 3, 5) and (3, 9, 5), joined along 3-5.
  const int cfg = std::min(q[0], q[2]) < std::min(q[1], q[3]) ? 0 : 1;
  for (int p = 0; p < 2; ++p)
    for (int k = 0; k < 3; ++k) tri[p][k] = q[kQuadCut[cfg][p][k]];
  return cfg;
}

// Rotating the base brings its smallest vertex to p[0], so distinct base vertices give
// configuration 0. Configuration 1 needs a neighbour equal to p[0]: base (5, 5, 7, 8) compares 5
// with 5 and takes the diagonal 1-3, which leaves one piece with a repeated vertex for put_tet to
// drop.
int vardoa_cutPyramid(const int32_t in[5], int32_t tet[2][4]) {
  const int s = smallest(in, 4);
  const int32_t p[5] = {in[s], in[(s + 1) % 4], in[(s + 2) % 4], in[(s + 3) % 4], in[4]};
  const int cfg = std::min(p[0], p[2]) < std::min(p[1], p[3]) ? 0 : 1;
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 4; ++k) tet[t][k] = p[kPyrCut[cfg][t][k]];
  return 2;
}

// The smallest vertex goes to position 0 and fixes two face diagonals, leaving one to choose. For
// (4, 8, 6, 2, 9, 7) the smallest is at position 3 and p = (2, 7, 9, 4, 6, 8). Then min(7, 8) = 7
// is not below min(9, 6) = 6, so row 1 cuts along 9-6 and gives (2, 7, 9, 6), (2, 6, 9, 8) and (2,
// 6, 8, 4).
int vardoa_cutPrism(const int32_t in[6], int32_t tet[3][4]) {
  const int s = smallest(in, 6);
  int32_t p[6];
  for (int i = 0; i < 6; ++i) p[i] = in[kPriRot[s][i]];
  // The diagonal of the quadrilateral face that does not hold vertex 0.
  const int cfg = std::min(p[1], p[5]) < std::min(p[2], p[4]) ? 0 : 1;
  for (int t = 0; t < 3; ++t)
    for (int k = 0; k < 4; ++k) tet[t][k] = p[kPriCut[cfg][t][k]];
  return 3;
}

// Returns 5 or 6. With 5 the last row of tet is left unwritten, so callers must loop to the
// returned count. For vertices 1 to 8 in order, the flags are true, false, true: f2 is the odd
// one, the second turn gives (1, 4, 8, 5, 2, 3, 7, 6), and configuration 2 yields six pieces, the
// first being (1, 2, 3, 7).
int vardoa_cutHexahedron(const int32_t in[8], int32_t tet[6][4]) {
  const int s = smallest(in, 8);
  int32_t p[8];
  for (int i = 0; i < 8; ++i) p[i] = in[kHexRot[s][i]];
  // The three faces away from vertex 0: is each cut through vertex 6?
  const bool f1 = std::min(p[1], p[6]) < std::min(p[2], p[5]);
  const bool f2 = std::min(p[3], p[6]) < std::min(p[2], p[7]);
  const bool f3 = std::min(p[4], p[6]) < std::min(p[5], p[7]);
  // Turn about the diagonal 0-6 so that the odd flag, when there is one, is the first.
  if (f1 == f2 && f3 != f1) {
    // This turn moves the face 4-5-6-7, tested by f3, to the place of 1-2-6-5, tested by f1.
    // Corners 0 and 6 stay where they are.
    const int32_t q[8] = {p[0], p[4], p[5], p[1], p[3], p[7], p[6], p[2]};
    std::copy(q, q + 8, p);
  } else if (f1 == f3 && f2 != f1) {
    // The opposite turn, which brings the face of f2 to the place of f1.
    const int32_t q[8] = {p[0], p[3], p[7], p[4], p[1], p[2], p[6], p[5]};
    std::copy(q, q + 8, p);
  }
  // The flags are not recomputed after a turn because their sum does not change; the turn has
  // already put the odd face where the table expects it.
  const int cfg = int(f1) + int(f2) + int(f3);  // tables 0, 1, 3, 5
  for (int t = 0; t < kHexPieces[cfg]; ++t)
    for (int k = 0; k < 4; ++k) tet[t][k] = p[kHexCut[cfg][t][k]];
  return kHexPieces[cfg];
}

void vardoa_cutP3Triangle(const int32_t t[10], int32_t tri[9][3]) {
  for (int p = 0; p < 9; ++p)
    for (int k = 0; k < 3; ++k) tri[p][k] = t[kP3Cut[p][k]];
}

// ---- Readers ------------------------------------------------------------------------------------

void vardoa_readtri(int64_t file, Parser* opt, msh* mesh, HashTable* table) {
  if (!usable(opt, mesh)) return;
  // Reset before the keyword is looked up, so a file without triangles leaves the count at 0.
  mesh->nface = 0;
  const int64_t n = keyword_count(file, GmfTriangles, "Triangles");
  if (n == 0) return;
  vardoa_checkMeshCounts(*mesh, mesh->npoin, mesh->nelem, n);
  goto_keyword(file, GmfTriangles, "Triangles");
  // The callback ignores the row index and reads the next line of the file, so readtrirows must
  // ask for rows once each and in increasing order.
  vardoa_readtrirows(opt, mesh, table, n, [file](int64_t, int64_t l[4]) { get_line(file, GmfTriangles, "Triangles", l, 4); });
}

void vardoa_readtrirows(Parser* opt, msh* mesh, HashTable* table, int64_t n, const TriangleRows& next) {
  if (!usable(opt, mesh)) return;
  msh& m = *mesh;
  m.nface = 0;
  if (n <= 0) return;
  vardoa_checkMeshCounts(m, m.npoin, m.nelem, n);
  // Must outlive the loop: dup may point to the table it owns.
  OwnedTable own;
  HashTable* dup = duplicate_table(table, n, own);

  Messages msg{"  --- NO MORE ERROR PRINTED \n"};
  RefCheck refs;
  int64_t discarded = 0;
  bool madePositive = false;
  for (int64_t i = 0; i < n; ++i) {
    int64_t l[4];
    next(i, l);
    // Narrowed copies for the messages; the tests below use the 64-bit values.
    const int32_t shown[3] = {clamp32(l[0]), clamp32(l[1]), clamp32(l[2])};
    if (!in_range(l[0], m.npoin) || !in_range(l[1], m.npoin) || !in_range(l[2], m.npoin)) {
      if (msg.allow()) {
        std::fprintf(stderr, "  ## ERROR: VARDO.A: TRIANGLE %d = [%d %d %d ] HAS OUT OF BOUND VERTICES \n",
                     int(i + 1), shown[0], shown[1], shown[2]);
        msg.count();
      }
      ++discarded;
      continue;
    }
    if (l[0] == l[1] || l[1] == l[2] || l[0] == l[2]) {
      if (msg.allow()) {
        std::fprintf(stderr, "  ## ERROR: VARDO.A: TRIANGLE %d = [%d %d %d ] IS INVALID \n", int(i + 1), shown[0],
                     shown[1], shown[2]);
        msg.count();
      }
      ++discarded;
      continue;
    }
    const int32_t v[3] = {map_vertex(m, l[0]), map_vertex(m, l[1]), map_vertex(m, l[2])};
    int32_t ref = opt->ignoreSurfRef ? 1 : clamp32(l[3]);
    if (l[3] < 1 && opt->ignoreNegativeSurf == 1) {
      // Turns -4 into 4 and 0 into 1, so no reference below 1 remains to be noted further down.
      ref = std::max(-ref, 1);
      madePositive = true;
    }
    const int32_t* row = place_triangle(m, v, ref);
    // Noted before the duplicate test, so a bad reference ends the run even when its triangle is
    // then removed.
    if (ref < 1 && opt->ignoreSurfRef == 0) refs.note(i + 1, row);
    keep_unless_duplicate(m, dup, msg);
  }
  if (discarded > 0) std::fprintf(stderr, "  ## %lld TRIANGLE(S) DISCARDED \n", (long long)discarded);
  refs.conclude();
  if (madePositive) std::printf("  ## WARNING: VARDO.A: NEGATIVE INVALID SURFACE REFERENCES IGNORED \n");
}

void vardoa_addsubtri(int32_t npoin, int64_t index, Parser* opt, msh* mesh, void*, const int32_t triangle[4]) {
  if (!usable(opt, mesh) || !triangle) return;
  // From here on limit replaces npoin in the tests, since lpoin is indexed by vertex number.
  msh& m = *mesh;
  // Never beyond the vertices that the renumbering covers.
  const int32_t limit = std::min(npoin, m.npoin);
  const int32_t file[3] = {triangle[0], triangle[1], triangle[2]};
  for (int k = 0; k < 3; ++k)
    if (!in_range(file[k], limit)) return;
  // index counts from 0, while messages number triangles from 1.
  add_sub_triangle(m, *opt, index + 1, file, triangle[3]);
}

void vardoa_readqua(int64_t file, Parser* opt, msh* mesh, HashTable* table) {
  if (!usable(opt, mesh)) return;
  msh& m = *mesh;
  const int64_t n = keyword_count(file, GmfQuadrilaterals, "Quadrilaterals");
  if (n == 0) return;
  // Every quad may give two triangles, added after those already in the record, as nface is not
  // reset here.
  if (m.nface + 2 * n > m.nfamax) no_room(m, n, "  %10d Quads \n");
  OwnedTable own;
  // Without a caller's table the new one starts empty, so it finds repeats among the quads' own
  // triangles. Matching triangles read earlier takes the table that was filled with them.
  HashTable* dup = duplicate_table(table, 2 * n, own);
  goto_keyword(file, GmfQuadrilaterals, "Quadrilaterals");

  Messages msg{"  --- NO MORE ERROR PRINTED \n"};
  RefCheck refs;
  int64_t discarded = 0;
  for (int64_t i = 0; i < n; ++i) {
    int64_t l[5];
    get_line(file, GmfQuadrilaterals, "Quadrilaterals", l, 5);
    const int32_t q[4] = {clamp32(l[0]), clamp32(l[1]), clamp32(l[2]), clamp32(l[3])};
    bool inside = true;
    for (int k = 0; k < 4; ++k) inside = inside && in_range(l[k], m.npoin);
    if (!inside) {
      if (msg.allow()) {
        std::fprintf(stderr, "  ## ERROR: VARDO.A: QUAD %d = [%d %d %d %d] HAS OUT OF BOUND VERTICES \n", int(i + 1),
                     q[0], q[1], q[2], q[3]);
        msg.count();
      }
      ++discarded;
      continue;
    }
    // The fourth vertex is not compared here. A quad such as (4, 6, 9, 9) is cut into (4, 6, 9)
    // and (4, 9, 9); the second piece is refused below and the first is kept.
    if (q[0] == q[1] || q[1] == q[2] || q[0] == q[2]) {
      if (msg.allow()) {
        std::fprintf(stderr, "  ## ERROR: VARDO.A: TRIANGLE %d = [%d %d %d ] IS INVALID \n", int(i + 1), q[0], q[1],
                     q[2]);
        msg.count();
      }
      ++discarded;
      continue;
    }
    int32_t tri[2][3];
    // The cut compares file numbers, before the mapping, as read_volume does, so both pick the
    // same diagonal on a shared face.
    vardoa_cutQuad(q, tri);
    const int32_t ref = opt->ignoreSurfRef ? 1 : clamp32(l[4]);
    for (auto& t : tri) {
      const int32_t v[3] = {map_vertex(m, t[0]), map_vertex(m, t[1]), map_vertex(m, t[2])};
      if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) {
        if (msg.allow()) {
          std::fprintf(stderr,
                       "  ## ERROR: VARDO.A: TRIANGLE %d = [%d %d %d ] IS INVALID (AFTER RENUM./DECOMP.) \n",
                       int(i + 1), v[0], v[1], v[2]);
          msg.count();
        }
        // Skips one half without adding to discarded, which counts whole quads.
        continue;
      }
      const int32_t* row = place_triangle(m, v, ref);
      if (ref < 1 && opt->ignoreSurfRef == 0) refs.note(i + 1, row);
      keep_unless_duplicate(m, dup, msg);
    }
  }
  if (discarded > 0) std::fprintf(stderr, "  ## %lld QUAD(S) DISCARDED \n", (long long)discarded);
  refs.conclude();
}

namespace {

// The common loop of the volume readers: n lines of nv vertices and a reference, each cut by `cut`
// into at most `pieces` tetrahedra. Elements with a vertex out of range are reported by `report`
// and dropped.
template <int NV, int PIECES, class Cut, class Report>
int64_t read_volume(int64_t file, int code, const char* keyword, int64_t n, const Parser& opt, msh& m, Cut cut,
                    Report report) {
  goto_keyword(file, code, keyword);
  Messages msg{"  --- NO MORE ERRORS PRINTED \n"};
  int64_t discarded = 0;
  for (int64_t i = 0; i < n; ++i) {
    // The reference follows the vertices, at l[NV].
    int64_t l[NV + 1];
    get_line(file, code, keyword, l, NV + 1);
    int32_t v[NV];
    bool inside = true;
    for (int k = 0; k < NV; ++k) {
      v[k] = clamp32(l[k]);
      inside = inside && in_range(l[k], m.npoin);
    }
    if (!inside) {
      if (msg.allow()) {
        report(i + 1, v);
        msg.count();
      }
      ++discarded;
      continue;
    }
    int32_t tet[PIECES][4];
    // cut may fill fewer than PIECES rows, so np bounds the loop. put_tet may store fewer still,
    // as it drops pieces with a repeated vertex.
    const int np = cut(v, tet);
    for (int t = 0; t < np; ++t) put_tet(m, opt, tet[t], l[NV]);
  }
  return discarded;
}

}  // namespace

int vardoa_readpyr(int64_t file, Parser* opt, msh* mesh) {
  if (!usable(opt, mesh)) return 0;
  msh& m = *mesh;
  const int64_t n = keyword_count(file, GmfPyramids, "Pyramids");
  // 0 tells the caller that there was nothing to read. 1 means that lines were read, even if all
  // were discarded.
  if (n < 1) return 0;
  if (m.nelem + 3 * n > m.nemax) no_room(m, n, "  %10d Pyramids \n");
  const int64_t discarded = read_volume<5, 2>(
      file, GmfPyramids, "Pyramids", n, *opt, m, vardoa_cutPyramid, [](int64_t i, const int32_t* v) {
        std::fprintf(stderr, "  ## ERROR: VARDO.A: PYRAMID %d = [%d %d %d %d %d] \n", int(i), v[0], v[1], v[2], v[3],
                     v[4]);
      });
  if (discarded > 0) std::printf("  ## %lld PYRAMID DISCARDED \n", (long long)discarded);
  return 1;
}

int vardoa_readpri(int64_t file, Parser* opt, msh* mesh) {
  if (!usable(opt, mesh)) return 0;
  msh& m = *mesh;
  const int64_t n = keyword_count(file, GmfPrisms, "Prisms");
  if (n < 1) return 0;
  // Three pieces per prism is the most the cut can give, so put_tet does not run out of room
  // halfway through.
  if (m.nelem + 3 * n > m.nemax) no_room(m, n, "  %10d Prisms\n");
  const int64_t discarded =
      read_volume<6, 3>(file, GmfPrisms, "Prisms", n, *opt, m, vardoa_cutPrism, [](int64_t i, const int32_t* v) {
        std::fprintf(stderr, "  ## ERROR: VARDO.A: PRISM      %d = [%d %d %d  ] \n", int(i), v[0], v[1], v[2]);
        std::fprintf(stderr, "                                     [%d %d %d ]\tHAS OUT OF BOUND VERTICES \n", v[3],
                     v[4], v[5]);
      });
  if (discarded > 0) std::printf("  ## %lld PRISM DISCARDED \n", (long long)discarded);
  return 1;
}

int vardoa_readhex(int64_t file, Parser* opt, msh* mesh) {
  if (!usable(opt, mesh)) return 0;
  msh& m = *mesh;
  const int64_t n = keyword_count(file, GmfHexahedra, "Hexahedra");
  if (n < 1) return 0;
  // Six per hexahedron is the upper bound; those cut into five leave room over.
  if (m.nelem + 6 * n > m.nemax) no_room(m, n, "  %10d Hexahedra\n");
  const int64_t discarded = read_volume<8, 6>(
      file, GmfHexahedra, "Hexahedra", n, *opt, m, vardoa_cutHexahedron, [](int64_t i, const int32_t* v) {
        std::fprintf(stderr, "  ## ERROR: VARDO.A: HEXAHEDRON %d = [%d %d %d %d ] \n", int(i), v[0], v[1], v[2], v[3]);
        std::fprintf(stderr, "                                     [%d %d %d %d ]\tHAS OUT OF BOUND VERTICES \n",
                     v[4], v[5], v[6], v[7]);
      });
  if (discarded > 0) std::printf("  ## %lld HEXAHEDRA DISCARDED \n", (long long)discarded);
  return 1;
}

void vardoa_readp3tri(int64_t file, Parser* opt, msh* mesh) {
  if (!usable(opt, mesh)) return;
  msh& m = *mesh;
  const int64_t n = keyword_count(file, GmfTrianglesP3, "TrianglesP3");
  // Each cubic triangle becomes up to nine linear ones.
  if (m.nface + 9 * n > m.nfamax) no_room(m, n, "  %10d TrianglesP3\n");
  m.ldcubic = 7;
  // The record owns bfap3, and any earlier array must come from the C allocator to be freed here.
  std::free(m.bfap3);
  // Seven zeroed entries per triangle, matching ldcubic, for the triangles present and those to
  // come. The minimum of 1 avoids a zero-size request, and allocating before the test on n gives
  // the record its array even without cubic triangles.
  m.bfap3 = static_cast<int32_t*>(std::calloc(std::size_t(std::max<int64_t>(m.nface + 9 * n, 1)) * 7, sizeof(int32_t)));
  vardoa_checkAlloc("msh->bfap3", m.bfap3);
  if (n == 0) return;
  goto_keyword(file, GmfTrianglesP3, "TrianglesP3");
  for (int64_t i = 0; i < n; ++i) {
    int64_t l[11];
    get_line(file, GmfTrianglesP3, "TrianglesP3", l, 11);
    int32_t t[10];
    for (int k = 0; k < 10; ++k) t[k] = clamp32(l[k]);
    int32_t tri[9][3];
    vardoa_cutP3Triangle(t, tri);
    for (const auto& piece : tri) {
      bool inside = true;
      // Tested piece by piece, so a bad node costs just the pieces that use it. If inside node 9
      // is out of range, six pieces go and the three corner ones stay.
      for (int k = 0; k < 3; ++k) inside = inside && in_range(piece[k], m.npoin);
      if (inside) add_sub_triangle(m, *opt, i + 1, piece, l[10]);
    }
  }
}
