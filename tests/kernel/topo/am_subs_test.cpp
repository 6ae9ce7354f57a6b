/*
 * Runs array, compression, adjacency and mesh-check routines on inputs small enough that the
 * expected result stands beside each call. Numbers stored in the arrays count from 1, while the
 * C++ buffers count from 0. Results come back through reference arguments, and several tests reuse
 * those variables, so a value left by one call is what the next must overwrite. Calls that may
 * stop the run go through captured(), which hands back the printed text and a code: 13 is expected
 * for a stop, -1 for a normal return.
 */
#include "kernel/topo/am_subs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "support/fatal.hpp"

namespace {

using capture::captured;

}  // namespace

TEST(VectorOps, ElementWiseRoutines) {
  std::vector<int> a(4, 7), b = {3, -1, 4, 1}, d = {1, 1, 1, 1};
  ifilvc_(0, a.data(), 9);
  EXPECT_EQ(a, std::vector<int>(4, 7));  // n = 0 writes nothing
  ifilvc_(-3, a.data(), 9);
  EXPECT_EQ(a, std::vector<int>(4, 7));
  ifilvc_(3, a.data(), 9);
  EXPECT_EQ(a, (std::vector<int>{9, 9, 9, 7}));
  ifilvv_(4, a.data(), b.data());
  EXPECT_EQ(a, b);
  imincv_(4, a.data(), b.data(), 2);
  EXPECT_EQ(a, (std::vector<int>{2, -1, 2, 1}));
  imincv_s_(4, a.data(), b.data(), 0);
  EXPECT_EQ(a, (std::vector<int>{0, -1, 0, 0}));
  imaxcv_(4, a.data(), b.data(), 2);
  EXPECT_EQ(a, (std::vector<int>{3, 2, 4, 2}));
  iadcv_s_(4, a.data(), b.data(), 10);
  EXPECT_EQ(a, (std::vector<int>{13, 9, 14, 11}));
  isuvv_(4, a.data(), b.data(), d.data());
  EXPECT_EQ(a, (std::vector<int>{2, -2, 3, 0}));
  iadcv_s_(4, a.data(), a.data(), 1);  // in place, as callers use it
  EXPECT_EQ(a, (std::vector<int>{3, -1, 4, 1}));

  // Gather indices start at 1, so 4, 1, 4 picks b[3], b[0], b[3], that is 1, 3, 1. An index may
  // repeat.
  const int idx[3] = {4, 1, 4};
  int g[3];
  igather_(3, g, idx, 0, b.data());
  EXPECT_EQ(std::vector<int>(g, g + 3), (std::vector<int>{1, 3, 1}));

  std::vector<double> x(3, 0.0), y = {1.5, -2.0, 0.25};
  rfilvc_(3, x.data(), 2.0);
  EXPECT_EQ(x, std::vector<double>(3, 2.0));
  rfilvv_(3, x.data(), y.data());
  EXPECT_EQ(x, y);
  radcv_(3, x.data(), y.data(), 1.0);
  EXPECT_EQ(x, (std::vector<double>{2.5, -1.0, 1.25}));
  rmucv_(3, x.data(), y.data(), -2.0);
  EXPECT_EQ(x, (std::vector<double>{-3.0, 4.0, -0.5}));
  const int ridx[2] = {3, 1};
  double gr[2];
  rgather_(2, gr, ridx, 0, y.data());
  EXPECT_EQ(gr[0], 0.25);
  EXPECT_EQ(gr[1], 1.5);
}

TEST(VectorOps, SumsAndExtremaWithEmptyResults) {
  const int a[4] = {3, -7, 12, 0};
  const double r[3] = {0.5, -4.0, 2.0};
  int s = 99, lo = 0, hi = 0;
  iadv_(4, s, a);
  EXPECT_EQ(s, 8);
  // A zero count still writes the result: the 8 from the previous call has to give way to the
  // empty sum.
  iadv_s_(0, s, a);
  EXPECT_EQ(s, 0);
  imaxv_(4, s, a);
  EXPECT_EQ(s, 12);
  imaxv_(0, s, a);
  // An empty maximum is minus the largest int, one above the smallest int, so it mirrors the
  // 2147483647 that an empty minimum returns.
  EXPECT_EQ(s, -2147483647);
  imimav_(4, lo, hi, a);
  EXPECT_EQ(lo, -7);
  EXPECT_EQ(hi, 12);
  imimav_(0, lo, hi, a);
  EXPECT_EQ(lo, 2147483647);
  EXPECT_EQ(hi, -2147483647);

  double t = 9.0, rlo = 0, rhi = 0;
  radv_(3, t, r);
  EXPECT_EQ(t, -1.5);
  radv_(-1, t, r);
  EXPECT_EQ(t, 0.0);
  rmimav_(3, rlo, rhi, r);
  EXPECT_EQ(rlo, -4.0);
  EXPECT_EQ(rhi, 2.0);
  rmimav_(0, rlo, rhi, r);
  EXPECT_EQ(rlo, 1.7976931348623157e308);
  EXPECT_EQ(rhi, -1.7976931348623157e308);
}

TEST(Compress, EveryRelationCode) {
  const int marks[4] = {0, 3, -1, 5};
  struct Case {
    int code, value;
    std::vector<int> want;
  };
  // Code 2 keeps marks above the value, -2 those below, 1 those equal, -1 those different. With
  // marks 0, 3, -1, 5 and value 0, code 2 returns positions 2 and 4; value 7 with code 1 matches
  // nothing and gives an empty list.
  const Case cases[] = {
      {2, 0, {2, 4}}, {-2, 0, {3}}, {1, 3, {2}}, {-1, 0, {2, 3, 4}}, {1, 7, {}},
  };
  for (const auto& c : cases) {
    int list[4] = {}, nlist = -1, nchunk = 0;
    icmpresp_(4, list, marks, c.code, c.value, nlist, nchunk);
    EXPECT_EQ(std::vector<int>(list, list + nlist), c.want) << "code " << c.code;
    EXPECT_EQ(nchunk, 1);
    nlist = -1;
    icmpresp_p_(4, list, marks, c.code, c.value, nlist);
    EXPECT_EQ(std::vector<int>(list, list + nlist), c.want) << "code " << c.code;
  }
}

TEST(Compress, UnknownCodeStopsExceptOnEmptyRange) {
  int list[2], nlist = -1, nchunk = 0;
  const int marks[2] = {1, 2};
  // The two forms differ on an empty range: icmpresp_ returns an empty list before code 3 matters,
  // whereas icmpresp_p_ below rejects the code even with n = 0.
  auto [out0, code0] = captured([&] { icmpresp_(0, list, marks, 3, 0, nlist, nchunk); });
  EXPECT_EQ(code0, -1);
  EXPECT_EQ(out0, "");
  EXPECT_EQ(nlist, 0);

  auto [out1, code1] = captured([&] { icmpresp_p_(0, list, marks, 3, 0, nlist); });
  EXPECT_EQ(code1, 13);
  EXPECT_NE(out1.find(" error in icmpres_p: ioptn= "), std::string::npos);
  EXPECT_NE(out1.find(" not available ==> stopped\n"), std::string::npos);

  auto [out2, code2] = captured([&] { icmpresmp_p_(2, list, 1, 1, marks, 0, 0, nlist); });
  EXPECT_EQ(code2, 13);
  EXPECT_NE(out2.find(" error in icmpresmp_p: ioptn= "), std::string::npos);
}

TEST(Compress, ChunkedEqualsSingleOnTableRow) {
  // Mark table of 3 rows; row 2 carries the marks.
  for (int n : {0, 1, 2, 3, 5, 17, 100}) {
    // One spare entry keeps the table nonempty for n = 0. Marks repeat as 2, 4, 1, 3, 0, so
    // against the value 2 each of the four relations finds something once n reaches 3.
    std::vector<int> table(3 * std::size_t(n) + 1, 0);
    for (int i = 1; i <= n; ++i) table[3 * (i - 1) + 1] = (i * 7) % 5;
    for (int code : {-2, -1, 1, 2}) {
      std::vector<int> l1(n + 1, -5), l2(n + 1, -5);
      int n1 = -1, n2 = -1;
      icmpresmp_p_(n, l1.data(), 3, 2, table.data(), code, 2, n1);
      for (int nprol : {1, 3, 7, 512}) {
        icmpresmp_(n, l2.data(), 3, 2, table.data(), code, 2, n2, nprol);
        ASSERT_EQ(n1, n2) << n << " " << code << " " << nprol;
        // Only the first n1 entries count; l2 is shared by the chunk sizes and may hold older
        // entries behind them.
        EXPECT_EQ(std::vector<int>(l1.begin(), l1.begin() + n1),
                  std::vector<int>(l2.begin(), l2.begin() + n2))
            << n << " " << code << " " << nprol;
      }
    }
  }
}

TEST(Compress, ChunkCountOutOfRangeStops) {
  int list[2], nlist = 0;
  const int marks[2] = {1, 2};
  auto [out, code] = captured([&] { icmpresmp_(2, list, 1, 1, marks, 1, 1, nlist, 513); });
  EXPECT_EQ(code, 13);
  EXPECT_EQ(out,
            "  error in icmpresmp: nprol=          513\n"
            "                    > mprol=          512\n"
            "  please increase mprol\n"
            "  ==> stopped\n");
  auto [out0, code0] = captured([&] { icmpresmp_(2, list, 1, 1, marks, 1, 1, nlist, 0); });
  EXPECT_EQ(code0, 13);
  EXPECT_EQ(out0, "  error in icmpresmp: nprol=            0\n  ==> stopped\n");
}

TEST(Esup, TwoTetsSharingAFace) {
  // Tets (1,2,3,4) and (2,3,4,5) share the face (2,3,4); a deleted third element is skipped.
  const int el[12] = {1, 2, 3, 4, 2, 3, 4, 5, 0, 1, 2, 3};
  int esup[16], esupp[6], nesup = -1;
  // Offsets in esupp bound each vertex's run: vertex 3 owns entries 5 to 7 of esup. Only the zero
  // corner of the third element drops out; its corners 1, 2 and 3 still list element 3, so 12
  // corners give 11 entries.
  fiesupb_(4, 4, 3, 0, 6, 16, el, esup, esupp, nesup);
  EXPECT_EQ(std::vector<int>(esupp, esupp + 6), (std::vector<int>{0, 2, 5, 8, 10, 11}));
  EXPECT_EQ(nesup, 11);
  // Around vertex 1: elements 1 and 3; around 2, 3, 4 tets 1 and 2 (in element order).
  EXPECT_EQ(std::vector<int>(esup, esup + nesup), (std::vector<int>{1, 3, 1, 2, 3, 1, 2, 3, 1, 2, 2}));
}

TEST(Esup, FullListStops) {
  const int el[8] = {1, 2, 3, 4, 2, 3, 4, 5};
  int esup[7], esupp[6], nesup = -1;
  auto [out, code] = captured([&] { fiesupb_(4, 4, 2, 0, 6, 7, el, esup, esupp, nesup); });
  EXPECT_EQ(code, 13);
  EXPECT_EQ(out, " please increase mxsto in sub fielsup\n needed:       8 current:       7\n");
}

TEST(NeighbourCheck, ConsistentPairAndSameSideFault) {
  // Tet 1 = (1,2,3,4); face 4 (1,2,3) is shared with tet 2.
  int el[8] = {1, 2, 3, 4, 1, 3, 2, 5};
  // Entry k of a tetrahedron is its neighbour across face k, so the 2 in fourth place and the 1 in
  // eighth place name each other.
  int nb[8] = {0, 0, 0, 2, 0, 0, 0, 1};
  int ierr = -1;
  chkesuen_(4, 0, 0, 1, el, nb, ierr, 1);
  EXPECT_EQ(ierr, 0);

  // Tet 2 on the same side of the face: its vertex off the face is 4, the apex of tet 1.
  el[7] = 4;
  // A last argument of 0 silences the report but still sets ierr.
  auto [quiet, c0] = captured([&] { chkesuen_(4, 0, 0, 1, el, nb, ierr, 0); });
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(quiet, "");
  auto [out, c1] = captured([&] { chkesuen_(4, 0, 0, 1, el, nb, ierr, 1); });
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(c1, -1);
  EXPECT_NE(out.find("  error in chkesuen: ipoi4=            4\n"
                     "                     ipoi5=            4\n"
                     "  for ielem,jelem=            1           2\n"
                     "  and ifael      =            4\n"
                     " ielem,ip1-4=        1       1       2       3       4\n"
                     " ielem,ip1-4=        2       1       3       2       4\n"),
            std::string::npos)
      << out;

  // A neighbour that does not hold the face's vertices in full... and one that holds only them.
  const int el2[8] = {1, 2, 3, 4, 1, 2, 3, 3};
  // With 3 repeated, the second tetrahedron has no vertex off the face, so the search for one
  // fails and a different message appears.
  auto [out2, c2] = captured([&] { chkesuen_(4, 0, 0, 1, el2, nb, ierr, 1); });
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out2.find("  error in chkesuen: ielem=            1\n"
                      "       not found in: jelem=            2\n"),
            std::string::npos)
      << out2;
}

TEST(FaceSelection, FlaggedSurfacesOnly) {
  // Five faces of width 5; references 1, 2, 3, 2, 9 (9 beyond the table); face 4 deleted.
  const int faces[25] = {1, 2, 3, 10, 0, 2, 3, 4, 11, 0, 3, 4, 5, 12, 0, -1, 4, 5, 13, 0, 5, 6, 7, 14, 0};
  const int ref[5] = {1, 2, 3, 2, 9};
  // Surface table, 4 per surface: 1 flagged, 2 flagged, 3 type 10 (never selected).
  const int st[12] = {0, 0, 1, 0, 0, 0, 5, 0, 10, 0, 1, 0};
  // The third entry of a surface is its flag (1 and 5 both count) and the first its type. Face 4
  // has the flagged reference 2 but is left out because its first vertex is negative. Marks start
  // at 7 so that the zeros must be written.
  int out[25] = {}, marks[5] = {7, 7, 7, 7, 7}, list[5] = {}, nsel = -1;
  ovl_fifabo_(5, 0, 5, nsel, faces, ref, out, marks, list, 3, st);
  EXPECT_EQ(nsel, 2);
  EXPECT_EQ(std::vector<int>(marks, marks + 5), (std::vector<int>{1, 1, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>(list, list + 2), (std::vector<int>{1, 2}));
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{1, 2, 3, 10}));
  EXPECT_EQ(std::vector<int>(out + 5, out + 9), (std::vector<int>{2, 3, 4, 11}));
}

TEST(ListRange, ValuesAndLines) {
  const double v[4] = {5.0, -2.5, 10.0, 1.0};
  const int list[3] = {4, 2, 3};
  double lo = 0, hi = 0, mean = 0;
  // List entries 4, 2, 3 pick 1.0, -2.5 and 10.0; the 5.0 is not listed and stays out of the mean,
  // 8.5 / 3.
  auto [out, c] = captured([&] { rmimxleptslst_(0, 0, 3, list, v, lo, hi, mean); });
  EXPECT_EQ(lo, -2.5);
  EXPECT_EQ(hi, 10.0);
  EXPECT_DOUBLE_EQ(mean, 8.5 / 3);
  EXPECT_EQ(out,
            " exiting rmimxleptslst: nplst=          3\n"
            " rpmin,rpmax,rpave=  -0.2500E+01  0.1000E+02  0.2833E+01\n");
  auto [out0, c0] = captured([&] { rmimxleptslst_(0, 0, 0, list, v, lo, hi, mean); });
  // On an empty list the minimum stays at the largest double while maximum and mean come back as
  // 0, so the minimum then exceeds the maximum.
  EXPECT_EQ(lo, 1.7976931348623157e308);
  EXPECT_EQ(hi, 0.0);
  EXPECT_EQ(mean, 0.0);
}

TEST(AffineTransform, ShiftRotateTranslate) {
  // Rotation by 90 degrees about z: (x, y, z) -> (-y, x, z); leading dimension 4.
  const double shift[3] = {1, 0, 0}, rot[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1}, tr[3] = {0, 0, 5};
  // The fourth entries 99 and 98 lie outside the coordinates and must survive. Point (1, 2, 3)
  // shifts to (2, 2, 3), turns to (-2, 2, 3) and moves to (-2, 2, 8); as input and output are one
  // array, all three coordinates must be read before one is written.
  double x[8] = {1, 2, 3, 99, 0, 0, 0, 98};
  trrotcoor_(4, 2, shift, rot, tr, x, x);  // in place
  EXPECT_EQ(std::vector<double>(x, x + 8), (std::vector<double>{-2, 2, 8, 99, 0, 1, 5, 98}));
}

TEST(Stops, StopGenEndsWithInternalCode) {
  try {
    stop_gen_();
    FAIL();
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.code, 13);
  }
  myflush_(6);
  myflush_(0);
  myflush_(42);
}
