// A second set or an update of the same mesh order, and of the P2 complement, releases the arrays
// it replaces: the library owns what it was given, so nothing else would free them.
#include <gtest/gtest.h>

#include <vector>

#include "vrent3_lib.hpp"

namespace {

class EntriesHold : public vrent3t::Lib {};

TEST_F(EntriesHold, SecondSetAndUpdateOfAnOrderReleaseWhatTheyReplace) {
  const fixtures::Grid g = fixtures::cube(1);
  ug_memory_monitor("on");
  ASSERT_EQ(vrent3t::set_surface(g), 0);
  const int one_set = ug_memory_monitor_state().live;
  ASSERT_GT(one_set, 0);
  // the same order set again with arrays of its own: the first arrays go
  ASSERT_EQ(vrent3t::set_surface(g), 0);
  EXPECT_EQ(ug_memory_monitor_state().live, one_set);
  // an update with fresh arrays in every slot: the set's arrays go
  std::vector<int> ids(g.nbface + 1, 2), flags(g.nbface + 1, -1);
  std::vector<double> zeros(std::size_t(g.nnode) + 1, 0.0);
  ASSERT_EQ(vrent3_update_mesh_data(g.nbface, 0, 0, 0, 0, 0, g.nnode, 1, vrent3t::block(flags), vrent3t::block(ids),
                                    nullptr, vrent3t::block(g.inibf), nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, vrent3t::block(zeros), vrent3t::block(zeros), vrent3t::block(g.x),
                                    vrent3t::block(g.x), nullptr),
            0);
  EXPECT_EQ(ug_memory_monitor_state().live, one_set);
  // an update that gives the record's own arrays back keeps them
  int nbface = 0, nquad = 0, nnodeb = 0, ntet = 0, npyr = 0, nprism = 0, nhex = 0, nnode = 0;
  int *ibcibf, *idibf, *iqibf, *inibf, *iniqf, *idiel, *iniel, *inipyr, *iniprism, *inihex;
  double *dsb, *delb, *x, *xb, *xnd6;
  vrent3_get_mesh_data(&nbface, &nquad, &nnodeb, &ntet, &npyr, &nprism, &nhex, &nnode, 1, &ibcibf, &idibf, &iqibf,
                       &inibf, &iniqf, &idiel, &iniel, &inipyr, &iniprism, &inihex, &dsb, &delb, &x, &xb, &xnd6);
  ASSERT_EQ(vrent3_update_mesh_data(nbface, 0, 0, 0, 0, 0, nnode, 1, ibcibf, idibf, nullptr, inibf, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, dsb, delb, x, xb, nullptr),
            0);
  EXPECT_EQ(ug_memory_monitor_state().live, one_set);
  EXPECT_EQ(idibf[1], 2);  // still readable: not released
  vrent3_free_mesh_data(1, 1);
  EXPECT_EQ(ug_memory_monitor_state().live, 0);
  ug_memory_monitor("off");
}

TEST_F(EntriesHold, SecondSetAndUpdateOfTheP2ComplementReleaseWhatTheyReplace) {
  ug_memory_monitor("on");
  auto blocks = [] { return vrent3t::block(std::vector<int>(8, 1)); };
  ASSERT_EQ(vrent3_p2_set_mesh_comp_data(blocks(), blocks(), blocks(), nullptr, nullptr, nullptr), 0);
  const int one_set = ug_memory_monitor_state().live;
  ASSERT_EQ(vrent3_p2_set_mesh_comp_data(blocks(), blocks(), blocks(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ug_memory_monitor_state().live, one_set);
  int *tria, *quad, *tet, *pyr, *prism, *hex;
  vrent3_p2_get_mesh_comp_data(&tria, &quad, &tet, &pyr, &prism, &hex);
  // one slot replaced, the others given back as they are
  ASSERT_EQ(vrent3_p2_update_mesh_comp_data(tria, blocks(), tet, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ug_memory_monitor_state().live, one_set);
  EXPECT_EQ(tria[1], 1);
  vrent3_p2_free_mesh_comp_data(1);
  EXPECT_EQ(ug_memory_monitor_state().live, 0);
  ug_memory_monitor("off");
}

}  // namespace
