// Fuzz entry of the GMF library: the input is stored as a binary and as a text mesh file, each is
// opened and every keyword is read through the line calls, the block calls (whole keyword and a
// partial range, wide and narrow caller types), the byte-flow reader and the precision call; a file
// that opens is also copied into a new file of the same form.
#include "meshio/gmflib.hpp"

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace gmffuzz {

// Letters of the expanded line of a keyword as the file declares it.
inline std::string letters(int code, int dim, int nvals_sol) {
  const std::string lf = GmfKwdFmt[code][2];
  if (GmfKwdFmt[code][1][0] && (lf == "sr" || lf == "hr")) return std::string(static_cast<std::size_t>(nvals_sol), 'r');
  std::string e;
  for (std::size_t i = 0; i < lf.size(); i++) {
    if (lf[i] == 'd' && i + 1 < lf.size()) e.append(static_cast<std::size_t>(dim), lf[++i]);
    else e += lf[i];
  }
  return e;
}

// Reads lines first..last of a keyword of integer and real values with one group per value.
inline int block_read(std::int64_t h, int code, const std::string& e, std::int64_t first, std::int64_t last, bool wide,
                      std::vector<std::uint64_t>& slots) {
  const std::size_t nv = e.size();
  const std::size_t n = static_cast<std::size_t>(last - first + 1);
  slots.assign(n * nv, 0);
  std::vector<int> types(nv), counts(nv, 1);
  std::vector<void*> begs(nv), ends(nv);
  for (std::size_t j = 0; j < nv; j++) {
    types[j] = e[j] == 'r' ? (wide ? GmfDouble : GmfFloat) : (wide ? GmfLong : GmfInt);
    begs[j] = &slots[j];
    ends[j] = &slots[(n - 1) * nv + j];
  }
  return GmfGetBlock(h, code, first, last, 0, nullptr, nullptr, GmfArgTab, types.data(), counts.data(), begs.data(),
                     ends.data());
}

struct Copy {
  int code;
  std::string e;
  std::int64_t count;
  std::vector<int> types;
  int deg, nod;
  std::vector<std::uint64_t> slots;  // whole keyword, wide types
};

inline void read_all(std::int64_t h, int dim, std::vector<Copy>* keep) {
  std::vector<int> types(GmfMaxTyp);
  std::vector<std::uint64_t> slots;
  for (int code = 1; code <= GmfMaxKwd; code++) {
    int nf = 0, nv = 0, deg = 0, nod = 0;
    const std::int64_t count = GmfStatKwd(h, code, &nf, &nv, types.data(), &deg, &nod);
    if (count <= 0) continue;
    const std::string e = letters(code, dim, nv);
    const bool blockable = !e.empty() && e.find_first_not_of("ir") == std::string::npos && GmfKwdFmt[code][1][0];
    if (blockable && count * static_cast<std::int64_t>(e.size()) <= (std::int64_t{1} << 22)) {
      const int ok = block_read(h, code, e, 1, count, true, slots);
      if (keep && ok) {
        Copy c{code, e, count, std::vector<int>(types.begin(), types.begin() + nf), deg, nod, slots};
        keep->push_back(std::move(c));
      }
      block_read(h, code, e, count / 2 + 1, count, false, slots);
    }
    if (GmfGotoKwd(h, code) != 1) continue;
    const std::size_t nvals = e.size() + 1;
    std::vector<std::int64_t> iv(nvals);
    std::vector<double> rv(nvals);
    std::array<char, GmfStrLen> sv[4];
    for (std::int64_t l = 0; l < count && l < 2000; l++)
      if (!GmfGetLinVal(h, code, iv.data(), static_cast<int>(nvals), rv.data(), static_cast<int>(nvals),
                        reinterpret_cast<char(*)[GmfStrLen]>(sv), 4))
        break;
  }
  int n = 0;
  if (char* flow = GmfReadByteFlow(h, &n)) {
    volatile char sink = n > 0 ? flow[n - 1] : 0;
    (void)sink;
    std::free(flow);
  }
}

// Writes what was read into a new file of the same form and reads it back.
inline void copy_out(const std::string& path, int ver, int dim, const std::vector<Copy>& kept) {
  const std::int64_t w = GmfOpenMesh(path.c_str(), GmfWrite, ver, dim);
  if (!w) return;
  for (const Copy& c : kept) {
    if (!GmfSetKwd(w, c.code, c.count, static_cast<int>(c.types.size()), c.types.data(), c.deg, c.nod)) continue;
    const std::size_t nv = c.e.size();
    std::vector<int> types(nv), counts(nv, 1);
    std::vector<void*> begs(nv), ends(nv);
    for (std::size_t j = 0; j < nv; j++) {
      types[j] = c.e[j] == 'r' ? GmfDouble : GmfLong;
      begs[j] = const_cast<std::uint64_t*>(&c.slots[j]);
      ends[j] = const_cast<std::uint64_t*>(&c.slots[static_cast<std::size_t>(c.count - 1) * nv + j]);
    }
    GmfSetBlock(w, c.code, 1, c.count, 0, nullptr, nullptr, GmfArgTab, types.data(), counts.data(), begs.data(),
                ends.data());
  }
  GmfCloseMesh(w);
  int v, d;
  if (const std::int64_t r = GmfOpenMesh(path.c_str(), GmfRead, &v, &d)) {
    read_all(r, d, nullptr);
    GmfCloseMesh(r);
  }
}

// Stores the input in both forms and reads each; returns how many of the two opened.
// Removes the scratch files of a run when the process ends.
struct Scratch {
  std::string base;
  ~Scratch() {
    for (const char* suffix : {".meshb", ".mesh", ".out.meshb", ".out.mesh"}) std::remove((base + suffix).c_str());
  }
};

inline int run_one(const std::uint8_t* data, std::size_t size) {
  // Memory-backed scratch files where the system has them.
  static const std::string base =
      ((std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
       ("gmf_fuzz_" + std::to_string(getpid())))
          .string();
  static const Scratch scratch{base};
  int opened = 0;
  for (const char* suffix : {".meshb", ".mesh"}) {
    const std::string path = base + suffix;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
      if (size) std::fwrite(data, 1, size, f);
      std::fclose(f);
    } else {
      return opened;
    }
    int ver = 0, dim = 0;
    const std::int64_t h = GmfOpenMesh(path.c_str(), GmfRead, &ver, &dim);
    if (!h) continue;
    opened++;
    std::vector<Copy> kept;
    read_all(h, dim, &kept);
    if (GmfGetFloatPrecision(h) != (ver == 1 ? 32 : 64)) read_all(h, dim, nullptr);
    GmfCloseMesh(h);
    copy_out(base + ".out" + suffix, ver, dim, kept);
  }
  return opened;
}

}  // namespace gmffuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gmffuzz::run_one(data, size);
  return 0;
}
