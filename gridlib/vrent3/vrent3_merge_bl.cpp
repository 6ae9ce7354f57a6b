// The merge of the boundary layers with the outer mesh into one mixed-element mesh.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/vrent3/vrent3_merge_lines.hpp"

namespace vrent3l {

namespace {

// A face's nodes turned so that its smallest node comes first, its turn kept.
struct Turned {
  int n[3];
  explicit Turned(const int* f) {
    const int k = f[0] < f[1] ? (f[0] < f[2] ? 0 : 2) : (f[1] < f[2] ? 1 : 2);
    for (int i = 0; i < 3; ++i) n[i] = f[(k + i) % 3];
  }
  bool operator<(const Turned& o) const {
    return n[0] != o.n[0] ? n[0] < o.n[0] : n[1] != o.n[1] ? n[1] < o.n[1] : n[2] < o.n[2];
  }
  bool operator==(const Turned& o) const { return n[0] == o.n[0] && n[1] == o.n[1] && n[2] == o.n[2]; }
};

// Whether the BL nodes and faces of the merge are those the layers were grown on: every column
// stands on the node it was grown from, and the elements of a layer are built over the faces of
// the merge, so a caller that re-triangulated the BL faces between the growth and the merge (or
// renumbered their nodes) would get columns joined across faces they were never grown over. 0,
// or 2714 naming the first node or face at fault. Nothing to compare without the growth's record.
int grown_faces_kept(const VRENT3_BL_Struct* bl, const VRENT3_BL_Work_Struct* g, int nblf, int nnodeb,
                     const VRENT3_BLM_Work_Struct* w) {
  if (!g || !g->iniblf || !bl->inbiblnb || bl->nblf <= 0) return 0;
  char text[200];
  for (int b = 1; b <= bl->nblnb; ++b)
    if (const int i = bl->inbiblnb[b]; i < 1 || i > nnodeb || w->iblnbinb[i] != b) {
      std::snprintf(text, sizeof text, "BL node %d grown from boundary node %d is not that node in the merged mesh", b,
                    bl->inbiblnb[b]);
      return fail(2714, text);
    }
  bool same = nblf == bl->nblf;
  int at = 0;  // a grown face the merge lacks
  if (same) {
    int err = 0;
    auto* grown = static_cast<Turned*>(ug_malloc(&err, sizeof(Turned) * std::size_t(nblf)));
    auto* merged = static_cast<Turned*>(ug_malloc(&err, sizeof(Turned) * std::size_t(nblf)));
    if (err > 0) {
      ug_free(grown);
      ug_free(merged);
      return no_memory(102720);
    }
    for (int f = 1; f <= nblf; ++f) {
      new (grown + (f - 1)) Turned(g->iniblf + 3 * f);
      new (merged + (f - 1)) Turned(w->iniblf + 3 * f);
    }
    std::sort(merged, merged + nblf);
    for (int f = 1; f <= nblf && same; ++f)
      if (!std::binary_search(merged, merged + nblf, grown[f - 1])) same = false, at = f;
    ug_free(grown);
    ug_free(merged);
  }
  if (same) return 0;
  if (at == 0) {
    std::snprintf(text, sizeof text, "the merged mesh holds %d BL faces where the layers were grown on %d", nblf,
                  bl->nblf);
  } else {
    const int* f = g->iniblf + 3 * at;
    std::snprintf(text, sizeof text,
                  "BL face %d (boundary nodes %d %d %d) the layers were grown on is not a face of the merged mesh", at,
                  bl->inbiblnb[f[0]], bl->inbiblnb[f[1]], bl->inbiblnb[f[2]]);
  }
  return fail(2714, text);
}

}  // namespace

// The maps, side edges and counts of a merge, shared by both P orders: reads the parameters,
// builds the work record and dimensions; the mesh record's nnodeb grows by ndup.
int merge_setup(VRENT3_Mesh_Struct* m, VRENT3_BL_Struct* bl, int mblelc, int mmsg, VRENT3_BLM_Dims* dims, int* nblnb,
                int* nblf) {
  if (mmsg == 1) vrent3_message(3, m->ntet, m->nnode);
  if (mmsg >= 2) {
    char text[120];
    std::snprintf(text, sizeof text, "BL Merge Grid      : Nodes, Elements   =%10i%10i", m->nnode, m->ntet);
    ug_message(text);
  }
  ug_free(m->dsb);
  ug_free(m->delb);
  m->dsb = m->delb = nullptr;
  int n = bl->nblf;
  if (n == 0) vrent3_iblnbiblf(m->nbface, &n, m->nnodeb, m->ibcibf, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
  if (int err = vrent3_malloc_blm_work_data(mblelc, m->nbface, n, bl->nblnb_total, bl->nblnb, n, n, n, n, m->nnodeb,
                                            m->nquad))
    return err;
  VRENT3_BLM_Work_Struct* w = vrent3_get_blm_work_struct();
  int nlist = 0;
  if (int err = ug3_ibfin(m->nbface, &w->nibfin, m->nnodeb, &nlist, m->inibf, &w->ibfin, w->jbfin)) return err;
  if (int err = ug3_ibfibf(0, mmsg, 1, 0, m->nbface, m->ibcibf, w->ibfin, m->inibf, nullptr, nullptr, w->jbfin,
                           w->jbfwk, w->iblfibf, w->ibfibf, nullptr, m->x))
    return err;
  int ngen = 0;
  vrent3_iblnbinb(m->nbface, nblnb, &ngen, m->nnodeb, m->ibcibf, w->iblnbinb, m->inibf);
  if (*nblnb != bl->nblnb) return fail(2713, "number of BL nodes differs from the column heights");
  vrent3_iblnbiblf(m->nbface, &n, m->nnodeb, m->ibcibf, w->ibfiblf, w->iblfiblnb, w->iblfinb, w->iblnbinb, w->iniblf,
                   m->inibf);
  *nblf = n;
  if (int err = grown_faces_kept(bl, state().blw, n, m->nnodeb, w)) return err;
  vrent3_iblfiblf(m->nbface, n, w->ibfiblf, w->ibfibf, w->iblfibf, w->iblfiblf);
  if (int err = vrent3_iblnbiblise(m->nbface, &w->nblise, m->ibcibf, w->ibfibf, &w->ibfiblise, &w->iblise,
                                   w->iblnbinb, m->inibf))
    return err;
  vrent3_iblfiblnb(n, w->iblfiblf, w->iblfiblnb, w->iniblf);
  // a pairing value without a partner among the face's neighbours is dropped: prisms there
  if (m->iqibf)
    for (int f = 1; f <= m->nbface; ++f) {
      if (!generating(m->ibcibf[f]) || m->iqibf[f] == 0) continue;
      bool found = false;
      for (int k = 0; k < 3 && !found; ++k) {
        const int g = w->ibfibf[3 * f + k];
        found = g > 0 && g != f && generating(m->ibcibf[g]) && std::abs(m->iqibf[g]) == std::abs(m->iqibf[f]);
      }
      if (!found) m->iqibf[f] = 0;
    }
  vrent3_blmdim(mblelc, m->nbface, &dims->ntet_new, &dims->npyr_new, &dims->nprism_new, &dims->nhex_new, w->nblise,
                &dims->ndup, &dims->nquad_new, &dims->ntria_new, m->ibcibf, w->ibfibf, w->ibfiblise, bl->iblstat,
                w->iblise, w->iblnbinb, m->inibf, m->iqibf);
  m->nnodeb += dims->ndup;
  return vrent3_realloc_blm_work_data(m->nnodeb);
}

// The closing report of a merge.
void merge_report(const VRENT3_Mesh_Struct* m, int mmsg) {
  if (mmsg == 1) {
    vrent3_message(31, m->ntet, m->nnode);
    vrent3_message(32, m->npyr, m->nnode);
    vrent3_message(33, m->nprism, m->nnode);
    vrent3_message(34, m->nhex, m->nnode);
    vrent3_message(900, 0, 0);
  }
  if (mmsg >= 2) {
    char text[120];
    std::snprintf(text, sizeof text, "BL Merge Grid      : Nodes, Tets       =%10i%10i", m->nnode, m->ntet);
    ug_message(text);
    std::snprintf(text, sizeof text, "BL Merge Grid      :        Pyramids   =          %10i", m->npyr);
    ug_message(text);
    std::snprintf(text, sizeof text, "BL Merge Grid      :        Prisms     =          %10i", m->nprism);
    ug_message(text);
    std::snprintf(text, sizeof text, "BL Merge Grid      :        Hexs       =          %10i", m->nhex);
    ug_message(text);
  }
  if (mmsg == 0) vrent3_message(0, m->ntet + m->npyr + m->nprism + m->nhex, m->nnode);
  vrent3_message(-998, 0, 0);
}

// The volume-ID base: the largest ID of the outer mesh when IDs are kept.
int merge_volbase(const VRENT3_Mesh_Struct* m) {
  const int ne = m->ntet + m->npyr + m->nprism + m->nhex;
  if (ipar("Set_Vol_ID_Flag") != 1 || !m->idiel || ne == 0) return 0;
  return ug_max_int(1, ne, m->idiel);
}

}  // namespace vrent3l

int vrent3_merge_bl() {
  using vrent3l::ipar;
  char name[UG_PATH_SIZE] = "";
  vrent3_get_char_param("Output_Grid_File_Name", name);
  const int m_get_inbin = ipar("m_get_inbin"), m_set_new_id = ipar("m_set_new_id"), mblelc = ipar("mblelc");
  const int mmsg = ipar("mmsg"), mw_bl = ipar("mw_bl"), mw_merged = ipar("mw_merged"), nbld = ipar("nbld");
  VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
  VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  if (!m || !bl) return vrent3l::fail(2705, "mesh data structure is not allocated");
  VRENT3_BLM_Dims dims;
  int nblnb = 0, nblf = 0;
  if (int err = vrent3l::merge_setup(m, bl, mblelc, mmsg, &dims, &nblnb, &nblf)) return err;
  VRENT3_BLM_Work_Struct* w = vrent3_get_blm_work_struct();
  const int mbface = std::max(m->mbface, m->nbface + dims.ntria_new);
  const int mquad = std::max(m->nquad + dims.nquad_new + (nblf + 1) / 2, mbface);
  int mtet = m->mtet, mpyr = m->mpyr, mprism = m->mprism, mhex = m->mhex;
  if (mw_merged == 0) {
    mtet = m->ntet + dims.ntet_new;
    mpyr = m->npyr + dims.npyr_new;
    mprism = m->nprism + dims.nprism_new;
    mhex = m->nhex + dims.nhex_new;
  }
  if (int err = vrent3_realloc_mesh_data(0, mbface, mquad, mtet, mpyr, mprism, mhex, 0, m->mnode, 1)) return err;
  const int volbase = vrent3l::merge_volbase(m);
  int nqhex = 0;
  if (int err = vrent3_blmerge1(mblelc, mw_merged, m_set_new_id, nbld, volbase, dims, nblf, nblnb, &nqhex, m, w, bl))
    return err;
  m->nnode += bl->nblnb_total - nblnb;
  m->ntet += dims.ntet_new;
  m->npyr += dims.npyr_new;
  m->nprism += dims.nprism_new;
  m->nhex += dims.nhex_new;
  const int mnode = mw_merged == 0 ? m->nnode : std::max(m->nnodeb, m->mnode);
  if (int err = vrent3_realloc_mesh_data(m_get_inbin, m->mbface, m->mquad, m->mtet, m->mpyr, m->mprism, m->mhex,
                                         m->nnode, mnode, 1))
    return err;
  if (m_get_inbin && m->inodemap) std::fill(m->inodemap, m->inodemap + m->nnode + 1, 0);
  if (int err = vrent3_blmerge2(name, m_get_inbin, mmsg, mw_bl, mw_merged, dims, nblnb, nqhex, m, w, bl)) return err;
  vrent3l::merge_report(m, mmsg);
  return 0;
}
