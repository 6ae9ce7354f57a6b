// The advancing-front splitting toolkit: a splitter that grows subdomains of weighted equal work
// from seed points, the subdomain shape check with its contiguity repair, the clean-up of stray
// elements and the balancing of the subdomain work by element migration.
//
// Elements are simplices of `nnode` vertices (3 triangles, 4 tetrahedra), numbered from 1; the
// neighbour of face k (opposite vertex k) is the element across it, 0 (or below 1 where said) on
// the boundary. Domains are numbered from 1; domains 1 .. ndom0 (or 1 .. ndobl for the splitter)
// are blocks assigned beforehand: they keep their elements. The elements around point p are
// esup1(esup2(p) + 1 .. esup2(p + 1)), in increasing element number, esup2(1) = 0.
//
// Every routine that can fail returns 0 on success and kSplitFailed after its message lines (the
// " ==> stopped" lines of the toolkit): it never ends the process, and a failed call leaves the
// domain array as it found it. Arguments named `unused` are accepted and never read.
#pragma once
#include <cstdio>

#include "support/cols.hpp"

inline constexpr int kSplitFailed = 1;

// ---- log units ----------------------------------------------------------------------------------
// The splitter and the balancing write their log to an integer unit tied to a file by opensubdio_
// (record[0] is the unit; record[1] is not read). Opening prints " io = " and " name " lines on
// standard output and writes the file over from its start; a unit already open is closed first.
// A file that cannot be opened (or a table of open units that is full) returns kSplitFailed after
// its line on standard error. closesubdio_ closes the unit (an unknown unit is ignored).
int opensubdio_(const int* record, const char* name);
void closesubdio_(int unit);
// The file of an open unit, null when the unit is not open.
std::FILE* subdio_file(int unit);
// Kept for the callers of the toolkit's older entry: does nothing.
void am_splitmesh_();

// ---- splitter -----------------------------------------------------------------------------------
// Splits the free elements (domain 0 in ldomn) into the domains ndobl + 1 .. ndomn of equal work,
// domain d receiving a share proportional to cppdo(d), growing one domain at a time along an
// advancing front of points; up to five starting points with up to 20 tries each. ndomn is the
// count asked for on entry and on success; ndobl and nelbl return the highest pre-assigned domain
// and the number of pre-assigned elements. lpmark (npoin) and lfront (mlist entries; 2 npoin
// always suffice) are work arrays. With no free element it logs its three warning lines and
// returns 0 with nothing changed. Fails, with the domain array and ndomn as on entry, when the
// unit is not open, when a vertex number is outside 1 .. npoin, when ndomn does not exceed the
// pre-assigned domains, when the front list is too small, or when no starting point yields a
// valid split.
int spl_advfr_(int lunit, int ndimn, int nnode, int melem, int mpoin, int nelem, int npoin, int mlist, int npoi1,
               Cols<const int> intmat, Vec1<const int> esup1, Vec1<const int> esup2, Vec1<int> ldomn,
               Vec1<int> lpmark, Vec1<int> lfront, int unused1, int& ndomn, int& ndobl, int& nelbl,
               Vec1<const double> cppdo, Cols<const double> coord, Vec1<const double> welem, double unused2);

// ---- shape check, contiguity repair and clean-up --------------------------------------------
// The check: gives every empty domain one element (the lowest-numbered element of a domain that
// holds more than one), then counts per domain its elements (nedom), its faces on the boundary or
// against another domain (nbfac) and flags (lflag = 1) the free domains whose face/element ratio
// is well above the average for a domain of their size. Messages go to standard error. Fails when
// there is no free domain (ndomn <= ndom0), when an element's domain is outside 1 .. ndomn or a
// neighbour above nelem, or when an empty domain cannot be given an element. `npass`, when given, receives the number of
// counting passes made.
int spl_chksvrdo_(int nfael, int unused, int nelem, int ndomn, Cols<const int> neigh, Vec1<int> ldomn,
                  Vec1<int> nedom, Vec1<int> nbfac, Vec1<int> lflag, int ndom0, int* npass = nullptr);

// The repair: runs the check, then walks the free domains through face neighbours; a flagged
// domain is cut after the layer that takes it past half its size. The first domain whose largest
// piece holds 95 % or less of it gives its other pieces to the domains around them (up to 40
// sweeps; a piece that touches only fixed domains and the boundary keeps its domain) and the call
// returns with irepar = 1; call again for the next one. A domain from which nothing could be moved
// is left as it is and the walk goes on, so that repeated calls end with irepar = 0 (" all
// subdomains are contiguous"). lmark (nelem), lgrup (nelem), lgptr (ngptr = ndomn + 1) and lvisit
// (nelem) are work arrays, lfro1 and lfro2 fronts of mhele entries. nedom follows the moves.
// Fails on the check's failures and when a front or the table of 10002 pieces is too small.
int spl_avspltsd_(int nfael, int ndom0, int unused1, int unused2, int nelem, int ndomn, int ngptr,
                  Cols<const int> neigh, Vec1<int> ldomn, Vec1<int> nedom, Vec1<int> nbfac, Vec1<int> lflag,
                  Vec1<int> lmark, Vec1<int> lgrup, Vec1<int> lgptr, Vec1<int> lvisit, int mhele, Vec1<int> lfro1,
                  Vec1<int> lfro2, int& irepar);

// The clean-up: two sweeps over the elements moving an element that sticks out of its free domain
// into the domain around it (faces with a neighbour below 1 are on the boundary; an element that
// touches a fixed domain stays). nedom and wkdom, up to date on entry, are kept so; nmove returns
// the moves of the second sweep. Writes nothing.
void spl_cleansbd_(int nfael, int unused1, int nelem, int unused2, int ndom0, Cols<const int> neigh, Vec1<int> ldomn,
                   Vec1<const double> welem, Vec1<int> nedom, Vec1<double> wkdom, int& nmove);

// ---- work balancing by migration --------------------------------------------------------------
// Evens out the work of the free domains ndom0 + 1 .. ndomn by moving the elements around chosen
// interface points from heavy domains to light ones, with the clean-up after every second step; at
// most six passes. wkdom returns the work per domain (divided by cppdo for the free domains, the
// moves counted with the plain element work), nedom the elements per domain; with iswitch = 1
// every interface face counts 2 (triangles) or 4 (tetrahedra) element works for the lower-numbered
// domain. iconv is 1 when the work ended within tolerance, niter the migration steps made. lpmark
// (npoin), lkey, lcent, lorder, llist (nelem each) are work arrays; wspare (ndomn) is set to 0.
// The log goes to unit lunit. Fails, with the domain array as on entry, when the unit is not
// open, when there is no free domain, or when an element's domain is outside 1 .. ndomn, a vertex
// outside 1 .. npoin or a neighbour above nelem; fails
// after its " error, nfmin=" line when every element's key is positive (the moves made so far are
// kept, nedom and wkdom matching them).
int optisubd_(int lunit, int nnode, int unused1, int nelem, int unused2, int npoin, int unused3, int ndomn,
              Vec1<const int> esup1, Vec1<const int> esup2, Cols<const int> intmat, Cols<const int> neigh,
              Vec1<const double> welem, Vec1<int> ldomn, Vec1<int> nedom, int ndom0, int unused4, int& iconv,
              int& niter, Vec1<int> lpmark, Vec1<int> lkey, Vec1<int> lcent, Vec1<int> lorder, Vec1<int> llist,
              int iswitch, Vec1<double> wkdom, Vec1<const double> cppdo, Vec1<double> wspare);
