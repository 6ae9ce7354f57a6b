// The growth of the boundary layer: the set-up of a generation, the growth directions, the
// processing order with periodic partners, one growth step with its hand-out and take-back, the
// checks of a new layer, the consistency of quadratic layers, termination and the layer commit.
// Included at the end of vrent3.hpp.
#pragma once

// a part of vrent3.hpp: included alone, it brings the rest of the header first
#include "gridlib/vrent3/vrent3.hpp"

// ---- set-up of a generation ---------------------------------------------------------------------
int vrent3_inl();
void vrent3_blinl(int ngen, int nnodeb, int* iblstat, const int* iblnbinb, int* inbiblnb, const double* delb,
                  double* delbl, const double* dsb, double* dsbl, double* ds0bl, double* dbl, const double* x,
                  double* xbl, double* xbl_p2);
void vrent3_blisinl(int nbface, int niblis, int nnodeb, int* jbfis, int* jbnis, const int* iblisibf, const int* inibf);
int vrent3_set_ps(int* nps, int** ps_ids, int** ps_nodes, UG_Param_Struct* record);

// ---- growth directions --------------------------------------------------------------------------
int vrent3_blv(int level, int nbface, int nblf, int niblis, int nblnb, const int* iblfiblf, const int* iblfiblnb,
               const int* iblstat, int* jbfis, const int* iblisibf, const int* idefbn, const int* mprojbn,
               const int* iblnbinb, const int* iniblf, const int* inbiblnb, const int* inibf0, double* bfvbl,
               double* bfv, double* bvbl, const double* xbl);
// Runs after vrent3_blv and before vrent3_blvm in a growth step, and changes the directions in
// bvbl in place, so it needs those vrent3_blv has just left there.
void vrent3_blvmd(int level, int nbface, int nblf, int niblis, int nblnb, int nslbl, const int* iblfiblf,
                  const int* iblfiblnb, const int* iblstat, int* jbfis, int* jbnis, const int* iblisibf,
                  const int* idefbn, const int* mprojbn, const int* iblnbinb, const int* iniblf, const int* inbiblnb,
                  const int* inibf0, const int* isliblnb, double* bvbl, const double* xbl);
// Last of the three direction routines of a step: what it leaves in bvbl is what vrent3_bladd
// moves the nodes along.
void vrent3_blvm(double cblsmaxs, double cblsmaxsd, double cblsmthd, int level, int nbface, int nblf, int niblis,
                 int nblnb, int nblsmth, const int* iblstat, int* jbfis, const int* iblisibf, const int* idefbn,
                 const int* mprojbn, const int* iblnbinb, const int* iniblf, const int* inbiblnb, const int* inibf0,
                 const int* iblsd, double* bvbl, double* bvbl_wk, double* bvbl_prev, const double* df0bl,
                 const double* dbl, const double* xbl);
void vrent3_blvprojis(int level, int nbface, int nblnb, const int* iblstat, int* jbfis, const int* iblisibf,
                      const int* idefbn, const int* mprojbn, const int* iblnbinb, const int* inbiblnb,
                      const int* inibf0, double* v, const double* xbl);

// ---- processing order and periodic partners -----------------------------------------------------
void vrent3_blorder(int nblf, int nblnb, int* iblord, const int* iniblf, int* iblmap2, const double* bvbl,
                    const double* xbl, double* work);
int vrent3_blorder_ps(int nbface, int nblnb, int nnodeb, int nps, const int* iblnbinb, int* iblord,
                      const int* ps_ids, const int* ibcibf, const int* idibf, const int* ibfibf, const int* inbiblnb,
                      const int* inibf, const int* ps_nodes, int* iblmap2);
// Takes the same periodic surface tables as vrent3_blorder_ps and hands its result back in jnbinb,
// the one array here it may write.
int vrent3_jnbinb_ps(int nbface, int nnodeb, int nps, const int* ps_ids, const int* ibcibf, const int* idibf,
                     const int* ibfibf, const int* inibf, const int* ps_nodes, int* jnbinb);

// ---- one growth step ----------------------------------------------------------------------------
int vrent3_grow_bl(int p_order);
// Advances the layer by one linear step, from level ibl to ibl + 1, and builds the BL state itself
// on the first call. A return of 0 does not promise growth: it also comes back when the level
// table is used up or no candidate was left.
int vrent3_grow_bl_i();
// Proposes a new position for each node whose status equals level. Afterwards the status is
// -(level + 1) for a candidate and -level for a node that could not be placed on its surface;
// count holds the candidates. xbl_new must have room for nblnb + 1 points, because slot 0 is
// copied too.
int vrent3_bladd(int level, int mmsg, int nblnb, int* count, int* iblstat, const int* idefbn, const int* mprojbn,
                 const int* inbiblnb, const double* bvbl, const double* dstep, const double* cdsbl, const double* xbl,
                 double* xbl_new);
// Writes the proposed boundary positions into xb of mesh 1 and leaves its x unchanged. Call it
// after a growth step, since it takes them from the results of that step.
void vrent3_xb_new(int p_order);
// Reads the positions the caller reached from x of the mesh for the given order, mesh 1 or mesh 2,
// so they must be stored there first. Nodes that moved too little end their column.
void vrent3_reset_bl(int p_order);
// Sub-step 1 records the positions halfway through a quadratic step; any other value puts back the
// nodes that did not take part. Needs the BL state and mesh 1, and reports error 2705 without
// them.
int vrent3_xb_p2(int sub_step);
// Lends the array without giving it away: the pointer is good until vrent3_set_xb_p2 installs
// another array or vrent3_free_xb_p2 runs. Null means that no quadratic step has stored positions.
double* vrent3_get_xb_p2(double** array);
// Takes over the caller's array, which is later released with ug_free and so must come from the
// matching allocator. The caller's pointer keeps its value but no longer owns the memory.
void vrent3_set_xb_p2(double** array);
// Releases the boundary positions of the first quadratic sub-step (clean-up).
void vrent3_free_xb_p2();

// ---- checks of a new layer ----------------------------------------------------------------------
void vrent3_blchkis(double cdfnbl, int level, int mmsg, int nbface0, int* count, int niblis, int nblnb,
                    const int* ibfibf, const int* ibfiblf, int* ibfiblnb, const int* iblfiblnb, int* iblstat,
                    const int* iblisibf, const int* idefbn, const int* iblnbinb, const int* inbiblnb,
                    const int* inibf0, const int* mprojbn, int* ibfwk, const double* bvbl, const double* df0bl,
                    const double* dfb, const double* dsbl, const double* cdsbl, const double* xbn0, const double* xbl,
                    double* xbl_new);
// Second of the four layer checks, after vrent3_blchkis. Like the others it is called only while
// count is above 0, and it receives the count and the statuses as the check before it left them.
void vrent3_blchkbf(double cblnrchkbf, double cdffblm1, double cdffblm2, int level, int mmsg, int* count, int nblf,
                    int* iblstat, const int* iniblf, const double* df0bl, const double* dsbl, double* bfdbl,
                    const double* xbl, double* xbl_new);
// Runs third. vrent3_check_bsurf can switch off its mblqfchk argument through the parameter
// record, which each growth step reads afresh.
void vrent3_blchkq(double angblqfmax, double angblqfmax2, double angblqmax, double angblqmaxd, double angblqmaxd2,
                   double angblsd, double angrbfsd, double cblcncv, int level, int mblelc, int mblqfchk, int mmsg,
                   int* count, int nbldd, int nblf, int nblnb, int nblpnmin, const int* iblsl, const int* iblfiblf,
                   const int* iblfiblnb, int* iblstat, const int* iniblf, const int* iblord, const int* inbiblnb,
                   const int* iblmap2, const int* iblsd, double cblcncvmnr, double cblmnr, double cblsmax,
                   const double* delbl, const double* dfbl, const double* dstep, const double* ds0bl,
                   const double* dbl, const double* xbn0, const double* xbl, double* xbl_new);
// Runs last, so a candidate that passes here joins the new layer. The tolerance is the machine
// round-off raised to the power ctolm.
void vrent3_blchkv(double cblmnr, double cblsmax, double tolerance, int level, int mblchkv, int mmsg, int* count,
                   int nblf, int nblnb, const int* iblsl, const int* iblfiblf, const int* iblfiblnb, int* iblstat,
                   const int* iblord, const int* iniblf, const int* iblmap2, const double* delbl, const double* dfbl,
                   const double* dstep, const double* ds0bl, const double* dbl, const double* xbl, double* xbl_new);

// ---- consistency of quadratic layers ------------------------------------------------------------
void vrent3_p2_blchk(int step);
int vrent3_p2_blchkqv(double qmax, double vtol, int level, int nblf, int nblnb, const int* iblfiblf,
                      const int* iblfiblnb, int* iblstat, const int* iblord, const int* iniblf, const int* iblmap2,
                      const double* xbl, double* xbl_new);

// ---- termination and quad pairs -----------------------------------------------------------------
int vrent3_blendg(double cblend, double cblmnr, double cblmnrmin, double cblsmax, int level, int mblend, int mmsg,
                  int nblnb, int* iblstat, const double* delbl, const double* dfbl, const double* dsbl,
                  const double* dbl);
int vrent3_blend(int level, int mmsg, int nbldiff, int nblf, int nblnb, const int* iblsl, const int* iblfiblf,
                 const int* iblfiblnb, int* iblstat, const int* idefbn, const int* iniblf, const int* idmiblnb,
                 const int* inbiblnb, const int* nblid);
void vrent3_blfinal(int nblnb, const int* iblsl, int* iblstat);
void vrent3_iqibf(double angbd, double angqbfq, int mblelc, int mmsg, int nbface, const int* ibcibf,
                  const int* ibfibf, const int* iblstat, const int* iblnbinb, int* iqibf, const int* inibf,
                  const double* xbl);

// ---- layer commit -------------------------------------------------------------------------------
int vrent3_set_bl();
int vrent3_set_bl_coord();
