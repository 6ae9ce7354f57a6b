// The quality reports of a mixed volume grid printed through the message output: dihedral angles,
// short edges, volumes, the volume-length-ratio quality (each gathered chunk by chunk and printed
// once, failing elements marked in bit arrays), and the volume ratio of neighbouring elements over
// the face map or the tetrahedron neighbours.
#include <algorithm>
#include <cmath>

#include "gridlib/ug3/ug3_elem.hpp"
#include "gridlib/ug3/ug3_quality.hpp"

using ug3::V3;

namespace {

// Carries the figures from one call to the next. One record serves the whole process, so chunks of
// two different grids must not be mixed within the same check.
Ug3QualityStats quality_stats_record;

const char* const qual_elem_line[4] = {"UG3      : No. Tet Elems     =%10i", "UG3      : No. Pyramid Elems =%10i",
                                  "UG3      : No. Prism Elems   =%10i", "UG3      : No. Hex Elems     =%10i"};

// All three arrays are indexed by kind number. A row pointer is read only when its count is
// positive, and a null bits pointer switches off marking for that kind.
struct QualKinds {
  int count[4];
  const int* conn[4];
  int* bits[4];
};

QualKinds qual_kinds_of(int nelem, int nelemc5, int nelemc6, int nelemc8, const int* iniel, const int* inielc5,
                        const int* inielc6, const int* inielc8, int* ierriel, int* ierrielc5, int* ierrielc6,
                        int* ierrielc8) {
  // The clamping matters beyond the loops: the reports skip a kind by testing its count for
  // equality with 0, which a negative count would slip past.
  return {{std::max(nelem, 0), std::max(nelemc5, 0), std::max(nelemc6, 0), std::max(nelemc8, 0)},
          {iniel, inielc5, inielc6, inielc8},
          {ierriel, ierrielc5, ierrielc6, ierrielc8}};
}

// f(kind, e, points) over every element of every kind given.
template <class F>
void each_qual_element(const QualKinds& k, const double* x, F&& f) {
  // Sized for the eight nodes of a hexahedron and reused for every element, so f must not keep the
  // pointer. Element numbers restart at 1 for each kind, matching the separate bit arrays.
  V3 p[8];
  for (int kind = 0; kind < 4; ++kind)
    for (int e = 1; e <= k.count[kind]; ++e) {
      ug3e::load(kind, k.conn[kind], e, x, p);
      f(kind, e, p);
    }
}

inline void add_qual_bit(int* bits, int e, int bit) {
  if (bits) bits[e] += bit;
}

// An report_average that report_prints 0 over nothing.
inline double report_average(double sum, double n) { return n > 0 ? sum / n : 0.0; }

// Mode 1 only gathers, 2 only prints and 3 does both; any other mode does neither and leaves the
// record as it was. Averages divide by the counts of the printing call, so chunks of 100 and 50
// tetrahedra gathered with mode 1 need a mode 2 call with nelem 150.
bool report_gathers(int mode) { return mode == 1 || mode == 3; }
bool report_prints(int mode) { return mode == 2 || mode == 3; }

}  // namespace

// A live reference, not a snapshot: a report that prints also clears its own part, so gathered
// figures have to be read before that call.
const Ug3QualityStats& ug3_quality_stats() { return quality_stats_record; }

// Each report clears just its own part and only in a printing mode. This drops everything,
// including figures gathered with mode 1 and never printed.
void ug3_quality_stats_reset() { quality_stats_record = Ug3QualityStats{}; }

void ug3_write_angchk(int mmsg, int nelem, int nelemc5, int nelemc6, int nelemc8, int mode, double ang_qmax,
                      double ang_qmax2, const int* iniel, const int* inielc5, const int* inielc6, const int* inielc8,
                      int* ierriel, int* ierrielc5, int* ierrielc6, int* ierrielc8, const double* x) {
  const QualKinds k = qual_kinds_of(nelem, nelemc5, nelemc6, nelemc8, iniel, inielc5, inielc6, inielc8, ierriel,
                                    ierrielc5, ierrielc6, ierrielc8);
  if (report_gathers(mode))
    each_qual_element(k, x, [&](int kind, int e, const V3* p) {
      Ug3QualityStats::Angles& s = quality_stats_record.ang[kind];
      // One cosine for each edge, up to the twelve edges of a hexahedron.
      double c[12];
      ug3e::dihedral_cosines(kind, p, c);
      // The opposite ends of the range of acos in degrees, so the first angle replaces both.
      double lo = 180.0, hi = 0.0;
      for (int a = 0; a < ug3e::edges_of[kind]; ++a) {
        // The factor is 180 / pi; a cosine of 0 becomes 90 degrees.
        const double deg = std::acos(c[a]) * 57.29577951308232;
        s.sum += deg;
        lo = std::min(lo, deg);
        hi = std::max(hi, deg);
      }
      s.min = std::min(s.min, lo);
      s.max = std::max(s.max, hi);
      // Elements are counted here, not angles: a hexahedron with five angles above the limit adds
      // 1, because only its largest is compared. Passing the second limit also marks the element.
      if (hi > ang_qmax) ++s.n_qmax;
      if (hi > ang_qmax2) {
        ++s.n_qmax2;
        add_qual_bit(k.bits[kind], e, UG3_QBIT_ANGLE);
      }
    });
  // A gathering call ends here with its figures kept for the next chunk.
  if (!report_prints(mode)) return;
  if (mmsg != 0) {
    ug_message("");
    ug3::message("UG3      : DIHEDRAL ANGLE CHECK");
    for (int kind = 0; kind < 4; ++kind) {
      if (k.count[kind] == 0) continue;
      const Ug3QualityStats::Angles& s = quality_stats_record.ang[kind];
      ug_message("");
      ug3::message(qual_elem_line[kind], k.count[kind]);
      ug3::message("UG3      : Min, Max Ang      =%10.4g%10.4g", s.min, s.max);
      // The sum holds one angle per edge, so the divisor is elements times edges: 10 tetrahedra
      // with 6 edges each divide by 60.
      ug3::message("UG3      : Average Angle     =%10.3g",
                   report_average(s.sum, double(k.count[kind]) * ug3e::edges_of[kind]));
      ug3::message("UG3      : No. Angle>%5.1f   =%10i", ang_qmax, s.n_qmax);
      ug3::message("UG3      : No. Angle>%5.1f   =%10i", ang_qmax2, s.n_qmax2);
    }
  }
  // Stands outside the mmsg test, so a printing mode starts the next grid afresh even when the
  // output is silenced.
  std::fill(quality_stats_record.ang, quality_stats_record.ang + 4, Ug3QualityStats::Angles{});
}

void ug3_write_dxchk(int mmsg, int nelem, int nelemc5, int nelemc6, int nelemc8, int mode, double dx_tol,
                     const int* iniel, const int* inielc5, const int* inielc6, const int* inielc8, int* ierriel,
                     int* ierrielc5, int* ierrielc6, int* ierrielc8, const double* x) {
  const QualKinds k = qual_kinds_of(nelem, nelemc5, nelemc6, nelemc8, iniel, inielc5, inielc6, inielc8, ierriel,
                                    ierrielc5, ierrielc6, ierrielc8);
  if (report_gathers(mode))
    each_qual_element(k, x, [&](int kind, int e, const V3* p) {
      // Filled by short_edge but not used further; the report needs only its yes or no.
      double dxmin = 0, dxref = 0;
      if (!ug3e::short_edge(kind, p, dx_tol, &dxmin, &dxref)) return;
      ++quality_stats_record.n_dxmin[kind];
      add_qual_bit(k.bits[kind], e, UG3_QBIT_EDGE);
    });
  if (!report_prints(mode)) return;
  const int* counts = quality_stats_record.n_dxmin;
  // The whole section is left out when no kind has a short edge. Once one kind has any, all kinds
  // present are listed, those with a zero count included.
  const bool any = std::any_of(counts, counts + 4, [](int n) { return n != 0; });
  if (mmsg != 0 && any) {
    static const char* const dx_line[4] = {"UG3      : No. Tet DX<Tol    =%10i", "UG3      : No. Pyramid DX<Tol=%10i",
                                           "UG3      : No. Prism DX<Tol  =%10i", "UG3      : No. Hex DX<Tol    =%10i"};
    ug_message("");
    ug3::message("UG3      : MINIMUM-EDGE-LENGTH CHECK");
    for (int kind = 0; kind < 4; ++kind) {
      if (k.count[kind] == 0) continue;
      ug_message("");
      ug3::message(qual_elem_line[kind], k.count[kind]);
      ug3::message(dx_line[kind], quality_stats_record.n_dxmin[kind]);
    }
  }
  std::fill(quality_stats_record.n_dxmin, quality_stats_record.n_dxmin + 4, 0);
}

void ug3_write_volchk(int mmsg, int nelem, int nelemc5, int nelemc6, int nelemc8, int mode, double vol_tol,
                      const int* iniel, const int* inielc5, const int* inielc6, const int* inielc8, int* ierriel,
                      int* ierrielc5, int* ierrielc6, int* ierrielc8, const double* x) {
  const QualKinds k = qual_kinds_of(nelem, nelemc5, nelemc6, nelemc8, iniel, inielc5, inielc6, inielc8, ierriel,
                                    ierrielc5, ierrielc6, ierrielc8);
  if (report_gathers(mode))
    each_qual_element(k, x, [&](int kind, int e, const V3* p) {
      Ug3QualityStats::Volumes& s = quality_stats_record.vol[kind];
      double w = 0;
      // Any nonzero status counts as bad and marks the element, unlike check_kind_volumes in
      // ug3_vol.cpp, which reacts to 1 alone.
      if (ug3e::volume_status(kind, p, vol_tol, &w) != 0) {
        ++s.n_bad;
        add_qual_bit(k.bits[kind], e, UG3_QBIT_VOLUME);
      }
      // volume_status delivers six times the volume; the figures of this report are true volumes.
      const double v = w * (1.0 / 6.0);
      if (s.min == 0 || !(v > s.min)) s.min = v;
      s.sum += v;
    });
  if (!report_prints(mode)) return;
  if (mmsg != 0) {
    static const char* const total_line[4] = {
        "UG3      : Total-Tet-Vol     =%10.3g", "UG3      : Total-Pyramid-Vol =%10.3g",
        "UG3      : Total-Prism-Vol   =%10.3g", "UG3      : Total-Hex-Vol     =%10.3g"};
    ug_message("");
    ug3::message("UG3      : VOL CHECK");
    ug_message("");
    const Ug3QualityStats::Volumes* v = quality_stats_record.vol;
    // Adds all four kinds from the record, whatever the counts of this call, while the sections
    // below appear only for kinds with a nonzero count.
    ug3::message("UG3      : Total-Volume      =%10.3g", v[0].sum + v[1].sum + v[2].sum + v[3].sum);
    for (int kind = 0; kind < 4; ++kind) {
      if (k.count[kind] == 0) continue;
      const Ug3QualityStats::Volumes& s = quality_stats_record.vol[kind];
      ug_message("");
      ug3::message(qual_elem_line[kind], k.count[kind]);
      ug3::message("UG3      : Min Vol           =%10.3g", s.min);
      ug3::message("UG3      : Average Vol       =%10.3g", report_average(s.sum, k.count[kind]));
      ug3::message(total_line[kind], s.sum);
      ug3::message("UG3      : No. Vol<TOL       =%10i", s.n_bad);
    }
  }
  std::fill(quality_stats_record.vol, quality_stats_record.vol + 4, Ug3QualityStats::Volumes{});
}

void ug3_write_qvlrchk(int mmsg, int k_flag, int nelem, int nelemc5, int nelemc6, int nelemc8, double qvlr_qmin,
                       double qvlr_qmin2, int mode, const int* iniel, const int* inielc5, const int* inielc6,
                       const int* inielc8, int* ierriel, int* ierrielc5, int* ierrielc6, int* ierrielc8,
                       const double* x) {
  const QualKinds k = qual_kinds_of(nelem, nelemc5, nelemc6, nelemc8, iniel, inielc5, inielc6, inielc8, ierriel,
                                    ierrielc5, ierrielc6, ierrielc8);
  const int weight = k_flag;
  // Works from node numbers rather than loaded points, which is why this report has its own loops
  // instead of each_qual_element. The pyramid function is the one that takes no weighting.
  auto quality = [&](int kind, const int* conn, int e) {
    // Rows start at index nodes_of * e with row 0 unused: pyramid 2 begins at entry 10.
    const int* n = conn + std::size_t(ug3e::nodes_of[kind]) * e;
    switch (kind) {
      case ug3e::tet: return ug3_tet_qvlr(n[0], n[1], n[2], n[3], weight, x);
      case ug3e::pyramid: return ug3_pyramid_qvlr(n[0], n[1], n[2], n[3], n[4], x);
      case ug3e::prism: return ug3_prism_qvlr(n[0], n[1], n[2], n[3], n[4], n[5], weight, x);
      default: return ug3_hex_qvlr(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], weight, x);
    }
  };
  if (report_gathers(mode))
    for (int kind = 0; kind < 4; ++kind) {
      if (k.count[kind] == 0) continue;
      Ug3QualityStats::Quality& s = quality_stats_record.q[kind];
      // the pyramid quality takes no weighting: one unscaled pass, its maximum kept across calls
      const int passes = kind == ug3e::pyramid ? 1 : std::max(k_flag, 0) + 1;
      // The first pass sees raw qualities. With k_flag 0 it is also the last, so nothing is
      // scaled.
      double scale = 1.0;
      for (int pass = 1; pass <= passes; ++pass) {
        const bool last = pass == passes;
        // The maximum restarts because values of the previous pass were taken at another scale and
        // cannot be compared with the new ones.
        if (kind != ug3e::pyramid) s.max = 0.0;
        for (int e = 1; e <= k.count[kind]; ++e) {
          const double q = scale * quality(kind, k.conn[kind], e);
          s.max = std::max(s.max, q);
          // Earlier passes only find the maximum. Minimum, sum, counts and marks wait for the last
          // pass, otherwise an element would enter them once per pass.
          if (!last) continue;
          s.min = std::min(s.min, q);
          s.sum += q;
          // Both limits are applied to the scaled quality, the same value that enters the minimum
          // and the average.
          if (q < qvlr_qmin) ++s.n_qmin;
          if (q < qvlr_qmin2) {
            ++s.n_qmin2;
            add_qual_bit(k.bits[kind], e, UG3_QBIT_QUALITY);
          }
        }
        // With k_flag 1 and a first-pass maximum of 2.5 the scale becomes 0.4, and a raw 1.5 is
        // judged as 0.6. The floor of 1 keeps qualities that already lie within 1 from being
        // enlarged and avoids a division by zero.
        scale = 1.0 / std::max(s.max, 1.0);
      }
    }
  if (!report_prints(mode)) return;
  if (mmsg != 0) {
    ug_message("");
    ug3::message("UG3      : Q VOL-LENGTH-RATIO CHECK");
    ug3::message("                      2/3        2");
    ug3::message("           Q = c * Vol   / sum( L  )");
    ug3::message("           0 <= Q <= 1");
    if (k_flag != 0) ug3::message("           Note that c,Vol,L include scaling for BL-aspect=ratio");
    for (int kind = 0; kind < 4; ++kind) {
      if (k.count[kind] == 0) continue;
      const Ug3QualityStats::Quality& s = quality_stats_record.q[kind];
      ug_message("");
      ug3::message(qual_elem_line[kind], k.count[kind]);
      ug3::message("UG3      : Min, Max Q        =%10.3g%10.3g", s.min, s.max);
      ug3::message("UG3      : Average Q         =%10.3g", report_average(s.sum, k.count[kind]));
      ug3::message("UG3      : No. Q<%10.3g  =%10i", qvlr_qmin, s.n_qmin);
      ug3::message("UG3      : No. Q<%10.3g  =%10i", qvlr_qmin2, s.n_qmin2);
    }
  }
  std::fill(quality_stats_record.q, quality_stats_record.q + 4, Ug3QualityStats::Quality{});
}

namespace {

// Running figures of a volume-ratio report.
struct VolumeRatioPairs {
  // All three count pairs of neighbours, so one element can contribute several times.
  int n = 0, n_qmin = 0, n_qmin2 = 0;
  // The starting values are the far ends of the range for positive volumes. A grid without any
  // pair therefore reports minimum 1, maximum 0 and average 0.
  double min = 1.0, max = 0.0, sum = 0.0;
  // min(w1, w2) / max(w1, w2); 0 when neither volume is positive
  bool add(double w1, double w2, double qmin, double qmin2) {
    const double hi = std::max(w1, w2);
    // Volumes 2 and 8 give 0.25. With -2 and 8 the ratio is -0.25, so one inverted element drives
    // the minimum below zero and fails any limit of zero or more.
    const double r = hi > 0 ? std::min(w1, w2) / hi : 0.0;
    ++n;
    min = std::min(min, r);
    max = std::max(max, r);
    sum += r;
    if (r < qmin) ++n_qmin;
    if (r < qmin2) ++n_qmin2;
    // Only the second limit tells the caller to mark; the first one is merely counted.
    return r < qmin2;
  }
};

void volume_ratio_header(int mmsg) {
  if (mmsg == 0) return;
  ug_message("");
  ug3::message("UG3      : VOL NEIGHBOR RATIO CHECK");
  ug3::message("           VOL NEIGHBOR RATIO = VOL_min / VOL_max");
  ug_message("");
}

void volume_ratio_lines(int mmsg, const VolumeRatioPairs& r, double qmin, double qmin2) {
  if (mmsg == 0) return;
  ug3::message("UG3      : Min, Max Vol Ratio=%10.3g%10.3g", r.min, r.max);
  ug3::message("UG3      : Average Vol Ratio =%10.3g", report_average(r.sum, r.n));
  ug3::message("UG3      : No. VR<%10.3g =%10i", qmin, r.n_qmin);
  ug3::message("UG3      : No. VR<%10.3g =%10i", qmin2, r.n_qmin2);
}

}  // namespace

// The face maps and vol must share one 1-based numbering through the whole grid, tetrahedra first,
// then pyramids, prisms and hexahedra, the order in which ug3_volm fills its list.
void ug3_write_volrchk(int mmsg, int nelem, int nelemc5, int nelemc6, int ntface, int nqface, double volr_qmin,
                       double volr_qmin2, const int* tface_map, const int* qface_map, int* ierriel, int* ierrielc5,
                       int* ierrielc6, int* ierrielc8, const double* vol) {
  volume_ratio_header(mmsg);
  // The last whole-grid number of each of the first three kinds. With 100 tetrahedra, 20 pyramids
  // and 30 prisms these are 100, 120 and 150, so element 125 is prism 5 and 151 is hexahedron 1.
  // No hexahedron count is needed, since whatever lies above b8 is one.
  const int b5 = nelem, b6 = b5 + nelemc5, b8 = b6 + nelemc6;
  auto mark = [&](int e) {
    if (e <= b5)
      add_qual_bit(ierriel, e, UG3_QBIT_VOLUME_RATIO);
    else if (e <= b6)
      add_qual_bit(ierrielc5, e - b5, UG3_QBIT_VOLUME_RATIO);
    else if (e <= b8)
      add_qual_bit(ierrielc6, e - b6, UG3_QBIT_VOLUME_RATIO);
    else
      add_qual_bit(ierrielc8, e - b8, UG3_QBIT_VOLUME_RATIO);
  };
  // Local, unlike the shared record of the other reports: the ratios of a grid are gathered and
  // printed within a single call, without modes.
  VolumeRatioPairs r;
  auto pair = [&](int e1, int e2) {
    // A face with an element on one side only forms no pair and leaves even the pair count
    // unchanged.
    if (e1 < 1 || e2 < 1) return;
    if (r.add(vol[e1], vol[e2], volr_qmin, volr_qmin2)) {
      mark(e1);
      mark(e2);
    }
  };
  // Triangle rows take 6 entries with the two elements at places 3 and 4; quadrilateral rows take
  // 7 with them at 4 and 5. Row 0 is unused, so the first triangle is read from entries 9 and 10.
  for (int f = 1; f <= ntface; ++f) pair(tface_map[6 * std::size_t(f) + 3], tface_map[6 * std::size_t(f) + 4]);
  for (int f = 1; f <= nqface; ++f) pair(qface_map[7 * std::size_t(f) + 4], qface_map[7 * std::size_t(f) + 5]);
  volume_ratio_lines(mmsg, r, volr_qmin, volr_qmin2);
}

// The version for purely tetrahedral grids, which finds its pairs through the neighbour table
// instead of face maps. vol is indexed directly by tetrahedron number from 1.
void ug3_write_volrchk2(int mmsg, int nelem, const int* ieliel, int* ierriel, const double* vol, double volr_qmin,
                        double volr_qmin2) {
  volume_ratio_header(mmsg);
  VolumeRatioPairs r;
  for (int e = 1; e <= nelem; ++e)
    for (int k = 0; k < 4; ++k) {
      const int n = ieliel[4 * std::size_t(e) + k];
      // Skips sides without a neighbour and pairs already seen from the other side: 3 and 7 are
      // compared only when e is 7.
      if (n <= 0 || n >= e) continue;
      if (r.add(vol[e], vol[n], volr_qmin, volr_qmin2)) add_qual_bit(ierriel, e, UG3_QBIT_VOLUME_RATIO);
    }
  volume_ratio_lines(mmsg, r, volr_qmin, volr_qmin2);
}
