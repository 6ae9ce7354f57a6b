// The structured cube of the surface harness with the line-edge rows of its twelve ridges (cut at
// the eight corners), ready for the insertion of line points: surface germs, per-point rows and
// line work, the cavity options of a line pass, and the walks that read a line back from the rows.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kernel/geometry/am_line.hpp"
#include "kernel/surface/am_insline.hpp"
#include "tests/kernel/surface/srfharness_fixture.hpp"

namespace linefix {

// The cavity options of a line pass.
struct LineOpts {
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  LineOpts() {
    inssetopt_(0, iopt, ropt);
    inssetiblsrf_(0, iopt, ropt, 1);
    insseticol_(0, iopt, ropt, 1);
    inssetngwstp_(0, iopt, ropt, 50);
    inssetnoremconspts_(0, iopt, ropt, 1);
    inssetmrestart_(0, iopt, ropt, 40);
    inssetgeoapp_(0, iopt, ropt, -1.0);
    inssetangm_(0, iopt, ropt, 180.0);
  }
};

struct LineCase {
  std::unique_ptr<srfharness::Harness> h;
  int medge = 0, stamp = 7;
  std::vector<int> ledge, marks, ledg1, ledg2, visit, fbase, prow, lwork;
  StampCounter vcounter;
  LineRowTable rows;
  LineInsMesh m;
  std::unique_ptr<LineInsWork> w = std::make_unique<LineInsWork>();
  LineOpts o;

  explicit LineCase(int n = 3) {
    h = std::make_unique<srfharness::Harness>();
    h->c = cavfix::make_cube(n, 400, 6000, 4000);
    h->prepare();
    cavfix::Cube& c = *h->c;
    fbase.assign(std::size_t(c.mpoin), 0);
    setbasefr_(c.np, c.nf, Cols<const int>(c.bface.data(), 4), Vec1<int>(fbase.data()));
    medge = 4 * c.nf;
    ledge.assign(4 * std::size_t(medge), 0);
    for (auto* v : {&marks, &ledg1, &ledg2, &visit}) v->assign(std::size_t(medge), 0);
    int nrow = 0, ierr = 0;
    glogetdlines_(c.mesh.get(), c.np, medge, nrow, ledge.data(), ledg1.data(), ledg2.data(), ierr);
    am_splitlin_(nrow, Vec1<const int>(c.lpoib.data()), Cols<const int>(c.bconi.data(), 6),
                 Cols<int>(ledge.data(), 4));
    prow.assign(std::size_t(c.mpoin), 0);
    lwork.assign(std::size_t(c.mpoin), 0);
    rows.medge = medge;
    rows.nrow = nrow;
    rows.ledge = Cols<int>(ledge.data(), 4);
    rows.marks = Vec1<int>(marks.data());
    rows.ledg1 = Vec1<int>(ledg1.data());
    rows.ledg2 = Vec1<int>(ledg2.data());
    rows.visit = Vec1<int>(visit.data());
    rows.vcounter = &vcounter;
  }
  cavfix::Cube& cube() const { return *h->c; }

  // The row holding the edge (a, b), 0 when none.
  int row_of(int a, int b) const {
    for (int r = 1; r <= rows.nrow; ++r)
      if ((ledge[std::size_t(r - 1) * 4] == a && ledge[std::size_t(r - 1) * 4 + 1] == b) ||
          (ledge[std::size_t(r - 1) * 4] == b && ledge[std::size_t(r - 1) * 4 + 1] == a))
        return r;
    return 0;
  }
  // The ordered vertices of the line through the row of (a, b), walked from that row.
  std::vector<int> walk(int a, int b, bool stamping = false) {
    const int k = row_of(a, b);
    if (k == 0) return {};
    std::vector<int> list(std::size_t(medge) + 1, 0);
    std::vector<int> scratch(std::size_t(cube().mpoin), 0);
    int nlinp = 0, iclos = 0;
    am_getline2_(rows.nrow, Cols<const int>(ledge.data(), 4), stamp, Vec1<int>(marks.data()), k, medge, nlinp,
                 Vec1<int>(list.data()), stamping ? Vec1<int>(prow.data()) : Vec1<int>(scratch.data()), iclos);
    list.resize(std::size_t(nlinp));
    return list;
  }
  // The faults of the rows: a positive link must be a live row holding the vertex and linking
  // back; a negative one must lead, through the links at the vertex, around a cycle back to the
  // row. Empty when the rows are consistent.
  std::string row_faults() const {
    std::string out;
    auto at = [&](int r, int k) { return ledge[std::size_t(r - 1) * 4 + std::size_t(k - 1)]; };
    auto slot = [&](int j, int v) { return at(j, 1) == v ? 3 : at(j, 2) == v ? 4 : 0; };
    for (int r = 1; r <= rows.nrow; ++r) {
      if (at(r, 1) < 1) continue;
      for (int end = 1; end <= 2; ++end) {
        const int v = at(r, end), link = at(r, end + 2);
        const std::string where = "row " + std::to_string(r) + " at " + std::to_string(v) + ": ";
        if (link > 0) {
          if (link > rows.nrow || at(link, 1) < 1 || slot(link, v) == 0 || at(link, slot(link, v)) != r)
            out += where + "no link back\n";
        } else if (link < 0) {
          int j = -link, steps = 0;
          while (j != r && steps++ <= rows.nrow && j >= 1 && j <= rows.nrow && slot(j, v) != 0) j = -at(j, slot(j, v));
          if (j != r) out += where + "broken cycle\n";
        }
      }
    }
    return out;
  }
  // A new line point (type 1) at (x, y, z), not yet in any element; `near` its background vertex.
  int add_line_point(double x, double y, double z, int near) {
    cavfix::Cube& c = cube();
    const int p = c.add_point(x, y, z, 1);
    c.bconi[std::size_t(c.lpoib[std::size_t(p - 1)] - 1) * 6 + 1] = near;
    return p;
  }
  // am_insline_ with the new list linpa and the old list linp.
  int insert(std::vector<int>& linpa, const std::vector<int>& linp, int itype = 1, int iopen = 0) {
    cavfix::Cube& c = cube();
    m.cav = c.view();
    m.base = Vec1<int>(fbase.data());
    m.prow = Vec1<int>(prow.data());
    m.lwork = Vec1<int>(lwork.data());
    const LineInsLine line{0, itype, iopen};
    int ierr = -1;
    am_insline_(c.mesh.get(), 0.01, o.iopt, o.ropt, m, h->back.b, rows, *w, line, int(linpa.size()),
                Vec1<int>(linpa.data()), int(linp.size()), Vec1<const int>(linp.data()), ierr);
    c.sync(m.cav);
    h->measure();
    return ierr;
  }
  // The elements that hold vertex v.
  int tets_of(int v) const {
    const cavfix::Cube& c = cube();
    int n = 0;
    for (int e = 1; e <= c.ne; ++e) {
      if (c.intmat[std::size_t(e - 1) * 4] <= 0) continue;
      for (int k = 0; k < 4; ++k) n += c.intmat[std::size_t(e - 1) * 4 + std::size_t(k)] == v;
    }
    return n;
  }
};

}  // namespace linefix
