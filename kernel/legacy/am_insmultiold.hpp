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
