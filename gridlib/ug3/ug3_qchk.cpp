// The grid quality check: its ten parameters, the driver that reads them from the suite's parameter
// record and runs the element reports (and on request the neighbour volume-ratio report), and the
// entry that runs the four element reports with limits given directly.
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug3/ug3_quality.hpp"

namespace {

// One row of the parameter table. The three numbers are doubles for both kinds; rows with is_int
// set are cast with int(), which drops a fraction, so they need whole numbers.
struct QchkParam {
  const char* name;
  bool is_int;
  double default_value, minimum, maximum;
  const char* description;
  const char* info;
};

// The three text and number groups are handed to the parameter record in this order. The default
// values are repeated as starting values of the locals in ug3_qchk, so a default changed here has
// to be changed there as well.
const QchkParam qchk_params[] = {
    {"mqchk", true, 1, 0, 2, "Element quality measure information flag.",
     "If mqchk = 0 then do not generate element quality measure information. ; If mqchk = 1 then generate element "
     "quality measure information. ; If mqchk = 2 then generate element quality measure information including "
     "element to element neighbor measures.    "},
    {"m_volrchk", true, 1, 0, 2, "Volume ratio check flag.",
     "If m_volrchk = 0 then do not check volume ratio between elements. ; If m_volrchk = 1 then check volume "
     "ratio between elements using face map data structure. ; If m_volrchk = 2 then check volume ratio between "
     "elements using element neighbor map data structure (only checks tet-elements).    "},
    {"ang_qmax", false, 160.0, 0.0, 180.0, "Dihedral angle check quality limit.",
     "Typical maximum angle for good quaility elements.    "},
    {"ang_qmax2", false, 179.9, 0.0, 180.0, "Dihedral angle check usable limit.",
     "Typical maximum angle for a usable volume mesh.    "},
    {"qvlr_qmin", false, 0.1, 0.0, 1.0, "Quality function Q check quality limit.",
     "Typical minimum quality function q for good quaility elements.    "},
    {"qvlr_qmin2", false, 0.01, 0.0, 1.0, "Quality function Q check usable limit.",
     "Typical minimum quality function q for a usable volume mesh.    "},
    {"volr_qmin", false, 0.1, 0.0, 1.0, "Volume ratio check quality limit.",
     "Typical minimum volume ratio for good quaility elements.    "},
    {"volr_qmin2", false, 0.01, 0.0, 1.0, "Volume ratio check quality limit.",
     "Typical minimum volume ratio for a usable volume mesh.    "},
    {"dx_tol", false, 1e-12, 0.0, 1.0, "Relative tolerance for element edge-length checking.",
     "Relative tolerance used to determine if element edge-length is too small.    "},
    {"vol_tol", false, 1e-12, 0.0, 1.0, "Relative tolerance for element volume checking.",
     "Relative tolerance used to determine if element volume is usable.    "},
};

constexpr int qchk_rank = 4;

}  // namespace

// Has the form of a callback, which ug3_qchk registers with the suite. It adds the rows one by one
// and stops at the first nonzero code, which it returns; rows added before that stay in the record
// and ug_set_param_def is not reached.
int ug3_qchk_initialize_param(UG_Param_Struct* record) {
  for (const QchkParam& p : qchk_params) {
    const int err = p.is_int ? ug_set_int_param_struct(p.name, "", p.description, p.info, qchk_rank, 0,
                                                       int(p.default_value), int(p.minimum), int(p.maximum), record)
                             : ug_set_double_param_struct(p.name, "", p.description, p.info, qchk_rank, 0,
                                                          p.default_value, p.minimum, p.maximum, record);
    if (err) return err;
  }
  ug_set_param_def(record);
  return 0;
}

// Runs the reports in a fixed order: angles, edge lengths, volumes, quality. They share one mode
// and one set of mark arrays, where each kind of check has its own bit, so an element marked for
// angle and for volume holds 1 + 8 = 9. The argument k goes to the quality report alone. With mode
// 1 for several grids and then mode 2, one summary covers them together; mode 3 does both at once.
void ug3_qchk_i(int mmsg, int k, int nelem, int nelemc5, int nelemc6, int nelemc8, int mode, double ang_qmax,
                double ang_qmax2, double dx_tol, double qvlr_qmin, double qvlr_qmin2, double vol_tol,
                const int* iniel, const int* inielc5, const int* inielc6, const int* inielc8, int* ierriel,
                int* ierrielc5, int* ierrielc6, int* ierrielc8, const double* x) {
  ug3_write_angchk(mmsg, nelem, nelemc5, nelemc6, nelemc8, mode, ang_qmax, ang_qmax2, iniel, inielc5, inielc6,
                   inielc8, ierriel, ierrielc5, ierrielc6, ierrielc8, x);
  ug3_write_dxchk(mmsg, nelem, nelemc5, nelemc6, nelemc8, mode, dx_tol, iniel, inielc5, inielc6, inielc8, ierriel,
                  ierrielc5, ierrielc6, ierrielc8, x);
  ug3_write_volchk(mmsg, nelem, nelemc5, nelemc6, nelemc8, mode, vol_tol, iniel, inielc5, inielc6, inielc8, ierriel,
                   ierrielc5, ierrielc6, ierrielc8, x);
  ug3_write_qvlrchk(mmsg, k, nelem, nelemc5, nelemc6, nelemc8, qvlr_qmin, qvlr_qmin2, mode, iniel, inielc5, inielc6,
                    inielc8, ierriel, ierrielc5, ierrielc6, ierrielc8, x);
}

// The return value is 0 on each path, also when the record can't be built or a map or volume list
// fails, so a caller can't learn from it whether a report was written. With mmsg below 1 or no
// elements, nothing is registered or read.
int ug3_qchk(int argc, char* const argv[], int mmsg, int nbface, int nquad, int nelem, int nelemc5, int nelemc6,
             int nelemc8, int nnode, int split_hex, const int* ibcibf, const int* inibf, const int* iniq,
             const int* iniel, const int* inielc5, const int* inielc6, const int* inielc8, const void* unused1,
             const void* unused2, const double* x) {
  if (mmsg < 1 || nelem + nelemc5 + nelemc6 + nelemc8 <= 0) return 0;
  // the limits have no other source than this record: its initializer joins the suite's (once)
  ug_set_prog_param_function2(ug3_qchk_initialize_param);
  UG_Param_Struct* record = nullptr;
  if (ug_set_prog_param(argv, argc, 0, 1, 0, &record) > 0 || !record) return 0;
  // These starting values equal the defaults in qchk_params.
  int mqchk = 1, m_volrchk = 1;
  double ang_qmax = 160.0, ang_qmax2 = 179.9, dx_tol = 1e-12, qvlr_qmin = 0.1, qvlr_qmin2 = 0.01, vol_tol = 1e-12,
         volr_qmin = 0.1, volr_qmin2 = 0.01;
  ug_get_int_param("mqchk", &mqchk, record);
  ug_get_int_param("m_volrchk", &m_volrchk, record);
  ug_get_double_param("ang_qmax", &ang_qmax, record);
  ug_get_double_param("ang_qmax2", &ang_qmax2, record);
  ug_get_double_param("dx_tol", &dx_tol, record);
  ug_get_double_param("qvlr_qmin", &qvlr_qmin, record);
  ug_get_double_param("qvlr_qmin2", &qvlr_qmin2, record);
  ug_get_double_param("vol_tol", &vol_tol, record);
  ug_get_double_param("volr_qmin", &volr_qmin, record);
  ug_get_double_param("volr_qmin2", &volr_qmin2, record);
  // The values are local copies by now, so the record can go before the mqchk test and both ways
  // out have released it.
  ug_free_param(record);
  if (mqchk == 0) return 0;

  // Mode 3 gathers and prints in this one call. The null mark arrays mean that the results are
  // only reported, not stored per element.
  ug3_qchk_i(mmsg, 1, nelem, nelemc5, nelemc6, nelemc8, 3, ang_qmax, ang_qmax2, dx_tol, qvlr_qmin, qvlr_qmin2,
             vol_tol, iniel, inielc5, inielc6, inielc8, nullptr, nullptr, nullptr, nullptr, x);
  // The volume-ratio part needs mqchk = 2. With m_volrchk = 0 neither branch below runs, even
  // then.
  if (mqchk != 2) return 0;
  double* vol = nullptr;
  if (m_volrchk == 1) {
    int ntface = 0, nqface = 0;
    int *tface_map = nullptr, *qface_map = nullptr;
    // The volumes are computed only once the map exists, and the report needs both. Face sides and
    // volumes number the elements alike, tetrahedra first and then pyramids, prisms and hexahedra:
    // with 100 tetrahedra, pyramid 3 is side 103 and its volume is entry 103. A change to one
    // numbering must be made in the other.
    if (ug3_face_map(nbface, nquad, nelem, nelemc5, nelemc6, nelemc8, split_hex, &ntface, &nqface, ibcibf, inibf,
                     iniq, iniel, inielc5, inielc6, inielc8, unused1, unused2, &tface_map, &qface_map) == 0 &&
        ug3_volm(nelem, nelemc5, nelemc6, nelemc8, iniel, inielc5, inielc6, inielc8, &vol, x) == 0)
      ug3_write_volrchk(mmsg, nelem, nelemc5, nelemc6, ntface, nqface, volr_qmin, volr_qmin2, tface_map, qface_map,
                        nullptr, nullptr, nullptr, nullptr, vol);
    // Released outside the condition, so a map built before a later step failed is freed too.
    ug_free(tface_map);
    ug_free(qface_map);
  } else if (m_volrchk == 2) {
    // The neighbour map covers tetrahedra only, and the report gets just nelem, although the
    // volume list is still filled for all four kinds.
    int* ieliel = nullptr;
    if (ug3_ieliel2(nelem, nnode, iniel, &ieliel) == 0 &&
        ug3_volm(nelem, nelemc5, nelemc6, nelemc8, iniel, inielc5, inielc6, inielc8, &vol, x) == 0)
      ug3_write_volrchk2(mmsg, nelem, ieliel, nullptr, vol, volr_qmin, volr_qmin2);
    ug_free(ieliel);
  }
  ug_free(vol);
  return 0;
}
