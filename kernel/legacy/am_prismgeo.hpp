// Geometry of the older prism-layer code: triangle normals and areas, the flatness of a
// quadrilateral, the volumes of prisms, pyramids and merged prisms (also as polynomials of the
// extrusion parameter), and the prism of a wall face from the layer normals of its vertices.
//
// Volumes are measures M = ((b - a) x (c - a)) . (d - a) of tetrahedra (a, b, c, d), six times the
// signed volume. Prisms follow the numbering of kernel/legacy/am_prismcfg.hpp. Coordinates are
// `coord` with leading dimension ldcoor, points from 1; arguments named `unused` are not read. The
// plain stops print their lines and end the run (code 13) with the caller's arrays as they were.
#pragma once

// The degenerate normal: every component of the normal of a triangle without area.
inline constexpr double kNoNormal = double(1.0e12f);  // 999999995904.0

// Unit normal n = (P3 - P1) x (P2 - P1) / |.| of the triangle; kNoNormal three times when it has no
// area. grnofa2_ adds the area |n| / 2 (0 without area); grnofa3_ takes point numbers.
void grnofa_(const double* p1, const double* p2, const double* p3, double* nor);
void grnofa2_(const double* p1, const double* p2, const double* p3, double* nor, double& area);
void grnofa3_(int ldcoor, int unused, int i1, int i2, int i3, const double* coord, double* nor, double& area);
// Flatness of the quadrilateral (K, L, M, N) for the diagonal K-M (entry 1: |1 - na . nb| over the
// triangles (K, L, M), (K, M, N)) and L-N (entry 2, over (K, L, N), (L, M, N)), and the two areas.
void qualquad_(int ldcoor, int unused, const double* coord, const int* quad, double* qual, double* area);

// The three measures of the prism's split (P1, P2, P3, P4), (P5, P3, P4, P6), (P4, P2, P3, P5); ierr
// 1 when one is not positive. volprism2_ with idbg 1 also writes the split to "prisme1.meshb".
void volprism_(int ldcoor, int unused, const double* coord, const int* prism, double* vol, int& ierr);
void volprism2_(int ldcoor, int unused, const double* coord, const int* prism, double* vol, int& ierr, int idbg);
// The two measures (B1, B2, B3, A), (B1, B3, B4, A) of the pyramid (base B1..B4, apex A).
void volpyram_(int ldcoor, int unused, const double* coord, const int* pyram, double* vol, int& ierr);
// Classifies a prism by its upper points: itype 1 prism (unchanged), 2 pyramid (rewritten as base
// and apex, 0 last), 3 tetrahedron ((P1, P2, P3, P4, 0, 0)).
void cmpprism_(int* prism, int& itype);

// tet (two points of colour 1, two of colour 2) reordered evenly into tetp (the lower two first).
void permtyp2_(int unused, const int* blcol, const int* tet, int* tetp);
// The measure of a layer tetrahedron as a polynomial of the extrusion parameter t, each upper point
// q moving as f + t s (q - f), f = blprv(q), s = |q - f| / (n . (q - f)) with iscal 1 and n . (q - f)
// > 0, else 1 (n the unit face normal). volparatyp3_: one lower and three upper points, poly c0..c3,
// cfac the factors of tetp(2..4); volparatyp2_: two and two, poly c0..c2, cfac those of tetp(3..4).
// tetp is tet reordered evenly, lower points first. Colours that do not fit stop.
void volparatyp3_(int iscal, int unused1, int unused2, const double* coord, const int* blprv, const int* blcol,
                  const int* tet, const double* fnor, int* tetp, double* poly, double* cfac);
void volparatyp2_(int iscal, int unused1, int unused2, const double* coord, const int* blprv, const int* blcol,
                  const int* tet, const double* fnor, int* tetp, double* poly, double* cfac);

// The layer data of the older builders (columns from 1): bldat (leading dimension ldbl) per layer
// point, row 3 its number n of normals and rows 4..3+n their numbers; nordat (leading dimension
// ldnor) per normal, row 2 the point inserted along it (0: none yet); norvec 3 doubles and norlen
// the height per normal; lpobl the layer point of each point (sign ignored, 1..nbp); fanor the unit
// layer-side normal of each face (3 doubles); lpoin the point each point stands for.
struct LayerNormals {
  int ldbl = 0, ldnor = 0, nbp = 0;
  const int* bldat = nullptr;
  const int* lpobl = nullptr;
  const int* nordat = nullptr;
  const double* norvec = nullptr;
  const double* norlen = nullptr;
  const double* fanor = nullptr;
};

// The prism (f1, f3, f2, t1, t2, t3) of face iface (vertices f1, f2, f3 in faces, leading dimension
// ldface), tk the point inserted along the chosen normal of the k-th of f1, f3, f2: its first normal
// with multi 0 or a single normal, else the one whose point (or, without one, direction) lies
// closest to its own height above the face (ties to the first; none from 2 heights on). place,
// chosen, top: 3 integers each (place 4 for a first normal, else the position in the point's list).
// A point without a usable normal sets ierr 1 (never cleared) and returns, the earlier vertices'
// outputs written; every other inconsistency stops.
void getfaprism_(int ldface, const double* coord, const int* faces, const LayerNormals& ln, const int* lpoin, int multi,
                 int iface, int* place, int* chosen, int* top, int* prism, int& ierr);
// Its dry run in the order f1, f2, f3: the chosen normals only (ierr 0 on entry, 1 on failure).
void simufaprism_(int ldface, const double* coord, const int* faces, const LayerNormals& ln, int multi, int iface,
                  int* chosen, int& ierr);
