// The older insertion of multi-normal layer points: small 64-bucket tables of edges and triangles,
// services over lists of tetrahedra, the layer interface inside a set of tetrahedra, the insertion
// cavity of a point with several normals, and the interface faces around such a point with the
// initial cavity of each of its normals. No run calls them; a layer driver takes them as library
// routines that report their failures (ierr) instead of ending the run, but for the broken data
// base and full fixed lists that they end with code 13 after their lines.
#pragma once
#include <cstdint>

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

struct msh;
struct BlTables;

// ---------------------------------------------------------------------------------------------
// 64-bucket keyed tables
//
// Five caller-owned items: the occupancy word (bit b set when bucket b holds a record), the 64
// bucket heads (0..63, meaningful where the bit is set), the capacity mhash, the record count and
// the pool of mhash records of five integers (edges: key 1, key 2, information, insertion count,
// next; triangles: key 1, key 2, key 3, information, next). The bucket is the low six bits of the
// key sum; chains are newest first; keys compare in order (callers sort them). Emptying a table is
// occ = 0, nrec = 0. A full pool prints its message with mhash and "  INCREASE MHASH ", returns 0
// and leaves the count raised.

inline constexpr int kHsh64Buckets = 64;
inline constexpr int kHsh64Word = 5;   // integers per record
inline constexpr int kHsh64Mhash = 512;  // records of the tables of the cavity code

// Searches (k1, k2) first: found, its insertion count goes up; else a new record. irec: its
// number, 0 when full.
void addhsh64_(std::uint64_t& occ, int* head, int mhash, int& nrec, Cols<int> rec, int k1, int k2, int info,
               int& irec);
// Appends (k1, k2) without searching.
void addhsh64nchk_(std::uint64_t& occ, int* head, int mhash, int& nrec, Cols<int> rec, int k1, int k2, int info,
                   int& irec);
// The number of the newest record of (k1, k2), 0 when absent.
void inhsh64_(const std::uint64_t& occ, const int* head, int mhash, int nrec, Cols<const int> rec, int k1, int k2,
              int& irec);
// Append the triple (k1, k2, k3) without searching (they differ only in their full message).
void addhshifo64_(std::uint64_t& occ, int* head, int mhash, int& nrec, Cols<int> rec, int k1, int k2, int k3,
                  int info, int& irec);
void addhifo64nchk_(std::uint64_t& occ, int* head, int mhash, int& nrec, Cols<int> rec, int k1, int k2, int k3,
                    int info, int& irec);
// The information word of the newest record of (k1, k2, k3), 0 when absent.
void inhshifo64_(const std::uint64_t& occ, const int* head, int mhash, int nrec, Cols<const int> rec, int k1,
                 int k2, int k3, int& info);
// Sorts the three values ascending in place.
void sortifo3_(int& a, int& b, int& c);

// A table of kHsh64Mhash records in one record (the cavity code's local tables).
struct Hsh64Tab {
  std::uint64_t occ = 0;
  int head[kHsh64Buckets] = {};
  int nrec = 0;
  int pool[kHsh64Word * kHsh64Mhash] = {};
  static constexpr int mhash = kHsh64Mhash;
  Cols<int> rec() { return {pool, kHsh64Word}; }
  Cols<const int> rec() const { return {pool, kHsh64Word}; }
  void clear() { occ = 0, nrec = 0; }
};

// ---------------------------------------------------------------------------------------------
// Lists of tetrahedra

inline constexpr int kBalTetBall = 2056;  // ball of addbaltet_
inline constexpr int kConnStack = 1024;   // walk stack of chkconn_

// Appends the ball of ip (from germ) to list(1..n) without the tetrahedra it holds: ierr 0; 1 when
// the capacity `cap` is passed (the list full); the ball walk's code after its two lines.
void addbaltet_(int ip, int germ, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
                Vec1<int> tstamp, int cap, int& n, Vec1<int> list, int& ierr);
// Whether list(1..n) (positive tetrahedra) is face-connected: 0, 10 not connected, 1 a full stack.
void chkconn_(Cols<const int> esuel, StampCounter& counter, Vec1<int> tstamp, int n, Vec1<const int> list,
              int& ires);
// The first live listed tetrahedron holding the triangle (a, b, c) with its local face (the
// vertex not stamped), 0 with its warning lines when none.
int findfaceinel_(Cols<const int> intmat, int n, Vec1<const int> list, int a, int b, int c, StampCounter& counter,
                  Vec1<int> pstamp, int& iface);
// The first live listed tetrahedron holding the edge (a, b) with its local edge: (1,2) 1, (2,3) 2,
// (1,3) 3, (1,4) 4, (2,4) 5, (3,4) 6; 0 and edge 0 with its warning lines when none.
int findedgeinel_(Cols<const int> intmat, int n, Vec1<const int> list, int a, int b, StampCounter& counter,
                  Vec1<int> pstamp, int& iedge);

// ---------------------------------------------------------------------------------------------
// The layer interface inside a set of tetrahedra
//
// An interface face: three vertices (the right-hand normal pointing into the uncoloured side),
// then the tetrahedron it was found through; its code minus its local face there. A wall triangle
// of an uncoloured tetrahedron is listed in kTetFace order, a face of a coloured tetrahedron toward
// an uncoloured one as kTetFace vertices 1, 3, 2.

// What the interface routines read: coltet (0 outside the layers), lfasu, the wall flags (per
// surface reference from 1), the germs, the point count (debug files).
struct LayerItfMesh {
  Cols<const double> coord{nullptr, 3};
  Cols<const int> intmat{nullptr, 4}, esuel{nullptr, 4}, bface{nullptr, 4};
  Vec1<const int> coltet, lfasu, wall, base;
  int npoin = 0, nface = 0;
};

// ierr of the extraction routines and of creablcavity_ when the interface holds more faces than
// mitfa (reported; the faces beyond are not stored and nothing is built from the truncated list).
inline constexpr int kItfFull = 20;

// Every interface face of the set (positive entries of set(1..nset)). ierr 0 or kItfFull.
void getblinter0_(const LayerItfMesh& m, int nset, Vec1<const int> set, int mitfa, int& nitface, Cols<int> itfa,
                  Vec1<int> itcod, int& ierr);
// The same with the wall triangles restricted to the base faces (sorted triples with a non-zero
// information word in basefa), and the edges of the faces in `edges` (information the tetrahedron
// of the first face, insertion count the number of faces) with the first and second face of each
// record in links (2 per record; a third face overwrites the second). With debug 1 the " edge "
// lines. ierr 0 or kItfFull.
void getblinter_(int debug, const LayerItfMesh& m, int nset, Vec1<const int> set, const Hsh64Tab& basefa, int mitfa,
                 int& nitface, Cols<int> itfa, Vec1<int> itcod, Hsh64Tab& edges, Cols<int> links, int& ierr);
// Whether the triangle (a, b, c) maps through the normals of its vertices (vnor, chains of lnor) onto
// the known edges and faces: 1 nothing contradicts, 0 a stamped image edge or face is unknown, 3 the
// three vertices map to one point. Its trace lines at every call; ierr from normalverlst_.
void isinterfa_(int ld, int nlnor, Cols<const int> lnor, int a, int b, int c, Vec1<const int> vnor, int stamp,
                Vec1<const int> pstamp, const Hsh64Tab& edges, const Hsh64Tab& faces, int& ierr, int& ires);
// The image lists of the two ends of an edge (capacity mp each, 0-based lists).
void getbasedg_(int ld, int nlnor, Cols<const int> lnor, int a, int b, Vec1<const int> vnor, int mp, int& n1, int* l1,
                int& n2, int* l2, int& ierr);
// The point of normal inor (word 3) when it is marked, else `def`; inor 0 reads nothing.
int noripnxt_(Vec1<const int> mark, Cols<const int> lnor, int inor, int def);
// The debugging fixture of one mesh: normals 70 and 10, then 2 and 1 merged (with the face pairs of
// the normal-to-face map of m around the merges), the ten entries 1, 2, 17, 450, 13, 9, 12, 513, 470,
// 459 of src(1..nsrc). A source shorter than 513 entries: its line, ierr 1, nothing done.
void debug_wedg_seq_(msh& m, int& n, int* list, int ld, int nlnor, Cols<int> lnor, Vec1<const int> prio, int nsrc,
                     Vec1<const int> src, int& ierr);

// ---------------------------------------------------------------------------------------------
// The cavity of a multi-normal point

// Fixed capacities of one cavity.
inline constexpr int kCavRegion = 1024;  // search region
inline constexpr int kCavMp = 500;       // normal lists
inline constexpr int kCavMpoil = 512;    // normals of one chain

// What creablcavity_ reads and writes. Inputs: the flags (debug, icolc 1 keeps coloured
// tetrahedra out), the mesh, the vertex normals vnor, the stamps and their counter, the corner
// normals (3 per boundary triangle), the normals (lnor of ld words, nlnor), the seed points and
// their normals (npoil, 0-based), the base faces and edges (nbfa faces, nbed pairs smaller first,
// 0-based). Outputs: the interface (mitfa, nitface, itfa, itcod), the cavity (mesul at most
// kCavRegion, nesup, lesup) and its boundary triangles (mfsup, nfsup, lfsup).
struct BlCavity {
  int debug = 0, icolc = 1;
  LayerItfMesh m;
  Vec1<const int> vnor;
  StampCounter* counter = nullptr;
  Vec1<int> tstamp, pstamp;
  Cols<const int> cornor{nullptr, 3};
  int ld = 6, nlnor = 0;
  Cols<const int> lnor{nullptr, 6};
  int npoil = 0;
  const int* lpoil = nullptr;
  const int* lnors = nullptr;
  int nbfa = 0;
  const int* lbfa = nullptr;
  int nbed = 0;
  const int* lbed = nullptr;
  int mitfa = 0, nitface = 0;
  Cols<int> itfa{nullptr, 4};
  Vec1<int> itcod;
  int mesul = kCavRegion, nesup = 0;
  Vec1<int> lesup;
  int mfsup = 0, nfsup = 0;
  Vec1<int> lfsup;
};

// The cavity of the seed points: their balls, kept where two stamped vertices span a base edge, the
// interface there, grown by the shells of the interface edges over base edges, every kept face seen
// with positive volume from the apex (the point of the first seed's normal), without the coloured
// tetrahedra with icolc 1. ierro: 0; 1 (no seed, no germ, a constrained single face); 10 (a face not
// seen); 100 (a normal chain too long); kItfFull; the shell's or remcoltet_'s code. A failed first
// ball, a cavity beyond mesul and boundary triangles beyond mfsup end the run (code 13).
void creablcavity_(BlCavity& c, int& ierro);

// The cavity of the chain headed by inor (base point ip, its point npoi1 printed only): its seed
// points from findnorpoin_, its base faces the surface ball of ip (from fbase(lpoib(ip)), at most
// mbfa), then creablcavity_. With debug 1 its trace lines and dumps. ierro: findnorpoin_'s,
// the surface ball's (its line), or creablcavity_'s.
void redublgerm_(BlCavity& c, int ip, int inor, int npoi1, Cols<const int> fsufa, Vec1<const int> lpoib,
                 Vec1<const int> fbase, Vec1<int> fstamp, int& ierro);

// ---------------------------------------------------------------------------------------------
// Interface faces around a multi-normal point and the cavity of each normal

// The interface faces around a point: itfa (4 per face: vertices, the tetrahedron or minus the
// wall triangle), itfv (4 per face: the faces across its edges (2,3), (1,3), (1,2), then its local
// face, 0 for a wall triangle), itfx (0), itfn (the normal that sees it best, 0 none), itnr (its
// unit normal, 3 per face) and itdot (the best scalar product).
struct BlItfFaces {
  int mitfa = 0, nitface = 0;
  Cols<int> itfa{nullptr, 4}, itfv{nullptr, 4};
  Vec1<int> itfx, itfn;
  Cols<double> itnr{nullptr, 3};
  Vec1<double> itdot;
};

// The faces around ip (ball from germ, capacity mball into ball/pos) that are wall triangles or lead
// to a tetrahedron of another colour below `limit`, linked through their edges, with their normals
// and the best of the point's nnor normals (lnors 0-based, vectors in blnor) strictly above 0.1.
// ierr 0 or kItfFull (its lines, nothing assigned). A failed ball walk ends the run (code 13).
void blinterface_(int limit, const LayerItfMesh& m, StampCounter& counter, Vec1<int> tstamp, int ip, int germ,
                  int nnor, const int* lnors, Cols<const double> blnor, int mball, int& nball, Vec1<int> ball,
                  Vec1<int> pos, BlItfFaces& f, int& ierr);
// The tetrahedra of normal inor: behind its faces, then the shells of the edges two of its faces
// share (germ in the ball of ip; a missing germ or shell skips the edge). flag 1 once the ball is
// built; a failed ball walk ends the run (code 13).
void blassignface_(const LayerItfMesh& m, StampCounter& counter, Vec1<int> tstamp, int ip, int inor,
                   const BlItfFaces& f, int mesul, int& nesup, Vec1<int> lesup, int& flag);
// The normal of a point from its nface boundary faces (lface 0-based): the most normal direction of
// the faces' outward normals (and, with isym, the symmetry planes of `sym`), its quality the
// smallest scalar product with the face normals (-1 when none). More than 512 faces: ifail 1 and
// nothing written.
// The symmetry planes handed to am_symplane_: the triangles' links and references, the imprint
// flags per reference, the layer tables, the point and its germ triangle.
struct BlSymPlanes {
  int nface = 0, nref = 0, p = 0, fb = 0;
  Cols<const int> fsufa{nullptr, 4};
  Vec1<const int> lfasu, iblref;
  BlTables* t = nullptr;
};
void revalnor0_(Cols<const double> coord, Cols<const int> bface, int nface, const int* lface, int isym,
                const BlSymPlanes* sym, double* nor, double& qual, int& ifail);
// The line "point " ip " base " germ (and "=" with its four vertices when positive).
void prtbase_(Cols<const int> intmat, int germ, int ip);

// The germs after a multi-normal insertion as updatebasemono_ does (same checks); with mode 0 then
// every new tetrahedron of at least three vertices of a listed face (nlist faces, 3 vertices per
// column of `faces`) holding that face gets `mark` in tmark.
void updatebasemulti_(int mark, int mode, int nelem0, int nelem, int nface0, int nface, int nlist,
                      Cols<const int> faces, Vec1<const int> lpoib, Vec1<int> base, Vec1<int> fbase,
                      Cols<const int> intmat, Vec1<int> tmark, Cols<const int> bface, Vec1<int> colfac,
                      StampCounter& counter, Vec1<int> pstamp);
