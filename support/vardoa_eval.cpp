/*
 * Evaluates a text of statements separated by semicolons, with integer and real values, variables,
 * functions and C-like operators. evaluate copies the text and alternates tokenize, which turns
 * one statement into a linked list of tokens, with eval, which resolves the names and reduces the
 * list on a value stack and an operator stack through apply. Tokens, stacks and text copy hang on
 * one memory chain freed when the call ends; variables sit in the table's own chain and outlast
 * the call when the caller supplies the table. The character table is process-wide and must be
 * built before kind_of is used. Evaluation prints a trace to standard output.
 */
#include "support/vardoa_eval.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// Token kinds (also the kinds of the character table).
enum Kind : int {
  // The numbers matter: prt_tok indexes its text table with kinds 0 to 23, so renumbering or
  // inserting a kind means changing that table too.
  kOpen = 0,
  kClose = 1,
  kName = 2,
  kNumber = 3,
  kPlus = 4,
  kMinus = 5,
  kTimes = 6,
  // Has no character of its own: eval inserts it between two operands that touch, as in 2(3).
  kImplicit = 7,
  kDivide = 8,
  kModulo = 9,
  kPower = 10,
  kAnd = 11,
  kOr = 12,
  kBitAnd = 13,
  kBitOr = 14,
  kBitXor = 15,
  kEqual = 16,
  kNotEqual = 17,
  kLess = 18,
  kGreater = 19,
  kLessEq = 20,
  kGreaterEq = 21,
  kShiftLeft = 22,
  kShiftRight = 23,
  kAssign = 24,
  // tokenize yields kMinus for a single '-'; eval changes it to this kind when no operand stands
  // before it.
  kNegate = 25,
  kFunction = 26,
  kNot = 27,
  kComplement = 28,
  kSemicolon = 29,
  kOther = 30,
  kBlank = 31,
};

// Kind of each byte value, filled once by build_scantable and only read afterwards.
unsigned char scantable[256];
std::once_flag scantable_ok;

// The position is the function number stored in a token's func and switched on in apply, so both
// must keep the same order. The null entry ends the search in tokenize. Here "ln" is the natural
// logarithm and "log" the decimal one.
constexpr const char* functable[16] = {"acos", "asin", "atan", "cos",  "cosh", "exp",  "ln",          "log",
                                       "sin",  "sinh", "sqr",  "sqrt", "tan",  "tanh", "distanceMap", nullptr};
constexpr int kDistanceMap = 14;

// Classifies by the C library first, then overrides single characters. The result depends on the
// locale in force at the first call and stays frozen after it.
void build_scantable() {
  for (int c = 0; c < 256; ++c) {
    unsigned char k = kOther;
    if (std::isalpha(c)) k = kName;
    else if (std::isdigit(c)) k = kNumber;
    else if (std::isspace(c)) k = kBlank;
    scantable[c] = k;
  }
  // '$' and '.' count as number starts so that $ff and .5 reach scan_number. Two-character
  // operators have no entry; tokenize recognizes them itself.
  const struct {
    char c;
    unsigned char k;
  } fixed[] = {{'!', kNot},     {'$', kNumber},  {'%', kModulo},  {'&', kBitAnd}, {'(', kOpen},
               {')', kClose},   {'*', kTimes},   {'+', kPlus},    {'-', kMinus},  {'.', kNumber},
               {'/', kDivide},  {';', kSemicolon}, {'<', kLess},  {'=', kAssign}, {'>', kGreater},
               {'^', kBitXor},  {'|', kBitOr},   {'~', kComplement}};
  for (const auto& f : fixed) scantable[static_cast<unsigned char>(f.c)] = f.k;
}

// The cast keeps bytes above 127 from becoming negative indexes where char is signed.
inline int kind_of(char c) { return scantable[static_cast<unsigned char>(c)]; }

EvalValue int_value(std::int64_t v) {
  EvalValue r;
  r.ival = v;
  return r;
}

// A real result keeps its integer part beside it, saturated.
EvalValue real_value(double v) {
  EvalValue r;
  r.rval = v;
  r.isreal = 1;
  // The range test comes before the conversion because converting an out-of-range double to an
  // integer is undefined. NaN, infinities and magnitudes from 9.2e18 up leave ival at its default.
  if (std::isfinite(v) && std::fabs(v) < 9.2e18) r.ival = static_cast<std::int64_t>(v);
  return r;
}

double as_real(const EvalValue& v) { return v.isreal ? v.rval : double(v.ival); }

// A real operand of an integer operator is truncated toward zero (saturated beyond the range).
std::int64_t as_int(const EvalValue& v) {
  if (!v.isreal) return v.ival;
  const double r = std::trunc(v.rval);
  if (std::isnan(r)) return 0;
  // The bound is 2 to the 63rd, one above the largest int64, which a double cannot hold exactly;
  // hence >= and not >.
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// Integer arithmetic goes through unsigned so that overflow wraps modulo 2 to the 64th instead of
// being undefined: the largest value plus 1 gives the smallest.
std::int64_t wrap_add(std::int64_t a, std::int64_t b) { return std::int64_t(std::uint64_t(a) + std::uint64_t(b)); }
std::int64_t wrap_sub(std::int64_t a, std::int64_t b) { return std::int64_t(std::uint64_t(a) - std::uint64_t(b)); }
std::int64_t wrap_mul(std::int64_t a, std::int64_t b) { return std::int64_t(std::uint64_t(a) * std::uint64_t(b)); }

// The -1 for any other character, the terminating null included, is what stops the digit loop in
// scan_number.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

EvalToken* new_token(EvalMem* chain, int kind) {
  auto* t = static_cast<EvalToken*>(mem_alloc(chain, sizeof(EvalToken)));
  if (!t) return nullptr;
  *t = EvalToken{};
  t->kind = kind;
  return t;
}

// Applies the operator `op` to the value stack (`nval` values); the code of a failure.
int apply(const EvalToken* op, EvalValue* vals, int& nval) {
  prt_tok(op);
  const int k = op->kind;
  const bool unary = k == kNegate || k == kNot || k == kComplement || k == kFunction || k == kAssign;
  // Catches a missing operand: "1+" reaches the plus with one value on the stack and fails here
  // instead of reading below it.
  if (nval < (unary ? 1 : 2)) return kEvalSyntax;
  if (unary) {
    EvalValue& v = vals[nval - 1];
    switch (k) {
      case kNegate:
        if (v.isreal) v = real_value(-v.rval);
        else v = int_value(wrap_sub(0, v.ival));
        break;
      case kNot: v = int_value(as_int(v) == 0 ? 1 : 0); break;
      case kComplement: v = int_value(~as_int(v)); break;
      // The value stays on the stack after the store, so an assignment is itself an expression and
      // a=b=3 sets both variables.
      case kAssign: op->var->val = v; break;
      default: {
        const double x = as_real(v);
        switch (op->func) {
          case 0: v = real_value(std::acos(x)); break;
          case 1: v = real_value(std::asin(x)); break;
          case 2: v = real_value(std::atan(x)); break;
          case 3: v = real_value(std::cos(x)); break;
          case 4: v = real_value(std::cosh(x)); break;
          case 5: v = real_value(std::exp(x)); break;
          case 6: v = real_value(std::log(x)); break;
          case 7: v = real_value(std::log10(x)); break;
          case 8: v = real_value(std::sin(x)); break;
          case 9: v = real_value(std::sinh(x)); break;
          case 10: v = real_value(x * x); break;
          case 11: v = real_value(std::sqrt(x)); break;
          case 12: v = real_value(std::tan(x)); break;
          case 13: v = real_value(std::tanh(x)); break;
          // Prints the integer part and leaves the operand unchanged as the result.
          case kDistanceMap: std::printf(" distanceMap(%ld) \n", long(v.ival)); break;
          default: return kEvalSyntax;
        }
      }
    }
    return kEvalOk;
  }
  // The operands are copied because the result takes the slot of the left one; the stack shrinks
  // by one value.
  const EvalValue a = vals[nval - 2], b = vals[nval - 1];
  --nval;
  EvalValue& r = vals[nval - 1];
  // Two integers are added, subtracted, multiplied and compared exactly; one real operand moves
  // the operation to double.
  const bool ints = !a.isreal && !b.isreal;
  switch (k) {
    case kPlus: r = ints ? int_value(wrap_add(a.ival, b.ival)) : real_value(as_real(a) + as_real(b)); break;
    case kMinus: r = ints ? int_value(wrap_sub(a.ival, b.ival)) : real_value(as_real(a) - as_real(b)); break;
    case kTimes:
    case kImplicit: r = ints ? int_value(wrap_mul(a.ival, b.ival)) : real_value(as_real(a) * as_real(b)); break;
    case kDivide:
      if (as_real(b) == 0.0) return kEvalDivZero;
      // Division gives a real even for two integers: 7/2 is 3.5 and 6/2 is the real 3.
      r = real_value(as_real(a) / as_real(b));
      break;
    case kPower: r = real_value(std::pow(as_real(a), as_real(b))); break;
    case kEqual: r = int_value(ints ? a.ival == b.ival : as_real(a) == as_real(b)); break;
    case kNotEqual: r = int_value(ints ? a.ival != b.ival : as_real(a) != as_real(b)); break;
    case kLess: r = int_value(ints ? a.ival < b.ival : as_real(a) < as_real(b)); break;
    case kGreater: r = int_value(ints ? a.ival > b.ival : as_real(a) > as_real(b)); break;
    case kLessEq: r = int_value(ints ? a.ival <= b.ival : as_real(a) <= as_real(b)); break;
    case kGreaterEq: r = int_value(ints ? a.ival >= b.ival : as_real(a) >= as_real(b)); break;
    default: {
      // The remaining operators work on integers, so real operands are cut first: 7.9 % 4 is 7 %
      // 4, which gives 3.
      const std::int64_t x = as_int(a), y = as_int(b);
      switch (k) {
        case kModulo:
          if (y == 0) return kEvalDivZero;
          // The remainder by -1 is 0 for any x, and computing it for the smallest int64 would
          // overflow. Otherwise the sign follows the left operand: -7 % 3 is -1.
          r = int_value(y == -1 ? 0 : x % y);
          break;
        // Both sides are already evaluated at this point, so there is no short circuit: 0 && 1/0
        // fails with kEvalDivZero.
        case kAnd: r = int_value((x != 0) && (y != 0)); break;
        case kOr: r = int_value((x != 0) || (y != 0)); break;
        case kBitAnd: r = int_value(x & y); break;
        case kBitOr: r = int_value(x | y); break;
        case kBitXor: r = int_value(x ^ y); break;
        // The count is taken modulo 64, since a shift by 64 or more or by a negative count is
        // undefined: 1 << 65 gives 2.
        case kShiftLeft: r = int_value(std::int64_t(std::uint64_t(x) << (y & 63))); break;
        case kShiftRight: r = int_value(x >> (y & 63)); break;
        default: return kEvalSyntax;
      }
    }
  }
  return kEvalOk;
}

// Whether the reduction pushes this token on the operator stack without applying anything.
bool pushed_as_prefix(int kind) {
  // These kinds stand before their operand, so nothing on the stack may be reduced when they
  // arrive: in 2 ** -1 the power still lacks its right value when the minus is met.
  return kind == kOpen || kind == kAssign || kind == kNegate || kind == kFunction || kind == kNot ||
         kind == kComplement;
}

}  // namespace

EvalMem* create_mem() {
  auto* m = static_cast<EvalMem*>(std::malloc(sizeof(EvalMem)));
  if (m) m->head = nullptr;
  return m;
}

void* mem_alloc(EvalMem* chain, std::size_t length) {
  if (!chain) return nullptr;
  // The 16-byte header keeps the payload that follows it on a 16-byte step from the malloc result,
  // so its alignment is preserved.
  static_assert(sizeof(EvalMemBlock) == 16);
  auto* b = static_cast<EvalMemBlock*>(std::malloc(sizeof(EvalMemBlock) + length));
  if (!b) return nullptr;
  b->prev = chain->head;
  b->data = b + 1;
  chain->head = b;
  return b->data;
}

void free_mem(EvalMem* chain) {
  if (!chain) return;
  for (EvalMemBlock* b = chain->head; b;) {
    // The link is read before the block that holds it is released.
    EvalMemBlock* prev = b->prev;
    std::free(b);
    b = prev;
  }
  std::free(chain);
}

int same_str(const char* a, const char* b) {
  if (a == b) return 1;
  if (!a || !b) return 0;
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return 0;
  // The loop stops at the end of the shorter string, so the two are equal only if both ended
  // there.
  return *a == *b ? 1 : 0;
}

// Compares at most n characters without regard to case; strings that end together earlier are
// equal. With n of 0 or less the answer is 0, even for the same pointer.
int same_str_len(const char* a, const char* b, int n) {
  if (n <= 0) return 0;
  if (a == b) return 1;
  if (!a || !b) return 0;
  for (int i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return 0;
    if (a[i] == '\0') return 1;
  }
  return 1;
}

EvalVarTable* create_vartable() {
  EvalMem* mem = create_mem();
  if (!mem) return nullptr;
  auto* t = static_cast<EvalVarTable*>(mem_alloc(mem, sizeof(EvalVarTable)));
  if (!t) {
    free_mem(mem);
    return nullptr;
  }
  t->first = nullptr;
  t->mem = mem;
  return t;
}

// The table record lives in its own chain: freeing the chain frees everything.
void free_vartable(EvalVarTable* table) {
  if (table) free_mem(table->mem);
}

void dump_vars(const EvalVarTable* table) {
  if (!table) {
    std::printf("no vars\n");
    return;
  }
  for (const EvalVar* v = table->first; v; v = v->next) {
    if (v->val.isreal) std::printf("'%s'=%g ", v->name, v->val.rval);
    else std::printf("'%s'=%ld ", v->name, long(v->val.ival));
  }
  std::printf("\n");
}

// Names match without regard to case, so A and a are one variable.
EvalVar* get_var(EvalVarTable* table, const char* name) {
  if (!table || !name) return nullptr;
  for (EvalVar* v = table->first; v; v = v->next)
    if (same_str(v->name, name)) return v;
  return nullptr;
}

// An existing variable is updated in place and keeps its first spelling; records never move, so
// the pointers that eval stores in tokens stay valid. The name is copied because the text it comes
// from is freed before a caller's table is.
EvalVar* put_var(EvalVarTable* table, const char* name, const EvalValue* value) {
  if (!table || !name || !value) return nullptr;
  EvalVar* v = get_var(table, name);
  if (!v) {
    v = static_cast<EvalVar*>(mem_alloc(table->mem, sizeof(EvalVar)));
    if (!v) return nullptr;
    const std::size_t len = std::strlen(name);
    v->name = static_cast<char*>(mem_alloc(table->mem, len + 1));
    if (!v->name) return nullptr;
    std::memcpy(v->name, name, len + 1);
    v->next = table->first;
    table->first = v;
  }
  v->val = *value;
  return v;
}

// Reads an unsigned number: hexadecimal after $, $x or 0x, else decimal with an optional fraction.
// There is no sign, leading blank or exponent. On failure it returns 0 and leaves both cursor and
// value untouched. Integers too large for 64 bits wrap.
int scan_number(const char** cursor, EvalValue* value) {
  const char* p = *cursor;
  EvalValue v;
  bool hex = false;
  if (p[0] == '$' && p[1] == 'x') {
    p += 2;
    hex = true;
  } else if (p[0] == '$') {
    p += 1;
    hex = true;
  } else if (p[0] == '0' && p[1] == 'x') {
    p += 2;
    hex = true;
  }
  if (hex) {
    std::uint64_t n = 0;
    int digits = 0;
    for (int d; (d = hex_digit(*p)) >= 0; ++p, ++digits) n = n * 16 + std::uint64_t(d);
    if (digits == 0) return 0;
    v.ival = std::int64_t(n);
  } else {
    std::uint64_t n = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) n = n * 10 + std::uint64_t(*p - '0');
    v.ival = std::int64_t(n);
    if (*p == '.') {
      ++p;
      // For 2.25 r starts at 2, gains 2 * 0.1, then 5 * 0.01; ival keeps the integer part 2.
      double r = double(v.ival), f = 0.1;
      int decimals = 0;
      for (; *p >= '0' && *p <= '9'; ++p, ++decimals) {
        r += (*p - '0') * f;
        f /= 10;
      }
      // A point needs a digit after it: .5 is accepted, "1." is refused.
      if (decimals == 0) return 0;
      digits += decimals;
      v.rval = r;
      v.isreal = 1;
    }
    if (digits == 0) return 0;
  }
  *value = v;
  *cursor = p;
  return 1;
}

void init_scantable() { std::call_once(scantable_ok, build_scantable); }

// A higher number binds tighter. The implicit product is above division, so 6/2(3) is 6/(2*3) = 1.
// && and || share a level and go left to right: 1||0&&0 is (1||0)&&0 = 0. kOpen is the lowest kind
// that gets stacked, which makes it stop every reduction.
int precedence(const EvalToken* t) {
  switch (t->kind) {
    case kOpen: return 1;
    case kClose: return 2;
    case kPlus: case kMinus: return 10;
    case kTimes: case kDivide: case kModulo: return 11;
    case kImplicit: return 14;
    case kPower: return 12;
    case kAnd: case kOr: return 4;
    case kBitAnd: return 6;
    case kBitOr: case kBitXor: return 5;
    case kEqual: case kNotEqual: return 7;
    case kLess: case kGreater: case kLessEq: case kGreaterEq: return 8;
    case kShiftLeft: case kShiftRight: return 9;
    case kAssign: return 3;
    case kNegate: case kNot: case kComplement: return 13;
    case kFunction: return 2;
    default: return 0;
  }
}

void prt_tok(const EvalToken* t) {
  // Indexed by kind; the two nulls are kName and kNumber, printed by the branches above the
  // lookup.
  static constexpr const char* ops[] = {"( ",  ") ",  nullptr, nullptr, "+ ",  "- ",  "* ",  "*i ", "/ ",
                                        "% ",  "** ", "&& ",   "|| ",   "& ",  "| ",  "^ ",  "== ", "!= ",
                                        "< ",  "> ",  "<= ",   ">= ",   "<< ", ">> "};
  const int k = t->kind;
  if (k == kName) std::printf("%s ", t->start);
  else if (k == kNumber) {
    if (t->val.isreal) std::printf("%g ", t->val.rval);
    else std::printf("%ld ", long(t->val.ival));
  } else if (k == kAssign) std::printf("%s = ", t->start);
  else if (k == kNegate) std::printf("_ ");
  else if (k == kFunction) std::printf("%s ", functable[t->func]);
  else if (k == kNot) std::printf("! ");
  else if (k == kComplement) std::printf("~ ");
  else if (k >= 0 && k <= kShiftRight && ops[k]) std::fputs(ops[k], stdout);
  else std::printf("?? (%d)", k);
}

void prt_stk() { std::printf("\n"); }
void prt_lst() { std::printf("\n"); }

// Cuts one statement and leaves *cursor after its semicolon or at the end of the text. An empty
// statement gives kEvalOk with *first null. On failure *first is null too and the names are left
// without terminators.
int tokenize(EvalMem* chain, char** cursor, EvalToken** first) {
  init_scantable();
  *first = nullptr;
  char* p = *cursor;
  // One block of records for the statement: never more tokens than characters.
  const std::size_t room = std::strlen(p) + 1;
  auto* pool = static_cast<EvalToken*>(mem_alloc(chain, room * sizeof(EvalToken)));
  if (!pool) return kEvalMemory;
  std::size_t used = 0;
  EvalToken* last = nullptr;
  auto add = [&](int kind) {
    EvalToken* t = &pool[used++];
    *t = EvalToken{};
    t->kind = kind;
    if (last) last->next = t;
    else *first = t;
    last = t;
    return t;
  };
  int code = kEvalOk;
  while (*p) {
    const int k = kind_of(*p);
    if (k == kBlank) {
      ++p;
      continue;
    }
    if (k == kSemicolon) {
      ++p;
      break;
    }
    if (k == kName) {
      char* s = p;
      while (*p && kind_of(*p) == kName) ++p;
      EvalToken* t = add(kName);
      t->start = s;
      t->end = p;
      const int len = int(p - s);
      for (int f = 0; functable[f]; ++f) {
        // The length test is needed because the comparison covers only len characters: without it
        // the name "a" would match "acos". A function name becomes kFunction here, so it cannot be
        // assigned to.
        if (int(std::strlen(functable[f])) == len && same_str_len(functable[f], s, len)) {
          t->kind = kFunction;
          t->func = f;
          break;
        }
      }
      continue;
    }
    if (k == kNumber) {
      EvalValue v;
      const char* q = p;
      if (!scan_number(&q, &v)) {
        code = kEvalSyntax;
        break;
      }
      p = const_cast<char*>(q);
      add(kNumber)->val = v;
      continue;
    }
    const char c = *p, n = p[1];
    // Pairs are tried before single characters, otherwise == would be taken for an assignment and
    // ** for two products.
    int two = -1;
    if (c == '*' && n == '*') two = kPower;
    else if (c == '&' && n == '&') two = kAnd;
    else if (c == '|' && n == '|') two = kOr;
    else if (c == '<' && n == '<') two = kShiftLeft;
    else if (c == '<' && n == '=') two = kLessEq;
    else if (c == '>' && n == '>') two = kShiftRight;
    else if (c == '>' && n == '=') two = kGreaterEq;
    else if (c == '!' && n == '=') two = kNotEqual;
    else if (c == '=' && n == '=') two = kEqual;
    if (two >= 0) {
      add(two);
      p += 2;
      continue;
    }
    if (k == kAssign) {
      // The name before it becomes the target.
      if (!last || last->kind != kName) {
        code = kEvalSyntax;
        break;
      }
      // The '=' gets no token of its own: the name's token turns into the assignment operator,
      // which later stands before its value like a prefix.
      last->kind = kAssign;
      ++p;
      continue;
    }
    if (k == kOther) {
      code = kEvalSyntax;
      break;
    }
    add(k);
    ++p;
  }
  if (code == kEvalOk) {
    // The names end in place in the copy of the text.
    for (EvalToken* t = *first; t; t = t->next)
      if (t->kind == kName || t->kind == kAssign) *t->end = '\0';
  } else {
    *first = nullptr;
  }
  *cursor = p;
  return code;
}

// Evaluates one token list, changing it on the way. Variables first named by an assignment are
// created as 0 before anything is computed, and they stay in the table even if the statement then
// fails.
int eval(EvalMem* chain, EvalToken* first, EvalVarTable* table, EvalValue* value) {
  EvalToken* open = new_token(chain, kOpen);
  EvalToken* close = new_token(chain, kClose);
  if (!open || !close) return kEvalMemory;
  // The added parentheses make the final close reduce whatever is still stacked, so the end of the
  // statement needs no separate step.
  open->next = first;
  int count = 2;
  EvalToken* last = open;
  for (EvalToken* t = first; t; t = t->next) {
    last = t;
    ++count;
  }
  last->next = close;

  // Unary minus and implicit multiplications.
  for (EvalToken* prev = open; prev->next; prev = prev->next) {
    EvalToken* cur = prev->next;
    const int pk = prev->kind, ck = cur->kind;
    const bool prev_operand = pk == kClose || pk == kName || pk == kNumber;
    if (ck == kMinus && !prev_operand) cur->kind = kNegate;
    if (prev_operand && (ck == kOpen || ck == kName || ck == kNumber || ck == kFunction)) {
      if ((pk == kName && ck == kName) || (pk == kNumber && ck == kNumber)) return kEvalSyntax;
      EvalToken* mul = new_token(chain, kImplicit);
      if (!mul) return kEvalMemory;
      mul->next = cur;
      prev->next = mul;
      ++count;
    }
  }

  // Names: from the table, else from the environment (then kept in the table).
  for (EvalToken* t = open; t; t = t->next) {
    prt_tok(t);
    if (t->kind == kAssign) {
      // The target stands before its value in the list, so in t=t+1 with a new t the right-hand t
      // finds the fresh 0 and not the environment; the result is 1.
      t->var = get_var(table, t->start);
      if (!t->var) {
        const EvalValue zero;
        t->var = put_var(table, t->start, &zero);
        if (!t->var) return kEvalMemory;
      }
    } else if (t->kind == kName) {
      t->var = get_var(table, t->start);
      if (!t->var) {
        const char* env = std::getenv(t->start);
        if (!env) return kEvalUnknown;
        EvalValue v;
        // The environment text must begin with a digit, '$' or '.', so "-3" is a syntax error;
        // what follows the number is ignored.
        if (!scan_number(&env, &v)) return kEvalSyntax;
        t->var = put_var(table, t->start, &v);
        if (!t->var) return kEvalMemory;
      }
    }
  }
  prt_lst();

  // A token pushes at most one value and one operator, so count entries, with the parentheses and
  // implicit products included, suffice for both stacks.
  auto* vals = static_cast<EvalValue*>(mem_alloc(chain, std::size_t(count) * sizeof(EvalValue)));
  auto* ops = static_cast<const EvalToken**>(mem_alloc(chain, std::size_t(count) * sizeof(EvalToken*)));
  if (!vals || !ops) return kEvalMemory;
  int nval = 0, nop = 0;
  for (const EvalToken* t = open; t; t = t->next) {
    prt_tok(t);
    const int k = t->kind;
    if (k == kNumber) {
      vals[nval++] = t->val;
    } else if (k == kName) {
      // The value is read when the name is reached, before assignments still waiting on the
      // operator stack are carried out.
      vals[nval++] = t->var->val;
    } else if (pushed_as_prefix(k)) {
      ops[nop++] = t;
    } else {
      const int prec = precedence(t);
      // Equal precedence is reduced too, which groups from the left: 10-3-2 is 7-2 = 5. In 2+3*4
      // the product outranks the stacked plus, so it waits above it and is applied first, giving
      // 14.
      while (nop > 0 && precedence(ops[nop - 1]) >= prec) {
        const int code = apply(ops[nop - 1], vals, nval);
        if (code != kEvalOk) return code;
        --nop;
      }
      if (k == kClose) {
        // A surplus ")" has already used up the outer open parenthesis, so the next close finds an
        // empty stack.
        if (nop == 0 || ops[nop - 1]->kind != kOpen) return kEvalSyntax;
        --nop;
      } else {
        ops[nop++] = t;
      }
    }
  }
  prt_stk();
  // A missing ")" leaves an open parenthesis on the operator stack; "()" leaves no value, and
  // operands without an operator between them leave more than one.
  if (nval != 1 || nop != 0) return kEvalSyntax;
  *value = vals[0];
  return kEvalOk;
}

// Returns kEvalOk or the code of the first failure, which ends the run; assignments made by
// earlier statements remain in the caller's table. A null text or result gives kEvalMemory.
int evaluate(const char* text, EvalValue* result, EvalVarTable* table) {
  EvalVarTable* own = nullptr;
  if (!table) {
    // Without a caller's table the variables last for this call only, yet are shared by its
    // statements: "a=2; a*3" gives 6.
    own = create_vartable();
    if (!own) return kEvalMemory;
    table = own;
  }
  init_scantable();
  int code = kEvalOk;
  EvalMem* chain = create_mem();
  if (!chain || !text || !result) {
    code = kEvalMemory;
  } else {
    const std::size_t len = std::strlen(text);
    char* copy = static_cast<char*>(mem_alloc(chain, len + 1));
    if (!copy) {
      code = kEvalMemory;
    } else {
      // tokenize writes terminators into the text, so it works on this copy and the caller's
      // string stays unchanged.
      std::memcpy(copy, text, len + 1);
      char* cursor = copy;
      while (*cursor) {
        EvalToken* first = nullptr;
        code = tokenize(chain, &cursor, &first);
        if (code != kEvalOk) break;
        *result = EvalValue{};
        if (!first) continue;
        code = eval(chain, first, table, result);
        if (code != kEvalOk) {
          *result = EvalValue{};
          break;
        }
      }
    }
  }
  free_mem(chain);
  free_vartable(own);
  return code;
}
