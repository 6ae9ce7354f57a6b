// The layer library's entries a layer run calls.
#include <cstdio>

#include "gridlib/vrent3/vrent3.hpp"
#include "library/vardoa_vrent.hpp"

// Holds the layer library's entries in one table, built on the first call and filled by position,
// so they must keep the member order of VrentCalls, and lets callers test an entry for null before
// calling it.
const VrentCalls& vardoa_vrentcalls() {
  static const VrentCalls calls{
      vrent3_set_mesh_data,
      vrent3_check_bsurf,
      vrent3_grow_bl,
      vrent3_xb_new,
      vrent3_get_iblisibf,
      vrent3_get_bl_map_data,
      vrent3_reset_bl,
      vrent3_set_bl,
      vrent3_update_mesh_data,
      vrent3_merge_bl,
      vrent3_get_mesh_data,
      vrent3_cleanup,
  };
  return calls;
}

int vardoa_vrentneeds(const void* entry, const char* name) {
  if (entry) return 1;
  std::fflush(stdout);
  std::fprintf(stderr, "  ## ERROR: ZUB_VRENT: THE LAYER LIBRARY ENTRY %s IS NOT AVAILABLE IN THIS BUILD \n", name);
  return 0;
}
