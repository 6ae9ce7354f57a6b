// Element maps of a volume grid: the elements around each node (compressed), the elements that
// share a node with each element, the tetrahedron across each face, and the element that owns each
// boundary face, found without a node-to-element map by sweeps over sets of faces that share no
// node.
#include <algorithm>

#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace {

// Counts, start positions and list of the node-to-element map over elements 1..n, with `nodes(e,
// visit)` calling visit(node) for each node of element e and `taken(e)` choosing the elements.
template <class Nodes, class Taken>
bool build_ielin(int n, int nnode, int* mielin, int* nelin, int** ielin, int* jelin, Nodes&& nodes, Taken&& taken) {
  // nodes and taken must behave the same in both passes, since the first counts and the second
  // fills. jelin needs nnode + 2 entries.
  std::fill(jelin, jelin + nnode + 2, 0);
  for (int e = 1; e <= n; ++e)
    if (taken(e)) nodes(e, [&](int i) { ++jelin[i]; });
  int pos = 1;
  for (int i = 1; i <= nnode; ++i) {
    int c = jelin[i];
    jelin[i] = pos;
    pos += c;
  }
  jelin[nnode + 1] = pos;
  const int total = pos - 1;
  *nelin = total;
  if (!ug3::grow_list(total, mielin, ielin)) return false;
  int* list = *ielin;
  for (int e = 1; e <= n; ++e)
    if (taken(e)) nodes(e, [&](int i) { list[jelin[i]++] = e; });
  // After filling, jelin[i] holds the start of node i + 1; shifting from the top down restores the
  // starts without overwriting a value still to be read. jelin[nnode + 1] was set earlier.
  for (int i = nnode; i >= 2; --i) jelin[i] = jelin[i - 1];
  jelin[1] = 1;
  return true;
}

bool has(const int* row, int n, int v) {
  for (int k = 0; k < n; ++k)
    if (row[k] == v) return true;
  return false;
}

}  // namespace

int ug3_ielin(int first, int last, int* mielin, int nnode, int* nelin, const int* iniel, const int* flags,
              int** ielin, int* jelin) {
  // With first below 2, all elements 1 to last are taken and flags are ignored. Otherwise only
  // elements from first on count, and with flags given only those with a positive one. The list
  // holds grid-wide element numbers in both cases.
  const int from = first < 2 ? 1 : first;
  auto nodes = [&](int e, auto&& visit) {
    for (int k = 0; k < 4; ++k) visit(iniel[4 * e + k]);
  };
  auto taken = [&](int e) { return e >= from && (first < 2 || !flags || flags[e] > 0); };
  if (!build_ielin(last, nnode, mielin, nelin, ielin, jelin, nodes, taken))
    return ug3::fail(100301, "unable to allocate required memory");
  return 0;
}

int ug3_ielinm(int nelem, int nelemc5, int nelemc6, int nelemc8, int* mielin, int nnode, int* nelin,
               const int* iniel, const int* inielc5, const int* inielc6, const int* inielc8, int** ielin, int* jelin) {
  // The four kinds share one running number: with 100 tetrahedra, 10 five-node and 5 six-node
  // elements, b6 is 110 and b8 is 115, so element 112 is six-node element 2.
  const int b5 = nelem, b6 = b5 + nelemc5, b8 = b6 + nelemc6, n = b8 + nelemc8;
  auto nodes = [&](int e, auto&& visit) {
    if (e <= b5)
      for (int k = 0; k < 4; ++k) visit(iniel[4 * e + k]);
    else if (e <= b6)
      for (int k = 0; k < 5; ++k) visit(inielc5[5 * (e - b5) + k]);
    else if (e <= b8)
      for (int k = 0; k < 6; ++k) visit(inielc6[6 * (e - b6) + k]);
    else
      for (int k = 0; k < 8; ++k) visit(inielc8[8 * (e - b8) + k]);
  };
  if (!build_ielin(n, nnode, mielin, nelin, ielin, jelin, nodes, [](int) { return true; }))
    return ug3::fail(100303, "unable to allocate required memory");
  return 0;
}

int ug3_ieljel(int nelem, int* mieljel, int** ieljel, const int* ielin, const int* iniel, int* jeljel,
               const int* jelin, int* work) {
  // work[h] == e marks h as already listed for e, so the marks need no clearing between elements;
  // 0 is free because elements count from 1. Each element's own number is in its list too.
  std::fill(work, work + nelem + 1, 0);
  int length = 0;
  for (int e = 1; e <= nelem; ++e) {
    jeljel[e] = length + 1;
    for (int k = 0; k < 4; ++k) {
      const int i = iniel[4 * e + k];
      for (int p = jelin[i]; p < jelin[i + 1]; ++p) {
        const int h = ielin[p];
        if (work[h] == e) continue;
        work[h] = e;
        // The list grows by a quarter of nelem, at least 100: 1000 elements give steps of 250.
        if (length + 1 > *mieljel || !*ieljel) {
          if (!ug3::grow_list(*mieljel + std::max(100, nelem / 4), mieljel, ieljel)) {
            ug_free(*ieljel);
            *ieljel = nullptr;
            return ug3::fail(100319, "unable to allocate required memory");
          }
        }
        (*ieljel)[++length] = h;
      }
    }
  }
  jeljel[nelem + 1] = length + 1;
  return 0;
}

// Finds neighbours by looking only at the elements round one node of each face, since an element
// across the face must contain that node. Entry k belongs to face ug3_tet_face[k], and 0 remains
// where no neighbour exists.
void ug3_ieliel(int nelem, const int* ielin, const int* iniel, const int* jelin, int* ieliel) {
  std::fill(ieliel + 4, ieliel + 4 * std::size_t(nelem) + 4, 0);
  for (int e = 1; e <= nelem; ++e) {
    const int* row = iniel + 4 * e;
    for (int k = 0; k < 4; ++k) {
      if (ieliel[4 * e + k] != 0) continue;
      const int a = row[ug3_tet_face[k][0]], b = row[ug3_tet_face[k][1]], c = row[ug3_tet_face[k][2]];
      for (int p = jelin[a]; p < jelin[a + 1]; ++p) {
        const int h = ielin[p];
        if (h == e) continue;
        const int* other = iniel + 4 * h;
        if (!has(other, 4, b) || !has(other, 4, c)) continue;
        ieliel[4 * e + k] = h;
        // The neighbour's slot is that of its node off the face, so both directions are written at
        // once.
        for (int m = 0; m < 4; ++m)
          if (other[m] != a && other[m] != b && other[m] != c) ieliel[4 * h + m] = e;
        break;
      }
    }
  }
}

int ug3_ieliel2(int nelem, int nnode, const int* iniel, int** ieliel) {
  int err = 0;
  void* grown = ug_realloc(&err, *ieliel, (4 * std::size_t(nelem) + 4) * sizeof(int));
  int* jelin = static_cast<int*>(ug_malloc(&err, (std::size_t(nnode) + 2) * sizeof(int)));
  // Stored before the error test, because the old block may be gone even when only the other
  // allocation failed.
  if (grown) *ieliel = static_cast<int*>(grown);
  if (err > 0) {
    ug_free(jelin);
    return ug3::fail(100304, "unable to allocate required memory");
  }
  int* ielin = nullptr;
  int mielin = 0, nelin = 0;
  int code = ug3_ielin(1, nelem, &mielin, nnode, &nelin, iniel, nullptr, &ielin, jelin);
  if (code == 0) ug3_ieliel(nelem, ielin, iniel, jelin, *ieliel);
  ug_free(ielin);
  ug_free(jelin);
  return code > 0 ? code : 0;
}

// Each sweep picks faces that share no node, writes the face number on their nodes, and passes
// once over the elements; an element with the same label on three nodes has found its face. Pass 1
// reads the face nodes in stored order, pass 2 with the last two exchanged. node_work must reach
// the largest node number used, which may exceed nnode.
void ug3_ielibf0(int pass, int nbface, int nelem, int nnode, const int* inibf, const int* iniel, int* face_work,
                 int* node_work, int* ielibf) {
  int big = nnode;
  for (std::size_t i = 4; i < 4 * (std::size_t(nelem) + 1); ++i) big = std::max(big, iniel[i]);
  // a face with a node outside 1..big has no element: it is left out of the sweeps
  int start = 1;
  for (int f = 1, end = nbface; f <= nbface; ++f) {
    ielibf[f] = 0;
    const int* t = inibf + 3 * f;
    const bool inside = t[0] >= 1 && t[1] >= 1 && t[2] >= 1 && t[0] <= big && t[1] <= big && t[2] <= big;
    if (inside)
      face_work[end--] = f;
    else
      face_work[start++] = f;
  }
  // Inside faces were put in from the back, so they are turned round into rising order. With 4
  // faces and face 2 outside, the array goes from 2, 4, 3, 1 to 2, 1, 3, 4 and start is 2.
  std::reverse(face_work + start, face_work + nbface + 1);
  while (start <= nbface) {
    std::fill(node_work + 1, node_work + big + 1, 1);
    int taken = start;
    for (int j = start; j <= nbface; ++j) {
      const int f = face_work[j];
      const int* t = inibf + 3 * f;
      // 1 means free and 0 used. The first face of a sweep finds all its nodes free, so every
      // sweep takes at least one face and the outer loop ends.
      if (node_work[t[0]] != 1 || node_work[t[1]] != 1 || node_work[t[2]] != 1) continue;
      node_work[t[0]] = node_work[t[1]] = node_work[t[2]] = 0;
      std::swap(face_work[j], face_work[taken]);
      ++taken;
    }
    // Other nodes get distinct labels above nbface, which cannot match each other or pass for a
    // face.
    for (int i = 1; i <= big; ++i) node_work[i] = nbface + i;
    for (int j = start; j < taken; ++j) {
      const int f = face_work[j];
      for (int k = 0; k < 3; ++k) node_work[inibf[3 * f + k]] = f;
    }
    for (int e = 1; e <= nelem; ++e) {
      const int* n = iniel + 4 * e;
      const int l1 = node_work[n[0]], l2 = node_work[n[1]], l3 = node_work[n[2]], l4 = node_work[n[3]];
      int tri[3], f = 0;
      // The four node orders all wind the same way seen from inside the element, which lets the
      // comparison below tell the two sides of a face apart.
      if (l2 == l3 && l3 == l4) {
        f = l2, tri[0] = n[1], tri[1] = n[3], tri[2] = n[2];
      } else if (l1 == l3 && l3 == l4) {
        f = l1, tri[0] = n[0], tri[1] = n[2], tri[2] = n[3];
      } else if (l1 == l2 && l2 == l4) {
        f = l1, tri[0] = n[0], tri[1] = n[3], tri[2] = n[1];
      } else if (l1 == l2 && l2 == l3) {
        f = l1, tri[0] = n[0], tri[1] = n[1], tri[2] = n[2];
      }
      if (f < 1 || f > nbface) continue;
      const int a = inibf[3 * f], b = pass == 1 ? inibf[3 * f + 1] : inibf[3 * f + 2],
                c = pass == 1 ? inibf[3 * f + 2] : inibf[3 * f + 1];
      // The three rotations are compared because a face may start at another node. The element on
      // the far side sees the reverse winding and does not match.
      for (int r = 0; r < 3; ++r)
        if (tri[r] == a && tri[(r + 1) % 3] == b && tri[(r + 2) % 3] == c) ielibf[f] = e;
    }
    start = taken;
  }
}

int ug3_ielibf(int mode, int mmsg, int nbface, int nelem, int nnode, int* nbface_left, const int* ibcibf,
               int* ieliel, int* inibf, const int* iniel, int* face_work, int* node_work, int* ielibf, int* marks) {
  auto run = [&](int pass) {
    ug3_ielibf0(pass, nbface, nelem, nnode, inibf, iniel, face_work, node_work, ielibf);
    int left = 0;
    for (int f = 1; f <= nbface; ++f) {
      if (mode == 1 && ielibf[f] > 0)
        for (int k = 0; k < 4; ++k)
          if (iniel[4 * ielibf[f] + k] > nnode) ielibf[f] = 0;
      if (ielibf[f] == 0) ++left;
    }
    return left;
  };
  int left = run(1);
  bool second = false;
  // Only when not one face matched is the opposite winding tried; a partly matched surface is left
  // as found.
  if (nbface > 0 && left == nbface) {
    left = run(2);
    second = true;
  }
  *nbface_left = left;
  const auto transparent = [&](int f) { return ibcibf && ug3_transparent_flag(ibcibf[f]); };
  // marks -f in the owner's entry of face f and sets the far element's entry to far(f)
  auto mark = [&](auto&& far) {
    for (int f = 1; f <= nbface; ++f) {
      const int e = ielibf[f];
      if (e <= 0) continue;
      const int* t = inibf + 3 * f;
      // k is the local node of the owner that is not in the face, which is also the slot of that
      // face in ieliel: nodes 7, 8, 9, 10 and face 8, 9, 10 give k = 0.
      int k = 3;
      for (int m = 0; m < 3; ++m)
        if (!has(t, 3, iniel[4 * e + m])) {
          k = m;
          break;
        }
      // The old neighbour is saved before its slot is overwritten, and its own slot pointing back
      // to e is then changed too.
      const int old = ieliel[4 * e + k];
      ieliel[4 * e + k] = -f;
      if (old > 0) {
        int m = 3;
        for (int j = 0; j < 3; ++j)
          if (ieliel[4 * old + j] == e) {
            m = j;
            break;
          }
        ieliel[4 * old + m] = far(f);
      }
    }
  };
  if (left == 0) {
    if (mmsg == 2) ug3::message("Boundary Recovery  : Unrecovered Faces =%10i", 0);
    // All owners were found with reversed winding, so the faces themselves are turned to agree
    // with the grid.
    if (second)
      for (int f = 1; f <= nbface; ++f) std::swap(inibf[3 * f + 1], inibf[3 * f + 2]);
    mark([&](int f) { return mode <= 0 || transparent(f) ? -f : 0; });
    return 0;
  }
  // Mode 0 or less needs an owner for every face. It returns before ieliel is touched, with -1 in
  // marks for each face without an owner if marks is given.
  if (mode <= 0) {
    if (marks) {
      for (int f = 1; f <= nbface; ++f) marks[f] = ielibf[f] > 0 ? 0 : -1;
      return ug3::fail(200306, "boundary recovery failed finding boundary elements");
    }
    return ug3::fail(300, "unable to find a boundary element for each boundary face");
  }
  // Negative entries of an earlier marking are cleared so that stale face numbers do not mix with
  // the new ones.
  if (mode == 2)
    for (std::size_t i = 4; i < 4 * (std::size_t(nelem) + 1); ++i)
      if (ieliel[i] < 0) ieliel[i] = 0;
  if (mmsg == 2) ug3::message("Boundary Recovery  : Unrecovered Faces =%10i", left);
  mark([&](int f) { return mode == 1 && transparent(f) ? -f : 0; });
  return 0;
}

namespace {

// The work arrays of the boundary-face search: a face list and node labels up to the largest node.
struct FaceSearchWork {
  int* face = nullptr;
  int* node = nullptr;
  int* owner = nullptr;
  FaceSearchWork() = default;
  FaceSearchWork(const FaceSearchWork&) = delete;
  FaceSearchWork& operator=(const FaceSearchWork&) = delete;
  ~FaceSearchWork() {
    ug_free(face);
    ug_free(node);
    ug_free(owner);
  }
  // The label array is sized by the largest node in iniel, as ug3_ielibf0 computes it. A partial
  // failure needs no clean-up here, since the destructor frees what was obtained.
  bool allocate(int nbface, int nelem, int nnode, const int* iniel, bool with_owner) {
    int big = nnode;
    for (std::size_t i = 4; i < 4 * (std::size_t(nelem) + 1); ++i) big = std::max(big, iniel[i]);
    int err = 0;
    face = static_cast<int*>(ug_malloc(&err, (std::size_t(nbface) + 1) * sizeof(int)));
    node = static_cast<int*>(ug_malloc(&err, (std::size_t(big) + 1) * sizeof(int)));
    if (with_owner) owner = static_cast<int*>(ug_malloc(&err, (std::size_t(nbface) + 1) * sizeof(int)));
    return err == 0;
  }
};

}  // namespace

int ug3_ieliel2b(int nbface, int nelem, int nnode, const int* ibcibf, int* inibf, const int* iniel, int* ieliel) {
  FaceSearchWork w;
  if (!w.allocate(nbface, nelem, nnode, iniel, true)) return ug3::fail(100309, "unable to allocate required memory");
  int left = 0;
  // With flags every face must have an owner (mode 0); without them mode 2 accepts unmatched
  // faces. The owners live in w and vanish on return.
  int code = ug3_ielibf(ibcibf ? 0 : 2, 0, nbface, nelem, nnode, &left, ibcibf, ieliel, inibf, iniel, w.face, w.node,
                        w.owner, nullptr);
  return code > 0 ? code : 0;
}

int ug3_ieliel3b(int nbface, int nelem, int nnode, const int* ibcibf, int* inibf, const int* iniel, int* ielibf,
                 int* ieliel) {
  FaceSearchWork w;
  if (!w.allocate(nbface, nelem, nnode, iniel, false))
    return ug3::fail(100312, "unable to allocate required memory");
  int left = 0;
  int code = ug3_ielibf(0, 0, nbface, nelem, nnode, &left, ibcibf, ieliel, inibf, iniel, w.face, w.node, ielibf,
                        nullptr);
  return code > 0 ? code : 0;
}

int ug3_ielibf2(int nbface, int nelem, const int* ieliel, int* ielibf) {
  std::fill(ielibf + 1, ielibf + std::max(nbface, 0) + 1, 0);
  for (int e = 1; e <= nelem; ++e)
    for (int k = 0; k < 4; ++k) {
      // Reads the owners back from the marks: -5 in the row of element 7 gives ielibf[5] = 7.
      // Where both sides carry -f, the element with the higher number stays.
      const int v = ieliel[4 * e + k];
      if (v < 0 && -v <= nbface) ielibf[-v] = e;
    }
  for (int f = 1; f <= nbface; ++f)
    if (ielibf[f] == 0) return 313;
  return 0;
}

// Finds the owners of triangles and quads among four kinds of element by the sweeps of
// ug3_ielibf0, but without comparing winding. Quads are stored from nbface + 1 on in both results.
// The caller owns the two arrays; after a failure they are null.
int ug3_ielibfm(int nbface, int nelem, int nelemc5, int nelemc6, int nelemc8, int nquad, const int* inibf,
                const int* iniq, const int* iniel, const int* inielc5, const int* inielc6, const int* inielc8,
                int** ilfibf, int** ielibf) {
  const int nf = nbface + nquad;
  int big = 0;
  for (std::size_t i = 3; i < 3 * (std::size_t(nbface) + 1); ++i) big = std::max(big, inibf[i]);
  for (std::size_t i = 4; i < 4 * (std::size_t(nquad) + 1); ++i) big = std::max(big, iniq[i]);
  int err = 0;
  *ilfibf = static_cast<int*>(ug_malloc(&err, (std::size_t(nf) + 1) * sizeof(int)));
  *ielibf = static_cast<int*>(ug_malloc(&err, (std::size_t(nf) + 1) * sizeof(int)));
  int* label = static_cast<int*>(ug_malloc(&err, (std::size_t(big) + 1) * sizeof(int)));
  int* order = static_cast<int*>(ug_malloc(&err, (std::size_t(std::max(nbface, nquad)) + 1) * sizeof(int)));
  auto drop = [&] {
    ug_free(*ilfibf);
    ug_free(*ielibf);
    *ilfibf = *ielibf = nullptr;
    ug_free(label);
    ug_free(order);
  };
  if (err > 0) {
    drop();
    return ug3::fail(100316, "unable to allocate required memory");
  }
  std::fill(*ilfibf, *ilfibf + nf + 1, 0);
  std::fill(*ielibf, *ielibf + nf + 1, 0);
  // local faces of each kind, 1-based local nodes; 0 ends a triangle
  static const int tet[4][4] = {{1, 2, 3, 0}, {1, 2, 4, 0}, {2, 3, 4, 0}, {1, 3, 4, 0}};
  static const int pyr[5][4] = {{1, 2, 5, 4}, {1, 2, 3, 0}, {1, 3, 4, 0}, {3, 4, 5, 0}, {2, 3, 5, 0}};
  static const int pri[5][4] = {{1, 2, 5, 4}, {2, 3, 6, 5}, {1, 3, 6, 4}, {1, 2, 3, 0}, {4, 5, 6, 0}};
  static const int hex[6][4] = {{1, 2, 6, 5}, {2, 3, 7, 6}, {3, 4, 8, 7}, {1, 4, 8, 5}, {1, 2, 3, 4}, {5, 6, 7, 8}};
  struct Kind {
    const int* rows;
    int per, n, base;
    const int (*faces)[4];
    int nfaces;
  };
  const Kind kinds[4] = {{iniel, 4, nelem, 0, tet, 4},
                         {inielc5, 5, nelemc5, nelem, pyr, 5},
                         {inielc6, 6, nelemc6, nelem + nelemc5, pri, 5},
                         {inielc8, 8, nelemc8, nelem + nelemc5 + nelemc6, hex, 6}};
  for (int per : {3, 4}) {
    const int n = per == 3 ? nbface : nquad, offset = per == 3 ? 0 : nbface;
    const int* faces = per == 3 ? inibf : iniq;
    for (int f = 1; f <= n; ++f) order[f] = f;
    int start = 1;
    while (start <= n) {
      std::fill(label + 1, label + big + 1, 1);
      int taken = start;
      for (int j = start; j <= n; ++j) {
        const int* t = faces + per * order[j];
        bool free = true;
        for (int k = 0; k < per; ++k) free = free && label[t[k]] == 1;
        if (!free) continue;
        for (int k = 0; k < per; ++k) label[t[k]] = 0;
        std::swap(order[j], order[taken]);
        ++taken;
      }
      for (int i = 1; i <= big; ++i) label[i] = nf + i;
      for (int j = start; j < taken; ++j)
        for (int k = 0; k < per; ++k) label[faces[per * order[j] + k]] = order[j];
      // Labels stop at the largest face node, so a higher element node gets its negated number,
      // which matches no face and avoids reading past the array.
      auto at = [&](int node) { return node >= 1 && node <= big ? label[node] : -node; };
      for (const Kind& kind : kinds)
        for (int e = 1; e <= kind.n; ++e) {
          const int* row = kind.rows + kind.per * e;
          bool near = false;
          for (int k = 0; k < kind.per; ++k) near = near || row[k] <= big;
          if (!near) continue;
          for (int lf = 0; lf < kind.nfaces; ++lf) {
            const int* lfn = kind.faces[lf];
            const int size = lfn[3] == 0 ? 3 : 4;
            // every local face is compared: two faces of a prism or hexahedron share no node and
            // can be taken in one sweep
            if (size != per) continue;
            const int l = at(row[lfn[0] - 1]);
            bool same = l >= 1 && l <= n;
            // If two elements hold the same face, the one visited last is recorded.
            for (int k = 1; k < size && same; ++k) same = at(row[lfn[k] - 1]) == l;
            if (!same) continue;
            (*ielibf)[offset + l] = kind.base + e;
            (*ilfibf)[offset + l] = lf + 1;
          }
        }
      start = taken;
    }
  }
  ug_free(label);
  ug_free(order);
  // One face without an owner voids the whole result: both arrays are freed and -1 is returned
  // without a message.
  for (int f = 1; f <= nf; ++f)
    if ((*ielibf)[f] <= 0) {
      ug_free(*ilfibf);
      ug_free(*ielibf);
      *ilfibf = *ielibf = nullptr;
      return -1;
    }
  return 0;
}
