/* The unit cube built in arrays, adapted with "-hmax 0.2" through the library edition of vardo.a,
 * read back through the getters and checked (every tetrahedron positive, the volume 1), then
 * written to "cube_adapt.meshb". Exits 0 when all went well. */
#include <stdio.h>
#include <stdlib.h>

#include <vardoa.h>

#define N 2 /* cells per side */

static int vertex(int i, int j, int k) { return 1 + i + (N + 1) * (j + (N + 1) * k); }

/* 6 times the signed volume of the tetrahedron (a, b, c, d). */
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

static int fail(const char* what, int code, ZubHandle* h) {
  fprintf(stderr, "cube_adapt: %s failed with code %d\n", what, code);
  zubi_free(h);
  return 1;
}

/* Adds the triangle (a, b, c) turned so that it faces away from the cube's centre. */
static int add_outward(ZubHandle* h, int a, int b, int c, int ref) {
  double p[3][3], o[3] = {0.5, 0.5, 0.5};
  int r;
  zubi_getvertex(h, a, &p[0][0], &p[0][1], &p[0][2], &r);
  zubi_getvertex(h, b, &p[1][0], &p[1][1], &p[1][2], &r);
  zubi_getvertex(h, c, &p[2][0], &p[2][1], &p[2][2], &r);
  if (det6(o, p[0], p[1], p[2]) > 0) return zubi_addtriangle(h, a, b, c, ref);
  return zubi_addtriangle(h, a, c, b, ref);
}

int main(void) {
  /* The 6 tetrahedra of a cell around its diagonal from corner 0 to corner 7. */
  static const int cut[6][4] = {{0, 1, 3, 7}, {0, 3, 2, 7}, {0, 2, 6, 7}, {0, 6, 4, 7}, {0, 4, 5, 7}, {0, 5, 1, 7}};
  ZubHandle* h = zubi_new();
  int i, j, k, code, np = 0, ne = 0, nf = 0;
  double volume = 0, smallest = 1e300;
  if (!h) return fail("zubi_new", -1, h);
  code = zubi_setmaxsizes(h, 100000, 100000, 600000);
  if (code) return fail("zubi_setmaxsizes", code, h);
  for (k = 0; k <= N; ++k)
    for (j = 0; j <= N; ++j)
      for (i = 0; i <= N; ++i)
        if ((code = zubi_addvertex(h, (double)i / N, (double)j / N, (double)k / N, 0))) return fail("zubi_addvertex", code, h);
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
          if (det6(p[0], p[1], p[2], p[3]) < 0) {
            q = v[2];
            v[2] = v[3];
            v[3] = q;
          }
          if ((code = zubi_addtetrahedron(h, v[0], v[1], v[2], v[3], 1))) return fail("zubi_addtetrahedron", code, h);
        }
      }
  /* The boundary: two triangles per cell face on each side of the cube, references 1 to 6. */
  for (j = 0; j < N; ++j)
    for (i = 0; i < N; ++i) {
      int side;
      for (side = 0; side < 6; ++side) {
        const int s = side % 2 ? N : 0, ref = side + 1;
        int a, b, c, d;
        if (side / 2 == 0) {
          a = vertex(s, i, j), b = vertex(s, i + 1, j), c = vertex(s, i + 1, j + 1), d = vertex(s, i, j + 1);
        } else if (side / 2 == 1) {
          a = vertex(i, s, j), b = vertex(i + 1, s, j), c = vertex(i + 1, s, j + 1), d = vertex(i, s, j + 1);
        } else {
          a = vertex(i, j, s), b = vertex(i + 1, j, s), c = vertex(i + 1, j + 1, s), d = vertex(i, j + 1, s);
        }
        /* The diagonal a-c is the one the cells' tetrahedra have on that face. */
        if ((code = add_outward(h, a, b, c, ref)) || (code = add_outward(h, a, c, d, ref)))
          return fail("zubi_addtriangle", code, h);
      }
    }
  if ((code = zubi_setdatastructure(h))) return fail("zubi_setdatastructure", code, h);
  if ((code = zubi_meshvalidity(h))) return fail("zubi_meshvalidity", code, h);
  if ((code = zubi_adapmesh(h, "-hmax 0.2"))) return fail("zubi_adapmesh", code, h);

  zubi_getnbrvertices(h, &np);
  zubi_getnbrtriangles(h, &nf);
  zubi_getnbrtetrahedra(h, &ne);
  for (k = 1; k <= ne; ++k) {
    int v[4], ref, q;
    double p[4][3], d;
    if ((code = zubi_gettetrahedron(h, k, &v[0], &v[1], &v[2], &v[3], &ref))) return fail("zubi_gettetrahedron", code, h);
    for (q = 0; q < 4; ++q)
      if ((code = zubi_getvertex(h, v[q], &p[q][0], &p[q][1], &p[q][2], &ref))) return fail("zubi_getvertex", code, h);
    d = det6(p[0], p[1], p[2], p[3]);
    volume += d / 6;
    if (d < smallest) smallest = d;
  }
  printf("cube_adapt: %d vertices, %d triangles, %d tetrahedra, volume %.12f, smallest 6V %g\n", np, nf, ne, volume,
         smallest);
  if (ne < 1 || !(smallest > 0) || volume - 1.0 > 1e-9 || 1.0 - volume > 1e-9) return fail("the check of the adapted mesh", 0, h);
  if ((code = zubi_writemesh(h, "cube_adapt.meshb"))) return fail("zubi_writemesh", code, h);
  zubi_free(h);
  return 0;
}
