// The geometric 2-3 face swap: two tetrahedra that share an interior face become the three around
// the edge joining their two vertices off the face, when the three are valid (positive, not flat
// and, in height mode, tall enough). Nothing is compared with the old pair. The mesh keeps minus a
// boundary triangle across a boundary face (esuel < 0).
#pragma once

// The geometric measure of n tetrahedra tets(ld, n) (s interleaved strands, each tetrahedron once):
// res(1, i) = V6, res(2, i) = the squared smallest altitude V6^2 / largest squared face cross
// product (at least 1e-30; height mode only, else 0); flag(i) = 2 when mode >= 1 and H < thr, else
// 1 when V6 lies below its rounding bound (flat or inverted), else 0.
void qgeo_(int mode, int ldc, int ld, int unused, int n, int s, const int* tets, const double* coord, double* res,
           int* flag, double thr);

// ielem and its neighbour jelem across face ifac (f1, f2, f3 in face-table order, ipoi4 off it in
// ielem, ipoi5 in jelem) become Ta = (ipoi5, ipoi4, f1, f2) in ielem, Tb = (ipoi5, ipoi4, f2, f3)
// in jelem and Tc = (ipoi5, ipoi4, f3, f1) as ne + 1. vmin, hmin and fmax are the smallest V6, the
// smallest H (height mode) and the largest flag of the three; lnew lists their slots; iok is ifac
// when the swap is valid (and, unless ieval is 1, made), else 0; ierr 1 when ne >= mel. A swap
// whose neighbours fail the check is undone whole. After a swap the marks of the three are 0, each
// boundary triangle across one of their faces names it in bface(4, *), and each is the germ (base)
// of its vertices. bface has the leading dimension ld; npoin goes to the neighbour check; unused
// arguments are not read.
void swap23geo_(int ldc, int ld, int mel, int& ne, int unused1, int npoin, int ielem, int ifac, int ieval, int mode,
                double thr, int* intmat, int* esuel, int* mark, int* base, int* bface, int unused2,
                const double* coord, double* vol6, double& vmin, double& hmin, int& fmax, int* lnew, int& iok,
                int& ierr);
