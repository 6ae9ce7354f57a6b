// The oct-tree bins over a definition's nodes, each node padded by its mean edge length, and the
// bin settings they are built with.
#include "gridlib/dgeom/dgeom_lines.hpp"
#include "gridlib/ug3/ug3_grid.hpp"

namespace {

struct BinSettings {
  int nnpb = 100;       // requested limit of nodes per bin
  double bindfm = 1.0;  // factor on a node's spacing giving its bin tolerance
};
BinSettings bins;

}  // namespace

void dgeom_set_otb_params(int nnpb, double bindfm) {
  bins.nnpb = nnpb;
  bins.bindfm = bindfm;
}

void dgeom_get_otb_params(int* nnpb, double* bindfm) {
  *nnpb = bins.nnpb;
  *bindfm = bins.bindfm;
}

void dgeom_set_otb_reset() { bins = BinSettings{}; }

int dgeom_set_otb(int idef) {
  int itype = 0, nbface = 0, nnode = 0;
  int *inibf = nullptr, *idibf = nullptr;
  double *uv = nullptr, *xyz = nullptr;
  int err = dgeom_def_get(idef, &itype, &nbface, &nnode, &inibf, &idibf, &uv, &xyz);
  if (err > 0) return err;
  OTB_Struct* held = nullptr;
  err = dgeom_def_get_otb_i(idef, &held);
  if (err > 0) return err;
  if (err == 0) {
    DGEOM_Def_Struct* d = dgeoml::record(idef, &err);
    otb_free(held);
    d->otb = nullptr;
    d->motb = 0;
  }
  int count = 0;
  int* work = static_cast<int*>(ug_malloc(&count, sizeof(int) * (std::size_t(nnode) + 1)));
  double* df = static_cast<double*>(ug_malloc(&count, sizeof(double) * (std::size_t(nnode) + 1)));
  if (count > 0) {
    ug_free(work);
    ug_free(df);
    return dgeoml::no_memory(101808);
  }
  ug3_df(nbface, nnode, 0, nullptr, inibf, nullptr, 1.0, 1.0, 0.0, work, xyz, df);
  ug_free(work);
  OTB_Struct* otb = nullptr;
  err = otb_create(0, nnode, bins.nnpb, df, xyz, &otb, bins.bindfm);
  ug_free(df);
  if (err > 0) return err;
  err = dgeom_def_set_otb_struct(idef, otb);
  return err > 0 ? err : 0;
}
