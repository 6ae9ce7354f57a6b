// Damaged and hostile GMF files: every one gives an error the caller sees, none is read out of bounds.
#include "meshio/gmflib.hpp"

#include "gmf_helpers.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace gmftest;

namespace {

// A version-2 binary mesh with vertices, triangles, a solution header and a byte flow.
std::vector<unsigned char> valid_file(int ver = 2) {
  // The result is the content read back from disk after the close, so callers damage a copy in
  // memory. Five vertices, three triangles, two solution lines, one string line and a ten-byte
  // flow follow in that order.
  const std::int64_t h = GmfOpenMesh(tname("valid.meshb").c_str(), GmfWrite, ver, 3);
  GmfSetKwd(h, GmfVertices, 5);
  for (int i = 0; i < 5; i++) {
    // GmfSetLin is variadic, so the integer argument must have the width the version stores: 64
    // bits in version 4, int in the others.
    if (ver == 4) GmfSetLin(h, GmfVertices, 1.0 * i, 2.0, 3.0, std::int64_t{i});
    else GmfSetLin(h, GmfVertices, 1.0 * i, 2.0, 3.0, i);
  }
  GmfSetKwd(h, GmfTriangles, 3);
  for (int i = 0; i < 3; i++) {
    if (ver == 4) GmfSetLin(h, GmfTriangles, std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{i});
    else GmfSetLin(h, GmfTriangles, 1, 2, 3, i);
  }
  const int types[2] = {GmfSca, GmfVec};
  // Two lines of a scalar and a vector field, degree 1, at 2 nodes. In dimension 3 that makes (1 +
  // 3) * 2 = 8 values a line, the size of v.
  GmfSetKwd(h, GmfHOSolAtEdgesP1, 2, 2, types, 1, 2);
  const double v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  GmfSetLin(h, GmfHOSolAtEdgesP1, v);
  GmfSetLin(h, GmfHOSolAtEdgesP1, v);
  GmfSetKwd(h, GmfReferenceStrings, 1);
  if (ver == 4) GmfSetLin(h, GmfReferenceStrings, std::int64_t{1}, std::int64_t{2}, "name");
  else GmfSetLin(h, GmfReferenceStrings, 1, 2, "name");
  GmfWriteByteFlow(h, "0123456789", 10);
  EXPECT_EQ(GmfCloseMesh(h), 1);
  return read_file(tname("valid.meshb"));
}

// Offset of each record by keyword code (version 2 layout: code, 4-byte next position, count).
std::map<int, std::size_t> records(const std::vector<unsigned char>& b) {
  std::map<int, std::size_t> r;
  // Byte 12 of the header holds the position of the first record. The walk ends at the End record,
  // whose next position is 0; its own position is stored before that, so End is in the map too.
  std::size_t pos = static_cast<std::size_t>(get<std::int32_t>(b, 12));
  while (pos) {
    r[get<std::int32_t>(b, pos)] = pos;
    pos = static_cast<std::size_t>(get<std::int32_t>(b, pos + 4));
  }
  return r;
}

// Overwrites in the machine's byte order without a bounds check. The width written is that of T,
// so callers spell out std::int32_t or std::int64_t.
template <class T>
void put(std::vector<unsigned char>& b, std::size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

// Returns the reader's handle, or 0 when the bytes are refused. A non-zero handle is the caller's
// to close, before the next call writes the same file again.
std::int64_t open_bytes(const std::vector<unsigned char>& b) {
  write_file(tname("bad.meshb"), b);
  int ver, dim;
  return GmfOpenMesh(tname("bad.meshb").c_str(), GmfRead, &ver, &dim);
}

}  // namespace

TEST(GmfBadFile, EveryTruncationOfABinaryFileIsRefused) {
  for (int ver : {1, 2, 3, 4}) {
    const auto b = valid_file(ver);
    // The whole file has to open first; otherwise a 0 for the prefixes would prove nothing about
    // the cut.
    const std::int64_t whole = open_bytes(b);
    ASSERT_NE(whole, 0);
    GmfCloseMesh(whole);
    // Runs from the empty file to the file short of its last byte, which lies in the End record.
    for (std::size_t n = 0; n < b.size(); n++) {
      const std::int64_t h = open_bytes(std::vector<unsigned char>(b.begin(), b.begin() + static_cast<long>(n)));
      EXPECT_EQ(h, 0) << ver << " " << n;
      if (h) GmfCloseMesh(h);
    }
  }
}

TEST(GmfBadFile, DamagedHeadersAndRecordsAreRefused) {
  const auto good = valid_file();
  const auto rec = records(good);
  ASSERT_TRUE(rec.count(GmfVertices) && rec.count(GmfTriangles) && rec.count(GmfByteFlow));
  const std::size_t vtx = rec.at(GmfVertices), tri = rec.at(GmfTriangles), ho = rec.at(GmfHOSolAtEdgesP1);
  // One damage: a 32-bit value written at byte offset at of the valid file.
  struct Case {
    const char* what;
    std::size_t at;
    std::int32_t value;
  };
  // Offsets within a version-2 record: next position at 4, line count at 8. A solution record goes
  // on with the number of fields at 12, two types at 16 and 20, degree at 24 and nodes at 28. Six
  // vertices would need 6 * 28 = 168 bytes where the record has 140, so that count runs into the
  // next record.
  const Case cases[] = {
      {"byte-order word", 0, 2},
      {"version 0", 4, 0},
      {"version 5", 4, 5},
      {"first keyword not Dimension", 8, GmfVertices},
      {"dimension 4", 16, 4},
      {"header next position beyond the file", 12, 1 << 30},
      {"count beyond the file", vtx + 8, 1000000000},
      {"count one line too many", vtx + 8, 6},
      {"negative count", vtx + 8, -1},
      {"next position beyond the file", vtx + 4, static_cast<std::int32_t>(good.size() + 1)},
      {"next position pointing back", tri + 4, static_cast<std::int32_t>(vtx)},
      {"next position pointing at itself", tri + 4, static_cast<std::int32_t>(tri)},
      {"too many solution fields", ho + 12, 5000},
      {"negative solution fields", ho + 12, -2},
      {"no nodes", ho + 28, 0},
      {"too many values per line", ho + 28, 100000},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so a refusal comes from that one word alone.
    auto b = good;
    put(b, c.at, c.value);
    const std::int64_t h = open_bytes(b);
    EXPECT_EQ(h, 0) << c.what;
    if (h) GmfCloseMesh(h);
  }
  // Records with codes outside 1..199 are skipped; the rest of the file still reads.
  for (std::int32_t code : {0, 250, -5}) {
    auto b = good;
    // Only the code changes; the next position after it stays intact, so the chain still leads
    // past the record.
    put(b, tri, code);
    const std::int64_t h = open_bytes(b);
    ASSERT_NE(h, 0) << code;
    EXPECT_EQ(GmfStatKwd(h, GmfTriangles), 0);
    EXPECT_EQ(GmfStatKwd(h, GmfVertices), 5);
    double xyz[5][3];
    int ref[5];
    // The pointers name the first and the last line, from which the spacing of the lines follows.
    EXPECT_EQ(GmfGetBlock(h, GmfVertices, 1, 5, 0, nullptr, nullptr, GmfDoubleVec, 3, xyz[0], xyz[4], GmfInt, &ref[0], &ref[4]), 1);
    EXPECT_EQ(xyz[4][0], 4.0);
    GmfCloseMesh(h);
  }
  // Fields without values at a huge number of nodes: a line of no values, found at once.
  {
    auto b = good;
    // Type 0 adds no values to a line, so the line holds 0 values however many nodes the header
    // gives.
    put(b, ho + 16, std::int32_t{0});
    put(b, ho + 20, std::int32_t{0});
    put(b, ho + 28, std::int32_t{INT32_MAX});
    const std::int64_t h = open_bytes(b);
    ASSERT_NE(h, 0);
    int nf, nv = -1, tp[2], deg, nod;
    EXPECT_EQ(GmfStatKwd(h, GmfHOSolAtEdgesP1, &nf, &nv, tp, &deg, &nod), 2);
    EXPECT_EQ(nv, 0);
    EXPECT_EQ(nod, INT32_MAX);
    GmfCloseMesh(h);
  }
  // A chain that ends with a next position of 0 needs no End record.
  {
    auto b = good;
    const std::size_t end = rec.at(GmfEnd);
    // ByteFlow was written last, so with its next position set to 0 the End record can be cut off
    // without losing data.
    put(b, rec.at(GmfByteFlow) + 4, std::int32_t{0});
    b.resize(end);
    const std::int64_t h = open_bytes(b);
    ASSERT_NE(h, 0);
    int n = 0;
    char* flow = GmfReadByteFlow(h, &n);
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(std::string(flow, 10), "0123456789");
    // The returned buffer belongs to the caller and is released with free.
    std::free(flow);
    GmfCloseMesh(h);
  }
}

TEST(GmfBadFile, ByteFlowCountMustAgreeWithItsLines) {
  const auto good = valid_file();
  const std::size_t at = records(good).at(GmfByteFlow) + 12;  // line 1: the byte count
  ASSERT_EQ(get<std::int32_t>(good, at), 10);
  // A flow of n bytes takes n / 4 + 2 lines, and this record has 4. Here 7 would need 3 lines, 12
  // would need 5 and 50 would need 14. Opening succeeds because the record's own line count is
  // untouched.
  for (std::int32_t n : {50, 7, 12, -1, INT32_MAX}) {
    auto b = good;
    put(b, at, n);
    const std::int64_t h = open_bytes(b);
    ASSERT_NE(h, 0);
    // A value no reader would give, to show that a failed call leaves the count alone.
    int got = -5;
    EXPECT_EQ(GmfReadByteFlow(h, &got), nullptr) << n;
    EXPECT_EQ(got, -5);
    GmfCloseMesh(h);
  }
  // Bytes 8 to 11 are a valid count for the same three words.
  auto b = good;
  put(b, at, std::int32_t{11});
  const std::int64_t h = open_bytes(b);
  int got = 0;
  char* flow = GmfReadByteFlow(h, &got);
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(got, 11);
  std::free(flow);
  GmfCloseMesh(h);
}

TEST(GmfBadFile, UnterminatedBinaryStringIsRefused) {
  auto b = valid_file();
  const std::size_t line = records(b).at(GmfReferenceStrings) + 12;
  // All 256 bytes of the field are filled, leaving no terminating zero. The file still opens; the
  // fault shows when the line is read.
  std::memset(b.data() + line + 8, 'x', 256);  // the string field after the two integers
  const std::int64_t h = open_bytes(b);
  ASSERT_NE(h, 0);
  int i1, i2;
  char s[GmfStrLen];
  ASSERT_EQ(GmfGotoKwd(h, GmfReferenceStrings), 1);
  EXPECT_EQ(GmfGetLin(h, GmfReferenceStrings, &i1, &i2, s), 0);
  GmfCloseMesh(h);
}

TEST(GmfBadFile, Version4CountsBeyondTheFile) {
  auto b = valid_file(4);
  // Version 4: code, 8-byte next position, 8-byte count.
  std::size_t pos = static_cast<std::size_t>(get<std::int64_t>(b, 12));
  ASSERT_EQ(get<std::int32_t>(b, pos), GmfVertices);
  // A vertex line takes 32 bytes here, so 2^62 lines would be 2^67 bytes, more than 64 bits can
  // express.
  for (std::int64_t n : {std::int64_t{1} << 40, std::int64_t{1} << 62, std::int64_t{-1}}) {
    auto c = b;
    put(c, pos + 12, n);
    EXPECT_EQ(open_bytes(c), 0) << n;
  }
}
