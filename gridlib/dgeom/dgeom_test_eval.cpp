// The self test of the discrete geometry: every evaluation run on one definition over the caller's
// faces and test points, the answers of the first three and the last three items printed.
#include <initializer_list>

#include "gridlib/dgeom/dgeom_lines.hpp"

namespace {

// The head of a test: an empty line, the description, an empty line, the evaluation's name and
// an empty line.
void head(std::initializer_list<const char*> description, const char* name) {
  ug_message(" ");
  for (const char* line : description) ug_message(line);
  ug_message(" ");
  dgeoml::message("%s ", name);
  ug_message(" ");
}

// Of 10 items 1, 2, 3, 8, 9 and 10 are printed; with 6 or fewer, every one is.
bool shown(int item, int count) { return item <= 3 || item >= count - 2; }

}  // namespace

// A failed evaluation drops its own output and the run goes on; only a refused allocation or
// missing face data ends it early. Items count from 1, so point i sits at udata[2 * i] and xdata[3
// * i], and both arrays need room for ndata + 1 entries. nbface also bounds reads of the
// definition's own inibf, so it must not exceed its face count.
int dgeom_test_eval(int idef, int nbface, int ndata, const double* udata, const double* xdata) {
  using dgeoml::message;
  ug_message(" ");
  ug_message("Testing DGEOM routines.");
  ug_message(" ");
  message("idef=%i", idef);
  int itype = 0, nbf = 0, nnode = 0;
  int *inibf = nullptr, *idibf = nullptr;
  double *uv = nullptr, *xyz = nullptr;
  dgeom_def_get(idef, &itype, &nbf, &nnode, &inibf, &idibf, &uv, &xyz);

  head({"Determine boundary surface face normal vector (bfv1,bfv2,bfv3) on a given",
        "surface (idef) at a given boundary surface face (ibface)."},
       "dgeom_eval_bfv_at_ibf");
  for (int f = 1; f <= nbface; ++f) {
    double bfv[3];
    // The evaluation stands before shown(), so it runs for hidden items too. Only a positive
    // answer counts as failure; zero and negative ones are printed.
    if (dgeom_eval_bfv_at_ibf(idef, f, bfv) <= 0 && shown(f, nbface))
      message("ibface=%i bfv=%g %g %g", f, bfv[0], bfv[1], bfv[2]);
  }

  head({"Determine boundary surface normal vector (bv1,bv2,bv3) on a given surface",
        "(idef) at a given boundary surface face (ibface) and given area coordinates",
        "(s1,s2,s3) using least-squares optimization of nearby boundary faces."},
       "dgeom_eval_bv_at_ibf");
  for (int f = 1; f <= nbface; ++f) {
    double bfv[3], bv[3];
    // The area coordinates add up to 1 and lie almost at the face's centre. The face normal is
    // printed beside the optimized one for comparison.
    if (dgeom_eval_bfv_at_ibf(idef, f, bfv) <= 0 && dgeom_eval_bv_at_ibf(idef, f, bv, 0.333, 0.333, 0.334) <= 0 &&
        shown(f, nbface))
      message("ibface=%i bfv=%g %g %g bv=%g %g %g", f, bfv[0], bfv[1], bfv[2], bv[0], bv[1], bv[2]);
  }

  head({"Determine boundary surface normal vector (bv1,bv2,bv3) on a given surface",
        "(idef) at a given uv location (u1,u2) using least-squares optimization of", "nearby boundary faces."},
       "dgeom_eval_bv_at_uv");
  for (int i = 1; i <= ndata; ++i) {
    double bv[3];
    if (dgeom_eval_bv_at_uv(idef, bv, udata[2 * i], udata[2 * i + 1]) <= 0 && shown(i, ndata))
      message("inode=%i bv=%g %g %g", i, bv[0], bv[1], bv[2]);
  }

  head({"Find global boundary surface face index (ibface) on a given composite surface",
        "(idef), local boundary surface face index (jbface) on underlying component",
        "surface (jdef), and area coordinates (s1,s2,s3) at a given uv location", "(u1,u2)."},
       "dgeom_eval_ibf_at_uv");
  for (int i = 1; i <= ndata; ++i) {
    int jdef = 0, ibface = 0, jbface = 0;
    double s[3];
    const double u = udata[2 * i], v = udata[2 * i + 1];
    // Hidden points leave here after their evaluation, which spares them the component lookup
    // below.
    if (dgeom_eval_ibf_at_uv(idef, &jdef, &ibface, &jbface, &s[0], &s[1], &s[2], u, v) > 0 || !shown(i, ndata))
      continue;
    int jt = 0, jnbf = 0, jnn = 0;
    int *jf = nullptr, *jid = nullptr;
    double *juv = nullptr, *jx = nullptr;
    // The component's own arrays are needed because jbface numbers a face of jdef, not of idef.
    if (dgeom_def_get(jdef, &jt, &jnbf, &jnn, &jf, &jid, &juv, &jx) > 0) continue;
    // Zeros are what gets printed for a definition that holds no uv.
    double g[2] = {0, 0}, l[2] = {0, 0};
    // The same area coordinates serve both faces. With s = (0.5, 0.5, 0) and corner uv (0, 0), (1,
    // 0), (0, 1), g becomes (0.5, 0), to be compared with the u and v asked for.
    if (uv) dgeoml::interp(inibf, uv, 2, ibface, s[0], s[1], s[2], g);
    if (juv) dgeoml::interp(jf, juv, 2, jbface, s[0], s[1], s[2], l);
    message("inode=%i jdef=%i ibface=%i jbface=%i", i, jdef, ibface, jbface);
    message("u=%g %g s1,s2,s3=%g %g %g", u, v, s[0], s[1], s[2]);
    message("u=%g %g v=%g %g", g[0], g[1], l[0], l[1]);
  }

  // Two heads in a row, because one loop exercises both evaluations as a round trip.
  head({"Evaluate local uv (v1,v2) coordinates on underlying component surface",
        "(jdef) at a given global uv location (u1,u2) on a given composite surface", "(idef)."},
       "dgeom_eval_uvl_at_uvg");
  head({"Evaluate global uv coordinates (u1,u2) on a given composite surface (idef)",
        "at a given local uv location (v1,v2) on a given component surface (jdef)."},
       "dgeom_eval_uvg_at_uvl");
  for (int i = 1; i <= ndata; ++i) {
    int jdef = 0;
    double vl[2], ug[2];
    const double u = udata[2 * i], v = udata[2 * i + 1];
    if (dgeom_eval_uvl_at_uvg(idef, &jdef, &vl[0], &vl[1], u, v) > 0 || !shown(i, ndata)) continue;
    message("inode=%i idef=%i u=%g %g jdef=%i v*=%g %g", i, idef, u, v, jdef, vl[0], vl[1]);
    // The local uv just found is mapped back, so ug can be held against the starting u and v. A
    // negative answer is reported as not a composite, zero prints the result, and a positive one
    // prints nothing.
    const int r = dgeom_eval_uvg_at_uvl(idef, jdef, &ug[0], &ug[1], vl[0], vl[1]);
    if (r < 0)
      message("inode=%i idef=%i NOT A COMPOSITE", i, idef);
    else if (r == 0)
      message("inode=%i idef=%i u*=%g %g jdef=%i v=%g %g", i, idef, ug[0], ug[1], jdef, vl[0], vl[1]);
  }

  head({"Evaluate xyz coordinates (x1,x2,x3) on a given surface (idef) at a given", "uv location (u1,u2)."},
       "dgeom_eval_xyz_at_uv");
  for (int i = 1; i <= ndata; ++i) {
    double x[3];
    const double u = udata[2 * i], v = udata[2 * i + 1];
    if (dgeom_eval_xyz_at_uv(idef, &x[0], &x[1], &x[2], u, v) <= 0 && shown(i, ndata))
      message("inode=%i u=%g %g x=%g %g %g", i, u, v, x[0], x[1], x[2]);
  }

  head({"Evaluate xyz coordinates (xdata,ndata) on a given surface (idef) at a",
        "given set of uv locations (udata,ndata)."},
       "dgeom_eval_xyz_at_uv_n");
  {
    int count = 0;
    // The extra entry makes room for 1-based points: ndata = 2 gives 9 doubles, of which 3 to 8
    // are used.
    double* x_ = static_cast<double*>(ug_calloc(&count, 3 * (std::size_t(ndata) + 1), sizeof(double)));
    if (count > 0) return dgeoml::no_memory(101809);
    // One call handles the whole set, so a failure suppresses all lines of this test; the block is
    // freed either way.
    if (dgeom_eval_xyz_at_uv_n(idef, ndata, udata, x_) <= 0)
      for (int i = 1; i <= ndata; ++i)
        if (shown(i, ndata))
          message("x_[%i]=%g %g %g xdata=%g %g %g", i, xdata[3 * i], xdata[3 * i + 1], xdata[3 * i + 2], x_[3 * i],
                  x_[3 * i + 1], x_[3 * i + 2]);
    ug_free(x_);
  }

  head({"Determine boundary surface normal vector (bv1,bv2,bv3) on a given surface",
        "(idef) at a given xyz location (x1,x2,x3) using least-squares optimization of",
        "nearby boundary faces. Use an oct-tree search to determine a suitable starting",
        "face on the given surface to search for given location."},
       "dgeom_eval_bv_at_xyz");
  for (int i = 1; i <= ndata; ++i) {
    // Reset for every point: a positive value would be taken as the starting face, and 0 asks for
    // the search through the bins.
    int ibface = 0;
    double bv[3];
    const double* p = xdata + 3 * i;
    if (dgeom_eval_bv_at_xyz(&ibface, idef, 0, bv, p[0], p[1], p[2]) <= 0 && shown(i, ndata))
      message("inode=%i x=%g %g %g bv=%g %g %g", i, p[0], p[1], p[2], bv[0], bv[1], bv[2]);
  }

  head({"Determine boundary surface normal vector (bv1,bv2,bv3) on a given surface",
        "(idef) at a given xyz location (x1,x2,x3) using least-squares optimization of",
        "nearby boundary faces. Explicitly set the starting face on the given surface",
        "to search for given location."},
       "dgeom_eval_bv_at_xyz");
  // The remaining tests are skipped as well, though the lines of the earlier ones are already out.
  // Past this point inibf and xyz can be used without a further test.
  if (!inibf || !xyz)
    return dgeoml::fail(1842, "unable to evaluate boundary normal vector without surface face connectivity");
  for (int f = 1; f <= nbface; ++f) {
    // Here hidden faces are skipped before any evaluation, unlike in the other loops.
    if (!shown(f, nbface)) continue;
    for (int k = 0; k < 3; ++k) {
      // The test point is a corner of face f itself, so the given start already touches the
      // answer.
      const int n = inibf[3 * f + k];
      const double* p = xyz + 3 * n;
      double bv[3];
      // A copy of f, since the call receives its address and the value after it is printed as the
      // end face.
      int ibface = f;
      if (dgeom_eval_bv_at_xyz(&ibface, idef, 0, bv, p[0], p[1], p[2]) <= 0)
        message("ibface=%i %i (start/end) inode=%i x=%g %g %g bv=%g %g %g", f, ibface, n, p[0], p[1], p[2], bv[0],
                bv[1], bv[2]);
      // The same node again without a start face, so the two printed lines show whether both ways
      // of starting agree.
      ibface = 0;
      if (dgeom_eval_bv_at_xyz(&ibface, idef, 0, bv, p[0], p[1], p[2]) <= 0)
        message("ibface=0 %i (start/end) inode=%i x=%g %g %g bv=%g %g %g", ibface, n, p[0], p[1], p[2], bv[0], bv[1],
                bv[2]);
    }
  }

  head({"Find global boundary surface face index (ibface) on a given composite surface",
        "(idef), local boundary surface face index (jbface) on underlying component",
        "surface (jdef), and area coordinates (s1,s2,s3) at a given xyz location", "(x1,x2,x3)."},
       "dgeom_eval_ibf_at_xyz");
  for (int i = 1; i <= ndata; ++i) {
    int jdef = 0, ibface = 0, jbface = 0;
    double s[3];
    const double* p = xdata + 3 * i;
    if (dgeom_eval_ibf_at_xyz(idef, 0, &jdef, &ibface, &jbface, &s[0], &s[1], &s[2], p[0], p[1], p[2]) > 0 ||
        !shown(i, ndata))
      continue;
    int jt = 0, jnbf = 0, jnn = 0;
    int *jf = nullptr, *jid = nullptr;
    double *juv = nullptr, *jx = nullptr;
    if (dgeom_def_get(jdef, &jt, &jnbf, &jnn, &jf, &jid, &juv, &jx) > 0) continue;
    // xj stays zero when the component holds no coordinates or faces; xi is the point rebuilt on
    // the definition's own face, to be compared with p.
    double xi[3] = {0, 0, 0}, xj[3] = {0, 0, 0};
    dgeoml::interp(inibf, xyz, 3, ibface, s[0], s[1], s[2], xi);
    if (jx && jf) dgeoml::interp(jf, jx, 3, jbface, s[0], s[1], s[2], xj);
    message("inode=%i jdef=%i ibface=%i jbface=%i", i, jdef, ibface, jbface);
    message("x=%g %g %g s=%g %g %g", p[0], p[1], p[2], s[0], s[1], s[2]);
    message("x=%g %g %g xj=%g %g %g", xi[0], xi[1], xi[2], xj[0], xj[1], xj[2]);
  }

  head({"Evaluate global uv coordinates (u1,u2) on a given composite surface (idef)",
        "and interpolate local uv coordinates (v1,v2) on underlying component surface",
        "(jdef) at a given coordinate location (x1,x2,x3)."},
       "dgeom_eval_uv_at_xyz");
  for (int i = 1; i <= ndata; ++i) {
    int jdef = 0;
    // Left unset, as they are read only after an answer of zero or below.
    double u, v, ul, vl;
    const double* p = xdata + 3 * i;
    if (dgeom_eval_uv_at_xyz(idef, &jdef, &u, &v, &ul, &vl, p[0], p[1], p[2]) <= 0 && shown(i, ndata))
      message("u_[%i]=%g %g u=%g %g v=%g %g @ jdef=%i", i, udata[2 * i], udata[2 * i + 1], u, v, ul, vl, jdef);
  }

  head({"Evaluate uv coordinates (udata,ndata) on a given surface (idef) at a given",
        "set of coordinate locations (xdata,ndata)."},
       "dgeom_eval_uv_at_xyz_n");
  {
    int count = 0;
    // Two values per point and one unused leading entry, so point ndata ends at index 2 * ndata +
    // 1.
    double* u_ = static_cast<double*>(ug_calloc(&count, 2 * (std::size_t(ndata) + 1), sizeof(double)));
    if (count > 0) return dgeoml::no_memory(101810);
    if (dgeom_eval_uv_at_xyz_n(idef, ndata, xdata, u_) <= 0)
      for (int i = 1; i <= ndata; ++i)
        if (shown(i, ndata))
          message("u_[%i]=%g %g udata=%g %g", i, udata[2 * i], udata[2 * i + 1], u_[2 * i], u_[2 * i + 1]);
    ug_free(u_);
  }

  head({"Find xyz coordinates (x1,x2,x3) projected on a given surface (idef) from a",
        "given xyz location (x01,x02,x03)."},
       "dgeom_eval_xyz_at_xyz");
  for (int i = 1; i <= ndata; ++i) {
    double x[3];
    const double* p = xdata + 3 * i;
    // Both points are printed, so their difference shows how far the projection moved the given
    // one.
    if (dgeom_eval_xyz_at_xyz(idef, 0, 0, &x[0], &x[1], &x[2], p[0], p[1], p[2]) <= 0 && shown(i, ndata))
      message("inode=%i x0=%g %g %g x=%g %g %g", i, p[0], p[1], p[2], x[0], x[1], x[2]);
  }
  // Zero means the run reached its end, not that each evaluation succeeded; failures show as
  // absent lines.
  return 0;
}
