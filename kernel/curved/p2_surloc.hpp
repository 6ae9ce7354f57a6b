// Localisation of a point among the curved (quadratic) triangles of a planar mesh (z = 0): the face
// that holds it with its reference coordinates, or the closest face of the region searched and the
// distance to it. The curved search walks over the faces with a stack, trying in each face the
// Newton inverse evaluation and leaving it through the edge or around the vertex where the closest
// point landed; it may enlarge the caller's cavity list with the faces it walks into.
//
// Mesh: `coord` 3 doubles a point; `bface` vertices (a face is alive when entry 1 is positive),
// `fsufa` across edge k (opposite vertex k): a face, 0 for an open edge, a negative value for a
// non-manifold edge; `bfaho` the mid-edge nodes of edges (1,2), (2,3), (3,1); `lfasu` the surface
// reference of each face. Work shared with other walks: the stamp counter and one mark per face
// (marks are never cleared; a face is reached by a search when its mark is at or above the search's
// first stamp), the search stack (mstack faces), the cavity list (mcav, ncav, cav), and the
// tessellation of the inverse evaluation.
//
// Error codes: 0 or below found (a negative value comes from the inverse evaluation); 1, 2 a ball
// of faces failed; 3 out of faces; 4 maxit trials without the point; 5 nrm0 negative or not a
// number; 6 the cavity list overflowed (ncav left above mcav); 9 the stack overflowed. A face
// accepted as holding the point keeps the code of its inverse evaluation.
#pragma once

#include "kernel/curved/p2_inveval.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

struct P2SurfMesh {
  int npoin = 0;
  int nbfac = 0;
  Cols<const double> coord;  // ld 3
  Cols<const int> bface;
  Cols<const int> fsufa;     // same ld as bface
  Cols<const int> bfaho;
  Vec1<const int> lfasu;
};

// The entry: checks the start face (out of range or dead: the first alive face, with the
// straight-sided pre-localisation whatever the allowance; no alive face stops the run with
// " ## empty mesh caught by am_p2surloc", code 13), pre-localises on the straight faces when the
// allowance is below 1, runs the curved search (ndim 2, 10 trials, nrm0 1, eps 2^-52) and returns
// the Euclidean distance between the point and the image of the coordinates.
void am_p2surloc2d_(const P2SurfMesh& m, StampCounter& counter, Vec1<int> marks, int mstack, int* stack, int mcav,
                    int& ncav, int* cav, const double* point, int& face, double* coor, double& dist, int iverb,
                    int allowance, InvP2Work& work, int& ierr);

// The curved search from `face` and the cavity list; `found` the image of the coordinates
// (ndim doubles). A face out of range is replaced by the first alive face (none: the run stops with
// " ## invp2eval was given an emtpy mesh !!! ", code 13).
void am_ginvp2eval_bktrk_(const P2SurfMesh& m, int ndim, StampCounter& counter, Vec1<int> marks, int mstack,
                          int* stack, int maxit, int mcav, int& ncav, int* cav, const double* point, int& face,
                          double* coor, double* found, double nrm0, double eps, int allowance, int iverb,
                          InvP2Work& work, int& ierr);

// The faces around `vertex` from the germ (across manifold edges and non-manifold chains of at most
// 128 faces), each marked with a fresh stamp; those whose mark was below stamp0 are also listed as
// new. ierr 1 for a germ below 1 or without the vertex, a deleted neighbour or more than `cap`
// faces; the chain walk's code when it fails.
void ballfr_mar0_(Cols<const int> bface, Cols<const int> fsufa, Vec1<int> marks, StampCounter& counter, int stamp0,
                  int vertex, int germ, int cap, int& nnew, int& nball, int* newf, int* ballf, int& ierr);
