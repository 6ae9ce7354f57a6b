// The surface-definition table: its records in creation order, their grids, settings and derived
// data, the accessors by definition ID and the search marks every search shares.
#include <algorithm>
#include <cstring>
#include <new>

#include "gridlib/dgeom/dgeom_lines.hpp"
#include "gridlib/ug3/ug3.hpp"

namespace {

// Keeps the surface definitions in one growing array and hands out their grids, settings and
// derived data by ID. dgeom_def_set makes a record, dgeom_def_reset gives it a grid, and getters
// such as dgeom_def_get_work build missing derived data on first request. The flags mwork and motb
// tell whether that data is present, and changing the grid through reset or the mod calls clears
// them. Faces, nodes and edges count from 1, so entry 0 of their arrays is allocated but carries
// no item. A positive return is an error, while -1 reports that the requested data is absent.
struct DefTable {
  DGEOM_Def_Struct* defs = nullptr;  // slots 0..ndefd-1 allocated, 0..ndef-1 in use
  int ndef = 0;
  int ndefd = 0;
  int nbfaced = 0;       // the largest face count ever given to a reset
  int* msrch = nullptr;  // search marks, faces 1..nbfacem
  int nbfacem = 0;
  // The mark last handed out by dgeom_def_set_msrch, or 1 after the marks are freed.
  int isrch = 1;
};
DefTable table;

// The null left behind matters, since getters and adopt read the pointer later to decide whether
// an array is held.
template <class T>
void release(T*& p) {
  ug_free(p);
  p = nullptr;
}

// Grows (or makes) a block to n entries of T; false leaves the block as it was.
template <class T>
bool resize(T** p, long long n) {
  // At least one entry is requested, so a count of zero never turns into a zero-byte request whose
  // null result would look like a failure.
  int err = 0;
  void* grown = ug_realloc(&err, *p, std::size_t(std::max(n, 1LL)) * sizeof(T));
  if (err > 0 || !grown) return false;
  *p = static_cast<T*>(grown);
  return true;
}

// A zero-filled block of at least one entry, or null on failure; callers test the pointer, as err
// is not passed on.
template <class T>
T* zeros(long long n) {
  int err = 0;
  return static_cast<T*>(ug_calloc(&err, std::size_t(std::max(n, 1LL)), sizeof(T)));
}

// Adopts a new pointer for a held array, releasing the held one when it differs.
template <class T>
void adopt(T*& held, T* given) {
  // The comparison lets a caller hand back a pointer it got from the record; without it the block
  // would be freed and then kept.
  if (held != given) ug_free(held);
  held = given;
}

// Clearing mwork is what makes the next dgeom_def_get_work build the edge and neighbour arrays
// again from the current faces.
void release_work(DGEOM_Def_Struct& d) {
  release(d.ibfibe);
  release(d.ibfibf);
  release(d.ibfin);
  release(d.inibe);
  release(d.libfin);
  d.mwork = 0;
  d.nbedge = 0;
}

void release_otb(DGEOM_Def_Struct& d) {
  otb_free(d.otb);
  d.otb = nullptr;
  d.motb = 0;
}

void release_bgen(DGEOM_Def_Struct& d) {
  release(d.inibe_bgen);
  release(d.uv_bgen);
  d.nbgen = 0;
}

// The generation grid: its own arrays for discrete surfaces and composites, the definition's own
// grid (only forgotten) for CAD definitions and glue-only composites.
void release_gen(DGEOM_Def_Struct& d) {
  // This split by itype must match the one in dgeom_def_set_gen. For the other types the pointers
  // name the same blocks as inibf, uv and xyz, so freeing them here would free the grid itself.
  if (d.itype == 2 || d.itype == 3) {
    release(d.idefibf_gen);
    release(d.inibf_gen);
    release(d.idibf_gen);
    release(d.uv_gen);
    release(d.xyz_gen);
  } else {
    d.idefibf_gen = d.inibf_gen = d.idibf_gen = nullptr;
    d.uv_gen = d.xyz_gen = nullptr;
  }
  d.nbface_gen = d.nnode_gen = 0;
}

void release_bg(DGEOM_Def_Struct& d) {
  release(d.inibf_bg);
  release(d.uv_bg);
  release(d.xyz_bg);
  d.nbface_bg = d.nnode_bg = 0;
}

// Every array of a record released, its counts and flags zero; ID, type and settings kept.
void release_all(DGEOM_Def_Struct& d) {
  release_otb(d);
  release_work(d);
  release_gen(d);
  release_bgen(d);
  release_bg(d);
  release(d.idefibf);
  release(d.inibf);
  release(d.idibf);
  release(d.jbfibf);
  release(d.uv);
  release(d.xyz);
  release(d.ds);
  release(d.curv);
  release(d.geom);
  d.ngeom = 0;
  // A grid given later has to pass check_grid again.
  d.mchkgrid = 0;
  d.nbface = d.nnode = 0;
}

// Builds a fresh record over raw or old bytes without freeing any array, so the slot must own
// nothing or have had its contents moved elsewhere.
void set_default(DGEOM_Def_Struct* d) { new (d) DGEOM_Def_Struct{}; }

int check_grid(DGEOM_Def_Struct* d);

}  // namespace

// The pointer returned points into table.defs. It holds until dgeom_def_set grows the table or
// dgeom_def_free moves records down, so code that calls out in between looks the record up again.
DGEOM_Def_Struct* dgeoml::record(int idef, int* err, int message_flag) {
  *err = 0;
  // An empty table gives 1800 and an unknown ID 1801; message_flag 1 sends the code through fail
  // with its text, other values return the bare number.
  if (table.ndef == 0) {
    *err = message_flag == 1 ? fail(1800, "no surfaces defined") : 1800;
    return nullptr;
  }
  for (int i = 0; i < table.ndef; ++i)
    if (table.defs[i].idef == idef && table.defs[i].kind != 0) return &table.defs[i];
  *err = message_flag == 1 ? fail(1801, "unable to find surface definition") : 1801;
  return nullptr;
}

using dgeoml::record;

// ---- life of a definition -------------------------------------------------------------------------

int dgeom_def_set(int idef, int idefc, int itype) {
  // Setting an ID that exists replaces it: the old record and its arrays go first, so an ID never
  // has two records, and the freed slot can be used again below.
  dgeom_def_free(idef);
  if (table.ndef + 1 > table.ndefd) {
    DGEOM_Def_Struct* grown = table.defs;
    // The result goes to a local pointer, and the table keeps its old block and count if memory
    // runs out.
    if (!resize(&grown, table.ndefd + 1)) return dgeoml::no_memory(101801);
    table.defs = grown;
    set_default(&table.defs[table.ndefd]);
    ++table.ndefd;
  }
  DGEOM_Def_Struct* d = &table.defs[table.ndef++];
  set_default(d);
  d->idef = idef;
  d->idefc = idefc;
  d->itype = itype;
  // Kind 1 covers itype 1 and 2, kind 2 the composites 3 and 4; kind 0 marks a slot that lookups
  // skip.
  d->kind = itype > 2 ? 2 : 1;
  d->status = 0;
  return 0;
}

// Gives a definition a new grid size. Composites resize their own arrays and return them for the
// caller to fill, while the other types take ownership of the arrays passed in. For itype 1
// everything held is released first, so the arrays passed must not be ones the record already
// holds.
int dgeom_def_reset(int idef, int nbface, int nnode, int** inibf, int** idibf, double** uv, double** xyz) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  // This maximum sizes the shared search marks in dgeom_def_set_msrch and does not shrink when a
  // definition is freed.
  table.nbfaced = std::max(table.nbfaced, nbface);
  d->mchkgrid = 0;
  if (d->itype == 3 || d->itype == 4) {
    const int old_faces = d->nbface;
    bool ok = resize(&d->inibf, 3LL * (nbface + 1)) && resize(&d->idibf, nbface + 1LL);
    if (ok && d->idefibf) ok = resize(&d->idefibf, nbface + 1LL);
    if (ok && d->jbfibf) ok = resize(&d->jbfibf, nbface + 1LL);
    ok = ok && resize(&d->uv, 2LL * (nnode + 1)) && resize(&d->xyz, 3LL * (nnode + 1));
    if (!ok) return dgeoml::no_memory(101800);
    // Faces added to a composite start with ID 0 and the earlier ones keep theirs: going from 5 to
    // 8 faces clears entries 6 to 8.
    if (nbface > old_faces) ug_set_int(old_faces + 1, nbface, 0, d->idibf);
    *inibf = d->inibf;
    *idibf = d->idibf;
    *uv = d->uv;
    *xyz = d->xyz;
  } else {
    if (d->itype == 1) release_all(*d);
    // Missing face IDs become a zero array, which is also returned through idibf; the record owns
    // it from here on.
    int* ids = *idibf;
    if (!ids) {
      ids = zeros<int>(nbface + 1LL);
      if (!ids) return dgeoml::no_memory(101800);
      *idibf = ids;
    }
    adopt(d->inibf, *inibf);
    adopt(d->idibf, ids);
    adopt(d->uv, *uv);
    adopt(d->xyz, *xyz);
  }
  d->nbface = nbface;
  d->nnode = nnode;
  // The derived data describes the old faces, so it is dropped and built again when next asked
  // for.
  release_otb(*d);
  release_work(*d);
  return 0;
}

// Makes room without changing the stored counts nbface, nnode and nbedge, and never shrinks an
// array. Pointers fetched earlier may be stale afterwards, since a resized block can move.
int dgeom_def_realloc(int idef, int nbedge, int nbface, int nnode) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  bool ok = true;
  if (d->nbface < nbface) {
    const int old = d->nbface;
    ok = resize(&d->inibf, 3LL * (nbface + 1)) && resize(&d->idibf, nbface + 1LL);
    if (ok) ug_set_int(old + 1, nbface, 0, d->idibf);
    // Only composites carry a definition ID and source face per face, and these arrays may not
    // have been made yet.
    if (ok && d->itype > 2 && d->idefibf) ok = resize(&d->idefibf, nbface + 1LL);
    if (ok && d->itype > 2 && d->jbfibf) ok = resize(&d->jbfibf, nbface + 1LL);
  }
  if (ok && d->nnode < nnode) ok = resize(&d->uv, 2LL * (nnode + 1)) && resize(&d->xyz, 3LL * (nnode + 1));
  // Work arrays are grown only when they are present; otherwise they are sized when they are
  // built.
  if (ok && d->mwork) {
    if (nbedge > d->nbedge) ok = resize(&d->ibfibe, nbedge + 1LL) && resize(&d->inibe, 2LL * (nbedge + 1));
    if (ok && d->nbface < nbface) ok = resize(&d->ibfibf, 3LL * (nbface + 1));
    if (ok && d->nnode < nnode) ok = resize(&d->ibfin, 7LL * nnode + 1) && resize(&d->libfin, nnode + 2LL);
  }
  return ok ? 0 : dgeoml::no_memory(101807);
}

// To be called after the grid was edited in place: the data derived from it is dropped, but
// mchkgrid stays, so the grid is not checked a second time.
int dgeom_def_mod(int idef) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  release_otb(*d);
  release_work(*d);
  return 0;
}

// Stores a new node count for arrays that already have the room; nothing is resized here.
int dgeom_def_mod_nnode(int idef, int nnode) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  d->nnode = nnode;
  release_otb(*d);
  release_work(*d);
  return 0;
}

// Removes the records with this ID and closes the gap, keeping creation order. With four records
// and a match in slot 1, slots 2 and 3 move to 1 and 2, slot 3 is reset and ndef becomes 3. An
// unknown ID is not an error. The search marks are released too.
int dgeom_def_free(int idef) {
  int removed = 0;
  for (int i = 0; i < table.ndef; ++i) {
    DGEOM_Def_Struct& d = table.defs[i];
    if (d.kind != 0 && d.idef == idef) {
      release_all(d);
      ++removed;
    } else if (removed > 0) {
      table.defs[i - removed] = d;
    }
  }
  // The vacated slots still hold copies of pointers now owned by the moved records, so they are
  // reset rather than released; releasing them would free arrays in use.
  for (int i = table.ndef - removed; i < table.ndef; ++i) set_default(&table.defs[i]);
  table.ndef -= removed;
  dgeom_def_free_msrch();
  return 0;
}

// Empties the record but leaves it in its slot; index must be from 0 to ndef - 1.
void dgeom_def_free_i(int index) { release_all(table.defs[index]); }

// Unlike dgeom_def_free, the record stays in the table, so the ID is still found and can be given
// a new grid.
int dgeom_def_free_idef(int idef) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  release_all(*d);
  return 0;
}

void dgeom_def_free_all() {
  // The loop runs over allocated slots, not just those in use; unused ones hold defaults.
  for (int i = 0; i < table.ndefd; ++i) release_all(table.defs[i]);
  release(table.defs);
  table.ndef = table.ndefd = table.nbfaced = 0;
  dgeom_def_free_msrch();
}

// Drops all generation data and removes the itype 4 composites entirely, while other definitions
// keep their grids and settings.
void dgeom_def_free_all_gen() {
  for (int i = 0; i < table.ndef;) {
    DGEOM_Def_Struct& d = table.defs[i];
    release_bgen(d);
    release_gen(d);
    if (d.itype == 4) {
      dgeom_def_free(d.idef);  // the later records move down into slot i
      continue;
    }
    ++i;
  }
  dgeom_def_free_msrch();
}

int dgeom_def_get_ndef() { return table.ndef; }

// The index is a slot position from 0 to ndef - 1, not an ID, and it is not checked. Positions
// shift when an earlier record is removed.
void dgeom_def_get_info(int index, int* idef, int* idefc, int* itype, int* status) {
  const DGEOM_Def_Struct& d = table.defs[index];
  *idef = d.idef;
  *idefc = d.idefc;
  *itype = d.itype;
  *status = d.status;
}

// ---- reading the grid -------------------------------------------------------------------------------

namespace {

// The grid check, once per reset (the flag set first, so a failing grid is reported once).
int check_grid(DGEOM_Def_Struct* d) {
  // An empty grid returns before the flag is set, so it is still checked once it has faces and
  // nodes.
  if (d->mchkgrid || d->nbface == 0 || d->nnode == 0) return 0;
  d->mchkgrid = 1;
  int* bc = nullptr;
  // A glue-only composite takes the boundary condition of each face from the definition that face
  // came from. For the other types bc stays null. A face whose definition is not in the table ends
  // the check with the lookup error.
  if (d->itype == 4) {
    int *idefibf = nullptr, *jbfibf = nullptr;
    const int idef = d->idef;
    int err = dgeom_def_get_idefibf(idef, &idefibf, &jbfibf);
    if (err > 0) return err;
    bc = zeros<int>(d->nbface + 1LL);
    if (!bc) return dgeoml::no_memory(101816);
    for (int f = 1; f <= d->nbface; ++f) {
      DGEOM_Def_Struct* c = record(idefibf[f], &err);
      if (!c) {
        ug_free(bc);
        return err;
      }
      bc[f] = c->ibc;
    }
  }
  // Only positive codes count as failure; a negative one is returned as 0.
  const int code = ug3_chkbsurf2(0, 0, 1, 1, d->nbface, d->nnode, bc, d->inibf, d->xyz);
  ug_free(bc);
  return code > 0 ? code : 0;
}

}  // namespace

// message_flag governs the lookup alone; the grid check runs the same way for any value.
int dgeom_def_get_(int message_flag, int idef, int* itype, int* nbface, int* nnode, int** inibf, int** idibf,
                   double** uv, double** xyz) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err, message_flag);
  if (!d) return err;
  *itype = d->itype;
  *nbface = d->nbface;
  *nnode = d->nnode;
  *inibf = d->inibf;
  *idibf = d->idibf;
  *uv = d->uv;
  *xyz = d->xyz;
  // The outputs are already set here, so a caller whose grid fails the check can still read it.
  if (d->mchkgrid == 0) {
    err = check_grid(d);
    if (err > 0) return err;
  }
  return 0;
}

int dgeom_def_get(int idef, int* itype, int* nbface, int* nnode, int** inibf, int** idibf, double** uv,
                  double** xyz) {
  return dgeom_def_get_(1, idef, itype, nbface, nnode, inibf, idibf, uv, xyz);
}

// Gives the stored counts without checking the grid or building anything, unlike
// dgeom_def_get_dim, which needs the edge count.
int dgeom_def_get_dim_(int idef, int* nbface, int* nnode) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  *nbface = d->nbface;
  *nnode = d->nnode;
  return 0;
}

int dgeom_def_get_dim(int idef, int* nbedge, int* nbface, int* nnode) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  if ((err = check_grid(d)) > 0) return err;
  if (!d->mwork && (err = dgeom_set_work(idef)) > 0) return err;
  // Looked up again because dgeom_set_work was given the ID, not this pointer, and the record must
  // be read as it is now.
  d = record(idef, &err);
  *nbedge = d->nbedge;
  *nbface = d->nbface;
  *nnode = d->nnode;
  return 0;
}

int dgeom_def_get_inibe(int idef, int* nbedge, int** inibe) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  // An empty grid is not sent to dgeom_set_work; with no work present the result is zero edges and
  // a null array.
  if (!d->mwork && d->nbface != 0) {
    if ((err = dgeom_set_work(idef)) > 0) return err;
    d = record(idef, &err);
  }
  *nbedge = d->nbedge;
  *inibe = d->inibe;
  return 0;
}

int dgeom_def_get_work(int idef, int* nbedge, int** ibfibe, int** ibfibf, int** ibfin, int** inibe, int** libfin) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  if (!d->mwork) {
    if ((err = dgeom_set_work(idef)) > 0) return err;
    d = record(idef, &err);
  }
  *nbedge = d->nbedge;
  *ibfibe = d->ibfibe;
  *ibfibf = d->ibfibf;
  *ibfin = d->ibfin;
  *inibe = d->inibe;
  *libfin = d->libfin;
  return 0;
}

// Asks without building: if the work arrays are absent it returns -1, sets nbedge to 0 and leaves
// the other outputs untouched.
int dgeom_def_get_work_i(int idef, int* nbedge, int** ibfibe, int** ibfibf, int** ibfin, int** inibe, int** libfin) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  if (!d->mwork) {
    *nbedge = 0;
    return -1;
  }
  *nbedge = d->nbedge;
  *ibfibe = d->ibfibe;
  *ibfibf = d->ibfibf;
  *ibfin = d->ibfin;
  *inibe = d->inibe;
  *libfin = d->libfin;
  return 0;
}

// The record takes ownership of the five arrays, and mwork set to 1 stops the getters from
// building them again.
int dgeom_def_set_work_struct(int idef, int nbedge, int* ibfibe, int* ibfibf, int* ibfin, int* inibe, int* libfin) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  adopt(d->ibfibe, ibfibe);
  adopt(d->ibfibf, ibfibf);
  adopt(d->ibfin, ibfin);
  adopt(d->inibe, inibe);
  adopt(d->libfin, libfin);
  d->nbedge = nbedge;
  d->mwork = 1;
  return 0;
}

// Copies the boundary edges and the uv of the leading nodes into arrays of their own, so later
// changes to the grid do not reach the boundary data. Any earlier copy is released first.
int dgeom_def_copy_bnd(int idef) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  release_bgen(*d);
  if (!d->mwork && d->nbface != 0) {
    if ((err = dgeom_set_work(idef)) > 0) return err;
    d = record(idef, &err);
  }
  const int n = d->nbedge;
  int* inibe = zeros<int>(2LL * (n + 1));
  double* uv = zeros<double>(2LL * (n + 1));
  if (!inibe || !uv) {
    ug_free(inibe);
    ug_free(uv);
    return dgeoml::no_memory(101815);
  }
  if (n > 0) std::memcpy(inibe + 2, d->inibe + 2, sizeof(int) * 2 * std::size_t(n));
  // With 10 edges and 6 nodes, uv is copied for nodes 1 to 6 and entries 7 to 10 stay zero.
  const int nuv = std::min(n, d->nnode);  // a grid with fewer nodes than edges has no uv beyond them
  if (nuv > 0 && d->uv) std::memcpy(uv + 2, d->uv + 2, sizeof(double) * 2 * std::size_t(nuv));
  d->inibe_bgen = inibe;
  d->uv_bgen = uv;
  d->nbgen = n;
  return 0;
}

int dgeom_def_get_otb(int idef, OTB_Struct** otb) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  if (!d->motb) {
    if ((err = dgeom_set_otb(idef)) > 0) return err;
    d = record(idef, &err);
  }
  *otb = d->otb;
  return 0;
}

// Returns -1 and leaves otb untouched when none has been built, where dgeom_def_get_otb would
// build it.
int dgeom_def_get_otb_i(int idef, OTB_Struct** otb) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  if (!d->motb) return -1;
  *otb = d->otb;
  return 0;
}

// Takes ownership of otb and frees a different one held before.
int dgeom_def_set_otb_struct(int idef, OTB_Struct* otb) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  if (d->otb != otb) otb_free(d->otb);
  d->otb = otb;
  d->motb = 1;
  return 0;
}

// Composites get zero-filled arrays on first request, sized by the current face count; other types
// return what the record holds, which may be null.
int dgeom_def_get_idefibf(int idef, int** idefibf, int** jbfibf) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  if (d->itype == 3 || d->itype == 4) {
    if (!d->idefibf) d->idefibf = zeros<int>(d->nbface + 1LL);
    if (!d->jbfibf) d->jbfibf = zeros<int>(d->nbface + 1LL);
    if (!d->idefibf || !d->jbfibf) return dgeoml::no_memory(101802);
  }
  *idefibf = d->idefibf;
  *jbfibf = d->jbfibf;
  return 0;
}

// ---- the accessor family ------------------------------------------------------------------------------

namespace {

// Looks up the record and runs f on it, returning the result of f. If the lookup fails f is not
// run, so the outputs of the accessors below keep their old values.
template <class F>
int with(int idef, F&& f) {
  int err = 0;
  DGEOM_Def_Struct* d = record(idef, &err);
  if (!d) return err;
  return f(*d);
}

}  // namespace

// The comma expression stores the value and then yields 0 as the return code; the one-line
// accessors that follow use the same form.
int dgeom_def_get_itype(int idef, int* v) { return with(idef, [&](DGEOM_Def_Struct& d) { return *v = d.itype, 0; }); }
int dgeom_def_get_ibc(int idef, int* v) { return with(idef, [&](DGEOM_Def_Struct& d) { return *v = d.ibc, 0; }); }
int dgeom_def_get_status(int idef, int* v) { return with(idef, [&](DGEOM_Def_Struct& d) { return *v = d.status, 0; }); }
int dgeom_def_get_mquad(int idef, int* v) { return with(idef, [&](DGEOM_Def_Struct& d) { return *v = d.mquad, 0; }); }
int dgeom_def_get_m_uv_type(int idef, int* v) {
  return with(idef, [&](DGEOM_Def_Struct& d) { return *v = d.m_uv_type, 0; });
}
int dgeom_def_get_uvmod_type(int idef, int* v) {
  return with(idef, [&](DGEOM_Def_Struct& d) { return *v = d.uvmod_type, 0; });
}
int dgeom_def_set_ibc(int idef, int v) { return with(idef, [&](DGEOM_Def_Struct& d) { return d.ibc = v, 0; }); }
int dgeom_def_set_idefc(int idef, int v) { return with(idef, [&](DGEOM_Def_Struct& d) { return d.idefc = v, 0; }); }
int dgeom_def_set_status(int idef, int v) { return with(idef, [&](DGEOM_Def_Struct& d) { return d.status = v, 0; }); }
int dgeom_def_set_mquad(int idef, int v) { return with(idef, [&](DGEOM_Def_Struct& d) { return d.mquad = v, 0; }); }
int dgeom_def_set_m_uv_type(int idef, int v) {
  return with(idef, [&](DGEOM_Def_Struct& d) { return d.m_uv_type = v, 0; });
}

// Lends the held arrays without copying; they stay owned by the record and are gone after the next
// dgeom_def_set_bg.
int dgeom_def_get_bg(int idef, int* nbface_bg, int* nnode_bg, int** inibf_bg, double** uv_bg, double** xyz_bg) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    *nbface_bg = d.nbface_bg;
    *nnode_bg = d.nnode_bg;
    *inibf_bg = d.inibf_bg;
    *uv_bg = d.uv_bg;
    *xyz_bg = d.xyz_bg;
    return 0;
  });
}

// The counts are stored once every copy is had, so a refused copy leaves no count naming a
// missing array.
int dgeom_def_set_bg(int idef, int nbface_bg, int nnode_bg, const int* inibf, const double* uv, const double* xyz) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    // The old background goes before the copy is made, so the input arrays must not be the ones
    // held here.
    release_bg(d);
    int* f = zeros<int>(3LL * (nbface_bg + 1));
    double* u = zeros<double>(2LL * (nnode_bg + 1));
    double* x = zeros<double>(3LL * (nnode_bg + 1));
    if (!f || !u || !x) {
      ug_free(f);
      ug_free(u);
      ug_free(x);
      return dgeoml::no_memory(101817);
    }
    // Copying starts at face 1: for 2 faces the block has 9 entries and entries 3 to 8 are filled.
    if (nbface_bg > 0) std::memcpy(f + 3, inibf + 3, sizeof(int) * 3 * std::size_t(nbface_bg));
    if (nnode_bg > 0) {
      std::memcpy(u + 2, uv + 2, sizeof(double) * 2 * std::size_t(nnode_bg));
      std::memcpy(x + 3, xyz + 3, sizeof(double) * 3 * std::size_t(nnode_bg));
    }
    d.inibf_bg = f;
    d.uv_bg = u;
    d.xyz_bg = x;
    d.nbface_bg = nbface_bg;
    d.nnode_bg = nnode_bg;
    return 0;
  });
}

int dgeom_def_reset_inibf_bg(int idef, int* inibf) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    // The old pointer is overwritten without being freed, so its block remains the caller's
    // concern. A record without a background ignores the call.
    if (d.inibf_bg) d.inibf_bg = inibf;
    return 0;
  });
}

int dgeom_def_get_gen(int idef, int* nbface_gen, int* nnode_gen, int** idefibf_gen, int** inibf_gen, int** idibf_gen,
                      double** uv_gen, double** xyz_gen) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    *nbface_gen = d.nbface_gen;
    *nnode_gen = d.nnode_gen;
    *idefibf_gen = d.idefibf_gen;
    *inibf_gen = d.inibf_gen;
    *idibf_gen = d.idibf_gen;
    *uv_gen = d.uv_gen;
    *xyz_gen = d.xyz_gen;
    return 0;
  });
}

int dgeom_def_get_gen_dim(int idef, int* nbface_gen, int* nnode_gen) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    *nbface_gen = d.nbface_gen;
    *nnode_gen = d.nnode_gen;
    return 0;
  });
}

// Discrete surfaces and itype 3 composites take ownership of the arrays given. The other types
// ignore them and point at their own grid instead, so those pointers must be set again after that
// grid is reallocated.
int dgeom_def_set_gen(int idef, int nbface, int nnode, int* idefibf, int* inibf, int* idibf, double* uv, double* xyz) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    if (d.itype == 2 || d.itype == 3) {
      // Made before anything is adopted, so a failed allocation leaves the previous generation
      // grid in place.
      if (!idibf) {
        idibf = zeros<int>(nbface + 1LL);
        if (!idibf) return dgeoml::no_memory(101818);
      }
      adopt(d.idefibf_gen, idefibf);
      adopt(d.inibf_gen, inibf);
      adopt(d.idibf_gen, idibf);
      adopt(d.uv_gen, uv);
      adopt(d.xyz_gen, xyz);
      d.nbface_gen = nbface;
      d.nnode_gen = nnode;
    } else {
      d.nbface_gen = d.nbface;
      d.nnode_gen = d.nnode;
      d.idefibf_gen = d.idefibf;
      d.inibf_gen = d.inibf;
      d.idibf_gen = d.idibf;
      d.uv_gen = d.uv;
      d.xyz_gen = d.xyz;
    }
    return 0;
  });
}

int dgeom_def_reset_bedge_x(int idef, int n, const double* xyz) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    // For itype 1 xyz_gen is the definition's own xyz, so this overwrites the coordinates of the
    // grid as well. Nodes beyond the smaller of n and nnode_gen are left alone.
    if (d.kind == 1 && d.xyz_gen) {
      const int m = std::min(n, d.nnode_gen);
      if (m > 0) std::memcpy(d.xyz_gen + 3, xyz + 3, sizeof(double) * 3 * std::size_t(m));
    }
    return 0;
  });
}

int dgeom_def_get_bgen(int idef, int* nbgen, int** inibe_bgen, double** uv_bgen) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    *nbgen = d.nbgen;
    *inibe_bgen = d.inibe_bgen;
    *uv_bgen = d.uv_bgen;
    return 0;
  });
}

int dgeom_def_set_bgen(int idef, int nbgen, int* inibe, double* uv) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    adopt(d.inibe_bgen, inibe);
    adopt(d.uv_bgen, uv);
    d.nbgen = nbgen;
    return 0;
  });
}

// The count is stored once both arrays are had.
int dgeom_def_alloc_bgen(int idef, int n, int** inibe, double** uv) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    // The incoming pointers are remembered because resize may move their blocks. If the caller
    // passed the held array, resize has already dealt with the old block and it must not be freed
    // again; a different held array is released.
    int* given_e = *inibe;
    double* given_u = *uv;
    if (!resize(inibe, 2LL * (n + 1)) || !resize(uv, 2LL * (n + 1))) return dgeoml::no_memory(101813);
    if (d.inibe_bgen != given_e) ug_free(d.inibe_bgen);
    if (d.uv_bgen != given_u) ug_free(d.uv_bgen);
    d.inibe_bgen = *inibe;
    d.uv_bgen = *uv;
    d.nbgen = n;
    return 0;
  });
}

// Fills the caller's own arrays, resized to fit, and the record keeps its originals.
int dgeom_def_copy_bgen(int idef, int* n, int** inibe, double** uv) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    if (!resize(inibe, 2LL * (d.nbgen + 1)) || !resize(uv, 2LL * (d.nbgen + 1))) return dgeoml::no_memory(101814);
    if (d.nbgen > 0) {
      std::memcpy(*inibe + 2, d.inibe_bgen + 2, sizeof(int) * 2 * std::size_t(d.nbgen));
      std::memcpy(*uv + 2, d.uv_bgen + 2, sizeof(double) * 2 * std::size_t(d.nbgen));
    }
    *n = d.nbgen;
    return 0;
  });
}

void dgeom_def_free_bgen(int idef) {
  with(idef, [&](DGEOM_Def_Struct& d) { return release_bgen(d), 0; });
}

// Also releases the shared search marks, so a msrch pointer fetched before is no longer valid.
void dgeom_def_free_gen(int idef) {
  with(idef, [&](DGEOM_Def_Struct& d) { return release_gen(d), 0; });
  dgeom_def_free_msrch();
}

int dgeom_def_get_ds(int idef, double** ds) { return with(idef, [&](DGEOM_Def_Struct& d) { return *ds = d.ds, 0; }); }
int dgeom_def_set_ds(int idef, double* ds) {
  return with(idef, [&](DGEOM_Def_Struct& d) { return adopt(d.ds, ds), 0; });
}
void dgeom_def_free_ds(int idef) {
  with(idef, [&](DGEOM_Def_Struct& d) { return release(d.ds), 0; });
}
int dgeom_def_alloc_ds(int idef, int n, double** ds) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    // Same ownership handling as in dgeom_def_alloc_bgen: a held array that was passed in is not
    // freed twice.
    double* given = *ds;
    if (!resize(ds, n + 1LL)) return dgeoml::no_memory(101819);
    if (d.ds != given) ug_free(d.ds);
    d.ds = *ds;
    return 0;
  });
}

int dgeom_def_get_curv(int idef, double** curv) {
  return with(idef, [&](DGEOM_Def_Struct& d) { return *curv = d.curv, 0; });
}
int dgeom_def_set_curv(int idef, double* curv) {
  return with(idef, [&](DGEOM_Def_Struct& d) { return adopt(d.curv, curv), 0; });
}
int dgeom_def_get_geom(int idef, int* ngeom, double** geom) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    *ngeom = d.ngeom;
    *geom = d.geom;
    return 0;
  });
}
int dgeom_def_set_geom(int idef, int ngeom, double* geom) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    adopt(d.geom, geom);
    d.ngeom = ngeom;
    return 0;
  });
}
int dgeom_def_get_ext_cad_data(int idef, void** data) {
  return with(idef, [&](DGEOM_Def_Struct& d) { return *data = d.ext_cad_data, 0; });
}
// The record just carries this pointer for the CAD hooks; release_all does not free it, so the
// data stays with whoever supplied it.
int dgeom_def_set_ext_cad_data(int idef, void* data) {
  return with(idef, [&](DGEOM_Def_Struct& d) { return d.ext_cad_data = data, 0; });
}
int dgeom_def_get_ierribf(int idef, int** ierribf) {
  return with(idef, [&](DGEOM_Def_Struct& d) { return *ierribf = d.ierribf, 0; });
}
// Stored without taking ownership: neither a later call nor release_all frees the array.
int dgeom_def_set_ierribf(int idef, int* ierribf) {
  return with(idef, [&](DGEOM_Def_Struct& d) { return d.ierribf = ierribf, 0; });
}

int dgeom_def_get_uvmm(int idef, double* umax, double* umin, double* vmax, double* vmin) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    *umax = d.uvmm[0];
    *umin = d.uvmm[1];
    *vmax = d.uvmm[2];
    *vmin = d.uvmm[3];
    return 0;
  });
}

int dgeom_def_set_uvmm(int idef, double umax, double umin, double vmax, double vmin) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    // Bounds belong to CAD surfaces; for other types the call succeeds and changes nothing.
    if (d.itype == 1) {
      d.uvmm[0] = umax;
      d.uvmm[1] = umin;
      d.uvmm[2] = vmax;
      d.uvmm[3] = vmin;
    }
    return 0;
  });
}

int dgeom_def_get_uvmod(int idef, int* itype, int* uvmod_type, int* uvmod_flag, double* umax, double* umin,
                        double* vmax, double* vmin, double* ratio, double* vscale) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    *itype = d.itype;
    *uvmod_type = d.uvmod_type;
    *uvmod_flag = d.uvmod_flag;
    *umax = d.uvmm[0];
    *umin = d.uvmm[1];
    *vmax = d.uvmm[2];
    *vmin = d.uvmm[3];
    *ratio = d.uvmod_param[0];
    *vscale = d.uvmod_param[1];
    return 0;
  });
}

int dgeom_def_set_uvmod(int idef, int uvmod_type, int uvmod_flag, double ratio, double vscale) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    if (d.itype == 1) {
      d.uvmod_type = uvmod_type;
      d.uvmod_flag = uvmod_flag;
      d.uvmod_param[0] = ratio;
      d.uvmod_param[1] = vscale;
    }
    return 0;
  });
}

// Corners are given for discrete surfaces and itype 3 composites with m_uv_type 1. In other cases,
// or when all four are zero, the outputs are zero and the return is -1.
int dgeom_def_get_uv_corners(int idef, int* c1, int* c2, int* c3, int* c4) {
  return with(idef, [&](DGEOM_Def_Struct& d) {
    const bool held = d.m_uv_type == 1 && (d.itype == 2 || d.itype == 3);
    *c1 = held ? d.iuvc[0] : 0;
    *c2 = held ? d.iuvc[1] : 0;
    *c3 = held ? d.iuvc[2] : 0;
    *c4 = held ? d.iuvc[3] : 0;
    return (*c1 == 0 && *c2 == 0 && *c3 == 0 && *c4 == 0) ? -1 : 0;
  });
}

// ---- search marks ---------------------------------------------------------------------------------

int dgeom_def_set_msrch(int* isrch, int** msrch) {
  // The larger of the caller's mark and the table's is used, so the shared mark does not step back
  // below values already in the array.
  int mark = std::max(*isrch, table.isrch);
  if (!table.msrch || table.nbfaced > table.nbfacem) {
    const bool first = !table.msrch;
    int* grown = table.msrch;
    if (!resize(&grown, table.nbfaced + 1LL)) return dgeoml::no_memory(101803);
    table.msrch = grown;
    // New entries start unmarked while old ones keep their marks: growing from 60 to 100 faces
    // clears 61 to 100, and a first allocation clears from 0.
    const int from = first ? 0 : table.nbfacem + 1;
    std::fill(table.msrch + from, table.msrch + table.nbfaced + 1, 0);
    if (first) mark = 1;
    table.nbfacem = table.nbfaced;
  }
  // Once the mark reaches the largest face count the array is cleared and marking starts over at
  // 1, so an old entry cannot match a reused value.
  if (mark >= table.nbfaced) {
    std::fill(table.msrch, table.msrch + table.nbfacem + 1, 0);
    mark = 1;
  }
  table.isrch = mark;
  *isrch = mark;
  *msrch = table.msrch;
  return 0;
}

// Resetting the size and mark with the pointer makes the next dgeom_def_set_msrch allocate a
// cleared array.
void dgeom_def_free_msrch() {
  release(table.msrch);
  table.nbfacem = 0;
  table.isrch = 1;
}
