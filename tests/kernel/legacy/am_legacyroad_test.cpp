/*
 * Checks the older road from a grid definition to domain files, by comparing file names, record
 * bytes, text lines, logged messages and exit codes with values worked out by hand. Small fixtures
 * feed it: Domain holds arrays for the two field writers, QormText builds an editable text
 * definition, and RoadBox holds a meshed cube for the driver. A definition goes first through the
 * sizing pass, which leaves its unit open at the start, and then through the reader on the same
 * LegacyRoad, with the arrays allocated in between. Calls that may stop run inside captured, which
 * gives back the printed text and a code: -1 for a normal end, 13 for a refusal. File checks
 * depend on the current directory, so tests that touch files first enter a directory of their own,
 * and blocks within a test share it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/backloc.hpp"
#include "fixtures/meshes.hpp"
#include "kernel/legacy/am_fecad.hpp"
#include "kernel/legacy/am_dcad.hpp"
#include "kernel/legacy/am_fio.hpp"
#include "kernel/legacy/am_mainoutvardo.hpp"
#include "kernel/legacy/am_outvardo.hpp"
#include "kernel/legacy/am_restart.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

using capture::captured;
using capture::has;

namespace {

// The order of directory_iterator is unspecified, so callers compare the result only with an empty
// list or a single name, or look at its size.
std::vector<std::string> files_here() {
  std::vector<std::string> v;
  for (const auto& e : std::filesystem::directory_iterator(".")) v.push_back(e.path().filename().string());
  return v;
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, not an error.
std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The newline that ends the last line adds no empty entry, so the size of the result is the number
// of written lines.
std::vector<std::string> file_lines(const std::string& path) {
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
  // The name is copied while the unit is still open, because the lookup by unit number serves open
  // units.
  const std::string name = road.units.find(kUnitDomain)->name;
  road.units.close(kUnitDomain);
  // The existence check has to follow the close, since a written file takes its final name only
  // then.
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
  // The loop above ends on whatever status is not kFioOk. Only kFioEnd means that the records ran
  // out cleanly, so a damaged or cut record fails here and isn't mistaken for a short file.
  EXPECT_EQ(st, kFioEnd);
  return recs;
}

template <class T>
std::vector<T> as(const std::vector<char>& r) {
  // The division rounds down, so bytes that don't fill a whole T are dropped: 10 bytes read as int
  // give two values. Tests that care about the exact length check the record's size themselves.
  std::vector<T> v(r.size() / sizeof(T));
  std::memcpy(v.data(), r.data(), v.size() * sizeof(T));
  return v;
}

// A small domain: two tetrahedra on five points, three boundary points, every value distinct.
struct Domain {
  // ldunk is the stride of unkno, 22 values per point, and must agree with the fill in the
  // constructor. Tests change the counts and switches after construction, but the arrays keep the
  // size for five points, two elements and three boundary points.
  int ndimn = 3, nnode = 4, iremi = 1, nbint = 6, nbrea = 5, nextra = 5, ldunk = 22, nturb = 2, ldtur = 2,
      ndiag = 0, lddia = 1, ntype = 1, ispec = 0, iuadv = 0, iswtu = 0, iftyp = 0, npoin = 5, nelem = 2, nboun = 3;
  int itime = 7, igrid = 1, ifile = 0;
  double time = 0.25;
  std::vector<int> intmat{1, 2, 3, 4, 2, 3, 4, 5}, iremv{0, 3}, ielem{1, 1};
  std::vector<int> bint;
  std::vector<double> coord, unkno, turb, diag, breal;
  Domain() {
    // The first integer of each boundary record is its point number b + 1, and the others are 10b
    // + k. Record 1 is therefore 2 12 13 14 15 16, which can be recognised in the formatted line
    // checked further down.
    for (int b = 1; b <= 3; ++b)
      for (int k = 1; k <= 6; ++k) bint.push_back(k == 1 ? b + 1 : 10 * b + k);
    // Point and column can be read back from a value: unknown 213 is row 13 of point 2, and
    // coordinate 2.3 is the third of point 2. A shifted or transposed section therefore can't pass
    // for the right one. The turbulence values are negative, -1.5 and -2.0 for point 1, which
    // keeps them apart from the unknowns.
    for (int p = 1; p <= 5; ++p) {
      for (int k = 1; k <= 3; ++k) coord.push_back(p + 0.1 * k);
      for (int r = 1; r <= 22; ++r) unkno.push_back(100.0 * p + r);
      for (int r = 1; r <= 2; ++r) turb.push_back(-p - 0.5 * r);
    }
    diag.assign(10, 0.5);
    for (int b = 1; b <= 3; ++b)
      for (int k = 1; k <= 5; ++k) breal.push_back(b + 0.01 * k);
  }
  // W is either field writer, since both take the same argument list. The arrays go in as pointers
  // with the current counts, so an edited count changes how much of an array is used without
  // resizing it.
  template <class W>
  void write(W w, LegacyRoad& road) const {
    w(road, 0, ndimn, nnode, iremi, nbint, nbrea, nextra, ldunk, nturb, ldtur, ndiag, lddia, ntype, ispec, iuadv,
      iswtu, iftyp, npoin, nelem, nboun, intmat.data(), iremv.data(), ielem.data(), bint.data(), coord.data(),
      unkno.data(), turb.data(), diag.data(), breal.data(), itime, time, igrid, ifile);
  }
  // The unknown rows r0.. r0 + n - 1 of every point, point after point.
  std::vector<double> rows(int r0, int n) const {
    // Rows count from 1 and the points lie ldunk values apart. With r0 = 13 and n = 3, point 1
    // gives indices 12 to 14 and the values 113, 114, 115. The loop follows npoin, so a domain
    // without points gives an empty list.
    std::vector<double> v;
    for (int p = 1; p <= npoin; ++p)
      for (int r = r0; r < r0 + n; ++r) v.push_back(unkno[std::size_t((p - 1) * ldunk + r - 1)]);
    return v;
  }
};

// The default chunk is far above the five points of a Domain, so each section stays in one record
// unless a test passes a smaller one.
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
  // Later checks list the whole directory and expect it to be empty, which works only in a
  // directory of the test's own.
  const readers::InDir here("legacy_names");
  ASSERT_TRUE(here.ok());
  struct Case {
    int ifile, iftyp, nproc, iproc, irun;
    const char* name;
  };
  // The process suffix appears only when nproc is above 1: nproc 0 with iproc 5 adds nothing,
  // while nproc 4 with iproc 3 adds .p0003 for type 0 but not for types 3 and 16. A positive run
  // number comes last, as in vardo.out.domn.p0003.2, and 0 or -1 adds none. File numbers -1 and -2
  // leave out the number, and -2 also turns domn into doma.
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
  // The values sit just past what the table above accepts: types 17 and -3 next to 16 and -2, and
  // file number 10000 and process 10000, which no longer fit four digits. File number -2 is
  // accepted with type 0 but refused with type 1, so the limits of ifile depend on iftyp.
  const Bad bad[] = {
      {0, 1, 17, 1, 0, 0, " error in sub restopen, iftyp= "}, {0, 1, -3, 1, 0, 0, " error in sub restopen, iftyp= "},
      {0, 2, 0, 1, 0, 0, " error in sub restopen, iform= "},  {10000, 1, 0, 1, 0, 0, " error in sub restopen, ifile= "},
      {-2, 1, 1, 1, 0, 0, " error in sub restopen, ifile= "}, {-3, 1, 0, 1, 0, 0, " error in sub restopen, ifile= "},
      {0, 1, 0, 2, 10000, 0, " error in sub restopen, iproc= "}, {0, 1, 0, 1, 0, 10, " error in sub restopen, irun= "},
  };
  for (const Bad& b : bad) {
    // The road is local to the captured call, so its units are gone before the directory is listed
    // below.
    auto [out, code] = captured([&] {
      LegacyRoad road;
      const int32_t mpp[4] = {b.nproc, b.iproc, 0, 1};
      road.mppinfo = mpp;
      restopen_(road, kUnitDomain, b.ifile, b.iform, b.iftyp, b.irun);
    });
    EXPECT_EQ(code, 13) << b.line;
    EXPECT_TRUE(has(out, b.line)) << out;
    EXPECT_TRUE(has(out, "\n  not defined ==> stopped\n")) << out;
    // The list covers the whole directory, so a leftover under a temporary name fails as well as
    // one under the final name.
    EXPECT_TRUE(files_here().empty());
  }

  // nameleng_ and formfname_ on 80-character fields.
  char f[kNameLen];
  // Starting from -1 shows that nameleng_ really stores a 0 for a blank field and doesn't just
  // leave the variable alone.
  int len = -1;
  std::memset(f, ' ', kNameLen);
  nameleng_(f, len);
  EXPECT_EQ(len, 0);
  std::memcpy(f, "abc", 3);
  nameleng_(f, len);
  EXPECT_EQ(len, 3);
  // A full field has neither a blank nor a terminating null after its last character, so the
  // length must stop at the 80 characters of the field.
  std::memset(f, 'x', kNameLen);
  nameleng_(f, len);
  EXPECT_EQ(len, 80);
  char base[kNameLen], name[kNameLen];
  std::memset(base, ' ', kNameLen);
  // Exactly the 14 characters are copied, without the string's null, because these fields are
  // padded with blanks. The null would otherwise count as part of the name.
  std::memcpy(base, "vardo.inp.qorm", 14);
  formfname_(name, base, 3);
  nameleng_(name, len);
  EXPECT_EQ(std::string(name, std::size_t(len)), "vardo.inp.qorm.3");
  // Here the result ends in the four-digit .p0012 with nothing after it, whereas the call with a
  // single number above appended it as .3 without padding.
  formfname_(name, base, 12, 3, 0);
  nameleng_(name, len);
  EXPECT_EQ(std::string(name, std::size_t(len)), "vardo.inp.qorm.p0012");
}

TEST(LegacyRoad, DomainFiles) {
  const readers::InDir here("legacy_domain");
  ASSERT_TRUE(here.ok());
  // File number 0, type 0 and no process or run suffix give this name. Each write in the blocks
  // below replaces the file of the one before.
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
    // The nine records are, in order: flags, counts with time and step, intmat, iremv, ielem,
    // coordinates, unknowns, boundary integers and boundary reals. The number is asserted because
    // the indices below would otherwise run past the end.
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(as<int>(r[0]), (std::vector<int>{1, 1, 1, 0, 0, 0, 0, 0}));
    // Three ints, one double and one int are packed without padding: 12 + 8 + 4 = 24 bytes. A C++
    // struct with these members could be padded to a larger size, so the record can't be read
    // through one.
    ASSERT_EQ(r[1].size(), 24u);
    EXPECT_EQ(as<int>(std::vector<char>(r[1].begin(), r[1].begin() + 12)), (std::vector<int>{2, 5, 3}));
    // The time starts at byte 12, which isn't a multiple of 8, so it is copied out with memcpy and
    // not read through a double pointer.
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
    // For flow type 1 the point record takes the first eight of the 22 columns. For point 1 these
    // are the values 101 to 108.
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
    // With the mesh sections gone, the unknowns move up from record 6 to record 2, directly behind
    // the counts.
    EXPECT_EQ(as<double>(r[2]), d.rows(1, 8));
    d.npoin = 0;
    write_u(d);
    r = records_of(file);
    EXPECT_EQ(r.size(), 2u);
    // The counts record is still written for an empty domain: 2 elements, 0 points, 3 boundary
    // points. A reader can tell from it that no unknown record follows.
    EXPECT_EQ(as<int>(std::vector<char>(r[1].begin(), r[1].begin() + 12)), (std::vector<int>{2, 0, 3}));
  }
  {
    // A section of n entities takes ceil(n / chunk) records.
    Domain d;
    d.igrid = 0;
    write_u(d, 2);
    const auto r = records_of(file);
    // The five points split into 2 + 2 + 1, which gives three records behind the two header
    // records.
    ASSERT_EQ(r.size(), 5u);
    // Two points of eight doubles take 2 * 8 * 8 = 128 bytes, and the last record, with one point,
    // takes 64.
    EXPECT_EQ(r[2].size(), 2u * 8 * 8);
    EXPECT_EQ(r[3].size(), 2u * 8 * 8);
    EXPECT_EQ(r[4].size(), 1u * 8 * 8);
    // The pieces put end to end must give the same values as one large record, so splitting
    // neither repeats nor skips a point at a boundary.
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
    // Flags, counts and rows 1 to 8 come first, so the two extra groups are records 3 and 4. A
    // fifth index would mean that a turbulence or diagnostic record had slipped in.
    ASSERT_EQ(r.size(), 5u);
    // Entries 3 and 4 of the flags carry ispec and iuadv. Entry 6 stays 0 although nturb is 2, in
    // agreement with the missing turbulence record.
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
    // With the switch at 4, entry 6 becomes 2, the number of turbulence values per point, and one
    // more record follows.
    EXPECT_EQ(as<int>(r[0]), (std::vector<int>{1, 1, 1, 3, 2, 0, 2, 0}));
    EXPECT_EQ(as<double>(r[3]), d.rows(12, 3));
    EXPECT_EQ(as<double>(r[4]), d.rows(15, 2));
    EXPECT_EQ(as<double>(r[5]), d.turb);
    d.ntype = 6;
    d.iswtu = 0;
    write_u(d);
    r = records_of(file);
    // 2 header records, 1 for rows 1 to 8, 6 single rows, 1 for rows 18 to 20 and 1 for rows 21
    // and 22 make 11.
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
    // Line numbers follow from the sizes: four header lines, a title and 2 elements (4 to 6), a
    // title and 5 points (7 to 12), a title and 5 lines of unknowns (13 to 18), the same for
    // turbulence (19 to 24), then a title and 3 boundary lines (25 to 28). That is 29 in all.
    const auto l = file_lines(file);
    ASSERT_GE(l.size(), 20u);
    EXPECT_EQ(l[0], " iremi imate ispec iuadv iburn iturb idiag");
    EXPECT_EQ(l[1], "     1     1     0     0     0     2     0");
    EXPECT_EQ(l[2], " nelem npoin nboun        time      itime");
    EXPECT_EQ(l[3], "         2         5         3  0.25000000E+00         7");
    EXPECT_EQ(l[4], " interdependency matrix intmat");
    // The fields are the element number 1, its nodes 1 2 3 4 and, after the two extra blanks, its
    // iremv value 0 and its ielem value 1.
    EXPECT_EQ(l[5], "         1         1         2         3         4           0         1");
    EXPECT_EQ(l[8], "         1  0.110000000000000E+01  0.120000000000000E+01  0.130000000000000E+01");
    EXPECT_EQ(l[13], " values for the unknowns and grid velocity");
    // The first five values are printed with eight decimals and the last three with three, so this
    // form loses digits that the unformatted file keeps.
    EXPECT_EQ(l[14], "         1  0.10100000E+03  0.10200000E+03  0.10300000E+03  0.10400000E+03  0.10500000E+03"
                     "  0.106E+03  0.107E+03  0.108E+03");
    EXPECT_EQ(l[19], " values for the turbulence variables");
    EXPECT_EQ(l[20], "         1 -0.15000000E+01 -0.20000000E+01");
    EXPECT_EQ(l[25], " boundary conditions");
    // After the six integers and the five reals come three values that aren't in either boundary
    // array: 2.1, 2.2 and 2.3 are the coordinates of point 2, looked up through the first integer
    // of the record.
    EXPECT_EQ(l[26], "         2 12      13 14      15   16         1.0100         1.0200   1.0300   1.0400   1.0500"
                     "   0.210E+01   0.220E+01   0.230E+01");
    EXPECT_EQ(l.size(), 29u);
    // iremi 0: the element integer follows the nodes after the two blank columns.
    d.iremi = 0;
    write_f(d);
    EXPECT_EQ(file_lines(file)[5], "         1         1         2         3         4           1");
  }
  {
    // Refusals before anything is written: ntype 7 in the formatted form, rows beyond the columns,
    // more values than a point line holds.
    std::filesystem::remove(file);
    // The file of the earlier blocks had to be removed first, because the check at the end of this
    // block expects an empty directory.
    Domain d;
    d.ntype = 7;
    auto [out, code] = write_f(d);
    EXPECT_EQ(code, 13);
    EXPECT_TRUE(has(out, " error in sub oufielf, ntype= ")) << out;
    EXPECT_TRUE(has(out, "\n  undefined ==> stopped\n")) << out;
    // The flow type goes back to a valid value, so that the next stop can come only from nextra.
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
    // The same flow type that stopped the formatted writer above goes through here, so the two
    // writers don't share one range check.
    EXPECT_EQ(write_u(d).second, -1);
    // With the grid flag on, records 0 to 6 run from the flags to the unknowns, so the one extra
    // row is record 7 and the boundary records follow it.
    EXPECT_EQ(as<double>(records_of(file)[7]), d.rows(18, 1));
  }
}

// ---- the surface definition file ------------------------------------------------------------------

namespace {

// The end points of the twelve lines of the box.
constexpr int kBoxLineEnds[12][2] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {1, 3}, {2, 4},
                                     {5, 7}, {6, 8}, {1, 5}, {2, 6}, {3, 7}, {4, 8}};

// The definition of the box [0, L]^3 as the older tool's input: 8 points (1 + i + 2j + 4k), 12
// lines of two points, 6 surfaces in the order x=0, x=L, y=0, y=L, z=0, z=L (surface s with
// condition (10 + s, s, 1) of domain 1), one background tetrahedron, and the options tail. Every
// section is a list of lines that a test edits before text() joins them.
struct QormText {
  using Chunk = std::vector<std::string>;
  // Most chunks open with a title line, so in points and lines the index of an entry is its
  // number: points[3] is point 3. Counts are plain text too and don't follow an edit. A test that
  // adds or drops entries must also change the count, which for points, lines and surfaces is in
  // head[2].
  Chunk head, points, lines, surfs, nbcol, nbcop, psize, lsize, ssize, dsize, faces, back, sources, tail;
  explicit QormText(double L = 1.0, bool with_tail = true, int body = 1) {
    head = {" box definition of the tests", " ndimn npoli nline nsurf", "  3  8  12  6"};
    points = {" coordinates"};
    for (int p = 1; p <= 8; ++p) {
      // The three bits of p - 1 give the corner. For p = 4 they are i = 1, j = 1, k = 0, which is
      // the point (L, L, 0).
      const int i = (p - 1) & 1, j = ((p - 1) >> 1) & 1, k = ((p - 1) >> 2) & 1;
      points.push_back(std::to_string(p) + "  " + num(i * L) + " " + num(j * L) + " " + num(k * L));
    }
    lines = {" line segments: nr., type, nr. of pts., pts."};
    for (int l = 0; l < 12; ++l)
      lines.push_back(std::to_string(l + 1) + " 5 2 " + std::to_string(kBoxLineEnds[l][0]) + " " +
                      std::to_string(kBoxLineEnds[l][1]));
    // The lines of each side (x=0: 5 7 9 11; x=L: 6 8 10 12; y=0: 1 3 9 10; y=L: 2 4 11 12;
    // z=0: 1 2 5 6; z=L: 3 4 7 8).
    const int sl[6][4] = {{5, 7, 9, 11}, {6, 8, 10, 12}, {1, 3, 9, 10}, {2, 4, 11, 12}, {1, 2, 5, 6}, {3, 4, 7, 8}};
    surfs = {" surf segments: nr., type, nr. of lin., lin., b.c."};
    // A surface takes two lines, its record and its condition, so surface s is at surfs[2s - 1]
    // and surfs[2s]. Tests use this directly: surfs[3] is the record of surface 2 and surfs[4] its
    // condition.
    for (int s = 0; s < 6; ++s) {
      std::string r = std::to_string(s + 1) + " 7 4";
      for (int l : sl[s]) r += " " + std::to_string(l);
      surfs.push_back(r);
      surfs.push_back("   " + std::to_string(11 + s) + " " + std::to_string(s + 1) + " " + std::to_string(body) +
                      "  0 0  0.0  1 0");
    }
    nbcol = {" nbcol: nr. of lines with special b.c.", "0"};
    nbcop = {" nbcop: nr. of points with special b.c.", "0"};
    psize = {" groups of points with prescribed dista", "0"};
    lsize = {" groups of lines with prescribed dista", "0"};
    ssize = {" groups of surfaces with prescribed dista", "0"};
    dsize = {" groups of domains with prescribed dista", "0"};
    faces = {" number of discrete surface faces", "0"};
    back = {" background grid", " neleb npoib", "1 4", " elements", "1 1 2 3 4", " points"};
    // The tetrahedron has its corner at (-L, -L, -L) and edges of length 10L along the axes. The
    // far corner of the box is 2L away along each axis, and 2L + 2L + 2L = 6L is below 10L, so the
    // whole box lies inside.
    for (int p = 1; p <= 4; ++p)
      back.push_back(std::to_string(p) + " " + num(p == 2 ? 9.0 * L : -L) + " " + num(p == 3 ? 9.0 * L : -L) + " " +
                     num(p == 4 ? 9.0 * L : -L));
    back.push_back(" unknowns");
    // Each background point carries 13 values equal to their column number, so a value read back
    // shows which column it came from.
    for (int p = 1; p <= 4; ++p) back.push_back(std::to_string(p) + " 1 2 3 4 5 6 7 8 9 10 11 12 13");
    sources = {" sources", "0"};
    if (with_tail)
      tail = {" generation",  "0 1.0 2.2 2 0 0.0 1 0 0", " normals", "0.8 0 0 0 0 0", " output",
              "1",            " periodicity",             "0",       " second list", "0",
              " refinement",  "0 20.0 0.0 1e12 1.5 0 50.0 0.0 15.0 0.0", " core", "0 0 0.0 1 0"};
  }
  // Seventeen significant digits bring a double back exactly, so tests may compare coordinates
  // read from the file with ==.
  static std::string num(double v) {
    char t[64];
    std::snprintf(t, sizeof t, "%.17g", v);
    return t;
  }
  // Without surfaces: no surface records, surface and domain sizes or discrete faces.
  void drop_surfaces() {
    // The count and the sections must change together. With nsurf 0 the reader doesn't look for
    // the four cleared sections, and lines left there would be taken for the section after them.
    head[2] = "  3  8  12  0";
    surfs.clear();
    ssize.clear();
    dsize.clear();
    faces.clear();
  }
  // An emptied chunk adds nothing at all, not even a blank line, so clearing a section really
  // removes it from the file.
  std::string text() const {
    std::string s;
    for (const Chunk* c : {&head, &points, &lines, &surfs, &nbcol, &nbcop, &psize, &lsize, &ssize, &dsize, &faces,
                           &back, &sources, &tail})
      for (const std::string& l : *c) s += l + "\n";
    return s;
  }
  // Opening for output truncates, so a test may write one definition after another under the same
  // name.
  void write(const std::string& name = "vardo.inp.qorm") const { std::ofstream(name, std::ios::binary) << text(); }
};

// Takes the results that arr_sizeqorm_ gives back through its reference arguments. All start at 0,
// so a value that the pass leaves alone can be seen.
struct Sized {
  int mpoli = 0, mline = 0, msurf = 0, mtrsf = 0, mfdsc = 0, irans = 0, nemsh = 0, mpoib = 0, msoub = 0;
};

// The sizing pass on the file of the current directory.
std::pair<std::string, int> size_file(LegacyRoad& road, Sized& z, int irun = 0) {
  return captured([&] {
    arr_sizeqorm_(road, irun, z.mpoli, z.mline, z.msurf, z.mtrsf, z.mfdsc, z.irans, z.nemsh, 1, z.mpoib, z.msoub);
  });
}

// The sizing pass and the reader on a definition, as the driver sizes the arrays; `adjust` may
// change the capacities before the arrays are made.
template <class Adjust>
std::pair<std::string, int> read_def(const QormText& t, QormDef& q, Adjust adjust) {
  // One road serves both passes, because the sizing pass leaves the definition open on kUnitQorm
  // and the reader goes on with that unit.
  t.write();
  LegacyRoad road;
  Sized z;
  auto [out, code] = size_file(road, z);
  // After a stop in the sizing pass q is returned unchanged, so a test may look at its arrays only
  // when the code is -1.
  if (code != -1) return {out, code};
  q.mpoli = z.mpoli;
  q.mline = z.mline;
  q.msurf = z.msurf;
  q.mfdsc = z.mfdsc;
  q.mpoib = z.mpoib;
  q.msoub = z.msoub;
  // The change has to come after the sizes are copied and before allocate. Earlier it would be
  // overwritten, and later the arrays would no longer match the capacities.
  adjust(q);
  q.allocate();
  std::fill(q.lbcop.get(), q.lbcop.get() + 4 * q.mpoli, 0);
  auto r = captured([&] { inbound_(road, q); });
  // The reader closes the unit when it ends normally and leaves it open when it stops; both
  // directions are checked.
  EXPECT_EQ(road.units.find(kUnitQorm) == nullptr, r.second == -1);
  // The text of both passes is joined, so a test can look for a message of either, while the code
  // is the reader's.
  return {out + r.first, r.second};
}
std::pair<std::string, int> read_def(const QormText& t, QormDef& q) {
  return read_def(t, q, [](QormDef&) {});
}

}  // namespace

TEST(LegacyRoad, Cards) {
  auto [out, code] = captured([] { wrt_qormparaform_(6); });
  EXPECT_EQ(code, -1);
  const std::string a = " " + std::string(51, '*');
  EXPECT_EQ(out, " \n" + a + "\n format for file: qorm.inp.para\n" + a +
                     "\n \n CARD 1: title line\n"
                     " CARD 2: mpoli,mline,msurf,mtrsf,mfdsc   (5*integer)\n"
                     " CARD 3: title line\n"
                     " CARD 4: mboun,mpoin                     (2*integer)\n"
                     " CARD 5: title line\n"
                     " CARD 6: irans,ihref,icart,iquad,ibrik   (5*integer)\n"
                     " CARD 7: title line\n"
                     " CARD 8: mpoib,msoub                     (2*integer)\n \n" +
                     a + "\n");

  // Both arrays start with ordinary numbers so that the presetting shows. With zero points the
  // minimum must become the largest double and the maximum its negative, an inverted range that
  // the first real point replaces on both sides.
  double cmin[3] = {1, 2, 3}, cmax[3] = {4, 5, 6};
  const double pts[6] = {0.5, -2.0, 7.0, 1.5, -3.0, 6.0};
  rmimxv1_s_(3, 0, cmin, cmax, pts);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(cmin[k], 1.7976931348623157e308);
    EXPECT_EQ(cmax[k], -1.7976931348623157e308);
  }
  rmimxv1_s_(3, 1, cmin, cmax, pts);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(cmin[k] == pts[k] && cmax[k] == pts[k]);
  rmimxv1_s_(3, 2, cmin, cmax, pts);
  // Per axis the pairs are (0.5, 1.5), (-2, -3) and (7, 6). The second point is larger on one axis
  // and smaller on the others, so taking the last point instead of the extreme would fail.
  EXPECT_TRUE(cmin[0] == 0.5 && cmax[0] == 1.5 && cmin[1] == -3.0 && cmax[1] == -2.0 && cmin[2] == 6.0);

  double v[3] = {1.0, 2.0, 3.0};
  rfilvc_s_(0, v, 9.0);
  EXPECT_TRUE(v[0] == 1.0 && v[1] == 2.0 && v[2] == 3.0);
  // Only two of the three entries may change. The sign of -0.0 is tested with signbit because -0.0
  // == 0.0 holds, so a plain comparison couldn't tell whether the bits were kept.
  rfilvc_s_(2, v, -0.0);
  EXPECT_TRUE(std::signbit(v[0]) && std::signbit(v[1]) && v[2] == 3.0);
}

TEST(LegacyRoad, Reader) {
  const readers::InDir here("legacy_reader");
  ASSERT_TRUE(here.ok());
  {
    // The box as written: every record where the layout puts it, every empty section counted 1.
    QormText t;
    QormDef q;
    auto [out, code] = read_def(t, q);
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(q.npoli, 8);
    EXPECT_EQ(q.nline, 12);
    EXPECT_EQ(q.nsurf, 6);
    // Each line is stored as type, count and two points, 4 entries for each of 12 lines, and nstol
    // is the next free position counted from 1: 49. Surfaces take type, count and four lines, so
    // nstos is 6 * 6 + 1 = 37.
    EXPECT_EQ(q.nstol, 12 * 4 + 1);
    EXPECT_EQ(q.nstos, 6 * 6 + 1);
    for (int c : {q.nbcol, q.nbcop, q.nfdsc, q.nsoub, q.nperi, q.nsrev}) EXPECT_EQ(c, 1);
    EXPECT_EQ(q.cpoli[std::size_t(7 * 3 + 2)], 1.0);
    EXPECT_EQ(q.iplin[11], 49);
    EXPECT_EQ(std::vector<int>(q.lplin.get() + 44, q.lplin.get() + 48), (std::vector<int>{5, 2, 4, 8}));
    EXPECT_EQ(std::vector<int>(q.lpsur.get() + 30, q.lpsur.get() + 36), (std::vector<int>{7, 4, 3, 4, 7, 8}));
    // ibcsu holds four integers per surface and ldosu two, so surface 6 starts at index 5 * 4 = 20
    // in the first and at 5 * 2 = 10 in the second.
    EXPECT_EQ(std::vector<int>(q.ibcsu.get() + 20, q.ibcsu.get() + 23), (std::vector<int>{16, 6, 1}));
    EXPECT_EQ(q.ldosu[10], 1);
    EXPECT_EQ(q.neleb, 1);
    EXPECT_EQ(q.npoib, 4);
    EXPECT_EQ(std::vector<int>(q.intmab.get(), q.intmab.get() + 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(q.unknb[13 * 3 + 12], 13.0);
    // The preset size is the single-precision 1e12, which is 999999995904 as a double. A
    // comparison with 1.0e12 in double precision would fail.
    EXPECT_EQ(q.dsdom[127], double(1.0e12f));
    EXPECT_EQ(q.opt.cincr, 2.2);
    // The title has 28 characters and is echoed in a field of 80, hence the 52 blanks.
    EXPECT_TRUE(has(out, "\n box definition of the tests" + std::string(52, ' ') + "\n"));
    EXPECT_TRUE(has(out, "  output option specified:\n  unformatted vardo output\n"));
    EXPECT_TRUE(has(out, " xmin,xmax=     0.00000E+00    0.10000E+01\n")) << out;
    EXPECT_TRUE(has(out, " exiting arr_sizeqorm: mpoli= "));
  }
  {
    // nsurf 0: no surface sections; nstos 1, nfdsc 1, the domain sizes still preset.
    QormText t;
    t.drop_surfaces();
    QormDef q;
    q.dsdom = nullptr;
    auto [out, code] = read_def(t, q);
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(q.nstos, 1);
    EXPECT_EQ(q.nfdsc, 1);
    EXPECT_FALSE(has(out, "reading surfaces"));
    for (int d = 0; d < q.mdomn; ++d) EXPECT_EQ(q.dsdom[std::size_t(d)], 999999995904.0);
    // No line either: nstol 1; a title of 100 characters is echoed cut to 80.
    t.head[0] = std::string(100, 'T');
    t.head[2] = "3 8 0 0";
    // The title line of the section stays even when no line follows it, unlike the surface
    // sections, which disappear as a whole.
    t.lines.resize(1);
    auto r = read_def(t, q);
    ASSERT_EQ(r.second, -1) << r.first;
    EXPECT_EQ(q.nstol, 1);
    EXPECT_TRUE(has(r.first, "\n" + std::string(80, 'T') + "\n"));
  }
  {
    // Size groups: the later of overlapping groups wins, last < first changes nothing; the special
    // line records land at their line; a file ending after the sources keeps every default and
    // still logs the extent.
    QormText t(2.0, false);
    // Points 1 to 5 get 0.5, then 4 to 6 get 0.25, so 4 and 5 end with the later value. The group
    // from 8 to 2 covers no point, so 7 and 8 keep the preset size.
    t.psize = {" point sizes", "3", " groups", "1 5 0.5", "4 6 0.25", "8 2 9.0"};
    t.nbcol = {" nbcol", "1", " records", "7 0 0 0 2 1.5 2.5 3.5 4.5 5.5"};
    t.nbcop = {" nbcop", "2", " records", "3 4 5 6", "8 1 1 1"};
    QormDef q;
    auto [out, code] = read_def(t, q);
    ASSERT_EQ(code, -1) << out;
    const std::vector<double> ds(q.dspoi.get(), q.dspoi.get() + 8);
    const double u = 999999995904.0;
    EXPECT_EQ(ds, (std::vector<double>{0.5, 0.5, 0.5, 0.25, 0.25, 0.25, u, u}));
    // These counts are one more than the number of records read: one line record gives 2 and two
    // point records give 3, just as an empty section gives 1.
    EXPECT_EQ(q.nbcol, 2);
    EXPECT_EQ(q.nbcop, 3);
    EXPECT_EQ(q.ibcli[6], 2);
    EXPECT_EQ(q.ibcli[5], 0);
    EXPECT_EQ(q.rbcli[6 * 5 + 4], 5.5);
    // Point conditions, unlike those of lines, are stored in the order of the file together with
    // their point number: the second record starts at index 4 and begins with point 8.
    EXPECT_EQ(std::vector<int>(q.lbcop.get() + 4, q.lbcop.get() + 8), (std::vector<int>{8, 1, 1, 1}));
    EXPECT_EQ(q.opt.nimpr, 2);
    EXPECT_EQ(q.opt.ropt1, double(0.8f));
    EXPECT_EQ(q.opt.navce, 1);
    EXPECT_EQ(q.opt.dmax, 1.0e12);
    EXPECT_TRUE(has(out, " finished reading grid generation input file\n"));
    EXPECT_TRUE(has(out, " zmin,zmax=     0.00000E+00    0.20000E+01\n"));
    // The file ends inside the generation line: what was read stays.
    t.tail = {" generation", "3 1.5"};
    read_def(t, q);
    EXPECT_EQ(q.opt.nhref, 3);
    EXPECT_EQ(q.opt.cfacl, 1.5);
    // The default comes from a single-precision constant, while 2.2 read from a file is the double
    // 2.2, as the first block checks. The two differ, so this also shows that the missing value
    // wasn't read.
    EXPECT_EQ(q.opt.cincr, double(2.2f));
  }
  // Options: the accepted and refused values of the tail, one edit each.
  struct Opt {
    int line;  // line of the tail replaced
    const char* value;
    int code;
    const char* says;
  };
  // The tail alternates titles and values, so the odd indices hold the values: 1 generation, 3
  // normals, 5 output, 13 core. Core options 1 and 6 lead to the same message, while 3 is refused.
  // Where the code is -1, the text shows which choice was taken.
  const Opt opts[] = {
      {5, "21", -1, "  unformatted holvat output\n"},
      {5, "10", 13, "  output format parameter=           10\n  undefined ==> stopped\n"},
      {5, "20", 13, " undefined ==> stopped"},
      {13, "0 1 0.0 1 0", -1, "     cartesian core (6) desired\n"},
      {13, "0 6 0.0 1 0", -1, "     cartesian core (6) desired\n"},
      {13, "0 3 0.0 1 0", 13, "  cartesian core option:            3\n"},
      {13, "0 0 0.0 3 0", 13, "  option:            3\n"},
      {13, "0 0 0.0 1 -1", 13, " wrong/undefined ==> stopped"},
      {13, "3 0 0.0 1 0", 13, " interactive asking option: "},
      {3, "0.8 0 0 0 0 2", 13, "  multiple normals indicator=            2\n"},
      {1, "0 0.00005 2.2 2 0 0.0 1 0 0", 13, "  magnification factor cfacl= "},
      {1, "0 1.0 0.5 2 0 0.0 1 0 0", 13, "  increase factor cincr= "},
  };
  for (const Opt& o : opts) {
    QormText t;
    t.tail[std::size_t(o.line)] = o.value;
    QormDef q;
    auto [out, code] = read_def(t, q);
    EXPECT_EQ(code, o.code) << o.value << out;
    EXPECT_TRUE(has(out, o.says)) << o.value << out;
  }
  {
    // Periodicity: nperi equal to mpdef stops; an axis of length 1e-8 is accepted (normalised, the
    // angle in single-precision radians), a shorter one stops.
    QormText t;
    // The count and the records must agree: the count becomes 1, and a heading and one record go
    // in behind it. From then on the record is tail[9].
    t.tail[7] = "1";
    t.tail.insert(t.tail.begin() + 8, {" definitions", "1 2 0 0 0 0 0 1e-8 90"});
    QormDef q;
    auto [out, code] = read_def(t, q);
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(q.nperi, 2);
    EXPECT_EQ(q.rperi[5], 1.0);
    // Only the factor from degrees to radians is rounded to single precision. The product is
    // formed in double, so the expected value has to be built in the same way to compare equal.
    EXPECT_EQ(q.rperi[6], 90.0 * double(float(M_PI / 180.0)));
    EXPECT_NEAR(q.rperi[8], 1.0, 1e-12);
    t.tail[9] = "1 2 0 0 0 0 0 0.99e-8 90";
    auto r = read_def(t, q);
    EXPECT_EQ(r.second, 13);
    EXPECT_TRUE(has(r.first, "  for periodicity definition #            1\n"));
    t.tail[9] = "1 4 0 0 0 0 0 1 90";
    r = read_def(t, q);
    EXPECT_TRUE(has(r.first, "  input error : periodicity type=            4\n")) << r.first;
    // Six definitions are announced but only one record follows. The capacity message shows that
    // the count is judged before the records are read.
    t.tail[7] = "6";
    r = read_def(t, q, [](QormDef& d) { d.mpdef = 6; });
    EXPECT_EQ(r.second, 13);
    EXPECT_TRUE(has(r.first, " please increase mpdef, needed at least:    6\n"
                             "                                current:       6\n"
                             " change qorm_param and recompile\n"))
        << r.first;
  }
  {
    // Capacity messages: their fields and spacing; the card layout follows for the card-file names
    // only.
    struct Cap {
      void (*adjust)(QormDef&);
      const char* says;
      bool card;
    };
    // Each entry sets one capacity below what the definition needs, such as 7 for 8 points or 48
    // for the 49 positions of the line list. The lambdas capture nothing, so they convert to plain
    // function pointers.
    const Cap caps[] = {
        {[](QormDef& d) { d.mpoli = 7; },
         " please increase mpoli, needed at least:       8\n                                current:       7\n"
         " edit qorm.inp.para or vardo.inp.para and rerun\n",
         true},
        {[](QormDef& d) { d.mline = 11; }, " please increase mline, needed at least:      12\n", true},
        {[](QormDef& d) { d.msurf = 5; }, " please increase msurf, needed at least:       6\n", true},
        {[](QormDef& d) { d.mstol = 48; }, " please increase mstol, needed at least:      49\n", true},
        {[](QormDef& d) { d.mstos = 30; }, " please increase mstos, needed at least:      37\n", true},
        {[](QormDef& d) { d.mdomn = 0; }, " please increase mdomn, needed at least:       1\n", false},
        {[](QormDef& d) { d.meleb = 1; },
         " please increase meleb/melbg, needed at least:       2\n"
         "                                      current:       1\n change qorm_param and recompile\n",
         false},
        {[](QormDef& d) { d.mpoib = 3; }, " please increase mpoib/mpobg, needed at least:       4\n", false},
    };
    for (const Cap& c : caps) {
      QormText t;
      // A second background element is added so that a meleb of 1 is too small. The count is
      // edited first, and the element goes in at index 5, just before the title of the points.
      t.back[2] = "2 4";
      t.back.insert(t.back.begin() + 5, "2 1 2 3 4");
      QormDef q;
      auto [out, code] = read_def(t, q, c.adjust);
      EXPECT_EQ(code, 13) << c.says;
      EXPECT_TRUE(has(out, c.says)) << out;
      // The equality works both ways: the card layout must be there when card is true and must be
      // absent otherwise.
      EXPECT_EQ(has(out, " format for file: qorm.inp.para"), c.card) << c.says;
    }
    QormText t;
    t.faces = {" faces", "2", " list", "1 1 2 3 1", "2 1 3 4 1"};
    QormDef q;
    auto [out, code] = read_def(t, q, [](QormDef& d) { d.mfdsc = 1; });
    EXPECT_EQ(code, 13);
    EXPECT_TRUE(has(out, " please increase mfdsc, needed at least:       2\n"));
    EXPECT_TRUE(has(out, " format for file: qorm.inp.para"));
  }
}

TEST(LegacyRoad, SizingPass) {
  const readers::InDir here("legacy_sizing");
  ASSERT_TRUE(here.ok());
  {
    // The box: the capacities, the tail's nemsh, unit 40 left open at the file's start.
    QormText t;
    // The last number of the tail is the one returned as nemsh. 12345 occurs nowhere else in the
    // definition, so a value picked up from the wrong place would show.
    t.tail.back() = "0 0 0.0 1 12345";
    t.write();
    LegacyRoad road;
    Sized z;
    auto [out, code] = size_file(road, z);
    ASSERT_EQ(code, -1) << out;
    // The capacities leave room above the counts in the file: 1008 for 8 points, 212 for 12 lines,
    // 106 for 6 surfaces and 14 for 4 background points. mtrsf is 8 here, where each line has 2
    // points.
    EXPECT_EQ(z.mpoli, 1008);
    EXPECT_EQ(z.mline, 212);
    EXPECT_EQ(z.msurf, 106);
    EXPECT_EQ(z.mtrsf, 8);
    EXPECT_EQ(z.mfdsc, 101);
    EXPECT_EQ(z.mpoib, 14);
    EXPECT_EQ(z.msoub, 11);
    EXPECT_EQ(z.nemsh, 12345);
    EXPECT_EQ(z.irans, 0);
    FioFile* f = road.units.find(kUnitQorm);
    ASSERT_NE(f, nullptr);
    // Reading the first title through the same unit shows that the pass went back to the start
    // after reading to the end. The reader depends on this.
    FioReader rd(*f);
    std::string title;
    rd.title(&title);
    EXPECT_EQ(title.substr(0, 28), " box definition of the tests");
  }
  {
    // No lines: mtrsf 0; no surfaces: mfdsc 101.
    QormText t;
    t.drop_surfaces();
    // This comes after drop_surfaces, which writes head[2] itself and would bring back the count
    // of 12 lines.
    t.head[2] = "3 8 0 0";
    t.lines.resize(1);
    t.write();
    LegacyRoad road;
    Sized z;
    EXPECT_EQ(size_file(road, z).second, -1);
    EXPECT_EQ(z.mtrsf, 0);
    EXPECT_EQ(z.mfdsc, 101);
    EXPECT_EQ(z.nemsh, 0);
  }
  {
    // A line of 25001 points is taken, 25002 stops naming its position.
    for (int n : {25001, 25002}) {
      QormText t;
      // The point number repeats, which the sizing pass accepts: it needs only the length of the
      // list. The line has type 5 and n entries, all of them point 1.
      std::string l = "2 5 " + std::to_string(n);
      for (int k = 0; k < n; ++k) l += " 1";
      t.lines[2] = l;
      t.write();
      LegacyRoad road;
      Sized z;
      auto [out, code] = size_file(road, z);
      if (n == 25001) {
        EXPECT_EQ(code, -1);
        // The longest line decides: 4 * 25001 = 100004, although the other eleven lines have two
        // points each.
        EXPECT_EQ(z.mtrsf, 4 * 25001);
      } else {
        EXPECT_EQ(code, 13);
        EXPECT_TRUE(has(out, "  error in arr_sizeqorm: for iline=            2\n"
                             "  please increase mppli, needed:        25002\n"))
            << out;
      }
    }
  }
  {
    // irans: integers 1 and 2 after the first three and a real of at least 1.0.
    struct R {
      const char* bc;
      int irans;
    };
    // The pairs 1 2 and 2 2 with a real of 1 turn the result on. It stays 0 when the real is 0.99,
    // or when the first integer of the pair is 0 even though the real is 5.
    for (const R& r : {R{"3 0 1  1 2  1.0  1 0", 1}, R{"3 0 1  2 2  1  1 0", 1}, R{"3 0 1  1 2  0.99  1 0", 0},
                       R{"3 0 1  0 2  5.0  1 0", 0}}) {
      QormText t;
      // This is the condition line of surface 2. The other five surfaces keep zeros there, so a
      // single surface is enough to set irans.
      t.surfs[4] = r.bc;
      t.write();
      LegacyRoad road;
      Sized z;
      EXPECT_EQ(size_file(road, z).second, -1);
      EXPECT_EQ(z.irans, r.irans) << r.bc;
    }
  }
  {
    // Run 3 looks for vardo.inp.qorm.3.
    QormText t;
    t.write("vardo.inp.qorm.3");
    LegacyRoad road;
    Sized z;
    EXPECT_EQ(size_file(road, z, 3).second, -1);
    EXPECT_EQ(road.units.find(kUnitQorm)->name, "vardo.inp.qorm.3");
    std::filesystem::remove("vardo.inp.qorm.3");
    // The blocks above left a plain vardo.inp.qorm in this directory, yet run 3 is refused: it
    // doesn't fall back on the file without the suffix.
    auto [out, code] = size_file(road, z, 3);
    EXPECT_EQ(code, 13);
    EXPECT_TRUE(has(out, "  could not find grid generation input file\n  in vardo.inp.qorm\n"
                         "  for instantiation/run:            3\n  please specify file vardo.inp.qorm\n"
                         "  ==> stopped\n"))
        << out;
  }
}

// ---- the driver -----------------------------------------------------------------------------------

namespace {

// The cube [0, 2]^3 of 48 tetrahedra with its boundary points (corners, edge midpoints, face
// centres classified as the discrete CAD leaves them), the twelve box edges in the global edge
// table (two mesh edges each) and the arrays the driver takes.
struct RoadBox {
  fixtures::TetMesh t = fixtures::cube(2);
  msh mesh;
  // Arrays hold the state that the driver reads and rewrites. bconi has six integers and bconr
  // five reals per boundary point, while lpoib has one entry per mesh point, 0 for an interior
  // one.
  std::vector<int> iopt = std::vector<int>(200, 0), lpoib, bconi, vstamp, iwork;
  std::vector<double> bconr, rwork, coord0;
  std::vector<int> intmat0;
  int nboun = 0, stamp = 0;
  // Vertices count from 1 with i running fastest, three per direction. The face centre (1, 1, 0)
  // is 1 + 1 + 3 = 5 and the middle of the cube is 14.
  static int vid(int i, int j, int k) { return 1 + i + 3 * (j + 3 * k); }
  RoadBox() {
    lpoib.assign(std::size_t(t.np), 0);
    // A point is on the boundary when some surface triangle uses it. The list has one entry more
    // than there are points because vertex numbers start at 1.
    std::vector<bool> on(std::size_t(t.np + 1), false);
    for (int f = 0; f < t.nf; ++f)
      for (int k = 0; k < 3; ++k) on[std::size_t(t.bface[std::size_t(4 * f + k)])] = true;
    for (int v = 1; v <= t.np; ++v) {
      if (!on[std::size_t(v)]) continue;
      // ext counts the directions in which the point lies on a side of the cube. 3 - ext is then
      // the kind stored in bconi: 0 for a corner, 1 for an edge midpoint, 2 for a face centre. The
      // comparison with 0.0 and 2.0 is exact because the grid coordinates are 0, 1 and 2.
      int ext = 0;
      for (int d = 0; d < 3; ++d) {
        const double x = t.coord[std::size_t(3 * (v - 1) + d)];
        ext += (x == 0.0 || x == 2.0) ? 1 : 0;
      }
      lpoib[std::size_t(v - 1)] = ++nboun;
      for (int x : {v, 0, 0, 3 - ext, 0, 0}) bconi.push_back(x);
    }
    bconr.assign(5 * std::size_t(nboun), -1.0);
    vstamp.assign(std::size_t(t.np), 0);
    iwork.assign(std::size_t(t.np), 0);
    rwork.assign(std::size_t(t.np), 0.0);
    // The mesh points to itself inside this object, so a copied or moved RoadBox would still refer
    // to the first one. Tests create each box in place.
    mesh.self = &mesh;
    mesh.efr = vardoa_newHash3Table(64, 64);
    // a is the direction of the box edge, and u and w fix the other two coordinates at a side.
    // With a = 0, u = 2, w = 0 the vertices are (0,2,0), (1,2,0), (2,2,0), numbers 7, 8 and 9,
    // which gives the mesh edges 7-8 and 8-9. Over all directions and sides this makes 12 * 2 = 24
    // edges.
    for (int a = 0; a < 3; ++a)
      for (int u : {0, 2})
        for (int w : {0, 2}) {
          int c[3][3];
          for (int m = 0; m < 3; ++m) {
            int ijk[3];
            ijk[a] = m;
            ijk[(a + 1) % 3] = u;
            ijk[(a + 2) % 3] = w;
            for (int d = 0; d < 3; ++d) c[m][d] = ijk[d];
          }
          add_edge(vid(c[0][0], c[0][1], c[0][2]), vid(c[1][0], c[1][1], c[1][2]));
          add_edge(vid(c[1][0], c[1][1], c[1][2]), vid(c[2][0], c[2][1], c[2][2]));
        }
    // The driver renumbers the points in place, so the original coordinates and connectivity are
    // kept for comparing volumes afterwards.
    coord0 = t.coord;
    intmat0 = t.intmat;
  }
  // The smaller vertex goes first, so an edge gets the same key whichever way round it is named.
  void add_edge(int a, int b) { vardoa_addHash3Table(mesh.efr, std::min(a, b), std::max(a, b), 1, 0); }
  // Both k and b count from 1, as in the layout of the arrays: bc(4, 2) is index 9.
  int bc(int k, int b) const { return bconi[std::size_t(6 * (b - 1) + k - 1)]; }
  // The driver works directly on the members and changes them, so a box serves for one run and
  // each case below builds a new one.
  std::pair<std::string, int> run() {
    return captured([&] {
      am_mainoutvardo_(&mesh, iopt.data(), 3, 4, 6, 5, t.np, nboun, t.nf, t.ne, t.coord.data(), lpoib.data(),
                       bconi.data(), bconr.data(), t.intmat.data(), t.bface.data(), t.lfasu.data(), stamp,
                       vstamp.data(), iwork.data(), rwork.data());
    });
  }
};

// This is six times the signed volume of the tetrahedron: the determinant of its three edges from
// the first node. Node numbers count from 1, and swapping two nodes changes the sign.
double det_of(const std::vector<double>& x, const int* tet) {
  auto p = [&](int k, int d) { return x[std::size_t(3 * (tet[k] - 1) + d)]; };
  double a[3][3];
  for (int r = 0; r < 3; ++r)
    for (int d = 0; d < 3; ++d) a[r][d] = p(r + 1, d) - p(0, d);
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// The integers after `label` on each line of out that starts with it.
std::vector<std::vector<long long>> rows_after(const std::string& out, const std::string& label) {
  std::vector<std::vector<long long>> v;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    // rfind from position 0 matches only at the start of the line, so a label inside another
    // message isn't taken. Reading then stops at the first token that isn't an integer, and a line
    // without one gives an empty row, not a missing one.
    if (l.rfind(label, 0) != 0) continue;
    std::istringstream r(l.substr(label.size()));
    std::vector<long long> x;
    for (long long a; r >> a;) x.push_back(a);
    v.push_back(x);
  }
  return v;
}

}  // namespace

TEST(LegacyRoad, Driver) {
  const readers::InDir here("legacy_driver");
  ASSERT_TRUE(here.ok());
  {
    // The length 2 makes the definition coincide with the mesh of RoadBox, so each corner of the
    // mesh falls exactly on an end point.
    QormText(2.0).write();
    RoadBox r;
    auto [out, code] = r.run();
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(r.stamp, 2);
    // Corners: their own end point, at distance 0, on the first try.
    int corners = 0;
    const auto blina = rows_after(out, "  blina ");
    const auto benpa = rows_after(out, "  benpa ");
    ASSERT_EQ(blina.size(), 12u);
    ASSERT_EQ(benpa.size(), 8u);
    EXPECT_TRUE(has(out, "            8 end-points found "));
    for (int b = 1; b <= r.nboun; ++b) {
      // (bconi comes back renumbered: point b is vertex b of the new numbering)
      EXPECT_EQ(r.bc(1, b), b);
      EXPECT_EQ(r.lpoib[std::size_t(b - 1)], b);
      const double* x = &r.t.coord[std::size_t(3 * (b - 1))];
      // The coordinates are 0, 1 or 2, so the halves cut to int are 0, 0 and 1. For a corner this
      // gives the bits used to number the definition's points: (2, 2, 0) becomes 1 + 1 + 2 = 4.
      const int i = int(x[0] / 2), j = int(x[1] / 2), k = int(x[2] / 2);
      const int kind = r.bc(4, b), ent = r.bc(5, b);
      const int ext = (x[0] != 1.0) + (x[1] != 1.0) + (x[2] != 1.0);
      if (ext == 3) {
        ++corners;
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(ent, 1 + i + 2 * j + 4 * k);
        // The three integers printed for an entity go to positions 2, 3 and 6 of the record,
        // because positions 4 and 5 hold the kind and the entity number.
        for (int m = 0; m < 3; ++m) EXPECT_EQ(r.bc(m == 2 ? 6 : 2 + m, b), benpa[std::size_t(ent - 1)][std::size_t(m)]);
      } else if (ext == 2) {
        // A line point: the definition line between the corners at its two ends.
        EXPECT_EQ(kind, 1);
        ASSERT_TRUE(ent >= 1 && ent <= 12);
        int e[2];
        for (int m = 0; m < 2; ++m) {
          int c[3];
          for (int d = 0; d < 3; ++d) c[d] = x[d] == 1.0 ? m : int(x[d] / 2);
          e[m] = 1 + c[0] + 2 * c[1] + 4 * c[2];
        }
        const int* le = kBoxLineEnds[ent - 1];
        EXPECT_TRUE((le[0] == e[0] && le[1] == e[1]) || (le[0] == e[1] && le[1] == e[0])) << "line " << ent;
        for (int m = 0; m < 3; ++m) EXPECT_EQ(r.bc(m == 2 ? 6 : 2 + m, b), blina[std::size_t(ent - 1)][std::size_t(m)]);
        // The first real was preset to -1, so the 0 shows that the driver stored a value for this
        // point.
        EXPECT_EQ(r.bconr[std::size_t(5 * (b - 1))], 0.0);
      } else {
        // A surface point: the surface of its side, condition (10 + s, s, 1).
        const int s = x[0] == 0.0 ? 1 : x[0] == 2.0 ? 2 : x[1] == 0.0 ? 3 : x[1] == 2.0 ? 4 : x[2] == 0.0 ? 5 : 6;
        EXPECT_EQ(kind, 2);
        EXPECT_EQ(ent, s);
        EXPECT_EQ(r.bc(2, b), 10 + s);
        EXPECT_EQ(r.bc(3, b), s);
        EXPECT_EQ(r.bc(6, b), 1);
      }
    }
    EXPECT_EQ(corners, 8);
    const auto assigned = rows_after(out, "  point ");
    ASSERT_EQ(assigned.size(), 8u);
    std::istringstream in(out);
    int zero = 0;
    for (std::string l; std::getline(in, l);)
      if (const auto p = l.find(" dist "); l.rfind("  point ", 0) == 0 && p != std::string::npos)
        zero += std::stod(l.substr(p + 6)) == 0.0;
    EXPECT_EQ(zero, 8);
    // The cube has 27 points of which 26 are on the boundary. After renumbering, the boundary
    // points come first and the single interior one is last, at index 26.
    EXPECT_EQ(r.lpoib[26], 0);
    // The domain file: the renumbered mesh, each tetrahedron's volume kept.
    const auto rec = records_of("vardo.out.domn.0000");
    ASSERT_EQ(rec.size(), 9u);
    const auto mat = as<int>(rec[2]);
    const auto xyz = as<double>(rec[5]);
    // The file has to agree with the arrays left in memory, so the renumbering must be complete
    // before the domain is written.
    EXPECT_EQ(mat, r.t.intmat);
    EXPECT_EQ(xyz, r.t.coord);
    ASSERT_EQ(mat.size(), std::size_t(4 * r.t.ne));
    for (int e = 0; e < r.t.ne; ++e) {
      // The elements keep their order and only their node numbers change, so element e of the file
      // is compared with element e of the original mesh. Equal positive determinants mean that
      // coordinates and connectivity were permuted together and that the orientation was kept.
      const double d0 = det_of(r.coord0, &r.intmat0[std::size_t(4 * e)]);
      EXPECT_GT(d0, 0.0);
      EXPECT_DOUBLE_EQ(det_of(xyz, &mat[std::size_t(4 * e)]), d0);
    }
    EXPECT_EQ(as<int>(rec[7]), r.bconi);
    EXPECT_EQ(as<double>(rec[8]), r.bconr);
    EXPECT_EQ(as<int>(rec[1])[1], 27);
    EXPECT_EQ(as<int>(rec[1])[2], 26);
    // The triangles follow the new numbering: each one's three points are boundary points.
    for (int f = 0; f < r.t.nf; ++f)
      for (int k = 0; k < 3; ++k) EXPECT_LE(r.t.bface[std::size_t(4 * f + k)], r.nboun);
  }
  {
    // No body: " nbody " 0, the run goes through; a deleted triangle keeps its entries
    // through the renumbering.
    QormText(2.0, true, 0).write();
    RoadBox r;
    // A negative first point number marks the triangle as deleted. The three entries are copied
    // with the sign already changed, so the check below fails if the driver renumbers or restores
    // any of them.
    r.t.bface[0] = -r.t.bface[0];
    const std::vector<int> gone(r.t.bface.begin(), r.t.bface.begin() + 3);
    auto [out, code] = r.run();
    EXPECT_EQ(code, -1) << out;
    EXPECT_TRUE(has(out, "  nbody            0\n"));
    EXPECT_EQ(std::vector<int>(r.t.bface.begin(), r.t.bface.begin() + 3), gone);
  }
  struct Bad {
    const char* says;
    void (*edit)(RoadBox&);
    bool more_points = false;
  };
  // The first case moves the mesh so far away that no end point of the definition is near. The
  // second adds an edge from corner 1 to the face centre 5, which lies on no box edge. The third
  // gives one side the reference 7, while the definition has surfaces 1 to 6.
  const Bad bad[] = {
      {"  TOO MANY TRIES ",
       [](RoadBox& r) {
         for (double& x : r.t.coord) x += 1.0e6;
       },
       true},
      {"  ## ERROR:  AM_MAINOUTVARDO: CASE NOT TREATED TODO  ", [](RoadBox& r) { r.add_edge(1, RoadBox::vid(1, 1, 0)); }},
      {" IS NOT IN THE DEFINITION", [](RoadBox& r) {
         for (int& s : r.t.lfasu) s = s == 1 ? 7 : s;
       }},
  };
  for (const Bad& b : bad) {
    // The runs above wrote this file, so it must go first. Otherwise the check at the end of the
    // loop would find the old one.
    std::filesystem::remove("vardo.out.domn.0000");
    QormText t(2.0);
    if (b.more_points) {
      // Twelve more end points, so that the octree is more than its root.
      t.head[2] = "3 20 18 6";
      // Inserting at index p puts point p directly behind point p - 1, since the title is entry 0.
      for (int p = 9; p <= 20; ++p) t.points.insert(t.points.begin() + p, std::to_string(p) + " 0.1 0.2 " + QormText::num(0.1 * p));
      for (int l = 13; l <= 18; ++l)
        t.lines.insert(t.lines.begin() + l, std::to_string(l) + " 5 2 " + std::to_string(2 * l - 17) + " " + std::to_string(2 * l - 16));
    }
    t.write();
    RoadBox r;
    b.edit(r);
    auto [out, code] = r.run();
    EXPECT_EQ(code, 13) << b.says;
    EXPECT_TRUE(has(out, b.says)) << out;
    EXPECT_FALSE(std::filesystem::exists("vardo.out.domn.0000"));
  }
}

namespace {

// The lines the README gives to append to the discrete CAD's definition, as it writes them: the
// fenced block after its sentence on `d_cad.qorm` (empty when the README has none).
std::string readme_qorm_appendix() {
  const std::string text = readers::slurp(std::string(VARDO_SOURCE_ROOT) + "/README.md");
  const std::size_t said = text.find("The discrete CAD's `d_cad.qorm`");
  if (said == std::string::npos) return {};
  const std::size_t open = text.find("\n```\n", said);
  if (open == std::string::npos) return {};
  // The search starts after the five characters of the opening fence. The length close - open - 4
  // includes the newline before the closing fence, so the last line of the block stays complete
  // when it is appended to a file.
  const std::size_t close = text.find("\n```", open + 5);
  return close == std::string::npos ? std::string() : text.substr(open + 5, close - open - 4);
}

// The discrete CAD of a cube's surface, completed by `appendix` (a background grid and sources),
// read back as the older road's definition: its points, lines and surfaces are the CAD's.
void expect_read_from_discrete_cad(const std::string& appendix) {
  fixtures::backloc::Surf s = fixtures::backloc::cube_surface(2);
  std::vector<int> pmark(std::size_t(s.np), 0), fmark(std::size_t(s.nf), 0);
  StampCounter kmark;
  // These are capacities for the arrays below, and the CAD is given the same numbers. The two must
  // change together.
  const int mboun = 200, mline = 50, medge = 20;
  std::vector<int> lpoib(std::size_t(s.np), 0), bconi(std::size_t(6 * mboun), 0), dlin(std::size_t(4 * mline), 0),
      lplin(std::size_t(mboun), 0), psur2(std::size_t(2 * medge), 0), dsur2(std::size_t(mline), 0),
      dsur(std::size_t(2 * medge), 0);
  // ierr starts at -1, so the check for 0 also fails if the call never sets it.
  int nboun = 0, nline = 0, ntplin = 0, nsurf = 0, ntsur2 = 0, ierr = -1;
  const LineQuery lq{Cols<const int>(s.faces.data(), 4), Cols<const int>(s.fsufa.data(), 4),
                     Vec1<const int>(s.lfasu.data()), Vec1<int>(pmark.data()), Vec1<int>(fmark.data()), kmark};
  auto [dout, dcode] = captured([&] {
    am_dcad_(lq, s.np, s.nf, Cols<const double>(s.coord.data(), 3), Vec1<int>(lpoib.data()), mboun, nboun,
             Cols<int>(bconi.data(), 6), mline, nline, ntplin, Cols<int>(dlin.data(), 4), Vec1<int>(lplin.data()), 1,
             nsurf, ntsur2, Cols<int>(psur2.data(), 2), Vec1<int>(dsur2.data()), medge, Cols<int>(dsur.data(), 2),
             ierr);
  });
  ASSERT_EQ(ierr, 0) << dout;
  ASSERT_EQ(nsurf, 6);
  // Append mode keeps what the CAD has written and puts the grid and the sources behind it. The
  // rename that follows gives the file the name that the sizing pass looks for.
  std::ofstream("d_cad.qorm", std::ios::app) << appendix;
  std::filesystem::rename("d_cad.qorm", "vardo.inp.qorm");
  LegacyRoad road;
  Sized z;
  auto [sout, scode] = size_file(road, z);
  ASSERT_EQ(scode, -1) << sout;
  QormDef q;
  q.mpoli = z.mpoli;
  q.mline = z.mline;
  q.msurf = z.msurf;
  q.mfdsc = z.mfdsc;
  q.mpoib = z.mpoib;
  q.msoub = z.msoub;
  q.allocate();
  auto [out, code] = captured([&] { inbound_(road, q); });
  ASSERT_EQ(code, -1) << out;
  // All boundary points of the CAD become points of the definition in the same order, so a
  // boundary number can be used as a definition point number in the comparisons below.
  ASSERT_EQ(q.npoli, nboun);
  ASSERT_EQ(q.nline, nline);
  ASSERT_EQ(q.nsurf, nsurf);
  for (int p = 1; p <= nboun; ++p)
    for (int d = 0; d < 3; ++d)
      EXPECT_DOUBLE_EQ(q.cpoli[std::size_t(3 * (p - 1) + d)],
                       s.coord[std::size_t(3 * (bconi[std::size_t(6 * (p - 1))] - 1) + d)]);
  const CadStore lines{nline, Vec1<const int>(q.lplin.get()), Vec1<const int>(q.iplin.get())};
  for (int l = 1; l <= nline; ++l) {
    // dlin gives the first and last position of a line in lplin, counted from 1, so entry k is at
    // index first + k - 2: with first = 1 and k = 1 that is index 0. lplin holds mesh vertices,
    // and lpoib turns them into the boundary numbers that the file uses.
    const int first = dlin[std::size_t(4 * (l - 1))], last = dlin[std::size_t(4 * (l - 1) + 1)];
    ASSERT_EQ(lines.size(l), last - first + 1);
    for (int k = 1; k <= lines.size(l); ++k)
      EXPECT_EQ(lines.entry(l, k), lpoib[std::size_t(lplin[std::size_t(first + k - 2)] - 1)]);
  }
  const CadStore surfs{nsurf, Vec1<const int>(q.lpsur.get()), Vec1<const int>(q.ipsur.get())};
  for (int sf = 1; sf <= nsurf; ++sf) {
    const int first = psur2[std::size_t(2 * (sf - 1))], last = psur2[std::size_t(2 * (sf - 1) + 1)];
    ASSERT_EQ(surfs.size(sf), last - first + 1);
    // The entries of dsur2 are already the numbers the file uses, so they are compared directly,
    // unlike the line entries, which needed lpoib.
    for (int k = 1; k <= surfs.size(sf); ++k) EXPECT_EQ(surfs.entry(sf, k), dsur2[std::size_t(first + k - 2)]);
    EXPECT_EQ(q.ibcsu[std::size_t(4 * (sf - 1))], 3);
    EXPECT_EQ(q.ldosu[std::size_t(2 * (sf - 1))], 1);
  }
  // The count of discrete faces is also one more than the faces read, here one for each triangle
  // of the surface.
  EXPECT_EQ(q.nfdsc, s.nf + 1);
}

}  // namespace

// Completed with a background grid of one element and no sources, and with the empty grid and no
// sources that the README gives to append, as it stands.
TEST(LegacyRoad, FromDiscreteCad) {
  std::string own;
  {
    QormText t;
    for (const auto* c : {&t.back, &t.sources})
      for (const std::string& l : *c) own += l + "\n";
  }
  const std::string readme = readme_qorm_appendix();
  // An empty result would leave the definition without a grid and fail later with a less clear
  // message, so a missing README block is reported here.
  ASSERT_FALSE(readme.empty()) << "the README gives no lines to append to d_cad.qorm";
  const struct {
    const char* what;
    const std::string& appendix;
  } cases[] = {{"a background grid of one element", own}, {"the README's lines", readme}};
  int n = 0;
  for (const auto& c : cases) {
    // The expectations are inside a shared function, so the trace is what tells in a failure which
    // appendix was in use.
    SCOPED_TRACE(c.what);
    // Each case gets a numbered directory, so the second run can't pick up the files that the
    // first one left.
    const readers::InDir here("legacy_fromdcad" + std::to_string(n++));
    ASSERT_TRUE(here.ok());
    expect_read_from_discrete_cad(c.appendix);
  }
}

// Bad definitions through the whole road: each stop names what is wrong and where, ends with code
// 13 and leaves no domain file (nor a part of one) behind.
TEST(LegacyRoad, BadInput) {
  const readers::InDir here("legacy_badinput");
  ASSERT_TRUE(here.ok());
  struct Edit {
    const char* says;
    void (*edit)(QormText&);
  };
  const Edit edits[] = {
      {" specified iline=          13", [](QormText& t) { t.nbcol = {" nbcol", "1", " rec", "13 0 0 0 2 0 0 0 0 0"}; }},
      {" specified iline=           0", [](QormText& t) { t.nbcol = {" nbcol", "1", " rec", "0 0 0 0 2 0 0 0 0 0"}; }},
      {" input error for ibcop=", [](QormText& t) { t.nbcop = {" nbcop", "1", " rec", "9 1 1 1"}; }},
      {" specified ipoli=           9", [](QormText& t) { t.lines[2] = "2 5 2 3 9"; }},
      {" input error for isurf=", [](QormText& t) { t.surfs[3] = "2 7 4 6 8 10 -13"; }},
      {" please increase mdomn, needed at least:     129", [](QormText& t) { t.surfs[2] = "11 1 1 0 0 0.0 1 -129"; }},
      {" input error for idspo=", [](QormText& t) { t.psize = {" sizes", "1", " groups", "0 3 1.0"}; }},
      {" input error for idsdo=", [](QormText& t) { t.dsize = {" sizes", "1", " groups", "128 129 1.0"}; }},
      {" negative count of entries:", [](QormText& t) { t.lines[4] = "4 5 -2 7 8"; }},
      {" negative count of entries:", [](QormText& t) { t.surfs[5] = "3 7 -1"; }},
      {" input error: nbcol=", [](QormText& t) {
         t.nbcol = {" nbcol", "213", " rec"};
         t.nbcol.resize(3 + 213, "1 0 0 0 2 0 0 0 0 0");
       }},
      {" ends after line", [](QormText& t) {
         // Six entries keep the background section up to its title for the points, so the file
         // ends where the first point is due.
         t.back.resize(6);
         t.sources.clear();
         t.tail.clear();
       }},
      {" ends after line", [](QormText& t) {
         // The title and four of the eight announced points remain. The sections behind them have
         // to go as well, because their lines would otherwise be read as the missing points.
         t.points.resize(5);
         t.lines.clear();
         t.surfs.clear();
         t.nbcol.clear();
         t.nbcop.clear();
         t.psize.clear();
         t.lsize.clear();
         t.ssize.clear();
         t.dsize.clear();
         t.faces.clear();
         t.back.clear();
         t.sources.clear();
         t.tail.clear();
       }},
      {" unreadable value: abc", [](QormText& t) { t.points[3] = "3 2.0 abc 0"; }},
      {" unreadable value: 2.5", [](QormText& t) { t.lines[1] = "1 5 2.5 1 2"; }},
  };
  for (const Edit& e : edits) {
    QormText t(2.0);
    e.edit(t);
    t.write();
    RoadBox r;
    auto [out, code] = r.run();
    EXPECT_EQ(code, 13) << e.says;
    EXPECT_TRUE(has(out, e.says)) << e.says << "\n" << out;
    EXPECT_TRUE(has(out, "vardo.inp.qorm")) << e.says;
    // The whole listing is compared, so a domain file or a temporary left by the stopped run
    // fails, and so does a run that removes its own input.
    EXPECT_EQ(files_here(), std::vector<std::string>{"vardo.inp.qorm"}) << e.says;
  }
  // No definition at all.
  std::filesystem::remove("vardo.inp.qorm");
  RoadBox r;
  auto [out, code] = r.run();
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(has(out, "  could not find grid generation input file\n"));
  EXPECT_TRUE(files_here().empty());
}

// The file layer: list-directed groups, edit lists, records.
TEST(LegacyRoad, FileLayer) {
  const readers::InDir here("legacy_fio");
  ASSERT_TRUE(here.ok());
  // The text mixes the separators and forms that the reader must take: a comma, blanks, a tab, a d
  // exponent, an empty line, and words behind the last value that is wanted.
  std::ofstream("in.txt") << " a title\n1, 2.5d1\t3\n\n  4 5 rest of the line\n6 tail\n7 x\n";
  LegacyRoad road;
  ASSERT_TRUE(road.units.open_read(kUnitQorm, "in.txt", false));
  FioReader rd(*road.units.find(kUnitQorm));
  std::string title;
  EXPECT_EQ(rd.title(&title), kFioOk);
  // A title comes back filled to 80 characters although the line has only 8.
  EXPECT_EQ(title.size(), 80u);
  int a = 0, b = 0, c = 0, d = 0;
  double x = 0;
  EXPECT_EQ(rd.group({fi(a), fr(x), fi(b), fi(c)}), kFioOk);  // a group over lines, the blank one skipped
  EXPECT_EQ(a + b + c, 1 + 3 + 4);
  EXPECT_EQ(x, 25.0);
  EXPECT_EQ(rd.group({fi(d)}), kFioOk);  // the rest of the line with 5 was dropped
  EXPECT_EQ(d, 6);
  // The 7 is read, but x is not an integer. The status tells this apart from the end of the file,
  // and fail_text names the text that could not be read.
  EXPECT_EQ(rd.group({fi(d), fi(a)}), kFioBad);
  EXPECT_EQ(rd.fail_text(), "x");
  // The failed group used up its line, which was the last, so the next request finds the end and
  // not the x again.
  EXPECT_EQ(rd.group({fi(d)}), kFioEnd);
  EXPECT_FALSE(road.units.open_read(1, "missing.txt", false));
  EXPECT_FALSE(road.units.open_read(1, ".", false));

  struct Case {
    const char* edit;
    std::vector<FioItem> v;
    const char* text;
  };
  // A value that doesn't fit fills its field with asterisks, 2 + 4 = 6 of them in the second case.
  // The zero before the point is dropped when the sign needs its place, and an exponent of three
  // digits drops the E. 9.9996e99 rounds up to 0.100+101. A list longer than the edits starts them
  // again on a new line, and the line ends at the first edit without a value.
  const Case cases[] = {
      {"(I4, F8.3, E12.4)", {fv(-12), fv(3.14159), fv(-0.000123456)}, " -12   3.142 -0.1235E-03\n"},
      {"(I2, F4.1)", {fv(123), fv(-123.4)}, "******\n"},
      {"(F5.2, F4.2)", {fv(0.5), fv(-0.5)}, " 0.50-.50\n"},
      {"(E10.3)", {fv(1.0e-150), fv(0.0), fv(9.9996e99)}, " 0.100-149\n 0.000E+00\n 0.100+101\n"},
      {"(2I3, TR2, I3)", {fv(1), fv(2), fv(3), fv(4), fv(5)}, "  1  2    3\n  4  5\n"},
  };
  for (const Case& k : cases) {
    std::string s;
    FioEdit(k.edit).format(k.v.data(), int(k.v.size()), s);
    EXPECT_EQ(s, k.text) << k.edit;
  }
  // A written file takes its name only when closed; a stop on the way leaves nothing.
  auto [out, code] = captured([] {
    LegacyRoad w;
    w.units.open_write(kUnitDomain, "out.bin", true);
    const int v[3] = {1, 2, 3};
    // The length of the record is announced before its data, here 12 bytes. The first put fills it
    // exactly, so the second is refused whatever its size.
    fio_rec_begin(*w.units.find(kUnitDomain), sizeof v);
    fio_rec_put(*w.units.find(kUnitDomain), v, sizeof v);
    EXPECT_EQ(files_here().size(), 2u);  // in.txt and the temporary
    fio_rec_put(*w.units.find(kUnitDomain), v, sizeof v);  // overruns its record
  });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(has(out, "record overrun in out.bin"));
  EXPECT_EQ(files_here(), std::vector<std::string>{"in.txt"});
  // A symbolic link of the name is replaced, not written through.
  std::ofstream("target.txt") << "keep";
  std::filesystem::create_symlink("target.txt", "out.bin");
  {
    LegacyRoad w;
    w.units.open_write(kUnitDomain, "out.bin", false);
    fio_text(*w.units.find(kUnitDomain), "new");
    w.units.close(kUnitDomain);
  }
  // The old contents in target.txt and the new ones in out.bin show that closing puts a new file
  // in place of the link. Writing through the link would have changed the target.
  EXPECT_EQ(text_of("target.txt"), "keep");
  EXPECT_EQ(text_of("out.bin"), "new\n");
  EXPECT_FALSE(std::filesystem::is_symlink("out.bin"));
}
