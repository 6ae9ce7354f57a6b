// Octrees over the background mesh, part two: the bucket octree of item boxes (boundary triangles,
// line edges; segments of a quadtree in 2-D). Each item enters, as its enlarged bounding box, every
// leaf its box meets; a leaf query returns the leaves that meet a query box and the caller measures
// the items they hold.
//
// Octant table `locfa`, `ldoct` integers per octant (25 in every caller: 22 items per block): entries
// 1..ldoct-3 the items of a leaf block or, entries 1..8 (1..4 in 2-D), the children of a split
// octant; ldoct-2 the position in the parent (0 for an overflow block); ldoct-1 the parent (for an
// overflow block: the block it continues); ldoct the state: n >= 0 a leaf holding n items, -1 split,
// -k (k >= 2) a full block continued in block k. `boxoc` the octant boxes, `boxfa` the item boxes
// (xmin, xmax, ymin, ymax[, zmin, zmax]) in the normalised space; the root is the unit cube.
//
// Octants are never split below depth 40 (see kMaxOctDepth): a leaf that small takes further items
// in overflow blocks. Every capacity is checked; nothing is written beyond `mocta` octants or beyond
// the length of a list. All tables belong to the caller; nothing keeps state between calls.
// Arguments named `unused` are not read. `iprint` = 1 prints capacity messages, any other value
// keeps them silent.
#pragma once

inline constexpr int kLdFaceOct = 25;

// Item boxes: per item, the bounds over its vertices (3 for a triangle in 3-D, 2 for an edge or a
// 2-D segment) widened on every side by eps times the largest extent.
void bounbxfa_(int ndimn, int ldfac, int ldbfa, int unused, int nitem, const int* items, const double* coord,
               double eps, double* boxfa);
void bounbxed_(int ndimn, int ldfac, int ldbfa, int unused, int nitem, const int* items, const double* coord,
               double eps, double* boxfa);

// Builds the octree of the items with a positive flag. A table too full before an item prints its
// lines and stops the run (exit code 13); an item that cannot be inserted is counted and warned
// about, and ierro is the result of the last insertion.
void ocfapr_(int ndimn, int ldbfa, int ldoct, int ldbox, int mocta, int unused1, int& nocta, int nface,
             int* locfa, const int* lflag, const double* boxfa, double* boxoc, const double* unused_shift,
             const double* unused_scale, int iprint, int& ierro);

// Inserts item iface into the octree (3-D and 2-D forms). ierro = 1 when it could not be inserted
// (search lists, gathering list or octant table full); the leaves it reached before keep it.
void ocfnw3av_(int unused1, int ldbfa, int ldoct, int ldbox, int mocta, int unused2, int& nocta, int nface,
               int iface, int* locfa, const double* boxfa, double* boxoc, int iprint, int& ierro);
void ocfnw2av_(int unused1, int ldbfa, int ldoct, int ldbox, int mocta, int unused2, int& nocta, int nface,
               int iface, int* locfa, const double* boxfa, double* boxoc, int iprint, int& ierro);

// Leaves (first blocks of chains, empty leaves included) meeting the query box [lo, hi], level by
// level from the root; lcloo has room for mcloo. ierro = 1 when a list is full (ncloo = the leaves
// listed so far).
void closoc30_(int unused1, int ldoct, int ldbox, int mcloo, int& ncloo, int unused2, int* lcloo,
               const int* locfa, const double* boxoc, const double* lo, const double* hi, int iprint, int& ierro);
void closoc20_(int unused1, int ldoct, int ldbox, int mcloo, int& ncloo, int unused2, int* lcloo,
               const int* locfa, const double* boxoc, const double* lo, const double* hi, int iprint, int& ierro);
// The same with the caller's two work lists of mochk entries each.
void closoc31_(int unused1, int ldoct, int ldbox, int mcloo, int mochk, int& ncloo, int unused2, int* lcloo,
               int* work1, int* work2, const int* locfa, const double* boxoc, const double* lo, const double* hi,
               int iprint, int& ierro);

// Items of the listed leaves, chain block by chain block (repeats stay); lclof has room for mclof.
// jerro = 1 when a block would come within 64 entries of the end (nclof = the items copied so far).
void transfaoc_(int ldoct, int mclof, int& nclof, int unused, int ncloo, int* lclof, const int* locfa,
                const int* lcloo, int& jerro);

// Keeps the listed items whose boxes meet [lo, hi] (2-D: x and y only).
void filfabbox_(int ndimn, int ldbfa, int unused, int& n, int* list, int* work, const double* boxfa,
                const double* lo, const double* hi);
// Removes repeated entries, keeping the first; lmark (one per item) is all 0 on entry and on return.
void filtddfa_(int unused1, int& n, int unused2, int* list, int* lmark);
// Removes the listed items that share a vertex with item iface (iface itself included).
void filfaneigfa_(int ldfac, int unused1, int unused2, int& n, int iface, const int* items, int* list, int* work);
