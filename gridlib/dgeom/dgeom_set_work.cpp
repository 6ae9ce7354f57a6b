// The work data of a definition: face neighbours, the faces around every node and the boundary
// edges with their owning faces, built from the definition's face grid.
#include "gridlib/dgeom/dgeom_lines.hpp"
#include "gridlib/ug2/ug2.hpp"
#include "gridlib/ug3/ug3.hpp"

// Builds in dependency order: faces around nodes, then neighbours from them, then boundary edges
// from the neighbours. Until the final store every failure frees the new arrays here.
int dgeom_set_work(int idef) {
  int itype = 0, nbface = 0, nnode = 0;
  int *inibf = nullptr, *idibf = nullptr;
  double *uv = nullptr, *xyz = nullptr;
  int err = dgeom_def_get(idef, &itype, &nbface, &nnode, &inibf, &idibf, &uv, &xyz);
  if (err > 0) return err;
  int nbedge = 0;
  int *ibfibe = nullptr, *ibfibf = nullptr, *ibfin = nullptr, *inibe = nullptr, *libfin = nullptr;
  dgeom_def_get_work_i(idef, &nbedge, &ibfibe, &ibfibf, &ibfin, &inibe, &libfin);
  // Work data held already are rebuilt in new arrays; the table releases the old ones on storing.
  ibfibe = ibfibf = ibfin = inibe = libfin = nullptr;

  int count = 0;
  // Flags per face are gathered only for itype 4, whose faces come from several definitions;
  // otherwise the null bc goes on to ug3_ibfibf.
  int* bc = itype == 4 ? static_cast<int*>(ug_malloc(&count, sizeof(int) * (std::size_t(nbface) + 1))) : nullptr;
  ibfibf = static_cast<int*>(ug_malloc(&count, sizeof(int) * 3 * (std::size_t(nbface) + 1)));
  int* work1 = static_cast<int*>(ug_malloc(&count, sizeof(int) * (std::size_t(nbface) + 1)));
  int* work2 = static_cast<int*>(ug_malloc(&count, sizeof(int) * (std::size_t(nbface) + 1)));
  // One entry more than the 1-based node arrays, so index nnode + 1 is valid too.
  libfin = static_cast<int*>(ug_malloc(&count, sizeof(int) * (std::size_t(nnode) + 2)));
  auto release_scratch = [&] {
    ug_free(bc);
    ug_free(work1);
    ug_free(work2);
  };
  if (count > 0) {
    release_scratch();
    ug_free(ibfibf);
    ug_free(libfin);
    return dgeoml::no_memory(101804);
  }
  int mbfin = 0, nbfin = 0;
  // ibfin is passed by address and starts null: the callee allocates it, which is why it is
  // missing from the allocations above but freed on failure below.
  err = ug3_ibfin(nbface, &mbfin, nnode, &nbfin, inibf, &ibfin, libfin);
  if (err == 0 && bc) {
    int *idefibf = nullptr, *jbfibf = nullptr;
    err = dgeom_def_get_idefibf(idef, &idefibf, &jbfibf);
    for (int f = 1; f <= nbface && err == 0; ++f) err = dgeom_def_get_ibc(idefibf[f], &bc[f]);
  }
  if (err == 0)
    err = ug3_ibfibf(0, 0, 1, 0, nbface, bc, ibfin, inibf, nullptr, nullptr, libfin, work1, work2, ibfibf, nullptr,
                     xyz);
  release_scratch();
  if (err > 0) {
    ug_free(ibfibf);
    ug_free(ibfin);
    ug_free(libfin);
    return err;
  }
  nbedge = 0;
  // With a null inibe this pass only counts the edges, which sizes the two arrays; the second pass
  // fills inibe.
  ug2_inibe(nbface, &nbedge, ibfibf, inibf, nullptr);
  count = 0;
  ibfibe = static_cast<int*>(ug_malloc(&count, sizeof(int) * (std::size_t(nbedge) + 1)));
  inibe = static_cast<int*>(ug_malloc(&count, sizeof(int) * 2 * (std::size_t(nbedge) + 1)));
  if (count > 0) {
    for (int* p : {ibfibf, ibfin, libfin, ibfibe, inibe}) ug_free(p);
    return dgeoml::no_memory(101805);
  }
  if (nbedge > 0) ug2_inibe(nbface, &nbedge, ibfibf, inibf, inibe);
  // A negative neighbour entry is a boundary edge number with its sign turned: -7 in a slot of
  // face 12 sets ibfibe[7] = 12.
  for (int f = 1; f <= nbface; ++f)
    for (int k = 0; k < 3; ++k)
      if (ibfibf[3 * f + k] < 0) ibfibe[-ibfibf[3 * f + k]] = f;
  return dgeom_def_set_work_struct(idef, nbedge, ibfibe, ibfibf, ibfin, inibe, libfin);
}
