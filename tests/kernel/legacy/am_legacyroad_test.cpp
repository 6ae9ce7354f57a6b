#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/legacy/am_fio.hpp"
#include "kernel/legacy/am_restart.hpp"

using capture::captured;
using capture::has;

namespace {

std::vector<std::string> files_here() {
  std::vector<std::string> v;
  for (const auto& e : std::filesystem::directory_iterator(".")) v.push_back(e.path().filename().string());
  return v;
}

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> v;
  std::istringstream in(text_of(path));
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// The name restopen_ opens for a kind and its numbers, and the file it leaves.
std::string opened(int ifile, int iftyp, int nproc, int iproc, int irun) {
  LegacyRoad road;
  const int32_t mpp[4] = {nproc, iproc, 0, 1};
  road.mppinfo = mpp;
  restopen_(road, kUnitDomain, ifile, 1, iftyp, irun);
  const std::string name = road.units.find(kUnitDomain)->name;
  road.units.close(kUnitDomain);
  EXPECT_TRUE(std::filesystem::exists(name)) << name;
  return name;
}

// The records of an unformatted file.
std::vector<std::vector<char>> records_of(const std::string& name) {
  LegacyRoad road;
  std::vector<std::vector<char>> recs;
  EXPECT_TRUE(road.units.open_read(1, name, true));
  std::vector<char> r;
  int st = 0;
  while ((st = fio_rec_read(*road.units.find(1), r)) == kFioOk) recs.push_back(r);
  EXPECT_EQ(st, kFioEnd);
  return recs;
}

template <class T>
std::vector<T> as(const std::vector<char>& r) {
  std::vector<T> v(r.size() / sizeof(T));
  std::memcpy(v.data(), r.data(), v.size() * sizeof(T));
  return v;
}

// A small domain: two tetrahedra on five points, three boundary points, every value distinct.
struct Domain {
  int ndimn = 3, nnode = 4, iremi = 1, nbint = 6, nbrea = 5, nextra = 5, ldunk = 22, nturb = 2, ldtur = 2,
      ndiag = 0, lddia = 1, ntype = 1, ispec = 0, iuadv = 0, iswtu = 0, iftyp = 0, npoin = 5, nelem = 2, nboun = 3;
  int itime = 7, igrid = 1, ifile = 0;
  double time = 0.25;
  std::vector<int> intmat{1, 2, 3, 4, 2, 3, 4, 5}, iremv{0, 3}, ielem{1, 1};
  std::vector<int> bint;
  std::vector<double> coord, unkno, turb, diag, breal;
  Domain() {
    for (int b = 1; b <= 3; ++b)
      for (int k = 1; k <= 6; ++k) bint.push_back(k == 1 ? b + 1 : 10 * b + k);
    for (int p = 1; p <= 5; ++p) {
      for (int k = 1; k <= 3; ++k) coord.push_back(p + 0.1 * k);
      for (int r = 1; r <= 22; ++r) unkno.push_back(100.0 * p + r);
      for (int r = 1; r <= 2; ++r) turb.push_back(-p - 0.5 * r);
    }
    diag.assign(10, 0.5);
    for (int b = 1; b <= 3; ++b)
      for (int k = 1; k <= 5; ++k) breal.push_back(b + 0.01 * k);
  }
  template <class W>
  void write(W w, LegacyRoad& road) const {
    w(road, 0, ndimn, nnode, iremi, nbint, nbrea, nextra, ldunk, nturb, ldtur, ndiag, lddia, ntype, ispec, iuadv,
      iswtu, iftyp, npoin, nelem, nboun, intmat.data(), iremv.data(), ielem.data(), bint.data(), coord.data(),
      unkno.data(), turb.data(), diag.data(), breal.data(), itime, time, igrid, ifile);
  }
  // The unknown rows r0.. r0 + n - 1 of every point, point after point.
  std::vector<double> rows(int r0, int n) const {
    std::vector<double> v;
    for (int p = 1; p <= npoin; ++p)
      for (int r = r0; r < r0 + n; ++r) v.push_back(unkno[std::size_t((p - 1) * ldunk + r - 1)]);
    return v;
  }
};

std::pair<std::string, int> write_u(const Domain& d, long long chunk = 10000000) {
  return captured([&] {
    LegacyRoad road;
    road.chunk = chunk;
    d.write(oufielu_, road);
  });
}
std::pair<std::string, int> write_f(const Domain& d) {
  return captured([&] {
    LegacyRoad road;
    d.write(oufielf_, road);
  });
}

}  // namespace

TEST(LegacyRoad, Names) {
  const readers::InDir here("legacy_names");
  ASSERT_TRUE(here.ok());
  struct Case {
    int ifile, iftyp, nproc, iproc, irun;
    const char* name;
  };
  const Case cases[] = {
      {5, 0, 1, 0, 0, "vardo.out.domn.0005"},      {-1, 0, 1, 0, 0, "vardo.out.domn"},
      {-2, 0, 1, 0, 0, "vardo.out.doma"},          {12, -2, 1, 0, 0, "vardo.inp.domn.p0012"},
      {12, -1, 1, 0, 0, "vardo.inp.domn.block.0012"}, {-1, 0, 4, 3, 0, "vardo.out.domn.p0003"},
      {-1, 16, 4, 3, 0, "vardo.out.ctrl"},         {-1, 0, 4, 3, 2, "vardo.out.domn.p0003.2"},
      {1234, 3, 4, 3, 2, "vardo.out.body.1234.2"}, {7, 13, 2, 9999, -1, "dmp_bpf.0007.p9999"},
      {0, 0, 0, 5, 0, "vardo.out.domn.0000"},
  };
  for (const Case& c : cases) EXPECT_EQ(opened(c.ifile, c.iftyp, c.nproc, c.iproc, c.irun), c.name);

  // Refusals: the error lines, code 13, no file (nor any temporary) left.
  for (const std::string& n : files_here()) std::filesystem::remove(n);
  struct Bad {
    int ifile, iform, iftyp, nproc, iproc, irun;
    const char* line;
  };
  const Bad bad[] = {
      {0, 1, 17, 1, 0, 0, " error in sub restopen, iftyp= "}, {0, 1, -3, 1, 0, 0, " error in sub restopen, iftyp= "},
      {0, 2, 0, 1, 0, 0, " error in sub restopen, iform= "},  {10000, 1, 0, 1, 0, 0, " error in sub restopen, ifile= "},
      {-2, 1, 1, 1, 0, 0, " error in sub restopen, ifile= "}, {-3, 1, 0, 1, 0, 0, " error in sub restopen, ifile= "},
      {0, 1, 0, 2, 10000, 0, " error in sub restopen, iproc= "}, {0, 1, 0, 1, 0, 10, " error in sub restopen, irun= "},
  };
  for (const Bad& b : bad) {
    auto [out, code] = captured([&] {
      LegacyRoad road;
      const int32_t mpp[4] = {b.nproc, b.iproc, 0, 1};
      road.mppinfo = mpp;
      restopen_(road, kUnitDomain, b.ifile, b.iform, b.iftyp, b.irun);
    });
    EXPECT_EQ(code, 13) << b.line;
    EXPECT_TRUE(has(out, b.line)) << out;
    EXPECT_TRUE(has(out, "\n  not defined ==> stopped\n")) << out;
    EXPECT_TRUE(files_here().empty());
  }

  // nameleng_ and formfname_ on 80-character fields.
  char f[kNameLen];
  int len = -1;
  std::memset(f, ' ', kNameLen);
  nameleng_(f, len);
  EXPECT_EQ(len, 0);
  std::memcpy(f, "abc", 3);
  nameleng_(f, len);
  EXPECT_EQ(len, 3);
  std::memset(f, 'x', kNameLen);
  nameleng_(f, len);
  EXPECT_EQ(len, 80);
  char base[kNameLen], name[kNameLen];
  std::memset(base, ' ', kNameLen);
  std::memcpy(base, "vardo.inp.qorm", 14);
  formfname_(name, base, 3);
  nameleng_(name, len);
  EXPECT_EQ(std::string(name, std::size_t(len)), "vardo.inp.qorm.3");
  formfname_(name, base, 12, 3, 0);
  nameleng_(name, len);
  EXPECT_EQ(std::string(name, std::size_t(len)), "vardo.inp.qorm.p0012");
}

TEST(LegacyRoad, DomainFiles) {
  const readers::InDir here("legacy_domain");
  ASSERT_TRUE(here.ok());
  const std::string file = "vardo.out.domn.0000";
  {
    // Every record read back holds what was written, in the order of the layout.
    Domain d;
    auto [out, code] = write_u(d);
    ASSERT_EQ(code, -1) << out;
    EXPECT_TRUE(has(out, " ********************************************\n"
                         " finished writing out unformatted domain file\n"
                         " ********************************************\n"));
    const auto r = records_of(file);
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(as<int>(r[0]), (std::vector<int>{1, 1, 1, 0, 0, 0, 0, 0}));
    ASSERT_EQ(r[1].size(), 24u);
    EXPECT_EQ(as<int>(std::vector<char>(r[1].begin(), r[1].begin() + 12)), (std::vector<int>{2, 5, 3}));
    double t = 0;
    int it = 0;
    std::memcpy(&t, r[1].data() + 12, 8);
    std::memcpy(&it, r[1].data() + 20, 4);
    EXPECT_EQ(t, 0.25);
    EXPECT_EQ(it, 7);
    EXPECT_EQ(as<int>(r[2]), d.intmat);
    EXPECT_EQ(as<int>(r[3]), d.iremv);
    EXPECT_EQ(as<int>(r[4]), d.ielem);
    EXPECT_EQ(as<double>(r[5]), d.coord);
    EXPECT_EQ(as<double>(r[6]), d.rows(1, 8));
    EXPECT_EQ(as<int>(r[7]), d.bint);
    EXPECT_EQ(as<double>(r[8]), d.breal);
  }
  {
    // Grid flag 0: the header and the point sections only; npoin 0: no unknown record at all.
    Domain d;
    d.igrid = 0;
    write_u(d);
    auto r = records_of(file);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(as<double>(r[2]), d.rows(1, 8));
    d.npoin = 0;
    write_u(d);
    r = records_of(file);
    EXPECT_EQ(r.size(), 2u);
    EXPECT_EQ(as<int>(std::vector<char>(r[1].begin(), r[1].begin() + 12)), (std::vector<int>{2, 0, 3}));
  }
  {
    // A section of n entities takes ceil(n / chunk) records.
    Domain d;
    d.igrid = 0;
    write_u(d, 2);
    const auto r = records_of(file);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[2].size(), 2u * 8 * 8);
    EXPECT_EQ(r[3].size(), 2u * 8 * 8);
    EXPECT_EQ(r[4].size(), 1u * 8 * 8);
    std::vector<double> all;
    for (int k = 2; k < 5; ++k) {
      const auto v = as<double>(r[std::size_t(k)]);
      all.insert(all.end(), v.begin(), v.end());
    }
    EXPECT_EQ(all, d.rows(1, 8));
  }
  {
    // ntype 2 with ispec 3 and iuadv 2: rows 13-15, then 16-17; the turbulence switch 40 (not 4)
    // writes no turbulence record; a diagnostic count of 1 writes none.
    Domain d;
    d.igrid = 0;
    d.ntype = 2;
    d.ispec = 3;
    d.iuadv = 2;
    d.iswtu = 40;
    d.ndiag = 1;
    write_u(d);
    auto r = records_of(file);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(as<int>(r[0]), (std::vector<int>{1, 1, 1, 3, 2, 0, 0, 0}));
    EXPECT_EQ(as<double>(r[3]), d.rows(13, 3));
    EXPECT_EQ(as<double>(r[4]), d.rows(16, 2));
    // ntype 4: rows 12-14 and 15-16; ntype 6: rows 12..17 one by one, then 18-20 and 21-22; the switch
    // 4 writes the two turbulence values.
    d.ntype = 4;
    d.iswtu = 4;
    write_u(d);
    r = records_of(file);
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(as<int>(r[0]), (std::vector<int>{1, 1, 1, 3, 2, 0, 2, 0}));
    EXPECT_EQ(as<double>(r[3]), d.rows(12, 3));
    EXPECT_EQ(as<double>(r[4]), d.rows(15, 2));
    EXPECT_EQ(as<double>(r[5]), d.turb);
    d.ntype = 6;
    d.iswtu = 0;
    write_u(d);
    r = records_of(file);
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(as<int>(r[0])[5], 4);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(as<double>(r[std::size_t(3 + k)]), d.rows(12 + k, 1));
    EXPECT_EQ(as<double>(r[9]), d.rows(18, 3));
    EXPECT_EQ(as<double>(r[10]), d.rows(21, 2));
  }
  {
    // The formatted file: titles, the header lines, the element line with its two blank columns,
    // the boundary line filling its list; the switch 40 writes the turbulence section.
    Domain d;
    d.iswtu = 40;
    auto [out, code] = write_f(d);
    ASSERT_EQ(code, -1) << out;
    EXPECT_TRUE(has(out, " ******************************************\n"
                         " finished writing out formatted domain file\n"));
    const auto l = lines_of(file);
    ASSERT_GE(l.size(), 20u);
    EXPECT_EQ(l[0], " iremi imate ispec iuadv iburn iturb idiag");
    EXPECT_EQ(l[1], "     1     1     0     0     0     2     0");
    EXPECT_EQ(l[2], " nelem npoin nboun        time      itime");
    EXPECT_EQ(l[3], "         2         5         3  0.25000000E+00         7");
    EXPECT_EQ(l[4], " interdependency matrix intmat");
    EXPECT_EQ(l[5], "         1         1         2         3         4           0         1");
    EXPECT_EQ(l[8], "         1  0.110000000000000E+01  0.120000000000000E+01  0.130000000000000E+01");
    EXPECT_EQ(l[13], " values for the unknowns and grid velocity");
    EXPECT_EQ(l[14], "         1  0.10100000E+03  0.10200000E+03  0.10300000E+03  0.10400000E+03  0.10500000E+03"
                     "  0.106E+03  0.107E+03  0.108E+03");
    EXPECT_EQ(l[19], " values for the turbulence variables");
    EXPECT_EQ(l[20], "         1 -0.15000000E+01 -0.20000000E+01");
    EXPECT_EQ(l[25], " boundary conditions");
    EXPECT_EQ(l[26], "         2 12      13 14      15   16         1.0100         1.0200   1.0300   1.0400   1.0500"
                     "   0.210E+01   0.220E+01   0.230E+01");
    EXPECT_EQ(l.size(), 29u);
    // iremi 0: the element integer follows the nodes after the two blank columns.
    d.iremi = 0;
    write_f(d);
    EXPECT_EQ(lines_of(file)[5], "         1         1         2         3         4           1");
  }
  {
    // Refusals before anything is written: ntype 7 in the formatted form, rows beyond the columns,
    // more values than a point line holds.
    std::filesystem::remove(file);
    Domain d;
    d.ntype = 7;
    auto [out, code] = write_f(d);
    EXPECT_EQ(code, 13);
    EXPECT_TRUE(has(out, " error in sub oufielf, ntype= ")) << out;
    EXPECT_TRUE(has(out, "\n  undefined ==> stopped\n")) << out;
    d.ntype = 1;
    d.nextra = 11;
    EXPECT_EQ(write_f(d).second, 13);
    d.nextra = 20;
    EXPECT_EQ(write_u(d).second, 13);
    EXPECT_TRUE(files_here().empty());
    // oufielu_ takes a flow type above 6 with the rows of type 1.
    d.nextra = 5;
    d.ntype = 7;
    d.ispec = 1;
    EXPECT_EQ(write_u(d).second, -1);
    EXPECT_EQ(as<double>(records_of(file)[7]), d.rows(18, 1));
  }
}
