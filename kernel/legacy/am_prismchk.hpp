// Validity checks of single layer prisms and their repair by merging two top points into one (a
// pyramid), and the flatness of a prism's side faces. Prisms follow the numbering of
// kernel/legacy/am_prismcfg.hpp; side k is the quadrilateral opposite base vertex k. Element forms
// after genvol_: a prism, a pyramid (base of four, apex, 0) or a tetrahedron (four points, 0, 0).
// Debug meshes are written on every call; the plain stops print their lines and end the run
// (code 13).
#pragma once

#include "kernel/legacy/am_prismgeo.hpp"
#include "support/cols.hpp"

// The deviation from flatness q(1..3) of the three sides and the flattest side imin (ties: 2 over
// 1, and 3 only when strictly flatter).
void deviaface_(Cols<const double> coord, const int* prism, double* q, int& imin);
// Merges top positions i and j (4..6) of the prism: the trial whose pyramid base is flatter wins
// (ties: position j takes the point of i); the per-vertex normals nrm and top points top (entry
// k - 3 for position k) follow. flag 0.
void pmergedg_(Cols<const double> coord, int* nrm, int* top, int* prism, int i, int j, int& flag);
// A valid prism stays as it is (flag 0). Otherwise every merge of a free top point (free: 3 flags
// in prism order, 1 for a point made for this prism) onto another top point is tried; the valid
// candidate that is both the flattest and the best balanced in area is kept (top follows), else
// flag 1. Candidates go to "prism.<d>.meshb", the kept one to "prism.opt.meshb".
void chkprism3_(Cols<const double> coord, int npoin, int* top, const int* free, int* prism, int& flag);
// The prism (f1, f3, f2, t1, t3, t2) of face iface (faces: 3 vertices a column) from its top points
// top (face order, with the normals nrm): a top edge running against its base edge is merged
// (pmergedg_), one below a quarter of its base edge stops the run. flag 1 when the element is still
// invalid, everything then restored. The element goes to "prism1.meshb".
void chkprism1_(Cols<const double> coord, int npoin, Cols<const int> faces, int iface, Cols<const int> nordat,
                int* nrm, int* top, int* prism, int& flag);

// The prism of face iface (faces: 3 vertices a column) from the layer normals of f1, f3, f2: one
// normal per vertex (its only one, or selecnorm_'s choice towards fanor(iface)), a new point along
// it where none is inserted yet (room for three asked, before any is added), then chkprism3_.
// place, chosen, top, prism as getfaprism_ gives them; flag the result of chkprism3_. New points
// stay whatever the result; pmark is 0 and lpoin itself for each of them.
void bestprism_(int mpoin, int& npoin, Cols<double> coord, Cols<const int> faces, Cols<const double> fanor,
                Vec1<int> pmark, Vec1<int> lpoin, int iface, const LayerNormals& ln, int nprism, int* place,
                int* chosen, int* top, int* prism, int& flag);
// Merges the top points of the flattest side of the prism (top and nrm in prism order follow): its
// top vertex onto the top of the side's first base end, else of its second; flag 1 (everything
// restored) when neither gives a valid element. A collapsed top stops. Writes "prism2.meshb".
void chkprism2_(Cols<const double> coord, int npoin, int* nrm, int* top, int* prism, int& flag);
// The best prism of each face of the fixed debugging list (609, 529, 530, 526, 640, 639) that the
// mesh has (up to nface) on a flagged surface (srfflag of lfasu, references 1..nsrf): an accepted
// one records its top points along its normals (row 2 of nordat) and joins the list (nprism of
// mprism), rewritten to "prism.meshb" each time. The normal columns 628 and 631 are printed when
// they exist (nlnor normals).
void buildprism_(int mpoin, int& npoin, Cols<double> coord, Cols<const int> faces, int nface, Vec1<const int> lfasu,
                 Vec1<const int> srfflag, int nsrf, Vec1<int> pmark, Vec1<int> lpoin, const LayerNormals& ln,
                 Cols<int> nordat, int nlnor, int mprism, int& nprism, Cols<int> prisms);
