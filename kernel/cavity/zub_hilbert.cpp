#include "kernel/cavity/zub_hilbert.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "support/vardoa_renum.hpp"
#include "kernel/topo/am_mesh_sort.hpp"
#include "support/am_bbox.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

constexpr int kDigits = 15;  // base-8 digits of a code, the first for the whole box

// The curve of one call: the weights 8^k and the top box in curve order.
struct Curve {
  std::uint64_t w[16];
  double cube[24];
};

Curve curve_of(int n, const double* xyz) {
  Curve c;
  double box[6];
  getbb_(n, Cols<const double>(xyz, 3), box);
  vardoa_hilbertWeights(c.w);
  vardoa_hilbertCube(box, c.cube);
  return c;
}

// The code of point p: its top octant d gives (d - 1) 8^14, the 14 levels below the rest.
std::int64_t code_of(const Curve& c, const double* p) {
  return std::int64_t(Hilbert3d(p, c.cube, 0, kDigits, c.w));
}

std::unique_ptr<std::int64_t[]> take_codes(int n, const char* who) {
  std::unique_ptr<std::int64_t[]> k(new (std::nothrow) std::int64_t[std::size_t(std::max(n, 1))]);
  if (!k) {
    kprint("  ## ERROR: ", who, ": CANNOT ALLOCATE THE HILBERT CODES OF ", n, " POINTS ");
    vardoa_memoryexit_();
  }
  return k;
}

const double* point(const double* xyz, int i) { return xyz + 3 * (std::size_t(i) - 1); }

}  // namespace

void zub_insertorder_(const int& n, const int& ibase, const double* xyz, int* perm) {
  if (n <= 0) return;
  const Curve c = curve_of(n, xyz);
  auto codes = take_codes(n, "ZUB_INSERTORDER");
  Vec1<int> out(perm);
  for (int i = 1; i <= n; ++i) {
    out[i] = ibase + i;
    codes[std::size_t(i - 1)] = code_of(c, point(xyz, i));
  }
  qsortlii_(n, codes.get(), perm);
}

void zub_insertorderfro_(const int& npoin, const int& nlist, const double* coord, int* list) {
  if (nlist <= 0) return;
  Vec1<int> l(list);
  for (int k = 1; k <= nlist; ++k)
    if (l[k] < 1 || l[k] > npoin) return;  // the list stays as it was
  const Curve c = curve_of(npoin, coord);
  auto codes = take_codes(nlist, "ZUB_INSERTORDERFRO");
  for (int k = 1; k <= nlist; ++k) codes[std::size_t(k - 1)] = code_of(c, point(coord, l[k]));
  qsortlii_(nlist, codes.get(), list);
}

void zub_insertorder_base_(const int& n, const int& ibase, const double* xyz, int* perm, const int* flag) {
  static constexpr const char* kAllApart = "nnegbs = npoin in zub_insertorder_base !!!!!!!!!!!!!!!";
  static constexpr const char* kNoneApart = "NO POINTS WOULD HAE BEEN INSERTED zub_insertorder_base!!!";
  if (n < 0) {
    kline(kNoneApart);
    vardoa_internalexit_();
  }
  const Curve c = curve_of(n, xyz);
  auto codes = take_codes(n, "ZUB_INSERTORDER_BASE");
  Vec1<int> out(perm);
  Vec1<const int> f(flag);
  int m = 0, nnegbs = 0;
  for (int i = 1; i <= n; ++i) {
    if (f[ibase + i] < 0) {
      ++nnegbs;
      continue;
    }
    ++m;
    out[m] = ibase + i;
    codes[std::size_t(m - 1)] = code_of(c, point(xyz, i));
  }
  if (nnegbs == n) {
    kline(kAllApart);
    vardoa_internalexit_();
  }
  if (nnegbs == 0) {
    kline(kNoneApart);
    vardoa_internalexit_();
  }
  kprintf("nnegbs %d \n\n", nnegbs);
  // The points set apart follow the last coded point of the input, in their input order.
  const std::int64_t after = codes[std::size_t(m - 1)] + 1;
  for (int i = 1; i <= n; ++i) {
    if (f[ibase + i] >= 0) continue;
    ++m;
    out[m] = ibase + i;
    codes[std::size_t(m - 1)] = after;
  }
  qsortlii_(n, codes.get(), perm);
}

void sortfro_(const int& npoin, const int& nlist, const double* coord, int* list, int, int) {
  zub_insertorderfro_(npoin, nlist, coord, list);
}
