/*
 * Writes background, split and function files with the ug3 writers, then reads them back, decodes
 * their bytes or cuts them short, which pins down the file layouts and the error numbers. Grid
 * arrays are numbered from 1 and row 0 is a placeholder, so comparisons skip the first 1, 3, 4, 6
 * or 9 entries. The readers allocate the arrays they return, and the tests release them with
 * ug_free. The split data store and the ug_malloc_fail_from setting outlive a single call, so the
 * tests reset them around their use. Files are created under relative names in the current
 * directory.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3_edit.hpp"
#include "gridlib/ug3/ug3_quality.hpp"

namespace data_files_test {

// A file that cannot be opened gives an empty vector, because the stream iterator then equals the
// end iterator at once. be32 and be64 index without a bounds check, which is why BackgroundGrids
// asserts the size before it decodes anything.
std::vector<unsigned char> bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts the most significant byte first whatever the host's byte order: bytes 0, 0, 1, 2 give 1 *
// 256 + 2 = 258. The casts come before the shifts because an unsigned char promotes to int, where
// a top byte of 128 or more shifted by 24 would not fit.
std::uint32_t be32(const std::vector<unsigned char>& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
// Gathers the eight bytes into an integer, highest first, so the result does not depend on the
// host's byte order.
double be64(const std::vector<unsigned char>& b, std::size_t at) {
  std::uint64_t v = 0;
  for (int k = 0; k < 8; ++k) v = v << 8 | b[at + k];
  double d;
  // Copying the bits keeps the exact pattern; a cast from v would convert the integer's numeric
  // value instead.
  std::memcpy(&d, &v, 8);
  return d;
}

// Split faces 1..n with distinct numbers.
struct Splits {
  int n;
  // hex and face hold one entry per split face and nodes holds nine, with face i starting at
  // nodes[9 * i]. Entry 0 of hex and face and the first nine of nodes stay 0.
  std::vector<int> hex, face, nodes;
  explicit Splits(int count) : n(count), hex(count + 1, 0), face(count + 1, 0), nodes(9 * (count + 1), 0) {
    for (int i = 1; i <= n; ++i) {
      // The face number stays within 1..6: faces 1, 2, 3 get 2, 3, 4, and a sixth face would wrap
      // to 1.
      hex[i] = 100 + i, face[i] = 1 + i % 6;
      // Each value tells its own place, so a swapped or shifted entry shows up: face 2 with k = 4
      // stores 2004 at nodes[22].
      for (int k = 0; k < 9; ++k) nodes[9 * i + k] = 1000 * i + k;
    }
  }
};

}  // namespace data_files_test

using namespace data_files_test;

TEST(Ug3DataFiles, BackgroundGrids) {
  fixtures::VolumeGrid g = fixtures::cube_six(2, 0.2);
  // Same shape as iniel but with other contents (0 to 6 repeating), so a reader or writer that
  // mixed up the two integer arrays would fail the comparison.
  std::vector<int> second(g.iniel.size());
  for (std::size_t i = 0; i < second.size(); ++i) second[i] = int(i % 7);
  // One value and six metric entries per node, plus the unused row 0.
  std::vector<double> value(g.nnode + 1), metric(6 * (g.nnode + 1));
  for (int i = 0; i <= g.nnode; ++i) value[i] = 0.5 + i;
  for (std::size_t i = 0; i < metric.size(); ++i) metric[i] = 0.25 * double(i);
  // Starts non-empty so that the check below proves the failed lookup clears the name.
  char name[UG_PATH_SIZE] = "junk";
  EXPECT_EQ(ug3_check_bgdata_file("none", name), -1);
  EXPECT_STREQ(name, "");
  // Flag 0 writes no metric and flag 1 does. Both rounds use the same file name, so the size check
  // also shows that the second write replaces the first file.
  for (int flag : {0, 1}) {
    SCOPED_TRACE(flag);
    ASSERT_EQ(ug3_write_bgdata_file("bg", flag, 0, g.nelem, g.nnode, g.iniel.data(), second.data(), value.data(),
                                    metric.data(), g.x.data()),
              0);
    EXPECT_EQ(ug3_check_bgdata_file("bg", name), 0);
    EXPECT_STREQ(name, "bg.b8.bgdata");
    const auto b = bytes("bg.b8.bgdata");
    const std::size_t ne = g.nelem, nn = g.nnode;
    // 12 header bytes, two rows of four 4-byte ints per element (32), one double per node (8), six
    // more per node for the metric if flagged (48), and three coordinates per node (24). With 2
    // elements and 5 nodes that is 12 + 64 + 40 + 120 = 236 bytes, or 476 with the metric.
    // Stopping here on a mismatch keeps the decoding below inside the buffer.
    ASSERT_EQ(b.size(), 12 + 32 * ne + 8 * nn + (flag ? 48 * nn : 0) + 24 * nn);
    EXPECT_EQ(be32(b, 0), std::uint32_t(flag));
    EXPECT_EQ(be32(b, 4), std::uint32_t(g.nelem));
    // the first element record holds its four ints last first, each big-endian
    for (int k = 0; k < 4; ++k) EXPECT_EQ(be32(b, 12 + 4 * k), std::uint32_t(g.iniel[4 + 3 - k]));
    // the first coordinate record holds z, y, x
    const std::size_t at = 12 + 32 * ne + 8 * nn + (flag ? 48 * nn : 0);
    // Node 1 starts at g.x[3], so c = 0 compares with g.x[5] and c = 2 with g.x[3].
    for (int c = 0; c < 3; ++c) EXPECT_EQ(be64(b, at + 8 * c), g.x[3 + 2 - c]);
    // rflag starts at -1, which neither round writes, so a read that left it alone would not pass
    // for flag 0.
    int rflag = -1, rne = 0, rnn = 0, *e1 = nullptr, *e2 = nullptr;
    double *v = nullptr, *m = nullptr, *x = nullptr;
    ASSERT_EQ(ug3_read_bgdata_file("bg", 0, &rflag, &rne, &rnn, &e1, &e2, &v, &m, &x), 0);
    EXPECT_EQ(rflag, flag);
    EXPECT_EQ(rne, g.nelem);
    EXPECT_EQ(rnn, g.nnode);
    // Row 0 is left out because the file holds rows for elements 1 to nelem only.
    EXPECT_TRUE(std::equal(g.iniel.begin() + 4, g.iniel.end(), e1 + 4));
    EXPECT_TRUE(std::equal(second.begin() + 4, second.end(), e2 + 4));
    EXPECT_TRUE(std::equal(value.begin() + 1, value.end(), v + 1));
    EXPECT_TRUE(std::equal(g.x.begin() + 3, g.x.end(), x + 3));
    if (flag) {
      ASSERT_NE(m, nullptr);
      EXPECT_TRUE(std::equal(metric.begin() + 6, metric.end(), m + 6));
    } else {
      EXPECT_EQ(m, nullptr);
    }
    // The five arrays belong to the caller after a successful read. Without the metric, m is null
    // here and is passed to ug_free as well.
    for (void* p : {(void*)e1, (void*)e2, (void*)v, (void*)m, (void*)x}) ug_free(p);
  }
}

// A node of element record 1, 2, 3, 4: the first record starts with 4 and ends with 1.
TEST(Ug3DataFiles, ElementRecordByteOrder) {
  fixtures::VolumeGrid g = fixtures::two_tetrahedra();
  std::vector<double> value(g.nnode + 1, 1.0);
  // The metric may be null because the flag is 0. iniel serves as both integer arrays, since only
  // the first row of the element record is examined.
  ASSERT_EQ(ug3_write_bgdata_file("order", 0, 0, g.nelem, g.nnode, g.iniel.data(), g.iniel.data(), value.data(),
                                  nullptr, g.x.data()),
            0);
  const auto b = bytes("order.b8.bgdata");
  // The literals below rest on the fixture's first element starting with node 1. Its four ints
  // take bytes 12 to 27, so offset 24 holds the last of them.
  ASSERT_EQ(g.iniel[4], 1);
  EXPECT_EQ(be32(b, 12), 4u);
  EXPECT_EQ(be32(b, 24), 1u);
}

TEST(Ug3DataFiles, SplitDataFiles) {
  Splits s(3);
  // nothing to write, or another suffix: no file, result 0
  EXPECT_EQ(ug3_write_split_data_file("none.split", 0, 0, s.hex.data(), s.face.data(), s.nodes.data()), 0);
  EXPECT_FALSE(std::filesystem::exists("none.split"));
  EXPECT_EQ(ug3_write_split_data_file("other.dat", 0, 3, s.hex.data(), s.face.data(), s.nodes.data()), 0);
  EXPECT_FALSE(std::filesystem::exists("other.dat"));
  for (const char* name : {"s.split", "s.b8.split", "s.lb8.split", "s.r8.split"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(ug3_write_split_data_file(name, 0, s.n, s.hex.data(), s.face.data(), s.nodes.data()), 0);
    // The plain .split name is the text form, whose length depends on the digits. The binary forms
    // have a 4-byte count and 11 ints per face (hexahedron, face, nine nodes), so 3 faces take 4 +
    // 44 * 3 = 136 bytes.
    if (std::strcmp(name, "s.split") != 0) {
      EXPECT_EQ(std::filesystem::file_size(name), std::uintmax_t(4 + 44 * s.n));  // no record markers
    }
    int n = 0, *hex = nullptr, *face = nullptr, *nodes = nullptr;
    ASSERT_EQ(ug3_read_split_data_file(name, 0, &n, &hex, &face, &nodes), 0);
    ASSERT_EQ(n, s.n);
    EXPECT_TRUE(std::equal(s.hex.begin() + 1, s.hex.end(), hex + 1));
    EXPECT_TRUE(std::equal(s.face.begin() + 1, s.face.end(), face + 1));
    EXPECT_TRUE(std::equal(s.nodes.begin() + 9, s.nodes.end(), nodes + 9));
    ug_free(hex), ug_free(face), ug_free(nodes);
  }
  // a header of 0: no faces, the arrays allocated with entry 0 alone
  { std::ofstream("zero.split") << "0\n"; }
  // n starts at -1 so that the 0 must come from the reader.
  int n = -1, *hex = nullptr, *face = nullptr, *nodes = nullptr;
  ASSERT_EQ(ug3_read_split_data_file("zero.split", 0, &n, &hex, &face, &nodes), 0);
  EXPECT_EQ(n, 0);
  EXPECT_NE(hex, nullptr);
  ug_free(hex), ug_free(face), ug_free(nodes);
}

TEST(Ug3Subgrids, SplitDataStore) {
  // The store is shared by the whole process, so it is emptied first in case an earlier test left
  // arrays in it.
  ug3_split_data_reset();
  // The pointers start non-null so that the nulls checked below must have been written by the
  // getter.
  int n = -1, *hex = &n, *face = &n, *nodes = &n;
  ug3_get_split_data(&n, &hex, &face, &nodes);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(hex, nullptr);
  EXPECT_EQ(face, nullptr);
  EXPECT_EQ(nodes, nullptr);
  // Freeing an empty store, even twice in a row, also returns 0.
  EXPECT_EQ(ug3_free_split_data(), 0);
  EXPECT_EQ(ug3_free_split_data(), 0);
  // the store takes arrays over; saving the same ones again keeps them, new ones replace them
  int err = 0;
  // The store releases what it is given, so the blocks come from ug_malloc and the test does not
  // free them itself.
  auto block = [&](int count) { return static_cast<int*>(ug_malloc(&err, sizeof(int) * count)); };
  int *a = block(3), *b = block(3), *c = block(18);
  ASSERT_EQ(err, 0);
  ug3_save_split_data(2, a, b, c);
  ug3_save_split_data(2, a, b, c);
  ug3_get_split_data(&n, &hex, &face, &nodes);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(hex, a);
  EXPECT_EQ(nodes, c);
  int* d = block(3);
  ug3_save_split_data(2, a, d, c);
  ug3_get_split_data(&n, &hex, &face, &nodes);
  EXPECT_EQ(face, d);
  EXPECT_EQ(ug3_free_split_data(), 0);
  EXPECT_EQ(ug3_free_split_data(), 0);
  ug3_get_split_data(&n, &hex, &face, &nodes);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(hex, nullptr);
  char v[4][41];
  // Filling with x shows that ug3_version writes the full 41 bytes of each buffer: the loop below
  // expects zeros from the end of the text to the last byte.
  std::memset(v, 'x', sizeof v);
  ug3_version(v[0], v[1], v[2], v[3]);
  EXPECT_STREQ(v[0], "");
  EXPECT_STREQ(v[1], "");
  EXPECT_EQ(std::strlen(v[2]), 18u);
  for (int k = 0; k < 4; ++k)
    for (std::size_t i = std::strlen(v[k]); i < 41; ++i) EXPECT_EQ(v[k][i], '\0');
}

TEST(Ug3EditBadInput, CutMissingAndRefusedFiles) {
  uglines::Capture capture;
  // True when one captured line carries the error code and one, possibly another, names the file.
  // The space after the code keeps a shorter number from matching the start of a longer one.
  auto named = [](const std::string& code, const std::string& file) {
    bool line = false, name = false;
    for (const auto& e : uglines::errors()) {
      line = line || e.find("*** ERROR " + code + " ") != std::string::npos;
      name = name || e.find(file) != std::string::npos;
    }
    return line && name;
  };
  // split data cut inside a face (text and binary): 367, the caller's arrays untouched
  Splits s(2);
  ASSERT_EQ(ug3_write_split_data_file("c.split", 0, s.n, s.hex.data(), s.face.data(), s.nodes.data()), 0);
  ASSERT_EQ(ug3_write_split_data_file("c.b8.split", 0, s.n, s.hex.data(), s.face.data(), s.nodes.data()), 0);
  std::filesystem::resize_file("c.split", std::filesystem::file_size("c.split") - 8);
  // The header still announces 2 faces, but of the 4 + 88 = 92 bytes only 84 remain, so the last
  // two ints are gone.
  std::filesystem::resize_file("c.b8.split", std::filesystem::file_size("c.b8.split") - 8);
  for (const char* name : {"c.split", "c.b8.split"}) {
    // Recognisable starting values: a failed read must leave the count at -5 and the pointers at
    // keep.
    int n = -5, keep = 0, *hex = &keep, *face = &keep, *nodes = &keep;
    EXPECT_EQ(ug3_read_split_data_file(name, 0, &n, &hex, &face, &nodes), 367) << name;
    EXPECT_EQ(n, -5);
    EXPECT_EQ(hex, &keep);
    EXPECT_TRUE(named("367", name)) << name;
  }
  // missing files: each names the file
  {
    int n = 0, *hex = nullptr, *face = nullptr, *nodes = nullptr;
    EXPECT_EQ(ug3_read_split_data_file("gone.split", 0, &n, &hex, &face, &nodes), 366);
    EXPECT_TRUE(named("366", "gone.split"));
    int flag = 0, ne = 0, nn = 0, *e1 = nullptr, *e2 = nullptr;
    double *v = nullptr, *m = nullptr, *x = nullptr;
    EXPECT_EQ(ug3_read_bgdata_file("gone", 0, &flag, &ne, &nn, &e1, &e2, &v, &m, &x), 363);
    EXPECT_TRUE(named("363", "gone.b8.bgdata"));
  }
  // a background file cut in its coordinates: 364, nothing handed back
  fixtures::VolumeGrid g = fixtures::two_tetrahedra();
  std::vector<double> value(g.nnode + 1, 1.0);
  ASSERT_EQ(ug3_write_bgdata_file("cut", 0, 0, g.nelem, g.nnode, g.iniel.data(), g.iniel.data(), value.data(),
                                  nullptr, g.x.data()),
            0);
  // The coordinates come last in the file, so dropping 5 bytes cuts into the final 8-byte double
  // while the sections before it stay complete.
  std::filesystem::resize_file("cut.b8.bgdata", std::filesystem::file_size("cut.b8.bgdata") - 5);
  int flag = 7, ne = 7, nn = 7, *e1 = nullptr, *e2 = nullptr;
  double *v = nullptr, *m = nullptr, *x = nullptr;
  EXPECT_EQ(ug3_read_bgdata_file("cut", 0, &flag, &ne, &nn, &e1, &e2, &v, &m, &x), 364);
  EXPECT_EQ(ne, 7);
  EXPECT_EQ(x, nullptr);
  EXPECT_TRUE(named("364", "cut.b8.bgdata"));
  // files that cannot be created
  EXPECT_EQ(ug3_write_bgdata_file("no_dir/bg", 0, 0, g.nelem, g.nnode, g.iniel.data(), g.iniel.data(), value.data(),
                                  nullptr, g.x.data()),
            348);
  EXPECT_TRUE(named("348", "no_dir/bg.b8.bgdata"));
  EXPECT_EQ(ug3_write_split_data_file("no_dir/s.split", 0, s.n, s.hex.data(), s.face.data(), s.nodes.data()), 346);
  EXPECT_TRUE(named("346", "no_dir/s.split"));
  double data[4] = {0, 1, 2, 3};
  EXPECT_EQ(ug3_write_func_file("no_dir/f.sfunc", 0, 3, 3, 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, data,
                                nullptr, nullptr, nullptr),
            341);
  EXPECT_TRUE(named("341", "no_dir/f.sfunc"));
  // an allocation failure while reading: its number, nothing handed back
  ASSERT_EQ(ug3_write_split_data_file("a.split", 0, s.n, s.hex.data(), s.face.data(), s.nodes.data()), 0);
  int n = -5, *hex = nullptr, *face = nullptr, *nodes = nullptr;
  // Makes allocations fail from the first one on. The file is written beforehand and the setting
  // is cleared right after the read, so that the failure reaches only the reader.
  ug_malloc_fail_from(1);
  EXPECT_EQ(ug3_read_split_data_file("a.split", 0, &n, &hex, &face, &nodes), 100344);
  ug_malloc_fail_from(0);
  EXPECT_EQ(n, -5);
  EXPECT_EQ(hex, nullptr);
}

// Refused suffixes and cut function files, and allocation failures in the grid edits: each its
// number with its line, the caller's grid as it was.
TEST(Ug3EditBadInput, FunctionFilesAndGridEdits) {
  uglines::Capture capture;
  auto has = [](const std::string& text) {
    for (const auto& e : uglines::errors())
      if (e.find(text) != std::string::npos) return true;
    return false;
  };
  double data[4] = {0, 1, 2, 3};
  char label[22] = "phi";
  struct FuncCase {
    const char* name;
    // True for a file that is written in full and then shortened; false for a name whose suffix
    // the writer refuses.
    bool cut;
    int code;
    const char* line;
  };
  for (const FuncCase& c : {FuncCase{"bad.dat", false, 341, "*** ERROR 341 : illegal function file type ***"},
                            FuncCase{"cut.b8.ufunc", true, 344, "*** ERROR 344 : error reading function file ***"},
                            FuncCase{"cut.ufunc", true, 344, "*** ERROR 344 : error reading function file ***"}}) {
    SCOPED_TRACE(c.name);
    const int w = ug3_write_func_file(c.name, 0, 3, 3, 1, 0, 0, 0, label, nullptr, nullptr, nullptr, data, nullptr,
                                      nullptr, nullptr);
    if (!c.cut) {
      EXPECT_EQ(w, c.code);
      EXPECT_TRUE(has(c.line));
      EXPECT_TRUE(has(c.name));
      // The refused write is replaced by a hand-made file with readable contents, so the read
      // below fails on the suffix and not on a missing file. The temporary stream closes at the
      // end of the statement, which flushes the text before the read.
      std::ofstream(c.name) << "3 1 0\nphi\n1 2 3\n";
    } else {
      ASSERT_EQ(w, 0);
      std::filesystem::resize_file(c.name, std::filesystem::file_size(c.name) - 3);
    }
    int n = -3, ns = -3, nv = -3, nm = -3, nt = -3;
    char* l[4] = {nullptr, nullptr, nullptr, nullptr};
    double* d[4] = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(ug3_read_func_file(c.name, 0, 3, &n, &ns, &nv, &nm, &nt, &l[0], &l[1], &l[2], &l[3], &d[0], &d[1],
                                 &d[2], &d[3]),
              344);
    EXPECT_EQ(n, -3);
    EXPECT_EQ(d[0], nullptr);
    EXPECT_EQ(l[0], nullptr);
    EXPECT_TRUE(has(c.name));
  }
  {
    int n = 0, ns = 0, nv = 0, nm = 0, nt = 0;
    char* l[4] = {nullptr, nullptr, nullptr, nullptr};
    double* d[4] = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(ug3_read_func_file("gone.sfunc", 0, 3, &n, &ns, &nv, &nm, &nt, &l[0], &l[1], &l[2], &l[3], &d[0], &d[1],
                                 &d[2], &d[3]),
              344);
    EXPECT_TRUE(has("*** ERROR 344 : unable to open function file ***"));
    EXPECT_TRUE(has("gone.sfunc"));
  }
  // allocation failures in the grid edits leave the grid as it was
  fixtures::VolumeGrid g = fixtures::cube_six(2, 0.2);
  int* n = nullptr;
  ASSERT_EQ(ug3_ieliel2(g.nelem, g.nnode, g.iniel.data(), &n), 0);
  // Copies rows 0 to nelem, four entries each, so that the map can be compared as a vector and the
  // library's block freed at once.
  std::vector<int> ieliel(n, n + 4 * g.nelem + 4);
  ug_free(n);
  std::vector<int> flags(g.nbface + 1, 0);
  flags[1] = 6;
  ASSERT_EQ(ug3_ieliel2b(g.nbface, g.nelem, g.nnode, flags.data(), g.inibf.data(), g.iniel.data(), ieliel.data()), 0);
  // Taken after ug3_ieliel2b has worked on the map, because this is the state ug3_rmtbf receives
  // and must leave unchanged.
  const std::vector<int> before = ieliel, faces = g.inibf;
  // Failing from the first allocation gives 100320 and from the second 100321, so the second round
  // also covers a failure after one allocation has succeeded.
  for (auto [from, code] : {std::pair{1, 100320}, std::pair{2, 100321}}) {
    SCOPED_TRACE(code);
    // ug3_rmtbf takes the count by pointer, so it gets a copy that can be compared with the grid's
    // own.
    int nbface = g.nbface;
    ug_malloc_fail_from(from);
    EXPECT_EQ(ug3_rmtbf(&nbface, g.nelem, flags.data(), nullptr, g.inibf.data(), nullptr, ieliel.data()), code);
    // Cleared before the checks, so that ug3_chk below runs with allocation working again.
    ug_malloc_fail_from(0);
    EXPECT_TRUE(has("*** ERROR " + std::to_string(code) + " : unable to allocate required memory ***"));
    EXPECT_EQ(nbface, g.nbface);
    EXPECT_EQ(ieliel, before);
    EXPECT_EQ(g.inibf, faces);
    EXPECT_EQ(ug3_chk(0, 1, 0, g.nelem, g.nnode, ieliel.data(), g.iniel.data(), g.x.data(), 0.0), 0);
  }
  std::vector<int> idiel(g.nelem + 1, 1);
  const std::vector<int> ids = idiel;
  // Starts non-zero: on failure ug3_idiel sets the volume count to 0 but leaves the element
  // numbers as they were.
  int nvol = 5;
  ug_malloc_fail_from(1);
  EXPECT_NE(ug3_idiel(g.nbface, g.nelem, g.nnode, &nvol, idiel.data(), g.inibf.data(), g.iniel.data()), 0);
  ug_malloc_fail_from(0);
  EXPECT_EQ(idiel, ids);
  EXPECT_EQ(nvol, 0);
  std::vector<int> all(g.nelem + 1, 1);
  ug_malloc_fail_from(1);
  EXPECT_EQ(ug3_idielm(g.nelem, 0, 1, 0, g.nnode, all.data(), g.iniel.data(), nullptr, g.iniel.data(), nullptr),
            100313);
  // The setting would otherwise carry over into tests that run later in the same process.
  ug_malloc_fail_from(0);
}
