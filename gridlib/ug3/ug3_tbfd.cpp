// Boundary-layer-generating embedded sheets (flag -5 or -6) turned into pairs of one-sided,
// oppositely oriented surfaces with their own nodes: the tip faces of a sheet are split first,
// then every sheet face is duplicated with reversed orientation and the nodes where the two sides
// must part are copied.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug3/ug3_edit.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace ug3_tbfd_detail {

// Works in place on the caller's 1-based face and node arrays, growing them as faces and nodes are
// added. ug3_tbfd runs ug3_tbfsplit before ug3_tbfd0, because the split gives each tip face an
// inner node that the duplication can then copy. Both steps rely on FaceMaps, where link k of a
// face is the neighbour across the edge opposite its local node k, and a value of 0 or less means
// none. In ug3_tbfd0, mult, state, copy_of and first carry the decision on node copies from the
// border scan to the two renumbering passes.
bool sheet(int flag) { return flag == -5 || flag == -6; }

// The face maps of a surface: node-to-face lists and the face neighbours (all faces one class).
struct FaceMaps {
  int* ibfin = nullptr;
  int mbfin = 0, nbfin = 0;
  int* jbfin = nullptr;
  int* ibfibf = nullptr;
  int* stack = nullptr;
  int* flags = nullptr;
  FaceMaps() = default;
  FaceMaps(const FaceMaps&) = delete;
  FaceMaps& operator=(const FaceMaps&) = delete;
  ~FaceMaps() { release(); }
  void release() {
    ug_free(ibfin), ug_free(jbfin), ug_free(ibfibf), ug_free(stack), ug_free(flags);
    ibfin = jbfin = ibfibf = stack = flags = nullptr;
    mbfin = nbfin = 0;
  }
  // 0, -1 when the work arrays cannot be had, or the map builders' code
  int build(int mmsg, int nbface, int nnode, int* inibf, int* irfibf, int* ierribf, const double* x) {
    // ibfin stays, since ug3_ibfin takes it by address together with its size mbfin; the other
    // four depend on nbface or nnode and are sized afresh.
    ug_free(jbfin), ug_free(ibfibf), ug_free(stack), ug_free(flags);
    int err = 0;
    jbfin = static_cast<int*>(ug_malloc(&err, (std::size_t(nnode) + 2) * sizeof(int)));
    ibfibf = static_cast<int*>(ug_malloc(&err, (3 * std::size_t(nbface) + 3) * sizeof(int)));
    stack = static_cast<int*>(ug_malloc(&err, (std::size_t(nbface) + 1) * sizeof(int)));
    flags = static_cast<int*>(ug_malloc(&err, (std::size_t(nbface) + 1) * sizeof(int)));
    if (err) return -1;
    if (int code = ug3_ibfin(nbface, &mbfin, nnode, &nbfin, inibf, &ibfin, jbfin)) return code;
    return ug3_ibfibf(1, mmsg, 1, 0, nbface, nullptr, ibfin, inibf, irfibf, nullptr, jbfin, stack, flags, ibfibf,
                      ierribf, x);
  }
  int link(int f, int k) const { return ibfibf[3 * std::size_t(f) + k]; }
  int& at(int f, int k) { return ibfibf[3 * std::size_t(f) + k]; }
};

template <class T>
bool grow(T** p, std::size_t n) {
  int err = 0;
  void* q = ug_realloc(&err, *p, n * sizeof(T));
  // On failure *p keeps its old block, so the owner can still free it.
  if (err || !q) return false;
  *p = static_cast<T*>(q);
  return true;
}

// The face arrays and node arrays of the caller grown to faces and nodes entries past 0.
bool grow_grid(int faces, int nodes, int** ibcibf, int** idibf, int** ierribf, int** inibf, int** pass,
               int** irfibf, double** dnode1, double** dnode2, double** x) {
  // One entry more than the count, because entry 0 is unused and numbering starts at 1.
  const std::size_t nf = std::size_t(faces) + 1, nn = std::size_t(nodes) + 1;
  // Must be noted before growing, which makes both pointers non-null.
  const bool fresh1 = !*dnode1, fresh2 = !*dnode2;
  bool ok = grow(ibcibf, nf) && grow(idibf, nf) && grow(ierribf, nf) && grow(inibf, 3 * nf) && grow(irfibf, nf) &&
            grow(x, 3 * nn) && grow(dnode1, nn) && grow(dnode2, nn);
  // node doubles the caller did not have start at 0
  if (ok && fresh1) std::fill(*dnode1, *dnode1 + nn, 0.0);
  if (ok && fresh2) std::fill(*dnode2, *dnode2 + nn, 0.0);
  // The pass array is optional in two ways: no pointer given, or a pointer to null. Either way it
  // is left as it is.
  if (ok && pass && *pass) ok = grow(pass, nf);
  return ok;
}

int sheet_count(int nbface, const int* ibcibf) {
  int n = 0;
  for (int f = 1; f <= nbface; ++f) n += sheet(ibcibf[f]);
  return n;
}

int neighbours(const FaceMaps& m, int f) {
  int n = 0;
  for (int k = 0; k < 3; ++k) n += m.link(f, k) > 0;
  return n;
}

// The local edge of face g that holds its link to face f (-1 none).
int edge_to(const FaceMaps& m, int g, int f) {
  for (int k = 0; k < 3; ++k)
    if (m.link(g, k) == f) return k;
  return -1;
}

}  // namespace ug3_tbfd_detail

using namespace ug3_tbfd_detail;

// Splits every sheet face that has exactly one neighbour, together with that neighbour, at the
// midpoint of their shared edge. All three nodes of such a tip face lie on free edges, so without
// the new inner node its duplicate could end up on the same three nodes. Returns -1 when there are
// no sheet faces.
int ug3_tbfsplit(int mmsg, int* nbface, int* nnode, int** ibcibf, int** idibf, int** ierribf, int** inibf, int** pass,
                 int** irfibf, double** dnode1, double** dnode2, double** x) {
  const int nf = *nbface;
  if (!sheet_count(nf, *ibcibf)) return -1;
  FaceMaps m;
  if (int code = m.build(mmsg, nf, *nnode, *inibf, *irfibf, *ierribf, *x)) {
    if (code > 0) return code;  // the map builder's own code, already printed
    ug3::fail(100326, "unable to allocate required memory");
    return ug3::fail(100327, "unable to allocate required memory");
  }
  const int* flag = *ibcibf;
  for (int f = 1; f <= nf; ++f) {
    if (!sheet(flag[f])) continue;
    for (int k = 0; k < 3; ++k) {
      const int g = m.link(f, k);
      // Sheets with different IDs count as unconnected here, so a face can be a tip of its own
      // sheet while touching another. Only the local map is cut.
      if (g > 0 && sheet(flag[g]) && (*idibf)[g] != (*idibf)[f]) m.at(f, k) = 0;
    }
  }
  int c = 0;
  for (int f = 1; f <= nf; ++f) c += sheet(flag[f]) && neighbours(m, f) == 1;
  if (!c) return 0;
  // Each split adds two faces and one node. This is an upper bound: in a sheet of just two faces
  // both are counted (c = 2), but splitting the first gives the second another neighbour, so it is
  // no longer a tip when its turn comes.
  if (!grow_grid(nf + 2 * c, *nnode + c, ibcibf, idibf, ierribf, inibf, pass, irfibf, dnode1, dnode2, x) ||
      !grow(&m.ibfibf, 3 * (std::size_t(nf) + 2 * c) + 3))
    return ug3::fail(100328, "unable to allocate required memory");
  // The arrays may have moved while growing, so the pointers are taken again; flag above must not
  // be used from here on.
  int* ib = *ibcibf;
  int* id = *idibf;
  int* tri = *inibf;
  int* rf = *irfibf;
  int* pt = pass ? *pass : nullptr;
  double *d1 = *dnode1, *d2 = *dnode2, *p = *x;
  int faces = nf, nodes = *nnode;
  // Links l0, l1 and l2 lie opposite nodes a, b and d in that order, matching the layout of the
  // face map.
  auto set_face = [&](int f, int a, int b, int d, int l0, int l1, int l2) {
    tri[3 * f] = a, tri[3 * f + 1] = b, tri[3 * f + 2] = d;
    m.at(f, 0) = l0, m.at(f, 1) = l1, m.at(f, 2) = l2;
    rf[f] = 7;
    if (pt) pt[f] = 0;
  };
  // The neighbour count is taken again for each face since earlier splits change the links. The
  // bound stays at the old nf, so the new faces are not visited.
  for (int f = 1; f <= nf; ++f) {
    if (!sheet(ib[f]) || neighbours(m, f) != 1) continue;
    int k = 0;
    while (m.link(f, k) <= 0) ++k;
    const int g = m.link(f, k);
    // a is the node opposite the only linked edge; (b, cn) is the edge shared with g.
    const int a = tri[3 * f + k], b = tri[3 * f + (k + 1) % 3], cn = tri[3 * f + (k + 2) % 3];
    const int kg = edge_to(m, g, f);
    if (kg < 0) continue;
    const int d = tri[3 * g + kg];
    // g's outer neighbours across (b, d) and (d, c)
    int gbd = 0, gdc = 0;
    // An edge is named by the node opposite it: the one opposite cn is (b, d), the one opposite b
    // is (d, cn). Both links must be read before set_face overwrites g.
    for (int j = 0; j < 3; ++j) {
      if (j == kg) continue;
      const int opp = tri[3 * g + j];
      if (opp == cn) gbd = m.link(g, j);
      if (opp == b) gdc = m.link(g, j);
    }
    const int mid = ++nodes;
    for (int q = 0; q < 3; ++q) p[3 * mid + q] = 0.5 * (p[3 * b + q] + p[3 * cn + q]);
    d1[mid] = 0.5 * (d1[b] + d1[cn]);
    d2[mid] = 0.5 * (d2[b] + d2[cn]);
    const int f2 = ++faces, g2 = ++faces;
    ib[f2] = ib[f], id[f2] = id[f], ib[g2] = ib[g], id[g2] = id[g];
    (*ierribf)[f2] = (*ierribf)[g2] = 0;
    set_face(f, a, b, mid, g, f2, 0);    // (b, m) to g, (m, a) to f2, (a, b) free
    set_face(f2, a, mid, cn, g2, 0, f);  // (m, c) to g2, (c, a) free, (a, m) to f
    // d, mid, b keeps g's orientation when g runs the shared edge from cn to b, opposite to f.
    set_face(g, d, mid, b, f, gbd, g2);  // (m, b) to f, (b, d) outer, (d, m) to g2
    set_face(g2, d, cn, mid, f2, g, gdc);
    // The edge (d, cn) now belongs to g2, so the neighbour's link back to g has to follow. The
    // neighbour across (b, d) still borders g and needs no change.
    if (gdc > 0) {
      const int e = edge_to(m, gdc, g);
      if (e >= 0) m.at(gdc, e) = g2;
    }
  }
  *nbface = faces;
  *nnode = nodes;
  return 0;
}

// Decides how many copies each sheet node needs, makes room for them behind the boundary nodes,
// adds a reversed twin for each sheet face, then renumbers face nodes side by side where several
// surfaces meet. Returns -1 with nothing changed when there are no sheet faces.
int ug3_tbfd0(int mmsg, int* nbface, int* nnode, int** ibcibf, int** idibf, int** ierribf, int** inibf, int** pass,
              int** irfibf, double** dnode1, double** dnode2, double** x) {
  const int nf = *nbface, nn = *nnode;
  const int nsheet = sheet_count(nf, *ibcibf);
  if (!nsheet) return -1;
  if (mmsg == 2) ug3::message("Duplicate Transp BF: BL-Transp Faces   =%10i", nsheet);
  int b = 0;
  ug3_nnodeb(nf, 0, &b, *inibf, nullptr);
  FaceMaps m;
  int err = 0;
  int* state = static_cast<int*>(ug_malloc(&err, (std::size_t(nn) + 1) * sizeof(int)));
  int* mult = static_cast<int*>(ug_malloc(&err, (std::size_t(b) + 1) * sizeof(int)));
  // Null until allocated further down, so that done can be called from the early exits too.
  int* twin = nullptr;
  int* first = nullptr;
  int* mark = nullptr;
  auto done = [&](int code) {
    ug_free(state), ug_free(mult), ug_free(twin), ug_free(first), ug_free(mark);
    return code;
  };
  if (err) return done(ug3::fail(100324, "unable to allocate required memory"));
  if (int code = m.build(mmsg, nf, nn, *inibf, *irfibf, *ierribf, *x))
    return done(code > 0 ? code : ug3::fail(100324, "unable to allocate required memory"));
  const int* ib = *ibcibf;
  const int* id = *idibf;
  const int* tri = *inibf;
  auto uses = [&](int g, int a, int c) { return ug3::position(tri, g, a) >= 0 && ug3::position(tri, g, c) >= 0; };
  // multiplicity of the nodes on the sheets' borders
  std::fill(mult, mult + b + 1, 0);
  for (int f = 1; f <= nf; ++f) {
    if (!sheet(ib[f])) continue;
    for (int k = 0; k < 3; ++k) {
      const int g = m.link(f, k);
      // Only a link to a face of the same ID is interior; a free edge or a change of ID makes the
      // edge a border.
      if (g > 0 && id[g] == id[f]) continue;
      const int a = tri[3 * f + (k + 1) % 3], c = tri[3 * f + (k + 2) % 3];
      int sheets = 0, others = 0;
      for (int j = m.jbfin[a]; j < m.jbfin[a + 1]; ++j) {
        const int h = m.ibfin[j];
        if (h == f || !uses(h, a, c)) continue;
        if (sheet(ib[h]))
          ++sheets;
        else
          ++others;
      }
      // Counts the nodes needed around the edge. A free edge gives 1, so nothing is copied; one
      // sheet face on a wall of two faces gives 1 + 0 + 2 / 2 = 2; three sheet faces meeting give
      // 1 + 2 + 0 = 3. A node keeps the largest value of its border edges.
      const int v = 1 + sheets + others / 2;
      mult[a] = std::max(mult[a], v), mult[c] = std::max(mult[c], v);
    }
  }
  for (int f = 1; f <= nf; ++f) {
    if (!sheet(ib[f])) continue;
    for (int k = 0; k < 3; ++k) {
      const int g = m.link(f, k);
      const int a = tri[3 * f + (k + 1) % 3], c = tri[3 * f + (k + 2) % 3];
      // Where sheets of different IDs meet and both ends need more than two nodes, the link is cut
      // on both sides, so the edge is treated as a border below. A plain seam between two sheets
      // has multiplicity 2 and stays linked.
      if (g > 0 && sheet(ib[g]) && id[g] != id[f] && mult[a] > 2 && mult[c] > 2) {
        m.at(f, k) = 0;
        const int e = edge_to(m, g, f);
        if (e >= 0) m.at(g, e) = 0;
      }
    }
  }
  // node states: the copies each node needs
  std::fill(state, state + nn + 1, 0);
  for (int f = 1; f <= nf; ++f)
    if (sheet(ib[f]))
      for (int k = 0; k < 3; ++k) state[tri[3 * f + k]] = 1;
  for (int f = 1; f <= nf; ++f)
    if (sheet(ib[f]))
      for (int k = 0; k < 3; ++k)
        if (m.link(f, k) <= 0) state[tri[3 * f + (k + 1) % 3]] = state[tri[3 * f + (k + 2) % 3]] = -1;
  // One side keeps the original node, hence one copy fewer than the multiplicity.
  for (int i = 1; i <= b; ++i)
    if (state[i] == -1 && mult[i] > 1) state[i] = mult[i] - 1;
  for (int f = 1; f <= nf; ++f)
    if (sheet(ib[f]))
      for (int k = 0; k < 3; ++k) {
        if (m.link(f, k) > 0) continue;
        int& sp = state[tri[3 * f + (k + 1) % 3]];
        int& sq = state[tri[3 * f + (k + 2) % 3]];
        // A border edge running from an uncopied end to a copied one closes the gap at that end,
        // so both sides share the node there. The mark is -2 and not -1, as -1 would spread from
        // edge to edge along the whole line of contact.
        if (sp == -1 && sq > 0) sq = -2;
        if (sp > 0 && sq == -1) sp = -2;
      }
  int added = 0;
  for (int i = 1; i <= nn; ++i) {
    // What is still negative is a border node shared by both sides, which gets no copy.
    if (state[i] < 0) state[i] = 0;
    added += state[i];
  }
  if (mmsg == 2) ug3::message("Duplicate Transp BF: BL-Transp Nodes   =%10i", added);
  const int nf_new = nf + nsheet, nn_new = nn + added;
  twin = static_cast<int*>(ug_malloc(&err, (std::size_t(nf_new) + 1) * sizeof(int)));
  first = static_cast<int*>(ug_malloc(&err, (std::size_t(b) + 1) * sizeof(int)));
  mark = static_cast<int*>(ug_malloc(&err, (std::size_t(nf_new) + 1) * sizeof(int)));
  if (err || !grow(&mult, std::size_t(nn_new) + 1) ||
      !grow_grid(nf_new, nn_new, ibcibf, idibf, ierribf, inibf, pass, irfibf, dnode1, dnode2, x)) {
    m.release();
    return done(ug3::fail(100325, "unable to allocate required memory"));
  }
  int* flag = *ibcibf;
  int* ids = *idibf;
  int* nodes = *inibf;
  int* rf = *irfibf;
  int* pt = pass ? *pass : nullptr;
  double *d1 = *dnode1, *d2 = *dnode2, *p = *x;
  // the copies follow the boundary nodes; the nodes after them move up
  for (int i = nn; i > b; --i) {
    const int to = i + added;
    for (int c = 0; c < 3; ++c) p[3 * to + c] = p[3 * i + c];
    d1[to] = d1[i], d2[to] = d2[i];
  }
  std::vector<int> copy_of(std::size_t(b) + 1, 0);
  int next = b;
  auto make_copy = [&](int j) {
    const int c = ++next;
    for (int q = 0; q < 3; ++q) p[3 * c + q] = p[3 * j + q];
    d1[c] = d1[j], d2[c] = d2[j];
    // Multiplicity 0 marks a copy that the passes below have not handed to a side.
    mult[c] = 0;
    return c;
  };
  for (int j = 1; j <= b; ++j) {
    first[j] = 0;
    const int s = state[j];
    if (s == 0) {
      copy_of[j] = j;
    } else if (s == 1 && mult[j] < 2) {
      copy_of[j] = make_copy(j);
    } else {
      // The twin starts on the original node, and the passes below give out the copies. These are
      // numbered consecutively from first[j], which the step to the next copy relies on.
      copy_of[j] = j;
      for (int r = 0; r < s; ++r) {
        const int c = make_copy(j);
        if (r == 0) first[j] = c;
      }
    }
  }
  int idmax = ids[1], idmin = ids[1];
  for (int f = 2; f <= nf; ++f) idmax = std::max(idmax, ids[f]), idmin = std::min(idmin, ids[f]);
  std::fill(twin, twin + nf_new + 1, 0);
  int t = nf;
  for (int i = 1; i <= nf; ++i) {
    if (!sheet(flag[i])) continue;
    ++t;
    flag[t] = flag[i] == -5 ? -105 : -106;
    // Shifts the twins' IDs past the whole existing range: with IDs 3 to 7, 3 becomes 8 and 7
    // becomes 12.
    ids[t] = ids[i] + 1 + (idmax - idmin);
    if (pt) pt[t] = pt[i];
    rf[i] = rf[t] = 7;
    twin[i] = t, twin[t] = i;
    const int u = nodes[3 * i], v = nodes[3 * i + 1], w = nodes[3 * i + 2];
    // Swapping the last two nodes reverses the orientation.
    nodes[3 * t] = copy_of[u], nodes[3 * t + 1] = copy_of[w], nodes[3 * t + 2] = copy_of[v];
    (*ierribf)[t] = 0;
  }
  for (int f = 1; f <= nf_new; ++f) {
    const int g = flag[f];
    // Neither final flag pair passes sheet(), so calling again on the result finds nothing to
    // duplicate.
    flag[f] = g == -5 ? -205 : g == -6 ? -206 : g == -105 ? -305 : g == -106 ? -306 : g;
  }
  *nbface = nf_new;
  *nnode = nn_new;
  auto rebuild = [&] { return m.build(mmsg, nf_new, nn_new, nodes, rf, *ierribf, p); };
  if (int code = rebuild()) return done(code > 0 ? code : ug3::fail(100325, "unable to allocate required memory"));
  // the extra copies of nodes where more than two sides meet
  std::fill(mark, mark + nf_new + 1, 0);
  for (int f = 1; f <= nf; ++f)
    for (int k = 0; k < 3; ++k)
      if (nodes[3 * f + k] <= b && mult[nodes[3 * f + k]] > 1) {
        mark[f] = 1;
        if (twin[f]) mark[twin[f]] = 1;
      }
  // walks the faces around node `pivot` from face `start`, crossing `edge` first: visit(face) on each
  // face reached until `stop(face)`, the start again, no neighbour, or nbface + 1 steps
  auto around = [&](int start, int edge, int pivot, auto&& visit) {
    int from = start, g = m.link(start, edge);
    for (int steps = 0; g > 0 && g != start && steps <= nf_new; ++steps) {
      const int e = edge_to(m, g, from), s = ug3::position(nodes, g, pivot);
      if (e < 0 || s < 0) return 0;
      if (visit(g, s)) return g;
      // The two edges at the pivot are those opposite the face's other two nodes, so the walk
      // leaves by the one it did not enter. With the pivot at 0 and entry across edge 1, it leaves
      // across edge 2.
      const int a = (s + 1) % 3, c = (s + 2) % 3;
      const int out = a == e ? c : a;
      from = g;
      g = m.link(g, out);
    }
    return 0;
  };
  for (int passno = 1; passno <= 2; ++passno) {
    int count = 0;
    for (int i = 1; i <= nf; ++i) {
      // Pass 1 starts only from faces outside the sheets, so where one qualifies its side keeps
      // the original node; pass 2 takes what is left.
      if (!mark[i] || (passno == 1 && twin[i])) continue;
      for (int k = 0; k < 3; ++k) {
        const int g = m.link(i, k);
        if (g <= 0 || !mark[g] || !twin[g]) continue;
        const int pn = nodes[3 * i + (k + 1) % 3], qn = nodes[3 * i + (k + 2) % 3];
        // The test against b comes first because first has entries only up to b. Nodes already
        // dealt with have multiplicity 1 and are skipped.
        if (pn > b || !first[pn] || mult[pn] <= 1 || mult[qn] == 0) continue;
        const int mm = mult[pn];
        mult[pn] = 1;
        // The side holding face i keeps pn; the next side begins at the other face of sheet face
        // g.
        int cur = first[pn], start = twin[g];
        for (int j = 2; j <= mm && start; ++j) {
          const int r = ug3::position(nodes, start, pn);
          if (r < 0) break;
          nodes[3 * start + r] = cur;
          // The position s is found before the visit, so changing the node here does not disturb
          // the walk, which still looks for pn in the next face.
          around(start, (r + 1) % 3, pn, [&](int face, int s) {
            nodes[3 * face + s] = cur;
            return false;
          });
          mult[cur] = 1;
          ++count;
          if (j < mm) {
            // This side's faces now carry cur, so the search the other way round pivots on cur.
            // The sheet face it meets bounds the side, and its twin opens the next one; if none is
            // met the loop ends.
            const int found = around(start, (r + 2) % 3, cur, [&](int face, int) { return twin[face] != 0; });
            start = found ? twin[found] : 0;
            ++cur;
          }
        }
      }
    }
    if (mmsg == 2) ug3::message("Duplicate Transp BF: Pass, E-Nodes Set =%10i%10i", passno, count);
  }
  // The renumbering changed which faces share edges, so the links must be built again before the
  // surface check.
  if (int code = rebuild()) return done(code > 0 ? code : ug3::fail(100325, "unable to allocate required memory"));
  const int code = ug3_chkb(1, 1, mmsg, nf_new, flag, m.ibfibf, nodes, *ierribf);
  return done(code);
}

int ug3_tbfd(int mmsg, int* done, int* nbface, int* nnode, int** ibcibf, int** idibf, int** ierribf, int** inibf,
             int** pass, int** irfibf, double** dnode1, double** dnode2, double** x) {
  int code = ug3_tbfsplit(mmsg, nbface, nnode, ibcibf, idibf, ierribf, inibf, pass, irfibf, dnode1, dnode2, x);
  if (code == 0) code = ug3_tbfd0(mmsg, nbface, nnode, ibcibf, idibf, ierribf, inibf, pass, irfibf, dnode1, dnode2, x);
  // Having no sheet faces is not an error: done is 0 and the result 0.
  if (code == -1) {
    *done = 0;
    return 0;
  }
  *done = 1;
  // done is 1 here even when code reports a failure, so callers must test the return value as
  // well.
  return code;
}
