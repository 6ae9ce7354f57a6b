/*
 * Builds octrees for different mixes of points, edges, triangles and elements through one shared
 * builder, then queries and frees them through the handle that builder returned. The caller owns
 * the handle and passes it to the box and nearest-point queries until it hands it to the release,
 * which zeroes it.
 */
#include "kernel/locate/am_octwrap.hpp"

#include "support/kprint.hpp"
#include "support/octmsh.hpp"

namespace {

// Each table is given as the addresses of its first and second records, 3 doubles apart for points
// and 4 ints apart for the rest. A null table keeps both addresses null, since offsetting a null
// pointer is undefined.
int64_t build(int npoin, const double* coord, int n1, const int* t1, int n2, const int* t2, int n4, const int* t4) {
  return OctNewOctree(npoin, coord, coord ? coord + 3 : nullptr, n1, t1, t1 ? t1 + 4 : nullptr, n2, t2, t2 ? t2 + 4 : nullptr, 0,
                      nullptr, nullptr, n4, t4, t4 ? t4 + 4 : nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0,
                      nullptr, nullptr);
}

}  // namespace

int64_t oct_quietpointoctree(int npoin, const double* coord) {
  return build(npoin, coord, 0, nullptr, 0, nullptr, 0, nullptr);
}

void oct_pointoctree_(int64_t& handle, const int& npoin, const double* coord) {
  handle = oct_quietpointoctree(npoin, coord);
  kprintf(" point-octree id %lld \n", static_cast<long long>(handle));
}

void oct_edgeoctree_(int64_t& handle, const int& npoin, const int& nedge, const double* coord, const int* edges) {
  handle = build(npoin, coord, nedge, edges, 0, nullptr, 0, nullptr);
  kprintf(" edge-octree id %lld \n", static_cast<long long>(handle));
}

void oct_faceoctree_(int64_t& handle, const int& npoin, const int& nface, const double* coord, const int* faces) {
  handle = build(npoin, coord, 0, nullptr, nface, faces, 0, nullptr);
  kprintf(" face-octree id %lld \n", static_cast<long long>(handle));
}

void oct_elemoctree_(int64_t& handle, const int& npoin, const int& nelem, const double* coord, const int* elems) {
  handle = build(npoin, coord, 0, nullptr, 0, nullptr, nelem, elems);
  kprintf(" octree id %lld \n", static_cast<long long>(handle));
}

void oct_boxroctree_(const int64_t& handle, const int& capacity, int& count, int* list, const double* centre,
                     const double& half) {
  count = 0;
  // The cube becomes two opposite corners: a centre coordinate of 1 with half 0.25 spans 0.75 to
  // 1.25.
  const double lo[3] = {centre[0] - half, centre[1] - half, centre[2] - half};
  const double hi[3] = {centre[0] + half, centre[1] + half, centre[2] + half};
  count = OctGetBoundingBox(handle, 4, capacity, list, lo, hi);
  kprintf(" number  of tet found %d \n", count);
}

void oct_nearoctree_(const int64_t& handle, const double* pos, double& distance, int& nearest) {
  nearest = 0;
  nearest = OctGetNearest(handle, 0, pos, &distance, 0.0);
}

void oct_freeoctree_(int64_t* handle) {
  // A repeated release stops here, because the first one zeroed the handle.
  if (!handle || *handle == 0) return;
  OctFreeOctree(*handle);
  *handle = 0;
}
