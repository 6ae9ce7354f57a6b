// Point optimisation drivers: a set of mesh vertices moved together so as to lower the quality
// cost of am_optcost.hpp over the tetrahedra around them. The free minimisation (am_optpoints_)
// only proposes target positions; every trial position on the way to a target is then located in
// the background mesh, receives the metric interpolated there, and is refused when it inverts a
// tetrahedron (opt_linesearch_). The mesh changes only after a cost comparison: positions, metrics
// and background hosts of the moved points together.
//
// Arrays of the moved set as in am_optcost.hpp (neopt tetrahedra lelopt with the local tables
// lvopt; npopt points, point i being vertex ipopt(i)); positions 3 and metrics 6 per point. `volel`
// is a per-tetrahedron array of metric volumes: the drivers read its entries for lelopt and write
// back the first listed tetrahedron's volume at the final positions. The background is the one of
// the metric interpolation (walk mesh, log-metrics, stamps, counter, random state); `bhost` gives,
// for every mesh vertex, a background tetrahedron that contains it. Messages are free-form lines.
#pragma once
#include <vector>

#include "kernel/locate/am_locvol.hpp"
#include "support/cols.hpp"

// Free minimisation of the cost over the coordinates xopt (in/out) with the conjugate gradients
// (Fletcher-Reeves, no restart); the metrics metopt stay those of the starting positions. fopt and
// gopt end with the last evaluated cost and gradient; gratio = |gopt| / |first gopt|. budget: in
// the most evaluations, out the evaluations made. tol <= 0 becomes 0.01 (written back). The cost is
// the deviation form when `dev` is set, else the plain form. ierr: in the print level, out 0 the
// ratio fell to tol, 1 the budget was spent ("maxit reached with norm, eps"), 2 the minimiser's
// line search failed.
void am_optpoints_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int neopt,
                   Vec1<const int> lelopt, int npopt, Cols<const int> lvopt, Cols<double> xopt,
                   Cols<const double> metopt, Vec1<double> volopt, double& fopt, Cols<double> gopt, double& gratio,
                   int& budget, double& tol, bool inv, bool dev, double a, double b, int& ierr);

// Guarded backtracking on the segments from the mesh positions of the points to `target`: step
// w = step0, shrunk by `shrink` after a refused trial and halved after a walk failure (every point
// is moved again from its mesh position). Trial positions, metrics and hosts go to xtrial, mtrial,
// htrial (htrial may be hosts_in). status: -1 accepted (strict plain cost ftrial <= fref, no
// inverted tetrahedron), 1 step0, stepmin or shrink not positive, 2 the step fell below stepmin,
// 3 the total squared displacement fell below dispmin; `step` ends with the last step tried.
void opt_linesearch_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, const VolBack& back,
                     int neopt, Vec1<const int> lelopt, int npopt, Vec1<const int> ipopt, Cols<const int> lvopt,
                     Cols<const double> target, Vec1<double> volopt, Vec1<const int> hosts_in, Cols<double> gopt,
                     Cols<double> xtrial, Cols<double> mtrial, Vec1<int> htrial, double fref, double& ftrial,
                     double& step, double step0, double stepmin, double shrink, double dispmin, int& status);

// One pass of minimisation (tolerance 1e-8) and guarded line search (shrink 0.9) over the set;
// metopt and hwork also receive the line search's trial metrics and hosts, xtrial its positions.
// ierr: 1 normal end, 10 "No hope to optimize this " (hope above |cost| or a cost that is not a
// number), 12 "Rejected" (the mesh unchanged), or the line search's failure status (the mesh
// unchanged); with neopt = 0 the line search's status.
void am_movvolcg_(Cols<double> coord, Cols<const int> intmat, Cols<double> met, Vec1<double> volel,
                  const VolBack& back, Vec1<int> bhost, int neopt, Vec1<const int> lelopt, int npopt,
                  Vec1<const int> ipopt, Cols<const int> lvopt, Cols<double> xopt, Cols<double> metopt,
                  Vec1<double> volopt, Vec1<int> hwork, Cols<double> xtrial, Cols<double> gopt, double hope, int budget,
                  int& ierr);

// Work of am_movvolrk_: the line-search positions, metrics and hosts, and those of the second-order
// candidate, for npopt points.
struct MovRkWork {
  explicit MovRkWork(int npopt)
      : xls(3 * std::size_t(npopt)), xrk(3 * std::size_t(npopt)), mls(6 * std::size_t(npopt)),
        mrk(6 * std::size_t(npopt)), hls(std::size_t(npopt)), hrk(std::size_t(npopt)) {}
  std::vector<double> xls, xrk, mls, mrk;
  std::vector<int> hls, hrk;
};

// Passes of minimisation (tolerance 0.01), guarded line search (shrink 0.5) and the second-order
// candidate x0 + (1 + h)(x1 - x0) / 2 built from the line-search result x1 and its step h, keeping
// the better of the two; repeated while evaluations remain, the accumulated squared candidate
// displacement exceeds 1e-12 and h exceeds 1e-20. `ftol` is the hope threshold. ierr: 1 normal end,
// 10 no hope, 13 "Neither showed progress fopt0 fopt1 foptrk2", or the line search's status when
// the walk to a candidate failed (the points keep what earlier passes gave them).
void am_movvolrk_(Cols<double> coord, Cols<const int> intmat, Cols<double> met, Vec1<double> volel,
                  const VolBack& back, Vec1<int> bhost, int neopt, Vec1<const int> lelopt, int npopt,
                  Vec1<const int> ipopt, Cols<const int> lvopt, Cols<double> xopt, Cols<double> metopt,
                  Vec1<double> volopt, Vec1<int> hwork, Cols<double> gopt, MovRkWork& w, double ftol, int budget,
                  int& ierr);

// Work lists of am_optball_ for balls of at most mball tetrahedra.
struct OptBallWork {
  explicit OptBallWork(int mball_)
      : mball(mball_), ipos(std::size_t(mball_)), lvopt(4 * std::size_t(mball_)), volopt(std::size_t(mball_)) {}
  int mball;
  std::vector<int> ipos, lvopt;
  std::vector<double> volopt;
};

// am_movvolrk_ for the vertex ip alone, its ball (grown from the tetrahedron germ, at most mball
// tetrahedra, returned in nball, ball) as the listed tetrahedra; xopt (3) and metopt (6) are work.
// ierr: 1 normal end or an invalid germ ("  ## ERROR: OPTBALL: INVALID BASE FOR POINT "), 2 the
// vertex is missing from a tetrahedron of its ball, ball3_'s code when the ball fails, 10 and 13 as
// am_movvolrk_. w.mball must be at least mball.
void am_optball_(Cols<double> coord, Cols<const int> intmat, Cols<const int> esuel, Vec1<int> tstamp,
                 StampCounter& counter, Cols<double> met, Vec1<double> volel, const VolBack& back, Vec1<int> bhost,
                 int ip, int germ, int mball, int& nball, Vec1<int> ball, double* xopt, double* metopt, double ftol,
                 int budget, OptBallWork& w, int& ierr);
