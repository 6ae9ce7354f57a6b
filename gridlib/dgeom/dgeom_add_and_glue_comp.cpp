// A composite built from its components: every component's nodes and faces appended in table
// order, then the nodes the patches share along their seams merged.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gridlib/dgeom/dgeom_lines.hpp"

namespace {

// The grid a component contributes: its own or its generation grid.
struct Part {
  // Borrowed views of a component's arrays: the component keeps ownership, so nothing here is
  // freed.
  int idef = 0, nbface = 0, nnode = 0;
  const int *inibf = nullptr, *idibf = nullptr;
  const double *uv = nullptr, *xyz = nullptr;
};

}  // namespace

// Sizes the composite in a first pass over the table, fills it in a second, then leaves the
// merging of seam nodes to dgeom_glue_comp. *nfree is 0 on each error return before the glue.
int dgeom_add_and_glue_comp(int mglue, int idef, int mmsg, int* nfree) {
  *nfree = 0;
  int err = 0;
  DGEOM_Def_Struct* d = dgeoml::record(idef, &err);
  if (!d) return err;
  const int itype = d->itype;
  if (itype != 3 && itype != 4) return dgeoml::fail(1850, "definition must be a composite");
  if (mmsg) {
    ug_message(" ");
    if (itype == 4) dgeoml::message("DGEOM    : Add surface definitions to composite definition %i", idef);
  }
  const int status = itype == 3 ? 0 : 2;
  // The component type that gives its own grid: discrete for a type 3 composite, CAD for type 4.
  // Other types give their generation grid.
  const int own_type = itype == 3 ? 2 : 1;
  std::vector<Part> parts;
  long long nbface = 0, nnode = 0;
  for (int i = 0, n = dgeom_def_get_ndef(); i < n; ++i) {
    int cid, cidc, ctype, cstatus;
    dgeom_def_get_info(i, &cid, &cidc, &ctype, &cstatus);
    // A top-level definition is its own holder, so without the first test a top-level composite
    // would collect itself, and its arrays are freed below.
    if (cid == cidc || cidc != idef || cstatus != status) continue;
    const DGEOM_Def_Struct* c = dgeoml::record(cid, &err);
    Part p;
    p.idef = cid;
    if (ctype == own_type) {
      p.nbface = c->nbface, p.nnode = c->nnode, p.inibf = c->inibf, p.idibf = c->idibf, p.uv = c->uv, p.xyz = c->xyz;
    } else {
      p.nbface = c->nbface_gen, p.nnode = c->nnode_gen, p.inibf = c->inibf_gen, p.idibf = c->idibf_gen;
      p.uv = c->uv_gen, p.xyz = c->xyz_gen;
    }
    nbface += p.nbface;
    nnode += p.nnode;
    parts.push_back(p);
  }
  // the previous own grid goes; the table sizes the new one
  for (int** a : {&d->inibf, &d->idibf, &d->idefibf, &d->jbfibf}) {
    ug_free(*a);
    *a = nullptr;
  }
  for (double** a : {&d->uv, &d->xyz}) {
    ug_free(*a);
    *a = nullptr;
  }
  d->nbface = d->nnode = 0;
  int *inibf = nullptr, *idibf = nullptr, *idefibf = nullptr, *jbfibf = nullptr;
  double *uv = nullptr, *xyz = nullptr;
  if ((err = dgeom_def_reset(idef, int(nbface), int(nnode), &inibf, &idibf, &uv, &xyz)) > 0) return err;
  if ((err = dgeom_def_get_idefibf(idef, &idefibf, &jbfibf)) > 0) return err;
  // Offsets of the part being appended. After a part of 4 nodes and 2 faces, the next part's node
  // 1 lands at 5, its face 1 at 3, and a face corner 3 becomes 7.
  int placed_faces = 0, placed_nodes = 0, max_id = 0;
  for (const Part& p : parts) {
    if (mmsg && itype == 3)
      dgeoml::message("DGEOM    : Add surface definition %i to composite definition %i", p.idef, idef);
    for (int i = 1; i <= p.nnode; ++i) {
      for (int c = 0; c < 2; ++c) uv[2 * (placed_nodes + i) + c] = p.uv ? p.uv[2 * i + c] : 0.0;
      for (int c = 0; c < 3; ++c) xyz[3 * (placed_nodes + i) + c] = p.xyz[3 * i + c];
    }
    // max_id must stay fixed while a part is shifted: with 3 in use, IDs 1 and 2 become 4 and 5;
    // raising it per face would give 4 and 6.
    int part_max = max_id;
    for (int k = 1; k <= p.nbface; ++k) {
      const int f = placed_faces + k;
      // These two arrays lead from a composite face back to the component and its local face
      // number.
      jbfibf[f] = k;
      idefibf[f] = p.idef;
      const int id = p.idibf ? p.idibf[k] : 0;
      // 0 stays 0, so faces without an ID don't take on one from an earlier part.
      idibf[f] = id == 0 ? 0 : id + max_id;
      part_max = std::max(part_max, idibf[f]);
      for (int c = 0; c < 3; ++c) inibf[3 * f + c] = p.inibf[3 * k + c] + placed_nodes;
    }
    max_id = part_max;
    placed_faces += p.nbface;
    placed_nodes += p.nnode;
  }
  if (mmsg) dgeoml::message("ZERK4    : Glue composite surface definition %i", idef);
  if ((err = dgeom_glue_comp(idef, mglue, mmsg, nfree)) > 0) return err;
  d = dgeoml::record(idef, &err);
  if (itype == 4) {
    // With status 2 this composite passes the status test above when a type 4 composite holding it
    // is built.
    d->status = 2;
    if (mmsg) {
      dgeoml::message("ZERK4    : Nodes, Faces      =%10i%10i", d->nnode, d->nbface);
      if (*nfree > 0) {
        ug_message(" ");
        dgeoml::message("---------> WARNING - %i FREE BOUNDARY EDGE NODES FOUND <---------", *nfree);
      }
    }
  }
  return 0;
}
