/*
 * Stores the coefficients of a polynomial in one to three variables in a triangular table, and
 * evaluates, prints and differentiates it there. AllocPol lays the table out, and the routines
 * that read coefficients walk it with matching loop bounds, so layout and bounds must change
 * together. Printing runs from each_term through pol_line, which filters and formats the terms
 * into a caller's buffer, to the console or a file. The binomial helpers at the end touch no
 * table.
 */
#include "highorder/qwk_pol.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "support/kprint.hpp"

// One block per record: the top row of pointers, the second level of pointers, then the
// coefficients, every coefficient row of a level after the previous one.
Polynomial AllocPol(int dim, int k) {
  if (dim < 1 || dim > 3 || k < 0) return nullptr;
  std::size_t ntop = 1, nmid = 1, ncoef = 0;
  if (dim == 1) {
    ncoef = std::size_t(k) + 1;
  } else if (dim == 2) {
    nmid = std::size_t(k) + 1;
    ncoef = std::size_t(k + 1) * std::size_t(k + 2) / 2;
  } else {
    ntop = std::size_t(k) + 1;
    nmid = std::size_t(k + 1) * std::size_t(k + 2) / 2;
    ncoef = std::size_t(k + 1) * std::size_t(k + 2) * std::size_t(k + 3) / 6;
  }
  // Pointers come first and doubles last, so one calloc block serves both, and its zero bytes read
  // as 0.0. For dim 3 and k = 2 that is 3 + 6 pointers and 10 coefficients, 152 bytes where a
  // pointer takes 8.
  const std::size_t bytes = (ntop + nmid) * sizeof(double*) + ncoef * sizeof(double);
  void* block = std::calloc(1, bytes);
  if (!block) throw std::bad_alloc();
  auto** top = static_cast<double***>(block);
  auto** mid = reinterpret_cast<double**>(top + ntop);
  auto* coef = reinterpret_cast<double*>(mid + nmid);
  if (dim == 1) {
    top[0] = mid;
    mid[0] = coef;
  } else if (dim == 2) {
    top[0] = mid;
    for (int i = 0; i <= k; ++i) {
      mid[i] = coef;
      coef += k - i + 1;
    }
  } else {
    for (int i = 0; i <= k; ++i) {
      top[i] = mid;
      for (int j = 0; j <= k - i; ++j) {
        mid[j] = coef;
        coef += k - i - j + 1;
      }
      // Top row i owns k - i + 1 second-level pointers, so mid must move past them before the next
      // i; for k = 2 the groups hold 3, 2 and 1.
      mid += k - i + 1;
    }
  }
  return top;
}

int FreePol(int dim, int, Polynomial P) {
  // The record is one block, so a single free releases pointers and coefficients alike, and the
  // degree is not needed.
  if (dim >= 1 && dim <= 3) std::free(P);
  return 1;
}

Polynomial AllocPol3D(int k) { return AllocPol(3, k); }
int FreePol3D(int k, Polynomial P) { return FreePol(3, k, P); }

double EvalPolHorner(int dim, int k, const Polynomial P, const double* x) {
  if (dim == 1) {
    const double* c = P[0][0];
    double v = c[k];
    for (int i = k - 1; i >= 0; --i) v = v * x[0] + c[i];
    return v;
  }
  if (dim == 2) {
    double* const* r = P[0];
    // Degree k in x leaves a single coefficient. For 1 + 2y + 3x at (2, 5), v starts at 3, the row
    // for i = 0 gives 2 * 5 + 1 = 11, and v ends at 3 * 2 + 11 = 17.
    double v = r[k][0];
    for (int i = k - 1; i >= 0; --i) {
      double row = r[i][k - i];
      for (int j = k - i - 1; j >= 0; --j) row = row * x[1] + r[i][j];
      v = v * x[0] + row;
    }
    return v;
  }
  if (dim == 3) {
    double v = P[k][0][0];
    for (int i = k - 1; i >= 0; --i) {
      double s = 0.0;
      for (int j = k - i; j >= 0; --j) {
        const double* c = P[i][j];
        double t = c[k - i - j];
        for (int l = k - i - j - 1; l >= 0; --l) t = t * x[2] + c[l];
        s = s * x[1] + t;
      }
      v = v * x[0] + s;
    }
    return v;
  }
  return 0.0;
}

namespace {

// Appends to a line buffer; the line is cut (never overrun) when it would not fit.
struct LineBuf {
  char* s;
  std::size_t cap, n = 0;
  void add(const char* fmt, double v) {
    if (n + 1 >= cap) return;
    const int w = std::snprintf(s + n, cap - n, fmt, v);
    // snprintf returns the length it wanted, not the length it stored, so n is held at cap - 1,
    // the place of the terminating null.
    if (w > 0) n = std::min(cap - 1, n + std::size_t(w));
  }
  void add_text(const char* t) {
    const std::size_t w = std::strlen(t);
    if (n + w + 1 >= cap) return;
    std::memcpy(s + n, t, w + 1);
    n += w;
  }
};

void monomial(LineBuf& b, const int* e, int dim) {
  static constexpr const char* letter[3] = {"x", "y", "z"};
  for (int v = 0; v < dim; ++v) {
    if (e[v] <= 0) continue;
    b.add_text(letter[v]);
    if (e[v] > 1) {
      char t[16];
      std::snprintf(t, sizeof t, "^%d", e[v]);
      b.add_text(t);
    }
  }
}

// Visits the coefficients of total degree at most k in lexicographic order (x outermost).
template <class F>
void each_term(int dim, int k, const Polynomial P, F&& f) {
  int e[3] = {0, 0, 0};
  if (dim == 1) {
    for (e[0] = 0; e[0] <= k; ++e[0]) f(P[0][0][e[0]], e);
  } else if (dim == 2) {
    for (e[0] = 0; e[0] <= k; ++e[0])
      for (e[1] = 0; e[1] <= k - e[0]; ++e[1]) f(P[0][e[0]][e[1]], e);
  } else {
    for (e[0] = 0; e[0] <= k; ++e[0])
      for (e[1] = 0; e[1] <= k - e[0]; ++e[1])
        for (e[2] = 0; e[2] <= k - e[0] - e[1]; ++e[2]) f(P[e[0]][e[1]][e[2]], e);
  }
}

// Builds the line of a record; `thr` < 0 writes every coefficient.
std::string_view pol_line(char* buf, std::size_t cap, int dim, int k, const Polynomial P, double thr, bool fixed) {
  LineBuf b{buf, cap};
  buf[0] = 0;
  each_term(dim, k, P, [&](double c, const int* e) {
    // The negated test also drops a NaN coefficient whenever a threshold applies.
    if (thr >= 0.0 && !(std::abs(c) > thr)) return;
    b.add(c > 0.0 ? (fixed ? " +%lf" : " +%lg") : (fixed ? " %lf" : " %lg"), c);
    monomial(b, e, dim);
  });
  b.add_text("\n");
  return {buf, b.n};
}

}  // namespace

int PrintPol(int dim, int k, const Polynomial P) {
  if (dim < 1 || dim > 3) return 1;
  const double thr = dim == 1 ? 1e-5 : dim == 2 ? 1e-9 : 1e-7;
  char buf[8192];
  const std::string_view line = pol_line(buf, sizeof buf, dim, k, P, thr, false);
  kprintf("%.*s", static_cast<int>(line.size()), line.data());
  return 1;
}

int fPrintPol(std::FILE* file, int dim, int k, const Polynomial P) {
  if (dim < 1 || dim > 3 || !file) return 1;
  char buf[8192];
  const std::string_view line = dim == 1 ? pol_line(buf, sizeof buf, 1, k, P, 1e-5, false)
                                         : pol_line(buf, sizeof buf, dim, k, P, dim == 2 ? -1.0 : 1e-5, true);
  std::fwrite(line.data(), 1, line.size(), file);
  return 1;
}

int DerivPol(int dim, int comp, int k, const Polynomial P, Polynomial Q) {
  if ((dim != 2 && dim != 3) || k < 1) return 1;
  if (comp < 0 || comp >= dim) {
    kline("  ## ERROR: DerivPol: component exceeds dimension");
    return 0;
  }
  if (dim == 2) {
    // The entry read comes later in loop order than the one written, so Q may be P itself. With
    // comp 0 and k = 3, the term 3x^2y gives Q[0][1][1] = 2 * 3 = 6.
    for (int i = 0; i <= k - 1; ++i)
      for (int j = 0; j <= k - 1 - i; ++j) Q[0][i][j] = comp == 0 ? (i + 1) * P[0][i + 1][j] : (j + 1) * P[0][i][j + 1];
    return 1;
  }
  for (int i = 0; i <= k - 1; ++i)
    for (int j = 0; j <= k - 1 - i; ++j)
      for (int l = 0; l <= k - 1 - i - j; ++l)
        Q[i][j][l] = comp == 0   ? (i + 1) * P[i + 1][j][l]
                     : comp == 1 ? (j + 1) * P[i][j + 1][l]
                                 : (l + 1) * P[i][j][l + 1];
  return 1;
}

std::int64_t qwk_binom(int n, int p) {
  if (p < 0 || p > n) return 0;
  if (p > n - p) p = n - p;
  // Each partial product is itself a binomial coefficient, so every division is exact.
  std::int64_t b = 1;
  // For n = 5 and p = 2, b runs 1, 4, 10. Multiplying must come before dividing: 4 * 5 / 2 is
  // exact, while 5 / 2 alone would be cut.
  for (int i = 1; i <= p; ++i) b = b * (n - p + i) / i;
  return b;
}

std::int64_t qwk_multinom(int p, int q, int r) {
  if (p < 0 || q < 0 || r < 0) return 0;
  // Chooses p of all the factors, then q of the rest: (2, 1, 1) gives 6 * 2 = 12.
  return qwk_binom(p + q + r, p) * qwk_binom(q + r, q);
}
