// The quality costs that the point optimisers minimise, with their gradients with respect to the
// coordinates of the moved points.
//
// A set of npopt moved points is tried at the positions xopt (3 per point) with the metrics metopt
// (6 per point); the cost is built from the qualities of the neopt tetrahedra lelopt(1..neopt).
// Column j of lvopt belongs to lelopt(j): entry k is the moved point (1..npopt) standing at vertex
// k of that tetrahedron, or a value below 1 for a fixed mesh vertex (read from coord and met).
//
// Element e is measured in the plain mean M_e of its four vertex metrics: V_e = D_e sqrt|det M_e| / 6
// (D_e = det(P2-P1, P3-P1, P4-P1)), L_e the sum of the squared metric lengths of its edges, and
// Q_e = w_e L_e^(3/2) / V_e (72 sqrt(3) for a regular tetrahedron of unit edges, larger worse), with
// w_e = 1 for V_e > 0 and a large weight otherwise (100000 npopt in the plain form, 100 npopt in the
// deviation form), so an inverted element gives a large negative term. The gradient is the exact
// derivative of the cost with the metrics held fixed.
//
// ierr = -1 on entry asks for a strict evaluation: at the first listed element with V_e <= 0 the
// routine sets ierr = 1 and returns (fopt then holds the sum over the elements before it and gopt
// is incomplete). Any other value is left unchanged.
#pragma once
#include "support/cols.hpp"

// Plain form: fopt = sum of Q_e; gopt (3 npopt) is cleared first and receives the gradient when
// `grad` is set; volopt(e) = V_e when `vols` is set. With `inv`, fopt = -1/S and the gradient
// is scaled by 1/S^2 accordingly.
void avgquaopt_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int neopt,
                Vec1<const int> lelopt, int npopt, Cols<const int> lvopt, Cols<const double> xopt,
                Cols<const double> metopt, Vec1<double> volopt, double& fopt, Cols<double> gopt, bool grad, bool vols,
                bool inv, int& ierr);

// Deviation form, with n = neopt and S the sum of Q_e: fopt = a S / n + b sum (Q_e - S)^2 / (2 n^2)
// (the spread taken from the sum), -1/fopt with `inv`. volopt(e) = V_e always. Prints "fopt avgsd"
// with the final cost. An empty list gives the cost 0 and a zero gradient.
void avgsdqopt_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int neopt,
                Vec1<const int> lelopt, int npopt, Cols<const int> lvopt, Cols<const double> xopt,
                Cols<const double> metopt, Vec1<double> volopt, double& fopt, Cols<double> gopt, bool grad, double a,
                double b, bool inv, int& ierr);

// The deviation form when `dev` is set (after the line "Computing cost func with std div a,b" with
// a and b), else the plain form.
void optimcostgrad_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int neopt,
                    Vec1<const int> lelopt, int npopt, Cols<const int> lvopt, Cols<const double> xopt,
                    Cols<const double> metopt, Vec1<double> volopt, double& fopt, Cols<double> gopt, bool grad,
                    bool vols, bool inv, bool dev, double a, double b, int& ierr);

// The power cost of the blob mover. The nelt tetrahedra lelt(1..nelt) with the local tables lnod
// (as lvopt above) and the nfree moved points xfree (3 each) with their metrics mfree (6 each):
// vol6(e) = E_e = D_e sqrt|det M_e| (six times the metric volume), qual(e) = Q_e = L_e^(3/2) / E_e
// (12 sqrt(3) for a regular tetrahedron), and cost = sum of w_e Q_e^a for a > 0, of -w_e Q_e^a for
// a < 0 (a = ipow). A tetrahedron with E_e <= 0 adds 1000 nfree w_e |Q_e|^a instead (a flat one,
// E_e = 0, is priced with Q_e = 1e30; a term is at most 1e300). A power of 0 prints "POWER = 0 IN
// opt_quaelfdif" and ends the run (code 13) before anything is written.
void opt_quaelfunc_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int nelt,
                    Vec1<const int> lelt, int nfree, Cols<const int> lnod, Vec1<const double> wgt,
                    Cols<const double> xfree, Cols<const double> mfree, Vec1<double> vol6, Vec1<double> qual,
                    double& cost, int ipow);
// The same with the gradient gcost (3 per moved point, cleared first; fixed vertices get nothing),
// the exact derivative with the metrics held fixed; iinv is set to 17 when a tetrahedron has
// E_e <= 0 and never reset.
void opt_quaelfdif_(Cols<const double> coord, Cols<const int> intmat, Cols<const double> met, int nelt,
                    Vec1<const int> lelt, int nfree, Cols<const int> lnod, Vec1<const double> wgt,
                    Cols<const double> xfree, Cols<const double> mfree, Vec1<double> vol6, Vec1<double> qual,
                    double& cost, Cols<double> gcost, int ipow, int& iinv);
