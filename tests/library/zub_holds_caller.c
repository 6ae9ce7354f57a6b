/* A calling program of the library edition, written from vardoa.h alone, for the tests of
 * zub_holds_test.cpp. It prints nothing on its standard output: every finding goes to the standard
 * error (but for the line "refused calls" of the args mode, after which nothing may follow), and
 * the exit status is 0 only when every check held. One mode per run:
 *   chain  ten adaptations on one handle, each result checked, the last compared with the same
 *          chain run through a new handle per step (each built from the previous result);
 *   smoothed  the same with a volume smoothing after every adaptation;
 *   args   every entry with a null handle, a null out-pointer and an out-of-range index;
 *   bad    NaN vertices, NaN and indefinite metrics, capacities equal to the input. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "include/vardoa.h"

#define N 3 /* cells per side of the cube */

static int failures = 0;

static void expect(int got, int want, const char* what) {
  if (got == want) return;
  fprintf(stderr, "FAIL: %s returned %d, expected %d\n", what, got, want);
  ++failures;
}

#define EXPECT(call, want) expect((call), (want), #call)

static int vertex(int i, int j, int k) { return 1 + i + (N + 1) * (j + (N + 1) * k); }

static double det6(const double a[3], const double b[3], const double c[3], const double d[3]) {
  double u[3], v[3], w[3];
  int i;
  for (i = 0; i < 3; ++i) {
    u[i] = b[i] - a[i];
    v[i] = c[i] - a[i];
    w[i] = d[i] - a[i];
  }
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

/* Adds the triangle (a, b, c) turned so that it faces away from the cube's centre. */
static void add_outward(ZubHandle* h, int a, int b, int c, int ref) {
  double p[3][3], o[3] = {0.5, 0.5, 0.5};
  int r;
  zubi_getvertex(h, a, &p[0][0], &p[0][1], &p[0][2], &r);
  zubi_getvertex(h, b, &p[1][0], &p[1][1], &p[1][2], &r);
  zubi_getvertex(h, c, &p[2][0], &p[2][1], &p[2][2], &r);
  if (det6(o, p[0], p[1], p[2]) > 0)
    zubi_addtriangle(h, a, b, c, ref);
  else
    zubi_addtriangle(h, a, c, b, ref);
}

/* A deterministic offset in [-0.2, 0.2] of a cell size, so that the interior is not a lattice. */
static double jitter(unsigned* state) {
  *state = *state * 1103515245u + 12345u;
  return ((double)((*state >> 8) & 0xffff) / 65535.0 - 0.5) * 0.4 / N;
}

/* The cube [0,1]^3 of N^3 cells, interior vertices moved off the lattice, two domains
 * (references 1 for x < 1/2, 2 beyond), faces referenced 1 to 6; capacities `room` times the
 * mesh plus `extra` of each. Returns the handle with its data structure built, or NULL. */
static ZubHandle* cube_with(int room, int extra) {
  static const int cut[6][4] = {{0, 1, 3, 7}, {0, 3, 2, 7}, {0, 2, 6, 7}, {0, 6, 4, 7}, {0, 4, 5, 7}, {0, 5, 1, 7}};
  const int nv = (N + 1) * (N + 1) * (N + 1), nt = 6 * N * N * N, nf = 12 * N * N;
  ZubHandle* h = zubi_new();
  unsigned state = 7;
  int i, j, k;
  if (!h) return NULL;
  if (zubi_setmaxsizes(h, room * nv + extra, room * nf + extra, room * nt + extra)) return zubi_free(h), (ZubHandle*)NULL;
  for (k = 0; k <= N; ++k)
    for (j = 0; j <= N; ++j)
      for (i = 0; i <= N; ++i) {
        double x = (double)i / N, y = (double)j / N, z = (double)k / N;
        if (i > 0 && i < N && j > 0 && j < N && k > 0 && k < N) {
          x += jitter(&state);
          y += jitter(&state);
          z += jitter(&state);
        }
        zubi_addvertex(h, x, y, z, 0);
      }
  for (k = 0; k < N; ++k)
    for (j = 0; j < N; ++j)
      for (i = 0; i < N; ++i) {
        int c[8], t;
        for (t = 0; t < 8; ++t) c[t] = vertex(i + (t & 1), j + ((t >> 1) & 1), k + ((t >> 2) & 1));
        for (t = 0; t < 6; ++t) {
          double p[4][3];
          int q, r, v[4];
          for (q = 0; q < 4; ++q) {
            v[q] = c[cut[t][q]];
            zubi_getvertex(h, v[q], &p[q][0], &p[q][1], &p[q][2], &r);
          }
          if (det6(p[0], p[1], p[2], p[3]) < 0) q = v[2], v[2] = v[3], v[3] = q;
          zubi_addtetrahedron(h, v[0], v[1], v[2], v[3], 2 * i < N ? 1 : 2);
        }
      }
  for (j = 0; j < N; ++j)
    for (i = 0; i < N; ++i) {
      int side;
      for (side = 0; side < 6; ++side) {
        const int s = side % 2 ? N : 0;
        int a, b, c, d;
        if (side / 2 == 0)
          a = vertex(s, i, j), b = vertex(s, i + 1, j), c = vertex(s, i + 1, j + 1), d = vertex(s, i, j + 1);
        else if (side / 2 == 1)
          a = vertex(i, s, j), b = vertex(i + 1, s, j), c = vertex(i + 1, s, j + 1), d = vertex(i, s, j + 1);
        else
          a = vertex(i, j, s), b = vertex(i + 1, j, s), c = vertex(i + 1, j + 1, s), d = vertex(i, j + 1, s);
        /* The diagonal a-c is the one the cells' tetrahedra have on that face. */
        add_outward(h, a, b, c, side + 1);
        add_outward(h, a, c, d, side + 1);
      }
    }
  if (zubi_setdatastructure(h)) return zubi_free(h), (ZubHandle*)NULL;
  return h;
}

static ZubHandle* cube(int room) { return cube_with(room, 0); }

/* The mesh of a handle read back whole through the getters. */
typedef struct {
  int nv, nf, nt;
  double *coord, *met;
  int *vref, *tri, *tet;
} Mesh;

static void mesh_free(Mesh* m) {
  free(m->coord), free(m->met), free(m->vref), free(m->tri), free(m->tet);
  memset(m, 0, sizeof *m);
}

static Mesh mesh_of(ZubHandle* h) {
  Mesh m;
  int i;
  zubi_getnbrvertices(h, &m.nv);
  zubi_getnbrtriangles(h, &m.nf);
  zubi_getnbrtetrahedra(h, &m.nt);
  m.coord = malloc(sizeof(double) * 3 * (m.nv + 1));
  m.met = malloc(sizeof(double) * 6 * (m.nv + 1));
  m.vref = malloc(sizeof(int) * (m.nv + 1));
  m.tri = malloc(sizeof(int) * 4 * (m.nf + 1));
  m.tet = malloc(sizeof(int) * 5 * (m.nt + 1));
  for (i = 0; i < m.nv; ++i) {
    zubi_getvertex(h, i + 1, &m.coord[3 * i], &m.coord[3 * i + 1], &m.coord[3 * i + 2], &m.vref[i]);
    zubi_getithmetric(h, i + 1, &m.met[6 * i]);
  }
  for (i = 0; i < m.nf; ++i) zubi_gettriangle(h, i + 1, &m.tri[4 * i], &m.tri[4 * i + 1], &m.tri[4 * i + 2], &m.tri[4 * i + 3]);
  for (i = 0; i < m.nt; ++i)
    zubi_gettetrahedron(h, i + 1, &m.tet[5 * i], &m.tet[5 * i + 1], &m.tet[5 * i + 2], &m.tet[5 * i + 3], &m.tet[5 * i + 4]);
  return m;
}

/* A valid result: every tetrahedron names vertices of the mesh and is positive, the volume is 1,
 * every vertex lies in the cube, only the domain references 1 and 2 and the face references 1 to 6
 * appear, both domains are kept, and every metric is finite and positive on its diagonal. */
static int valid(const Mesh* m, int step) {
  double volume = 0;
  int i, q, seen[3] = {0, 0, 0};
  if (m->nt < 1 || m->nf < 1) return fprintf(stderr, "FAIL: step %d: empty mesh\n", step), 0;
  for (i = 0; i < m->nt; ++i) {
    const double* p[4];
    double d;
    for (q = 0; q < 4; ++q) {
      const int v = m->tet[5 * i + q];
      if (v < 1 || v > m->nv) return fprintf(stderr, "FAIL: step %d: tetrahedron %d names vertex %d\n", step, i + 1, v), 0;
      p[q] = &m->coord[3 * (v - 1)];
    }
    d = det6(p[0], p[1], p[2], p[3]);
    if (!(d > 0)) return fprintf(stderr, "FAIL: step %d: tetrahedron %d has 6V %g\n", step, i + 1, d), 0;
    volume += d / 6;
    if (m->tet[5 * i + 4] != 1 && m->tet[5 * i + 4] != 2)
      return fprintf(stderr, "FAIL: step %d: tetrahedron %d has reference %d\n", step, i + 1, m->tet[5 * i + 4]), 0;
    seen[m->tet[5 * i + 4]] = 1;
  }
  if (fabs(volume - 1.0) > 1e-9) return fprintf(stderr, "FAIL: step %d: volume %.15g\n", step, volume), 0;
  if (!seen[1] || !seen[2]) return fprintf(stderr, "FAIL: step %d: a domain reference was lost\n", step), 0;
  for (i = 0; i < m->nf; ++i) {
    for (q = 0; q < 3; ++q)
      if (m->tri[4 * i + q] < 1 || m->tri[4 * i + q] > m->nv)
        return fprintf(stderr, "FAIL: step %d: triangle %d names vertex %d\n", step, i + 1, m->tri[4 * i + q]), 0;
    if (m->tri[4 * i + 3] < 1 || m->tri[4 * i + 3] > 6)
      return fprintf(stderr, "FAIL: step %d: triangle %d has reference %d\n", step, i + 1, m->tri[4 * i + 3]), 0;
  }
  for (i = 0; i < m->nv; ++i) {
    for (q = 0; q < 3; ++q)
      if (!(m->coord[3 * i + q] >= -1e-12 && m->coord[3 * i + q] <= 1 + 1e-12))
        return fprintf(stderr, "FAIL: step %d: vertex %d outside the cube\n", step, i + 1), 0;
    if (!(m->met[6 * i] > 0 && m->met[6 * i + 3] > 0 && m->met[6 * i + 5] > 0 && isfinite(m->met[6 * i + 1])))
      return fprintf(stderr, "FAIL: step %d: vertex %d has a bad metric\n", step, i + 1), 0;
  }
  return 1;
}

/* A new handle holding the mesh and metric `m`, its data structure built. */
static ZubHandle* handle_of(const Mesh* m, int room) {
  ZubHandle* h = zubi_new();
  int i;
  if (!h || zubi_setmaxsizes(h, room * m->nv, room * m->nf, room * m->nt)) return zubi_free(h), (ZubHandle*)NULL;
  for (i = 0; i < m->nv; ++i) zubi_addvertex(h, m->coord[3 * i], m->coord[3 * i + 1], m->coord[3 * i + 2], m->vref[i]);
  for (i = 0; i < m->nt; ++i)
    zubi_addtetrahedron(h, m->tet[5 * i], m->tet[5 * i + 1], m->tet[5 * i + 2], m->tet[5 * i + 3], m->tet[5 * i + 4]);
  for (i = 0; i < m->nf; ++i) zubi_addtriangle(h, m->tri[4 * i], m->tri[4 * i + 1], m->tri[4 * i + 2], m->tri[4 * i + 3]);
  if (zubi_setdatastructure(h)) return zubi_free(h), (ZubHandle*)NULL;
  for (i = 0; i < m->nv; ++i) zubi_setithmetric(h, i + 1, &m->met[6 * i]);
  return h;
}

static int same(const Mesh* a, const Mesh* b) {
  if (a->nv != b->nv || a->nf != b->nf || a->nt != b->nt) {
    fprintf(stderr, "FAIL: counts %d %d %d against %d %d %d\n", a->nv, a->nf, a->nt, b->nv, b->nf, b->nt);
    return 0;
  }
  if (memcmp(a->coord, b->coord, sizeof(double) * 3 * a->nv) || memcmp(a->met, b->met, sizeof(double) * 6 * a->nv) ||
      memcmp(a->tri, b->tri, sizeof(int) * 4 * a->nf) || memcmp(a->tet, b->tet, sizeof(int) * 5 * a->nt)) {
    fprintf(stderr, "FAIL: the meshes differ\n");
    return 0;
  }
  return 1;
}

/* The options of step s: the size alternates so that every step changes the mesh. */
static const char* step_options(int s) { return s % 2 ? "-hmax 0.3 -nproc 1 -v 0" : "-hmax 0.2 -nproc 1 -v 0"; }

/* With `smooth`, a volume smoothing follows every adaptation in both chains. */
static int chain(int smooth) {
  enum { STEPS = 10, ROOM = 40 };
  ZubHandle* h = cube(ROOM);
  Mesh start, last, fresh;
  int s;
  if (!h) return fprintf(stderr, "FAIL: the cube was not built\n"), 1;
  start = mesh_of(h);
  for (s = 0; s < STEPS; ++s) {
    Mesh m;
    const int code = zubi_adapmesh(h, step_options(s));
    if (code) {
      fprintf(stderr, "FAIL: adaptation %d on one handle returned %d\n", s + 1, code);
      return zubi_free(h), 1;
    }
    m = mesh_of(h);
    if (!valid(&m, s + 1)) ++failures;
    mesh_free(&m);
    EXPECT(zubi_meshvalidity(h), 0);
    if (smooth) {
      EXPECT(zubi_smoothvolumemesh(h, "-v 0"), 0);
      EXPECT(zubi_meshvalidity(h), 0);
    }
  }
  last = mesh_of(h);
  zubi_free(h);
  /* The same chain, each step on a new handle made from the previous result. */
  fresh = start;
  for (s = 0; s < STEPS; ++s) {
    ZubHandle* g = handle_of(&fresh, ROOM);
    Mesh next;
    int code;
    if (!g) return fprintf(stderr, "FAIL: a new handle of step %d was not built\n", s + 1), 1;
    code = zubi_adapmesh(g, step_options(s));
    if (code) return fprintf(stderr, "FAIL: adaptation %d on a new handle returned %d\n", s + 1, code), zubi_free(g), 1;
    if (smooth) EXPECT(zubi_smoothvolumemesh(g, "-v 0"), 0);
    next = mesh_of(g);
    zubi_free(g);
    mesh_free(&fresh);
    fresh = next;
  }
  if (!same(&last, &fresh)) ++failures;
  mesh_free(&last);
  mesh_free(&fresh);
  return failures != 0;
}

static int args(void) {
  ZubHandle* h = cube(4);
  double x, met[6] = {1, 0, 0, 1, 0, 1};
  int i, r, nv = 0, ne = 0, edges[64];
  static const int tet[4] = {1, 2, 3, 4}, bad[4] = {1, 2, 3, 99};
  if (!h) return fprintf(stderr, "FAIL: the cube was not built\n"), 1;
  zubi_getnbrvertices(h, &nv);
  printf("refused calls\n");
  fflush(stdout);
  /* A null handle. */
  EXPECT(zubi_setmaxsizes(NULL, 1, 1, 1), 1);
  EXPECT(zubi_addvertex(NULL, 0, 0, 0, 0), 1);
  EXPECT(zubi_setithvertex(NULL, 1, 0, 0, 0, 0), 1);
  EXPECT(zubi_getithvertex(NULL, 1, &x, &x, &x, &r), 1);
  EXPECT(zubi_getvertex(NULL, 1, &x, &x, &x, &r), 1);
  EXPECT(zubi_setithmetric(NULL, 1, met), 1);
  EXPECT(zubi_getithmetric(NULL, 1, met), 1);
  EXPECT(zubi_addtriangle(NULL, 1, 2, 3, 1), 1);
  EXPECT(zubi_addtetrahedron(NULL, 1, 2, 3, 4, 1), 1);
  EXPECT(zubi_getnbrvertices(NULL, &r), 1);
  EXPECT(zubi_getnbrtriangles(NULL, &r), 1);
  EXPECT(zubi_getnbrtetrahedra(NULL, &r), 1);
  EXPECT(zubi_gettriangle(NULL, 1, &r, &r, &r, &r), 1);
  EXPECT(zubi_gettetrahedron(NULL, 1, &r, &r, &r, &r, &r), 1);
  EXPECT(zubi_setdatastructure(NULL), 1);
  EXPECT(zubi_meshvalidity(NULL), 1);
  EXPECT(zubi_setmeshmetric(NULL, NULL), 1);
  EXPECT(zubi_smoothvolumemesh(NULL, NULL), 1);
  EXPECT(zubi_smoothsurfacemesh(NULL, NULL), 1);
  EXPECT(zubi_adapmesh(NULL, NULL), 1);
  EXPECT(zubi_interpolate(NULL, "x"), 1);
  EXPECT(zubi_writemesh(NULL, "x.meshb"), 1);
  EXPECT(zubi_writemetric(NULL, "x.solb"), 1);
  EXPECT(zubi_free(NULL), 0);
  /* A handle without arrays, or whose data structure is not built. */
  {
    ZubHandle* e = zubi_new();
    EXPECT(zubi_setdatastructure(e), 1);
    EXPECT(zubi_adapmesh(e, NULL), 1);
    EXPECT(zubi_smoothvolumemesh(e, NULL), 1);
    EXPECT(zubi_meshvalidity(e), 1);
    EXPECT(zubi_addvertex(e, 0, 0, 0, 0), 2);
    EXPECT(zubi_getithvertex(e, 1, &x, &x, &x, &r), 3);
    zubi_free(e);
  }
  /* A null out-pointer or argument. */
  EXPECT(zubi_getnbrvertices(h, NULL), 1);
  EXPECT(zubi_getnbrtriangles(h, NULL), 1);
  EXPECT(zubi_getnbrtetrahedra(h, NULL), 1);
  EXPECT(zubi_getithvertex(h, 1, NULL, &x, &x, &r), 1);
  EXPECT(zubi_getvertex(h, 1, &x, &x, &x, NULL), 1);
  EXPECT(zubi_getithmetric(h, 1, NULL), 1);
  EXPECT(zubi_setithmetric(h, 1, NULL), 1);
  EXPECT(zubi_gettriangle(h, 1, &r, NULL, &r, &r), 1);
  EXPECT(zubi_gettetrahedron(h, 1, &r, &r, &r, NULL, &r), 1);
  EXPECT(zubi_interpolate(h, NULL), 1);
  EXPECT(zubi_writemesh(h, NULL), 1);
  EXPECT(zubi_writemetric(h, NULL), 1);
  EXPECT(zubilib_meshsize(NULL, &r, &r, &r), 1);
  EXPECT(zubilib_meshsize("x.meshb", &r, NULL, &r), 1);
  EXPECT(zublib_getedges(4, 0, NULL, 1, tet, 64, NULL, edges), 1);
  EXPECT(zublib_getedges(4, 0, NULL, 1, tet, 64, &ne, NULL), 1);
  EXPECT(zubilib_metricgradation(NULL, 4, NULL, met, 1, edges), 1);
  EXPECT(zubilib_metricintersection(1, met, NULL, met), 1);
  /* The options data file's routines with null arguments. */
  {
    int k[3];
    double v[6];
    EXPECT(zub_parsedata(NULL, NULL), 0);
    EXPECT(zub_readInt(NULL, &r), 0);
    EXPECT(zub_readDouble(NULL, &x), 0);
    EXPECT(zub_convert2lower(NULL), 0);
    zub_iniOptions(NULL);
    zub_freeOptions(NULL);
    zub_readIntArray(NULL, &r, &r, NULL);
    zub_parseIntList(NULL, 4, &r, k);
    zub_parseIntList("1:3", 4, NULL, k);
    zub_readperiodicline("1 2 1 0 0 1", 1, NULL, k, v);
    zub_readperiodicline("1 2 1 0 0 1", 1, &r, NULL, v);
    zub_parseBL(0, NULL, NULL);
    zub_parsePERIO(0, NULL, 0, NULL);
  }
  /* The in-process launch's entries. */
  {
    VardoaInterface* itf = vardoa_NewInterface();
    int l1[8], l2[8];
    char *words[5], *copy = NULL;
    EXPECT(vardoa_launch(NULL, 0, NULL, NULL, NULL), VARDOA_NOT_RUN);
    EXPECT(vardoa_ball3(NULL, 1, 8, l1, l2), 0);
    EXPECT(vardoa_ball3(itf, 1, 8, NULL, l2), 0);
    EXPECT(vardoa_ball3(itf, 99, 8, l1, l2), 0);
    EXPECT(vardoa_ball3(itf, -1, 8, l1, l2), 0);
    EXPECT(vardoa_interface0(NULL), 0);
    EXPECT(vardoa_tarvoloptions(0, NULL, NULL, NULL, NULL, NULL, NULL), 0);
    EXPECT(vardoa_cmdLine2Arguments(NULL, 4, words, &copy, NULL), 0);
    EXPECT(vardoa_cmdLine2Arguments("a b", 4, NULL, &copy, NULL), 0);
    EXPECT(vardoa_FreeInterface(NULL), 0);
    EXPECT(vardoa_FreeInterface(itf), 0);
    free(vardoa_reparsecmdline(NULL));
    EXPECT(zubilib_readmesh(), 1);
    EXPECT(zubilib_writesolution(), 1);
  }
  /* An index out of range. */
  for (i = 0; i < 2; ++i) {
    const int out = i ? nv + 1 : 0;
    EXPECT(zubi_setithvertex(h, out, 0, 0, 0, 0), 3);
    EXPECT(zubi_getithvertex(h, out, &x, &x, &x, &r), 3);
    EXPECT(zubi_getvertex(h, out, &x, &x, &x, &r), 3);
    EXPECT(zubi_setithmetric(h, out, met), 3);
    EXPECT(zubi_getithmetric(h, out, met), 3);
    EXPECT(zubi_gettriangle(h, i ? 12 * N * N + 1 : 0, &r, &r, &r, &r), 3);
    EXPECT(zubi_gettetrahedron(h, i ? 6 * N * N * N + 1 : -5, &r, &r, &r, &r, &r), 3);
    EXPECT(zubi_addtriangle(h, 1, 2, out, 1), 3);
    EXPECT(zubi_addtetrahedron(h, out, 1, 2, 3, 1), 3);
  }
  EXPECT(zublib_getedges(5, 0, NULL, 1, bad, 6, &ne, edges), 3);
  EXPECT(zublib_getedges(2, 1, tet, 0, NULL, 6, &ne, edges), 3);
  {
    int e2[2] = {1, 9};
    double c[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0}, m3[18] = {1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1};
    EXPECT(zubilib_metricgradation(NULL, 3, c, m3, 1, e2), 3);
  }
  zubi_free(h);
  fflush(stdout);
  return failures != 0;
}

static int bad(void) {
  const double nan = strtod("nan", NULL);
  const double nanmet[6] = {nan, 0, 0, 1, 0, 1}, indef[6] = {1, 0, 0, -1, 0, 1}, spd[6] = {1, 0, 0, 1, 0, 1};
  double res[6];
  ZubHandle* h;
  int nv = 0, code;
  /* A NaN vertex: the build and every operation say 4. */
  h = cube(4);
  if (!h) return fprintf(stderr, "FAIL: the cube was not built\n"), 1;
  zubi_getnbrvertices(h, &nv);
  zubi_setithvertex(h, 22, nan, 0.5, 0.5, 0);
  EXPECT(zubi_meshvalidity(h), 4);
  EXPECT(zubi_adapmesh(h, "-v 0"), 4);
  EXPECT(zubi_smoothvolumemesh(h, "-v 0"), 4);
  EXPECT(zubi_setdatastructure(h), 4);
  zubi_free(h);
  /* A NaN and an indefinite metric. */
  h = cube(4);
  if (!h) return fprintf(stderr, "FAIL: the cube was not built\n"), 1;
  zubi_setithmetric(h, 5, nanmet);
  EXPECT(zubi_adapmesh(h, "-v 0"), 4);
  zubi_setithmetric(h, 5, indef);
  EXPECT(zubi_adapmesh(h, "-v 0"), 4);
  EXPECT(zubi_smoothvolumemesh(h, "-v 0"), 4);
  /* The handle is still usable once the metric is mended. */
  zubi_setithmetric(h, 5, spd);
  EXPECT(zubi_adapmesh(h, "-hmax 0.5 -v 0"), 0);
  /* A solution file with fewer values than the background has vertices stops the interpolation
   * with a code, and the handle is still freeable. */
  {
    FILE* f = fopen("holds_short.sol", "w");
    if (f) {
      fprintf(f, "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n%d\n1 1\n1.0\nEnd\n", nv);
      fclose(f);
    }
    code = zubi_interpolate(h, "holds_short.sol");
    if (code == 0) fprintf(stderr, "FAIL: a short solution file was interpolated\n"), ++failures;
    remove("holds_short.sol");
  }
  zubi_free(h);
  EXPECT(zubilib_metricintersection(1, nanmet, spd, res), 4);
  EXPECT(zubilib_metricintersection(1, spd, indef, res), 4);
  EXPECT(zubilib_metricintersection(1, spd, spd, res), 0);
  {
    double c[6] = {0, 0, 0, 1, 0, 0}, m2[12];
    int e[2] = {1, 2};
    memcpy(m2, spd, sizeof spd);
    memcpy(m2 + 6, indef, sizeof indef);
    EXPECT(zubilib_metricgradation(NULL, 2, c, m2, 1, e), 4);
  }
  /* Capacities equal to the input: the refinement outgrows them. */
  h = cube(1);
  if (!h) return fprintf(stderr, "FAIL: the cube was not built\n"), 1;
  code = zubi_adapmesh(h, "-hmax 0.05 -v 0");
  expect(code, 2, "zubi_adapmesh with capacities equal to the input");
  zubi_free(h);
  /* A little room beyond the input: the refinement outgrows it on the way. */
  h = cube_with(1, 20);
  if (!h) return fprintf(stderr, "FAIL: the cube was not built\n"), 1;
  code = zubi_adapmesh(h, "-hmax 0.05 -v 0");
  expect(code, 2, "zubi_adapmesh with capacities a little above the input");
  zubi_free(h);
  fflush(stdout);
  return failures != 0;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!strcmp(argv[1], "chain")) return chain(0);
  if (!strcmp(argv[1], "smoothed")) return chain(1);
  if (!strcmp(argv[1], "args")) return args();
  if (!strcmp(argv[1], "bad")) return bad();
  return 2;
}
