// Bookkeeping of the mesh's references: tetrahedron references turned into dense domain numbers
// (in the order in which they first appear) with a table back to the references, the per-domain,
// per-surface and per-line switches built from the option lists, the periodic and boundary-layer
// records of the surfaces and lines, and small queries on them.
//
// `RefOptions` carries the reference lists of the option record and `RefBook` the reference records of
// the mesh record, with views of the arrays the routines read (`coltet`, `lfasu`). The periodic and
// boundary-layer records live in the mesh record itself (`bsurf`, `bline`, `psrfi` ...), where the
// periodic-condition reader and the kernel's retrieval routines find them.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

// A list option such as "-adap-domn-ids 1,2-10": whether it was given, and its references.
struct IdList {
  bool given = false;
  std::vector<int> ids;
};

struct RefBook;
struct msh;

struct RefOptions {
  bool initialised = true;
  IdList adap_domn_ids, keep_domn_ids, discard_hessian_domn_ids, blend_domn_ids;  // "-adap-domn-ids" ...
  IdList adap_surf_ids, keep_surf_ids, adap_line_ids, keep_line_ids;
  IdList bl_sym_ids, bl_surf_ids;                                                   // "-bl-sym-ids", "-bl-surf-ids"
  IdList recover_surf_ids, geoapp_surf_ids;                                         // "-recover-surf-ids" ...
  bool recover_allsurf_ids = false, geoapp_allsurf_ids = false;
  std::string periodic_surf, periodic_line;  // "-periodic-surf", "-periodic-line(s)" file names
};

// Per-field metric options of a multi-field solution (-1 where not given; active 1 by default).
struct FieldOptions {
  std::vector<double> complexity, error, lp, hmax, hmin, rmax;
  std::vector<int> active;
};

struct RefBook {
  bool initialised = true;
  // Arrays of the mesh the routines read or rewrite.
  int nelem = 0, nface = 0;
  int* coltet = nullptr;       // one per tetrahedron
  const int* lfasu = nullptr;  // one per triangle
  int maxrefline = 0;          // largest line reference of the global edge table

  // Domain numbering.
  std::unordered_map<int, int> domain_of_ref;
  std::vector<int> distinct_refs;  // in order of first appearance
  int ndom = 0, mdom = 0;          // count and capacity of the domain table
  std::vector<int> domtab;         // 2 per domain: reference, flags (byte 0 Hessian reset, byte 1 blending)
  std::vector<int> tagvol;         // one per domain slot: 1 adapted, 0 kept

  // Surface and line switches (index s - 1 for reference s).
  int nsurf = 0, nline = 0;
  std::vector<int> tagsurf, blref, fxsurf, taglin;

  int nfields = 0;
  FieldOptions fields;
};

void zub_hashrefdomn(const RefOptions* opts, RefBook* book);
// Older form: also counts and lists the distinct triangle references, and numbers the domains
// without the option lists and tagvol.
void zub_hashref(RefBook* book);
int zub_updateadapsurf(const RefOptions* opts, RefBook* book, int nsurf, int nline);
// Frees and allocates again the periodic and boundary-layer records of the mesh record, sized by its
// numbers of surface and line references (`nsurf`, `nline`), zeroes them and the condition counts,
// marks the boundary-layer surfaces ("-bl-sym-ids" -1, then "-bl-surf-ids" 1 in entry 3 of
// `bsurf`) and reads the periodic-condition files named in the options into the record. An
// allocation failure ends the run with code 5. Returns 1, or 0 for a null mesh record.
int zub_updateperiodiccdt(const RefOptions* opts, msh* mesh);
void zub_tagsurfmetric_(const RefOptions* opts, int n, int* tag);
void zub_fields2metoptions_(const RefBook* book, const int* ifield, double& complexity, double& error,
                            double& lp, double& hmax, double& hmin, double& rmax, int& active);
void zub_getmapdomn_(const RefBook* book, const int* idom, int& ref, int& ierr);
void zub_resethessiandomn_(const RefBook* book, int n, int* flag);
void zub_blendingdomn_(const RefBook* book, int n, int* flag);
void zub_updatedomnsize_(RefBook* book, int nkeep);
void zub_updatedomn_(RefBook* book);
int zub_nbrsurf(const RefBook* book);
int zub_nbrline(const RefBook* book);
int zub_nbrdomn(const RefBook* book);
int cmp_idx_ref(int a, int b);
int zub_loadMesh();
int zub_loadSol();
int zub_loadMet();
