// The mesh record of each P order: set, update, growth, hand-out and release.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::state;

namespace {

// Entry 0 of each list is unused, so triangle f holds items 3f to 3f+2 and quad f items 4f to
// 4f+3. With 2 triangles the scan covers items 3 to 8. A null list is skipped, and no faces at all
// give 0.
int largest_boundary_node(int nbface, int nquad, const int* inibf, const int* iniqf) {
  int n = 0;
  if (inibf)
    for (int k = 3; k < 3 * (nbface + 1); ++k) n = std::max(n, inibf[k]);
  if (iniqf)
    for (int k = 4; k < 4 * (nquad + 1); ++k) n = std::max(n, iniqf[k]);
  return n;
}

// Each capacity is set equal to its count, so vrent3_realloc_mesh_data later measures growth from
// exactly what was handed in. The boundary node count has no capacity of its own.
void set_counts(VRENT3_Mesh_Struct& m, int nbface, int nquad, int ntet, int npyr, int nprism, int nhex, int nnode,
                int nnodeb) {
  m.nbface = m.mbface = nbface;
  m.nquad = m.mquad = nquad;
  m.ntet = m.mtet = ntet;
  m.npyr = m.mpyr = npyr;
  m.nprism = m.mprism = nprism;
  m.nhex = m.mhex = nhex;
  m.nnode = m.mnode = nnode;
  m.nnodeb = nnodeb;
}

// The blocks a record holds: its connectivity, IDs, flags and node map, and with `per_node` its
// per-node arrays too.
std::vector<void*> blocks_of(const VRENT3_Mesh_Struct& m, bool per_node) {
  std::vector<void*> b = {m.ibcibf, m.idibf, m.iqibf, m.inibf, m.iniqf, m.idiel,
                          m.iniel,  m.inipyr, m.iniprism, m.inihex, m.inodemap};
  if (per_node) b.insert(b.end(), {m.dsb, m.delb, m.x, m.xb, m.xnd6});
  return b;
}

// The blocks a record held before a set or an update gave it others: released, unless a record
// still holds them (the same block given again). They belong to the library from the set on, so
// nothing else frees them. The per-node arrays are released so in a linear run only: in a
// quadratic one order 1 shares those of order 2, which grow them in place and release them once.
void release_replaced(const VRENT3_Mesh_Struct& before) {
  // The record must already carry its new pointers here: the held list is read from the live
  // records, and a block missing from it is taken as replaced.
  const auto& s = state();
  const bool per_node = s.np == 1;
  std::vector<void*> held;
  for (int k = 0; k < s.np; ++k)
    for (void* p : blocks_of(s.mesh[k], true)) held.push_back(p);
  std::vector<void*> freed;
  for (void* p : blocks_of(before, per_node)) {
    // The search in freed covers a block that the old record named twice, which would otherwise be
    // released twice.
    if (!p || std::find(held.begin(), held.end(), p) != held.end() ||
        std::find(freed.begin(), freed.end(), p) != freed.end())
      continue;
    ug_free(p);
    freed.push_back(p);
  }
}

// On failure the pointer keeps its old block, so the record still owns valid memory and can be
// released normally.
template <class T>
bool grow(int& err, T*& p, std::size_t n) {
  T* q = static_cast<T*>(ug_realloc(&err, p, n * sizeof(T)));
  if (!q) return false;
  p = q;
  return true;
}

}  // namespace

// Installs a mesh as the record of one order and takes over its blocks. Flags, spacing, thickness
// and boundary positions may come in as null: they are then allocated, filled with defaults and
// handed back through the caller's pointers. Arrays that do come in must already cover every face
// and boundary node, counted from 1.
int vrent3_set_mesh_data(int nbface, int nquad, int ntet, int npyr, int nprism, int nhex, int nnode, int p_order,
                         int** ibcibf, int* idibf, int* iqibf, int* inibf, int* iniqf, int* idiel, int* iniel,
                         int* inipyr, int* iniprism, int* inihex, double** dsb, double** delb, double* x,
                         double** xb, double* xnd6) {
  auto& s = state();
  if (p_order < 1) return vrent3l::fail(2705, "mesh data structure is not allocated");
  // A higher order than the array holds replaces the whole array and releases every record in it.
  // Order 2 therefore has to be set before order 1, or the order 1 data is lost. The new array is
  // allocated first, so running out of memory leaves the old records in place.
  if (!s.mesh || p_order > s.np) {
    int err = 0;
    auto* array = static_cast<VRENT3_Mesh_Struct*>(ug_malloc(&err, sizeof(VRENT3_Mesh_Struct) * p_order));
    if (err || !array) return vrent3l::no_memory(102716);
    vrent3_free_mesh_data(1, s.np);
    // The memory is raw. Without this construction release_replaced would read undefined pointers
    // from the first record it compares.
    for (int k = 0; k < p_order; ++k) new (array + k) VRENT3_Mesh_Struct{};
    s.mesh = array;
    s.np = p_order;
  }
  VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(p_order);
  if (!m) return vrent3l::fail(2705, "mesh data structure is not allocated");
  // The boundary node count is not passed in but derived from the faces, and it sizes the three
  // per-node arrays below.
  const int nnodeb = largest_boundary_node(nbface, nquad, inibf, iniqf);
  const int nface = nbface + nquad;
  int err = 0;
  int* flags = *ibcibf;
  double* ds = *dsb;
  double* del = *delb;
  double* pos = *xb;
  if (!flags) flags = static_cast<int*>(ug_malloc(&err, sizeof(int) * (nface + 1)));
  if (!ds) ds = static_cast<double*>(ug_malloc(&err, sizeof(double) * (nnodeb + 1)));
  if (!del) del = static_cast<double*>(ug_malloc(&err, sizeof(double) * (nnodeb + 1)));
  if (!pos) pos = static_cast<double*>(ug_malloc(&err, sizeof(double) * 3 * (nnodeb + 1)));
  // A pointer differs from the caller's only if it was allocated here, so the caller's own blocks
  // survive a failure. The caller's pointers and the record's contents are written only after this
  // point.
  if (err) {
    if (flags != *ibcibf) ug_free(flags);
    if (ds != *dsb) ug_free(ds);
    if (del != *delb) ug_free(del);
    if (pos != *xb) ug_free(pos);
    return vrent3l::no_memory(102716);
  }
  if (!*ibcibf) {
    flags[0] = 0;
    // Faces without given flags all get -1, triangles first and quads after them in the same
    // array.
    for (int f = 1; f <= nface; ++f) flags[f] = -1;
  }
  if (!*dsb) std::fill(ds, ds + nnodeb + 1, 0.0);
  if (!*delb) std::fill(del, del + nnodeb + 1, 0.0);
  if (!*xb) {
    std::fill(pos, pos + 3, 0.0);
    // The copy takes the first nnodeb nodes of x, which relies on boundary nodes being numbered
    // before the inner ones.
    if (x) std::memcpy(pos + 3, x + 3, sizeof(double) * 3 * nnodeb);
  }
  *ibcibf = flags;
  *dsb = ds;
  *delb = del;
  *xb = pos;
  // This copy has to precede the assignments, since it is the only trace of the blocks that
  // release_replaced must free.
  const VRENT3_Mesh_Struct before = *m;
  set_counts(*m, nbface, nquad, ntet, npyr, nprism, nhex, nnode, nnodeb);
  m->ibcibf = flags;
  m->idibf = idibf;
  m->iqibf = iqibf;
  m->inibf = inibf;
  m->iniqf = iniqf;
  m->idiel = idiel;
  m->iniel = iniel;
  m->inipyr = inipyr;
  m->iniprism = iniprism;
  m->inihex = inihex;
  m->dsb = ds;
  m->delb = del;
  m->x = x;
  m->xb = pos;
  m->xnd6 = xnd6;
  // Clearing the map makes release_replaced free the old one, whose numbering belonged to the
  // previous mesh.
  m->inodemap = nullptr;
  release_replaced(before);
  return 0;
}

// Unlike a set, an update needs an existing record, allocates nothing and stores null pointers as
// they come. It also keeps the node map, which therefore counts as held and is not released.
int vrent3_update_mesh_data(int nbface, int nquad, int ntet, int npyr, int nprism, int nhex, int nnode, int p_order,
                            int* ibcibf, int* idibf, int* iqibf, int* inibf, int* iniqf, int* idiel, int* iniel,
                            int* inipyr, int* iniprism, int* inihex, double* dsb, double* delb, double* x,
                            double* xb, double* xnd6) {
  VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(p_order);
  if (!m) return vrent3l::fail(2705, "mesh data structure is not allocated");
  const VRENT3_Mesh_Struct before = *m;
  set_counts(*m, nbface, nquad, ntet, npyr, nprism, nhex, nnode, largest_boundary_node(nbface, nquad, inibf, iniqf));
  m->ibcibf = ibcibf;
  m->idibf = idibf;
  m->iqibf = iqibf;
  m->inibf = inibf;
  m->iniqf = iniqf;
  m->idiel = idiel;
  m->iniel = iniel;
  m->inipyr = inipyr;
  m->iniprism = iniprism;
  m->inihex = inihex;
  m->dsb = dsb;
  m->delb = delb;
  m->x = x;
  m->xb = xb;
  m->xnd6 = xnd6;
  release_replaced(before);
  return 0;
}

// Grows the record to the requested capacities and never shrinks it: a request at or below the
// present capacity is ignored. Counts stay as they are. Each capacity is raised only after its
// lists have grown, so after a failure it does not claim more than they hold.
int vrent3_realloc_mesh_data(int make_map, int mbface, int mquad, int mtet, int mpyr, int mprism, int mhex, int nmap,
                             int mnode, int p_order) {
  VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(p_order);
  if (!m) return vrent3l::fail(2705, "mesh data structure is not allocated");
  int err = 0;
  bool ok = true;
  // Flags and IDs cover triangles and quads together. With capacities 100 and 0 and a request for
  // 120 and 10, this gives 131 items, including the unused item 0.
  const std::size_t nf = std::size_t(std::max(mbface, m->mbface)) + std::max(mquad, m->mquad) + 1;
  if (mbface > m->mbface || mquad > m->mquad) {
    ok = ok && grow(err, m->ibcibf, nf) && grow(err, m->idibf, nf);
  }
  if (ok && mbface > m->mbface) {
    // This array is optional and covers triangles only; a null one stays null.
    if (m->iqibf) ok = grow(err, m->iqibf, std::size_t(mbface) + 1);
    ok = ok && grow(err, m->inibf, 3 * (std::size_t(mbface) + 1));
    if (ok) m->mbface = mbface;
  }
  if (ok && mquad > m->mquad) {
    ok = grow(err, m->iniqf, 4 * (std::size_t(mquad) + 1));
    if (ok) m->mquad = mquad;
  }
  const bool elements_grow = mtet > m->mtet || mpyr > m->mpyr || mprism > m->mprism || mhex > m->mhex;
  if (ok && elements_grow && vrent3l::ipar("Set_Vol_ID_Flag") == 1) {
    const std::size_t ne = std::size_t(std::max(mtet, m->mtet)) + std::max(mpyr, m->mpyr) +
                           std::max(mprism, m->mprism) + std::max(mhex, m->mhex) + 1;
    // Only a newly created ID array is zeroed. An existing one keeps its values, and its added
    // tail is not set here.
    const bool fresh = !m->idiel;
    ok = grow(err, m->idiel, ne);
    if (ok && fresh) std::fill(m->idiel, m->idiel + ne, 0);
  }
  // The assignment inside the condition records a failure in ok, which then skips all the later
  // growth.
  if (ok && mtet > m->mtet && (ok = grow(err, m->iniel, 4 * (std::size_t(mtet) + 1)))) m->mtet = mtet;
  if (ok && mpyr > m->mpyr && (ok = grow(err, m->inipyr, 5 * (std::size_t(mpyr) + 1)))) m->mpyr = mpyr;
  if (ok && mprism > m->mprism && (ok = grow(err, m->iniprism, 6 * (std::size_t(mprism) + 1)))) m->mprism = mprism;
  if (ok && mhex > m->mhex && (ok = grow(err, m->inihex, 8 * (std::size_t(mhex) + 1)))) m->mhex = mhex;
  if (ok && mnode > m->mnode) {
    ok = grow(err, m->x, 3 * (std::size_t(mnode) + 1));
    if (ok && m->xnd6) ok = grow(err, m->xnd6, 6 * (std::size_t(mnode) + 1));
    if (ok) m->mnode = mnode;
  }
  if (ok && make_map) {
    // The new map is allocated before the old one goes, so a failure keeps the old map. Its
    // contents are left for the caller to fill.
    int* map = static_cast<int*>(ug_malloc(&err, sizeof(int) * (std::size_t(nmap) + 1)));
    if (map) {
      ug_free(m->inodemap);
      m->inodemap = map;
    }
  }
  if (err || !ok) return vrent3l::no_memory(102717);
  return 0;
}

// Orders count from 1. The pointer leads into the shared array and becomes invalid when a set for
// a higher order replaces that array or a full release frees it.
VRENT3_Mesh_Struct* vrent3_get_mesh_struct(int p_order) {
  auto& s = state();
  if (!s.mesh || p_order < 1 || p_order > s.np) return nullptr;
  return s.mesh + (p_order - 1);
}

void vrent3_get_mesh_data(int* nbface, int* nquad, int* nnodeb, int* ntet, int* npyr, int* nprism, int* nhex,
                          int* nnode, int p_order, int** ibcibf, int** idibf, int** iqibf, int** inibf, int** iniqf,
                          int** idiel, int** iniel, int** inipyr, int** iniprism, int** inihex, double** dsb,
                          double** delb, double** x, double** xb, double** xnd6) {
  // For an order without a record the outputs come from a default one, so callers need no error
  // path.
  const VRENT3_Mesh_Struct none{};
  const VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(p_order);
  if (!m) m = &none;
  *nbface = m->nbface;
  *nquad = m->nquad;
  *nnodeb = m->nnodeb;
  *ntet = m->ntet;
  *npyr = m->npyr;
  *nprism = m->nprism;
  *nhex = m->nhex;
  *nnode = m->nnode;
  *ibcibf = m->ibcibf;
  *idibf = m->idibf;
  *iqibf = m->iqibf;
  *inibf = m->inibf;
  *iniqf = m->iniqf;
  *idiel = m->idiel;
  *iniel = m->iniel;
  *inipyr = m->inipyr;
  *iniprism = m->iniprism;
  *inihex = m->inihex;
  *dsb = m->dsb;
  *delb = m->delb;
  *x = m->x;
  *xb = m->xb;
  *xnd6 = m->xnd6;
}

void vrent3_get_node_map(int p_order, int** map) {
  VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(p_order);
  *map = m ? m->inodemap : nullptr;
  // The map passes to the caller, who must release it. Clearing the pointer keeps the record from
  // freeing it too, and a second call yields null.
  if (m) m->inodemap = nullptr;
}

namespace {

void free_record(VRENT3_Mesh_Struct& m, bool per_node) {
  for (int* p : {m.ibcibf, m.idibf, m.iqibf, m.inibf, m.iniqf, m.idiel, m.iniel, m.inipyr, m.iniprism, m.inihex,
                 m.inodemap})
    ug_free(p);
  if (per_node)
    for (double* p : {m.dsb, m.delb, m.x, m.xb, m.xnd6}) ug_free(p);
  // The reset leaves no pointer to a released block behind for a later set or release to find.
  m = VRENT3_Mesh_Struct{};
}

}  // namespace

// A nonzero first argument releases all records and the array itself. Otherwise only the record of
// order n is emptied, and the array stays usable for a new set.
void vrent3_free_mesh_data(int all, int n) {
  auto& s = state();
  if (!s.mesh) return;
  if (all) {
    // The per-node arrays of order 2 are those of order 1 in a quadratic run: released once, there.
    for (int k = 1; k <= std::min(n, s.np); ++k) free_record(s.mesh[k - 1], k == 1);
    // With n = 0 the loop above does nothing, and order 1 is released here with its per-node
    // arrays. With n of 1 or more this loop starts at order 2 or higher and leaves those arrays
    // alone.
    for (int k = n + 1; k <= s.np; ++k) free_record(s.mesh[k - 1], k == 1 && n < 1);
    ug_free(s.mesh);
    s.mesh = nullptr;
    s.np = 0;
    return;
  }
  // Releasing order 2 alone spares the per-node arrays, because order 1 shares them.
  if (n >= 1 && n <= s.np) free_record(s.mesh[n - 1], n == 1 || s.np == 1);
}
