// Face flags from the surface-ID vectors, and the ID lists the flags imply.
#include <algorithm>
#include <cstdlib>

#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::generating;
using vrent3l::intersecting;

namespace {

bool listed(int id, int n, const int* ids) { return std::find(ids, ids + n, id) != ids + n; }

// A non-empty list already in the record wins and nothing is built. Otherwise the IDs with at
// least one face accepted by kind are stored.
int id_list(const char* name, int code, bool (*kind)(int), int nbface, int nidl, const int* ibcibf, const int* idibf,
            const int* idl, UG_Param_Struct* record) {
  int n = 0;
  int* values = nullptr;
  if (ug_get_int_param_vector(name, &n, &values, record) > 0 && n > 0) return 0;
  int err = 0;
  // The extra element keeps the request above zero bytes when nidl is zero or negative.
  auto* list = static_cast<int*>(ug_malloc(&err, sizeof(int) * (std::size_t(std::max(nidl, 0)) + 1)));
  if (err || !list) return vrent3l::no_memory(code);
  int count = 0;
  // The outer loop runs over idl, so the list keeps that order, and the break adds an entry once
  // however many faces match. For idl 4, 7, 9 with matching faces on 7 and 9, the list is 7, 9.
  for (int d = 1; d <= nidl; ++d)
    for (int f = 1; f <= nbface; ++f)
      if (idibf[f] == idl[d] && kind(ibcibf[f])) {
        list[count++] = idl[d];
        break;
      }
  if (count > 0) ug_set_int_param_vector(name, count, list, record);
  ug_free(list);
  return 0;
}

}  // namespace

// Later vectors override earlier ones. A face whose ID is in BL_IDs, in Int_IDs and in BC_IDs with
// flag 1 goes to -1, then 2, and ends at 1.
int vrent3_set_ibcibf(int nbface, int p_order, const int* idibf, int* ibcibf, int* ibcibf_p2) {
  int n = 0;
  int* ids = nullptr;
  if (vrent3_get_int_param_vector("BL_IDs", &n, &ids) > 0 && n > 0 && ids) {
    // An unlisted face loses its negative sign, -3 becoming 3, so BL_IDs replaces the previous
    // choice of generating faces instead of adding to it.
    for (int f = 1; f <= nbface; ++f) ibcibf[f] = listed(idibf[f], n, ids) ? -1 : std::abs(ibcibf[f]);
  }
  if (vrent3_get_int_param_vector("Int_IDs", &n, &ids) > 0 && n > 0 && ids) {
    for (int f = 1; f <= nbface; ++f)
      if (listed(idibf[f], n, ids)) ibcibf[f] = 2;
  }
  int nflag = 0;
  int* flags = nullptr;
  if (vrent3_get_int_param_vector("BC_IDs", &n, &ids) > 0 && n > 0 && ids &&
      vrent3_get_int_param_vector("Grid_BC_Flag", &nflag, &flags) > 0 && nflag == n && flags) {
    for (int i = 0; i < n; ++i)
      for (int f = 1; f <= nbface; ++f)
        if (idibf[f] == ids[i]) ibcibf[f] = flags[i];
  }
  bool any = false;
  for (int f = 1; f <= nbface && !any; ++f) any = ibcibf[f] < 0;
  if (!any) return vrent3l::fail(2704, "no boundary faces were found with a mesh BC set for BL generation");
  // Four consecutive faces share one entry, taken from the first of them: entry 1 reads face 1,
  // entry 2 reads face 5.
  if (p_order == 2 && ibcibf_p2)
    for (int i = 1; i <= nbface / 4; ++i) ibcibf_p2[i] = ibcibf[4 * i - 3];
  return 0;
}

int vrent3_set_BL_IDs(int nbface, int nidl, const int* ibcibf, const int* idibf, const int* idl,
                      UG_Param_Struct* record) {
  return id_list("BL_IDs", 102713, generating, nbface, nidl, ibcibf, idibf, idl, record);
}

int vrent3_set_Int_IDs(int nbface, int nidl, const int* ibcibf, const int* idibf, const int* idl,
                       UG_Param_Struct* record) {
  return id_list("Int_IDs", 102714, intersecting, nbface, nidl, ibcibf, idibf, idl, record);
}
