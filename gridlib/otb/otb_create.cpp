// Builds the oct-tree bins of a node set and releases them again on any failure.
#include "gridlib/otb/otb_lines.hpp"

int otb_create(int mode, int n, int nnpb, const double* df, const double* xyz, OTB_Struct** otb, double factor) {
  *otb = nullptr;
  n = n < 0 ? 0 : n;
  int err = 0;
  // node marks, the node order of the bins waiting for subdivision and a sorting buffer
  int* work = static_cast<int*>(ug_malloc(&err, 3 * (std::size_t(n) + 1) * sizeof(int)));
  if (err > 0 || !work) {
    ug_free(work);
    return otbl::fail(101900, "unable to allocate required memory");
  }
  OTB_Struct* rec = nullptr;
  int code = otb_malloc(n, &rec);
  if (code == 0) {
    if (mode == 2) otbl::message("Generating oct-tree bin data with a limit of %i nodes per bin", nnpb);
    code = otb_sort(n, nnpb, work, df, xyz, factor, rec);
  }
  ug_free(work);
  if (code) {
    otb_free(rec);
    return code;
  }
  if (mode == 2) {
    int smallest = n, largest = 0, empty = 0, linked = 0;
    for (int b = 0; b < rec->nbin; ++b) {
      if (rec->lbin[b] < 0) {
        ++linked;
        continue;
      }
      int begin = 0, end = 0;
      otb_leaf_run(rec, b, &begin, &end);
      if (end == begin) {
        ++empty;
        continue;
      }
      smallest = end - begin < smallest ? end - begin : smallest;
      largest = end - begin > largest ? end - begin : largest;
    }
    otbl::message("Generated %i oct-tree bins", rec->nbin);
    otbl::message("Generated %i bins with a range of nodes per bin from %i to %i", rec->nbin, smallest, largest);
    otbl::message("%i bins are empty and %i bins link to other bins", empty, linked);
  }
  *otb = rec;
  return 0;
}
