MeshVersionFormatted 2
Dimension 3
SolAtVertices
3
2 3 1
1 0 1 0 0 1  2.5
4 0.5 4 0 0 4  -1
9 0 9 1 0 9  1e300
End
