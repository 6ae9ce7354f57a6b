// The library's cross-rules on its parameter record; run once per configured record.
#include <algorithm>
#include <cstring>

#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::dpar;
using vrent3l::ipar;

// Rewrites the parameter record so that entries which depend on each other agree, then passes
// spacing values to the bl1 routines and settles the case name. Without a record it does nothing.
// The layer counts grow by one on each run, so a second run on the same record would shift them
// again.
void vrent3_check_param() {
  UG_Param_Struct* r = vrent3_get_param_struct();
  if (!r) return;
  ug_check_param(r);

  if (ipar("p_order") == 2) {
    vrent3_set_int_param("mw_merged", 0);
  } else if (ipar("mw_merged") == 1) {
    char name[UG_PARAM_TEXT_SIZE] = "";
    char suffix[UG_PATH_SIZE] = "";
    vrent3_get_char_param("Output_Grid_File_Name", name);
    ug_file_info(name, suffix, nullptr, nullptr);
    int read_mesh = 0, read_sol = 0, write_mesh = 0, write_sol = 0;
    ug3_check_read_write_mesh_sol(&read_mesh, &read_sol, &write_mesh, &write_sol);
    // Merging survives for a .ugrid name in any case, but for .mesh and .meshb only when mesh
    // writing is on; other suffixes turn it off.
    const bool keep = std::strcmp(suffix, ".ugrid") == 0 ||
                      (write_mesh && (std::strcmp(suffix, ".mesh") == 0 || std::strcmp(suffix, ".meshb") == 0));
    if (!keep) vrent3_set_int_param("mw_merged", 0);
  }

  // Both values are read before either is stored, so a reversed pair is swapped: 20 and 10 become
  // 10 and 20.
  const double angbldd = dpar("angbldd"), angbldd2 = dpar("angbldd2");
  vrent3_set_double_param("angbldd", std::min(angbldd, angbldd2));
  vrent3_set_double_param("angbldd2", std::max(angbldd, angbldd2));
  vrent3_set_double_param("angblqfmax", std::min(dpar("angblqfmax"), dpar("angblqfmax2")));
  // The smaller limit also caps angblqmax: with 150, 140 and angblqmax 160, both stored values
  // become 140.
  const double d = std::min(dpar("angblqmaxd"), dpar("angblqmaxd2"));
  vrent3_set_double_param("angblqmax", std::min(dpar("angblqmax"), d));
  vrent3_set_double_param("angblqmaxd", d);

  const double cblmnr = dpar("cblmnr");
  vrent3_set_double_param("cblnrchkbf", std::min(dpar("cblnrchkbf"), cblmnr));
  vrent3_set_double_param("cblmnrmin", std::min(dpar("cblmnrmin"), cblmnr));

  const int nbl = ipar("nbl");
  // nbld always ends at least one above the new nbl. With nbl 10 and nbld 5, nbld becomes max(5,
  // 11) + 1 = 12 and nbl becomes 11.
  vrent3_set_int_param("nbld", std::max(ipar("nbld"), nbl + 1) + 1);
  vrent3_set_int_param("nbl", nbl + 1);

  const double cdfrblm = dpar("cdfrblm");
  bl1_set_ds_param(ipar("iblri"), 1.0, dpar("dcdfrbl"), cdfrblm, dpar("cdfrbl"), cdfrblm);

  ug_set_byte_order(ug_get_byte_order());

  char case_name[UG_PATH_SIZE] = "";
  ug_case_name(case_name);
  if (case_name[0] == '\0' || std::strcmp(case_name, "DEBUG") == 0) ug_set_case_name("VRENT3");
}
