// What the layer growth leaves for the merge, made without growing: the caller's mesh in the
// library's mesh record, and in the BL record the columns of given heights over the BL faces (the
// faces of a BL-generating flag), their nodes along each node's growth direction (the mean of the
// normals of its BL faces, or a direction given) at a given distance per sub-level, one level per
// sub-level. As the layer commit leaves them: the statuses are the column heights, `iblsl`(k) = k,
// `xbl_all` holds the feet then the nodes of each sub-level in BL node order ("mw_bl" 0), or
// "BL_xbl_Data+" holds one block of all BL node positions for the feet and after every sub-level
// and an empty closing block ("mw_bl" 1); `xbl` holds the tops. The merged mesh is read back and
// checked by its invariants: element volumes, face pairing and orientation.
#pragma once
#include <array>
#include <functional>
#include <map>

#include "fixtures/element_faces.hpp"
#include "gridlib/vrent3/vrent3_lines.hpp"
#include "vrent3_lib.hpp"

namespace vrent3t {

// The caller's mesh: boundary nodes first, triangles with flags and IDs, tetrahedra.
struct CallerMesh {
  int nnode = 0, nbface = 0, ntet = 0;
  std::vector<double> x{0, 0, 0};
  std::vector<int> inibf{0, 0, 0}, ibcibf{0}, idibf{0}, iqibf, iniel{0, 0, 0, 0}, idiel;
};

inline CallerMesh caller_mesh(const fixtures::VolumeGrid& g) {
  CallerMesh c;
  c.nnode = g.nnode;
  c.nbface = g.nbface;
  c.ntet = g.nelem;
  c.x = g.x;
  c.inibf = g.inibf;
  c.idibf = g.btri_id;
  c.ibcibf.assign(g.nbface + 1, 1);
  c.ibcibf[0] = 0;
  c.iniel = g.iniel;
  return c;
}

// The same grid with its boundary nodes numbered first, in their order; the others after them.
inline fixtures::VolumeGrid boundary_first(const fixtures::VolumeGrid& g) {
  std::vector<int> order(g.nnode + 1, 0);
  int k = 0;
  std::vector<char> on(g.nnode + 1, 0);
  for (int i = 3; i < 3 * (g.nbface + 1); ++i) on[g.inibf[i]] = 1;
  for (int v = 1; v <= g.nnode; ++v)
    if (on[v]) order[v] = ++k;
  for (int v = 1; v <= g.nnode; ++v)
    if (!on[v]) order[v] = ++k;
  fixtures::VolumeGrid h = g;
  for (int v = 1; v <= g.nnode; ++v)
    for (int d = 0; d < 3; ++d) h.x[3 * order[v] + d] = g.x[3 * v + d];
  for (std::size_t i = 3; i < h.inibf.size(); ++i) h.inibf[i] = order[g.inibf[i]];
  for (std::size_t i = 4; i < h.iniel.size(); ++i) h.iniel[i] = order[g.iniel[i]];
  return h;
}

struct ColumnSpec {
  std::function<int(int v)> height;             // column height over boundary node v
  std::function<double(int j)> distance;        // distance of sub-level j from the wall
  std::function<std::array<double, 3>(int v)> direction;  // unit growth direction, else the mean normal
  std::vector<int> order;                       // processing order of the BL nodes, else 1..nblnb
  bool tall_first = false;                      // the order sorted by falling column height
};

// Fills the BL and BL work records as growth would, over the BL faces of the order-1 mesh record.
inline int fill_columns(const ColumnSpec& spec) {
  int err = 0;
  VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  if (!m) return 2705;
  const int nnodeb = m->nnodeb, nbface = m->nbface;
  const int* ibcibf = m->ibcibf;
  const int* inibf = m->inibf;
  std::vector<int> iblnbinb(nnodeb + 1, 0);
  int nblnb = 0, ngen = 0, nblf = 0;
  vrent3_iblnbinb(nbface, &nblnb, &ngen, nnodeb, ibcibf, iblnbinb.data(), inibf);
  for (int f = 1; f <= nbface; ++f) nblf += vrent3l::generating(ibcibf[f]);
  if ((err = vrent3_malloc_bl_data(nblf, nblnb, 1))) return err;
  if ((err = vrent3_malloc1_bl_work_data())) return err;
  VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
  VRENT3_BL_Work_Struct* w = vrent3_get_bl_work_struct();
  std::copy(iblnbinb.begin(), iblnbinb.end(), w->iblnbinb);
  // growth directions: the mean of the BL-face normals at each node
  std::vector<double> dir(3 * (nnodeb + 1), 0.0);
  const double* x = m->x;
  for (int f = 1; f <= nbface; ++f) {
    if (!vrent3l::generating(ibcibf[f])) continue;
    const int a = inibf[3 * f], b = inibf[3 * f + 1], e = inibf[3 * f + 2];
    double u[3], v[3];
    for (int d = 0; d < 3; ++d) {
      u[d] = x[3 * b + d] - x[3 * a + d];
      v[d] = x[3 * e + d] - x[3 * a + d];
    }
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    for (int node : {a, b, e})
      for (int d = 0; d < 3; ++d) dir[3 * node + d] += n[d];
  }
  int hmax = 1;
  for (int v = 1; v <= nnodeb; ++v) {
    const int b = iblnbinb[v];
    if (b <= 0) continue;
    bl->inbiblnb[b] = v;
    bl->iblstat[b] = spec.height(v);
    hmax = std::max(hmax, bl->iblstat[b]);
    std::array<double, 3> t{dir[3 * v], dir[3 * v + 1], dir[3 * v + 2]};
    if (spec.direction) t = spec.direction(v);
    const double len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    for (int d = 0; d < 3; ++d) dir[3 * v + d] = t[d] / len;
  }
  for (int k = 1; k <= nblnb; ++k) bl->iblord[k] = spec.order.empty() ? k : spec.order[k - 1];
  if (spec.tall_first)
    std::stable_sort(bl->iblord + 1, bl->iblord + nblnb + 1,
                     [&](int a, int b) { return bl->iblstat[a] > bl->iblstat[b]; });
  int total = nblnb;
  for (int b = 1; b <= nblnb; ++b) total += bl->iblstat[b] - 1;
  if ((err = vrent3_realloc_bl_data(total))) return err;
  auto position = [&](int b, int j, double* p) {
    const int v = bl->inbiblnb[b];
    const int s = std::min(j, bl->iblstat[b] - 1);
    const double dist = s > 0 ? spec.distance(s) : 0.0;
    for (int d = 0; d < 3; ++d) p[d] = x[3 * v + d] + dist * dir[3 * v + d];
  };
  int mw_bl = 0;
  vrent3_get_int_param("mw_bl", &mw_bl);
  std::vector<double> level(3 * (nblnb + 1), 0.0);
  int at = 0;
  for (int j = 0; j < hmax; ++j) {
    for (int b = 1; b <= nblnb; ++b) {
      position(b, j, &level[3 * b]);
      if (mw_bl == 0 && (j == 0 || bl->iblstat[b] > j)) {
        ++at;
        std::copy(&level[3 * b], &level[3 * b] + 3, bl->xbl_all + 3 * at);
      }
    }
    if (mw_bl == 1 && (err = ug_save_double_data("BL_xbl_Data+", 3, nblnb, nblnb, &level[3]))) return err;
  }
  if (mw_bl == 1 && (err = ug_save_double_data("BL_xbl_Data+", 3, 0, 0, &level[0]))) return err;
  std::copy(level.begin(), level.end(), bl->xbl);
  w->iblsl[0] = 0;
  for (int k = 1; k <= hmax; ++k) w->iblsl[k] = k;
  bl->ibl = hmax;
  return 0;
}

// Hands the caller's mesh to the library as order 1.
inline int set_caller_mesh(const CallerMesh& c) {
  int* ibcibf = block(c.ibcibf);
  double *dsb = nullptr, *delb = nullptr, *xb = nullptr;
  int* iqibf = c.iqibf.empty() ? nullptr : block(c.iqibf);
  int* idiel = c.idiel.empty() ? nullptr : block(c.idiel);
  return vrent3_set_mesh_data(c.nbface, 0, c.ntet, 0, 0, 0, c.nnode, 1, &ibcibf, block(c.idibf), iqibf,
                              block(c.inibf), nullptr, idiel, block(c.iniel), nullptr, nullptr, nullptr, &dsb, &delb,
                              block(c.x), &xb, nullptr);
}

// Hands the caller's mesh to the library as order 1 and fills the records as growth would.
inline int set_columns(const CallerMesh& c, const ColumnSpec& spec) {
  const int err = set_caller_mesh(c);
  return err ? err : fill_columns(spec);
}

// The merged mesh as the library hands it out.
struct Merged {
  int nbface = 0, nquad = 0, nnodeb = 0, ntet = 0, npyr = 0, nprism = 0, nhex = 0, nnode = 0;
  int *ibcibf = nullptr, *idibf = nullptr, *iqibf = nullptr, *inibf = nullptr, *iniqf = nullptr, *idiel = nullptr,
      *iniel = nullptr, *inipyr = nullptr, *iniprism = nullptr, *inihex = nullptr;
  double *dsb = nullptr, *delb = nullptr, *x = nullptr, *xb = nullptr, *xnd6 = nullptr;
};

inline Merged merged() {
  Merged r;
  vrent3_get_mesh_data(&r.nbface, &r.nquad, &r.nnodeb, &r.ntet, &r.npyr, &r.nprism, &r.nhex, &r.nnode, 1, &r.ibcibf,
                       &r.idibf, &r.iqibf, &r.inibf, &r.iniqf, &r.idiel, &r.iniel, &r.inipyr, &r.iniprism, &r.inihex,
                       &r.dsb, &r.delb, &r.x, &r.xb, &r.xnd6);
  return r;
}

// Faces of each kind, outward: those of a GMF file (fixtures/element_faces.hpp) but for the
// pyramid, which the grid library numbers otherwise (its base 1, 2, 5, 4 with apex 3).
inline const std::vector<std::vector<int>>& element_faces(int kind) {
  static const std::vector<std::vector<int>> pyr = {{0, 1, 4, 3}, {1, 0, 2}, {4, 1, 2}, {3, 4, 2}, {0, 3, 2}};
  return kind == 5 ? pyr : ::element_faces::outward(kind);
}

// Flux of x through a face (triangle or bilinear quad) run by its nodes, over 3: the face's share of
// the volume it closes.
inline double face_flux(const double* x, const std::vector<int>& nodes) {
  auto p = [&](int k, int d) { return x[3 * nodes[k] + d]; };
  if (nodes.size() == 3) {
    double a[3], b[3], c[3];
    for (int d = 0; d < 3; ++d) a[d] = p(0, d), b[d] = p(1, d), c[d] = p(2, d);
    return (a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
            a[2] * (b[0] * c[1] - b[1] * c[0])) /
           6;
  }
  const double g[2] = {0.5 - 0.5 / std::sqrt(3.0), 0.5 + 0.5 / std::sqrt(3.0)};
  double sum = 0;
  for (double u : g)
    for (double v : g) {
      double s[3], su[3], sv[3];
      for (int d = 0; d < 3; ++d) {
        s[d] = (1 - u) * (1 - v) * p(0, d) + u * (1 - v) * p(1, d) + u * v * p(2, d) + (1 - u) * v * p(3, d);
        su[d] = (1 - v) * (p(1, d) - p(0, d)) + v * (p(2, d) - p(3, d));
        sv[d] = (1 - u) * (p(3, d) - p(0, d)) + u * (p(2, d) - p(1, d));
      }
      const double n[3] = {su[1] * sv[2] - su[2] * sv[1], su[2] * sv[0] - su[0] * sv[2], su[0] * sv[1] - su[1] * sv[0]};
      sum += 0.25 * (s[0] * n[0] + s[1] * n[1] + s[2] * n[2]);
    }
  return sum / 3;
}

// What the invariants of a merged mesh came to.
struct MeshCheck {
  double volume = 0, min_volume = 1e300, layer_volume = 0;
  int unpaired = 0;      // element faces held by none or more than two, or twice the same way
  int boundary_off = 0;  // boundary faces that no element holds alone, or held the wrong way
  int open = 0;          // faces held by one element that are no boundary face
};

inline MeshCheck check_mesh(const Merged& r, int ntet_bl, int npyr_bl, int nprism_bl, int nhex_bl) {
  MeshCheck c;
  // key: sorted nodes; value: count and the face as last met
  std::map<std::vector<int>, std::pair<int, std::vector<int>>> faces;
  auto kind_pass = [&](int kind, int n, const int* conn, int nbl) {
    const int wd = kind;
    for (int e = 1; e <= n; ++e) {
      double vol = 0;
      for (const auto& f : element_faces(kind)) {
        std::vector<int> nodes;
        for (int k : f) nodes.push_back(conn[wd * e + k]);
        vol += face_flux(r.x, nodes);
        std::vector<int> key = nodes;
        std::sort(key.begin(), key.end());
        auto& entry = faces[key];
        if (entry.first == 1) {
          // the second holder runs it the other way: some cyclic shift of the reverse
          std::vector<int> rev(nodes.rbegin(), nodes.rend());
          bool opposite = false;
          for (std::size_t s = 0; s < rev.size() && !opposite; ++s) {
            std::rotate(rev.begin(), rev.begin() + 1, rev.end());
            opposite = rev == entry.second;
          }
          if (!opposite) ++c.unpaired;
        }
        ++entry.first;
        entry.second = nodes;
      }
      c.volume += vol;
      c.min_volume = std::min(c.min_volume, vol);
      if (e <= nbl) c.layer_volume += vol;
    }
  };
  kind_pass(4, r.ntet, r.iniel, ntet_bl);
  kind_pass(5, r.npyr, r.inipyr, npyr_bl);
  kind_pass(6, r.nprism, r.iniprism, nprism_bl);
  kind_pass(8, r.nhex, r.inihex, nhex_bl);
  std::map<std::vector<int>, std::vector<int>> boundary;
  for (int f = 1; f <= r.nbface; ++f) {
    std::vector<int> nodes(r.inibf + 3 * f, r.inibf + 3 * f + 3), key = nodes;
    std::sort(key.begin(), key.end());
    boundary[key] = nodes;
  }
  for (int q = 1; q <= r.nquad; ++q) {
    std::vector<int> nodes(r.iniqf + 4 * q, r.iniqf + 4 * q + 4), key = nodes;
    std::sort(key.begin(), key.end());
    boundary[key] = nodes;
  }
  // a quad face held once that two triangles held once cover, along either diagonal: both closed
  std::map<std::vector<int>, int> covered;
  for (const auto& [key, entry] : faces) {
    if (entry.first != 1 || key.size() != 4 || boundary.count(key)) continue;
    const auto& q = entry.second;
    for (int s = 0; s < 2; ++s) {
      std::vector<int> t1 = {q[s], q[s + 1], q[(s + 2) % 4]}, t2 = {q[s], q[(s + 2) % 4], q[(s + 3) % 4]};
      std::sort(t1.begin(), t1.end());
      std::sort(t2.begin(), t2.end());
      auto a = faces.find(t1), b = faces.find(t2);
      if (a != faces.end() && b != faces.end() && a->second.first == 1 && b->second.first == 1) {
        covered[key] = covered[t1] = covered[t2] = 1;
        break;
      }
    }
  }
  for (const auto& [key, entry] : faces) {
    if (entry.first > 2) ++c.unpaired;
    if (entry.first != 1 || covered.count(key)) continue;
    auto b = boundary.find(key);
    if (b == boundary.end()) {
      ++c.open;
      continue;
    }
    // a boundary face points into the mesh: the element runs it the other way
    std::vector<int> rev(entry.second.rbegin(), entry.second.rend());
    bool opposite = false;
    for (std::size_t s = 0; s < rev.size() && !opposite; ++s) {
      std::rotate(rev.begin(), rev.begin() + 1, rev.end());
      opposite = rev == b->second;
    }
    if (!opposite) ++c.boundary_off;
  }
  for (const auto& [key, nodes] : boundary) {
    auto e = faces.find(key);
    if (e == faces.end() || e->second.first != 1) ++c.boundary_off;
  }
  return c;
}

// A quadratic sheet over the unit square in the plane z = 0, n x n cells of two triangles (normal
// +z): corners on the even points of a (2n + 1)^2 lattice, mid-edge nodes on the others, handed to
// the library as order 2 with its complement and split into its linear order 1. The column height
// of a corner is corner_height(i, j) (lattice indices); a mid-edge node takes the larger of its
// edge's corners.
struct P2Sheet {
  int n = 0, nnode = 0;
  std::vector<int> height;  // per node
};

inline int set_p2_sheet(int n, const std::function<int(int, int)>& corner_height, P2Sheet* out) {
  const int side = 2 * n + 1;
  std::vector<int> number(side * side, 0);
  std::vector<double> x{0, 0, 0};
  int nnode = 0;
  auto add = [&](int i, int j) {
    number[j * side + i] = ++nnode;
    x.insert(x.end(), {double(i) / (2 * n), double(j) / (2 * n), 0.0});
  };
  for (int j = 0; j < side; j += 2)
    for (int i = 0; i < side; i += 2) add(i, j);
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i)
      if (i % 2 || j % 2) add(i, j);
  auto id = [&](int i, int j) { return number[j * side + i]; };
  std::vector<int> inibf{0, 0, 0}, tria{0, 0, 0}, ibcibf{0}, idibf{0};
  auto face = [&](std::array<int, 2> a, std::array<int, 2> b, std::array<int, 2> c) {
    inibf.insert(inibf.end(), {id(a[0], a[1]), id(b[0], b[1]), id(c[0], c[1])});
    auto mid = [&](std::array<int, 2> p, std::array<int, 2> q) { return id((p[0] + q[0]) / 2, (p[1] + q[1]) / 2); };
    tria.insert(tria.end(), {mid(b, c), mid(c, a), mid(a, b)});
    ibcibf.push_back(-1);
    idibf.push_back(1);
  };
  for (int j = 0; j < 2 * n; j += 2)
    for (int i = 0; i < 2 * n; i += 2) {
      face({i, j}, {i + 2, j}, {i + 2, j + 2});
      face({i, j}, {i + 2, j + 2}, {i, j + 2});
    }
  const int nbface = int(idibf.size()) - 1;
  int* flags = block(ibcibf);
  double *dsb = nullptr, *delb = nullptr, *xb = nullptr;
  if (int err = vrent3_set_mesh_data(nbface, 0, 0, 0, 0, 0, nnode, 2, &flags, block(idibf), nullptr, block(inibf),
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dsb, &delb, block(x), &xb,
                                     nullptr))
    return err;
  if (int err = vrent3_p2_set_mesh_comp_data(block(tria), nullptr, nullptr, nullptr, nullptr, nullptr)) return err;
  if (int err = vrent3_p2_conv2_p1_bmesh()) return err;
  out->n = n;
  out->nnode = nnode;
  out->height.assign(nnode + 1, 1);
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      int h = 1;
      for (int a : {i - i % 2, i + i % 2})
        for (int b : {j - j % 2, j + j % 2})
          if (!(i % 2 && j % 2) || (a - i) * (b - j) > 0) h = std::max(h, corner_height(a, b));
      out->height[id(i, j)] = h;
    }
  return 0;
}


}  // namespace vrent3t
