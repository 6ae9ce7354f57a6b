/*
 * Builds the list of tetrahedra round each vertex, passes it with coordinates and work to
 * `spl_advfr_`, then maps the domain numbers through `ids`. They stay in a local array until the
 * splitter succeeds.
 */
#include "parallel/dzp_split.hpp"

#include <cstdio>
#include <vector>

#include "kernel/topo/am_elsup.hpp"
#include "parallel/am_split.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr int kSerialLogUnit = 10;

}  // namespace

bool vardoa_splitserial(int n, const int* ids, msh& m) {
  if (n < 1) {
    std::printf("  ## ERROR: VARDO.A: %d SUBDOMAINS ASKED FOR THE SERIAL SPLIT \n", n);
    return false;
  }
  const int ne = m.nelem, np = m.npoin;
  std::vector<int> esup2(std::size_t(np) + 1, 0), dom(std::size_t(ne), 0), marks(std::size_t(np), 0),
      front(2 * std::size_t(np) + 1, 0);
  int nesup = 0;
  // The count comes first because it gives `nesup`, which sizes `esup1` before `fielsup1_` fills
  // it.
  fcntsup1_(4, 4, ne, 0, np + 1, m.intmat, esup2.data(), nesup);
  std::vector<int> esup1(std::size_t(nesup) + 1, 0);
  fielsup1_(4, 4, ne, 0, np + 1, nesup, m.intmat, esup1.data(), esup2.data(), nesup);
  const std::vector<double> cppdo(std::size_t(n), 10.0);
  std::vector<double> work(std::size_t(ne), 1.0);
  // With a null `vedge` each tetrahedron keeps work 1.0, so equal work means equal counts.
  if (m.vedge != nullptr)
    for (int t = 0; t < ne; ++t) work[std::size_t(t)] = m.vedge[t];
  const int record[2] = {kSerialLogUnit, 0};
  if (opensubdio_(record, "subdom.log") != 0) return false;
  int ndomn = n, ndobl = 0, nelbl = 0;
  const int rc = spl_advfr_(kSerialLogUnit, 3, 4, ne, np, ne, np, int(front.size()), np + 1,
                            Cols<const int>(m.intmat, 4), Vec1<const int>(esup1.data()), Vec1<const int>(esup2.data()),
                            Vec1<int>(dom.data()), Vec1<int>(marks.data()), Vec1<int>(front.data()), 0, ndomn, ndobl,
                            nelbl, Vec1<const double>(cppdo.data()), Cols<const double>(m.coord, 3),
                            Vec1<const double>(work.data()), 0.0);
  // Closed before `rc` is tested, so a failed split releases the log unit too.
  closesubdio_(kSerialLogUnit);
  std::printf("  end \n");
  if (rc != 0) return false;
  // Domains count from 1: with ids = {7, 9}, domain 2 reads ids[1] and gives 9.
  for (int t = 0; t < ne; ++t) m.coltet[t] = ids[dom[std::size_t(t)] - 1];
  return true;
}
