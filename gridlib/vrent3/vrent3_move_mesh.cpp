// The slots of an external displacement of the outer volume mesh.
#include "gridlib/vrent3/vrent3_lines.hpp"

namespace {

struct MoveSlots {
  Vrent3MoveMeshFunction move = nullptr;
  Vrent3CleanupFunction cleanup = nullptr;
  Vrent3HookFunction6 initialize_param = nullptr;
};
// One set of slots serves the whole process. Registering again replaces the earlier function, and
// registering null empties the slot.
MoveSlots move_slots;

}  // namespace

void vrent3_register_move_mesh(Vrent3MoveMeshFunction function) { move_slots.move = function; }
void vrent3_register_move_mesh_cleanup(Vrent3CleanupFunction function) { move_slots.cleanup = function; }
void vrent3_register_move_mesh_initialize_param(Vrent3HookFunction6 function) { move_slots.initialize_param = function; }

// Runs the registered function on the order 1 mesh and passes its result on. With no function
// registered it returns 0 and touches nothing.
int vrent3_move_mesh() {
  if (!move_slots.move) return 0;
  int nint = 0;
  int* int_ids = nullptr;
  vrent3_get_int_param_vector("Int_IDs", &nint, &int_ids);
  const double cmvmin = vrent3l::dpar("cmvmin");
  VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  if (!m) return vrent3l::fail(2705, "mesh data structure is not allocated");
  // The tetrahedron list and its sizes go in by address through local copies, so the function may
  // replace the block.
  int ntet = m->ntet, mtet = m->mtet;
  int* iniel = m->iniel;
  const int err = move_slots.move(m->nbface, nint, &ntet, &mtet, m->nnode, m->nnodeb, cmvmin, m->idibf, int_ids, m->inibf,
                             &iniel, m->x, m->xb);
  // The copies are stored back even after an error, because the old list may no longer exist by
  // then.
  m->ntet = ntet;
  m->mtet = mtet;
  m->iniel = iniel;
  return err;
}

int vrent3_move_mesh_check() { return move_slots.move ? 1 : 0; }

void vrent3_move_mesh_cleanup() {
  if (move_slots.cleanup) move_slots.cleanup();
}

int vrent3_move_mesh_initialize_param(void* a1, void* a2, void* a3, void* a4, void* a5, void* a6) {
  return move_slots.initialize_param ? move_slots.initialize_param(a1, a2, a3, a4, a5, a6) : 0;
}
