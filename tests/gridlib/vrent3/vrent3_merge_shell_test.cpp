#include "gridlib/ug3/ug3_grid.hpp"
#include "vrent3_bl_columns.hpp"
#include "vrent3_grow_lib.hpp"

namespace {

using vrent3t::check_mesh;

class Vrent3MergeShell : public vrent3t::Lib {};

// Volume of the polyhedron closed by the triangles of a surface (nodes x, faces pointing outwards).
double enclosed(const std::vector<double>& x, const std::vector<int>& inibf, int nbface, int first = 1) {
  double v = 0;
  for (int f = first; f <= nbface; ++f)
    v += vrent3t::face_flux(x.data(), {inibf[3 * f], inibf[3 * f + 2], inibf[3 * f + 1]});
  return v;
}

// The same for the inner sphere's triangles, each pair taken as one bilinear quadrilateral: how
// hexahedra over the pairs close that surface.
double enclosed_paired(const std::vector<double>& x, const fixtures::Shell& shell, int ninner) {
  std::map<int, std::vector<int>> pairs;
  for (int f = 1; f <= ninner; ++f) pairs[shell.iqibf[f]].push_back(f);
  double v = 0;
  for (const auto& [q, faces] : pairs) {
    const int* a = &shell.inibf[3 * faces[0]];
    const int* b = &shell.inibf[3 * faces[1]];
    for (int k = 0; k < 3; ++k) {
      const int p0 = a[k], p1 = a[(k + 1) % 3], p2 = a[(k + 2) % 3];
      if (!std::count(b, b + 3, p0) || !std::count(b, b + 3, p1)) continue;
      // the shared edge p0-p1: the pair runs p0, other, p1, p2, turned like the triangles above
      const int other = *std::find_if(b, b + 3, [&](int n) { return n != p0 && n != p1; });
      v += vrent3t::face_flux(x.data(), {p2, p1, other, p0});
      break;
    }
  }
  return v;
}

// The shell as the caller hands it over: the inner sphere generates the layers, the outer one not;
// triangles paired over the cube-sphere's cells.
vrent3t::CallerMesh shell_mesh(const fixtures::Shell& shell) {
  auto c = vrent3t::caller_mesh(shell);
  for (int f = 1; f <= c.nbface; ++f) c.ibcibf[f] = shell.btri_id[f] == 1 ? -1 : 1;
  c.iqibf = shell.iqibf;
  return c;
}

// The merged shell's invariants: positive, paired elements; the two spheres as the only boundary,
// their nodes where the shell has them; the shell's volume in all, and in the layer elements (those
// before the caller's tetrahedra, which come last) the volume between the inner sphere and the
// surface through the tops of the columns. Hexahedra ("mblelc" 2) close the tops with bilinear
// quadrilaterals where the caller's tetrahedra meet them with two triangles: the layer's volume is
// the one under the quadrilaterals, and the difference to the triangles, as large as the tops are
// far from planar, is the gap between the two.
void expect_merged_shell(const fixtures::Shell& shell, const std::vector<double>& tops, bool hexahedra) {
  const auto r = vrent3t::merged();
  const int ninner = int(std::count(shell.btri_id.begin() + 1, shell.btri_id.end(), 1));
  const auto m = check_mesh(r, r.ntet - shell.nelem, r.npyr, r.nprism, r.nhex);
  EXPECT_GT(m.min_volume, 0);
  EXPECT_EQ(m.unpaired, 0);
  EXPECT_EQ(m.open, 0);
  EXPECT_EQ(m.boundary_off, 0);
  for (int v = 1; v <= r.nnodeb; ++v) {
    const double rad =
        std::sqrt(r.x[3 * v] * r.x[3 * v] + r.x[3 * v + 1] * r.x[3 * v + 1] + r.x[3 * v + 2] * r.x[3 * v + 2]);
    EXPECT_TRUE(std::abs(rad - 1) < 1e-12 || std::abs(rad - 2) < 1e-12) << "boundary node " << v << " at " << rad;
  }
  const double outer = enclosed(shell.x, shell.inibf, shell.nbface, ninner + 1);
  const double inner = -enclosed(shell.x, shell.inibf, ninner);
  const double last = -enclosed(tops, shell.inibf, ninner);
  const double last_bl = hexahedra ? -enclosed_paired(tops, shell, ninner) : last;
  EXPECT_GT(last, inner);
  EXPECT_NEAR(m.volume, outer - inner + (last_bl - last), 1e-12 * outer);
  EXPECT_NEAR(m.layer_volume, last_bl - inner, 1e-12 * outer);
}

TEST_F(Vrent3MergeShell, TenGrownLevelsForEveryElementChoice) {
  const auto shell = fixtures::spherical_shell(4, 3);
  // every element choice, the layers' coordinates saved (mw_bl 1) or kept (mw_bl 0)
  for (const auto& [mblelc, mw_bl] : {std::pair{0, 1}, {1, 1}, {2, 1}, {2, 0}}) {
    SCOPED_TRACE(std::to_string(mblelc) + " " + std::to_string(mw_bl));
    vrent3_cleanup();
    ASSERT_EQ(vrent3t::configure({{{"nbl", 10}, {"iblri", 20}, {"mmsg", 0}, {"mw_bl", mw_bl}, {"mblelc", mblelc},
                                   {"mw_merged", 0}},
                                  {{"dsdef", 0.002}, {"cdfrbl", 1.2}, {"cbldsm", 0}}}),
              0);
    ASSERT_EQ(vrent3t::set_caller_mesh(shell_mesh(shell)), 0);
    ASSERT_EQ(vrent3_check_bsurf(), 0);
    // the caller moves the wall nodes to the proposed positions: its tetrahedra follow the tops
    const auto [levels, last] = vrent3t::grow_all(40);
    EXPECT_EQ(levels, 10);
    EXPECT_EQ(last, -1);
    const VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
    const std::vector<double> tops(m->x, m->x + 3 * (m->nnode + 1));
    ASSERT_EQ(vrent3_merge_bl(), 0);
    expect_merged_shell(shell, tops, mblelc == 2);
  }
}

TEST_F(Vrent3MergeShell, ChosenColumnHeightsMixTheElementKinds) {
  // Heights 9, 10 and 11 side by side, which uniform growth never leaves: prisms meet pyramids and
  // tetrahedra inside the layer region. Radial columns keep every side face planar.
  const auto shell = fixtures::spherical_shell(4, 3);
  for (const int mblelc : {0, 1, 2}) {
    SCOPED_TRACE(mblelc);
    vrent3_cleanup();
    ASSERT_EQ(vrent3t::configure({{{"mmsg", 0}, {"mblelc", mblelc}, {"mw_merged", 0}}, {}}), 0);
    vrent3t::ColumnSpec spec;
    spec.height = [](int v) { return 9 + v % 3; };
    spec.distance = [](int j) { return 0.01 * j; };
    spec.direction = [&](int v) {
      return std::array<double, 3>{shell.x[3 * v], shell.x[3 * v + 1], shell.x[3 * v + 2]};
    };
    ASSERT_EQ(vrent3t::set_columns(shell_mesh(shell), spec), 0);
    std::vector<double> tops = shell.x;
    for (int v = 1; v <= shell.nwall; ++v)
      for (int d = 0; d < 3; ++d) tops[3 * v + d] *= 1 + spec.distance(spec.height(v) - 1);
    // the caller's tetrahedra at the tops, as growth leaves them
    VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
    std::copy(tops.begin(), tops.end(), m->x);
    ASSERT_EQ(vrent3_merge_bl(), 0);
    expect_merged_shell(shell, tops, false);
  }
}

}  // namespace

namespace {

class Vrent3MergeStreamed : public vrent3t::Lib {
 protected:
  void TearDown() override {
    ug3_grid_file_reset();
    Lib::TearDown();
  }
  // The shell's columns of ten levels handed to a fresh library, with volume IDs 5 on the outer
  // tetrahedra.
  static void columns(int mblelc, int mw_merged, const char* name) {
    vrent3_cleanup();
    ASSERT_EQ(vrent3t::make_params(1), 0);
    vrent3_check_param();
    vrent3_set_int_param("mmsg", 0);
    vrent3_set_int_param("mblelc", mblelc);
    vrent3_set_int_param("Set_Vol_ID_Flag", 1);
    vrent3_set_int_param("mw_merged", mw_merged);
    vrent3_set_char_param("Output_Grid_File_Name", name);
    static const auto shell = fixtures::spherical_shell(3, 2);
    auto c = vrent3t::caller_mesh(shell);
    for (int f = 1; f <= c.nbface; ++f) c.ibcibf[f] = shell.btri_id[f] == 1 ? -1 : 1;
    c.iqibf = shell.iqibf;
    c.idiel.assign(c.ntet + 1, 5);
    vrent3t::ColumnSpec spec;
    spec.height = [](int v) { return 9 + v % 3; };
    spec.distance = [](int j) { return 0.01 * j; };
    spec.direction = [](int v) {
      return std::array<double, 3>{shell.x[3 * v], shell.x[3 * v + 1], shell.x[3 * v + 2]};
    };
    ASSERT_EQ(vrent3t::set_columns(c, spec), 0);
  }
};

TEST_F(Vrent3MergeStreamed, TheFileHoldsTheWholeMerge) {
  for (const int mblelc : {0, 2}) {
    SCOPED_TRACE(mblelc);
    columns(mblelc, 0, "whole.b8.ugrid");
    ASSERT_EQ(vrent3_merge_bl(), 0);
    const auto r = vrent3t::merged();
    std::vector<double> x(r.x + 3, r.x + 3 * (r.nnode + 1));
    std::vector<int> faces(r.inibf + 3, r.inibf + 3 * (r.nbface + 1)), quads(r.iniqf + 4, r.iniqf + 4 * (r.nquad + 1));
    std::vector<int> tets(r.iniel + 4, r.iniel + 4 * (r.ntet + 1)), pyrs(r.inipyr + 5, r.inipyr + 5 * (r.npyr + 1));
    std::vector<int> pris(r.iniprism + 6, r.iniprism + 6 * (r.nprism + 1));
    std::vector<int> hexs(r.inihex + 8, r.inihex + 8 * (r.nhex + 1));
    const int nvol = r.ntet + r.npyr + r.nprism + r.nhex;
    const int outer_tets = vrent3t::caller_mesh(fixtures::spherical_shell(3, 2)).ntet;
    std::vector<int> ids(r.idiel + 1, r.idiel + nvol + 1);

    columns(mblelc, 1, "streamed.b8.ugrid");
    const VRENT3_Mesh_Struct before = *vrent3_get_mesh_struct(1);
    ASSERT_EQ(vrent3_merge_bl(), 0);
    const VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
    EXPECT_EQ(m->mtet, before.mtet);
    EXPECT_EQ(m->mpyr, before.mpyr);
    EXPECT_EQ(m->mprism, before.mprism);
    EXPECT_EQ(m->mhex, before.mhex);
    EXPECT_EQ(m->mnode, std::max(m->nnodeb, before.mnode));

    int nnodeb = 0, nnode = 0, nquad = 0, nbface = 0, nhex = 0, npyr = 0, nprism = 0, ntet = 0;
    int *idibf = nullptr, *iniq = nullptr, *inibf = nullptr, *inihex = nullptr, *idiel = nullptr, *inipyr = nullptr,
        *iniprism = nullptr, *iniel = nullptr;
    double* xr = nullptr;
    ASSERT_EQ(ug3_read_grid_file("streamed.b8.ugrid", 0, 1, &nnodeb, &nnode, &nquad, &nbface, &nhex, &npyr, &nprism,
                                 &ntet, &idibf, &iniq, &inibf, &inihex, &idiel, &inipyr, &iniprism, &iniel, &xr),
              0);
    EXPECT_EQ(nnode, r.nnode);
    EXPECT_EQ(std::vector<double>(xr + 3, xr + 3 * (nnode + 1)), x);
    EXPECT_EQ(std::vector<int>(inibf + 3, inibf + 3 * (nbface + 1)), faces);
    EXPECT_EQ(std::vector<int>(iniq + 4, iniq + 4 * (nquad + 1)), quads);
    EXPECT_EQ(std::vector<int>(iniel + 4, iniel + 4 * (ntet + 1)), tets);
    EXPECT_EQ(std::vector<int>(inipyr + 5, inipyr + 5 * (npyr + 1)), pyrs);
    EXPECT_EQ(std::vector<int>(iniprism + 6, iniprism + 6 * (nprism + 1)), pris);
    EXPECT_EQ(std::vector<int>(inihex + 8, inihex + 8 * (nhex + 1)), hexs);
    ASSERT_NE(idiel, nullptr);
    EXPECT_EQ(std::vector<int>(idiel + 1, idiel + nvol + 1), ids);
    for (int* p : {idibf, iniq, inibf, inihex, idiel, inipyr, iniprism, iniel}) ug_free(p);
    ug_free(xr);
    // after the hexahedra, the number of boundary-layer tetrahedra (plain big-endian binary)
    {
      const long at = 28 + 24L * nnode + 16L * nbface + 20L * nquad + 16L * ntet + 20L * npyr + 24L * nprism +
                      32L * nhex;
      std::FILE* f = std::fopen("streamed.b8.ugrid", "rb");
      ASSERT_NE(f, nullptr);
      unsigned char b[4] = {0, 0, 0, 0};
      EXPECT_EQ(std::fseek(f, at, SEEK_SET), 0);
      EXPECT_EQ(std::fread(b, 1, 4, f), 4u);
      std::fclose(f);
      const int nelembl = int((unsigned(b[0]) << 24) | (unsigned(b[1]) << 16) | (unsigned(b[2]) << 8) | b[3]);
      EXPECT_EQ(nelembl, ntet - outer_tets);
    }
  }
}

struct Block {
  int task, count;
  bool ids;
  int first_id;
};
std::vector<Block>& blocks() {
  static std::vector<Block> b;
  return b;
}

TEST_F(Vrent3MergeStreamed, MeshFilesTakeTheIdsWithEachBlock) {
  blocks().clear();
  ug3_mesh_register_write_grid([](const char*, int task, int, int, int, int nhex, int npyr, int nprism, int ntet,
                                  int*, int*, int*, int*, int* idiel, int*, int*, int*, double*) {
    const int n = task == -4 ? ntet : task == -5 ? npyr : task == -6 ? nprism : task == -7 ? nhex : ntet;
    blocks().push_back({task, n, idiel != nullptr, idiel ? idiel[1] : 0});
    return 0;
  });
  columns(2, 1, "streamed.meshb");
  ASSERT_EQ(vrent3_merge_bl(), 0);
  const VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  int counted[4] = {0, 0, 0, 0}, layer_blocks = 0;
  bool ended = false, no_ids_at_9 = false;
  for (const auto& b : blocks()) {
    if (b.task <= -4 && b.task >= -7) {
      EXPECT_TRUE(b.ids) << "task " << b.task;
      counted[-4 - b.task] += b.count;
      layer_blocks += b.first_id > 5;  // the layers' IDs run from the outer mesh's largest on
    }
    if (b.task == -9) no_ids_at_9 = !b.ids;
    ended |= b.task == -10;
  }
  EXPECT_EQ(counted[0], m->ntet);
  EXPECT_EQ(counted[1], m->npyr);
  EXPECT_EQ(counted[2], m->nprism);
  EXPECT_EQ(counted[3], m->nhex);
  EXPECT_GE(layer_blocks, 9);  // one block a layer and kind at least
  EXPECT_TRUE(no_ids_at_9);
  EXPECT_TRUE(ended);
}

}  // namespace
