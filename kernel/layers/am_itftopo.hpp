// The layer interface: the faces between the tetrahedra of the layers built so far (colour type 2)
// and the rest of the volume, its checks, its rebuild after an insertion and its update.
//
// Per interface face (4 words, numbered from 1; a first word 0 marks a deleted slot, never reused):
//   bfabo  the three vertices and the tetrahedron on the layer side (minus the wall triangle for a
//          face of the wall);
//   levoi  the faces across edges 1..3 (edge k opposite vertex k, kTriEdge; 0 or less: an open
//          edge) and the local number (kTetFace) of the face in its layer-side tetrahedron;
//   fabref a reference (-1 for a face made inside a replaced patch).
// fagerm holds one interface face per point. The faces, points and candidates are stamped with
// fresh values of the caller's counter.
#pragma once

#include "support/cols.hpp"

class StampCounter;

// The interface arrays of one generation, with their count and capacity.
struct BlItf {
  int mfabo = 0;
  int* nfabo = nullptr;
  Cols<int> bfabo, levoi;
  Vec1<int> fabref, fagerm;
  StampCounter* counter = nullptr;
  Vec1<int> pstamp, fstamp;  // per point, per interface face
};

// The mesh side the interface routines read (and colour).
struct BlItfMesh {
  int npoin = 0;
  Cols<const double> coord;
  Cols<const int> intmat, esuel;
  Vec1<int> coltet;
  Vec1<const int> coltyp;
  int nelem = 0, nface = 0;  // for the volume dump of a failed rebuild
  Cols<const int> bface;
  Vec1<const int> lfasu;
  int verbosity = 0;  // the run's: traces and debug meshes of the rebuilds
};

// Candidate faces of a rebuild: a triangle table of the kernel (am_addhshbfa_) of 8 buckets and
// 512 records; record i holds the three vertices, the new tetrahedron, its local face and the link.
inline constexpr int kItfHashHeads = 8, kItfHashRecs = 512;
struct ItfCandidates {
  int nf = 0;
  int heads[kItfHashHeads] = {};
  int recs[6 * kItfHashRecs] = {};
};

// The replaced patch: the old faces touched by the insertion (lfabo, nlist), its border edges
// (lline, nline pairs), the point whose open-border edges are left alone when nline is 0, and the
// new point (printed only; 0 for none).
struct ItfPatch {
  int nlist = 0;
  const int* lfabo = nullptr;  // lfabo[0] is entry 1
  int nline = 0;
  const int* lline = nullptr;  // pairs
  int ip = 0, npoi1 = 0;
};

// The check of interface face ifa under the caller's name: a slot outside 1..nfabo or deleted
// gives ierr 0 silently; otherwise the neighbours must point back across the same edge, the
// layer-side tetrahedron must be alive, hold the face at its local number, carry a layer colour
// and not face another layer tetrahedron. A failure prints its messages, the blocking line and
// writes "debug.meshb" (the interface), ierr 1. Nothing is changed.
void chkitffa_(const char* name, const BlItfMesh& m, const BlItf& itf, int ifa, int& ierr);

// Gives colour 1 to the tetrahedra nelem0 + 1 .. nelem.
void itferror_(int nelem0, int nelem, Vec1<int> coltet);

// The rebuild of a replaced patch from the nf candidates: new faces appended (inheriting the
// reference of the old face they meet at the border, -1 inside), linked to each other and to the
// untouched interface, germs updated, every new face checked, the old faces deleted. A candidate
// that repeats an old face of the patch takes one slot for all its border edges. ierr 0; 1 for a
// full edge table, an old border edge met twice, a missing edge, or a candidate met by two old
// faces; 2 for an edge of more than two
// candidates; 100 when the capacity is reached (the slots already counted are cleared). Each error
// gives colour 1 to the new tetrahedra nelem0 + 1 .. nelem and leaves the interface as it was.
// The inconsistencies it cannot return from print their lines and end the run (code 13).
void itftopo_(const BlItfMesh& m, int nelem0, int nelem, const ItfCandidates& cand, BlItf& itf, const ItfPatch& patch,
              int debug, int& ierr);

// The interface after an insertion that appended tetrahedra nelem0 + 1 .. nelem and boundary
// triangles nface0 + 1 .. nface: germs (base) of the new tetrahedra's vertices, the work word of the
// new triangles cleared. With ivol 1 only the faces of the patch are pointed to the new tetrahedra
// holding them; otherwise, when inor is not 0, the new tetrahedra standing on an old face take the
// colour clayer, and the faces of new clayer tetrahedra against non-layer tetrahedra are rebuilt
// into the interface (itftopo_). ierr: 0, 501 for more than 512 candidates (colour 1 on the new
// tetrahedra), or the rebuild's code.
void itfupdate_(int clayer, BlItfMesh& m, int nelem0, int nelem, int nface0, int nface, int inor, Vec1<int> base,
                Vec1<int> fwork, BlItf& itf, const ItfPatch& patch, int ivol, int debug, int& ierr);

// Step shared with the boundary-layer cavity: with ivol 1, the faces of the patch found in a new
// tetrahedron (three vertices among its four) get it as layer-side tetrahedron and the position of
// its fourth vertex as local face; "check tet " and "tet : " for every new tetrahedron.
void itfvolume_(const BlItfMesh& m, int nelem0, int nelem, BlItf& itf, const ItfPatch& patch);

// The candidates of a rebuild: faces of the live new tetrahedra of colour clayer (with any_layer,
// of any colour of type 2: a cavity inside the layers re-meshes tetrahedra of several layers, each
// new one keeping the colour of the old one it replaces) whose neighbour is a tetrahedron of colour
// type other than 2. false when the table is full.
bool itfcandidates_(const BlItfMesh& m, int clayer, int nelem0, int nelem, ItfCandidates& cand, bool any_layer = false);

// The live interface faces through point ip reached from the face `germ` (which must hold ip)
// across their edges through ip, germ first, n of them into `ball`: a search that follows the
// neighbour links both ways round the point, so that it needs no consistent orientation of the
// faces and ends on any set of links. false when there are more than cap.
bool itfball_(const BlItf& itf, int ip, int germ, int cap, int& n, int* ball);

// The candidates that a cavity re-meshed from one of its own vertices ip adds to `cand`: the faces
// through ip between a new tetrahedron (nelem0 + 1 .. nelem) outside the layers and an old layer
// tetrahedron that are not yet interface faces (the layer tetrahedron they bounded went with the
// cavity), the old tetrahedron as their layer side. false when the table is full or the interface
// ball of ip has more than 1024 faces.
bool itfuncovered_(const BlItfMesh& m, const BlItf& itf, int nelem0, int nelem, int ip, ItfCandidates& cand);

// The interface as triangles (the nfabo slots, fabref as references) under `name`.
void itfwrite_(const char* name, const BlItfMesh& m, const BlItf& itf);
