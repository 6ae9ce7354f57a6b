/* Boundary layers of the layer library from a C program, through vardoa.h alone: the layers grow
 * from the surface of a tetrahedral mesh nearest its centroid (the sphere of a sphere in a box, the
 * wall of a hole through a box), prisms in the layers (pyramids and tetrahedra where the layers
 * meet other faces), and the mixed mesh written by the run is read back and checked: every element
 * of positive volume (each corner tetrahedron of each element), every element face shared by two
 * elements or lying on one boundary face, the elements' volume that of the region the boundary
 * encloses, and prisms on the wall, at most one per wall triangle and layer: one per wall triangle
 * and layer on a wall that meets no other face (the sphere); where it meets one, the columns beside
 * it stop short, in pyramids and tetrahedra, and carry fewer, but every wall triangle away from
 * that border carries a prism.
 *   layers input.mesh [layers (default 3)]
 *   layers -check mixed.mesh [wall [layers]]   (the checks of a mixed mesh alone; those of the
 *                                              wall's prisms with the wall's reference given)
 * The run writes "layered.mesh" and its log "layers.log" in the working folder. Status 0 when the
 * mesh passes. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vardoa.h>

/* A text GMF mesh: vertices, boundary faces (3 or 4 vertices) and elements (4, 5, 6 or 8). */
typedef struct {
  int nv;
  double* xyz;
  int nface[5]; /* by vertex count 3, 4 */
  int* face[5];
  int* fref[5];
  int nelem[9]; /* by vertex count 4, 5, 6, 8 */
  int* elem[9];
} Mesh;

static void free_mesh(Mesh* m) {
  int k;
  free(m->xyz);
  for (k = 0; k < 5; ++k) free(m->face[k]), free(m->fref[k]);
  for (k = 0; k < 9; ++k) free(m->elem[k]);
  memset(m, 0, sizeof *m);
}

/* Rows of `width` integers and a reference; the reference kept in `ref` when not NULL. */
static int read_rows(FILE* f, int n, int width, int** rows, int** ref) {
  int i, k;
  *rows = malloc(sizeof(int) * (size_t)(n > 0 ? n : 1) * (size_t)width);
  if (ref) *ref = malloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
  if (!*rows || (ref && !*ref)) return 0;
  for (i = 0; i < n; ++i) {
    int r;
    for (k = 0; k < width; ++k)
      if (fscanf(f, "%d", &(*rows)[(size_t)i * (size_t)width + (size_t)k]) != 1) return 0;
    if (fscanf(f, "%d", &r) != 1) return 0;
    if (ref) (*ref)[i] = r;
  }
  return 1;
}

static int read_mesh(const char* name, Mesh* m) {
  FILE* f = fopen(name, "r");
  char word[256];
  int ok = 1;
  memset(m, 0, sizeof *m);
  if (!f) return 0;
  while (ok && fscanf(f, "%255s", word) == 1) {
    int n = 0, i;
    if (!strcmp(word, "End")) break;
    if (!strcmp(word, "MeshVersionFormatted") || !strcmp(word, "Dimension")) {
      ok = fscanf(f, "%d", &n) == 1 && (word[0] == 'M' || n == 3);
      continue;
    }
    if (fscanf(f, "%d", &n) != 1 || n < 0) {
      ok = 0;
      break;
    }
    if (!strcmp(word, "Vertices")) {
      m->nv = n;
      m->xyz = malloc(sizeof(double) * 3 * (size_t)(n > 0 ? n : 1));
      for (i = 0; ok && i < n; ++i) {
        int r;
        ok = m->xyz && fscanf(f, "%lf %lf %lf %d", &m->xyz[3 * i], &m->xyz[3 * i + 1], &m->xyz[3 * i + 2], &r) == 4;
      }
    } else if (!strcmp(word, "Triangles") || !strcmp(word, "Quadrilaterals")) {
      const int w = word[0] == 'T' ? 3 : 4;
      m->nface[w] = n;
      ok = read_rows(f, n, w, &m->face[w], &m->fref[w]);
    } else if (!strcmp(word, "Tetrahedra") || !strcmp(word, "Pyramids") || !strcmp(word, "Prisms") ||
               !strcmp(word, "Hexahedra")) {
      const int w = word[0] == 'T' ? 4 : word[1] == 'y' ? 5 : word[1] == 'r' ? 6 : 8;
      m->nelem[w] = n;
      ok = read_rows(f, n, w, &m->elem[w], NULL);
    } else if (!strcmp(word, "Edges")) {
      int* rows = NULL;
      ok = read_rows(f, n, 2, &rows, NULL);
      free(rows);
    } else if (!strcmp(word, "Corners") || !strcmp(word, "RequiredVertices") || !strcmp(word, "Ridges")) {
      for (i = 0; ok && i < n; ++i) ok = fscanf(f, "%*d") == 0;
    } else {
      fprintf(stderr, "layers: %s: keyword %s not read by this check\n", name, word);
      ok = 0;
    }
  }
  fclose(f);
  return ok && m->nv > 0;
}

static const double* X(const Mesh* m, int v) { return m->xyz + 3 * (size_t)(v - 1); }

/* Six times the signed volume of the tetrahedron a, b, c, d. */
static double det6(const Mesh* m, int a, int b, int c, int d) {
  const double *p = X(m, a), *q = X(m, b), *r = X(m, c), *s = X(m, d);
  double u[3], v[3], w[3];
  int k;
  for (k = 0; k < 3; ++k) u[k] = q[k] - p[k], v[k] = r[k] - p[k], w[k] = s[k] - p[k];
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

/* The faces of each element kind in the mesh file's vertex order, outward (tetrahedra right-handed,
 * the pyramid's base 1 2 3 4 turning counter-clockwise seen from its apex 5, prisms and hexahedra
 * with the bottom turning counter-clockwise seen from the top), -1 ending a triangle. */
static const int kTet[4][4] = {{1, 2, 3, -1}, {0, 3, 2, -1}, {0, 1, 3, -1}, {0, 2, 1, -1}};
static const int kPyr[5][4] = {{0, 3, 2, 1}, {0, 1, 4, -1}, {1, 2, 4, -1}, {2, 3, 4, -1}, {3, 0, 4, -1}};
static const int kPri[5][4] = {{0, 2, 1, -1}, {3, 4, 5, -1}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}};
static const int kHex[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

static const int (*faces_of(int w, int* n))[4] {
  *n = w == 4 ? 4 : w == 5 ? 5 : w == 6 ? 5 : 6;
  return w == 4 ? kTet : w == 5 ? kPyr : w == 6 ? kPri : kHex;
}

/* Six times the signed volume of the cone from the origin over the face v (3 or 4 vertices, in
 * turn); a quadrilateral is cut at its smallest vertex number, so that the two elements on a face,
 * and the boundary face on it, cut it alike and their cones cancel exactly. */
static double cone6(const Mesh* m, const int* v, int n) {
  int k, s = 0;
  double c = 0;
  for (k = 1; k < n; ++k)
    if (v[k] < v[s]) s = k;
  for (k = 1; k + 1 < n; ++k) {
    const double *o = X(m, v[s]), *p = X(m, v[(s + k) % n]), *q = X(m, v[(s + k + 1) % n]);
    c += o[0] * (p[1] * q[2] - p[2] * q[1]) - o[1] * (p[0] * q[2] - p[2] * q[0]) + o[2] * (p[0] * q[1] - p[1] * q[0]);
  }
  return c;
}

/* The volume of an element from the cones of its outward faces, and whether every corner
 * tetrahedron is positive. */
static double element_volume(const Mesh* m, int w, const int* e, int* positive) {
  int nf, f, k;
  const int(*fc)[4] = faces_of(w, &nf);
  double vol = 0;
  for (f = 0; f < nf; ++f) {
    int v[4];
    const int nk = fc[f][3] < 0 ? 3 : 4;
    for (k = 0; k < nk; ++k) v[k] = e[fc[f][k]];
    vol += cone6(m, v, nk);
  }
  /* each vertex with three of its neighbours along the faces: positive at every corner */
  for (f = 0; f < nf; ++f) {
    const int nk = fc[f][3] < 0 ? 3 : 4;
    for (k = 0; k < nk; ++k) {
      /* the corner at face vertex k, the face's next and previous vertices and the element's
         first vertex not on the face (a corner tetrahedron of the face seen from inside) */
      int o, apex = -1;
      for (o = 0; o < w && apex < 0; ++o) {
        int on = 0, j;
        for (j = 0; j < nk; ++j) on |= fc[f][j] == o;
        if (!on) apex = o;
      }
      if (apex >= 0 && det6(m, e[fc[f][k]], e[fc[f][(k + nk - 1) % nk]], e[fc[f][(k + 1) % nk]], e[apex]) <= 0)
        *positive = 0;
    }
  }
  return vol / 6;
}

/* A face as a sorted key of 4 vertices (0 for a triangle's fourth) and where it comes from. */
enum { kElementFace, kPrismTriangle, kBoundaryFace, kWallTriangle };
typedef struct {
  int v[4];
  int boundary; /* one of the kinds above */
} Face;

static int cmp_face(const void* a, const void* b) {
  const Face *p = a, *q = b;
  int k;
  for (k = 0; k < 4; ++k)
    if (p->v[k] != q->v[k]) return p->v[k] < q->v[k] ? -1 : 1;
  return p->boundary - q->boundary;
}

static Face key(const int* v, int n, int boundary) {
  Face f;
  int i, j;
  for (i = 0; i < 4; ++i) f.v[i] = i < n ? v[i] : 0;
  for (i = 1; i < 4; ++i)
    for (j = i; j > 0 && f.v[j - 1] < f.v[j]; --j) {
      const int t = f.v[j];
      f.v[j] = f.v[j - 1], f.v[j - 1] = t;
    }
  f.boundary = boundary;
  return f;
}

/* Adds a face key to the growing list; 0 without memory. */
static int push_key(Face** keys, size_t* nkeys, size_t* cap, Face f) {
  if (*nkeys == *cap) {
    const size_t grown = *cap ? 2 * *cap : 1024;
    Face* more = realloc(*keys, sizeof(Face) * grown);
    if (!more) return 0;
    *keys = more, *cap = grown;
  }
  (*keys)[(*nkeys)++] = f;
  return 1;
}

/* Checks the mixed mesh: every vertex in range, every corner positive, every face twice (by two
 * elements, or by one element and one boundary face), the elements' volume the one the boundary
 * encloses, and, when `wall` is not 0, prisms on the triangles of that reference, at most `layers`
 * per triangle, on every one of them but those beside the border of the wall (a vertex on a
 * boundary face of another reference), where the columns may stop short. 1 when it passes. */
static int check_mixed(const Mesh* out, int wall, int layers) {
  int i, w, positive = 1, bad = 0, ok, walls = 0, too_many;
  size_t nkeys = 0, cap = 0, a = 0, unpaired = 0, bare = 0, bare_inside = 0;
  Face* keys = NULL;
  double volume = 0, enclosed = 0;
  /* the wall's border: the vertices of the boundary faces off the wall, where its columns may stop
     short */
  char* border = calloc((size_t)out->nv + 1, 1);
  if (!border) {
    fprintf(stderr, "layers: no memory for the border of the wall\n");
    return 0;
  }
  for (w = 3; w <= 4 && wall; ++w)
    for (i = 0; i < out->nface[w]; ++i) {
      const int* v = out->face[w] + (size_t)i * (size_t)w;
      int k;
      if (w == 3 && out->fref[3][i] == wall) continue;
      for (k = 0; k < w; ++k)
        if (v[k] >= 1 && v[k] <= out->nv) border[v[k]] = 1;
    }
  for (w = 4; w <= 8 && !bad; ++w) {
    int nf, f, k;
    const int(*fc)[4];
    if (w == 7 || !out->nelem[w]) continue;
    fc = faces_of(w, &nf);
    for (i = 0; i < out->nelem[w] && !bad; ++i) {
      const int* e = out->elem[w] + (size_t)i * (size_t)w;
      for (k = 0; k < w; ++k)
        if (e[k] < 1 || e[k] > out->nv) bad = 1;
      if (bad) break;
      volume += element_volume(out, w, e, &positive);
      for (f = 0; f < nf; ++f) {
        int v[4], nk = fc[f][3] < 0 ? 3 : 4;
        for (k = 0; k < nk; ++k) v[k] = e[fc[f][k]];
        if (!push_key(&keys, &nkeys, &cap, key(v, nk, w == 6 && nk == 3 ? kPrismTriangle : kElementFace))) bad = 2;
      }
    }
  }
  for (w = 3; w <= 4 && !bad; ++w)
    for (i = 0; i < out->nface[w] && !bad; ++i) {
      const int* v = out->face[w] + (size_t)i * (size_t)w;
      int k;
      for (k = 0; k < w; ++k)
        if (v[k] < 1 || v[k] > out->nv) bad = 1;
      if (bad) break;
      enclosed += cone6(out, v, w) / 6;
      if (w == 3 && wall && out->fref[3][i] == wall) ++walls;
      if (!push_key(&keys, &nkeys, &cap, key(v, w, w == 3 && wall && out->fref[3][i] == wall ? kWallTriangle : kBoundaryFace)))
        bad = 2;
    }
  if (bad == 2) {
    fprintf(stderr, "layers: no memory for the faces of the mixed mesh\n");
    free(keys);
    free(border);
    return 0;
  }
  qsort(keys, nkeys, sizeof(Face), cmp_face);
  while (a < nkeys) {
    size_t b = a + 1, k;
    int on_wall = 0, prism = 0;
    while (b < nkeys && !memcmp(keys[a].v, keys[b].v, sizeof keys[a].v)) ++b;
    if (b - a != 2) ++unpaired;
    for (k = a; k < b; ++k) on_wall |= keys[k].boundary == kWallTriangle, prism |= keys[k].boundary == kPrismTriangle;
    if (on_wall && !prism) {
      /* a wall triangle without a prism: only beside the border of the wall (a triangle's key holds
         its three vertices, then 0) */
      ++bare;
      if (!border[keys[a].v[0]] && !border[keys[a].v[1]] && !border[keys[a].v[2]]) ++bare_inside;
    }
    a = b;
  }
  free(keys);
  free(border);
  printf("layers: %d vertices, %d tetrahedra, %d pyramids, %d prisms, %d hexahedra, %d triangles, %d "
         "quadrilaterals\n",
         out->nv, out->nelem[4], out->nelem[5], out->nelem[6], out->nelem[8], out->nface[3], out->nface[4]);
  printf("layers: volume %.12g, enclosed by the boundary %.12g, faces unpaired %lu\n", volume, fabs(enclosed),
         (unsigned long)unpaired);
  too_many = wall && out->nelem[6] > layers * walls;
  if (wall)
    printf("layers: %d prisms on %d wall triangles, %lu of them without one, %lu of those away from the wall's "
           "border\n",
           out->nelem[6], walls, (unsigned long)bare, (unsigned long)bare_inside);
  ok = !bad && positive && !unpaired && fabs(volume - fabs(enclosed)) <= 1e-9 * volume && !too_many &&
       (!wall || (walls > 0 && bare < (size_t)walls && !bare_inside));
  if (!ok)
    fprintf(stderr, "layers: the mixed mesh is not valid (%s%s%s%s%s%s)\n", bad ? "vertex out of range " : "",
            positive ? "" : "element not positive ", unpaired ? "faces unpaired " : "",
            fabs(volume - fabs(enclosed)) > 1e-9 * volume ? "volume not the enclosed one " : "",
            wall && (!walls || bare >= (size_t)walls || bare_inside) ? "prisms missing " : "",
            too_many ? "more prisms than layers" : "");
  return ok;
}

int main(int argc, char** argv) {
  Mesh in, out;
  int wall = 0, i, layers = argc > 2 ? atoi(argv[2]) : 3, walls = 0, code, ok;
  char cmd[1024];
  if (argc >= 3 && argc <= 5 && !strcmp(argv[1], "-check")) {
    /* a mixed mesh checked alone, with the prisms of the wall of the reference given */
    wall = argc >= 4 ? atoi(argv[3]) : 0;
    layers = argc >= 5 ? atoi(argv[4]) : 3;
    if (!read_mesh(argv[2], &out)) {
      fprintf(stderr, "layers: %s cannot be read\n", argv[2]);
      free_mesh(&out);
      return 1;
    }
    ok = check_mixed(&out, wall, layers);
    if (ok) printf("layers: the mixed mesh %s is valid\n", argv[2]);
    free_mesh(&out);
    return ok ? 0 : 1;
  }
  if (argc < 2 || argv[1][0] == '-' || layers < 1) {
    fprintf(stderr, "usage: layers input.mesh [layers]\n       layers -check mixed.mesh [wall [layers]]\n");
    return 2;
  }
  if (!read_mesh(argv[1], &in)) {
    fprintf(stderr, "layers: %s cannot be read\n", argv[1]);
    free_mesh(&in);
    return 1;
  }
  /* the wall: the reference of the boundary triangle nearest the centroid of the vertices */
  {
    double c[3] = {0, 0, 0}, best = 1e300;
    int k;
    for (i = 1; i <= in.nv; ++i)
      for (k = 0; k < 3; ++k) c[k] += X(&in, i)[k] / in.nv;
    for (i = 0; i < in.nface[3]; ++i) {
      const double* p = X(&in, in.face[3][3 * i]);
      const double d = (p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2]);
      if (d < best) best = d, wall = in.fref[3][i];
    }
    for (i = 0; i < in.nface[3]; ++i) walls += in.fref[3][i] == wall;
  }
  free_mesh(&in);
  snprintf(cmd, sizeof cmd,
           "vardo.a -in %s -out layered -bl-surf-ids %d -bl-max-layer %d -bl-initial-spacing 0.05 -bl-hybrid -hmax 0.8",
           argv[1], wall, layers);
  printf("layers: %s\n", cmd);
  code = vardoa_launchvrent(cmd, "layers.log");
  printf("layers: vardoa_launchvrent returned %d (%s)\n", code, code == VARDOA_SUCCESS ? "success" : vardoa_error(code));
  if (code != VARDOA_SUCCESS) return 1;
  /* the input read was a text mesh: so is the mixed mesh */
  if (!read_mesh("layered.mesh", &out)) {
    fprintf(stderr, "layers: layered.mesh cannot be read\n");
    free_mesh(&out);
    return 1;
  }
  ok = check_mixed(&out, wall, layers);
  if (ok) printf("layers: the mixed mesh is valid, %d prisms on %d wall triangles\n", out.nelem[6], walls);
  free_mesh(&out);
  return ok ? 0 : 1;
}
