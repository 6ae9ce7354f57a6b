// The merge of the boundary layers with the outer tetrahedral mesh: the merge work record, the
// dimensioning of what the merge adds, the building of the layer elements and side faces, the merged
// numbering with the optional streamed write, the merge drivers of P order 1 and 2.
//
// BL numbering: BL nodes 1..nblnb are the feet of the columns, new nodes are numbered nblnb + 1
// onwards in the order the layers create them. A merge that fails returns its error number after its
// line; the records stay as they are and vrent3_cleanup releases them.
#pragma once

// a part of vrent3.hpp: included alone, it brings the rest of the header first
#include "gridlib/vrent3/vrent3.hpp"

// The merge work record (one per process, created by the merge driver).
struct VRENT3_BLM_Work_Struct {
  int nibfin = 0, nblise = 0;
  int* ibfiblise = nullptr;  // per side edge: the face bordering it, 0 for none
  int* iblise = nullptr;     // per side edge: its two BL nodes
  int* iblfinb = nullptr;
  int* iblnbinb = nullptr;
  int* jbfin = nullptr;
  int* ibfibf = nullptr;
  int* ibfin = nullptr;
  int* ibfiblf = nullptr;
  int* jbfwk = nullptr;
  int* iblfibf = nullptr;
  int* iblfiblf = nullptr;
  int* iniblf = nullptr;
  int* ieliblf = nullptr;
  int* iblfiblnb = nullptr;
  int* iblnbtop = nullptr;
  int* kblord = nullptr;    // shares its storage with inbnew
  int* inbnew = nullptr;
  int* iblnbbot = nullptr;  // shares its storage with inewbl
  int* inewbl = nullptr;
  int* ibcqf0 = nullptr;
  int* idqf0 = nullptr;
  int* iniqf0 = nullptr;
  int* idielc4 = nullptr;
  int* idielc5 = nullptr;
  int* idielc6 = nullptr;
  int* idielc8 = nullptr;
  int* inielc4 = nullptr;
  int* inielc5 = nullptr;
  int* inielc6 = nullptr;
  int* inielc8 = nullptr;
  int* iblfelc6 = nullptr;
  int ninbnew = 0;  // capacity of the kblord / inbnew storage
};

// What the dimensioning says the merge adds.
struct VRENT3_BLM_Dims {
  int ntet_new = 0, npyr_new = 0, nprism_new = 0, nhex_new = 0, ndup = 0, nquad_new = 0, ntria_new = 0;
};

int vrent3_malloc_blm_work_data(int mblelc, int nbface, int nblf, int nblnb_total, int nblnb, int nblf5, int nblf6,
                                int nblf8, int nblf4, int nnodeb, int nquad);
int vrent3_realloc_blm_work_data(int n);
VRENT3_BLM_Work_Struct* vrent3_get_blm_work_struct();
void vrent3_free_blm_work_data();
// Ends the named temporary data the merge reads and writes (the layers' coordinates included).
void vrent3_close_blm_data();

void vrent3_blmdim(int mblelc, int nbface, int* ntet_new, int* npyr_new, int* nprism_new, int* nhex_new, int nblise,
                   int* ndup, int* nquad_new, int* ntria_new, const int* ibcibf, const int* ibfibf,
                   const int* ibfiblise, int* iblstat, const int* iblise, const int* iblnbinb, const int* inibf,
                   int* iqibf);

// The layer elements and side faces in BL numbering (mesh record of order 1, merge work record, BL
// record); nbface and nquad of the mesh record are updated, nqhex returned.
int vrent3_blmerge1(int mblelc, int mw_merged, int m_set_new_id, int nbld, int volbase, const VRENT3_BLM_Dims& dims,
                    int nblf, int nblnb, int* nqhex, VRENT3_Mesh_Struct* m, VRENT3_BLM_Work_Struct* w,
                    const VRENT3_BL_Struct* bl);
// The merged numbering, coordinates and, with mw_merged 1, the streamed write of the merged mesh.
int vrent3_blmerge2(const char* Output_Grid_File_Name, int m_get_inbin, int mmsg, int mw_bl, int mw_merged,
                    const VRENT3_BLM_Dims& dims, int nblnb, int nqhex, VRENT3_Mesh_Struct* m,
                    VRENT3_BLM_Work_Struct* w, VRENT3_BL_Struct* bl);

int vrent3_merge_bl();
int vrent3_merge_bl_p2();
