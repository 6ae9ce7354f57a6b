// Adaptive tessellation of the reference triangle, which hands out the starting points of the
// Newton inverse evaluation: a pool of points (pool.ld() parameter coordinates each, 2 in use) and
// faces over them (3 point numbers a face), with one weight per point supplied by the caller (large
// where the point's image is close to the target; a new point gets -1, not yet evaluated). When
// every point has been handed out the face of largest score is split into four, its new points
// placed towards the better-weighted corners. All arrays are the caller's, with their capacities
// (mpool points, mfacl faces); nothing keeps state.
//
// Error codes: 0 done; 1 face capacity too small, a non-positive weight on the face chosen, or
// capacities too small to start; 2 point capacity too small; 3 cursor beyond the pool.
#pragma once

#include "support/cols.hpp"

// Points (0, 0), (1, 0), (0, 1) with weights -1 and the face (1, 2, 3); error code 1 (and nothing
// written) when mpool < 3 or mfacl < 1, otherwise left as it was.
void aux_initessel_(int mfacl, int& nfacl, int mpool, int& npool, Cols<double> pool, Cols<int> faces,
                    Vec1<double> weights, int iverb, int& ierr);
// Moves the cursor to the next point, refining first when the cursor is at the last point
// (nfacl_prev receives nfacl before the refinement); on a failed refinement the cursor stays.
void aux_getnexttessel_(int mfacl, int& nfacl, int mpool, int& npool, Cols<double> pool, Cols<int> faces,
                        int& nfacl_prev, Vec1<double> weights, int& cursor, int iverb, int& ierr);
// One refinement. The capacities must leave room for splitting every face (4 nfacl <= mfacl,
// npool + 3 nfacl <= mpool).
void tesselweight_(int mfacl, int& nfacl, int mpool, int& npool, Cols<double> pool, Cols<int> faces,
                   int& nfacl_prev, Vec1<double> weights, int iverb, int& ierr);
// Debug dump: "tess<npool>.meshb" (the points, then the target, and the faces) and
// "tess<npool>.solb" (the weights, 0 at the target).
void aux_wrttessel_(int nfacl, int npool, Cols<const double> pool, Cols<const int> faces,
                    Vec1<const double> weights, const double* target);
