// The insertion of the points of a boundary layer: normal by normal through the cavity operator,
// the layer interface following every insertion.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/layers/am_itftopo.hpp"
#include "support/cols.hpp"

struct msh;
struct BlTables;

// Capacities of one normal insertion.
inline constexpr int kInsMpoil = 512;    // normals of one chain
inline constexpr int kInsMball = 1024;   // interface faces around one point; edge entries of a normal
inline constexpr int kInsMlist = 512;    // faces of the patch
inline constexpr int kInsMited = 256;    // edges of the patch
inline constexpr int kInsMshell = 2056;  // tetrahedra around one edge
inline constexpr int kInsMesup = 60000;  // cavity tetrahedra
inline constexpr int kInsMfsup = 300;    // cavity boundary triangles
inline constexpr int kInsMgefa = 1024;   // surface triangles handed to the operator

// What a layer cavity call keeps before the cavity operator runs, so that a cavity whose interface
// cannot be rebuilt is put back: the tetrahedra and boundary triangles around the cavity (sorted
// numbers) with the words the operator rewrites (the first vertex and the four neighbours of a
// tetrahedron; the four words and four neighbours of a triangle), and the counts.
struct BlCavityUndo {
  std::vector<int> tets, tsave, tris, fsave;
  int nelem0 = 0, nface0 = 0;
  bool kept = false;  // kept for the current call
};

// What the insertion of one layer works on: the mesh, its cavity-operator view and work, the
// options of the operator, the cavity lists, the interface, the colours and wall flags, and the
// normals. Built once per layer (make_insctx_).
struct BlInsCtx {
  msh* mesh = nullptr;
  BlTables* t = nullptr;
  CavMesh cav;
  std::unique_ptr<CavWork> work;
  int insiopt[kInsIoptLen] = {};
  double insropt[kInsRoptLen] = {};
  std::vector<int> elsup, fasup, shell;
  CavLists lists;
  BlItf itf;
  Vec1<const int> coltyp, iblref;  // per colour, per surface reference
  int clayer = 0, il = 0;
  int trace = 0;
  // A layer cavity whose interface patch could not be rebuilt: the mesh is valid but the interface
  // no longer follows it, so nothing more is done to this layer and no layer follows.
  bool itf_lost = false;
  BlCavityUndo undo;
  int nundone = 0;    // layer cavities put back after a failed interface rebuild
  int ninserted = 0;  // points of the layer the normal insertion placed
};

// The context of layer il (colour clayer) over the mesh and the tables; the counts of the view are
// refreshed from the mesh before every operator call.
void make_insctx_(BlInsCtx& c, msh& m, BlTables& t, Vec1<const int> coltyp, Vec1<const int> iblref, int clayer,
                  int il);
// The interface routines' view of the mesh.
BlItfMesh itfmesh_(const msh& m, Vec1<const int> coltyp);
// The interface routines' view of the front of the tables (its faces, germs and visit stamps).
BlItf itf_of_(BlTables& t);

// The germ of an interface face located by (elem, iface) (the two words 4): the owner of wall
// triangle -elem when elem < 0, else the tetrahedron across local face iface of elem. 0 with its
// message and ierr 1 when there is none, or it is a boundary triangle or a deleted tetrahedron.
int fabogerm_(Cols<const int> bface, Cols<const int> intmat, Cols<const int> esuel, int elem, int iface, int& ierr);

// Germs after an insertion: fbase (per boundary point) of the vertices of the live new triangles
// nface0 + 1 .. nface, the work word of every new triangle cleared, base of the vertices of the
// live new tetrahedra nelem0 + 1 .. nelem; the highest number wins.
void blupdatebase_(int nelem0, int nelem, int nface0, int nface, Cols<const int> intmat, Cols<const int> bface,
                   Vec1<int> fwork, Vec1<const int> lpoib, Vec1<int> base, Vec1<int> fbase);

// The normals of the chain that starts at inor (lnors) and their base points (lpoil), npoil of
// them. inor not the head of its chain: its lines and ierr 1. More than mpoil: its lines and the
// run ends (code 13).
void findnorpoin_(int ld, int nlnor, Cols<const int> lnor, int inor, int mpoil, int& npoil, int* lpoil, int* lnors,
                  int& ierr);

// The faces of a triangle set (tris, neighbours across edges 1..3, a germ triangle per point)
// around the np points `pts` and, through the normal-to-face map of their normals, the faces across
// the listed edges of them; then, when they are edge-connected, their edges (smaller vertex, larger
// vertex, triangle): each inner edge once, and the open edges through a point. ierr 0; 9 a ball
// triangle without its point; 10 more than mlist faces or not connected; 1 a full stack; the ball
// walk's code. More than mited edges ends the run (code 13).
void findfalist_(msh& m, Cols<const int> tris, Cols<const int> neigh, StampCounter& counter, Vec1<int> fstamp,
                 Vec1<const int> germ, int np, const int* pts, const int* nors, int mlist, int& nlist, int* list,
                 int mited, int& nedge, int* edges, int debug, int& ierr);

// A point n = npoin + 1 at b + 1.2 (q - b) with the metric of q (6 per point), and a boundary-point
// record copied from q's when q is a boundary point (fbase 0). ierr 1, nothing changed, when the
// point or boundary-point capacity is reached.
void blclone_(int mpoin, int mboun, int& npoin, int& nboun, int b, int q, Cols<double> coord, Vec1<int> lpoib,
              Vec1<int> lpoin, Cols<int> bconi, Cols<double> bconr, Vec1<int> a1, Vec1<int> a2, Vec1<int> a3,
              Vec1<int> fbase, Cols<double> met, int& ierr);

// The re-evaluation of a normal is switched off: ifail 1 (a line when nface is at most 512).
void revalnor_(int nface, int& ifail);

// Inserts the point npoi1 of the chain headed by inor (base point ip): the interface patch around
// the chain's base points, a visibility test, the cavity of the tetrahedra beyond the patch and
// around its edges, the operator (once more with an outer point at 1.2 times the step after a first
// refusal), then the germs and the interface. ierr 0 when inserted; otherwise the code of the
// failure (1, 9, 10, 500, 1000, 2000, kInsFlatCavity, the operator's code, 2000 + the operator's
// code for a refused outer point, or the interface update's). A MITED overflow, a non-positive npoi1, a non-positive
// face in an edge record and a boundary point left without a germ triangle end the run (code 13).
// A cavity whose hull would leave with the new point a tetrahedron of relative volume (volume over
// the cube of its longest edge) below kInsFlatRelVolume takes the tetrahedron beyond that face, for
// kInsFlatRounds faces at most; when that does not clear it (or the tetrahedron beyond is of
// another colour) the point is refused with kInsFlatCavity and tried again in the next pass.
inline constexpr int kInsFlatCavity = 3000, kInsFlatRounds = 8;
inline constexpr double kInsFlatRelVolume = 1e-12;
void insnormal_(BlInsCtx& c, int inor, int ip, int npoi1, int& ierr);

// Inserts the points of the nlist normals (chain heads) of `list`, passes repeated while one both
// inserts and refuses; per point, its insertion code, parent and layer. With iopt(304) the report
// line (also into `bldata` when open). Writes "smoo.meshb", "intsurf.meshb" and "intsurf.solb". An
// empty list does nothing.
void am_insmulti_(BlInsCtx& c, Vec1<const int> iopt, std::FILE* bldata, int nlist, const int* list);

// Re-connects the cavity `cav` (its tetrahedra, and the caller's boundary triangles around the
// point) from point ipins through the operator under the caller's options, then keeps the germs
// and the interface: with the volume flag (blinsgetivol_) at 1 the faces of the patch (nlist faces
// lfabo) are pointed to their new tetrahedra; otherwise the faces of the new tetrahedra of the
// layers (any colour of type 2) against non-layer tetrahedra are rebuilt into the interface (border
// edges lline, nline pairs). The surface triangles handed to the operator are the caller's off the
// walls (at most 1024); the caller's count comes back 0. A cavity whose hull would leave with ipins
// a tetrahedron of relative volume below kInsFlatRelVolume is refused before the operator runs
// (ierro kInsFlatCavity, nothing changed). A rebuild that fails after the operator re-meshed the
// cavity of a boundary point (beside the border of the interface) puts the cavity back: the
// replaced tetrahedra and boundary triangles, their neighbours' links, the surface edge table, the
// germs and the interface count as they were, and the call is a refusal with the rebuild's code
// (c.nundone counts them). For an inner point, or when the operator reached beyond what was kept
// (four rings of tetrahedra round the caller's cavity, their boundary triangles and the triangles
// beside those), such a call sets c.itf_lost and prints its one warning line (the layer and the
// point): the mesh is valid, the interface no longer is. Otherwise the faces the call made or
// touched and their neighbours are checked and the first failing one ends the run (code 13), as
// does a boundary point left without a germ triangle. ierro: 0, the operator's code, 501 for a full
// candidate table, or the rebuild's code.
void insblcavity_(BlInsCtx& c, const int* insiopt, const double* insropt, int clayer, int ipins, CavLists& cav,
                  int nlist, const int* lfabo, int nline, const int* lline, int debug, int& ierro);
