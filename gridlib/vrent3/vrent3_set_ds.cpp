// Initial normal spacing and BL thickness at every boundary node.
#include <algorithm>
#include <cmath>

#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::dpar;
using vrent3l::generating;
using vrent3l::ipar;

namespace {

// Sets value at every node of every generating face of surface ID id.
void set_on_id(int nbface, const int* ibcibf, const int* idibf, const int* inibf, int id, double value,
               double* array) {
  for (int f = 1; f <= nbface; ++f)
    if (generating(ibcibf[f]) && idibf[f] == id)
      for (int k = 0; k < 3; ++k) array[inibf[3 * f + k]] = value;
}

// The per-ID values of one vector when BC_IDs matches it entry by entry; true when any was set.
bool per_id(const char* name, int nbface, const int* ibcibf, const int* idibf, const int* inibf, double* array) {
  int nid = 0, nval = 0;
  int* ids = nullptr;
  double* values = nullptr;
  if (vrent3_get_int_param_vector("BC_IDs", &nid, &ids) <= 0 || vrent3_get_double_param_vector(name, &nval, &values) <= 0)
    return false;
  // Values pair with IDs by position, so vectors of different length are ignored as a whole.
  if (nid <= 0 || nid != nval || !ids || !values) return false;
  bool any = false;
  for (int j = 0; j < nid; ++j)
    if (values[j] > 0) {
      // A node shared by faces of two listed IDs keeps the value of the later entry: with 0.1 for
      // ID 3 and then 0.2 for ID 5, it ends at 0.2.
      set_on_id(nbface, ibcibf, idibf, inibf, ids[j], values[j], array);
      any = true;
    }
  return any;
}

}  // namespace

int vrent3_set_ds(int nbface, int nnodeb, const int* ibcibf, const int* idibf, const int* inibf, double* delb,
                  const double* dfb, double* dsb) {
  double deldef = dpar("deldef");
  const double dsdef = dpar("dsdef");
  if (deldef > 0 && dsdef != 0) {
    double delmax = deldef;
    // The limit is computed whenever both defaults allow it, but replaces deldef only if mbldelmax
    // is set.
    vrent3_bldelmax(dpar("cblmnr"), dpar("cblsmax"), deldef, dsdef, nbface, ipar("nbl"), ibcibf, inibf, &delmax, dfb);
    if (ipar("mbldelmax")) deldef = delmax;
  }
  // One positive spacing anywhere in dsb counts as input from the caller, and then neither default
  // is written. The per-ID values still override afterwards.
  double dsb_max = 0;
  for (int i = 1; i <= nnodeb; ++i) dsb_max = std::max(dsb_max, dsb[i]);
  if (dsb_max <= 0)
    for (int f = 1; f <= nbface; ++f)
      if (generating(ibcibf[f]))
        for (int k = 0; k < 3; ++k) {
          delb[inibf[3 * f + k]] = deldef;
          dsb[inibf[3 * f + k]] = dsdef;
        }
  const bool del_set = per_id("BL_DEL", nbface, ibcibf, idibf, inibf, delb);
  const bool ds_set = per_id("BL_DS", nbface, ibcibf, idibf, inibf, dsb);
  if (del_set || ds_set) vrent3_set_int_param("mblidsmth", 1);
  double tol = 0;
  ug_round_off_error(&tol);
  // The power csmin loosens the round-off limit: a round-off of 1e-16 with csmin = 0.5 gives 1e-8,
  // so a face whose smallest dfb is 1 needs a spacing of at least 1e-8.
  tol = std::pow(tol, dpar("csmin"));
  for (int f = 1; f <= nbface; ++f) {
    if (!generating(ibcibf[f])) continue;
    const int* n = inibf + 3 * f;
    const double dfmin = std::min({dfb[n[0]], dfb[n[1]], dfb[n[2]]});
    const double dsmin = std::min({dsb[n[0]], dsb[n[1]], dsb[n[2]]});
    if (dfmin * tol > dsmin) return vrent3l::fail(2703, "initial normal spacing less than tolerance");
  }
  // Reached only when all faces pass; after a failure the arrays keep their unclamped values.
  for (int i = 1; i <= nnodeb; ++i) {
    dsb[i] = std::min(dsb[i], dfb[i]);
    delb[i] = std::max(delb[i], 0.0);
  }
  return 0;
}
