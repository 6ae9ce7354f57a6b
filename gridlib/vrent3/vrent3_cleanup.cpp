// Release of everything the library holds; safe at any point and more than once.
#include "gridlib/vrent3/vrent3_lines.hpp"

void vrent3_cleanup() {
  dgeom_def_free_all();
  vrent3_free_param_struct();
  vrent3_free_mesh_data(1, 2);
  vrent3_p2_free_mesh_comp_data(1);
  vrent3_free_bl_data();
  vrent3_free_bl_work_data();
  vrent3_free_blm_work_data();
  vrent3_close_blm_data();
  vrent3_free_xb_p2();
  vrent3_check_bl_cleanup();
  vrent3_move_mesh_cleanup();
  vrent3_message(-999, 0, 0);
}
