// The data structure of a filled handle: orientation, boundary points, linking, surface and line
// topology, corners, kernel options and a first metric; its validity check and its metric from an
// option string.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "driver/vardoa_back.hpp"
#include "driver/vardoa_entry.hpp"
#include "driver/vardoa_metopt.hpp"
#include "driver/vardoa_options.hpp"
#include "driver/vardoa_parser.hpp"
#include "driver/vardoa_read.hpp"
#include "include/vardoa.h"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_mesh0_qual.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "library/zub_library.hpp"
#include "library/zub_local.hpp"
#include "meshio/am_inout.hpp"
#include "support/am_bbox.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_hash.hpp"

namespace {

void counts_lines(const msh& m) {
  std::fprintf(stderr, "  %10d Vertex \n  %10d Boundary Vertices   \n  %10d Tetrahedra   \n  %10d Triangles \n", m.npoin,
               m.nbpoi, m.nelem, m.nface);
}

// Boundary points of the triangles: each vertex met first through triangle f becomes a surface
// point with f's reference. False (with the lines) when they outgrow the capacity.
bool boundary_points(msh& m, int32_t& nsurf) {
  std::fill_n(m.lpoib, m.npoin, 0);
  m.nbpoi = 0;
  nsurf = 0;
  Cols<int32_t> bf(m.bface, 4), bi(m.bconi, 6);
  Cols<double> br(m.bconr, 5);
  for (int32_t f = 1; f <= m.nface; ++f) {
    if (bf(1, f) < 1) {
      m.lfasu[f - 1] = 1;
      continue;
    }
    const int32_t ref = m.lfasu[f - 1];
    nsurf = std::max(nsurf, ref);
    for (int j = 1; j <= 3; ++j) {
      const int32_t p = bf(j, f);
      if (m.lpoib[p - 1] != 0) continue;
      if (m.nbpoi >= m.nbpmax) {
        std::fflush(stdout);
        std::fprintf(stderr, "  ## ERROR: ZUB API: NOT ENOUGH MEMORY TO READ MESH \n");
        counts_lines(m);
        return false;
      }
      const int32_t b = ++m.nbpoi;
      const int32_t row[6] = {p, 0, 0, 2, ref, 0};
      std::copy(row, row + 6, bi.col(b));
      std::fill_n(br.col(b), 5, 0.0);
      m.lpoib[p - 1] = b;
    }
  }
  return true;
}

// Face neighbours and the links of the triangles. False (with the lines) when boundary faces are
// missing.
bool link(const Parser& o, msh& m) {
  Cols<int32_t> bf(m.bface, 4), nb(m.fsufa, 4);
  if (m.nelem == 0) {
    for (int32_t f = 1; f <= m.nface; ++f) bf(4, f) = nb(4, f) = 0;
    return true;
  }
  std::vector<int> head(std::size_t(3) * std::size_t(m.npoin) + 1);
  std::vector<int> work(std::size_t(4) * std::size_t(m.nelem) + 1);
  int nfree = 0;
  invois_(int(head.size()), m.nelem, int(work.size()), Cols<const int>(m.intmat, 4), Cols<int>(m.esuel, 4),
          Vec1<int>(head.data()), Vec1<int>(work.data()), nfree);
  std::vector<int>(std::size_t(m.nface) + 1).swap(work);
  int nmiss = 0, nreor = 0, nint = 0, nunat = 0;
  tetofa_(int(head.size()), m.nelem, m.nface, int(work.size()), Cols<const int>(m.intmat, 4), Cols<int>(m.esuel, 4), bf,
          nb, Vec1<int>(head.data()), Vec1<int>(work.data()), nmiss, nreor, nint, nunat);
  if (nmiss > 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "  ## ERROR: ZUB API: %d BOUNDARY FACES ARE MISSING \n", nmiss);
    std::fprintf(stderr, "  CHECK YOUR MESH \n");
    return false;
  }
  if (nint > 0) std::printf("  %10d internal faces found \n", nint);
  if (nunat > 0) {
    std::printf("  %d boundary faces discarded (not attached to volume element) \n", nunat);
    std::vector<int> map(std::size_t(m.nface) + 1);
    cmpdisface_(m.nface, m.nelem, bf, nb, Vec1<int>(m.lfasu), Vec1<int>(map.data()), Cols<int>(m.esuel, 4));
  }
  if (nreor > 0 && o.verbosity > 3) std::printf("  %d/%d boundary faces were reoriented\n", nreor, m.nface);
  return true;
}

}  // namespace

namespace {

int build(ZubHandle& h);

}  // namespace

void zub_todomains(ZubHandle& h, const Parser& o) {
  msh& m = h.mesh;
  RefOptions ro = ref_options(o);
  h.book = RefBook{};
  h.book.nelem = m.nelem;
  h.book.coltet = m.coltet;
  zub_hashrefdomn(&ro, &h.book);
  m.ndom = h.book.ndom;
  // The run names the domains by their references (domain switches of the options).
  std::free(m.domap);
  m.domap = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * std::max<std::size_t>(h.book.distinct_refs.size(), 1)));
  vardoa_checkAlloc("domap", m.domap);
  std::copy(h.book.distinct_refs.begin(), h.book.distinct_refs.end(), m.domap);
  m.ndomap = h.book.ndom;
}

void zub_toreferences(ZubHandle& h) {
  msh& m = h.mesh;
  const std::vector<int>& refs = h.book.distinct_refs;
  if (!m.coltet || refs.empty()) return;
  for (int32_t e = 0; e < m.nelem; ++e) {
    const int32_t d = m.coltet[e];
    if (d >= 1 && std::size_t(d) <= refs.size()) m.coltet[e] = refs[std::size_t(d - 1)];
  }
  h.book.distinct_refs.clear();
}

bool zub_spd(const double* a) {
  for (int k = 0; k < 6; ++k)
    if (!std::isfinite(a[k])) return false;
  // Leading principal minors of (m11 m12 m13; m12 m22 m23; m13 m23 m33).
  const double d2 = a[0] * a[3] - a[1] * a[1];
  const double d3 = a[0] * (a[3] * a[5] - a[4] * a[4]) - a[1] * (a[1] * a[5] - a[4] * a[2]) + a[2] * (a[1] * a[4] - a[3] * a[2]);
  return a[0] > 0 && d2 > 0 && d3 > 0;
}

namespace {

// 0 when every vertex has finite coordinates, else 4 after a line naming the first that has not.
int finite_vertices(const msh& m) {
  const Cols<const double> x(m.coord, 3);
  for (int32_t p = 1; p <= m.npoin; ++p)
    if (!std::isfinite(x(1, p)) || !std::isfinite(x(2, p)) || !std::isfinite(x(3, p))) {
      std::fflush(stdout);
      std::fprintf(stderr, "  ## ERROR: ZUB API: VERTEX %d HAS A COORDINATE THAT IS NOT A NUMBER \n", int(p));
      return 4;
    }
  return 0;
}

}  // namespace

int zub_ready(ZubHandle& h) {
  msh& m = h.mesh;
  if (h.stale) {
    // A new build of the current arrays, as a new handle filled with them would have, with the
    // metric the vertices carry.
    std::vector<double> metric(m.usrmet1, m.usrmet1 + 6 * std::size_t(std::max(m.npoin, 0)));
    const int code = zub_setdatastructure(h);
    if (code != 0) return code;
    std::copy(metric.begin(), metric.end(), m.usrmet1);
  }
  if (const int code = finite_vertices(m)) return code;
  const Cols<const double> met(m.usrmet1, 6);
  for (int32_t p = 1; p <= m.npoin; ++p) {
    if (zub_spd(met.col(p))) continue;
    const double* v = met.col(p);
    std::fflush(stdout);
    std::fprintf(stderr, "  ## ERROR: ZUB API: THE METRIC OF VERTEX %d IS NOT POSITIVE DEFINITE \n", int(p));
    std::fprintf(stderr, "  MET %g %g %g %g %g %g \n", v[0], v[1], v[2], v[3], v[4], v[5]);
    return 4;
  }
  return 0;
}

int zub_setdatastructure(ZubHandle& h) {
  // Refused before anything changes: the handle stays as it was, to be mended by the caller.
  if (const int code = finite_vertices(h.mesh)) return code;
  h.built = h.stale = false;
  const int code = build(h);
  zub_toreferences(h);
  h.built = code == 0;
  return code;
}

namespace {

int build(ZubHandle& h) {
  msh& m = h.mesh;
  const Parser& o = h.options;
  // A handle whose capacities were never set has no arrays: nothing to build, not a memory fault.
  if (!m.coord || !m.lpoib || !m.bconi || !m.bconr) return 1;
  zub_todomains(h, o);
  // Orientation.
  {
    int nreor = 0, nbad = 0;
    chktetori_(m.npoin, m.nelem, Cols<const double>(m.coord, 3), Cols<int>(m.intmat, 4), Vec1<double>(m.velem),
               o.orientVol == 1 ? 1 : 0, nreor, nbad);
    if (nbad > 0) {
      std::fflush(stdout);
      std::fprintf(stderr, "  ## WARNING: ZUB API: %d TETRAHEDRA FOUND WITH A NEGATIVE VOLUME \n", nbad);
      std::fprintf(stderr, "  YOUR MESH MAY BE INVALID \n");
    }
    if (nreor > 0) std::fprintf(stderr, "  ## INFO: ZUB API: %d/%d TETRAHEDRA REORIENTED \n", nreor, m.nelem);
  }
  int32_t nsurf = 0;
  if (!boundary_points(m, nsurf)) return 1;
  // the tables by surface reference are sized by the largest one
  if (int64_t(nsurf) > vardoa_largestReferenceTaken(int64_t(m.nface))) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "  ## ERROR: ZUB API: SURFACE REFERENCE %d IS ABOVE %lld, THE LARGEST TAKEN FOR %d TRIANGLES: "
                 "RENUMBER THE REFERENCES \n",
                 nsurf, (long long)vardoa_largestReferenceTaken(int64_t(m.nface)), m.nface);
    return 3;
  }
  glofreehashefr_(&m);  // the table of an earlier build
  gloinihashefr_(&m, int(std::min<int64_t>(3 * int64_t(m.nfamax), INT32_MAX)),
                 int(std::min<int64_t>(3 * int64_t(m.nface), INT32_MAX)));
  m.nsurf = nsurf;
  m.nline = 0;
  {
    RefOptions ro = ref_options(o);
    RefBook book;
    zub_updateadapsurf(&ro, &book, std::max(nsurf, 1), 1);
    std::free(m.tagsurf);
    m.tagsurf = static_cast<int32_t*>(std::calloc(std::size_t(std::max(nsurf, 1)) + 1, sizeof(int32_t)));
    vardoa_checkAlloc("tagsurf", m.tagsurf);
    for (int32_t s = 0; s < nsurf && std::size_t(s) < book.tagsurf.size(); ++s) m.tagsurf[s] = book.tagsurf[std::size_t(s)];
    // The periodic and boundary-layer records of the references, which the later stages read.
    zub_updateperiodiccdt(&ro, &m);
  }
  if (!link(o, m)) return 1;
  vardoa_meshfeatures(o, m, false, nullptr);
  int ierr = 0;
  checktopo_(TopoChecks{}, m.nface, m.nelem, Vec1<const int>(m.lpoib), Cols<const int>(m.bface, 4),
             Cols<const int>(m.fsufa, 4), Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4), ierr);
  if (ierr != 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "  ## ERROR: ZUB API: INVALID INTIAL TOPOLOGY => FATAL ERROR \n");
    return 1;
  }
  am_setopt_(m.ldcoord, m.npoin, m.coord, m.nopt, m.iopt, m.dopt, 0);
  vardoa_Parser2Opt(o, m, m.nopt, m.iopt, m.dopt);
  // The handle keeps the caller's numbering: vertex i of a file given on these vertices is vertex i.
  for (int32_t p = 1; p <= m.npoin; ++p) m.lpoin[p - 1] = p;
  vardoa_iniBakVol(&o, &m, nullptr);
  std::fill_n(m.pmark, m.npoin, 0);
  std::fill_n(m.lelem, m.nelem, 0);
  std::fill_n(m.lface, m.nface, 0);
  m.stamp = 1;
  // The first metric: isotropic, of the largest extent of the box.
  double box[6];
  getbb_(m.npoin, Cols<const double>(m.coord, 3), box);
  if (o.verbosity > 0)
    std::printf("  bounding box x: %lg %lg y: %lg %lg z: %lg %lg \n", box[0], box[1], box[2], box[3], box[4], box[5]);
  const double s = std::max({box[1] - box[0], box[3] - box[2], box[5] - box[4]});
  const double d = s > 0 ? 1.0 / (s * s) : 1.0;
  Cols<double> met(m.usrmet1, 6);
  for (int32_t p = 1; p <= m.npoin; ++p) {
    const double v[6] = {d, 0, 0, d, 0, d};
    std::copy(v, v + 6, met.col(p));
  }
  if (o.verbosity > 0) std::printf("  Metric set to size %lg \n", s);
  std::fill_n(m.pmark, m.npoin, 0);
  am_cheapnor2_(m.npoin, m.nface, m.nbpoi, Cols<const double>(m.coord, 3), Cols<const int>(m.bface, 4),
                Vec1<const int>(m.lfasu), Cols<double>(m.nrmfa, 3), Cols<const int>(m.bconi, 6), Cols<double>(m.bconr, 5),
                m.stamp, Vec1<int>(m.pmark), Vec1<const int>(m.lpoib));
  return 0;
}

}  // namespace

int zub_quality(msh& m) {
  if (m.nelem == 0) return 0;
  double volmin = 0, volmax = 0, quamin = 0, quamax = 0, airmin = 0, airmax = 0, qfmin = 0, qfmax = 0;
  am_quality_(1, Vec1<const int>(m.iopt), m.nelem, m.nface, Cols<const double>(m.coord, 3), Cols<const int>(m.intmat, 4),
              Cols<const int>(m.bface, 4), Vec1<const int>(m.lpoib), Cols<const int>(m.bconi, 6),
              Cols<const double>(m.bconr, 5), Cols<const double>(m.usrmet1, 6), Vec1<double>(m.velem),
              Vec1<double>(m.vele1), Vec1<double>(m.helem), Vec1<double>(m.hface1), Vec1<double>(m.hface2), volmin,
              volmax, quamin, quamax, airmin, airmax, qfmin, qfmax);
  // The smallest six-times-volume over the live tetrahedra.
  Cols<const double> x(m.coord, 3);
  Cols<const int32_t> t(m.intmat, 4);
  for (int32_t e = 1; e <= m.nelem; ++e) {
    if (t(1, e) <= 0) continue;
    double det = 0;
    int uncertain = 0;
    chkvoltet_(x, t(1, e), t(2, e), t(3, e), t(4, e), det, uncertain);
    if (!(det > 0)) return 4;
  }
  return 0;
}

extern "C" {

int zubi_setdatastructure(ZubHandle* h) {
  if (!h) return 1;
  const int code = zub_guarded([&] { return zub_setdatastructure(*h); }, 0, zub_logfatal);
  return zub_handlecode(code);
}

int zubi_meshvalidity(ZubHandle* h) {
  if (!h) return 1;
  if (!h->built) return 1;
  return zub_guarded([&] { return zub_quality(h->mesh); }, 0, zub_logfatal);
}

int zubi_setmeshmetric(ZubHandle* h, const char* options) {
  if (!h) return 1;
  if (!h->built) return 1;
  // a metric file refused part way, or a string refused, leaves the metric the vertices had
  std::optional<KeptMetric> kept;
  try {
    kept.emplace(h->mesh);
  } catch (const std::bad_alloc&) {
    return int(ZUB_ERROR_FULL);
  }
  const int code = zub_guarded([&] {
    msh& m = h->mesh;
    std::optional<ParserRecord> parsed;
    if (!zub_parse(parsed, options, "zubi_setmeshmetric", {"-met"})) return int(ZUB_ERROR_ARGUMENT);
    ParserRecord& local = *parsed;
    // the string's reference lists are checked as every operation checks them: a surface, line or
    // domain the mesh does not carry ends the call with the usage code; the tetrahedra carry their
    // references again on every way out
    {
      zub_todomains(*h, local.p);
      struct Back {
        ZubHandle& h;
        ~Back() { zub_toreferences(h); }
      } back{*h};
      vardoa_checkreferences(m, vardoa_askedrefs(local.p));
    }
    double box[6];
    getbb_(m.npoin, Cols<const double>(m.coord, 3), box);
    if (local.p.met) {
      for (int32_t p = 1; p <= m.npoin; ++p) m.lpoin[p - 1] = p;
      int status = 0;
      gmfreadmetname2_(local.p.met, &m, m.npoin, Vec1<const int>(m.lpoin), Cols<double>(m.usrmet1, 6), status);
      // A metric file that was not read is said, not passed over.
      if (status != 1) {
        std::printf("  ## ERROR: ZUB API: INVALID INPUT METRIC FILE %s \n", local.p.met);
        return 1;
      }
      return 0;
    }
    vardoa_setmetric1(&local.p, &m, box, m.npoin, m.usrmet1);
    return 0;
  }, 0, zub_logfatal);
  if (code != 0) kept->restore(h->mesh);
  return code;
}

}  // extern "C"
