// The merged numbering: boundary nodes first, new nodes on the side faces next, the layers' inner
// nodes, then the outer mesh's inner nodes; coordinates from the layer record or its saved layers,
// and with mw_merged 1 the merged mesh streamed to the output grid file.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/vrent3/vrent3_merge_lines.hpp"

using vrent3l::attached;
using vrent3l::element_data;
using vrent3l::element_width;
using vrent3l::id_data;
using vrent3l::x_data;
using vrent3l::xbl_data;

// Renumbers the nodes of the layers and the outer mesh into one sequence, then carries faces,
// coordinates and elements over to it. Two maps drive the work: inewbl takes a BL node to its
// final number and inbnew takes an old boundary node to the number the outer mesh must now use.
// Both maps have to be complete before any connectivity is translated, so the numbering comes
// first, coordinates second and elements last. With mw_merged 0 the result stays in m. With 1, x
// and the w buffers serve as batch storage, and batches are written in the order of the final
// numbers.
int vrent3_blmerge2(const char* Output_Grid_File_Name, int m_get_inbin, int mmsg, int mw_bl, int mw_merged,
                    const VRENT3_BLM_Dims& dims, int nblnb, int nqhex, VRENT3_Mesh_Struct* m,
                    VRENT3_BLM_Work_Struct* w, VRENT3_BL_Struct* bl) {
  const char* name = Output_Grid_File_Name;
  const int nblnb_total = bl->nblnb_total;
  const int nnew = nblnb_total - nblnb;
  const int nnodeb = m->nnodeb, nnodeb0 = nnodeb - dims.ndup;
  const int nnode = m->nnode, nnode0 = nnode - nnew;
  const int nbface = m->nbface, nquad = m->nquad;
  int* inewbl = w->inewbl;
  int* inbnew = w->inbnew;
  int* top = w->iblnbtop;
  int* inibf = m->inibf;
  int* iniqf = m->iniqf;
  int* map = m_get_inbin ? m->inodemap : nullptr;
  double* x = m->x;
  const double* xbl_all = bl->xbl_all;
  double* xbl = bl->xbl;
  if (mw_bl == 0 && !xbl_all) return vrent3l::fail(2705, "mesh data structure is not allocated");

  // Numbering.
  for (int v = 1; v <= nnodeb0; ++v) inbnew[v] = v;
  // A foot node on the wall keeps its boundary number v for the layers, while the outer mesh now
  // begins at the top of the line above it. The top's final number is not known yet, so inbnew
  // holds the negative BL number of the top until inewbl is filled.
  auto foot = [&](int v) {
    const int b = w->iblnbinb[v];
    if (b <= 0) return;
    inewbl[b] = v;
    inbnew[v] = -top[b];
  };
  const int ninput = nbface - dims.ntria_new;
  for (int f = 1; f <= ninput; ++f)
    if (vrent3l::generating(m->ibcibf[f]))
      for (int k = 0; k < 3; ++k) foot(inibf[3 * f + k]);
  // The nqhex quads directly before the new ones carry layers as well. With nquad 50, nquad_new 20
  // and nqhex 5 these are quads 26 to 30.
  for (int q = nquad - dims.nquad_new - nqhex + 1; q <= nquad - dims.nquad_new; ++q)
    for (int k = 0; k < 4; ++k) foot(iniqf[4 * q + k]);
  for (int f = 1; f <= ninput; ++f)
    if (attached(m->ibcibf[f]))
      for (int k = 0; k < 3; ++k) {
        // Input faces attached to the layers shrink to the part beyond them, so their foot nodes
        // must move to the line tops. The minus sign marks such an entry for the translation
        // further down and keeps untouched entries out of it.
        int& v = inibf[3 * f + k];
        if (v > 0 && v <= nnodeb0 && inbnew[v] < 0) v = -v;
      }
  if (nnew > 0) {
    // Here inewbl is only a flag for the new nodes: 1 for inner, turned to 0 when a new attached
    // tria or quad uses the node. The new faces still hold BL numbers at this point, which is why
    // they can index inewbl directly.
    for (int b = nblnb + 1; b <= nblnb_total; ++b) inewbl[b] = 1;
    for (int f = ninput + 1; f <= nbface; ++f)
      if (attached(m->ibcibf[f]))
        for (int k = 0; k < 3; ++k)
          if (inibf[3 * f + k] > nblnb) inewbl[inibf[3 * f + k]] = 0;
    for (int q = nquad - dims.nquad_new + 1; q <= nquad; ++q)
      if (attached(m->ibcibf[nbface + q]))
        for (int k = 0; k < 4; ++k)
          if (iniqf[4 * q + k] > nblnb) inewbl[iniqf[4 * q + k]] = 0;
    // Side nodes continue after the old boundary nodes and inner ones after the enlarged boundary.
    // With nnodeb0 100, ndup 10 and nnew 50, side nodes get 101 to 110 and inner nodes 111 to 150,
    // both in ascending BL order.
    int inner = nnodeb, side = nnodeb0;
    for (int b = nblnb + 1; b <= nblnb_total; ++b) inewbl[b] = inewbl[b] ? ++inner : ++side;
    // The side nodes must fill the gap up to nnodeb exactly, otherwise their numbers would overlap
    // the inner ones or leave a hole.
    if (side != nnodeb) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "number of new BL nodes on side faces (%i) differs from the count of the dimensioning (%i)",
                    side - nnodeb0, dims.ndup);
      return vrent3l::fail(2711, text);
    }
  }
  for (int v = 1; v <= nnodeb0; ++v)
    if (inbnew[v] < 0) inbnew[v] = inewbl[-inbnew[v]];
  for (int f = 1; f <= ninput; ++f)
    for (int k = 0; k < 3; ++k)
      if (inibf[3 * f + k] < 0) inibf[3 * f + k] = inbnew[-inibf[3 * f + k]];
  for (int f = ninput + 1; f <= nbface; ++f)
    for (int k = 0; k < 3; ++k) inibf[3 * f + k] = inewbl[inibf[3 * f + k]];
  for (int q = nquad - dims.nquad_new + 1; q <= nquad; ++q)
    for (int k = 0; k < 4; ++k) iniqf[4 * q + k] = inewbl[iniqf[4 * q + k]];

  // Coordinates.
  auto write = [&](int task, int nn, int nt, int np, int npr, int nh, int* tet, int* pyr, int* pri, int* hex,
                   int* ids, double* xs) {
    return ug3_write_grid_file(name, mmsg, task, dims.ntet_new, nn, nquad, nbface, nh, np, npr, nt, m->idibf, iniqf,
                               inibf, hex, ids, pyr, pri, tet, xs);
  };
  if (nnode0 > nnodeb0) {
    if (mw_merged == 0) {
      // The outer inner nodes move up by nnew to open the gap for side and layer nodes. With the
      // numbers above and nnode0 300, nodes 101 to 300 go to 151 to 350. The ranges can overlap,
      // hence memmove, and it must happen before new coordinates are stored in the gap.
      if (nnew > 0)
        std::memmove(x + 3 * (std::size_t(nnodeb0) + 1 + nnew), x + 3 * (std::size_t(nnodeb0) + 1),
                     sizeof(double) * 3 * std::size_t(nnode0 - nnodeb0));
    } else {
      // In streaming mode x is soon overwritten by side nodes and layer batches, so the outer
      // inner coordinates are put aside here and read back once the layers are written.
      if (int err = ug_save_double_data(x_data, 3, nnode0 - nnodeb0, nnode0 - nnodeb0, x + 3 * (nnodeb0 + 1)))
        return err;
      if (int err = ug_save_double_data(x_data, 3, 0, 0, x)) return err;
    }
  }
  if (mw_bl == 1) {
    ug_close_dataf(xbl_data);
    if (int err = vrent3l::merge_next_block(xbl, nblnb); err > 0) return err;
  }
  const double* source = mw_bl == 1 ? xbl : xbl_all;
  // The wall nodes come from the first saved block or from the start of the full record. They are
  // their own origin in the node map.
  for (int b = 1; b <= nblnb; ++b) {
    std::memcpy(x + 3 * inewbl[b], source + 3 * b, 3 * sizeof(double));
    if (map) map[inewbl[b]] = inewbl[b];
  }
  // The layers are walked twice. This pass picks up only side nodes, because the boundary
  // coordinates must be complete before they go out as one batch ahead of the inner nodes.
  int err = vrent3l::merge_layers(bl, nblnb, nnew, mw_bl, inewbl, top,
      [&](int fin, int n, const double* p) {
        if (fin > nnodeb) return;
        std::memcpy(x + 3 * fin, p, 3 * sizeof(double));
        if (map) map[fin] = bl->inbiblnb[n];
      },
      [] { return 0; });
  if (err) return err;
  if (mw_merged == 1) {
    if ((err = write(-1, nnode, m->ntet, m->npyr, m->nprism, m->nhex, nullptr, nullptr, nullptr, nullptr, m->idiel,
                     nullptr)))
      return err;
    if ((err = write(-2, nnodeb, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, x))) return err;
  }
  // Counts the inner nodes packed into x from position 1 in streaming mode. Reusing that space is
  // possible because the boundary coordinates have been written already.
  int packed = 0;
  err = vrent3l::merge_layers(bl, nblnb, nnew, mw_bl, inewbl, top,
      [&](int fin, int n, const double* p) {
        if (fin <= nnodeb) return;
        if (map) map[fin] = bl->inbiblnb[n];
        if (mw_merged == 0) {
          std::memcpy(x + 3 * fin, p, 3 * sizeof(double));
        } else {
          ++packed;
          std::memcpy(x + 3 * packed, p, 3 * sizeof(double));
        }
      },
      [&] {
        // Called by the layer walk between batches: writes what has been packed and starts again
        // at position 1. The file gets coordinates without node numbers, so they must arrive in
        // ascending order of the final number.
        if (mw_merged == 0 || packed == 0) return 0;
        const int e = write(-2, packed, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, x);
        packed = 0;
        return e;
      });
  if (err) return err;
  if (mw_bl == 1) ug_close_dataf(xbl_data);
  if (mw_merged == 1) {
    if (nnode0 > nnodeb0) {
      int k = 0;
      // The first call has no target and yields only the count, which is compared with the
      // expected number before the values are read into x.
      if ((err = ug_get_double_data(x_data, 3, &k, nullptr))) return err;
      if (k != nnode0 - nnodeb0) return vrent3l::fail(400, "error reading data from tmp file");
      if ((err = ug_get_double_data(x_data, 3, &k, x + 3))) return err;
      ug_close_data(x_data);
      if ((err = write(-2, k, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, x))) return err;
    }
    if ((err = write(-3, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, x))) return err;
  }

  // Elements, kind by kind, layer elements first.
  char type[UG_PATH_SIZE] = "";
  // 0 writes no element IDs, 1 writes them after all elements, and 2 passes them along with each
  // batch of elements.
  int id_mode = 0;
  if (mw_merged == 1) {
    ug_file_type(name, type);
    const bool any_ids = w->idielc4 != nullptr;  // the layers keep IDs: every element gets one
    if (any_ids && std::strcmp(type, ".ugrid") == 0) id_mode = 1;
    if (any_ids && (std::strcmp(type, ".mesh") == 0 || std::strcmp(type, ".meshb") == 0)) id_mode = 2;
  }
  const int nnew_kind[4] = {dims.ntet_new, dims.npyr_new, dims.nprism_new, dims.nhex_new};
  const int ntotal[4] = {m->ntet, m->npyr, m->nprism, m->nhex};
  int* conn[4] = {m->iniel, m->inipyr, m->iniprism, m->inihex};
  int* buffer[4] = {w->inielc4, w->inielc5, w->inielc6, w->inielc8};
  int* id_buffer[4] = {w->idielc4, w->idielc5, w->idielc6, w->idielc8};
  const int shift = nnew;
  // Translates a node number of the outer mesh. With nnew 50 an inner node 101 becomes 151, while
  // a foot node becomes the final number of its line top.
  auto outer = [&](int v) { return v <= nnodeb0 ? inbnew[v] : v + shift; };
  auto write_kind = [&](int kind, int n, int* rows, int* ids) {
    int* r[4] = {nullptr, nullptr, nullptr, nullptr};
    int c[4] = {0, 0, 0, 0};
    r[kind] = rows;
    c[kind] = n;
    // Kinds 0 to 3 map to tasks -4 to -7, and only the count and rows of the chosen kind are
    // filled in.
    return write(-4 - kind, 0, c[0], c[1], c[2], c[3], r[0], r[1], r[2], r[3], id_mode == 2 ? ids : nullptr, x);
  };
  std::size_t id_outer = 0;  // outer IDs of mw_merged 1: kind after kind from position 1
  for (int kind = 0; kind < 4; ++kind) {
    const int wd = element_width[kind];
    const int nout = ntotal[kind] - nnew_kind[kind];
    if (mw_merged == 0) {
      int* a = conn[kind];
      // With mw_merged 0 the layer elements occupy the first rows of conn and hold BL numbers, the
      // outer ones follow with outer numbers. Each part therefore needs its own map. Rows start at
      // 1, so for width 4 and 10 new elements the layer part is entries 4 to 43.
      for (std::size_t i = std::size_t(wd); i < std::size_t(wd) * (std::size_t(nnew_kind[kind]) + 1); ++i)
        a[i] = inewbl[a[i]];
      for (std::size_t i = std::size_t(wd) * (std::size_t(nnew_kind[kind]) + 1);
           i < std::size_t(wd) * (std::size_t(ntotal[kind]) + 1); ++i)
        a[i] = outer(a[i]);
      continue;
    }
    if (nnew_kind[kind] > 0) {
      // Layer elements are read back batch by batch; a negative code ends the data and a positive
      // one is an error. The count is checked before the rows are read, against three tets or one
      // other element per BL face.
      for (;;) {
        int k = 0;
        if ((err = ug_get_int_data(element_data[kind], wd, &k, nullptr)) > 0) return err;
        if (err < 0) break;
        if (k > (kind == 0 ? 3 : 1) * std::max(bl->nblf, 1))
          return vrent3l::fail(401, "error reading data from tmp file");
        if ((err = ug_get_int_data(element_data[kind], wd, &k, buffer[kind] + wd))) return err;
        if (id_mode == 2 && id_buffer[kind]) {
          int j = k;
          // Running out of IDs while elements remain is an error, so the negative end code is
          // turned into 401.
          if ((err = ug_get_int_data(id_data[kind], 1, &j, id_buffer[kind] + 1))) return err > 0 ? err : 401;
        }
        for (std::size_t i = std::size_t(wd); i < std::size_t(wd) * (std::size_t(k) + 1); ++i)
          buffer[kind][i] = inewbl[buffer[kind][i]];
        if ((err = write_kind(kind, k, buffer[kind], id_buffer[kind]))) return err;
      }
    }
    // In streaming mode conn holds only the outer elements, from row 1 on.
    int* a = conn[kind];
    for (std::size_t i = std::size_t(wd); i < std::size_t(wd) * (std::size_t(nout) + 1); ++i) a[i] = outer(a[i]);
    if (nout > 0 && (err = write_kind(kind, nout, a, m->idiel ? m->idiel + id_outer : nullptr))) return err;
    id_outer += std::size_t(nout);
  }
  if (mw_merged == 0) return 0;

  if (mw_bl == 1) ug_close_data(xbl_data);
  for (const char* data : element_data) ug_close_data(data);
  if ((err = write(-8, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, x))) return err;
  if (id_mode == 1) {
    // The IDs follow the elements in a second run that must repeat their order: kind by kind,
    // layers before outer mesh. The tet count slot carries the number of IDs whatever the kind is.
    id_outer = 0;
    for (int kind = 0; kind < 4; ++kind) {
      const int nout = ntotal[kind] - nnew_kind[kind];
      if (nnew_kind[kind] > 0 && id_buffer[kind]) {
        ug_close_dataf(id_data[kind]);
        for (;;) {
          int k = 0;
          if ((err = ug_get_int_data(id_data[kind], 1, &k, nullptr)) > 0) return err;
          if (err < 0) break;
          if (k > (kind == 0 ? 3 : 1) * std::max(bl->nblf, 1))
            return vrent3l::fail(401, "error reading data from tmp file");
          if ((err = ug_get_int_data(id_data[kind], 1, &k, id_buffer[kind] + 1))) return err;
          if ((err = write(-9, 0, k, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, id_buffer[kind], x))) return err;
        }
      }
      if (nout > 0 && m->idiel) {
        if ((err = write(-9, 0, nout, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, m->idiel + id_outer, x)))
          return err;
      } else if (nout > 0) {
        // an outer mesh without IDs: 0 for each of its elements, so that every element has one
        const int chunk = 3 * std::max(bl->nblf, 1);
        // The layer ID buffer can be cleared here since its batches for this kind are already
        // written. With nblf 100 the chunk is 300, so 700 outer elements take batches of 300, 300
        // and 100.
        std::fill(w->idielc4, w->idielc4 + chunk + 1, 0);
        for (int done = 0; done < nout; done += chunk)
          if ((err = write(-9, 0, std::min(chunk, nout - done), 0, 0, 0, nullptr, nullptr, nullptr, nullptr,
                           w->idielc4, x)))
            return err;
      }
      id_outer += std::size_t(nout);
    }
  } else if ((err = write(-9, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, x))) {
    return err;
  }
  if ((err = write(-10, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, x))) return err;
  for (const char* data : id_data) ug_close_data(data);
  return 0;
}
