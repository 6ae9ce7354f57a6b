/*
 * Writes volume grids in UGRID form, checks the bytes, and reads them back for comparison. Two
 * tests look at the record framing in a copy of the stream held in memory; the others use named
 * files, where the infix selects text or a binary layout. A direct read takes two passes over the
 * stream, counts first and arrays second, with a rewind between them. Arrays in memory have an
 * unused leading row for index 0, which does not go into the file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3_files.hpp"
#include "gridlib/ug3/ug3_grid.hpp"

using fixtures::VolumeGrid;

namespace {

VolumeGrid one_tet() {
  VolumeGrid g;
  g.add_node(0, 0, 0);
  g.add_node(1, 0, 0);
  g.add_node(0, 1, 0);
  g.add_node(0, 0, 1);
  g.add_tet(1, 2, 3, 4);
  // Derives the boundary faces from the tetrahedra, so it must follow add_tet.
  g.tet_boundary();
  return g;
}

// Node `n` traded with the last node, so that the interior node comes last.
void make_last(VolumeGrid& g, int n) {
  const int last = g.nnode;
  for (int c = 0; c < 3; ++c) std::swap(g.x[3 * n + c], g.x[3 * last + c]);
  auto swap_in = [&](std::vector<int>& v) {
    // Both replacements are made in one step. Changing n to last and then last to n in a second
    // pass would turn the new values back.
    for (std::size_t i = 1; i < v.size(); ++i) v[i] = v[i] == n ? last : (v[i] == last ? n : v[i]);
  };
  // Triangles and tetrahedra are renumbered but no other kind, so the helper suits grids made of
  // these two.
  swap_in(g.inibf);
  swap_in(g.iniel);
}

// Writes with the UGRID writer itself to a plain stream in the host's byte order.
std::string write_direct(VolumeGrid& g, int format, int* idiel) {
  // Takes order -1 first and changes to 1 if the host's order is not 1234, so that int_at can read
  // the integers without swapping.
  ug_set_byte_order(-1);
  if (ug_host_byte_order() != 1234) ug_set_byte_order(1);
  std::FILE* f = std::tmpfile();
  std::vector<int> ids = g.idibf();
  EXPECT_EQ(ug3_write_ugrid(f, format, 1, 3, g.nnode, g.nquad, g.nbface, g.nelemc8, g.nelemc5, g.nelemc6, g.nelem,
                            ids.data(), g.iniq.data(), g.inibf.data(), g.inielc8.data(), idiel, g.inielc5.data(),
                            g.inielc6.data(), g.iniel.data(), g.x.data()),
            0);
  std::string bytes;
  // C requires a reposition between writing to a stream and reading from it.
  std::rewind(f);
  // c is an int so that a byte of value 255 stays distinct from EOF.
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(char(c));
  std::fclose(f);
  return bytes;
}

}  // namespace

TEST(Ug3Ugrid, RecordFramedLayout) {
  VolumeGrid g = one_tet();
  ASSERT_EQ(g.nbface, 4);
  const std::string b = write_direct(g, 2, nullptr);
  using ug3test::int_at;
  // Record 1 has 28 bytes of header between two 4-byte lengths, record 2 has 176 bytes framed the
  // same way, and record 3 is one framed integer, 12 bytes in all. The total is 36 + 184 + 12 =
  // 232.
  ASSERT_EQ(b.size(), std::size_t(4 + 28 + 4 + 4 + 176 + 4 + 12));
  EXPECT_EQ(int_at(b, 0), 28);
  const int header[7] = {4, 4, 0, 1, 0, 0, 0};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(int_at(b, 4 + 4 * k), header[k]);
  EXPECT_EQ(int_at(b, 32), 28);
  // 4 nodes * 24 + 4 triangles * 12 + 4 IDs * 4 + 1 tetrahedron * 16 = 96 + 48 + 16 + 16 = 176.
  // The data start at byte 40, after this length.
  EXPECT_EQ(int_at(b, 36), 176);
  EXPECT_EQ(int_at(b, 40 + 176), 176);
  // after the 12 coordinates: the triangles, the IDs, the tetrahedron
  EXPECT_EQ(int_at(b, 40 + 96), g.inibf[3]);
  EXPECT_EQ(int_at(b, 40 + 96 + 48), 1);
  EXPECT_EQ(int_at(b, 40 + 96 + 64), g.iniel[4]);
  EXPECT_EQ(int_at(b, 220), 4);
  // The 3 that write_direct passes as its fourth argument.
  EXPECT_EQ(int_at(b, 224), 3);
  EXPECT_EQ(int_at(b, 228), 4);

  // a surface grid given IDs ends with an empty fourth record, and without IDs after record 2
  VolumeGrid s = one_tet();
  s.nelem = 0;
  // The entry only serves to give a pointer that is not null, which is what tells the two writes
  // below apart.
  std::vector<int> none{0};
  const std::string with_ids = write_direct(s, 2, none.data());
  const std::string without = write_direct(s, 2, nullptr);
  // An empty record still costs its two lengths, 4 + 4 = 8 bytes.
  EXPECT_EQ(with_ids.size(), without.size() + 8);
  EXPECT_EQ(int_at(with_ids, without.size()), 0);
  EXPECT_EQ(int_at(with_ids, without.size() + 4), 0);
}

TEST(Ug3Ugrid, RecordTwoCountsEveryItem) {
  VolumeGrid g;
  for (int i = 0; i < 10; ++i) g.add_node(i, i * i, 1);
  for (int f = 0; f < 16; ++f) g.add_tria(1 + f % 8, 2 + f % 8, 3 + f % 8);
  for (int e = 0; e < 20; ++e) {
    g.iniel.insert(g.iniel.end(), {1, 2, 3, 4 + e % 6});
    ++g.nelem;
  }
  const std::string b = write_direct(g, 2, nullptr);
  // 10 nodes * 24 + 16 triangles * 12 + 16 IDs * 4 + 20 tetrahedra * 16 = 240 + 192 + 64 + 320 =
  // 816. The counts differ, so a mixed-up or missing term shows.
  EXPECT_EQ(ug3test::int_at(b, 36), 816);
  EXPECT_EQ(ug3test::int_at(b, 40 + 816), 816);
}

TEST(Ug3Ugrid, StreamedWriteIsTheWholeWrite) {
  ug3test::FileScratch scratch("Ug3Ugrid.Streamed");
  VolumeGrid g = fixtures::cube_six(3, 0.2);
  g.add_node(5, 5, 5);
  g.add_prism(1, 2, 3, 4, 5, 6);
  g.add_pyramid(1, 2, 3, 4, 5);
  std::vector<int> ids = ug3test::element_ids(g);
  for (const char* infix : {"", ".r8", ".lr8", ".b8", ".lb8"}) {
    SCOPED_TRACE(infix);
    // The cast gives both entries the same type; with a plain nullptr the type of the braced list
    // could not be deduced.
    for (std::vector<int>* idiel : {&ids, static_cast<std::vector<int>*>(nullptr)}) {
      const std::string whole = std::string("whole") + infix + ".ugrid";
      const std::string streamed = std::string("streamed") + infix + ".ugrid";
      ASSERT_EQ(ug3test::write_whole(whole, g, idiel), 0);
      ASSERT_EQ(ug3test::write_streamed(streamed, g, idiel, 7), 0);
      const std::string a = ugtest::slurp(whole), b = ugtest::slurp(streamed);
      // Two empty files would also compare equal.
      EXPECT_FALSE(a.empty());
      // On a mismatch this prints the two sizes, where EXPECT_EQ would print both files.
      EXPECT_TRUE(a == b) << a.size() << " " << b.size();
    }
  }
}

TEST(Ug3Ugrid, EveryFormReadsBackWhatWasWritten) {
  ug3test::FileScratch scratch("Ug3Ugrid.Forms");
  VolumeGrid g = fixtures::cube_six(2, 0.3);
  g.add_node(7, 7, 7);
  g.add_prism(1, 2, 3, 4, 5, 6);
  g.add_pyramid(1, 2, 3, 4, 5);
  g.add_quad(1, 2, 3, 4, 9);
  std::vector<int> ids = ug3test::element_ids(g);
  for (const char* infix : {"", ".r8", ".lr8", ".b8", ".lb8"}) {
    SCOPED_TRACE(infix);
    const std::string name = std::string("grid") + infix + ".ugrid";
    ASSERT_EQ(ug3test::write_whole(name, g, &ids), 0);
    ug3test::ReadGrid r;
    ASSERT_EQ(r.read(name), 0);
    EXPECT_EQ(r.nnodeb, 0);
    ug3test::expect_same(r, g, &ids, *infix ? 0.0 : 1e-14);  // text keeps 15 digits
  }
  // the float forms, through the routines themselves
  for (int format : {3, 5}) {
    SCOPED_TRACE(format);
    std::FILE* f = std::tmpfile();
    std::vector<int> idibf = g.idibf();
    ASSERT_EQ(ug3_write_ugrid(f, format, 1, 0, g.nnode, g.nquad, g.nbface, 0, g.nelemc5, g.nelemc6, g.nelem,
                              idibf.data(), g.iniq.data(), g.inibf.data(), nullptr, ids.data(), g.inielc5.data(),
                              g.inielc6.data(), g.iniel.data(), g.x.data()),
              0);
    std::rewind(f);
    int nnodeb = 0, nnode = 0, nquad = 0, nbface = 0, c8 = 0, c5 = 0, c6 = 0, nelem = 0;
    // Pass 1 delivers the counts and takes null for the arrays. The counts size the buffers before
    // pass 2 reads the same stream from its start.
    ASSERT_EQ(ug3_read_ugrid(f, format, 1, &nnodeb, &nnode, &nquad, &nbface, &c8, &c5, &c6, &nelem, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    std::vector<double> x(3 * (nnode + 1));
    // One spare row for index 0 in each array. Tetrahedra, pyramids and prisms share one ID list,
    // hence the sum of three counts.
    std::vector<int> inibf(3 * (nbface + 1)), iniq(4 * (nquad + 1)), iniel(4 * (nelem + 1)), p5(5 * (c5 + 1)),
        p6(6 * (c6 + 1)), idiel(nelem + c5 + c6 + 1), ib(nbface + nquad + 1);
    std::rewind(f);
    ASSERT_EQ(ug3_read_ugrid(f, format, 2, &nnodeb, &nnode, &nquad, &nbface, &c8, &c5, &c6, &nelem, ib.data(),
                             iniq.data(), inibf.data(), nullptr, idiel.data(), p5.data(), p6.data(), iniel.data(),
                             x.data()),
              0);
    std::fclose(f);
    // A float keeps about 7 digits, so coordinates get a relative tolerance while the integers
    // below must match exactly.
    for (int i = 3; i < 3 * (nnode + 1); ++i) EXPECT_NEAR(x[i], g.x[i], 1e-6 * (1 + std::abs(g.x[i])));
    EXPECT_EQ(iniel, g.iniel);
    EXPECT_EQ(p6, g.inielc6);
    EXPECT_EQ(idiel, ids);
  }
}

TEST(Ug3Ugrid, SurfaceOnlyRead) {
  ug3test::FileScratch scratch("Ug3Ugrid.Surface");
  VolumeGrid g = fixtures::cube_six(2);
  // The surface read returns the leading nodes, so the boundary nodes have to come before the
  // interior one.
  make_last(g, 14);  // the centre node, the only one no boundary face uses
  std::vector<int> ids = ug3test::element_ids(g);
  for (const char* name : {"s.ugrid", "s.lr8.ugrid", "s.b8.ugrid"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(ug3test::write_whole(name, g, &ids), 0);
    ug3test::ReadGrid r;
    // -1 asks for the surface alone, and the read replaces it with the number of boundary nodes.
    r.nnodeb = -1;
    ASSERT_EQ(r.read(name), 0);
    EXPECT_EQ(r.nnodeb, g.nnode - 1);
    EXPECT_EQ(r.nnode, g.nnode - 1);
    EXPECT_EQ(r.nbface, g.nbface);
    EXPECT_EQ(r.nelem, 0);
    EXPECT_EQ(r.iniel, nullptr);
    EXPECT_EQ(r.idiel, nullptr);
    for (int i = 3; i < 3 * g.nnode; ++i) EXPECT_EQ(r.x[i], g.x[i]);
    for (int i = 3; i < 3 * (g.nbface + 1); ++i) EXPECT_EQ(r.inibf[i], g.inibf[i]);
  }
}

TEST(Ug3Ugrid, MissingVolumeIdsReadAsZero) {
  ug3test::FileScratch scratch("Ug3Ugrid.Ids");
  VolumeGrid g = fixtures::cube_six(1);
  std::vector<int> ids = ug3test::element_ids(g);
  for (const char* name : {"i.ugrid", "i.r8.ugrid", "i.b8.ugrid"}) {
    SCOPED_TRACE(name);
    // written without IDs, read with an ID array: every ID 0, no error
    ASSERT_EQ(ug3test::write_whole(name, g, nullptr), 0);
    ug3test::ReadGrid r;
    ASSERT_EQ(r.read(name), 0);
    for (int e = 1; e <= g.nelem; ++e) EXPECT_EQ(r.idiel[e], 0);
    // with the IDs cut short: text keeps those read, binary gives 0 for all
    ASSERT_EQ(ug3test::write_whole(name, g, &ids), 0);
    std::string bytes = ugtest::slurp(name);
    const bool text = std::string(name) == "i.ugrid";
    // Six bytes is not a whole number of 4-byte integers, so the binary files end inside a value.
    // Eight characters take the last IDs off the text and leave the first.
    bytes.resize(bytes.size() - (text ? 8 : 6));
    ugtest::write_file(name, bytes);
    ug3test::ReadGrid cut;
    ASSERT_EQ(cut.read(name), 0);
    EXPECT_EQ(cut.idiel[1], text ? ids[1] : 0);
    EXPECT_EQ(cut.idiel[g.nelem], 0);
  }
}
