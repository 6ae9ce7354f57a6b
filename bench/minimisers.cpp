// The point optimisers: am_optball_ per vertex over the balls of a distorted cube mesh (interior
// vertices shaken by up to 0.15 cell along each axis, the straight cube as background, unit metric), from 0.1
// to a million tetrahedra, on an even sample of at most 2000 interior vertices per mesh; and the
// L-BFGS iterations per second on a convex quadratic of 50 variables.
//
// Run: build/bench/bench_minimisers   (the optimiser's own lines go to /dev/null while timed)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "kernel/optim/am_lbfgs.hpp"
#include "kernel/optim/am_optcost.hpp"
#include "kernel/optim/am_optpoints.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Standard output sent to /dev/null for the life of the object.
struct Quiet {
  // Duplicate of the real standard output, held so that the destructor can put it back.
  int saved;
  Quiet() {
    // Text still buffered must leave before the switch, or earlier table rows would end in
    // /dev/null.
    std::fflush(stdout);
    saved = dup(1);
    const int nul = open("/dev/null", O_WRONLY);
    dup2(nul, 1);
    // Descriptor 1 now refers to /dev/null by itself, so this one is no longer needed.
    close(nul);
  }
  ~Quiet() {
    // The flush comes before the restore, so lines buffered during the object's life still go to
    // /dev/null.
    std::fflush(stdout);
    dup2(saved, 1);
    // One object is made per sampled vertex; without this close each would leave a descriptor
    // open.
    close(saved);
  }
};

// Plain cost of the ball of v (all vertices fixed).
double ball_cost(Cols<const double> xyz, Cols<const int> tets, Cols<const double> met, int nball, const int* ball,
                 std::vector<int>& lv, std::vector<double>& vol) {
  // With all entries 0 no corner refers to the single point x with metric m, which only fills the
  // argument list. lv and vol belong to the caller and are reused from ball to ball.
  lv.assign(4 * std::size_t(nball), 0);
  vol.resize(std::size_t(nball));
  double f = 0.0, x[3] = {0, 0, 0}, m[6] = {1, 0, 0, 1, 0, 1}, g[3];
  int ierr = 0;
  avgquaopt_(xyz, tets, met, nball, Vec1<const int>(ball), 1, Cols<const int>(lv.data(), 4), Cols<const double>(x, 3),
             Cols<const double>(m, 6), Vec1<double>(vol.data()), f, Cols<double>(g, 3), false, false, false, ierr);
  return f;
}

// Prints one table row for a cube of n cells a side: shakes the interior, then optimises sampled
// vertices one by one, with the cost of each ball taken before and after.
void bench_optball(int n) {
  auto c = cavfix::make_cube(n, 0, 0, 0);
  const int np = c->np, ne = c->ne;
  // The background: the straight cube, log-metric 0.
  const std::vector<double> bcoord(c->coord.begin(), c->coord.begin() + 3 * std::size_t(np));
  // The logarithm of the identity is zero, so the background's zero log-metric and the mesh's unit
  // metric describe the same field. Entries 0, 3 and 5 are the diagonal of the packed tensor.
  std::vector<double> logmet(6 * std::size_t(np), 0.0), met(6 * std::size_t(np), 0.0);
  for (int p = 0; p < np; ++p) met[6 * std::size_t(p)] = met[6 * std::size_t(p) + 3] = met[6 * std::size_t(p) + 5] = 1.0;
  std::vector<int> base(std::size_t(np), 0);
  // The last element visited that holds a vertex becomes its base, a valid start for collecting
  // its ball. Elements count from 1, which leaves 0 for none.
  for (int e = 1; e <= ne; ++e)
    for (int k = 0; k < 4; ++k) base[std::size_t(c->intmat[4 * std::size_t(e - 1) + std::size_t(k)] - 1)] = e;
  // Mesh and background have the same connectivity, so a vertex's base element is also its first
  // host in the background. Each side has its own stamps and counter.
  std::vector<int> bhost = base, bstamp(std::size_t(ne), 0), mstamp(std::size_t(ne), 0);
  StampCounter bcount, mcount;
  bcount.attach(bstamp.data(), &c->ne);
  mcount.attach(mstamp.data(), &c->ne);
  WalkRandom rng(5);
  VolBack back;
  back.walk.npoin = np, back.walk.nface = c->nf, back.walk.nelem = ne;
  // The walk reads the copy taken before the shaking; the connectivity is shared with the mesh, as
  // only coordinates change.
  back.walk.coord = Cols<const double>(bcoord.data(), 3);
  back.walk.intmat = Cols<const int>(c->intmat.data(), 4);
  back.walk.esuel = Cols<const int>(c->esuel.data(), 4);
  back.walk.bface = Cols<const int>(c->bface.data(), 4);
  back.walk.fsufa = Cols<const int>(c->fsufa.data(), 4);
  back.logmet = Cols<const double>(logmet.data(), 6);
  back.tstamp = Vec1<int>(bstamp.data());
  back.counter = &bcount;
  back.rng = &rng;
  // Shake the interior vertices.
  std::mt19937 gen(17);
  std::uniform_real_distribution<double> u(-0.15, 0.15);
  std::vector<int> interior;
  // Indices 1 to n - 1 leave out the cube's surface, giving (n - 1)^3 vertices: 8 for n = 3, 13824
  // for n = 25.
  for (int k = 1; k < n; ++k)
    for (int j = 1; j < n; ++j)
      for (int i = 1; i < n; ++i) {
        const int v = c->vid(i, j, k);
        interior.push_back(v);
        for (int q = 0; q < 3; ++q) c->coord[3 * std::size_t(v - 1) + std::size_t(q)] += u(gen);
      }
  const Cols<double> xyz(c->coord.data(), 3), mets(met.data(), 6);
  const Cols<const int> tets(c->intmat.data(), 4), neigh(c->esuel.data(), 4);
  std::vector<double> volel(std::size_t(ne), 0.0);
  const int mball = 200;
  OptBallWork w(mball);
  std::vector<int> ball(mball), lv;
  std::vector<double> vol;
  // Up to 2000 interior vertices the stride is 1 and none is skipped.
  const std::size_t stride = interior.size() > 2000 ? interior.size() / 2000 : 1;
  int moved = 0, count = 0;
  long long nel = 0;
  double before = 0.0, after = 0.0, seconds = 0.0;
  // Optimised vertices stay where they were put, so a later ball may contain neighbours that have
  // already moved.
  for (std::size_t s = 0; s < interior.size(); s += stride) {
    const int v = interior[s];
    int nball = 0, ierr = 0, berr = 0;
    std::vector<int> ipos(mball);
    // The ball is needed here for the cost before the move. base stays valid throughout because
    // the connectivity is constant.
    ball3_(tets, neigh, Vec1<int>(mstamp.data()), mcount, v, base[std::size_t(v - 1)], mball, nball,
           Vec1<int>(ball.data()), Vec1<int>(ipos.data()), berr);
    before += ball_cost(xyz, tets, mets, nball, ball.data(), lv, vol);
    // A copy, since the vertex is moved in place and the comparison below needs the old position.
    const std::vector<double> x0(xyz.col(v), xyz.col(v) + 3);
    double x[3], mo[6];
    // The clock starts before Quiet and stops after its destructor, so the redirection is part of
    // the time per vertex; the two cost evaluations are not.
    const auto t0 = Clock::now();
    {
      Quiet q;
      am_optball_(xyz, tets, neigh, Vec1<int>(mstamp.data()), mcount, mets, Vec1<double>(volel.data()), back,
                  Vec1<int>(bhost.data()), v, base[std::size_t(v - 1)], mball, nball, Vec1<int>(ball.data()), x, mo,
                  1e-12, 200, w, ierr);
    }
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    after += ball_cost(xyz, tets, mets, nball, ball.data(), lv, vol);
    nel += nball;
    // An exact comparison: a change in the last bit of one coordinate counts as moved.
    moved += (x0[0] != xyz(1, v) || x0[1] != xyz(2, v) || x0[2] != xyz(3, v));
    ++count;
  }
  // before and after are sums over ball elements, so nel turns them into means; an element in
  // several sampled balls counts once for each. The divisor 72 sqrt(3), about 124.7, is the
  // regular tetrahedron's cost.
  std::printf("%10d %10d %10d %14.1f %12.1f %14.4f %14.4f %8d\n", ne, np, count, 1e6 * seconds / count,
              count / seconds, before / double(nel) / (72.0 * std::sqrt(3.0)), after / double(nel) / (72.0 * std::sqrt(3.0)),
              moved);
}

double quad_c(int i) { return std::sin(0.3 * i) + 0.5; }
// Value and gradient of a sum of 0.5 h d^2 plus 0.25 (d_i - d_(i+1))^2, with d the distance to
// quad_c; the minimum is 0 at x = quad_c. For n = 2 and d = (1, 0): f = 0.5 + 0.25 = 0.75 and g =
// (1.5, -0.5).
double quadratic(const double* x, double* g, int n) {
  double f = 0.0;
  // Cleared in a pass of its own because step i also adds to g[i + 1].
  for (int i = 0; i < n; ++i) g[i] = 0.0;
  for (int i = 0; i < n; ++i) {
    // The curvature h rises from 1 to 10.8 over 50 variables, so the problem is not solved by one
    // scaled gradient step.
    const double d = x[i] - quad_c(i), h = i / 5.0 + 1.0;
    f += 0.5 * h * d * d;
    g[i] += h * d;
    if (i + 1 < n) {
      const double e = d - (x[i + 1] - quad_c(i + 1));
      f += 0.25 * e * e;
      g[i] += 0.5 * e;
      g[i + 1] -= 0.5 * e;
    }
  }
  return f;
}

void bench_lbfgs() {
  constexpr int n = 50, m = 7;
  std::vector<double> x(n), g(n), diag(n), work(std::size_t(lbfgs_work_size(n, m)));
  const int prtctl[2] = {-1, 0};
  long long iterations = 0, evaluations = 0, runs = 0;
  const auto t0 = Clock::now();
  double seconds = 0.0;
  // Whole runs are repeated until a second has passed; time is checked between runs, so the last
  // one always finishes.
  while (seconds < 1.0) {
    // Each run starts again from zero with a new state and so repeats the same work.
    std::fill(x.begin(), x.end(), 0.0);
    double f = quadratic(x.data(), g.data(), n), gtol = 0.9;
    int iflag = 0;
    LbfgsState st;
    for (;;) {
      // The solver does not call the function itself: it returns with iflag = 1 when it wants f
      // and g at the new x, and another value ends the run. The first call needs both already
      // computed.
      lbfgs_(n, m, x.data(), f, g.data(), 0, diag.data(), prtctl, 1e-10, 2.2e-16, work.data(), iflag, 6, 6, gtol,
             1e-20, 1e20, st);
      if (iflag != 1) break;
      f = quadratic(x.data(), g.data(), n);
      // Counts the evaluations the solver asked for, not the one at the starting point.
      ++evaluations;
    }
    iterations += st.iter;
    ++runs;
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  }
  std::printf("\nL-BFGS (M = 7) on the 50-variable quadratic, eps 1e-10: %lld runs, %.1f iterations a run,\n",
              runs, double(iterations) / double(runs));
  std::printf("  %.0f iterations per second, %.0f evaluations per second (evaluations included)\n",
              double(iterations) / seconds, double(evaluations) / seconds);
}

}  // namespace

int main() {
  std::printf("am_optball_ on a shaken cube (budget 200 evaluations, hope 1e-12), sample of interior vertices\n");
  std::printf("%10s %10s %10s %14s %12s %14s %14s %8s\n", "tets", "vertices", "sampled", "us/vertex", "vertices/s",
              "mean Q before", "mean Q after", "moved");
  std::printf("(mean Q: the cost term of a ball element over that of the regular tetrahedron, 1 ideal)\n");
  for (int n : {3, 10, 25, 55}) bench_optball(n);
  bench_lbfgs();
  return 0;
}
