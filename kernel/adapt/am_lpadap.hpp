// One adaptation run of the kernel: the metric of the pass is prepared, the surface and then the
// volume are remeshed to unit edge lengths, the volume is optimised and the statistics of the
// result are printed. The run works in the arrays of the mesh record and leaves the adapted mesh
// and the metric on it (usrmet1) there.
#pragma once
#include <string_view>

#include "kernel/locate/am_locline.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "support/cols.hpp"

struct msh;
struct RefBook;

// What one run works on besides the mesh record: the background surface of the deviation reports
// and of the re-projection, with its lines, the support of the lines (2 control points per line
// edge; null: none) and the stamps of the line walks (per background vertex and line edge, on the
// counter of the surface), the surface metric of the run (6 per vertex, intersected with the metric
// at the boundary points), the per-vertex scalar of the debug solution file, and the domain flags
// (1 adapted) of the ndom domains.
struct AdaptRun {
  SrfBackground back;
  BackLines lines;
  Cols<const int> ledgp3{nullptr, 2};
  Vec1<int> lvstamp{nullptr}, lemark{nullptr};
  double* srfmet = nullptr;
  double* value = nullptr;
  int ndom = 0;
  Vec1<const int> tagvol{nullptr};
  int nblend = 0;  // domains flagged for blending
  // The solution road: the reference book of the mesh (domain flags and per-field options), and
  // the Hessians read with the solution (6 per vertex; null when none were read). The boundary
  // layers extend the book's domain table to the domains they add.
  RefBook* book = nullptr;
  const double* hessread = nullptr;
};

// The adaptation run. `name` is the run's file name. Its special roads, tested first in this order:
// optimisation only (iopt(84) > 0: the surface and volume optimisation of the mesh as it is, and
// the report file "vardoa_optim_noreg.txt"), reference lines (iopt(111) = 1: the ridge lines
// numbered into the edge table), cubic support (iopt(115) = 1: "meshp3.meshb", "meshp2.meshb" and
// "meshp3c.meshb" written, then the normal end, code 3). The first two return with the mesh for the
// driver to write. With curved elements (iopt(70) >= 1) the remesh road is the curved one
// (am_lpadap_pk.hpp).
void am_lpadap_(msh& m, std::string_view name, AdaptRun& run);

// The local-work form of the run: the same special roads (the cubic support written, then the
// normal end), the same metric preparation, then passes of the unit-length step am_unitmsh_locwk_ (surface then
// volume, the volume loop in its local-work form), each followed by a compaction and the volume
// optimisation, at most iopt(91) passes while the share of unit edges of an adapted part stays
// below the unit length target dopt(52); from the second pass the quality bound dopt(51) (when
// positive) is lowered to the worst quality of the mesh. The boundary layers are generated after a
// surface-only step with iopt(40) = 3, in the first pass and after the passes with any other value
// above 1. No road of the program takes it.
void am_lpadap_locwk_(msh& m, std::string_view name, AdaptRun& run);

// The metric preparation of a pass, in its order: source, normalisation to the target complexity
// (or the size and anisotropy ratios of a given metric), the "hackmet" hook, the intersection with
// the surface metric, domain blending, size sources, gradation (only above a factor of 1.0, with
// the "hackmetgrad" hook and a first bound), the maximal complexity and the bounds. `srfmet` may be
// null (no intersection); `nblend` is the number of domains flagged for blending. The metric from
// solution fields takes the per-field options and the domains flagged for the Hessian discard from
// `book` (none when null) and, with the recovery method 10, the Hessians of `hessread`. A density
// that is not positive and finite, or a metric that cannot be normalised, ends the run with code 13;
// so do the roads this build does not carry (the wall distance of the y+ Hessian discard, the
// mapped gradation of a solution road, gradation, domain blending of a flagged domain, size sources).
// `form` curved (the metric stage of am_lpadap_p2_): the last bounds print no counts, and an empty
// edge list grades over no edge where the straight form grades over the feature edges of the
// mesh's global edge table.
enum class MetForm { straight, curved };
void am_lpadapmet_(msh& m, std::string_view name, const double* srfmet, int nblend, const RefBook* book = nullptr,
                   const double* hessread = nullptr, MetForm form = MetForm::straight);

// The anisotropic ratio a of a given metric ("-cfacaniso"): the largest eigenvalue shrinks by a^2,
// the two others are capped at the new largest, never below 1/a^2 of their old value.
void am_metaniso_(msh& m, double a);

// The normalisation factor of a metric of density d to the complexity `target`: (target/d)^(2/3)
// with tetrahedra, target/d without. Returns 0 when d or the target is not positive and finite.
double am_metdensfactor_(double target, double d, bool tetrahedra);

// Scales the metric of the pass in m.usrmet1 to the complexity `target` and returns the new
// density; a density that is not positive and finite ends the run (code 13).
double am_normmetdens_(msh& m, double target);

// The vertices a mesh adapted to the metric of the pass (m.usrmet1) needs, from its density: the
// volume density when `volume` and the mesh has tetrahedra, else the surface density of the
// boundary triangles. The figure is that of an ideal mesh: unit regular tetrahedra (sqrt(2)/12 of
// density each), six of them per vertex, or unit equilateral triangles (sqrt(3)/4 each), two per
// vertex. Adapted meshes have more (about twice as many vertices in a cube), so the figure errs
// low and refuses only what cannot fit.
inline constexpr double kVerticesPerVolumeUnit = 1.4142135623730951;   // 12 / sqrt(2) / 6
inline constexpr double kVerticesPerSurfaceUnit = 1.1547005383792515;  // 4 / sqrt(3) / 2
double am_metvertices_(msh& m, bool volume);

// Before remeshing: when the metric of the pass asks for more vertices than the memory unit holds
// (the estimate of am_metvertices_ above the point capacity, or not finite), prints the estimate,
// the capacity and the options that raise it, and ends the run with the memory code (5).
void am_metcapacity_(msh& m, bool volume);
// The same refusal for an estimate `need` made otherwise (the CAD mesher's, from its model's area
// before any of its work) against the point capacity npmax: nothing when it fits.
void am_vertexcapacity_(double need, int npmax);
