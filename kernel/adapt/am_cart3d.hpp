// Frontal volume point creation: from the vertices on the boundary of the remeshed domains, points
// are propagated into the volume along the eigen-directions of the metric at unit metric spacing
// (three directions, or a hexagonal pattern in the three eigen-planes), kept when the point filter
// accepts them, inserted, and the old interior vertices too close to them are collapsed away.
#pragma once
#include "kernel/adapt/am_insvolpoin.hpp"
#include "kernel/adapt/am_volmesh.hpp"
#include "kernel/locate/am_octree.hpp"

struct msh;

// The point filter of a loop: octants of 11 integers and 6 doubles with their count and capacity,
// and the work lists of its searches.
struct PointFilter {
  int mocta = 0, nocta = 0;
  int* locta = nullptr;
  double* bocta = nullptr;
  OctPointQueryWork* qwork = nullptr;
};

// The direction heap: records of 4 doubles (key: the size of the metric along the unit direction
// that follows) with the vertex each starts from, smallest key at the root; capacity mheap.
struct DirHeap {
  int mheap = 0, nheap = 0;
  double* rec = nullptr;  // 4 * mheap
  int* ver = nullptr;     // mheap
};

// The walk view of the mesh with its present counts.
WalkMesh current_walk(const CavMesh& c);

// A candidate point of the frontal generators: its position and metric, its tetrahedron in the
// mesh (0 when it was not located there) and in the background.
struct Candidate {
  double x[3], mx[6];
  int host = 0, bhost = 0;
};

// The candidate of parent p along the record rec (step, unit direction) with sign s: located in
// the mesh from base(p) (`in_mesh`; `domain`: its tetrahedron must lie in a remeshed domain) and in
// the background from gerbk(p) (am_search2_ both, leaving the mesh refuses), given the background
// metric, placed at unit metric length from p (adaplen_) and asked of the filter; true when kept.
bool frontal_candidate_(msh* mesh, VolMesh& m, VolBack& bk, PointFilter& f, StampCounter& stamps, WalkRandom& rng,
                        int p, const double* rec, double s, bool domain, Candidate& cd, bool in_mesh);
// Drops the heap records whose two candidates are both refused, sorts the rest by key (a valid
// heap) and prints " potential compression " with the number dropped and the number left.
void frontal_prune_(msh* mesh, VolMesh& m, VolBack& bk, PointFilter& f, StampCounter& stamps, WalkRandom& rng,
                    DirHeap& h);

// Writes the candidate into vertex slot q (coord, met) and inserts q into the filter; a failed
// insertion prints "  ## insertion failed " with q, the octant count and the position, writes the
// filter to "octree.meshb", calls the step hook and gives false.
bool frontal_insert_(VolMesh& m, PointFilter& f, int q, const Candidate& cd);

// Pushes the record (key, d) of vertex ip; an entry goes above every parent whose key is not smaller.
// A full heap sets ierr 1 and changes nothing.
void dirheap_push(DirHeap& h, double key, const double* d, int ip, int& ierr);
// Removes the entry at position pos (1..nheap): the last entry takes its place and goes up while its
// key is below its parent's, else down past every child whose key is not greater (the right child
// when its key is smaller than the left one's). A position outside 1..nheap changes nothing.
void dirheap_remove(DirHeap& h, int pos);

// Pushes the propagation directions of a vertex of metric `met`: the smallest-size eigen-direction,
// then either the two others (mode 1, 2) or, in mode 3, two skew directions in each eigen-plane.
// A full heap prints "  ## no enough memory ... in heap list " and sets ierr 1.
void adddirlistvol_(int mode, int ip, const double* met, DirHeap& heap, int& ierr);

// adaplen2_ with the target length 1.
void adaplen_(msh* mesh, VolBack& bk, const double* p0, const double* m0, double* p1, double* m1, int& host,
              int& ierr);

// Propagates points from the front (nfront vertices) while the direction heap holds directions;
// each accepted point becomes a new vertex (coord, met, base, gerbk, lpoib 0, pmark 0, colpoi 0,
// fixpoi = parent's + 1, parent) and enters the filter. A full vertex capacity stops the
// propagation with a warning (ifullp 1).
void am_poifrontalsort_(int mode, int nfront, const int* front, DirHeap& heap, msh* mesh, VolMesh& m, VolBack& bk,
                        PointFilter& f, int* fixpoi, int* parent, int& ifullp);

// The front of the frontal generation: each vertex of a face of a live tetrahedron of a remeshed
// domain (tagvol not 0) that lies on the boundary or against another domain, once (stamped `mark`
// in the point marks), listed in `front` (room for npoin) with its entry of `fixed` set to 1.
// Returns the count.
int cart3d_front_(VolMesh& m, int mark, int* front, int* fixed);

// The frontal step of the volume loop (icart = iopt slot 96; 0 only prints the mode). Creates the
// points, inserts them (insvolpoin0_ with the working option set reset for it), then collapses the
// old free interior vertices that the filter would reject. `heapi`, `heapr`: the loop's edge work
// (medge / 4 heap records fit in them); `parent`: a per-vertex work array.
void am_cart3d_(int icart, const int* iopt, const double* dopt, msh* mesh, int insdum, int* insiopt, double* insropt,
                VolMesh& m, VolBack& bk, int medge, int* heapi, double* heapr, PointFilter& f, int* fixpoi,
                int* parent, VolBook& book, CavWork& w);
