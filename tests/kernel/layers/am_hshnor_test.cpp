// The normal-to-face map of the layers.
#include "kernel/layers/am_hshnor.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/capture.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Reads the list of normal k with room for cap faces, then trims the buffer to the returned count;
// a count left at -1 gives an empty vector.
std::vector<int> faces(msh& m, int k, int cap, int* ierr_out = nullptr) {
  std::vector<int> l(std::size_t(cap) + 1, 0);
  int n = -1, ierr = -1;
  am_hshgefa_(m, k, cap, n, l.data(), ierr);
  if (ierr_out) *ierr_out = ierr;
  l.resize(std::size_t(std::max(n, 0)));
  return l;
}

}  // namespace

TEST(NormalFaceMap, ListsAreLastInFirstOutInAFixedPool) {
  msh m;
  int ierr = -1;
  // The two cells are shared by all the lists, so two faces on normal 3 leave none for normal 0.
  am_ininor2fa_(m, 4, 2, ierr);
  ASSERT_EQ(ierr, 0);
  am_hshadfa_(m, 3, 7, ierr);
  am_hshadfa_(m, 3, 9, ierr);
  EXPECT_EQ(faces(m, 3, 10), (std::vector<int>{9, 7}));
  // With room for one of the two faces, the newest comes back and code 2 reports the cut.
  EXPECT_EQ(faces(m, 3, 1, &ierr), (std::vector<int>{9}));
  EXPECT_EQ(ierr, 2);
  const auto [out, code] = capture::captured([&] { am_hshadfa_(m, 0, 5, ierr); });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "  ## FATAL ERROR : HASH TABLE NORMAL TO FACE FULL ")) << out;
  am_hshrefa_(m, 3, ierr);  // the cells come back
  EXPECT_EQ(faces(m, 3, 10), std::vector<int>{});
  am_hshadfa_(m, 0, 5, ierr);   // normal 0 is a list too
  am_hshadfa_(m, 0, -12, ierr); // a point
  EXPECT_EQ(faces(m, 0, 10), std::vector<int>{5});
  std::vector<int> pts(4);
  int n = 0;
  // The sign separates the kinds within one list: 5 reads as a face, -12 as point 12, and each
  // reader skips the other kind.
  am_hshgepo_(m, 0, 4, n, pts.data(), ierr);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(pts[0], 12);
  am_ininor2fa_(m, 4, 2, ierr);  // created again: every list empty
  EXPECT_EQ(faces(m, 0, 10), std::vector<int>{});
}

TEST(NormalFaceMap, RefusesWhatItCannotIndex) {
  msh m;
  int ierr = 0, n = -1;
  std::vector<int> l(4);
  am_hshadfa_(m, 1, 5, ierr);  // no map
  EXPECT_EQ(ierr, 1);
  am_hshgefa_(m, 1, 4, n, l.data(), ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(n, 0);
  am_ininor2fa_(m, 0, 3, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(m.hshNrm2Fac, nullptr);
  am_ininor2fa_(m, 3, 6, ierr);
  // A map made for 3 takes keys 0 to 3, so these are the nearest keys outside.
  for (int k : {-1, 4}) {
    am_hshadfa_(m, k, 5, ierr);
    EXPECT_EQ(ierr, 1) << k;
  }
  am_freenor2fa_(m);
  EXPECT_EQ(m.hshNrm2Fac, nullptr);
}
