// Host-face search with shape functions: for a point near a surface triangulation, the face onto
// which it projects from the side where its signed distance is positive, with the barycentric
// weights of the foot point (fshap, summing to 1) and the distance. A local search walks each
// point of a batch from its own start face across face edges (the triangle neighbours of fiese2b_,
// entry k the face across the edge opposite vertex k, 0 at an open edge); a brute force serves the
// points it leaves unfound.
//
// Faces: columns whose entries 1-3 are vertex numbers. Face types: 0 ordinary; 1 measured in the
// x-z plane (its edges without y component, its distance taken along y from y = max of its
// vertices). Coordinates and points: columns whose entries 1-3 are x, y, z. Every array is read from 1;
// arguments named `unused` are never read. `nprol` is the processor count of the run (1 on the
// command-line road, at most 512): the faces of the brute force are visited in that many blocks.
#pragma once

// Statuses of the local search.
inline constexpr int kHostNotFound = 0, kHostInFace = 1, kHostOscillated = 2, kHostOpenEdge = 3,
                     kHostTurnedNegative = 4;

// Local search of np points (their coordinates xp, ld ldc) from the start faces lfstart, at most mtry
// iterations. iorient -1 takes the signed distance positive on the side opposite the face normal,
// another value on the normal's side; 0 also switches off the negative-distance stop. On return
// lface holds the face found and status the outcome (0 when unfound: left to the brute force);
// points of status 2, 3 or 4 are projected onto the sides of their last face. lface2, lfprev and
// slast are work arrays of np entries. fshap has ld ldn.
void ficrf3v_(int ldc, int ldn, int ldf, int mtry, int iorient, int unused1, int unused2, int np, const int* lpoin,
              const int* faces, const int* ftype, const int* fneigh, const double* coord, const int* lfstart,
              int* lface, int* lface2, int* status, int* lfprev, const double* xp, double* fshap, double* dista,
              double* slast);

// Brute force for one point x over nface faces (in nprol blocks): the nearest face with a positive
// signed distance, within four times the distance to the nearest vertex of the guess face (no bound
// without a guess). A positive tag restricts the search to the faces whose three vertices carry it
// in tags. Without a candidate: face 0, dista 1e12, fshap (1, 0, 0).
void ficrf3bf_(int ldc, int unused1, int ldf, int unused2, int nface, int tag, const int* faces, const int* ftype,
               int guess, int& iface, const int* tags, const double* coord, const double* x, double* fshap,
               double& dista, int nprol);

// One block of the brute force: faces first .. last, the search box (xmin, ymin, zmin, xmax, ymax,
// zmax) given. fshap is written only when a candidate is found; else face 0 and dista 1e12.
void ficrf3bf_p_(int ldc, int unused1, int ldf, int unused2, int unused3, int tag, const int* faces, const int* ftype,
                 int& iface, const int* tags, const double* coord, const double* x, double* fshap, double& dista,
                 const double* box, int first, int last);

// The walk of a single point from `start` (at most 40 steps). ifend is the face found; a walk that
// wobbles, steps off an open edge or runs out of steps falls back on the nearest vertex of its face.
// A negative distance on the start face returns that distance in dista as a request for the brute
// force. An undefined face type or a fallback onto face 0 stops the run.
void ficrf3_(int ldc, int ldn, int ldf, int unused1, int unused2, const int* faces, const int* ftype,
             const int* fneigh, int start, int& ifend, const double* coord, const double* x, double* fshap,
             double& dista);
