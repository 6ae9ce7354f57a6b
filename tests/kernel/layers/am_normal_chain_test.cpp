// Chains of boundary-layer normals: walks, listing and joining.
#include "kernel/layers/am_normal_chain.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

// Eight normals, each its own chain; normal k grows from point 10 k and has new point 100 k.
struct Normals {
  // Six words per normal, stored one normal after the other. A link word of 0 means the end of the
  // chain.
  std::vector<int> w = std::vector<int>(6 * 8, 0);
  Normals() {
    for (int k = 1; k <= 8; ++k) base(k) = 10 * k, rec(lnorw::point, k) = 100 * k;
  }
  int& rec(int word, int k) { return w[6 * std::size_t(k - 1) + std::size_t(word - 1)]; }
  int& base(int k) { return rec(lnorw::base, k); }
  // The view shares w, so links changed by the kernel show up in rec at once.
  Cols<int> view() { return {w.data(), 6}; }
  // Sets both directions but does not undo older links: a must have no next and b no previous
  // normal.
  void link(int a, int b) { rec(lnorw::next, a) = b, rec(lnorw::prev, b) = a; }
  // Finds the head from any member k, then follows next until 0. A chain closed into a loop would
  // never end here.
  std::vector<int> chain_from_head(int k) {
    int h = 0;
    normalhead_(6, 8, view(), k, h);
    std::vector<int> c;
    for (int i = h; i > 0; i = rec(lnorw::next, i)) c.push_back(i);
    return c;
  }
};

}  // namespace

TEST(NormalChains, WalksAlongAChain) {
  Normals n;
  n.link(3, 7);
  n.link(7, 5);
  int head = -1, tail = -1, flag = -1;
  normalhead_(6, 8, n.view(), 5, head);
  normaltail_(6, 8, n.view(), 3, tail);
  EXPECT_EQ(head, 3);
  EXPECT_EQ(tail, 5);
  // The chain is 3, 7, 5. The flag is 1 when b is a itself or comes later, so 5 to 7 gives 0
  // although both are in one chain.
  for (auto [a, b, want] : std::vector<std::array<int, 3>>{{7, 5, 1}, {5, 7, 0}, {7, 7, 1}, {3, 5, 1}}) {
    islinked_(6, 8, n.view(), a, b, flag);
    EXPECT_EQ(flag, want) << a << " " << b;
  }
  int base = 0, tip = 0;
  normalvertex_(6, 8, n.view(), 5, base, tip);
  EXPECT_EQ(base, 50);
  EXPECT_EQ(tip, 300);  // the point of the head
  normalvertex_(6, 8, n.view(), 1, base, tip);  // a chain of one
  EXPECT_EQ(base, 10);
  EXPECT_EQ(tip, 100);
  // Asked from the middle, the listing must still begin at the head.
  const std::string out = capture::output_of([&] { normallink_(6, 8, n.view(), 7); });
  EXPECT_TRUE(capture::has(out, " link : \n")) << out;
  EXPECT_LT(out.find("300"), out.find("700"));
  EXPECT_LT(out.find("700"), out.find("500"));
}

TEST(NormalChains, ListingStopsOneShortOfItsCapacity) {
  struct Case {
    int chain_length, mp, n, ierr;
  };
  // With mp = 3 two entries fit. A chain of two passes; a chain of three stores two, returns n = 3
  // and sets ierr.
  for (const Case& c : std::vector<Case>{{2, 3, 2, 0}, {3, 3, 3, 1}, {1, 2, 1, 0}}) {
    Normals nr;
    for (int k = 1; k < c.chain_length; ++k) nr.link(k, k + 1);
    std::vector<int> list(8, 0);
    int n = -1, ierr = -1;
    // The call is given the tail, yet the base points come out from the head on: 10, 20 and so
    // forth.
    const std::string out = capture::output_of([&] { normalverlst_(6, 8, nr.view(), c.chain_length, c.mp, n, list.data(), ierr); });
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(ierr, c.ierr);
    EXPECT_EQ(capture::has(out, "  ## ERROR: NORMALVERLST: INCREASE MP "), c.ierr == 1) << out;
    for (int k = 1; k <= std::min(c.n, c.mp - 1); ++k) EXPECT_EQ(list[std::size_t(k - 1)], 10 * k);
    EXPECT_EQ(list[std::size_t(c.mp - 1)], 0);  // never written past mp - 1 entries
  }
  int head = 77;
  // Normal 0 is refused and head keeps its 77. The temporary Normals lives until the call is over,
  // so its view holds.
  const std::string out = capture::output_of([&] { normalhead_(6, 8, Normals().view(), 0, head); });
  EXPECT_TRUE(capture::has(out, "  ## ERROR: NORMALHEAD: INVALID NORMAL ")) << out;
  EXPECT_EQ(head, 77);
}

TEST(NormalChains, JoiningOrdersByKindThenPriority) {
  std::vector<int> prio(8, 0);
  {
    Normals n;  // a kind-2 chain goes first whichever normal is given first
    n.rec(lnorw::kind, 4) = 2;
    n.link(1, 2);
    // Whole chains are joined, so normal 4 goes before head 1, not before the given normal 2.
    mergenormal_(0, 0, 0, 6, 0, n.view(), Vec1<const int>(prio.data()), 2, 4);
    EXPECT_EQ(n.chain_from_head(1), (std::vector<int>{4, 1, 2}));
    // Joining a chain to itself would close it into a loop.
    mergenormal_(0, 0, 0, 6, 0, n.view(), Vec1<const int>(prio.data()), 1, 2);  // one chain: unchanged
    EXPECT_EQ(n.chain_from_head(2), (std::vector<int>{4, 1, 2}));
  }
  {
    Normals n;
    prio[5] = 3;  // normal 6
    // With equal priorities 8 would lead, as the next case shows, so priority 3 is what puts 6
    // first.
    mergenormal_(0, 0, 0, 6, 0, n.view(), Vec1<const int>(prio.data()), 6, 8);
    EXPECT_EQ(n.chain_from_head(8), (std::vector<int>{6, 8}));
    Normals m;  // equal priorities: the chain of the second normal first
    // prio is shared by the blocks and must be reset before the tie is tested.
    prio[5] = 0;
    mergenormal_(0, 0, 0, 6, 0, m.view(), Vec1<const int>(prio.data()), 6, 8);
    EXPECT_EQ(m.chain_from_head(6), (std::vector<int>{8, 6}));
  }
}
