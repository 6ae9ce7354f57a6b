// The metric of an adaptation pass from the solution fields carried by the mesh: for every field a
// scalar per vertex (a raw solution component, optionally normalised, a derived flow variable or
// the Euler fluxes), its own Lp metric (metric/am_getmetlp.hpp) intersected into the metric of the
// pass, and with several fields a final rescaling to the global target complexity.
//
// Solution values hold ncomp reals per vertex, read with the meaning of the equation type: type 2
// incompressible (c1 pressure, c2..c4 velocity, c5 energy or temperature), 3 to 6 compressible (c1
// density, c2..c4 momentum, c5 internal energy per unit volume, c9 pressure, c10 the reciprocal of
// the density, c11 the ratio of specific heats); turbulence values nturb reals per vertex (t1 the
// turbulent kinetic energy, t2 its dissipation).
#pragma once

#include <string_view>

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

struct msh;

struct RefBook;

// ---------------------------------------------------------------------------------------------
// Derived flow variables.

// The compressible variable `iuref` at the npoin vertices into `field`: 1 density, 2 velocity norm
// (its vector into `vec`, ndim per vertex), 3 energy, 4 pressure, 5 entropy, 6 Mach number,
// 7 temperature, 9 turbulent energy k, 10 its dissipation, 11 k^2/eps, 13 speed of sound. With
// `msg` >= 1 the selection line is printed, with `msg` >= 2 the field is also written to its debug
// file. Vorticity (8), the Smagorinsky viscosity (12), any other number, and a solution with too
// few components for the variable print their error lines and end the run with code 13.
void am_compunk_(int ndim, int ncomp, int nturb, int iuref, int npoin, Cols<const double> sol,
                 Cols<const double> tur, Cols<double> vec, Vec1<double> field, int msg);

// The incompressible variable `iuref`: 2 velocity norm (vector into `vec`), 3 and 7 the energy,
// 4 the pressure, 9, 10, 11 the turbulence quantities; density, entropy, Mach number, vorticity,
// the Smagorinsky viscosity, any other number and too few components end the run with code 13
// after their error lines. Silent on success.
void am_incounk_(int ndim, int ncomp, int nturb, int iuref, int npoin, Cols<const double> sol,
                 Cols<const double> tur, Cols<double> vec, Vec1<double> field);

// The field of a derived-variable code: `iuref` is the code's remainder by 100 (with its sign);
// the equation type chooses the table (2 incompressible, 3 to 6 compressible, any other ends the
// run with code 13). Prints the range of the field; a code above 100 subtracts the mean (printed),
// one above 200 then divides by max(|mean|, 1e-12).
void am_seleun_(int ndim, int code, int ntype, int ncomp, int nturb, int npoin, Cols<const double> sol,
                Cols<const double> tur, Cols<double> vec, Vec1<double> field, int msg);

// ---------------------------------------------------------------------------------------------
// Euler fluxes.

// The three inviscid flux vectors of one primitive state (entry 1 density, 2..4 velocity, 9 pressure,
// entries 5 and 10 whose product is the specific internal energy): F, G and H of 5 reals each.
void geteulerfluxes_(const double* state, double* f, double* g, double* h);

// The sum over the twelve distinct components of the compressible Euler fluxes (mixed components
// once) of their absolute Hessians, recovered with `method` (metric/am_hessrec.hpp), into `sum`
// (6 per vertex). `field`, `grad`, `hes`, `weight` and `work` are the recovery's work; `hes` is left
// with the absolute Hessian of the last component. A solution of fewer than 10 components ends the
// run with code 13.
void getmeteuler_(int method, int ntet, int npoin, int nface, int nedge, int ncomp, Cols<const double> coord,
                  Vec1<const int> lpoib, Cols<const int> intmat, Cols<const int> bface, Cols<const int> edges,
                  Cols<const double> sol, Vec1<double> field, Cols<double> grad, Cols<double> hes,
                  Cols<double> sum, Vec1<double> weight, Vec1<double> work);

// ---------------------------------------------------------------------------------------------
// Solution fields to metric.

// The mesh of the fields. `coltet` holds the domain number of each tetrahedron (1..ndom); `dist`
// and `facebl` the wall distance and nearest wall triangle of each vertex; `fnor` the unit normals
// of the boundary triangles. The recovery edge list holds nedge edges with room for medge: the
// edges of the Hessian correction are written behind them.
struct FieldsMesh {
  int npoin = 0, ntet = 0, nface = 0, ndom = 0;
  Cols<const double> coord{nullptr, 3};
  Cols<const int> intmat{nullptr, 4}, bface{nullptr, 4};
  Vec1<const int> lfasu, lpoib, coltet;
  Cols<const int> bconi{nullptr, 6};
  Cols<const double> bconr{nullptr, 5}, fnor{nullptr, 3};
  Vec1<const double> dist;
  Vec1<const int> facebl;
  int nedge = 0, medge = 0;
  Cols<int> edges{nullptr, 2};
  std::string_view hooks;  // the metric-hook library the user named; empty: none
};

// The mesh record's arrays and counts as a fields view, with the wall arrays `dist` and `facebl`;
// the caller sets the edge list (and npoin when it counts fewer vertices).
FieldsMesh am_fieldsview(const msh& m, const double* dist, const int* facebl);

// The solution and its field list. Field codes: -ncomp..-1 the raw component |code| (normalised by
// its reference c as (u - c)/c when c is not 0); 0..30, 101..298 and codes below -ncomp a derived
// variable (am_seleun_); 33 the Euler fluxes; any other code ends the run with code 13. `cond`
// holds ncond records of 3 integers (type 10 in the first asks for the supersonic control).
struct FieldsSolution {
  int ntype = 0, ncomp = 0, nturb = 0;
  Cols<const double> sol{nullptr, 1}, tur{nullptr, 1};
  int nsol = 0;
  const int* code = nullptr;
  const double* ref = nullptr;
  int ncond = 0;
  Cols<const int> cond{nullptr, 3};
};

// Arrays the driver writes and leaves with the last active field: the field, its gradient (3 per
// vertex), Hessian and metric (6 per vertex), and the two arrays of the curvature-mapped
// recomputation (3 and 6 per vertex). With the recovery method 10 the Hessian array holds, on
// entry, the Hessians read with the solution.
struct FieldsArrays {
  Vec1<double> field;
  Cols<double> grad{nullptr, 3}, hes{nullptr, 6}, fmet{nullptr, 6}, grad2{nullptr, 3}, hes2{nullptr, 6};
};

// Builds the metric of the pass into `met` (6 per vertex, on entry a valid metric at every vertex):
// the vertices whose Hessians are discarded (the vertices of the domains flagged for it in `book`,
// and with "-yplus" and "-discard-hessian-yplus" both positive, the vertices within their product of
// the wall) and the edges of the tetrahedra around the latter; then every active field's metric
// (its per-field options from `book`) intersected into `met`; with two fields or more and a
// positive global complexity (dopt 11) the result rescaled to that density. Reads iopt 11, 31, 71
// and dopt 10 to 13, 20, 21, 64, 65. At verbosity 3 or more each active field writes "field.solb",
// "gradiant.solb", "hessian.solb" and "metric.solb". A failed intersection, or a density that
// cannot be rescaled, ends the run with code 13.
void am_fields2met_(const RefBook* book, Vec1<const int> iopt, Vec1<const double> dopt, const FieldsMesh& mesh,
                    const FieldsSolution& sol, Cols<double> met, const FieldsArrays& out);
