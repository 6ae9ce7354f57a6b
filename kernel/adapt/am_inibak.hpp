// Background volume set-up of the kernel: the background becomes a copy of the current mesh
// (vertices, boundary-point data, tetrahedra, boundary triangles with neighbours and references),
// with fresh triangle normals, vertex germs and the logarithm of every vertex metric.
#pragma once
#include "support/cols.hpp"

// The mesh as the set-up reads it.
struct InibakMesh {
  int ndimn = 3, nnode = 4, nbcoi = 6, nbcor = 5;
  int npoin = 0, nbpoi = 0, nelem = 0, nface = 0;
  Cols<const double> coord{nullptr, 3};
  Vec1<const int> lpoib{nullptr};
  Cols<int> bconi{nullptr, 6};  // entry 6 receives a background triangle of each boundary point
  Cols<const double> bconr{nullptr, 5};
  Cols<const double> met{nullptr, 6};
  Cols<const int> intmat{nullptr, 4}, esuel{nullptr, 4}, bface{nullptr, 4}, fsufa{nullptr, 4};
  Vec1<const int> lfasu{nullptr};
};

// The background volume the set-up fills (counts given by the caller).
struct InibakBack {
  int npobk = 0, nbpbk = 0, nelbk = 0, nfabk = 0;
  Cols<double> coobk{nullptr, 3};
  Vec1<int> lpibk{nullptr};
  Cols<int> bcibk{nullptr, 6};
  Cols<double> bcrbk{nullptr, 5};
  Cols<double> logmet{nullptr, 6};
  Vec1<int> gerbk{nullptr};
  Cols<int> intbk{nullptr, 4}, esubk{nullptr, 4}, bfabk{nullptr, 4}, fsubk{nullptr, 4};
  Vec1<int> lfabk{nullptr};
  Cols<double> rfabk{nullptr, 3};
  int* further = nullptr;
  Vec1<int> tmrbk{nullptr}, fmrbk{nullptr};
};

// Size sources on the background: applies them and sets the status (1 on entry, 0 once sources were
// applied). Without a hook there is no size source and the status stays 1.
using InibakSources = void (*)(void* msh, InibakBack& back, int& status);

// Counts that differ from the mesh's switch the background off (status 1, counts 0, gerbk cleared);
// a vertex metric with an eigenvalue that is not positive ends the run with code 11.
void am_inibak_(void* msh, InibakMesh& mesh, InibakBack& back, InibakSources sources, int& status);

// The same from the mesh record: its background-volume block becomes a copy of its current mesh,
// with the logarithms of its volume metric (usrmet1), and its background counts are set. A record
// holding size sources rebuilds their distance fields over the new background and applies every
// source to usrmet1 before the logarithms are taken.
struct msh;
void am_inibak_(msh& m, int& status);
