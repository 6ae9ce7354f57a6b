// Names and steps shared by the merge's routines. Private to the folder.
#pragma once

#include "gridlib/vrent3/vrent3_lines.hpp"

namespace vrent3l {

// The named temporary data of the layer elements (tetrahedra, pyramids, prisms, hexahedra), their
// volume IDs, the outer mesh's inner coordinates and the layers' coordinates.
inline const char* const element_data[4] = {"BL_inielc4_Data+", "BL_inielc5_Data+", "BL_inielc6_Data+",
                                            "BL_inielc8_Data+"};
inline const char* const id_data[4] = {"BL_idielc4_Data+", "BL_idielc5_Data+", "BL_idielc6_Data+",
                                       "BL_idielc8_Data+"};
inline constexpr const char* x_data = "BLMERGE_x_Data+";
inline constexpr const char* xbl_data = "BL_xbl_Data+";
inline constexpr int element_width[4] = {4, 5, 6, 8};

// A face whose nodes on the wall move to the tops of the columns.
inline bool attached(int flag) { return flag == 4 || flag == 2 || flag == -2 || flag == 7; }

int merge_setup(VRENT3_Mesh_Struct* m, VRENT3_BL_Struct* bl, int mblelc, int mmsg, VRENT3_BLM_Dims* dims, int* nblnb,
                int* nblf);
void merge_report(const VRENT3_Mesh_Struct* m, int mmsg);
int merge_volbase(const VRENT3_Mesh_Struct* m);

}  // namespace vrent3l
