#include "parallel/dzp_mend.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>

#include "kernel/quality/am_metric.hpp"
#include "meshio/am_inout_impl.hpp"
#include "meshio/gmflib.hpp"
#include "parallel/dzp_zone.hpp"
#include "support/cols.hpp"
#include "support/tpool.hpp"

namespace {

// A piece's vertices, tetrahedra and metric; the line naming the file when it cannot be read.
bool read_piece(std::string_view base, int d, PieceBlocks& b, std::string& fault) {
  const std::string mesh = dzp_meshname(base, d), sol = dzp_solname(base, d);
  auto fail = [&](const std::string& name) {
    fault = "  ## ERROR: DZP_MENDREACH: PIECE FILE " + name + " NOT FOUND OR NOT READABLE \n";
    return false;
  };
  inout::GmfFile f;
  if (!f.open_read(mesh) || f.dim() != 3) return fail(mesh);
  const std::int64_t nv = GmfStatKwd(f.h(), GmfVertices), nt = GmfStatKwd(f.h(), GmfTetrahedra);
  if (nv < 0 || nt < 0 || nv > INT32_MAX || nt > INT32_MAX / 5) return fail(mesh);
  b.xyz.resize(3 * std::size_t(nv));
  b.ref.resize(std::size_t(nv));
  b.tets.resize(5 * std::size_t(nt));
  if (nv > 0 && GmfGetBlock(f.h(), GmfVertices, 1, nv, 0, nullptr, nullptr, GmfDoubleVec, 3, &b.xyz[0],
                            &b.xyz[3 * std::size_t(nv - 1)], GmfInt, &b.ref[0], &b.ref[std::size_t(nv - 1)]) != 1)
    return fail(mesh);
  if (nt > 0 && GmfGetBlock(f.h(), GmfTetrahedra, 1, nt, 0, nullptr, nullptr, GmfIntVec, 5, &b.tets[0],
                            &b.tets[5 * std::size_t(nt - 1)]) != 1)
    return fail(mesh);
  for (std::size_t t = 0; t < std::size_t(nt); ++t)
    for (int k = 0; k < 4; ++k)
      if (b.tets[5 * t + std::size_t(k)] < 1 || b.tets[5 * t + std::size_t(k)] > nv) return fail(mesh);
  if (nv == 0) return true;  // an empty pair, of a piece that kept nothing
  inout::GmfFile s;
  int nfld = 0, nval = 0, typ[GmfMaxTyp] = {};
  if (!s.open_read(sol) || GmfStatKwd(s.h(), GmfSolAtVertices, &nfld, &nval, typ) != nv || nfld != 1 ||
      typ[0] != GmfSymMat)
    return fail(sol);
  b.met.resize(6 * std::size_t(nv));
  if (nv > 0 && GmfGetBlock(s.h(), GmfSolAtVertices, 1, nv, 0, nullptr, nullptr, GmfDoubleVec, 6, &b.met[0],
                            &b.met[6 * std::size_t(nv - 1)]) != 1)
    return fail(sol);
  return true;
}

// The vertices of the tetrahedra of b worse than `limit` (the kernel's unscaled quality), each
// tetrahedron's four in turn.
void poor_vertices(const PieceBlocks& b, double limit, std::vector<int>& out) {
  // The file order differs from the kernel's by one exchange, so the same reordering converts back.
  std::vector<double> met(b.met.size());
  for (std::size_t v = 0; v < b.ref.size(); ++v) inout::kernel_to_file(&b.met[6 * v], &met[6 * v]);
  const Cols<const double> x(b.xyz.data(), 3), m(met.data(), 6);
  for (std::size_t t = 0; t < b.tets.size() / 5; ++t)
    if (dzp_tetquality(x, m, &b.tets[5 * t]) > limit) out.insert(out.end(), &b.tets[5 * t], &b.tets[5 * t] + 4);
}

// A piece reached, with what the walk needs of it: the tetrahedra round each vertex (those of v
// are esup1[esup2[v - 1] .. esup2[v] - 1]), its vertices by global id and the layer at which each
// vertex was reached (-1: not yet).
struct Walked {
  std::vector<int> esup1, esup2;
  std::unordered_map<int, int> local;
  std::vector<int> layer;
  void build(const PieceBlocks& b) {
    const std::size_t nv = b.ref.size(), nt = b.tets.size() / 5;
    esup2.assign(nv + 2, 0);
    for (std::size_t t = 0; t < nt; ++t)
      for (int k = 0; k < 4; ++k) ++esup2[std::size_t(b.tets[5 * t + std::size_t(k)])];
    for (std::size_t v = 1; v <= nv + 1; ++v) esup2[v] += esup2[v - 1];
    esup1.resize(4 * nt);
    std::vector<int> at(esup2.begin(), esup2.end() - 1);
    for (std::size_t t = 0; t < nt; ++t)
      for (int k = 0; k < 4; ++k) esup1[std::size_t(at[std::size_t(b.tets[5 * t + std::size_t(k)] - 1)]++)] = int(t) + 1;
    layer.assign(nv + 1, -1);
    for (std::size_t v = 0; v < nv; ++v)
      if (b.ref[v] != 0) local[b.ref[v]] = int(v) + 1;
  }
};

// The pieces read on the pool's threads: line i reads piece ids[i - 1], builds its walk and, with
// `poor`, lists the vertices of its tetrahedra worse than `limit`.
struct Reading {
  std::string_view base;
  double limit = 0;
  std::vector<int> ids;
  std::vector<PieceBlocks*> blocks;
  std::vector<Walked*> walks;
  std::vector<std::vector<int>*> poor;
  std::vector<std::string> faults;
};
void read_lines(int begin, int end, int, void* arg) {
  Reading& r = *static_cast<Reading*>(arg);
  for (int i = begin; i <= end; ++i) {
    const std::size_t j = std::size_t(i - 1);
    if (!read_piece(r.base, r.ids[j], *r.blocks[j], r.faults[j])) continue;
    r.walks[j]->build(*r.blocks[j]);
    if (r.poor[j] != nullptr) poor_vertices(*r.blocks[j], r.limit, *r.poor[j]);
  }
}

std::array<double, 3> position(const PieceBlocks& b, int v) {
  const double* x = &b.xyz[3 * std::size_t(v - 1)];
  return {x[0], x[1], x[2]};
}

}  // namespace

bool dzp_mendreach(std::string_view base, const std::vector<int>& pieces, const std::vector<int>& poor, double worst,
                   int layers, int threads, MendReach& out) {
  out = MendReach{};
  std::map<int, Walked> walked;
  std::map<int, std::vector<int>> poorAt;  // per piece of `poor`: the vertices of its poor tetrahedra
  {
    Reading r;
    r.base = base;
    r.limit = worst / kQualScale;
    std::vector<int> ds = pieces;
    ds.insert(ds.end(), poor.begin(), poor.end());
    std::sort(ds.begin(), ds.end());
    ds.erase(std::unique(ds.begin(), ds.end()), ds.end());
    for (const int d : ds) {
      r.ids.push_back(d);
      r.blocks.push_back(&out.pieces[d].blocks);
      r.walks.push_back(&walked[d]);
      r.poor.push_back(std::find(poor.begin(), poor.end(), d) != poor.end() ? &poorAt[d] : nullptr);
    }
    const int n = int(r.ids.size());
    r.faults.assign(std::size_t(n), std::string());
    if (n > 0 && !LaunchOnOwnPool(std::min(threads, n), n, read_lines, &r)) read_lines(1, n, 0, &r);
    for (const std::string& fault : r.faults)
      if (!fault.empty()) {
        std::fflush(stderr);
        std::printf("%s", fault.c_str());
        return false;
      }
  }
  std::unordered_map<int, std::vector<int>> holders;  // the pieces that hold each global id
  for (auto& [d, r] : out.pieces) {
    r.within.assign(r.blocks.tets.size() / 5, 0);
    for (const int g : r.blocks.ref)
      if (g != 0) holders[g].push_back(d);
  }
  // The vertices `from` (piece, vertex) reached at `layer`, each with the same vertex in every other
  // piece that holds it, into `list`.
  std::vector<std::pair<int, int>> stack;
  auto visit = [&](std::vector<std::pair<int, int>> from, int layer, std::vector<std::pair<int, int>>& list) {
    stack = std::move(from);
    while (!stack.empty()) {
      const auto [e, u] = stack.back();
      stack.pop_back();
      Walked& w = walked.at(e);
      if (w.layer[std::size_t(u)] >= 0) continue;
      w.layer[std::size_t(u)] = layer;
      list.emplace_back(e, u);
      const int g = out.pieces.at(e).blocks.ref[std::size_t(u - 1)];
      if (g == 0) continue;
      for (const int h : holders.at(g))
        if (h != e)
          if (const auto at = walked.at(h).local.find(g); at != walked.at(h).local.end()) stack.emplace_back(h, at->second);
    }
  };
  std::vector<std::pair<int, int>> seeds, current, next, fresh;
  for (const auto& [d, vertices] : poorAt)
    for (const int v : vertices) {
      out.seeds.push_back(position(out.pieces.at(d).blocks, v));
      seeds.emplace_back(d, v);
    }
  visit(std::move(seeds), 0, current);
  for (int layer = 0; layer < layers && !current.empty(); ++layer) {
    // The balls of the vertices reached last; the vertices of their tetrahedra are the next layer.
    fresh.clear();
    for (const auto& [d, v] : current) {
      MendReach::Reached& r = out.pieces.at(d);
      const Walked& w = walked.at(d);
      for (int i = w.esup2[std::size_t(v - 1)]; i < w.esup2[std::size_t(v)]; ++i) {
        const int t = w.esup1[std::size_t(i)];
        if (r.within[std::size_t(t - 1)]) continue;
        r.within[std::size_t(t - 1)] = 1;
        for (int k = 0; k < 4; ++k) fresh.emplace_back(d, r.blocks.tets[5 * std::size_t(t - 1) + std::size_t(k)]);
      }
    }
    next.clear();
    visit(fresh, layer + 1, next);
    std::swap(current, next);
  }
  // A vertex reached before the last layer had its ball taken in every piece that holds it. The
  // pieces not reached are of no more use.
  for (const auto& [d, w] : walked) {
    const PieceBlocks& b = out.pieces.at(d).blocks;
    for (int v = 1; v < int(w.layer.size()); ++v)
      if (w.layer[std::size_t(v)] >= 0 && w.layer[std::size_t(v)] < layers) out.whole.push_back(position(b, v));
  }
  for (auto it = out.pieces.begin(); it != out.pieces.end();)
    if (std::none_of(it->second.within.begin(), it->second.within.end(), [](char c) { return c != 0; }))
      it = out.pieces.erase(it);
    else
      ++it;
  for (auto* list : {&out.seeds, &out.whole}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  return true;
}
