// Boundary node counts, the compact renumbering of a surface grid's nodes, boundary nodes first
// in a volume grid, and two coordinate utilities.
#include <algorithm>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace {

// Every node index of `n` items of `per` nodes.
template <class F>
void each_node(int n, int per, int* items, F&& f) {
  // Items count from 1, so item e starts at per * e and the first per entries of a list are not
  // read. A null list or a count below 1 visits nothing.
  if (!items) return;
  for (std::size_t e = 1; e <= std::size_t(std::max(n, 0)); ++e)
    for (int k = 0; k < per; ++k) f(items[std::size_t(per) * e + k]);
}

}  // namespace

void ug3_nnodeb(int nbface, int nquad, int* nnodeb, const int* inibf, const int* iniq) {
  ug3_p2_nnodeb(nbface, nquad, nnodeb, 1, inibf, iniq, nullptr, nullptr);
}

// Gives the largest node index in use, not the number of distinct nodes: a single face on nodes 2,
// 5 and 9 yields 9. Without any items the result is 0. The mid-node lists are read only when order
// is 2.
void ug3_p2_nnodeb(int nbface, int nquad, int* nnodeb, int order, const int* inibf, const int* iniq,
                   const int* inibf_p2, const int* iniq_p2) {
  int n = 0;
  auto take = [&n](int i) { n = std::max(n, i); };
  // The cast only fits each_node's signature; take receives its index by value, so the lists stay
  // unchanged.
  each_node(nbface, 3, const_cast<int*>(inibf), take);
  each_node(nquad, 4, const_cast<int*>(iniq), take);
  if (order == 2) {
    each_node(nbface, 3, const_cast<int*>(inibf_p2), take);
    each_node(nquad, 5, const_cast<int*>(iniq_p2), take);
  }
  *nnodeb = n;
}

void ug3_nnodeb2(int nelem, int* nnodeb, const int* ieliel, const int* iniel) {
  int n = 0;
  for (int e = 1; e <= nelem; ++e)
    for (int j = 0; j < 4; ++j) {
      // Slot j holds the neighbour across the face opposite vertex j, and a value below 1 marks an
      // open face, whose nodes are the other three vertices. For vertices 7, 3, 12, 5 with only
      // slot 2 open, nodes 7, 3 and 5 count and 12 does not.
      if (ieliel[4 * e + j] >= 1) continue;
      for (int k = 0; k < 4; ++k)
        if (k != j) n = std::max(n, iniel[4 * e + k]);
    }
  *nnodeb = n;
}

int ug3_bnd_nodes(int mode, int* nnodeb, int nnode, int nbface, int nquad, int* inibf, int* iniq, int** inmap,
                  double* dnode2, double* dnode1, double* x) {
  return ug3_p2_bnd_nodes(mode, nnodeb, nnode, nbface, nquad, 1, inibf, iniq, nullptr, nullptr, inmap, dnode2, dnode1,
                          x);
}

// Mode -1 numbers all nodes, those in the lists first, and mode 0 only the listed ones, with 0 for
// the rest; both leave the grid as it is and hand over *inmap, which the caller releases with
// ug_free. Mode 1 compacts coordinates and lists in place, frees the map and sets *inmap to null.
int ug3_p2_bnd_nodes(int mode, int* nnodeb, int nnode, int nbface, int nquad, int order, int* inibf, int* iniq,
                     int* inibf_p2, int* iniq_p2, int** inmap, double* dnode2, double* dnode1, double* x) {
  ug3_p2_nnodeb(nbface, nquad, nnodeb, order, inibf, iniq, inibf_p2, iniq_p2);
  int largest = *nnodeb;
  int err = 0;
  int* map = static_cast<int*>(ug_malloc(&err, std::size_t(std::max(nnode, 0) + 1) * sizeof(int)));
  if (err > 0 || !map) {
    ug_free(map);
    *inmap = nullptr;
    return ug3::fail(100314, "unable to allocate required memory");
  }
  *inmap = map;
  std::fill(map, map + std::max(nnode, 0) + 1, 0);
  // Indices outside 1..nnode are skipped when marking and left as they stand when renumbering, so
  // they never index the map.
  auto in_range = [nnode](int i) { return i >= 1 && i <= nnode; };
  auto mark = [&](int i) {
    if (in_range(i)) map[i] = 1;
  };
  each_node(nbface, 3, inibf, mark);
  each_node(nquad, 4, iniq, mark);
  if (order == 2) {
    each_node(nbface, 3, inibf_p2, mark);
    each_node(nquad, 5, iniq_p2, mark);
  }
  int count = 0;
  if (nnode < 1) {
    if (mode == -1) {
      *nnodeb = 0;
      return 0;
    }
  } else {
    // New numbers follow the old order, so map[i] <= i for a marked node. With nodes 2, 5 and 6 of
    // 6 in use, they become 1, 2 and 3.
    for (int i = 1; i <= nnode; ++i)
      if (map[i]) map[i] = ++count;
    if (mode == -1) {
      *nnodeb = count;
      int next = count;
      // Unmarked nodes continue after the last marked one, which makes the map a permutation of
      // 1..nnode. In the example nodes 1, 3 and 4 become 4, 5 and 6.
      for (int i = 1; i <= nnode; ++i)
        if (!map[i]) map[i] = ++next;
      return 0;
    }
  }
  if (mode == 0) {
    *nnodeb = count;
  } else if (mode == 1) {
    // When the count equals the largest index there are no gaps, the map is the identity and
    // nothing has to move.
    if (count < largest) {
      for (int i = 1; i <= nnode; ++i) {
        int j = map[i];
        if (j <= 0) continue;
        // Moving in ascending order works in place because j <= i: a slot is overwritten only
        // after its own node was handled. Entries above count keep their old values.
        for (int c = 0; c < 3; ++c) x[3 * j + c] = x[3 * i + c];
        if (dnode2) dnode2[j] = dnode2[i];
        if (dnode1) dnode1[j] = dnode1[i];
      }
      auto renumber = [&](int n, int per, int* items) {
        if (!items) return;
        for (std::size_t e = 1; e <= std::size_t(std::max(n, 0)); ++e)
          for (int k = 0; k < per; ++k) {
            int& v = items[std::size_t(per) * e + k];
            if (in_range(v)) v = map[v];
          }
      };
      renumber(nbface, 3, inibf);
      renumber(nquad, 4, iniq);
      if (order == 2) {
        renumber(nbface, 3, inibf_p2);
        renumber(nquad, 5, iniq_p2);
      }
    }
    *nnodeb = count;
    ug_free(map);
    *inmap = nullptr;
  }
  return 0;
}

int ug3_bnd_vol_nodes(int* nnodeb, int nnode, int nbface, int nelem, int nelemc5, int nelemc6, int nelemc8, int nquad,
                      int* inibf, int* iniel, int* inielc5, int* inielc6, int* inielc8, int* iniq, double* dnode2,
                      double* dnode1, double* x) {
  struct Items {
    int n, per;
    int* items;
  };
  const Items all[] = {{nbface, 3, inibf}, {nquad, 4, iniq},     {nelem, 4, iniel},
                       {nelemc5, 5, inielc5}, {nelemc6, 6, inielc6}, {nelemc8, 8, inielc8}};
  // Starting from 1 makes low equal to 0 only if 0 is the smallest index found. All six lists are
  // then shifted together, since they share one numbering, and they stay numbered from 1 on
  // return.
  int low = 1;
  for (const auto& it : all) each_node(it.n, it.per, it.items, [&low](int i) { low = std::min(low, i); });
  if (low == 0)  // numbered from 0
    for (const auto& it : all)
      if (it.items)
        for (std::size_t e = 1; e <= std::size_t(std::max(it.n, 0)); ++e)
          for (int k = 0; k < it.per; ++k) ++it.items[std::size_t(it.per) * e + k];
  int* map = nullptr;
  // Has to follow the shift, because index 0 would be ignored as out of range. Mode -1 moves no
  // data, so coordinates and lists are still in the old order afterwards.
  if (int code = ug3_bnd_nodes(-1, nnodeb, nnode, nbface, nquad, inibf, iniq, &map, dnode2, dnode1, x)) {
    ug_free(map);
    return code;
  }
  int err = 0;
  // Allocated before anything is permuted, so a failure here leaves coordinates and node values in
  // their old order.
  double* buffer = static_cast<double*>(ug_malloc(&err, std::size_t(nnode + 1) * sizeof(double)));
  if (err > 0 || !buffer) {
    ug_free(buffer);
    ug_free(map);
    return ug3::fail(100315, "unable to allocate required memory");
  }
  // Copies one component out and then scatters it. The map can send a node up as well as down (1
  // to 4, 2 to 1), so a direct move would overwrite values not yet read.
  auto permute = [&](double* values, int stride, int c) {
    for (int i = 1; i <= nnode; ++i) buffer[i] = values[std::size_t(stride) * i + c];
    for (int i = 1; i <= nnode; ++i) values[std::size_t(stride) * map[i] + c] = buffer[i];
  };
  for (int c = 0; c < 3; ++c) permute(x, 3, c);
  if (dnode2) permute(dnode2, 1, 0);
  if (dnode1) permute(dnode1, 1, 0);
  // Surface and volume lists go through the same map that moved the coordinates, so each item
  // keeps its points.
  for (const auto& it : all)
    if (it.items)
      for (std::size_t e = 1; e <= std::size_t(std::max(it.n, 0)); ++e)
        for (int k = 0; k < it.per; ++k) {
          int& v = it.items[std::size_t(it.per) * e + k];
          if (v >= 1 && v <= nnode) v = map[v];
        }
  ug_free(map);
  ug_free(buffer);
  return 0;
}

// Affine map of the plane into space: u scales the vector (a, b, c), v scales (d, e, f), and (g,
// h, i) is the image of the point (0, 0). Points count from 1 in both arrays.
void ug3_x2x3(int n, const double* uv, double* x, double a, double b, double c, double d, double e, double f,
              double g, double h, double i) {
  for (int j = 1; j <= n; ++j) {
    double u = uv[2 * j], v = uv[2 * j + 1];
    x[3 * j] = a * u + d * v + g;
    x[3 * j + 1] = b * u + e * v + h;
    x[3 * j + 2] = c * u + f * v + i;
  }
}

// The extremes start from node 1, which is read whatever n is, so the grid needs at least one
// node.
void ug3_xmax(int n, double* xmax, double* xmin, double* ymax, double* ymin, double* zmax, double* zmin,
              const double* x) {
  *xmax = *xmin = x[3];
  *ymax = *ymin = x[4];
  *zmax = *zmin = x[5];
  for (int j = 2; j <= n; ++j) {
    *xmax = std::max(*xmax, x[3 * j]);
    *xmin = std::min(*xmin, x[3 * j]);
    *ymax = std::max(*ymax, x[3 * j + 1]);
    *ymin = std::min(*ymin, x[3 * j + 1]);
    *zmax = std::max(*zmax, x[3 * j + 2]);
    *zmin = std::min(*zmin, x[3 * j + 2]);
  }
}
