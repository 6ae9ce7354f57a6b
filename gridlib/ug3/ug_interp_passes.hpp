// The grid-to-grid interpolation of nodal data shared by the 2-D and 3-D layers: five passes of
// widening point searches of the target nodes in the source grid, then an averaging stage for the
// nodes no pass located. Generic over the element (NV nodes, source and target alike), the vector
// components (NC) and the search, which the layer's entry supplies:
//   int search(int& start, int mark, int mode, double btol, int node, double* w)
// locates target node `node` from source element `start` with search mode 0, 1 or 2, mark value
// `mark` and boundary tolerance `btol`; 0 means located, `start` then the element found and w[0..NV)
// its weights; any other result leaves `start` the element the search gave back.
//
// Data are variable-major blocks of nnode + 1 entries (vectors NC doubles an entry), 1-based. The
// host array holds the source element of each located node (or, after the averaging stage, 1 for a
// node with a value and 0 for one without); the mark array (one int a source element) is cleared
// once here and kept apart by fresh mark values. Nothing is allocated.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gridlib/ug/ug.hpp"

namespace ug_interp {

struct Grids {
  int nelem_s, nelem_t, nnode_s, nnode_t, nscalar, nvector;
  const int* iniel_s;
  const int* iniel_t;
  const double* scalar_s;
  double* scalar_t;
  const double* vector_s;
  double* vector_t;
};

// The layer's texts: tag "UG2" or "UG3" and the error number of a node left without a value.
template <int NV, int NC, class Search>
int passes(const char* tag, int error_code, int mmsg, const Grids& g, double tol, double btol, int* host, int* mark,
           Search&& search) {
  const int ns = g.nnode_s, nt = g.nnode_t;
  char line[160];
  auto say = [&](const char* text) {
    if (mmsg != 2) return;
    std::snprintf(line, sizeof line, "%s      : %s", tag, text);
    ug_message(line);
  };
  auto titled = [&](const char* text) {
    if (mmsg != 2) return;
    ug_message(" ");
    say(text);
    ug_message(" ");
  };
  auto counts = [&](int cycle, int located) {
    if (mmsg != 2) return;
    std::snprintf(line, sizeof line, "%s      : Pass, Nodes       =%10i%10i", tag, cycle, located);
    ug_message(line);
  };
  const double decade = std::pow(10.0, std::fmax(std::log10(double(nt > 0 ? nt : 1)) - 1.0, 0.0));
  const int interval = std::max(2 * int(std::round(decade)), 1);
  for (int i = 1; i <= nt; ++i) host[i] = 0;
  for (int e = 1; e <= g.nelem_s; ++e) mark[e] = 0;
  titled("Interpolating Data");

  auto scalar_t = [&](int j, int i) -> double& { return g.scalar_t[std::size_t(j) * (nt + 1) + i]; };
  auto vector_t = [&](int j, int i, int c) -> double& {
    return g.vector_t[(std::size_t(j) * (nt + 1) + i) * NC + c];
  };
  auto take = [&](int i, int e, const double* w) {
    const int* nodes = g.iniel_s + std::size_t(NV) * e;
    for (int j = 0; j < g.nscalar; ++j) {
      const double* d = g.scalar_s + std::size_t(j) * (ns + 1);
      double s = 0;
      for (int k = 0; k < NV; ++k) s += w[k] * d[nodes[k]];
      scalar_t(j, i) = s;
    }
    for (int j = 0; j < g.nvector; ++j)
      for (int c = 0; c < NC; ++c) {
        const double* d = g.vector_s + std::size_t(j) * (ns + 1) * NC + c;
        double s = 0;
        for (int k = 0; k < NV; ++k) s += w[k] * d[std::size_t(nodes[k]) * NC];
        vector_t(j, i, c) = s;
      }
  };
  auto clear = [&](int i) {
    for (int j = 0; j < g.nscalar; ++j) scalar_t(j, i) = 0;
    for (int j = 0; j < g.nvector; ++j)
      for (int c = 0; c < NC; ++c) vector_t(j, i, c) = 0;
  };

  // pass 1: each node once, from the previous result, globally until the first is located
  double w[NV];
  int located = 0, start = 1, mode = 1;
  for (int i = 1; i <= nt; ++i) {
    if (search(start, i, mode, tol, i, w) == 0) {
      host[i] = start;
      take(i, start, w);
      mode = 0;
      if (++located % interval == 0) counts(1, located);
    } else {
      host[i] = -start;
      clear(i);
    }
  }
  if (located == nt) {
    counts(1, located);
    return 0;
  }

  // passes 2 to 5: cycles of searches started from the neighbours' elements
  static const char* const titles[4] = {"Interpolating Data With Local Starting Search",
                                        "Interpolating Data With Boundary Tolerance",
                                        "Interpolating Data With Boundary Tolerance & Global Search",
                                        "Interpolating Data With Boundary Tolerance & Global/Boundary Search"};
  const int modes[4] = {mode, mode, 1, 2};
  const double btols[4] = {tol, btol, btol, btol};
  int base = 0;
  bool bounded = false;
  for (int pass = 0; pass < 4 && !bounded; ++pass) {
    base += nt;
    counts(0, located);
    titled(titles[pass]);
    for (int cycle = 1;; ++cycle) {
      for (int i = 1; i <= nt; ++i)
        if (host[i] < 0) host[i] = 0;
      // starting elements: each node without one takes the largest of its elements' nodes; a
      // sweep that gives none stops them (any later sweep would give none either)
      for (int sweep = 0; sweep < g.nelem_t; ++sweep) {
        bool changed = false, open = false;
        for (int e = 1; e <= g.nelem_t; ++e) {
          const int* nodes = g.iniel_t + std::size_t(NV) * e;
          int m = 0;
          for (int k = 0; k < NV; ++k) m = std::max(m, std::abs(host[nodes[k]]));
          if (!m) continue;
          for (int k = 0; k < NV; ++k)
            if (host[nodes[k]] == 0) host[nodes[k]] = -m, changed = true;
        }
        for (int i = 1; i <= nt && !open; ++i) open = host[i] == 0;
        if (!open || !changed) break;
      }
      int found = 0;
      for (int i = 1; i <= nt; ++i) {
        if (host[i] >= 0) continue;
        start = -host[i];
        if (search(start, base + i, modes[pass], btols[pass], i, w) == 0) {
          host[i] = start;
          take(i, start, w);
          ++found;
          if (++located % interval == 0) counts(cycle, located);
        } else {
          host[i] = -start;
        }
      }
      if (located == nt) {
        counts(cycle, located);
        return 0;
      }
      if (!found) break;
      if (cycle >= nt) {
        bounded = true;
        break;
      }
    }
  }

  // averaging: each node without a value takes the mean of its elements' valued nodes
  if (!bounded) counts(0, located);
  titled("Averaging Nearby Data");
  for (int i = 1; i <= nt; ++i) host[i] = host[i] > 0 ? 1 : 0;
  for (int r = 1;; ++r) {
    for (int e = 1; e <= g.nelem_t; ++e) {
      const int* nodes = g.iniel_t + std::size_t(NV) * e;
      int c[NV], n = 0;
      bool open = false;
      for (int k = 0; k < NV; ++k) {
        c[k] = host[nodes[k]] > 0;
        n += c[k];
        open = open || host[nodes[k]] <= 0;
      }
      if (!open || !n) continue;
      for (int j = 0; j < g.nscalar; ++j) {
        double s = 0;
        for (int k = 0; k < NV; ++k) s += c[k] * scalar_t(j, nodes[k]);
        for (int k = 0; k < NV; ++k) scalar_t(j, nodes[k]) += (1 - c[k]) * s;
      }
      for (int j = 0; j < g.nvector; ++j)
        for (int d = 0; d < NC; ++d) {
          double s = 0;
          for (int k = 0; k < NV; ++k) s += c[k] * vector_t(j, nodes[k], d);
          for (int k = 0; k < NV; ++k) vector_t(j, nodes[k], d) += (1 - c[k]) * s;
        }
      for (int k = 0; k < NV; ++k) host[nodes[k]] -= (1 - c[k]) * n;
    }
    int gained = 0;
    for (int i = 1; i <= nt; ++i) {
      if (host[i] >= 0) continue;
      const double f = -1.0 / host[i];
      for (int j = 0; j < g.nscalar; ++j) scalar_t(j, i) *= f;
      for (int j = 0; j < g.nvector; ++j)
        for (int d = 0; d < NC; ++d) vector_t(j, i, d) *= f;
      host[i] = 1;
      ++gained;
      if (++located % interval == 0) counts(r, located);
    }
    if (located == nt) {
      counts(r, located);
      return 0;
    }
    // a cycle that gave no node a value leaves every later one without any either
    if (r >= g.nelem_t || !gained) {
      char text[80];
      std::snprintf(text, sizeof text, "*** ERROR %i : interpolation error ***", error_code);
      ug_error_message(text);
      return error_code;
    }
  }
}

}  // namespace ug_interp
