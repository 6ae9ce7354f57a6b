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

// The next block of the layers' coordinates into xbl (capacity n items): 0, -1 when the data set
// is exhausted, or the read error.
inline int merge_next_block(double* xbl, int n) {
  int k = 0;
  if (int err = ug_get_double_data(xbl_data, 3, &k, nullptr)) return err;
  if (k > n) return fail(400, "error reading data from tmp file");
  return ug_get_double_data(xbl_data, 3, &k, xbl + 3);
}

// One pass over the layers in the order the element building created their nodes: for every new
// node store(final number, column, position), end_of_layer() after each layer. Positions from
// xbl_all (top serves as its index) or, with mw_bl 1, from the saved layers read into xbl.
template <class Store, class End>
int merge_layers(VRENT3_BL_Struct* bl, int nblnb, int nnew, int mw_bl, const int* inewbl, int* top, Store store,
                 End end_of_layer) {
  const int* iblstat = bl->iblstat;
  const int* iblord = bl->iblord;
  double* xbl = bl->xbl;
  int counted = 0, index = nblnb, bln = nblnb;
  if (mw_bl == 1) {
    ug_close_dataf(xbl_data);
    if (int err = merge_next_block(xbl, nblnb); err > 0) return err;  // the feet
  }
  for (int L = 1; counted < nnew; ++L) {
    if (mw_bl == 0) {
      for (int n = 1; n <= nblnb; ++n)
        if (iblstat[n] > L) top[n] = ++index;
    } else {
      const int err = merge_next_block(xbl, nblnb);
      if (err > 0) return err;
      if (err < 0) return fail(400, "error reading data from tmp file");
    }
    int in_layer = 0;
    for (int k = 1; k <= nblnb; ++k) {
      const int n = iblord[k];
      if (iblstat[n] <= L) continue;
      ++counted;
      ++in_layer;
      const double* p = mw_bl == 0 ? bl->xbl_all + 3 * std::size_t(top[n]) : xbl + 3 * n;
      store(inewbl[++bln], n, p);
    }
    if (in_layer == 0) return fail(2713, "number of BL nodes differs from the column heights");
    if (int err = end_of_layer()) return err;
  }
  return 0;
}

int merge_setup(VRENT3_Mesh_Struct* m, VRENT3_BL_Struct* bl, int mblelc, int mmsg, VRENT3_BLM_Dims* dims, int* nblnb,
                int* nblf);
void merge_report(const VRENT3_Mesh_Struct* m, int mmsg);
int merge_volbase(const VRENT3_Mesh_Struct* m);

}  // namespace vrent3l
