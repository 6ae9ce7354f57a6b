// The iso-line road: critical points of a per-vertex field on the boundary triangulation, the
// extraction of its level lines as edge lists, and the ordering, measuring, resampling and alignment
// of those lines.
//
// Triangles: bface(1..3, f) the vertices (a non-positive first entry marks a deleted triangle),
// fsufa(k, f) the triangle across edge k (opposite vertex k), 0 on an open edge. Entities are
// numbered from 1.
#pragma once
#include <vector>

#include "support/cols.hpp"
#include "support/lazy_array.hpp"

class StampCounter;

// Critical-point kinds of the lists of zub_xtremapoints_.
inline constexpr int kCritMax = 0, kCritSaddle = 1, kCritMin = 2, kCritOutside = -10;

// Critical points of `field` over the vertices 1..npoin of live triangles whose value lies in
// [isomin, isomax]: maxima (kind 0), saddles (1) and minima (2, never on an open edge), appended to
// lcrit/kcrit (ncrit set; at most mcrit, a warning when more are found). `faceof` (one per point) is
// overwritten with a triangle of each vertex (0 for none); pmark (one per point) and lface (one per
// triangle) take stamps from `counter`, two per examined vertex.
void zub_xtremapoints_(int ldface, int npoin, int nface, Cols<const int> bface, Cols<const int> fsufa,
                       StampCounter& counter, Vec1<int> faceof, Vec1<int> pmark, Vec1<int> lface,
                       Vec1<const double> field, double isomin, double isomax, int mcrit, int& ncrit,
                       Vec1<int> lcrit, Vec1<int> kcrit);

// Sets flag(p) = 1 for both vertices of every open edge of the live triangles (flags not cleared).
void get_bordernodes_(int nface, Cols<const int> bface, Cols<const int> fsufa, Vec1<int> flag);

// ---- level-line extraction ----------------------------------------------------------------------

// The mesh members the extraction reads and grows. Row lengths: bface/fsufa ldface, bconi 6,
// bconr 5, coord 3. New points take npoin + 1 and boundary point nboun + 1.
struct IsoMesh {
  int ldface = 4;
  int mpoin = 0, mboun = 0;
  int npoin = 0, nboun = 0, nface = 0;
  double* coord = nullptr;
  int* lpoib = nullptr;
  int* lpoin = nullptr;
  int* bconi = nullptr;
  double* bconr = nullptr;
  int* bface = nullptr;
  int* fsufa = nullptr;
  int* lfasu = nullptr;
  int* base = nullptr;   // a germ triangle per point
  int* pmark = nullptr;
  int* lface = nullptr;  // one stamp per triangle
  double* field = nullptr;
  StampCounter* counter = nullptr;
};

// The point filter of the accepted points: 11 integers and 6 doubles per octant.
struct IsoFilter {
  int mocta = 0, nocta = 0;
  LazyArray<int> locta;
  LazyArray<double> bocta;
  // An empty root over box (xmin xmax ymin ymax zmin zmax) for mocta octants; the records are zeroed
  // lazily, so only the octants the filter makes are touched.
  void reset(const double box[6], int mocta_);
};

// The iso edges: 4 integers per edge (two ends, then the links of am_topoline_), one reference each.
struct IsoEdges {
  int nedge = 0;
  std::vector<int> edges;
  std::vector<int> eref;
  void clear() { nedge = 0, edges.clear(), eref.clear(); }
};

// Level through vertex v by a flood fill from its ball (germ base(v)); points within eps of an
// accepted point are reused. `stack` is the face work list (grown as needed).
void zub_getisomsh_(IsoMesh& m, int v, double eps, IsoEdges& iso, IsoFilter& filter, std::vector<int>& stack);
// Level c by a scan of every live triangle; a point strictly closer than eps is reused.
void zub_getisomshfull_(IsoMesh& m, double c, double eps, IsoEdges& iso, IsoFilter& filter);
// The levels through the vertices of a critical-point list that are not extrema (kinds other than
// 0, 2, -10), the edges referenced by the list entry; writes "iso.meshb" in dimension ndimn.
// nstart is set to npoin at entry.
void zub_reebisomsh_(IsoMesh& m, int ndimn, int& nstart, IsoEdges& iso, int ncrit, Vec1<const int> lcrit,
                     Vec1<const int> kcrit);
// The levels of a list of values by full scans (reference = list entry); writes "iso.meshb".
void zub_listisomsh_(IsoMesh& m, int ndimn, int& nstart, IsoEdges& iso, int nval, Vec1<const double> vals,
                     double eps);

// Fills base: 0 for points 1..npoin, then each live triangle's vertices get it, the last one winning.
void zub_setgerms_(IsoMesh& m);
// The filter over the bounding box of points 1..npoin (capacity mpoin + 8 octants) with every point.
void zub_inifilter_(IsoMesh& m, IsoFilter& filter, double box[6]);

// ---- iso-line polylines --------------------------------------------------------------------------

// Walks the line of iso edge `start` (links in entries 3 and 4): m nodes in `nodes`, the edge ending at
// each node in `ledg` (the start edge at 1), at most mlist stored (m keeps counting), closed 1 or 0.
// Every edge walked gets the mark value. A junction (negative link) ends the walk as a free end.
void reeb_getline_(Cols<const int> edges, int mark, Vec1<int> emark, int start, int mlist, int& m, Vec1<int> nodes,
                   Vec1<int> ledg, int& closed);
// Sum of the lengths of the edges whose two ends differ.
void reeb_lenline_(int nedge, Cols<const double> coord, Cols<const int> edges, double& len);
// Resamples the ordered line nodes(1..m) at nsub equally spaced arc lengths: nout = nsub + 2 nodes,
// the two ends included; a sample within 1e-5 (relative) of a node reuses it, others are new line
// points numbered `iline`. s is a work list of m lengths. ierr 1 on a full point list.
void reeb_sublineunif_(IsoMesh& m, int nsub, int nnode, Vec1<const int> nodes, Vec1<double> s, int iline, int& nout,
                       Vec1<int> out, int& ierr);
// Rotates the closed column `cur` (count, then nodes, first = last) so that it starts at the node
// facing the first node of `prev`; `work` holds as many entries as `cur`.
void reorder_iso_(Cols<const double> coord, const int* prev, int* cur, int* work);
// Cuts the line nodes(1..m) into nnewp + 1 pieces of length lenlin / (nnewp + 1); out/pos at most
// mline entries. ierr 1 on a full list.
void reeb_subline_(IsoMesh& m, int& nnewp, int nnode, Vec1<const int> nodes, int closed, double lenlin, int iline,
                   int mline, int& nout, Vec1<int> out, Vec1<int> pos, int& ierr);
