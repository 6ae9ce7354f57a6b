/*
 * Checks that element tags, taken over a range or through a list of elements, are at least 1; the
 * first one below that is printed with its element and the caller before the run is ended.
 */
#include "kernel/surface/am_srftag.hpp"

#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

void check_tag(std::string_view caller, int e, int tag) {
  if (tag >= 1) return;
  kprint(" ## internal : invalid tag ", e, " tag ", tag);
  kprint(" in ", caller);
  vardoa_internalexit_();
}

}  // namespace

void am_debugcoltet0_(std::string_view caller, int first, int last, Vec1<const int> tags) {
  for (int e = first; e <= last; ++e) check_tag(caller, e, tags[e]);
}

void am_debugcoltet1_(std::string_view caller, Vec1<const int> tags, int n, Vec1<const int> list) {
  for (int k = 1; k <= n; ++k) check_tag(caller, list[k], tags[list[k]]);
}

void am_checklin_() {}
