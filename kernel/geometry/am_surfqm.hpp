// Quadric fits of the boundary surface: the geometric metric of one boundary vertex from the
// curvature of the smooth sheets of its surface ball.
//
// Around a vertex p the boundary triangulation is cut into sheets: the pieces of its surface ball
// not separated by feature edges (edges of non-zero type in the global edge table). On each sheet a
// height function h(u, v) is fitted by least squares in the frame (n, t1, t2) of the most normal
// direction n of the sheet's triangles; its principal curvatures give the sheet metric by the chord
// rule of am_surfmetcurv_ (kernel/geometry/am_surfmetcurv.hpp); the vertex metric is the
// intersection of its sheets' metrics. A flat sheet gives the base metric m0 times the identity.
//
// Records (6 doubles a metric, in the order m11, m12, m13, m22, m23, m33):
// - frame: 9 doubles, the unit normal n, then the tangents t1 and t2 (frenet3_);
// - height coefficients: 9 doubles, h = x1 u^2 + x2 v^2 + x3 uv + x4 u + x5 v + x6 u^3 + x7 v^3
//   + x8 u^2 v + x9 u v^2 (the fit fills x1..x3 and zeroes the rest);
// - derivative record: 18 doubles, S, S_u, S_v, S_uu, S_uv, S_vv of S(u, v) = u t1 + v t2 + h n;
// - curvature record: 8 doubles, k1, its unit direction d1, k2, its unit direction d2, |k1| <= |k2|.
//
// Stamps: pstamp (per vertex) and fstamp (per triangle) share one counter; each walk takes fresh
// values from it and never clears the arrays. Nothing is allocated: the work lists are fixed local
// arrays (kSurfqmBall triangles per ball and per sheet, kSurfqmBall neighbours, kSurfqmRows rows).
#pragma once
#include "kernel/geometry/am_normal.hpp"
#include "support/cols.hpp"

constexpr int kSurfqmBall = 1024;  // triangles of a surface ball or sheet, neighbours of a sheet
constexpr int kSurfqmRows = 100;   // rows of one least-squares fit

// The fitting parameters shared by every vertex of a run.
struct SurfqmLaw {
  double m0 = 0.0;     // base eigenvalue (1/hmax^2)
  double eps = 1.0;    // relative chord tolerance
  double hmin = 0.0;   // no lower size bound when not positive
  double hmax = 1.0;   // upper size bound
  int law = 1;         // 1 anisotropic, any other value isotropic
  double ratio = 0.0;  // largest anisotropy ratio, applied when at least 1
};

// The metric of boundary vertex p (met, 6 doubles), k a boundary triangle of p. Only sheets that
// start from a triangle whose reference r lies in 1..nsurf with flags[r] > 0 are fitted (a sheet may
// run into unflagged triangles). devmax and hgtmax: the largest fit deviation and the largest
// distance from the tangent plane of the last sheet fitted. nwarn: the run's warning counter of the
// normal warnings (printed while it is below 16). ierr: 1 when p is not a boundary vertex, k does
// not hold p or the surface ball cannot be walked (met is then m0 times the identity); else the code
// of the last sheet fitted. A metric that is not positive definite after an intersection is reset
// to m0 times the identity with its message. A triangle whose neighbour does not list it back ends
// the run (code 13). A sheet bounded at p by two edges it does not cross (feature or open edges) is
// fitted on one side of the line through their other ends (see surfqm1_). A line edge that runs
// inside one smooth surface (line_inside_surface: a seam) is crossed, as a plain edge is.
void surfqm0_(SurfMesh& m, Cols<const double> coord, Cols<const int> bface, Vec1<const int> lfasu,
              Cols<const int> fsufa, Cols<const double> norfa, Vec1<const int> lpoib, Vec1<int> pstamp,
              Vec1<int> fstamp, StampCounter& counter, int nsurf, Vec1<const int> flags, int p, int k,
              const SurfqmLaw& law, double* met, double& devmax, double& hgtmax, int& nwarn, int& ierr);

// The fit and metric of one sheet of p: nf triangles sheet[1..nf]. Outputs: met (6), devmax, hgtmax,
// the neighbours recorded (nnei of at most mnei, nei[i] found through triangle neifac[i]). ierr 0;
// 1 p is not a boundary vertex; 2 no most normal direction; 3 the most normal direction is too
// short (squared length below 0.001); 4 the least-squares solve or the curvature computation failed
// (rank-deficient rows or a solver status other than 0: the sheet keeps m0 times the identity, with
// a warning). A sheet whose neighbours all lie in the tangent plane, or with three usable
// neighbours or fewer, gives m0 times the identity with ierr 0. line (null: none): the direction
// of a feature line through p that bounds the sheet on one side; the sheet is then fitted in the
// line's frame with a tilt across the line in place of the curvature across it (u^2, uv, v).
void surfqm1_(Cols<const double> coord, Cols<const int> bface, Cols<const double> norfa, Vec1<const int> lpoib,
              Vec1<int> pstamp, StampCounter& counter, int p, int nf, Vec1<const int> sheet, const SurfqmLaw& law,
              double* met, double& devmax, double& hgtmax, int mnei, int& nnei, Vec1<int> nei, Vec1<int> neifac,
              int& nwarn, int& ierr, const double* line = nullptr);

// The derivative record of the graph surface at (u, v): uv 2 doubles, frame 9, x 9 coefficients
// (cubic height model); evalsurfqm1_ takes the 5 coefficients of u^2, v^2, uv, u, v.
void evalsurfqm1d3_(const double* uv, const double* frame, const double* x, double* deriv);
void evalsurfqm1_(const double* uv, const double* frame, const double* c, double* deriv);

// Principal curvatures and directions of a derivative record: nor the unit normal, curv the
// curvature record. ierr 0; 1 S_u x S_v is zero; 2 the first fundamental form is degenerate; 3 the
// eigen solver failed (each with its warning).
void am_surfq1curv_(const double* deriv, double* nor, double* curv, int& ierr);

// A compact metric from a derivative record: each principal curvature r gives the eigenvalue
// r^2 / max(4 |eps (2 - eps)|, 1e-5) bounded to [1/hmax^2, 1/hmin^2], 1/hmax^2 along the normal.
// met starts at 1/hmax^2 times the identity; ierr as am_surfq1curv_ (ip names the vertex).
void am_surfmet_(int ip, double eps, double hmin, double hmax, const double* deriv, double* met, double* nor,
                 int& ierr);
