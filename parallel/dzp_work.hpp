// Work estimate of the domain split and its reports, on the thread pool.
//
// The work of a tetrahedron compares the metric in which it is a unit element (MK) with the target
// metric at its barycentre (MI, interpolated from the vertices' metric logarithms): with
// MR = 0.8660254 (MI + MK) and sX = sqrt|det MX|, its work is (2 sR - sK) v, but at least 2 sK v
// (the removal of the input's elements where the target coarsens it), and its share of the metric
// complexity sI v (v its volume). W and T are their sums over the mesh.
#pragma once
#include <cstdint>
#include <vector>

struct msh;

// Per-thread record of the estimate. The mesh, the shared logarithms (6 per vertex), the work (one
// per tetrahedron) and the measures (detM, detK, detI per tetrahedron, or null when not kept) are
// the same for every record; the two sums are the thread's own.
struct MetWork {
  msh* mesh = nullptr;
  double* logmet = nullptr;
  double* work = nullptr;
  double* measures = nullptr;
  double worksum = 0;
  double cpxsum = 0;
};

// Loop bodies of the pool (begin and end 1-based, both included).
void vardoa_logmet_p(int begin, int end, int thread, void* records);
void vardoa_countwork_p(int begin, int end, int thread, void* records);

// The estimate on `threads` threads (0: the online processors): sets `coltet` to 0 and the work
// of every tetrahedron in `vedge`, fills `measures` (3 per tetrahedron) and returns W; T comes back
// in `complexity`. The sums are added in thread order.
double vardoa_metwork(msh& m, std::vector<double>& measures, double& complexity, int threads = 0);
// The same estimate without the measures, for a split that prints no per-subdomain lines.
double vardoa_metwork(msh& m, double& complexity, int threads = 0);

// A MetWork array of n records with their references cleared (delete with vardoa_freeMetWork).
MetWork* vardoa_allocMetWork(int n);
// Frees the two shared arrays of the first record (logmet and measures, allocated with new[]),
// then the array; null does nothing.
void vardoa_freeMetWork(MetWork* records);

// The uniform estimate: every tetrahedron's work (in `vedge`) is 1.0 and its `coltet` 0; each
// thread's sum grows by 1.1 a tetrahedron. Runs on min(online processors, 32) threads (or
// `threads` when above 0) and returns the sum, 1.1 times the number of tetrahedra.
void vardoa_countelem_p(int begin, int end, int thread, void* records);
double vardoa_unifwork(msh& m, int threads = 0);

// The per-subdomain work lines of the subdomain ids held in `coltet` (every id that has work).
void vardoa_reportwork(const msh& m, const std::vector<double>& measures);

// Census of the faces between subdomains after a re-split: `previous` holds the pieces before it.
struct ItfReport {
  const msh* mesh = nullptr;
  const int32_t* previous = nullptr;
  int32_t atItf = 0, prevItf = 0, kept = 0, removed = 0;
};
void vardoa_reportitf_p(int begin, int end, int thread, void* records);
// Runs the census on min(online processors, 32) threads (or `threads` when above 0), prints its
// three lines and returns the summed counters.
ItfReport vardoa_reportitf(const msh& m, const int32_t* previous, int threads = 0);
// The same census in one serial loop over the tetrahedra, with its two count lines.
ItfReport vardoa_matchitf(const msh& m, const int32_t* previous);
