#include "kernel/legacy/am_genlocmov.hpp"

#include <algorithm>

#include "kernel/topo/am_lnum.hpp"
#include "support/kprint.hpp"
#include "support/tetface.hpp"

namespace {

void hash_face_of(Cols<const int> intmat, Cols<const int> bface, int e, int k, int v[3]) {
  if (e > 0) {
    for (int j = 0; j < 3; ++j) v[j] = intmat(kTetFace[k - 1][j], e);
  } else {
    for (int j = 0; j < 3; ++j) v[j] = bface(j + 1, -e);
  }
}

bool hash_same_face(const int a[3], const int b[3]) {
  int x[3] = {a[0], a[1], a[2]}, y[3] = {b[0], b[1], b[2]};
  std::sort(x, x + 3);
  std::sort(y, y + 3);
  return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
}

int hash_full(const char* first, int mhash) {
  kprint(first, mhash);
  kline("  RE-COMPILATION NEEDED ");
  return kHashFull;
}

int hash_append(int mhash, Vec1<int> counts, Cols<int> records, int b, int v1, int v2, const char* message) {
  if (counts[b] >= mhash) return hash_full(message, mhash);
  const int i = ++counts[b];
  const int r = (b - 1) * mhash + i;
  records(1, r) = v1;
  records(2, r) = v2;
  return 0;
}

constexpr const char* kHashFaceFull = "  ## ERROR: ADDFACHASH: INCREASE MHASH ";
constexpr const char* kHashEdgeFull = "  ## ERROR: ADDEDGHASH: INCREASE MHASH ";

}  // namespace

void inifachash_(int n, Vec1<int> counts) {
  for (int b = 1; b <= n; ++b) counts[b] = 0;
}

void iniedghash_(int n, Vec1<int> counts) { inifachash_(n, counts); }

int fndfachash_(Cols<const int> intmat, Cols<const int> bface, int mhash, Vec1<int> counts, Cols<int> records, int t,
                int k, int& efound, int& kfound) {
  int v[3];
  hash_face_of(intmat, bface, t, k, v);
  const int b = (v[0] + v[1] + v[2]) % mhash + 1;
  for (int i = 1; i <= counts[b]; ++i) {
    const int r = (b - 1) * mhash + i;
    int w[3];
    hash_face_of(intmat, bface, records(1, r), records(2, r), w);
    if (hash_same_face(v, w)) {
      efound = records(1, r);
      kfound = records(2, r);
      return 0;
    }
  }
  efound = 0;
  kfound = 0;
  return hash_append(mhash, counts, records, b, t, k, kHashFaceFull);
}

int fndedghash_(Cols<const int> tria, int mhash, Vec1<int> counts, Cols<int> records, int f, int l, int& ffound,
                int& lfound) {
  const int a = tria(kTriEdge[l - 1][0], f), c = tria(kTriEdge[l - 1][1], f);
  const int b = (a + c) % mhash + 1;
  for (int i = 1; i <= counts[b]; ++i) {
    const int r = (b - 1) * mhash + i;
    const int g = records(1, r), m = records(2, r);
    const int x = tria(kTriEdge[m - 1][0], g), y = tria(kTriEdge[m - 1][1], g);
    if ((x == a && y == c) || (x == c && y == a)) {
      ffound = g;
      lfound = m;
      return 0;
    }
  }
  ffound = 0;
  lfound = 0;
  return hash_append(mhash, counts, records, b, f, l, kHashEdgeFull);
}

int addfachash_(int mhash, Vec1<int> counts, Cols<int> records, int b, int v1, int v2) {
  return hash_append(mhash, counts, records, b, v1, v2, kHashFaceFull);
}

int addedghash_(int mhash, Vec1<int> counts, Cols<int> records, int b, int v1, int v2) {
  return hash_append(mhash, counts, records, b, v1, v2, kHashEdgeFull);
}
