// The stages the adaptation runs share (the run, its local-work form and its curved twin): the
// quality summary, the background copy, the interface metric of a subdomain, the statistics, the
// special roads, the metric sizes before a remeshing, the boundary layers and the loop of
// unit-length passes. Private to kernel/adapt.
#pragma once
#include <string_view>
#include <vector>

#include "kernel/adapt/am_lpadap.hpp"

struct msh;

namespace lpadap {

// The quality summary of the current mesh (criterion 1), which also refreshes the per-element
// volumes, qualities, heights, areas and triangle qualities.
void quality(msh& m);
// The curved quality summary (criterion 1) of a mesh whose boundary triangles have the mid-edge
// nodes bfaho: element volumes and qualities, the straight areas (hface1) and normals of the
// boundary triangles and their curved qualities (hface2).
void curved_quality(msh& m, Cols<const int> bfaho);
// The background volume of the run becomes a copy of the current mesh and its metric.
void background(msh& m);
// The metric of the faces shared with other subdomains, frozen before remeshing (weights: the
// volumes of the tetrahedra) and restored from the background after it.
void freeze_interface(msh& m, int itfref);
void restore_interface(msh& m, int itfref);
// The geometric deviation of the boundary from the run's background surface.
void deviation(msh& m, AdaptRun& run);
// The closing tables of a run: edge lengths, face and element qualities, heights.
// `listed`: the number of edges of every live tetrahedron that the last volume optimisation left
// in m.ledge for the same mesh (OptimStats::listed_edges), taken up instead of a new list; 0: none.
void mesh_tables(msh& m, double htar, int listed = 0);
void final_statistics(msh& m, AdaptRun& run, double htar, int listed = 0);
// The tables of mesh_tables, then the first-element edge list and its lengths in the surface-map
// metric (with `imapLine` after the line " imap ").
void locwk_statistics(msh& m, double htar, bool imapLine);

// Optimisation without remeshing: quality summary, background copy of the mesh, the surface then
// the volume optimisation between two deviation reports, and the one-row report file. `curved`:
// the three banner lines, the background only for a straight boundary (iopt(70) at most 0), no
// deviation reports, and the volume optimiser of curved boundaries (am_optimvol_lbfgs_).
void optimisation_road(msh& m, std::string_view name, AdaptRun& run, bool curved);
// The line references of the mesh from its feature edges, in the record's work arrays (4 integers
// per line edge in ledge, the marks, references and types in ledg1..3). An overflowing listing
// ends the run (code 13) with the mesh unchanged.
void reference_line_road(msh& m);
// The cubic geometric support of the boundary, written as its cubic, quadratic and control meshes
// ("meshp3.meshb", "meshp2.meshb", "meshp3c.meshb"). Straight: the run then ends normally (code 3)
// without the driver's output mesh, and too little room for the control points ends it with code
// 13. `curved`: the banner lines first, a return after the three meshes, and too little room ends
// the run with the memory code (5) before anything is written.
void cubic_support_road(msh& m, bool curved = false);

// The sizes of the metric and the height control of a remeshing (printed at verbosity > 0, the
// volume height target after `heightLabel`); returns the volume height target.
double remeshing_sizes(msh& m, const char* heightLabel);
// remeshing_sizes, then the background copy, the frozen interface and the qualities.
double prepare_remeshing(msh& m);
// The run with neither surface nor volume adaptation: qualities, sizes and height control, and at
// verbosity > 0 the statistics of locwk_statistics.
void report_unremeshed(msh& m, bool imapLine);

// The domains the boundary layers add are not remeshed: while the guard lives the run's flags
// cover them with 0; on leaving the run gets its own flags back.
class LayerDomains {
 public:
  explicit LayerDomains(AdaptRun& run) : run_(run), ndom_(run.ndom), tagvol_(run.tagvol) {}
  ~LayerDomains() { run_.ndom = ndom_, run_.tagvol = tagvol_; }
  LayerDomains(const LayerDomains&) = delete;
  LayerDomains& operator=(const LayerDomains&) = delete;
  void after_layers(const msh& m);

 private:
  AdaptRun& run_;
  int ndom_;
  Vec1<const int> tagvol_;
  std::vector<int> flags_;
};

// The boundary layers of the run, their side points placed on the run's background surface.
void layer_run(msh& m, std::string_view name, AdaptRun& run);

// The share of the edges (of the tetrahedra with `volume`, else of the boundary triangles) whose
// metric length lies in [0.71, 1.41] (single-precision bounds); 0 without such an edge.
double effectivity(msh& m, bool volume);
// The worst (largest) normalised quality of the live tetrahedra.
double worst_quality(const msh& m);
// "lpadap.out.met.solb", "lpadap.out.meshb" and, with a value per vertex, "lpadap.out.solb".
void debug_files(msh& m, AdaptRun& run);

// The steps of a road through unit_passes: the surface-only remeshing before the layers of mode 3,
// the remeshing of a pass (its stop flag: 1 when it ran out of room), the remeshing after layers
// and the compaction after it.
class PassSteps {
 public:
  virtual ~PassSteps() = default;
  virtual void surface_only(msh& m, AdaptRun& run) = 0;
  virtual void pass(msh& m, AdaptRun& run, int& stop) = 0;
  virtual void after_layers(msh& m, AdaptRun& run, int& stop) = 0;
  virtual void compact(msh& m) = 0;
  bool report_shares = false;  // the line of the unit-edge shares of each pass at verbosity > 0
};

// The remeshing passes after the background copy: with iopt(40) = 3 the surface-only step, the
// layers and a full compaction first; then at most iopt(91) passes (qualities, from the second pass
// the quality bound dopt(51), when positive, lowered to the worst quality, the remeshing, in the
// first pass with iopt(40) above 1 and not 3 a compaction, the layers and a remeshing, the
// compaction, the volume optimisation) while the share of unit edges of an adapted part stays
// below the unit length target dopt(52) and no pass stopped for room; with iopt(40) above 1 and not
// 3 the layers, a remeshing and a compaction after the passes; at verbosity > 2 the debug files.
void unit_passes(msh& m, std::string_view name, AdaptRun& run, LayerDomains& layers, PassSteps& steps, double htar);

}  // namespace lpadap
