// The position of one vertex that gives the best quality to one tetrahedron in the metric field,
// found by the conjugate-gradient minimiser.
//
// With the vertex v of tetrahedron t at the trial position x (3): J is six times the metric volume
// (signed, D sqrt|det M| with M the plain mean of the four vertex metrics), Q = I^(3/2) / J the
// quality (I the sum of the squared metric lengths of the six edges; 12 sqrt(3) for the regular
// tetrahedron), h2 = J^2 / m (m the largest squared norm of the four face cross products, at least
// 1e-30) and the height flag 2 when htar2 > h2 (after the line "hopt, htar2"), else 0. The
// minimised cost is f = -1/q with the signed quality q = W Q, W = 1 for J > 0 and -1000 otherwise,
// so an inverted or flat position costs nearly 0, above any valid one.
#pragma once
#include "support/cols.hpp"

// The cost f at x and, when bit 0 of mode is set, its gradient grad (3). iout = -1. ierr = 1 when
// v is not a vertex of t (nothing computed then; ierr is not written otherwise).
void avgqualop0_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int t, int v,
                 const double* x, double& J, double& Q, double& h2, double htar2, double& f, double* grad, int& iout,
                 int mode, int& hflag, int& ierr);

// Minimises the cost from x (the minimiser called at most maxit + 1 times); x receives the position
// the minimiser left, maxit the number of its calls, tol the tolerance used on |g| / |g0| (0.01
// when the given one is not positive). ierr 0 converged (a start with a zero gradient is accepted at
// once as stationary), 1 iteration limit, 2 line-search failure. iprt > 0 prints the progress.
// v must be a vertex of t.
void cgqualop0_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int t, int v, double* x,
                double& J, double& Q, double& h2, int& maxit, double& tol, int& iout, int iprt, double htar2,
                int& hflag, int& ierr);

// cgqualop0_ from the current position of v with the limit 200 and the tolerance 0.01.
void am_bestposel_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int t, int v, double* x,
                   double& J, double& Q, double& h2, int iprt, double htar2, int& hflag, int& ierr);
