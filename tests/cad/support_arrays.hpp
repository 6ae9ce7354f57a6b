// The arrays a support build writes into, sized as the background reader sizes them, and the
// build's views on them: the tests of the flat, the cubic and the model-fitted supports share them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cad/vardoa_flatsupport.hpp"
#include "fixtures/capture.hpp"

namespace support_arrays {

struct Arrays {
  int mpoin = 0, medge = 0;
  std::vector<double> coord, norfa;
  std::vector<int> lpoib, pmark, emark, fmark, bfap3, ledgp3, edges, elink, heads;

  // For the np points `xyz` (three reals each) with their boundary marks `marks` (null: every
  // point `fill`; the appended points `fill` in any case), nf triangles and nedg line edges, with
  // room for `extra_room` more points (fewer when negative).
  void size(const double* xyz, int np, const int* marks, int fill, int nf, int nedg, int extra_room = 0) {
    mpoin = np + 7 * nf + 2 * nedg + extra_room;
    const std::size_t mp = std::size_t(std::max(mpoin, 0));
    coord.assign(xyz, xyz + 3 * std::size_t(np));
    coord.resize(3 * mp, 0.0);
    if (marks != nullptr) {
      lpoib.assign(marks, marks + np);
      lpoib.resize(mp, fill);
    } else {
      lpoib.assign(mp, fill);
    }
    pmark.assign(mp, 0);
    emark.assign(std::size_t(std::max(nedg, 1)), 0);
    fmark.assign(std::size_t(nf), 0);
    bfap3.assign(std::size_t(nf) * 7, -1);
    ledgp3.assign(std::size_t(std::max(nedg, 1)) * 2, 0);
    norfa.assign(std::size_t(nf) * 3, 0.0);
    medge = 3 * nf + nedg + np;
    edges.assign(std::size_t(medge + 1) * 2, 0);
    elink.assign(std::size_t(medge + 1), 0);
    heads.assign(std::size_t(std::max(medge, mpoin)) + 1, 0);
  }

  // The build's counts and views: these arrays, the caller's triangles (`bface`, `fsufa`, four
  // words each) and its nedg line rows `ledge`, mpoib boundary points.
  void bind(SupportBuild& sb, int mpoib, int nf, const int* bface, const int* fsufa, const int* ledge, int nedg) {
    sb.mpoin = mpoin;
    sb.mpoib = mpoib;
    sb.nfa = nf;
    sb.nedg = nedg;
    sb.coord = Cols<double>(coord.data(), 3);
    sb.lpoib = Vec1<int>(lpoib.data());
    sb.bface = Cols<const int>(bface, 4);
    sb.fsufa = Cols<const int>(fsufa, 4);
    sb.norfa = Cols<double>(norfa.data(), 3);
    sb.bfap3 = Cols<int>(bfap3.data(), 7);
    sb.ledge = Cols<const int>(ledge, 4);
    sb.ledgp3 = Cols<int>(ledgp3.data(), 2);
    sb.pmark = Vec1<int>(pmark.data());
    sb.emark = Vec1<int>(emark.data());
    sb.medge = medge;
    sb.edges = Cols<int>(edges.data(), 2);
    sb.elink = Vec1<int>(elink.data());
    sb.heads = Vec1<int>(heads.data());
  }
};

// What the build `f` printed; it must end without stopping the run.
template <class F>
std::string run_build(F&& f) {
  const auto run = capture::captured(f);
  EXPECT_EQ(run.second, -1) << run.first;
  return run.first;
}

}  // namespace support_arrays
