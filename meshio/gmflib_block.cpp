// GMF library: block transfer between keywords and strided caller arrays, byte flow, high-order
// node orderings and the real width of a file.
#include "meshio/gmflib_impl.hpp"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <bit>
#include <cstring>

using namespace gmf_detail;

namespace {

// Caller value sizes by type code 0..4.
constexpr int TypSiz[5] = {0, 4, 8, 4, 8};

struct Desc {
  int typ = 0;               // caller type 1..4
  std::uintptr_t place = 0;  // address of the value for caller line 1 (or the range's first line)
  std::int64_t stride = 0;   // bytes between consecutive lines
};

// Request of one block transfer; the transfer itself is synchronous.
struct GmfAio {
  std::FILE* aio_fildes = nullptr;
  // Absolute byte offset in the file. The transfer loops move it forward by aio_return after each
  // block, so consecutive requests follow one another.
  std::int64_t aio_offset = 0;
  void* aio_buf = nullptr;
  std::int64_t aio_nbytes = 0;
  // 0 after a full transfer, -1 after a failed seek or a short one; aio_read and aio_write set it.
  int status = 0;
};

// Seeks and reads in one blocking step. A short count is treated as an error even at end of file,
// so a result of 0 means that all aio_nbytes bytes are in aio_buf.
int aio_read(GmfAio& r) {
  const bool ok = fseeko(r.aio_fildes, static_cast<off_t>(r.aio_offset), SEEK_SET) == 0 &&
                  std::fread(r.aio_buf, 1, static_cast<std::size_t>(r.aio_nbytes), r.aio_fildes) ==
                      static_cast<std::size_t>(r.aio_nbytes);
  r.status = ok ? 0 : -1;
  return r.status;
}

// Success means that the stream accepted all the bytes; the data may still sit in the stdio
// buffer, as nothing is flushed here.
int aio_write(GmfAio& r) {
  const bool ok = fseeko(r.aio_fildes, static_cast<off_t>(r.aio_offset), SEEK_SET) == 0 &&
                  std::fwrite(r.aio_buf, 1, static_cast<std::size_t>(r.aio_nbytes), r.aio_fildes) ==
                      static_cast<std::size_t>(r.aio_nbytes);
  r.status = ok ? 0 : -1;
  return r.status;
}

int aio_error(const GmfAio& r) { return r.status; }
// Gives the requested size, which equals the transferred size only after a request with status 0;
// the callers test the status first.
std::int64_t aio_return(const GmfAio& r) { return r.aio_nbytes; }

// A failed block request prints its fields; the call then returns 0 to its caller.
void report_request(const GmfAio& r, bool reading, std::int64_t blk, std::int64_t nblk, std::int64_t n) {
  // errno is copied before the first printf, since the output calls may themselves change it.
  const int err = errno;
  if (reading) {
    std::printf("block      = %lld / %lld\n", static_cast<long long>(blk + 1), static_cast<long long>(nblk));
    std::printf("size       = %lld lines\n", static_cast<long long>(n));
  }
  std::printf("aio_fildes = %p\n", static_cast<void*>(r.aio_fildes));
  std::printf("aio_buf    = %p\n", r.aio_buf);
  std::printf("aio_offset = %lld\n", static_cast<long long>(r.aio_offset));
  std::printf("aio_nbytes = %lld\n", static_cast<long long>(r.aio_nbytes));
  std::printf("errno      = %d\n", err);
  std::fflush(stdout);
}

// Accepts keywords whose expanded format holds nothing but integers and reals. Those have a fixed
// size per value in a binary file, which the block arithmetic and the TypSiz table depend on.
// Information keywords are refused by their kind.
bool block_kwd(const KwdRec& k) {
  if (k.kind != GmfKwdRegular && k.kind != GmfKwdSolution) return false;
  for (char c : k.fmt)
    if (c != 'i' && c != 'r') return false;  // strings and empty letters go through the line calls
  return true;
}

// Reads the value descriptors of a block call (list or table form) for the nvals values of a line,
// dividing the distance between a group's two places by div for its stride.
bool read_desc(va_list ap, const KwdRec& k, std::int64_t div, std::vector<Desc>& d) {
  // cov counts the values described so far, and reading stops once it reaches nvals. For format
  // "rrri", the list GmfDoubleVec, 3, begin, end, GmfInt, begin, end takes cov from 0 to 3 and
  // then to 4. The variadic list has no end mark, so descriptors that cover too few values would
  // make va_arg read past the arguments.
  const int nvals = k.nvals;
  d.assign(static_cast<std::size_t>(nvals), Desc{});
  if (!nvals) return true;
  int cov = 0;
  // Checks one group and spreads it over cnt consecutive entries of d. Each success raises cov by
  // at least 1, which is what ends both loops below.
  auto add = [&](int t, int cnt, void* b, void* e) {
    int elem;
    if (t >= GmfFloat && t <= GmfLong) {
      // A scalar type describes exactly one value, so the count passed in is ignored.
      elem = t;
      cnt = 1;
    } else if (t >= GmfFloatVec && t <= GmfLongVec) {
      elem = t - 4;
    } else {
      return false;
    }
    // The comparison with nvals - cov keeps a group from running past the end of d and of the
    // format.
    if (cnt < 1 || cnt > nvals - cov || !b) return false;
    const std::uintptr_t ub = reinterpret_cast<std::uintptr_t>(b);
    const std::uintptr_t ue = reinterpret_cast<std::uintptr_t>(e);
    // The unsigned difference is reread as signed, so a last line stored below the first gives a
    // negative stride. The address sums made later wrap in the same way and land on the right
    // line.
    const std::int64_t dist = static_cast<std::int64_t>(ue - ub);
    const std::int64_t stride = div ? dist / div : 0;
    for (int j = 0; j < cnt; j++) {
      Desc& x = d[static_cast<std::size_t>(cov + j)];
      x.typ = elem;
      x.place = ub + static_cast<std::uintptr_t>(j) * static_cast<std::uintptr_t>(TypSiz[elem]);
      x.stride = stride;
      // Integers take integer caller types and reals real ones.
      const bool isint = k.fmt[static_cast<std::size_t>(cov + j)] == 'i';
      if (isint != (elem == GmfInt || elem == GmfLong)) return false;
    }
    cov += cnt;
    return true;
  };
  // The first int chooses the form. In the list form it is already the type of the first group, so
  // the loop below must reuse t0 instead of fetching another argument.
  const int t0 = va_arg(ap, int);
  if (t0 == GmfArgTab) {
    const int* typs = va_arg(ap, const int*);
    const int* cnts = va_arg(ap, const int*);
    void** begs = va_arg(ap, void**);
    void** ends = va_arg(ap, void**);
    if (!typs || !begs || !ends) return false;
    for (int g = 0; cov < nvals; g++) {
      const int t = typs[g];
      const bool vec = t >= GmfFloatVec && t <= GmfLongVec;
      // The count table may be null as long as the groups that are read are all scalar.
      if (vec && !cnts) return false;
      if (!add(t, vec ? cnts[g] : 1, begs[g], ends[g])) return false;
    }
    return true;
  }
  for (bool first = true; cov < nvals; first = false) {
    const int t = first ? t0 : va_arg(ap, int);
    int cnt = 1;
    // The count is present in the argument list only for vector types. Fetching it for a scalar
    // would take the begin pointer for an int and shift all later arguments.
    if (t >= GmfFloatVec && t <= GmfLongVec) cnt = va_arg(ap, int);
    else if (t < GmfFloat || t > GmfLong) return false;
    void* b = va_arg(ap, void*);
    void* e = va_arg(ap, void*);
    if (!add(t, cnt, b, e)) return false;
  }
  return true;
}

// File type of each value: 1 float, 2 double, 3 int32, 4 int64.
void file_types(const Msh& m, const KwdRec& k, std::vector<int>& ft) {
  // Integer width follows the file version and real width follows realw at the time of the call,
  // so a change of realw takes effect from the next block call on.
  ft.resize(static_cast<std::size_t>(k.nvals));
  for (int j = 0; j < k.nvals; j++)
    ft[static_cast<std::size_t>(j)] = k.fmt[static_cast<std::size_t>(j)] == 'r' ? (m.realw == 32 ? GmfFloat : GmfDouble)
                                                                             : (m.ver == 4 ? GmfLong : GmfInt);
}

// Stores an integer as the caller's type. With a 32-bit caller type, 4294967301 (2^32 + 5) is
// stored as 5, with no error. memcpy is used so that dst needs no particular alignment, as in
// packed caller structures.
inline void store_int(int ct, std::int64_t v, std::uintptr_t dst) {
  if (ct == GmfInt) {
    const std::int32_t x = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));  // low 32 bits
    std::memcpy(reinterpret_cast<void*>(dst), &x, 4);
  } else {
    std::memcpy(reinterpret_cast<void*>(dst), &v, 8);
  }
}

// A double given to a float caller is rounded to float precision.
inline void store_real(int ct, double v, std::uintptr_t dst) {
  if (ct == GmfFloat) {
    const float x = static_cast<float>(v);
    std::memcpy(reinterpret_cast<void*>(dst), &x, 4);
  } else {
    std::memcpy(reinterpret_cast<void*>(dst), &v, 8);
  }
}

// Converts one file value at src (already in the reader's byte order) to the caller's type at dst.
inline void put_val(int ft, const unsigned char* src, int ct, std::uintptr_t dst) {
  // The value is first loaded in its file type and then converted, so a 32-bit integer is
  // sign-extended for a 64-bit caller and a float is widened for a double caller.
  switch (ft) {
    case GmfInt: {
      std::int32_t x;
      std::memcpy(&x, src, 4);
      store_int(ct, x, dst);
      break;
    }
    case GmfLong: {
      std::int64_t x;
      std::memcpy(&x, src, 8);
      store_int(ct, x, dst);
      break;
    }
    case GmfFloat: {
      float x;
      std::memcpy(&x, src, 4);
      store_real(ct, x, dst);
      break;
    }
    default: {
      double x;
      std::memcpy(&x, src, 8);
      store_real(ct, x, dst);
      break;
    }
  }
}

// The mirror of store_int: a 32-bit caller value is sign-extended, so -1 stays -1 when the file
// holds 64-bit integers.
inline std::int64_t load_int(int ct, std::uintptr_t src) {
  if (ct == GmfInt) {
    std::int32_t x;
    std::memcpy(&x, reinterpret_cast<const void*>(src), 4);
    return x;
  }
  std::int64_t x;
  std::memcpy(&x, reinterpret_cast<const void*>(src), 8);
  return x;
}

inline double load_real(int ct, std::uintptr_t src) {
  if (ct == GmfFloat) {
    float x;
    std::memcpy(&x, reinterpret_cast<const void*>(src), 4);
    return x;
  }
  double x;
  std::memcpy(&x, reinterpret_cast<const void*>(src), 8);
  return x;
}

// Converts the caller's value at src to file type ft at dst; returns the bytes written.
inline int get_val(int ct, std::uintptr_t src, int ft, unsigned char* dst) {
  // The return value is the size in the file, not in the caller's memory; set_block adds it to its
  // output pointer to pack the values without gaps.
  switch (ft) {
    case GmfInt: {
      // A 64-bit caller value keeps its low 32 bits when the file holds 32-bit integers.
      const std::int32_t x = static_cast<std::int32_t>(static_cast<std::uint32_t>(load_int(ct, src)));
      std::memcpy(dst, &x, 4);
      return 4;
    }
    case GmfLong: {
      const std::int64_t x = load_int(ct, src);
      std::memcpy(dst, &x, 8);
      return 8;
    }
    case GmfFloat: {
      const float x = static_cast<float>(load_real(ct, src));
      std::memcpy(dst, &x, 4);
      return 4;
    }
    default: {
      const double x = load_real(ct, src);
      std::memcpy(dst, &x, 8);
      return 8;
    }
  }
}

// Whether the caller's table holds the lines as the file does: the file's types in the file's order,
// side by side, one line right after the other (lb bytes apart). Such lines move as whole blocks.
bool file_layout(const std::vector<Desc>& d, const std::vector<int>& ft, std::int64_t lb) {
  // Walks the address the next value must have. For three floats and an int32, lb is 16 and the
  // places must be 1000, 1004, 1008 and 1012, each with stride 16. A one-line transfer has stride
  // 0 from read_desc, fails this test and goes through the buffer.
  std::uintptr_t at = d.empty() ? 0 : d[0].place;
  for (std::size_t j = 0; j < d.size(); j++) {
    if (d[j].typ != ft[j] || d[j].stride != lb || d[j].place != at) return false;
    at += static_cast<std::uintptr_t>(TypSiz[ft[j]]);
  }
  return !d.empty();
}

// The caller's place of block b (from 0) of such lines.
void* block_place(const std::vector<Desc>& d, std::int64_t b, std::int64_t lb) {
  // Block 2 of 16-byte lines starts 2 * 10000 * 16 = 320000 bytes after the first line.
  return reinterpret_cast<void*>(d[0].place + static_cast<std::uintptr_t>(b * GmfBlkLin * lb));
}

// Caller line (from 1) receiving or giving line idx (from 1) of the range.
inline std::int64_t map_line(int maptype, const void* map, std::int64_t idx) {
  // The map is indexed by idx itself, from 1, so its entry 0 is never read and it needs one entry
  // more than there are lines. The result is also counted from 1; the callers reject values below
  // 1, but there is no upper limit to test against.
  if (maptype == 3) return static_cast<const std::int32_t*>(map)[idx];
  if (maptype == 4) return static_cast<const std::int64_t*>(map)[idx];
  return idx;
}

int get_block(Msh& m, int code, std::int64_t first, std::int64_t last, int maptype, const void* map,
              GmfBlockProc proc, void* arg, const std::vector<Desc>& d) {
  KwdRec& k = m.kwd[code];
  m.curkwd = 0;  // line reading must position again
  const std::int64_t n = last - first + 1;
  const int nv = k.nvals;
  std::vector<int> ft;
  file_types(m, k, ft);
  // An ordering applies when the line is made of the ordered nodes plus one last value, as with 3
  // nodes and a reference in a line of 4. A keyword with another number of values per line is read
  // in file order.
  const bool ord = static_cast<int>(k.ordering.size()) == nv - 1 && nv > 1;
  std::vector<int> dest(static_cast<std::size_t>(nv));
  // dest[j] is the descriptor that receives file value j. The last value keeps its own place even
  // when the nodes before it are permuted.
  for (int j = 0; j < nv; j++) dest[static_cast<std::size_t>(j)] = ord && j < nv - 1 ? k.ordering[static_cast<std::size_t>(j)] : j;
  if (maptype != 3 && maptype != 4) map = nullptr;
  // Asking for a map without giving one is an error and does not fall back to consecutive lines.
  if ((maptype == 3 || maptype == 4) && !map) return 0;
  if (!map) maptype = 0;

  if (m.asc()) {
    if (!SetFilPos(m, k.pos)) return 0;
    for (std::int64_t i = 1; i <= last; i++) {
      const std::int64_t ml = i >= first ? map_line(maptype, map, i - first + 1) : 1;
      if (ml < 1) return 0;
      for (int j = 0; j < nv; j++) {
        const Desc& x = d[static_cast<std::size_t>(dest[static_cast<std::size_t>(j)])];
        const int f = ft[static_cast<std::size_t>(j)];
        if (f == GmfInt || f == GmfLong) {
          const std::int64_t v = asc_int(m, f == GmfLong);
          if (i >= first) store_int(x.typ, v, x.place + static_cast<std::uintptr_t>((ml - 1) * x.stride));
        } else {
          const double v = asc_real(m, f == GmfFloat);
          if (i >= first) store_real(x.typ, v, x.place + static_cast<std::uintptr_t>((ml - 1) * x.stride));
        }
      }
    }
    if (proc) proc(1, k.count, arg);
    return 1;
  }

  const std::int64_t lb = line_bytes(m, k);
  // The whole range must end inside the record before anything is read. For a record of 100 lines
  // of 16 bytes, k.end must be at least 1600 bytes after k.pos when last is 100.
  if (lb <= 0 || k.pos + last * lb > k.end) return 0;
  // Lines that the caller lays out as the file does (its own byte order, the file's types in the
  // file's order, one line after the other) are read straight into the caller's table.
  const bool direct = maptype == 0 && m.cod == 1 && !ord && file_layout(d, ft, lb);
  std::vector<unsigned char> buf;
  try {
    // One block is buffered at a time, so memory stays at no more than 10000 lines whatever the
    // range. The direct path needs no buffer at all.
    if (!direct) buf.resize(static_cast<std::size_t>(std::min(n, GmfBlkLin) * lb));
  } catch (const std::exception&) {
    return 0;
  }
  // With n = 25000 there are 3 blocks of 10000, 10000 and 5000 lines. With n = 20000 there are
  // also 3, the last of them empty: no read is made for it, and the procedure gets the empty range
  // 20001 to 20000.
  const std::int64_t nblk = n / GmfBlkLin + 1;
  GmfAio req;
  req.aio_fildes = m.f;
  // Lines have a fixed size in a binary file, so the range is reached by arithmetic without
  // reading the lines before it.
  req.aio_offset = k.pos + (first - 1) * lb;
  req.aio_buf = buf.data();
  for (std::int64_t b = 0; b < nblk; b++) {
    const std::int64_t cnt = b < nblk - 1 ? GmfBlkLin : n - GmfBlkLin * (nblk - 1);
    req.aio_nbytes = cnt * lb;
    if (direct) req.aio_buf = block_place(d, b, lb);
    if (cnt > 0) {
      if (aio_read(req) != 0 || aio_error(req) != 0) {
        report_request(req, true, b, nblk, n);
        return 0;
      }
      req.aio_offset += aio_return(req);
    }
    if (direct) {
      // The procedure runs after its block has arrived in the caller's memory, with line numbers
      // counted from 1 within the range, not within the keyword.
      if (proc) proc(b * GmfBlkLin + 1, b * GmfBlkLin + cnt, arg);
      continue;
    }
    unsigned char* p = buf.data();
    for (std::int64_t l = 0; l < cnt; l++) {
      const std::int64_t ml = map_line(maptype, map, b * GmfBlkLin + l + 1);
      if (ml < 1) return 0;
      for (int j = 0; j < nv; j++) {
        const int f = ft[static_cast<std::size_t>(j)];
        const int sz = TypSiz[f];
        // Bytes are reversed in place, value by value, before put_val loads them; the buffer is
        // refilled for the next block, so nothing is swapped twice.
        if (m.cod != 1) SwpWrd(p, sz);
        const Desc& x = d[static_cast<std::size_t>(dest[static_cast<std::size_t>(j)])];
        put_val(f, p, x.typ, x.place + static_cast<std::uintptr_t>((ml - 1) * x.stride));
        p += sz;
      }
    }
    if (proc) proc(b * GmfBlkLin + 1, b * GmfBlkLin + cnt, arg);
  }
  return 1;
}

int set_block(Msh& m, int code, int maptype, const void* map, GmfBlockProc proc, void* arg,
              const std::vector<Desc>& d) {
  // The line count comes from the keyword record, so the call transfers the whole keyword at once.
  KwdRec& k = m.kwd[code];
  const std::int64_t n = k.count;
  const int nv = k.nvals;
  std::vector<int> ft;
  file_types(m, k, ft);
  if ((maptype == 3 || maptype == 4) && !map) return 0;
  if (maptype != 3 && maptype != 4) maptype = 0;
  if (m.asc()) {
    // In a text file the procedure runs once for all lines, before the first one is read from the
    // caller's memory, so that it can still fill them.
    if (proc) proc(1, n, arg);
    // Room for a complete line is requested at once, because the value loop moves p forward
    // without testing a limit.
    const std::size_t room = TxtVal * static_cast<std::size_t>(nv) + 1;
    for (std::int64_t i = 1; i <= n; i++) {
      const std::int64_t ml = map_line(maptype, map, i);
      if (ml < 1) return 0;
      char* p = txt_room(m, room);
      for (int j = 0; j < nv; j++) {
        const Desc& x = d[static_cast<std::size_t>(j)];
        const std::uintptr_t src = x.place + static_cast<std::uintptr_t>((ml - 1) * x.stride);
        switch (ft[static_cast<std::size_t>(j)]) {
          case GmfInt:
            p = put_int(p, static_cast<std::int32_t>(static_cast<std::uint32_t>(load_int(x.typ, src))));
            break;
          case GmfLong:
            p = put_int(p, load_int(x.typ, src));
            break;
          case GmfFloat:
            // The value is narrowed to float before printing, so the text shows what a 32-bit file
            // would hold.
            p = put_real(p, static_cast<float>(load_real(x.typ, src)), true);
            break;
          default:
            p = put_real(p, load_real(x.typ, src), false);
            break;
        }
        *p++ = j + 1 < nv ? ' ' : '\n';
      }
      txt_end(m, p);
      // The line counter follows each finished line; a value other than 0 makes GmfSetBlock refuse
      // a second transfer for the same keyword.
      m.curlin = i;
    }
    return 1;
  }

  const std::int64_t lb = line_bytes(m, k);
  // Lines laid out as the file holds them are written straight from the caller's table (the
  // file is written in this machine's byte order).
  const bool direct = maptype == 0 && file_layout(d, ft, lb);
  std::vector<unsigned char> buf;
  try {
    if (!direct) buf.resize(static_cast<std::size_t>(std::min(n, GmfBlkLin) * lb));
  } catch (const std::exception&) {
    return 0;
  }
  const std::int64_t nblk = n / GmfBlkLin + 1;
  GmfAio req;
  req.aio_fildes = m.f;
  // Writing starts at the current file position, which is why GmfSetBlock flushes the pending
  // output before it calls this function.
  req.aio_offset = GetFilPos(m);
  req.aio_buf = buf.data();
  for (std::int64_t b = 0; b < nblk; b++) {
    const std::int64_t cnt = b < nblk - 1 ? GmfBlkLin : n - GmfBlkLin * (nblk - 1);
    // Called before the block is gathered or written, the reverse of the order in get_block: the
    // procedure may produce lines just in time, and a caller can reuse that memory only as far as
    // its map or stride allows.
    if (proc) proc(b * GmfBlkLin + 1, b * GmfBlkLin + cnt, arg);
    if (direct) req.aio_buf = block_place(d, b, lb);
    unsigned char* p = buf.data();
    for (std::int64_t l = 0; !direct && l < cnt; l++) {
      const std::int64_t ml = map_line(maptype, map, b * GmfBlkLin + l + 1);
      if (ml < 1) {
        // Earlier blocks may already be in the file, so the record is incomplete and the handle is
        // marked broken.
        m.broken = true;
        return 0;
      }
      for (int j = 0; j < nv; j++) {
        const Desc& x = d[static_cast<std::size_t>(j)];
        p += get_val(x.typ, x.place + static_cast<std::uintptr_t>((ml - 1) * x.stride), ft[static_cast<std::size_t>(j)], p);
      }
    }
    req.aio_nbytes = cnt * lb;
    if (cnt > 0) {
      if (aio_write(req) != 0 || aio_error(req) != 0) {
        report_request(req, false, b, nblk, n);
        m.broken = true;
        return 0;
      }
      req.aio_offset += aio_return(req);
    }
    m.curlin = b * GmfBlkLin + cnt;
  }
  // Leaves the file positioned right after the last line, where the next output has to begin.
  if (!SetFilPos(m, req.aio_offset)) {
    m.broken = true;
    return 0;
  }
  return 1;
}

// Nodes and reference coordinates per node of the element kinds with a node ordering.
bool ho_kind(int code, int& nodes, int& coords) {
  // Each row is a keyword code, its number of nodes and the integers that describe one node.
  // GmfTrianglesP2 has 6 nodes of 3 coordinates, so its ordering tables hold 18 ints.
  static constexpr int tab[][3] = {
      {GmfEdges, 2, 1},          {GmfTriangles, 3, 3},       {GmfQuadrilaterals, 4, 2},
      {GmfTetrahedra, 4, 4},     {GmfPrisms, 6, 4},          {GmfHexahedra, 8, 3},
      {GmfTrianglesP2, 6, 3},    {GmfEdgesP2, 3, 1},         {GmfQuadrilateralsQ2, 9, 2},
      {GmfTetrahedraP2, 10, 4},  {GmfHexahedraQ2, 27, 3},    {GmfPyramids, 5, 3},
      {GmfPrismsP2, 18, 4},      {GmfPyramidsP2, 14, 3},     {GmfQuadrilateralsQ3, 16, 2},
      {GmfQuadrilateralsQ4, 25, 2}, {GmfTrianglesP3, 10, 3}, {GmfTrianglesP4, 15, 3},
      {GmfEdgesP3, 4, 1},        {GmfEdgesP4, 5, 1},         {GmfTetrahedraP3, 20, 4},
      {GmfTetrahedraP4, 35, 4},  {GmfHexahedraQ3, 64, 3},    {GmfHexahedraQ4, 125, 3},
      {GmfPyramidsP3, 30, 3},    {GmfPyramidsP4, 55, 3},     {GmfPrismsP3, 40, 4},
      {GmfPrismsP4, 75, 4}};
  for (const auto& r : tab)
    if (r[0] == code) {
      nodes = r[1];
      coords = r[2];
      return true;
    }
  return false;
}

}  // namespace

int GmfGetBlock(std::int64_t h, int code, std::int64_t first, std::int64_t last, int maptype, void* map,
                void* proc, ...) {
  Msh* m = handle(h);
  if (!m || m->mod != GmfRead || code < 1 || code > GmfMaxKwd) return 0;
  const KwdRec& k = m->kwd[code];
  // The range is inclusive and counted from 1, and it must be non-empty; an absent keyword is
  // refused by block_kwd.
  if (!block_kwd(k) || first < 1 || last < first || last > k.count) return 0;
  va_list ap;
  va_start(ap, proc);
  // The procedure's argument is in the list only when a procedure is given. With a null proc the
  // descriptors come directly after it, and an extra pointer there would be taken for the first
  // type code.
  void* arg = proc ? va_arg(ap, void*) : nullptr;
  std::vector<Desc> d;
  bool ok;
  try {
    // read_desc consumes the list, so ap can only be ended after this call, not read further.
    ok = read_desc(ap, k, last - first, d);
  } catch (const std::exception&) {
    ok = false;
  }
  va_end(ap);
  if (!ok) return 0;
  try {
    return get_block(*m, code, first, last, maptype, map, reinterpret_cast<GmfBlockProc>(proc), arg, d);
  } catch (const std::exception&) {
    return 0;
  }
}

// The two range arguments are unnamed and ignored: the range is the whole keyword, and the end
// places must belong to line k.count.
int GmfSetBlock(std::int64_t h, int code, std::int64_t, std::int64_t, int maptype, void* map, void* proc, ...) {
  Msh* m = handle(h);
  if (!m || m->mod != GmfWrite || code < 1 || code > GmfMaxKwd) return 0;
  const KwdRec& k = m->kwd[code];
  // The keyword must be the one currently being written, with no line output yet, so the call
  // belongs right after GmfSetKwd and cannot be mixed with GmfSetLin on the same keyword.
  if (!block_kwd(k) || m->curkwd != code || m->curlin != 0 || k.count < 1) return 0;
  va_list ap;
  va_start(ap, proc);
  void* arg = proc ? va_arg(ap, void*) : nullptr;
  std::vector<Desc> d;
  bool ok;
  try {
    ok = read_desc(ap, k, k.count - 1, d);
  } catch (const std::exception&) {
    ok = false;
  }
  va_end(ap);
  if (!ok) return 0;
  try {
    flush_blk(*m);
    return set_block(*m, code, maptype, map, reinterpret_cast<GmfBlockProc>(proc), arg, d);
  } catch (const std::exception&) {
    m->broken = true;
    return 0;
  }
}

// Matches nodes by their coordinates and keeps, for each file node, the index of the caller's
// node. For GmfEdgesP2 with caller nodes {2, 0, 1} and file nodes {0, 1, 2} the result is {1, 2,
// 0}: get_block puts the first file value into the caller's second place. ho_kind also limits code
// to table entries, so it can index the keyword array.
int GmfSetHONodesOrdering(std::int64_t h, int code, const int* callerNodes, const int* fileNodes) {
  Msh* m = handle(h);
  int nn = 0, nc = 0;
  if (!m || !ho_kind(code, nn, nc) || !callerNodes || !fileNodes) return 0;
  try {
    std::vector<int> r(static_cast<std::size_t>(nn), -1);
    for (int i = 0; i < nn; i++)
      for (int j = 0; j < nn; j++)
        if (!std::memcmp(fileNodes + j * nc, callerNodes + i * nc, sizeof(int) * static_cast<std::size_t>(nc)))
          r[static_cast<std::size_t>(j)] = i;
    // Only a permutation is kept: every file node finds its caller node and no two share one.
    std::vector<char> seen(static_cast<std::size_t>(nn), 0);
    for (int v : r) {
      if (v < 0 || seen[static_cast<std::size_t>(v)]) return 0;
      seen[static_cast<std::size_t>(v)] = 1;
    }
    // The record changes only after all checks have passed; a rejected ordering leaves the earlier
    // one in force.
    m->kwd[code].ordering = std::move(r);
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}

char* GmfReadByteFlow(std::int64_t h, int* nbytes) {
  Msh* m = handle(h);
  if (!m || m->mod != GmfRead) return nullptr;
  const KwdRec& k = m->kwd[GmfByteFlow];
  if (k.kind == GmfKwdAbsent || k.count < 2) return nullptr;
  // The first line holds the byte count and the others hold 4 bytes each. For 10 bytes there are
  // 10 / 4 + 2 = 4 lines: the count and 3 words, 12 bytes of which 10 are meaningful.
  const std::int64_t nw = k.count - 1;
  // Sized from the line count, which is one word more than the loop below fills.
  char* buf = static_cast<char*>(std::malloc(static_cast<std::size_t>(k.count) * 4));
  if (!buf) return nullptr;
  try {
    goto_kwd(*m, GmfByteFlow);
    // The read position no longer matches any keyword's line reading, so the next line call must
    // position itself again.
    m->curkwd = 0;
    const bool wide = m->ver == 4;
    std::int64_t n;
    if (m->asc()) {
      n = asc_int(*m, wide);
    } else if (wide) {
      ScaDblWrd(*m, &n);
    } else {
      std::int32_t x;
      ScaWrd(*m, &x);
      n = x;
    }
    // The count must agree with the lines that follow it.
    if (n < 0 || n > INT32_MAX || n / 4 + 2 != k.count) fail();
    for (std::int64_t w = 0; w < nw; w++) {
      unsigned char word[8];
      if (m->asc()) {
        const std::int32_t x = static_cast<std::int32_t>(static_cast<std::uint32_t>(asc_int(*m, wide)));
        std::memcpy(word, &x, 4);
      } else if (!wide) {
        rdbytes(*m, word, 4);  // stream bytes, never reversed
      } else {
        // The word is the low half of a 64-bit integer in the writer's byte order.
        rdbytes(*m, word, 8);
        const bool little = std::endian::native == std::endian::little;
        // True when the writer was little-endian: either the file has this machine's order and the
        // machine is little-endian, or it has the opposite order on a big-endian machine.
        // Otherwise the low half is in the last 4 bytes and is moved to the front.
        const bool low_first = (m->cod == 1) == little;
        if (!low_first) std::memmove(word, word + 4, 4);
      }
      std::memcpy(buf + w * 4, word, 4);
    }
    *nbytes = static_cast<int>(n);
  } catch (const std::exception&) {
    // The buffer passes to the caller only on success, so it is released here on any failure.
    std::free(buf);
    return nullptr;
  }
  return buf;
}

int GmfWriteByteFlow(std::int64_t h, const char* bytes, int nbytes) {
  Msh* m = handle(h);
  if (!m || nbytes < 0 || (nbytes > 0 && !bytes)) return 0;
  // The division leaves room for a partial word, and a count that is a multiple of 4 gets one
  // extra zero word: 8 bytes give 4 lines, the count and 3 words. GmfReadByteFlow tests this same
  // formula.
  const std::int64_t nlin = nbytes / 4 + 2;
  try {
    if (!begin_kwd(*m, GmfByteFlow, nlin, 0, nullptr, 0, 0)) return 0;
    // set_line takes its values from the handle's iv array, so each value is placed there first.
    m->iv[0] = nbytes;
    set_line(*m, GmfByteFlow);
    for (std::int64_t w = 0; w < nlin - 1; w++) {
      std::int32_t x = 0;
      const std::int64_t left = nbytes - w * 4;
      // x starts at 0 and at most 4 bytes are copied, so the unused end of the last word is zero
      // and nothing is read past the caller's bytes.
      if (left > 0) std::memcpy(&x, bytes + w * 4, static_cast<std::size_t>(std::min<std::int64_t>(left, 4)));
      m->iv[0] = x;
      set_line(*m, GmfByteFlow);
    }
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}

int GmfGetFloatPrecision(std::int64_t h) {
  Msh* m = handle(h);
  if (!m) return 0;
  if (m->mod == GmfRead && m->kwd[GmfFloatingPointPrecision].kind != GmfKwdAbsent) {
    try {
      goto_kwd(*m, GmfFloatingPointPrecision);
      get_line(*m, GmfFloatingPointPrecision);
      const std::int64_t w = m->iv[0];
      // Other widths are ignored, and so is a failed read: the function then returns the width
      // already held. An accepted width also changes how later calls decode reals, so this getter
      // has a lasting effect on the handle.
      if (w == 32 || w == 64) m->realw = static_cast<int>(w);
    } catch (const std::exception&) {
    }
  }
  return m->realw;
}

int GmfSetFloatPrecision(std::int64_t h, int width) {
  Msh* m = handle(h);
  if (!m || m->mod != GmfWrite || (width != 32 && width != 64)) return 0;
  // The width goes into the handle as well as into the file, because file_types and thus the block
  // calls take the size of a real from realw. It should be set before any keyword with real values
  // is written.
  m->realw = width;
  try {
    if (!begin_kwd(*m, GmfFloatingPointPrecision, 1, 0, nullptr, 0, 0)) return 0;
    m->iv[0] = width;
    set_line(*m, GmfFloatingPointPrecision);
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}
