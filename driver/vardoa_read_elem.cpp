// Element readers of the reading stage: boundary triangles and cubic-triangle pieces.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "driver/vardoa_msh.hpp"
#include "driver/vardoa_parser.hpp"
#include "driver/vardoa_read.hpp"
#include "driver/vardoa_renum.hpp"
#include "meshio/gmflib.hpp"
#include "support/am_hash.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"

namespace {

// Stores one triangle of record vertices (smallest first, orientation kept) at position nface + 1
// without counting it; returns its row.
int32_t* stage_triangle(msh& m, const int32_t v[3], int32_t ref, const Parser& o) {
  Cols<int32_t> bf(m.bface, 4);
  // The row lies just past the counted ones, so a caller that leaves nface alone lets the next
  // triangle overwrite it; the caller must have made sure that it fits.
  int32_t* row = bf.col(m.nface + 1);
  switchTriIdx(v, row);
  row[3] = o.ignoreSurfRef == 1 ? 1 : ref;
  return row;
}

}  // namespace

// Each record is checked in file numbering, staged in the row after the last kept one, looked up
// in the hash table, and kept only when nface is raised at the end of the loop body.
void vardoa_readtri(int64_t file, const Parser* opt, msh* mesh, HashTable* table) {
  if (!opt || !mesh) return;
  const Parser& o = *opt;
  msh& m = *mesh;
  m.nface = 0;
  const int64_t n = GmfStatKwd(file, GmfTriangles);
  if (n < 1) return;
  // At most one row is kept per record, so this single test against n covers the whole loop.
  if (n > m.nfamax) vardoa_checkMeshCounts(m, m.npoin, m.nelem, n);
  if (GmfGotoKwd(file, GmfTriangles) != 1) {
    std::printf("  ## ERROR: VARDO.A: CANNOT READ THE TRIANGLES OF THE MESH FILE \n");
    vardoa_ioerror_();
  }
  int64_t printed = 0, discarded = 0, invalid = 0;
  bool negative = false;
  std::vector<int64_t> badref;  // file number of the first 10 triangles with an invalid reference
  // Shares its counter with the duplicate warnings below: 15 messages in all, the last followed by
  // the closing notice, while the discarded count goes on.
  auto report = [&](const char* fmt, int64_t i, const int64_t* v, FILE* to) {
    ++printed;
    if (printed <= 15) std::fprintf(to, fmt, int(i + 1), int(v[0]), int(v[1]), int(v[2]));
    if (printed == 15) std::fprintf(to, "  --- NO MORE ERROR PRINTED \n");
  };
  int64_t v[4];
  for (int64_t i = 0; i < n; ++i) {
    if (GmfGetLinVal(file, GmfTriangles, v, 4, nullptr, 0, nullptr, 0) != 1) {
      std::printf("  ## ERROR: VARDO.A: CANNOT READ TRIANGLE %lld OF THE MESH FILE \n", (long long)(i + 1));
      vardoa_ioerror_();
    }
    // Must come before the lpoin lookups, which use these numbers as indices.
    if (v[0] < 1 || v[1] < 1 || v[2] < 1 || v[0] > m.npoin || v[1] > m.npoin || v[2] > m.npoin) {
      report("  ## ERROR: VARDO.A: TRIANGLE %d = [%d %d %d ] HAS OUT OF BOUND VERTICES \n", i, v, stderr);
      ++discarded;
      continue;
    }
    if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) {
      report("  ## ERROR: VARDO.A: TRIANGLE %d = [%d %d %d ] IS INVALID \n", i, v, stderr);
      ++discarded;
      continue;
    }
    const int32_t mv[3] = {m.lpoin[v[0] - 1], m.lpoin[v[1] - 1], m.lpoin[v[2] - 1]};
    int32_t* row = stage_triangle(m, mv, int32_t(v[3]), o);
    if (row[3] < 1 && o.ignoreNegativeSurf == 1) {
      // A reference of -7 becomes 7, and 0 becomes 1.
      row[3] = std::max(-row[3], 1);
      negative = true;
    }
    bool badr = false;
    if (row[3] < 1 && o.ignoreSurfRef == 0) badr = true;
    // The first copy read is kept with its reference; skipping the increment of nface frees the
    // row of the later one.
    if (vardoa_HashTabFindTetVoi(table, row[0], row[1], row[2])) {
      ++printed;
      if (printed <= 15)
        std::printf("  ## WARNING: REMOVING DUPLICATED FACE %d %d %d REF %d \n", row[0], row[1], row[2], row[3]);
      if (printed == 15) std::fprintf(stderr, "  --- NO MORE ERROR PRINTED \n");
      ++discarded;
      continue;
    }
    // Counted only after the duplicate test, so that each remembered number has a kept row for the
    // listing below to find.
    if (badr) {
      ++invalid;
      if (badref.size() < 10) badref.push_back(i + 1);
    }
    // The table stores the row number the triangle is about to get, hence nface + 1 before the
    // increment.
    vardoa_AddHashTabTetVoi(table, m.nface + 1, row[0], row[1], row[2], 0);
    ++m.nface;
  }
  if (discarded > 0) std::fprintf(stderr, "  ## %lld TRIANGLE(S) DISCARDED \n", (long long)discarded);
  if (invalid > 0) {
    std::fprintf(stderr, "  ## ERROR: VARDO.A: INVALID SURFACE REFERENCES (MUST BE 1 OR ABOVE) \n");
    // The rows of the remembered triangles, found again by their file numbers among the kept ones.
    Cols<const int32_t> bf(m.bface, 4);
    std::size_t j = 0;
    // Rows keep the file order, so the first kept row with a reference below 1 belongs to
    // badref[0], the second to badref[1], and so on.
    for (int32_t t = 1; t <= m.nface && j < badref.size(); ++t) {
      if (bf(4, t) >= 1) continue;
      std::fprintf(stderr, "  FACE %d = [%d %d %d] REFERENCE %d \n", int(badref[j]), bf(1, t), bf(2, t), bf(3, t),
                   bf(4, t));
      ++j;
    }
    if (invalid > 10) std::fprintf(stderr, "  --- NO MORE ERRORS PRINTED \n");
    std::fflush(stderr);
    vardoa_exit(7);
  }
  if (negative) std::printf("  ## WARNING: VARDO.A: NEGATIVE INVALID SURFACE REFERENCES WERE IGNORED \n");
}

// Adds one triangle given in file numbering, with no duplicate lookup; one with a vertex outside
// 1..npoin is dropped silently, and index serves only the message.
void vardoa_addsubtri(int32_t npoin, int64_t index, const Parser* opt, msh* mesh, const int32_t tri[4]) {
  if (!opt || !mesh) return;
  msh& m = *mesh;
  for (int j = 0; j < 3; ++j)
    if (tri[j] < 1 || tri[j] > npoin) return;
  if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) {
    std::fprintf(stderr, "  ## ERROR: VARDO.A: TRIANGLE %d = [%d %d %d ] IS INVALID \n", int(index + 1), tri[0], tri[1],
                 tri[2]);
    return;
  }
  // Triangles arrive one per call with no total known, so room is tested each time: with nface
  // equal to nfamax, one more than the capacity is requested.
  if (m.nface >= m.nfamax) vardoa_checkMeshCounts(m, m.npoin, m.nelem, int64_t(m.nface) + 1);
  const int32_t mv[3] = {m.lpoin[tri[0] - 1], m.lpoin[tri[1] - 1], m.lpoin[tri[2] - 1]};
  stage_triangle(m, mv, tri[3], *opt);
  ++m.nface;
}
