// The set-up of a generation: flags, spacing, surface topology, intersecting surfaces, BL nodes and
// faces with their maps, first directions, processing order, discontinuity and smoothing levels,
// layer counts and the stored first layer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::dpar;
using vrent3l::ipar;
using vrent3l::state;

// Prepares the records for layer growth, from the surface mesh to the stored first layer.
// vrent3_inl runs the steps and passes results on through the mesh, work and BL records; the
// smaller functions copy node data into BL numbering, number faces within each intersecting
// surface and read periodic pairs. Data dependencies fix the order: adjacency comes before the
// intersecting surfaces, and the BL node and face counts come before the second allocation. A
// nonzero code from a checked step ends the set-up.
void vrent3_blinl(int ngen, int nnodeb, int* iblstat, const int* iblnbinb, int* inbiblnb, const double* delb,
                  double* delbl, const double* dsb, double* dsbl, double* ds0bl, double* dbl, const double* x,
                  double* xbl, double* xbl_p2) {
  for (int i = 1; i <= nnodeb; ++i) {
    const int b = iblnbinb[i];
    if (b <= 0) continue;
    // BL numbers up to ngen are the generating nodes: with ngen 5, nodes 1 to 5 start at 1 and
    // node 6 starts at 0.
    iblstat[b] = b <= ngen ? 1 : 0;
    inbiblnb[b] = i;
    delbl[b] = delb[i];
    dsbl[b] = ds0bl[b] = dsb[i];
    dbl[b] = 0;
    for (int c = 0; c < 3; ++c) {
      // The old position must be saved before the next line overwrites it; a null xbl_p2 skips the
      // copy.
      if (xbl_p2) xbl_p2[3 * b + c] = xbl[3 * b + c];
      xbl[3 * b + c] = x[3 * i + c];
    }
  }
}

void vrent3_blisinl(int nbface, int niblis, int nnodeb, int* jbfis, int* jbnis, const int* iblisibf,
                    const int* inibf) {
  // Without intersecting surfaces both arrays keep their previous contents.
  if (niblis <= 0) return;
  for (int i = 0; i <= nnodeb; ++i) jbnis[i] = 0;
  for (int s = 1; s <= niblis; ++s) {
    int n = 0;
    for (int f = 1; f <= nbface; ++f) {
      if (iblisibf[f] != s) continue;
      // Numbering restarts for each surface: with faces 4 and 9 on surface 1 and face 6 on surface
      // 2, jbfis gets 1, 2 and 1. A node keeps the number from the last surface that touches it.
      jbfis[f] = ++n;
      for (int k = 0; k < 3; ++k) jbnis[inibf[3 * f + k]] = n;
    }
  }
}

int vrent3_set_ps(int* nps, int** ps_ids, int** ps_nodes, UG_Param_Struct* record) {
  *nps = 0;
  *ps_ids = nullptr;
  *ps_nodes = nullptr;
  int nid = 0, nnode = 0;
  int *ids = nullptr, *nodes = nullptr;
  // Having no periodic IDs is valid and returns 0 with no pairs; once IDs are given, missing node
  // pairs are an error.
  if (ug_get_int_param_vector("PS_IDs", &nid, &ids, record) <= 0 || nid <= 0 || !ids) return 0;
  *nps = nid / 2;
  *ps_ids = ids;
  if (ug_get_int_param_vector("PS_Nodes", &nnode, &nodes, record) <= 0 || nnode <= 0 || !nodes)
    return vrent3l::fail(2706, "no periodic surface node pairs input");
  *ps_nodes = nodes;
  // Six IDs make 3 pairs and so require exactly 6 node entries.
  if (nnode != 2 * *nps)
    return vrent3l::fail(2707, "number of periodic surface node pairs must equal twice that for the number of pairs");
  return 0;
}

namespace {

// The length scale of every node of a triangulation: the shortest edge at the node, smoothed.
void length_scale(int mmsg, int nface, int nnode, const int* inibf, const double* x, int iterations, double lim,
                  double tol, double* df, int* count, double* work) {
  ug3_dfmin(nface, nnode, inibf, x, df, 1.0);
  // With 0 iterations the unsmoothed shortest edge lengths remain.
  if (iterations > 0) ug3_bsmth(mmsg, nface, nnode, iterations, inibf, count, lim, tol, df, work);
}

}  // namespace

int vrent3_inl() {
  // 1. parameters
  const int mmsg = ipar("mmsg"), mnbllim = ipar("mnbllim"), mw_bl = ipar("mw_bl");
  const int nbl = ipar("nbl"), nbldd = ipar("nbldd"), nblidsmthl = ipar("nblidsmthl"), nblsmthl = ipar("nblsmthl");
  const int ndfsmth = ipar("ndfsmth"), p_order = std::clamp(ipar("p_order"), 1, 2);
  const double angbldd = dpar("angbldd"), angbldd2 = dpar("angbldd2"), angblisimx = dpar("angblisimx");
  const double cblmnrmin = dpar("cblmnrmin"), cblsmax = dpar("cblsmax"), cdsnbl = dpar("cdsnbl");
  const double dfsmthlim = dpar("dfsmthlim"), dfsmthtol = dpar("dfsmthtol");
  double tol = 0;
  ug_round_off_error(&tol);
  // An exponent below 1 loosens the tolerance: a round-off of 1e-16 with csmin 0.8 gives about
  // 1.6e-13.
  tol = std::pow(tol, dpar("csmin"));

  VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  if (!m || !m->inibf || !m->x) return vrent3l::fail(2705, "mesh data structure is not allocated");
  // The second mesh may be absent; the flag step then gets a mesh count of 1 and null flags.
  VRENT3_Mesh_Struct* m2 = vrent3_get_mesh_struct(2);
  const int nbface = m->nbface, nnodeb = m->nnodeb;

  // 2. progress
  if (mmsg == 1) vrent3_message(1, nbface, nnodeb);
  if (mmsg == 2) ugl::message("BL Setup           : B-Nodes, B-Faces  =%10i%10i", nnodeb, nbface);

  // 3. first part of the work record
  int err = vrent3_malloc1_bl_work_data();
  if (err) return err;
  VRENT3_BL_Work_Struct* w = state().blw;

  // 4. flags
  err = vrent3_set_ibcibf(nbface, m2 ? 2 : 1, m->idibf, m->ibcibf, m2 ? m2->ibcibf : nullptr);
  if (err) return err;

  // 5, 6. length scale, spacing and thickness
  length_scale(mmsg, nbface, nnodeb, m->inibf, m->x, ndfsmth, dfsmthlim, dfsmthtol, w->dfb, w->ibnwk, w->dfwk);
  err = vrent3_set_ds(nbface, nnodeb, m->ibcibf, m->idibf, m->inibf, m->delb, w->dfb, m->dsb);
  if (err) return err;

  // 7. surface topology
  int nlist = 0;
  // The node-to-face lists built here feed the neighbour search, whose ibfibf in turn feeds the
  // object numbering and the boundary check.
  err = ug3_ibfin(nbface, &w->nibfin, nnodeb, &nlist, m->inibf, &w->ibfin, w->jbfin);
  if (err) return err;
  err = ug3_ibfibf(0, mmsg, 0, 1, nbface, m->ibcibf, w->ibfin, m->inibf, nullptr, nullptr, w->jbfin, w->jbfis,
                   w->ibfwk, w->ibfibf, nullptr, m->x);
  if (err) return err;
  int nobj = 0;
  err = ug3_iboibf(mmsg, nbface, &nobj, w->ibfibf, w->ibfwk, w->jbfis);
  if (err) return err;
  err = ug3_chkbc(0, nbface, nobj, m->ibcibf, w->ibfibf, w->jbfis, nullptr);
  if (err) return err;

  // 8. per-ID smoothing (the spacing step may have switched it on), then the plain length scale again
  ug3_idsmth(ipar("mblidsmth"), nbface, nblidsmthl, nnodeb, m->ibcibf, w->ibfibf,
             w->ibfin, m->idibf, m->inibf, w->ibnwk, w->jbfin, m->delb, m->dsb);
  // Replaces the smoothed values that the spacing step used.
  ug3_dfmin(nbface, nnodeb, m->inibf, m->x, w->dfb, 1.0);

  // 9. surface IDs
  {
    // Face IDs 7, 3, 7 give nidl 2 and the list 3, 7 stored from index 1, which vrent3_idminb
    // later searches for its indices.
    std::vector<int> ids(m->idibf + 1, m->idibf + 1 + nbface);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    int ecount = 0;
    w->nidl = int(ids.size());
    w->idl = static_cast<int*>(ug_malloc(&ecount, sizeof(int) * (ids.size() + 1)));
    if (ecount || !w->idl) return vrent3l::no_memory(102708);
    w->idl[0] = 0;
    std::copy(ids.begin(), ids.end(), w->idl + 1);
  }
  UG_Param_Struct* record = vrent3_get_param_struct();
  // The ID lists are applied before the intersecting surfaces and BL nodes are derived from
  // ibcibf.
  err = vrent3_set_BL_IDs(nbface, w->nidl, m->ibcibf, m->idibf, w->idl, record);
  if (!err) err = vrent3_set_Int_IDs(nbface, w->nidl, m->ibcibf, m->idibf, w->idl, record);
  if (err) return err;

  // 10. periodic pairs
  int nps = 0;
  int *ps_ids = nullptr, *ps_nodes = nullptr;
  err = vrent3_set_ps(&nps, &ps_ids, &ps_nodes, record);
  if (err) return err;

  // 11. intersecting surfaces
  ug3_iblisibf(1, nbface, &w->niblis, m->ibcibf, w->ibfibf, m->idibf, w->ibfwk, w->iblisibf);
  err = vrent3_def_geom(nbface, w->niblis, nnodeb, m->ibcibf, w->iblisibf, m->inibf, tol, m->x);
  if (err) return err;
  vrent3_blisinl(nbface, w->niblis, nnodeb, w->jbfis, w->jbnis, w->iblisibf, m->inibf);

  // 12. BL nodes
  int nblnb = 0, ngen = 0;
  vrent3_iblnbinb(nbface, &nblnb, &ngen, nnodeb, m->ibcibf, w->iblnbinb, m->inibf);
  vrent3_iblisinb(1, nbface, w->niblis, nnodeb, w->ibfibf, w->iblisibf, w->idefbn, w->mprojbn, w->iblnbinb,
                  m->inibf);

  // 13. BL faces and the records sized by them
  int nblf = 0;
  // With nblf 0 this call only counts, so the null arrays are not touched; the same function fills
  // them once they are allocated.
  vrent3_iblnbiblf(nbface, &nblf, nnodeb, m->ibcibf, nullptr, nullptr, nullptr, w->iblnbinb, nullptr, m->inibf);
  err = vrent3_malloc_bl_data(nblf, nblnb, p_order);
  if (!err) err = vrent3_malloc2_bl_work_data();
  if (err) return err;
  VRENT3_BL_Struct* bl = state().bl;
  vrent3_iblnbiblf(nbface, &nblf, nnodeb, m->ibcibf, w->ibfiblf, w->iblfiblnb, w->ibnwk, w->iblnbinb, w->iniblf,
                   m->inibf);

  // 14. per-node data
  vrent3_blinl(ngen, nnodeb, bl->iblstat, w->iblnbinb, bl->inbiblnb, m->delb, w->delbl, m->dsb, w->dsbl, w->ds0bl,
               w->dbl, m->x, bl->xbl, bl->xbl_p2);

  // 15. BL-face maps
  vrent3_iblfiblf(nbface, nblf, w->ibfiblf, w->ibfibf, w->ibfwk, w->iblfiblf);
  // Must follow vrent3_iblnbiblf: it replaces the arbitrary start face of a node on an open edge
  // by a face that has that edge.
  vrent3_iblfiblnb(nblf, w->iblfiblf, w->iblfiblnb, w->iniblf);
  vrent3_ibfiblnb(nblnb, nbface, w->ibfiblnb, w->iblisibf, w->iblnbinb, m->inibf);

  // 16. length scale of the BL nodes
  length_scale(mmsg, nblf, nblnb, w->iniblf, bl->xbl, ndfsmth, dfsmthlim, dfsmthtol, w->df0bl, w->iblwk2, w->blwk);
  // The current length scale starts equal to the initial one, which stays in df0bl for the layer
  // limit.
  std::copy(w->df0bl, w->df0bl + nblnb + 1, w->dfbl);

  // 17. normals and first directions
  for (int i = 0; i < 3 * (nbface + 1); ++i) w->inibf0[i] = m->inibf[i];
  err = vrent3_blv(0, nbface, nblf, w->niblis, nblnb, w->iblfiblf, w->iblfiblnb, bl->iblstat, w->jbfis, w->iblisibf,
                   w->idefbn, w->mprojbn, w->iblnbinb, w->iniblf, bl->inbiblnb, w->inibf0, w->bfvbl, w->bfv, w->bvbl,
                   bl->xbl);
  if (err) return err;

  // 18. processing order
  vrent3_blorder(nblf, nblnb, bl->iblord, w->iniblf, w->iblmap2, w->bvbl, bl->xbl, w->blwk);
  err = vrent3_blorder_ps(nbface, nblnb, nnodeb, nps, w->iblnbinb, bl->iblord, ps_ids, m->ibcibf, m->idibf,
                          w->ibfibf, bl->inbiblnb, m->inibf, ps_nodes, w->iblmap2);
  if (err) return err;

  // 19. discontinuity markers
  vrent3_blsd(nbldd, nblf, nblnb, w->iblfiblf, w->iblfiblnb, bl->iblstat, angbldd, angbldd2, tol, w->iniblf, w->iblsd,
              w->bvbl, bl->xbl);

  // 20. surface-ID indices and smoothing levels
  vrent3_idminb(nbface, w->nidl, nnodeb, m->ibcibf, m->idibf, w->idl, w->ibnwk2, m->inibf);
  // ibnwk2 carries the per-node index over from the call above.
  vrent3_idmiblnb(nblnb, w->idmiblnb, w->ibnwk2, bl->inbiblnb);
  vrent3_isliblnb(nblf, nblnb, nblsmthl, &w->nslbl, w->iblfiblf, w->iblfiblnb, w->iniblf, w->isliblnb, w->iblsd);

  // 21. layer counts
  err = vrent3_nblidm(nbl, &w->nblmin, w->nidl, w->idl, &w->nblid);
  if (!err)
    err = vrent3_nblidm_lim(mnbllim, nbl, nblnb, w->nidl, w->idmiblnb, w->nblid, w->delbl, w->df0bl, w->ds0bl,
                            cblmnrmin, cblsmax, cdsnbl);
  if (err) return err;

  // 22. the first layer
  if (mw_bl == 1) {
    ug_close_data("BL_xbl_Data+");
    // Entry 0 is unused, so the data starts at xbl + 3.
    err = ug_save_double_data("BL_xbl_Data+", 3, nblnb, std::max(nblnb, 1), bl->xbl + 3);
    if (err) return err;
  } else if (bl->xbl_all) {
    // In memory, the first layer is copied with entry 0 included, so BL numbers index it directly.
    std::copy(bl->xbl, bl->xbl + 3 * (nblnb + 1), bl->xbl_all);
  }

  // 23. included angles of the intersecting surfaces
  vrent3_chkblis(mmsg, nbface, bl->iblstat, w->iblnbinb, m->ibcibf, w->ibfibf, angblisimx, m->inibf, m->x);

  // 24. copies of the initial surface
  for (int i = 0; i < 3 * (nbface + 1); ++i) w->inibf0[i] = m->inibf[i];
  std::copy(m->x, m->x + 3 * (nnodeb + 1), w->xbn0);

  // 25. sub-levels
  w->iblsl[0] = 0;
  w->iblsl[1] = 1;

  // 26.
  if (mmsg == 1) vrent3_message(900, 0, 0);
  vrent3_message(-998, 0, 0);
  return 0;
}
