// The P2 complement record: the high-order nodes of every element beyond its corners.
#include <algorithm>

#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::state;

namespace {

// The record takes the given arrays; those it held and no longer holds are released (they are the
// library's since they were given).
void store(VRENT3_P2_Mesh_Comp_Struct& r, int* tria, int* quad, int* tet, int* pyr, int* prism, int* hex) {
  int* const before[6] = {r.tria, r.quad, r.tet, r.pyr, r.prism, r.hex};
  int* const after[6] = {tria, quad, tet, pyr, prism, hex};
  for (int i = 0; i < 6; ++i) {
    int* p = before[i];
    // A block is kept if it appears anywhere among the new arrays, even under another element
    // type. One that the old record named twice is released at its first place only.
    if (!p || std::find(after, after + 6, p) != after + 6 || std::find(before, before + i, p) != before + i) continue;
    ug_free(p);
  }
  r.tria = tria;
  r.quad = quad;
  r.tet = tet;
  r.pyr = pyr;
  r.prism = prism;
  r.hex = hex;
}

}  // namespace

// Creates the record on first use and hands it the arrays. If that allocation fails, the arrays
// have not been taken and still belong to the caller.
int vrent3_p2_set_mesh_comp_data(int* tria, int* quad, int* tet, int* pyr, int* prism, int* hex) {
  if (!state().p2) {
    int err = 0;
    auto* r = static_cast<VRENT3_P2_Mesh_Comp_Struct*>(ug_malloc(&err, sizeof(VRENT3_P2_Mesh_Comp_Struct)));
    if (err || !r) return vrent3l::no_memory(102711);
    // Construction gives the raw memory defined pointers, which store reads as the previous
    // blocks.
    state().p2 = new (r) VRENT3_P2_Mesh_Comp_Struct{};
  }
  store(*state().p2, tria, quad, tet, pyr, prism, hex);
  return 0;
}

// Does the same as a set, but fails instead of creating a missing record.
int vrent3_p2_update_mesh_comp_data(int* tria, int* quad, int* tet, int* pyr, int* prism, int* hex) {
  if (!state().p2) return vrent3l::fail(2709, "mesh data structure is not allocated");
  store(*state().p2, tria, quad, tet, pyr, prism, hex);
  return 0;
}

// Takes its sizes from the capacities of the order 2 mesh record, so vrent3_realloc_mesh_data must
// have raised those first.
int vrent3_p2_realloc_mesh_comp_data() {
  VRENT3_P2_Mesh_Comp_Struct* r = state().p2;
  const VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(2);
  if (!r || !m) return vrent3l::fail(2709, "mesh data structure is not allocated");
  int err = 0;
  auto grow = [&err](int*& p, int width, int n) {
    // After the first failure the remaining arrays are left alone. Those already grown stay in the
    // record, which remains valid.
    if (err) return;
    int* q = static_cast<int*>(ug_realloc(&err, p, sizeof(int) * width * (std::size_t(std::max(n, 0)) + 1)));
    if (q) p = q;
  };
  grow(r->tria, 3, m->mbface);
  // Each element takes a fixed number of items and item group 0 is unused: 10 quads need 5 * 11 =
  // 55 integers.
  grow(r->quad, 5, m->mquad);
  grow(r->tet, 6, m->mtet);
  grow(r->pyr, 9, m->mpyr);
  grow(r->prism, 12, m->mprism);
  grow(r->hex, 19, m->mhex);
  if (err) return vrent3l::no_memory(102712);
  return 0;
}

// Returns null until a set has created the record.
VRENT3_P2_Mesh_Comp_Struct* vrent3_p2_get_mesh_comp_struct() { return state().p2; }

void vrent3_p2_get_mesh_comp_data(int** tria, int** quad, int** tet, int** pyr, int** prism, int** hex) {
  const VRENT3_P2_Mesh_Comp_Struct none{};
  const VRENT3_P2_Mesh_Comp_Struct* r = state().p2 ? state().p2 : &none;
  *tria = r->tria;
  *quad = r->quad;
  *tet = r->tet;
  *pyr = r->pyr;
  *prism = r->prism;
  *hex = r->hex;
}

// With all equal to 0 the emptied record stays, so a later update still finds it. Otherwise the
// record goes too, and only a set can bring it back.
void vrent3_p2_free_mesh_comp_data(int all) {
  VRENT3_P2_Mesh_Comp_Struct* r = state().p2;
  if (!r) return;
  for (int* p : {r->tria, r->quad, r->tet, r->pyr, r->prism, r->hex}) ug_free(p);
  *r = VRENT3_P2_Mesh_Comp_Struct{};
  if (all) {
    ug_free(r);
    // Clearing the shared pointer makes a repeated release return early.
    state().p2 = nullptr;
  }
}
