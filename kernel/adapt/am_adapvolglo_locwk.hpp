// The volume remeshing loop whose collapses run the cavity operator on a work record of their own
// (one record per call, shared with no other caller), with its collapse and insertion operators.
#pragma once
#include "kernel/adapt/am_adapvolglo.hpp"
#include "kernel/cavity/am_locvol_sel.hpp"

// The stride of the collapse targets of a vertex with nnei neighbours: every one up to 20, else
// every (nnei / 10)-th.
inline int remvolstride_(int nnei) { return nnei <= 20 ? 1 : nnei / 10; }

// The loop of am_adapvolglo_ (same phases, options and output) with its collapses through
// remvolpoin0_locwk_ on a LocWork allocated for the call and freed on every way out.
void am_adapvolglo_locwk_(msh* mesh, int insdum, int* iopt, double* dopt, VolMesh& m, VolBack& bk, VolLoopWork& wk,
                          VolLoopResult& res);

// The collapse of the removal list lprem(1..nprem) in the arguments of remvolpoin0_ (am_remvol.hpp),
// each target of a vertex tried in turn (stride remvolstride_, metric length at most 0.7):
// fastrejsurf_ on its ball, the operator's first step, the enlargement remselvo_ (vertex flags lpoib
// and colpoi, tetrahedra of a non-zero colour never crossed), am_vredcav_, then insmetgen_locwk_ on
// `lw`. A full work record is compacted away when the freed tetrahedra allow, else the call returns
// with ifull 1 after its three lines. Failures count in stats under the stage's entry: 1010
// (boundary faces), 1012 (first step), 1011 (enlargement or reduction), 1013 (re-meshing).
void remvolpoin0_locwk_(int iflag, CavMesh& m, int insdum, int* insiopt, double* insropt, LocWork& lw,
                        Vec1<int> base, Vec1<int> lpoin, Vec1<const int> tagvol, int& idelau, double dopt1, int nprem,
                        Vec1<int> lprem, Vec1<const int> colpoi, int& nefro, Vec1<int> lefro, int& nfree,
                        Vec1<int> lfree, int& nremov, int& ncoll, Vec1<int> stats, int* memspace, int& icomp,
                        int& ifull);

// The insertion of the new vertices np0 + 1 .. np: insvolpoin0_ (germs found along srcpoi by
// findvolgerm_) with the ordinary cavity operator on w.
void insvolpoin0_locwk_(const int* iopt, VolMesh& m, int* insiopt, double* insropt, int np0, int np,
                        const int* srcpoi, VolBook& book, CavWork& w, InsCounts& counts);
