// A small interpreter of arithmetic and logical expressions over named variables.
//
// One text holds statements separated by ";"; each is an expression with + - * / % ** (power),
// comparisons, && || & | ^ << >> ! ~, unary minus, assignments (x = ...), implicit multiplication
// (2x, 2(x+1), a 2), decimal and hexadecimal ($1F, $x1F, 0x1F) numbers, the functions acos asin
// atan cos cosh exp ln log sin sinh sqr sqrt tan tanh distanceMap, and variables. The value of the
// last statement is returned. A name found neither in the table nor among the functions is read
// from the environment (its text must begin with a number) and added to the table. Names and
// functions compare without regard to case; the environment is searched under the exact spelling.
// Evaluating prints a trace of the tokens on standard output.
#pragma once
#include <cstddef>
#include <cstdint>

// Return codes of `evaluate`, `tokenize` and `eval`.
enum EvalCode : int {
  kEvalOk = 0,
  kEvalSyntax = 2,     // syntax error, unreadable number, environment value not a number
  kEvalUnknown = 3,    // name in neither the table nor the environment
  kEvalMemory = 8,     // memory exhausted, or no text
  kEvalDivZero = 9,    // division or remainder by zero
};

// A value: the integer or the real, as the flag says (0 integer, 1 real). A real literal keeps its
// integer part in `ival` too.
struct EvalValue {
  std::int64_t ival = 0;
  double rval = 0.0;
  int isreal = 0;
};

// The memory chain: every block linked at the head, all freed at once.
struct EvalMemBlock {
  EvalMemBlock* prev;
  void* data;
};
struct EvalMem {
  EvalMemBlock* head = nullptr;
};

struct EvalVar {
  EvalVar* next;
  EvalValue val;
  char* name;
};
// Variables newest first; their records and names come from the table's own chain.
struct EvalVarTable {
  EvalVar* first;
  EvalMem* mem;
};

struct EvalToken {
  EvalToken* next;
  EvalVar* var;      // the variable a name or an assignment names, after resolution
  EvalValue val;     // numbers
  int kind;          // see the kinds in vardoa_eval.cpp
  int func;          // functions: index in the function table
  char* start;       // the name, in the evaluator's copy of the text
  char* end;
};

// Evaluates `text`; `result` receives the value of the last statement. Without a table a private
// one is used for the call.
int evaluate(const char* text, EvalValue* result, EvalVarTable* table);

EvalVarTable* create_vartable();
void free_vartable(EvalVarTable* table);
// "'%s'=%ld " or "'%s'=%g " per variable, newest first, then a new line; "no vars" without a table.
void dump_vars(const EvalVarTable* table);
EvalVar* get_var(EvalVarTable* table, const char* name);
// Sets the variable's value, creating it when absent; none when memory runs out or an argument is
// missing.
EvalVar* put_var(EvalVarTable* table, const char* name, const EvalValue* value);

EvalMem* create_mem();
void* mem_alloc(EvalMem* chain, std::size_t length);
void free_mem(EvalMem* chain);

// 1 when equal ignoring case (the same pointer always, a missing string never).
int same_str(const char* a, const char* b);
// The same over at most n characters; 0 for n = 0.
int same_str_len(const char* a, const char* b, int n);
// Reads a number at the cursor and moves the cursor past it: 1, or 0 when none starts there.
int scan_number(const char** cursor, EvalValue* value);

// The steps of one statement: tokens from the cursor up to the next ";" (the cursor moves past it),
// then their value.
int tokenize(EvalMem* chain, char** cursor, EvalToken** first);
int eval(EvalMem* chain, EvalToken* first, EvalVarTable* table, EvalValue* value);

// Builds the character table (once per process, safe from concurrent first calls).
void init_scantable();
int precedence(const EvalToken* token);
void prt_tok(const EvalToken* token);
void prt_stk();
void prt_lst();
