/*
 * Finds the Taylor coefficients of an inverse map by requiring that the derivatives of order 2 and
 * up of its composition with the forward map vanish. The chain-rule terms up to order 6 are
 * enumerated on first use and kept in static tables, one for each number of variables. For each
 * order, a solver sums the terms holding inverse derivatives already found and solves for those of
 * that order, by a division in one variable and a linear system in two. Orders must therefore run
 * upward, and the unknowns stay plain derivatives until a closing loop divides them by factorials.
 */
#include "cad/vardoa_faadidbruno.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include "support/uti_liblapack.hpp"

namespace {

constexpr int kMaxOrder = 6;

// A term of the chain rule and its factors: a factor is (component, p, q, multiplicity); in one
// variable the component is 0, p the part and q unused.
struct Factor {
  int comp, p, q, mult;
};
// In two variables (a, b) is the derivative taken of the composition and (c, d) the derivative of
// the inverse that multiplies the factors.
struct Term {
  int a, b, c, d;  // 1-D: a = n, c = k (the number of parts)
  // An index rather than a pointer, since the shared factor list reallocates while it grows.
  int first, count;  // its factors
};
struct Terms {
  std::vector<Term> terms[kMaxOrder + 1];
  std::vector<Factor> factors;
};

// Partitions of n by non-increasing parts, as (part, multiplicity) lists by increasing part.
void partitions(int n, int maxpart, std::vector<int>& parts, Terms& t, int order) {
  if (n == 0) {
    Term term{order, 0, static_cast<int>(parts.size()), 0, static_cast<int>(t.factors.size()), 0};
    // Equal parts are adjacent, so one backward scan gives the multiplicities: parts 2, 1, 1 of
    // order 4 give part 1 twice, then part 2 once, with c = 3.
    for (int i = static_cast<int>(parts.size()) - 1; i >= 0;) {
      int j = i;
      while (j >= 0 && parts[j] == parts[i]) --j;
      t.factors.push_back({0, parts[i], 0, i - j});
      ++term.count;
      i = j;
    }
    t.terms[order].push_back(term);
    return;
  }
  // Capping the next part at p yields each partition once: 3 gives {3}, {2,1}, {1,1,1}.
  for (int p = std::min(n, maxpart); p >= 1; --p) {
    parts.push_back(p);
    partitions(n - p, p, parts, t, order);
    parts.pop_back();
  }
}

const Terms& terms1d() {
  static const Terms t = [] {
    Terms r;
    std::vector<int> parts;
    for (int n = 1; n <= kMaxOrder; ++n) partitions(n, n, parts, r, n);
    return r;
  }();
  return t;
}

// Monomials (p, q), p + q >= 1, of degree at most kMaxOrder, in a fixed order.
struct Mono {
  int p, q;
};
std::vector<Mono> monomials() {
  std::vector<Mono> m;
  for (int d = 1; d <= kMaxOrder; ++d)
    for (int q = 0; q <= d; ++q) m.push_back({d - q, q});
  return m;
}

// Multisets of `left` monomials of component `comp` (indices from `from` on), then `dleft` of
// component 1, whose exponents add up to (ra, rb).
void multisets(const std::vector<Mono>& mono, int comp, int from, int left, int dleft, int ra, int rb,
               std::vector<int>& chosen0, std::vector<int>& chosen1, Terms& t, const Term& proto) {
  if (left == 0) {
    if (comp == 0) {
      // Component 1 restarts at monomial 0 because its choice is independent of component 0's.
      multisets(mono, 1, 0, dleft, 0, ra, rb, chosen0, chosen1, t, proto);
      return;
    }
    if (ra != 0 || rb != 0) return;
    Term term = proto;
    term.first = static_cast<int>(t.factors.size());
    term.count = 0;
    for (int c = 0; c < 2; ++c) {
      const std::vector<int>& ch = c == 0 ? chosen0 : chosen1;
      for (std::size_t i = 0; i < ch.size();) {
        std::size_t j = i;
        while (j < ch.size() && ch[j] == ch[i]) ++j;
        t.factors.push_back({c, mono[ch[i]].p, mono[ch[i]].q, static_cast<int>(j - i)});
        ++term.count;
        i = j;
      }
    }
    t.terms[proto.a + proto.b].push_back(term);
    return;
  }
  std::vector<int>& ch = comp == 0 ? chosen0 : chosen1;
  for (int i = from; i < static_cast<int>(mono.size()); ++i) {
    const Mono& m = mono[i];
    // Every remaining monomial has degree at least 1.
    if (m.p > ra || m.q > rb || (ra - m.p) + (rb - m.q) < (left - 1) + (comp == 0 ? dleft : 0)) continue;
    ch.push_back(i);
    // Passing i, not i + 1, allows repeats yet keeps indices non-decreasing, so no multiset
    // appears twice.
    multisets(mono, comp, i, left - 1, dleft, ra - m.p, rb - m.q, chosen0, chosen1, t, proto);
    ch.pop_back();
  }
}

const Terms& terms2d() {
  static const Terms t = [] {
    Terms r;
    const std::vector<Mono> mono = monomials();
    std::vector<int> c0, c1;
    for (int n = 1; n <= kMaxOrder; ++n)
      for (int b = 0; b <= n; ++b)
        for (int cd = 1; cd <= n; ++cd)
          for (int d = 0; d <= cd; ++d) {
            const Term proto{n - b, b, cd - d, d, 0, 0};
            // For the mixed derivative (1,1) with (c, d) = (1,1) this gives two terms, f_x g_y and
            // f_y g_x, where f and g are the forward components.
            multisets(mono, 0, 0, cd - d, d, n - b, b, c0, c1, r, proto);
          }
    return r;
  }();
  return t;
}

// Degrees follow one another, so tri(1,1) = 3 + 1 = 4; order 6 ends at 27, inside the 36 entries.
int tri(int p, int q) { return (p + q) * (p + q + 1) / 2 + q; }

// The value of a term: the product of coefficient^mult / mult! over its factors.
double term_value(const Terms& t, const Term& term, const double* coef0, const double* coef1, bool twod) {
  double v = 1.0;
  for (int f = term.first; f < term.first + term.count; ++f) {
    const Factor& x = t.factors[f];
    const double c = twod ? (x.comp == 0 ? coef0 : coef1)[tri(x.p, x.q)] : coef0[x.p];
    v *= powint(x.mult, c) / factorial(x.mult);
  }
  return v;
}

}  // namespace

double powint(int n, double x) {
  if (n < 0) return powint(-n, 1.0 / x);
  if (n == 0) return 1.0;
  return x * powint(n - 1, x);
}

int vardoa_ComputeInverseFunctionHighOrderDerivatives1D(int m, const double* a, double* r) {
  if (m <= 1) return 1;
  if (m > kMaxOrder) {
    std::printf("faa di Bruno formula not implemented for deg %d\n", m);
    return 0;
  }
  const Terms& t = terms1d();
  // With a[1] = 2, a[2] = 3 and r[1] = 0.5, order 2 has sum = 2·3·0.5 = 3 and lead = -4, so r[2] =
  // -0.75, scaled at the end to -0.375.
  for (int n = 2; n <= m; ++n) {
    double sum = 0.0, lead = 0.0;
    const double nf = factorial(n);
    for (const Term& term : t.terms[n]) {
      const double v = term_value(t, term, a, nullptr, false);
      if (term.c < n)
        sum += nf * v * r[term.c];
      else
        lead = -nf * v;
    }
    if (std::abs(lead) < 1e-12) return 0;
    r[n] = sum / lead;
  }
  for (int n = 2; n <= m; ++n) r[n] /= factorial(n);
  return 1;
}

int vardoa_ComputeInverseFunctionHighOrderDerivatives2D(int m, const double* forward, double* inverse) {
  if (m <= 1) return 1;
  if (m > kMaxOrder) {
    std::printf("faa di Bruno formula not implemented for deg %d\n", m);
    return 0;
  }
  const Terms& t = terms2d();
  for (int i = 0; i < 2; ++i) {
    double* G = inverse + 36 * i;
    for (int n = 2; n <= m; ++n) {
      double A[(kMaxOrder + 1) * (kMaxOrder + 1)] = {}, R[kMaxOrder + 1] = {};
      const int dim = n + 1;
      for (const Term& term : t.terms[n]) {
        const double v = term_value(t, term, forward, forward + 36, true);
        const double w = static_cast<double>(factorial(term.a)) * factorial(term.b) * v;
        // Top-order terms go to the matrix with their sign changed, the rest to the right side;
        // row b is the equation, column d the unknown, stored by columns as LAPACK expects.
        if (term.c + term.d < n)
          R[term.b] += w * G[tri(term.c, term.d)];
        else
          A[term.b + dim * term.d] -= w;
      }
      int ipiv[kMaxOrder + 1], info = 0, nrhs = 1;
      // dgesv_ overwrites R with the solution and A with its factors, so both are rebuilt for each
      // order and component.
      dgesv_(&dim, &nrhs, A, &dim, ipiv, R, &dim, &info);
      if (info != 0) return 0;
      for (int j = 0; j <= n; ++j) G[tri(n - j, j)] = R[j];
    }
    // Scaling waits until here because higher orders read G as derivatives; a return of 0 above
    // leaves this component's solved orders unscaled.
    for (int n = 2; n <= m; ++n)
      for (int j = 0; j <= n; ++j) G[tri(n - j, j)] /= static_cast<double>(factorial(n - j)) * factorial(j);
  }
  return 1;
}
