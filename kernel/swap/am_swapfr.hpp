// Swaps of a boundary edge inside the volume mesh. The edge (a, b) = (ipoi1, ipoi2) lies on the
// boundary triangles f = iface1 = (a, b, c) and g = (a, b, d) across it; the owner T of f has its
// open shell replaced by the older anisotropic edge swap (open shells allowed), whose new tetrahedra
// meet the boundary in f' (f with a replaced by d) and g' (g with b replaced by c), joined by the new
// diagonal (c, d). The triangles, their surface neighbours (fsufa 1-3) and owners are rewritten and
// the new tetrahedra linked to them; the swap is committed once the edge swap has run.
//
// Result codes (ierr): 0 swapped; 1 the edge is not an edge of T, the two triangles of the edge
// were not found, a new triangle is degenerate (swapfrqnew_), f and g lie on different surfaces
// (swapfrqnew_, swapfr_), the edge swap refused (swapfrqnew_, swapfr_) or the last neighbour check
// failed (swapfr_); 2 a new triangle worse than f or g (swapfrq_); 3 the edge swap refused
// (swapfrq_); 4 (c, d) already in the global edge table (swapfrq_); 10 / 11 f' / g' worse than f or
// g (swapfrqnew_); 13 a vertex normal (bconr 3-5) makes a dot product below 0.1 with a new triangle
// (swapfrqnew_). A g that is not iface2, an edge table out of step, a new boundary face that fits
// neither new triangle and a failed check after swapfrq_ or swapfrqnew_ end the run (code 13).
#pragma once

struct msh;

// The full form: keeps the mesh's global edge table (mesh) in step, refuses a diagonal already in
// it, and with iqual 1 a new triangle whose quality (qualfa_) is worse than either old one
// (facqua); facare and facqua of f and g are rewritten. iqual is the edge swap's criterion. The
// first n entries of list are cleared and its entry 5 set to 10. nerng: the edge swap's shell size.
void swapfrq_(msh* mesh, int ndim, int nnode, int melem, int unused1, int unused2, int unused3, int ipoi1, int ipoi2,
              int iface1, int iface2, int npoin, int& nelem, int nface, const double* coord, int* intmat, int* esuel,
              int* bface, int* fsufa, const int* lfasu, int* stamp, const double* met, double* volel, double* quael,
              double* hgt, double* facare, double* facqua, int* mark, int iqual, double hthr, int& nerng, int n,
              int* list, int& ierr);

// Without the edge table: prints the triangle qualities it compares (iqual 1), tests the new
// triangles against the vertex normals of bconr (leading dimension ldbr, through lpoib) and requires
// one surface.
void swapfrqnew_(int unused1, int ndim, int nnode, int ldbr, int melem, int unused2, int unused3, int unused4,
                 int ipoi1, int ipoi2, int iface1, int iface2, int npoin, int& nelem, int nface, const double* coord,
                 int* intmat, int* esuel, int* bface, int* fsufa, const int* lfasu, const int* lpoib,
                 const double* bconr, int* stamp, const double* met, double* volel, double* quael, double* hgt,
                 double* facare, double* facqua, int* mark, int iqual, double hthr, int& nerng, int& ierr);

// The plain form: the volume criterion only (icrit is set to 0), one surface required, no
// per-triangle arrays; ierr 1 also when the last chkvoi_ check failed. An owner of iface1 already
// removed, or an edge not in it, ends the run.
void swapfr_(int ndim, int nnode, int melem, int unused1, int unused2, int unused3, int ipoi1, int ipoi2, int iface1,
             int npoin, int& nelem, int nface, const double* coord, int* intmat, int* esuel, int* bface, int* fsufa,
             const int* lfasu, int* stamp, double* volel, double* quael, double* hgt, int* mark, int& icrit,
             double hthr, int& nerng, int& ierr);
