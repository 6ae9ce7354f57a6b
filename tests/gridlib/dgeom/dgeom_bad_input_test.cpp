/*
 * Drives the surface definition table into failures and checks the number returned, the line
 * printed and the data left behind. Each case starts from the same two definitions, runs its
 * prepare step, takes a snapshot, sets the allocation seam and makes its call; a second snapshot
 * must then equal the first. Another test makes a row of calls on an empty table and expects the
 * same number and line from each.
 */
#include <functional>
#include <string>

#include "dgeom_defs.hpp"

namespace {

using dgeomt::define;

class DgeomBadInput : public dgeomt::Dgeom {};

// Writes no result and answers 5, while its case expects 1839: the hook's own number does not
// reach the caller.
int refusing_xyz(int, void*, double*, double*, double*, double, double) { return 5; }

// What the table's first two definitions hold, to compare before and after a failing call.
std::vector<double> table_snapshot() {
  // The count comes first, so a definition added or dropped by the call shows even when ids 1 and
  // 2 are unchanged.
  std::vector<double> s{double(dgeom_def_get_ndef())};
  for (int id : {1, 2}) {
    int nbface = 0, nnode = 0, ibc = 0;
    dgeom_def_get_dim_(id, &nbface, &nnode);
    dgeom_def_get_ibc(id, &ibc);
    dgeomt::View v;
    v.get(id);
    s.insert(s.end(), {double(nbface), double(nnode), double(ibc)});
    // Nodes and faces are numbered from 1, so node 1 is at xyz[3] to xyz[5]. With 16 nodes and 18
    // faces, sheet(3) adds 3 + 48 + 54 = 105 values.
    for (int i = 1; i <= nnode; ++i) s.insert(s.end(), v.xyz + 3 * i, v.xyz + 3 * i + 3);
    for (int f = 1; f <= nbface; ++f) s.insert(s.end(), v.inibf + 3 * f, v.inibf + 3 * f + 3);
  }
  return s;
}

TEST_F(DgeomBadInput, EachFailurePrintsOnceAndLeavesTheOtherDefinitions) {
  struct Case {
    const char* name;
    int code;
    const char* line;
    int fail_from;                   // the allocation the seam refuses (0: none)
    std::function<void()> prepare;   // before the seam is set
    std::function<int()> run;
  };
  double x = 0;
  int nfree = 0;
  const std::vector<Case> cases = {
      {"unknown id", 1801, "*** ERROR 1801 : unable to find surface definition ***", 0, [] {},
       [&] { return dgeom_eval_xyz_at_xyz(77, 0, 0, &x, &x, &x, 0, 0, 0); }},
      {"composite naming an unknown id", 1801, "*** ERROR 1801 : unable to find surface definition ***", 0,
       [] {
         define(9, fixtures::sheet(1), 4);
         int *idefibf = nullptr, *jbfibf = nullptr;
         dgeom_def_get_idefibf(9, &idefibf, &jbfibf);
         // Entries count from 1: face 1 belongs to definition 1 and face 2 to id 77, so the id not
         // found is a component's, not the composite's.
         idefibf[1] = 1;
         idefibf[2] = 77;
       },
       [&] { return dgeom_eval_xyz_at_xyz(9, 0, 0, &x, &x, &x, 0.5, 0.5, 0); }},
      {"new record", 101801, "*** ERROR 101801 : unable to allocate required memory ***", 1, [] {},
       [] { return dgeom_def_set(3, 3, 2); }},
      {"work data", 101804, "*** ERROR 101804 : unable to allocate required memory ***", 1,
       [] { dgeomt::View().get(2); }, [] { return dgeom_set_work(2); }},
      {"bins", 101808, "*** ERROR 101808 : unable to allocate required memory ***", 1,
       [] { dgeomt::View().get(2); }, [] { return dgeom_set_otb(2); }},
      {"search marks", 101803, "*** ERROR 101803 : unable to allocate required memory ***", 1,
       [] {
         // Edges and bins are built here while allocation still works, so the first request of the
         // evaluation is the one for the marks.
         OTB_Struct* otb = nullptr;
         int nb, nf, nn;
         dgeom_def_get_dim(2, &nb, &nf, &nn);
         dgeom_def_get_otb(2, &otb);
       },
       [&] { return dgeom_eval_xyz_at_xyz(2, 0, 0, &x, &x, &x, 0.1, 0.2, 0.97); }},
      {"composite faces", 101800, "*** ERROR 101800 : unable to allocate required memory ***", 1,
       [] { dgeom_def_set(5, 5, 3); },
       [] {
         int *f = nullptr, *i = nullptr;
         double *u = nullptr, *p = nullptr;
         return dgeom_def_reset(5, 10, 12, &f, &i, &u, &p);
       }},
      {"background copy", 101817, "*** ERROR 101817 : unable to allocate required memory ***", 2, [] {},
       [] {
         // Refusing the second request lets the first array be made, so the call fails half way.
         // The uv array has 2 * (4 + 1) = 10 values for the sheet's 4 nodes.
         const fixtures::Grid g = fixtures::sheet(1);
         return dgeom_def_set_bg(1, g.nbface, g.nnode, g.inibf.data(), std::vector<double>(10, 0.0).data(),
                                 g.x.data());
       }},
      {"spacing array", 101819, "*** ERROR 101819 : unable to allocate required memory ***", 1, [] {},
       [] {
         double* ds = nullptr;
         return dgeom_def_alloc_ds(1, 100, &ds);
       }},
      {"boundary copy", 101815, "*** ERROR 101815 : unable to allocate required memory ***", 1,
       [] {
         int nb, nf, nn;
         dgeom_def_get_dim(1, &nb, &nf, &nn);
       },
       [] { return dgeom_def_copy_bnd(1); }},
      {"glue work", 101806, "*** ERROR 101806 : unable to allocate required memory ***", 1,
       [] {
         // A full glue run builds the composite from component 7. Reading its edges and face
         // records next leaves the glue work as the first request of the call under test.
         dgeom_def_set(6, 6, 3);
         define(7, fixtures::sheet(1), 2, 6);
         int n = 0;
         dgeom_add_and_glue_comp(0, 6, 0, &n);
         int nb, nf, nn;
         dgeom_def_get_dim(6, &nb, &nf, &nn);
         int *a = nullptr, *b = nullptr;
         dgeom_def_get_idefibf(6, &a, &b);
       },
       [&] { return dgeom_glue_comp(6, 0, 0, &nfree); }},
      {"failing hook", 1839, "*** ERROR 1839 : error in external CAD evaluation routine ***", 0,
       [] {
         dgeom_def_set(4, 4, 1);
         dgeom_register_cad_eval_xyz_at_uv(refusing_xyz);
       },
       [&] { return dgeom_eval_xyz_at_uv(4, &x, &x, &x, 0.5, 0.5); }},
  };
  for (const Case& c : cases) {
    dgeomt::reset_all();
    ASSERT_EQ(define(1, fixtures::sheet(3)), 0);
    ASSERT_EQ(define(2, fixtures::sphere(2)), 0);
    ASSERT_EQ(dgeom_def_set_ibc(2, 4), 0);
    c.prepare();
    // Taken after prepare, which may add definitions of its own, and before the seam is set, so
    // its reads are not refused.
    const std::vector<double> before = table_snapshot();
    uglines::errors().clear();
    ug_malloc_fail_from(c.fail_from);
    const int r = c.run();
    // Switched off before the second snapshot and the next case's definitions, which could
    // otherwise be refused as well.
    ug_malloc_fail_from(0);
    EXPECT_EQ(r, c.code) << c.name;
    EXPECT_EQ(errors_with(c.line), 1) << c.name;
    EXPECT_EQ(uglines::errors().size(), 1u) << c.name;
    EXPECT_EQ(table_snapshot(), before) << c.name;
  }
}

// SetUp has emptied the table. Each call names id 1 and must give 1800, not the 1801 of an unknown
// id, so an empty table takes precedence over the lookup.
TEST_F(DgeomBadInput, EmptyTableAnswers1800Everywhere) {
  double x = 0, b[3];
  int i = 0;
  int* p = nullptr;
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"xyz_at_xyz", [&] { return dgeom_eval_xyz_at_xyz(1, 0, 0, &x, &x, &x, 0, 0, 0); }},
      {"ibf_at_xyz", [&] { return dgeom_eval_ibf_at_xyz(1, 0, &i, &i, &i, &x, &x, &x, 0, 0, 0); }},
      {"bv_at_xyz", [&] { return dgeom_eval_bv_at_xyz(&i, 1, 0, b, 0, 0, 0); }},
      {"xyz_at_uv", [&] { return dgeom_eval_xyz_at_uv(1, &x, &x, &x, 0, 0); }},
      {"set_work", [] { return dgeom_set_work(1); }},
      {"get_inibe", [&] { return dgeom_def_get_inibe(1, &i, &p); }},
      {"glue", [&] { return dgeom_add_and_glue_comp(0, 1, 0, &i); }},
      {"set_proj_uv", [] { return dgeom_def_set_proj_uv(1, 0.0); }},
  };
  for (const auto& [name, call] : calls) {
    uglines::errors().clear();
    EXPECT_EQ(call(), 1800) << name;
    ASSERT_EQ(uglines::errors().size(), 1u) << name;
    EXPECT_EQ(uglines::errors()[0], "*** ERROR 1800 : no surfaces defined ***") << name;
  }
}

}  // namespace
