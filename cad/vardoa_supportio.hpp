// Writers of the curved surface meshes of the cubic geometric support: the cubic Lagrange mesh
// (TrianglesP3), the same with two marked points, and the quadratic mesh (TrianglesP2, EdgesP2).
// Each takes the support as the support builder leaves it: line edges (4 integers) with their two
// control points, triangles (4 integers) with their seven control points (two per side, then the
// centre), all vertex numbers of `coord` (m vertices). Every writer returns whether the file was
// written; a file that cannot be created or written through is named in its message.
#pragma once
#include <string_view>

#include "support/cols.hpp"

// The cubic Lagrange mesh: the m vertices with the control points moved to their Lagrange
// positions (a vertex no edge or triangle reaches keeps its position), then one TrianglesP3 line
// per triangle: its three vertices, its seven nodes and its reference. The edge references are not
// read.
bool gmfwrtmshp3_(std::string_view name, int ndimn, int m, int nedge, int ntri, Cols<const double> coord,
                  Cols<const int> edges, Cols<const int> enodes, Vec1<const int> erefs, Cols<const int> tris,
                  Cols<const int> tnodes, Vec1<const int> trirefs);
// The same, with the points a and b (3 doubles each) appended as vertices m + 1 and m + 2, joined
// by an edge of reference 1 and both corners, and the line edges as EdgesP3 lines.
bool gmfwrtmshp3loc_(std::string_view name, int ndimn, int m, int nedge, int ntri, Cols<const double> coord,
                     Cols<const int> edges, Cols<const int> enodes, Vec1<const int> erefs, Cols<const int> tris,
                     Cols<const int> tnodes, Vec1<const int> trirefs, const double* a, const double* b);
// The quadratic mesh: one node per edge at the middle of its curve, numbered from np1 + 1 (np1 at
// least the largest vertex number) and shared by a line edge and the triangles that hold it; the
// vertices are the m input vertices, unchanged, then the nodes. TrianglesP2: the three vertices, the
// nodes of the sides (1,2), (2,3), (3,1), the reference; EdgesP2: the two vertices, the node, the
// reference.
bool gmfwrtmshp3p2_(std::string_view name, int ndimn, int m, int np1, int nedge, int ntri, Cols<const double> coord,
                    Cols<const int> edges, Cols<const int> enodes, Vec1<const int> erefs, Cols<const int> tris,
                    Cols<const int> tnodes, Vec1<const int> trirefs);
