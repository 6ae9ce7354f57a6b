/*
 * Walks and joins the doubly linked chains kept in the prev and next words of lnor, where 0 ends a
 * chain. Listing, printing and merging first climb to the head, so they accept any member of a
 * chain. Apart from normalverlst_, the walks have no step limit and rely on chains that never
 * close on themselves, a rule mergenormal_ has to keep.
 */
#include "kernel/layers/am_normal_chain.hpp"

#include "support/kprint.hpp"

namespace {

bool valid_head(int inor) {
  if (inor >= 1) return true;
  kprint("  ## ERROR: NORMALHEAD: INVALID NORMAL ", inor);
  return false;
}

int head_of(Cols<const int> lnor, int inor) {
  while (lnor(lnorw::prev, inor) != 0) inor = lnor(lnorw::prev, inor);
  return inor;
}

int tail_of(Cols<const int> lnor, int inor) {
  while (lnor(lnorw::next, inor) != 0) inor = lnor(lnorw::next, inor);
  return inor;
}

bool reaches(Cols<const int> lnor, int from, int to) {
  for (int k = from; k > 0; k = lnor(lnorw::next, k))
    if (k == to) return true;
  return false;
}

}  // namespace

void normalhead_(int, int, Cols<const int> lnor, int inor, int& head) {
  if (valid_head(inor)) head = head_of(lnor, inor);
}

void normaltail_(int, int, Cols<const int> lnor, int inor, int& tail) {
  if (inor < 1) {
    kprint("  ## ERROR: NORMALTAIL: INVALID NORMAL ", inor);
    return;
  }
  tail = tail_of(lnor, inor);
}

void normalvertex_(int, int, Cols<const int> lnor, int inor, int& base, int& tip) {
  // Cleared before the check, so an invalid index yields 0 for both.
  base = tip = 0;
  if (!valid_head(inor)) return;
  base = lnor(lnorw::base, inor);
  tip = lnor(lnorw::point, head_of(lnor, inor));
}

void normalverlst_(int, int, Cols<const int> lnor, int inor, int mp, int& n, int* list, int& ierr) {
  n = 0;
  ierr = 0;
  if (!valid_head(inor)) return;
  int k = head_of(lnor, inor);
  for (int count = 1;; ++count) {
    // Tested before the store: with mp = 3, two base points fit and a third normal returns n = 3
    // and ierr 1, with only two entries written.
    if (count >= mp) {
      kprint("  ## ERROR: NORMALVERLST: INCREASE MP ", mp);
      n = count;
      ierr = 1;
      return;
    }
    list[count - 1] = lnor(lnorw::base, k);
    n = count;
    k = lnor(lnorw::next, k);
    if (k <= 0) return;
  }
}

// The search runs forward only: in the chain 3, 5, 8 the pair (3, 8) gives 1 and (8, 3) gives 0.
void islinked_(int, int, Cols<const int> lnor, int inor1, int inor2, int& flag) {
  flag = inor1 >= 1 && reaches(lnor, inor1, inor2) ? 1 : 0;
}

void normallink_(int, int, Cols<const int> lnor, int inor) {
  if (!valid_head(inor)) return;
  kline(" link : ");
  for (int k = head_of(lnor, inor); k > 0; k = lnor(lnorw::next, k)) kprint(k, "(", lnor(lnorw::point, k), ")");
}

void mergenormal_(int, int, int, int, int, Cols<int> lnor, Vec1<const int> prio, int inor1, int inor2) {
  if (!valid_head(inor1) || !valid_head(inor2)) return;
  const int h1 = head_of(lnor, inor1), h2 = head_of(lnor, inor2);
  // Starting at the head covers the whole chain. Without this test the tail would be linked to its
  // own head, and later walks would never end.
  if (reaches(lnor, h1, inor2)) return;
  bool first1;
  if (lnor(lnorw::kind, h1) != lnor(lnorw::kind, h2))
    first1 = lnor(lnorw::kind, h1) > lnor(lnorw::kind, h2);
  else
    first1 = prio[h1] > prio[h2];
  // The order matters beyond the links: the head of a supplies the new point of the joined chain.
  const int a = first1 ? h1 : h2, b = first1 ? h2 : h1;
  const int t = tail_of(lnor, a);
  lnor(lnorw::next, t) = b;
  lnor(lnorw::prev, b) = t;
}
