// The serial split of the domain split: the mesh's tetrahedra cut by the advancing-front splitter.
#pragma once

struct msh;

// Cuts the tetrahedra of m into n domains of equal work (the per-tetrahedron work in `vedge`,
// the same processor weight 10.0 for every domain) with the advancing-front splitter, its log in
// "subdom.log"; then prints "  end " and sets `coltet` of a tetrahedron of domain p to ids[p - 1].
// False, with `coltet` untouched, after the splitter's lines when no split could be made or the
// log could not be opened.
bool vardoa_splitserial(int n, const int* ids, msh& m);
