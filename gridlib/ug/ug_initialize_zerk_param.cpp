// The input parameters of the suite's unstructured grid generators, for dimension code n_dim: 2 and
// 3 (planar and volume generators) share the background-grid, conversion and quality entries, 3 adds
// the PSDATA entries, 4 reads a CAD file or grid and writes a surface grid.
#include <cstring>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"

namespace {

// Which codes register an entry.
enum class Codes { all, two_three, three, from_three, to_three, above_three };

// Code 2 takes the classes all, two_three and to_three; code 3 takes each class but above_three;
// code 4 takes all, from_three and above_three. The range tests also answer for other codes: 5 is
// treated like 4, and 1 gets all and to_three.
bool registers(Codes c, int n_dim) {
  switch (c) {
    case Codes::all: return true;
    case Codes::two_three: return n_dim == 2 || n_dim == 3;
    case Codes::three: return n_dim == 3;
    case Codes::from_three: return n_dim >= 3;
    case Codes::to_three: return n_dim <= 3;
    case Codes::above_three: return n_dim > 3;
  }
  // Reached only by a value without a case. A new enumerator that is not added to the switch would
  // end here, and its entries would stay out of every record without an error.
  return false;
}

// A switch that stands for a text of assignments to other entries. Its description is registered
// as both the short and the long help text, so there is no info field.
struct General {
  const char* name;
  // Goes in as the kind number, where ug_initialize_param puts 2 for its 'g' rows. Only -grow has
  // 3: its text ends in an open "cdfr=", so the rate must come with the switch, while -grow1 has
  // 1.2 written out.
  int kind;
  // Blank-separated name=value pairs, so that one switch can cover several entries: -met3 stands
  // for mmet=1 and mpp=3. Null, as in -igen, means that the text depends on the dimension code and
  // is chosen at registration.
  const char* assignments;
  int rank;
  // Keep this in step with the entries the switch names, or a record could hold a switch without
  // its target: -no_psdata and PSDATA_File_Flag are both three, -backgen and mbackgen both
  // two_three.
  Codes codes;
  const char* description;
};

// One integer parameter with two columns of defaults but a single range. nelemdm, for example, is
// 100 for codes 2 and 4 and 1000 for code 3.
struct IntEntry {
  const char* name;
  int default_24, default_other;  // the default for codes 2 and 4, and for every other code (mdse: 0 for 3)
  // Both default columns lie within these bounds in every row, and a changed default has to as
  // well. For nelemdm the first column sits right on the minimum of 100, so raising that minimum
  // would shut out the default of codes 2 and 4.
  int minimum, maximum, rank;
  Codes codes;
  const char* description;
  const char* info;
};

// Unlike the integer rows, these have no code class: every real parameter is registered for every
// code, and only the default varies.
struct RealEntry {
  const char* name;
  double default_24, default_other;  // as for the ints (cdfn2: 0.65 for 3)
  // Some defaults sit on a bound: ctol has 0.94 as default and maximum, dfmax has -1.0 as default
  // and minimum. Narrowing such a range needs a new default too.
  double minimum, maximum;
  int rank;
  const char* description;
  const char* info;
};

// Code 4 gets the rows marked all, code 2 those and the two_three rows, code 3 the whole table.
// Some texts reach beyond the tables here: Program_Flag in -convert is an entry of
// ug_initialize_param, so the record needs the common parameters as well.
const General generals[] = {
    {"-backgen", 2, "mbackgen=1", 2, Codes::two_three, "Write a background grid and length-scale files."},
    {"-backgen2", 2, "mbackgen=2", 2, Codes::two_three, "Generate a background grid internally."},
    {"-backgen3", 2, "mbackgen=3", -1, Codes::two_three, "Return the background grid data."},
    {"-met2", 2, "mmet=1 mpp=2", 3, Codes::all, "Metric space with advancing-front point placement."},
    {"-met3", 2, "mmet=1 mpp=3", 3, Codes::all, "Metric space with advancing-point point placement."},
    {"-ext", 2, "meval=1", 2, Codes::all, "External evaluation."},
    {"-grow", 3, "mdf=2 cdfs=1.0 cdfr=", 2, Codes::all, "Geometric growth at the given rate."},
    {"-grow1", 2, "mdf=2 cdfs=1.0 cdfr=1.2", 2, Codes::all, "Geometric growth, rate 1.2."},
    {"-grow2", 2, "mdf=2 cdfs=0.5 cdfr=1.5", 2, Codes::all, "Geometric growth, rate 1.5."},
    {"-grow3", 2, "mdf=2 cdfs=0.0 cdfr=2.0", 2, Codes::all, "Geometric growth, rate 2.0."},
    {"-igen", 2, nullptr, 2, Codes::two_three, "Initial grid only."},
    {"-no_back", 2, "BG_Flag=0", 2, Codes::all, "Do not read a background grid."},
    {"-no_psdata", 2, "PSDATA_File_Flag=0", 2, Codes::three, "Do not read a PSDATA file."},
    {"-no_source", 2, "msource=0", 2, Codes::two_three, "Do not use sources."},
    {"-convert", 2, "Program_Flag=0", 2, Codes::two_three, "Convert the input grid only."},
    {"-qstat", 2, "Program_Flag=0 mqchk=0 Output_Grid_File_Name=_null_", 2, Codes::two_three,
     "Report grid quality statistics."},
    {"-qchk", 2, "Program_Flag=0 mqchk=2 Output_Grid_File_Name=_null_", 2, Codes::three, "Check grid quality."},
};

// The name mdse is compared as text during registration, so renaming that row would bring back its
// column default for code 3. The melem maximum of 2000000000 is close to the largest 32-bit int,
// 2147483647, and leaves little room to raise it.
const IntEntry ints[] = {
    {"BG_Flag", 1, 1, 0, 1, 4, Codes::all, "Background grid and length-scale function file flag.",
     "If BG_Flag=0 then do not read a background grid and length-scale function file. ; If BG_Flag=1 then read "
     "them when they exist."},
    {"PSDATA_File_Flag", 1, 1, 0, 1, 2, Codes::three, "Control reading of PSDATA file.",
     "If PSDATA_File_Flag=0 then do not read a PSDATA file. ; If PSDATA_File_Flag=1 then read it when it exists."},
    {"malign", 1, 1, 0, 2, 3, Codes::all, "Metric alignment flag.", "Metric alignment flag."},
    {"mbackgen", 0, 0, 0, 5, 5, Codes::two_three, "Generate a background grid.",
     "If mbackgen=0 then do not generate a background grid. ; If mbackgen=1 then write a background grid and "
     "length-scale files only. ; If mbackgen=2 then generate one internally and continue. ; If mbackgen=3 then "
     "return the data through the interface only. ; If mbackgen=4 then as 2 and also return element neighbours. "
     "; mbackgen=5 is for internal use."},
    {"mdf", 1, 1, 1, 2, 2, Codes::all, "Distribution function flag.",
     "If mdf=1 then the distribution function is interpolated. ; If mdf=2 then it grows geometrically from the "
     "boundaries."},
    {"mdse", 1, 1, 0, 1, 4, Codes::all, "Small edge deletion flag.",
     "If mdse=0 then do not delete small edges. ; If mdse=1 then delete them."},
    {"melem", 0, 0, 0, 2000000000, 4, Codes::all, "Maximum number of elements.",
     "Maximum number of elements. ; If melem=0 then the generator estimates its dimensions."},
    {"mmet", 0, 0, 0, 2, 3, Codes::all, "Metric space flag.",
     "If mmet=0 then do not use a metric space. ; If mmet=1 then use a metric space. ; If mmet=2 then use a "
     "metric space with source growth."},
    {"mw_met_hist", 0, 0, 0, 1, 4, Codes::all, "Output flag for metric space analysis information.",
     "If mw_met_hist=1 then write metric space analysis information."},
    {"mpp", 2, 2, 1, 3, 4, Codes::all, "Point placement flag.",
     "If mpp=1 then use centroid point placement. ; If mpp=2 then use advancing-front point placement. ; If "
     "mpp=3 then use advancing-point point placement."},
    {"meval", 0, 0, -1, 100, 4, Codes::all, "External evaluation option flag.",
     "meval=-2 (interpolation from sources) and meval=-1 (from a background grid) are set internally. ; If "
     "meval=0 then use no external sizing. ; If meval=1 to 10 then use the built-in test sizing cases."},
    {"msource", 1, 1, 0, 3, 2, Codes::all, "Source option flag.",
     "If msource=0 then use no sources. ; If msource=1 then insert sources. ; If msource=2 then interpolate "
     "through bins. ; If msource=3 then use external sources."},
    {"mw_func", 0, 0, 0, 1, 4, Codes::two_three, "Write BG function file flag.",
     "If mw_func=1 then write the background function file."},
    {"mw_func_type", 1, 1, 1, 2, 4, Codes::two_three, "Write BG function file flag.",
     "If mw_func_type=1 then write UGRID and SFUNC files. ; If mw_func_type=2 then write MESHB and SOLB files."},
    {"m_debug_mode", 0, 0, 0, 1, 5, Codes::all, "Debug mode flag.", "Debug mode flag."},
    {"nelemdm", 100, 1000, 100, 10000000, 5, Codes::all, "Minimum number of elements to allocate.",
     "Minimum number of elements to allocate."},
    {"nelpnn", 2, 5, 2, 7, 5, Codes::all, "Number of elements per node.", "Number of elements per node."},
    {"nelpnni", 3, 5, 2, 100, 5, Codes::all, "Number of initial elements per node.",
     "Number of initial elements per node."},
    {"ninsmax", 100, 3, 1, 10000000, 5, Codes::all, "Maximum element subdivisions.", "Maximum element subdivisions."},
    {"nmnrealloc", 1000, 10000, 100, 10000000, 5, Codes::all, "Minimum array elements to reallocate.",
     "Minimum array elements to reallocate."},
    {"ngen", 10000, 10000, 0, 10000000, 5, Codes::all, "Maximum number of grid passes.",
     "Maximum number of grid passes."},
    {"ninlpp", 0, 4, 0, 10000000, 4, Codes::all, "Maximum initial point placement passes.",
     "Maximum initial point placement passes."},
    {"nlsrpp", 0, 0, 0, 10000000, 4, Codes::all, "Maximum LSR point placement passes.",
     "Maximum LSR point placement passes."},
    {"nnpbchk", 100, 100, 10, 10000, 5, Codes::all, "Quad-/Oct-tree bin checking node limit.",
     "Quad-/Oct-tree bin checking node limit."},
    {"nnpbeval", 10, 10, 10, 10000, 5, Codes::all, "Quad-/Oct-tree bin evaluation node limit.",
     "Quad-/Oct-tree bin evaluation node limit."},
    {"nnpnni", 2, 2, 1, 10, 5, Codes::all, "Number of nodes per initial node.", "Number of nodes per initial node."},
    {"nqual", 1, 2, 0, 10, 5, Codes::all, "Number of quality improvement passes.",
     "Number of quality improvement passes."},
    {"nsmth", 3, 3, 0, 10, 5, Codes::all, "Number of smoothing iterations.", "Number of smoothing iterations."},
};

// For dfmax a negative value means no limit, and zero has a meaning of its own, so zero cannot be
// used to switch the limit off. The name cdfn2 is tied to a comparison in the registration loop,
// as mdse is among the integers.
const RealEntry reals[] = {
    {"angdbe", 30.0, 30.0, 0.0, 179.9, 4, "Discontinuous boundary edge angle.", "Discontinuous boundary edge angle."},
    {"bdfmchk", 1.0, 1.0, 1.0, 100000.0, 5, "Quad-/Oct-tree bin checking size factor.",
     "Quad-/Oct-tree bin checking size factor."},
    {"bdfmeval", 1.0, 1.0, 1.0, 100000.0, 5, "Quad-/Oct-tree bin evaluation size factor.",
     "Quad-/Oct-tree bin evaluation size factor."},
    {"cdf", 1.0, 1.2, 0.5, 3.0, 3, "Distribution function multiplier.", "Distribution function multiplier."},
    {"cdff", 1.5, 1.5, 1.1, 3.0, 5, "Satisfied edge length multiplier.", "Satisfied edge length multiplier."},
    {"cdff2", 2.0, 2.0, 1.1, 3.0, 5, "Satisfied edge length multiplier #2.", "Satisfied edge length multiplier #2."},
    {"cdse", 0.25, 0.25, 0.0, 0.7, 4, "Small edge factor.", "Small edge factor."},
    {"cbidx", 1.0, 2.0, 1.0, 100000.0, 5, "Initial bounding box size factor.", "Initial bounding box size factor."},
    {"cdfm", 0.0, 0.0, 0.0, 1.0, 4, "Distribution function weighting factor.",
     "Distribution function weighting factor."},
    {"cdfn", 0.7, 0.7, 0.5, 0.9, 5, "Nearby node factor.", "Nearby node factor."},
    {"cdfn2", 0.7, 0.7, 0.5, 0.9, 5, "Nearby node factor #2.", "Nearby node factor #2."},
    {"cdfr", 1.1, 1.1, 1.0, 3.0, 3, "Maximum geometric growth rate.", "Maximum geometric growth rate."},
    {"cdfrsrc", 1.2, 1.2, 1.0, 3.0, 2, "Maximum geometric source growth rate.",
     "Maximum geometric source growth rate."},
    {"cdfs", 1.0, 1.0, 0.0, 10.0, 3, "Distribution function exclusion zone.", "Distribution function exclusion zone."},
    {"cdfssrc", 2.0, 2.0, 0.0, 100.0, 2, "Source distribution function exclusion zone.",
     "Source distribution function exclusion zone."},
    {"cinlpp", 0.01, 0.1, 0.0, 0.5, 4, "Initial point placement factor.", "Initial point placement factor."},
    {"cnnpnni", 1.5, 1.25, 1.0, 3.0, 5, "Number of initial nodes multiplier.", "Number of initial nodes multiplier."},
    {"crealloc", 1.25, 1.25, 1.05, 2.0, 5, "Reallocation multiplier.", "Reallocation multiplier."},
    {"csmin", 0.5, 0.8, 0.4, 0.9, 5, "Tolerance exponent for searching.", "Tolerance exponent for searching."},
    {"csmini", 0.25, 0.25, 0.125, 0.9, 5, "Initial tolerance exponent.", "Initial tolerance exponent."},
    {"ctol", 0.94, 0.94, 0.8, 0.94, 5, "Overall tolerance exponent.", "Overall tolerance exponent."},
    {"csmth", 0.5, 0.5, 0.0, 1.0, 5, "Smoothing coefficient.", "Smoothing coefficient."},
    {"csrcw", 0.8, 0.8, 0.0, 1.0, 4, "Source weight.", "Source weight."},
    {"dfmax", -1.0, -1.0, -1.0, 1e19, 2, "Maximum distribution function.",
     "If dfmax<0 then the distribution function has no limit. ; If dfmax=0 then it is limited by the largest "
     "boundary value. ; If dfmax>0 then it is limited by that value."},
    {"lsrpplim", 0.01, 0.01, 0.0, 1.0, 4, "LSR point placement limit factor.", "LSR point placement limit factor."},
    {"relem0", 0.1, 0.1, 0.0, 1.0, 5, "Re-numbering limit.", "Re-numbering limit."},
    {"vsmthb", 0.5, 0.5, 0.0, 1.0, 5, "Smoothing reduction factor.", "Smoothing reduction factor."},
};

// A file or case name. There is no default column, because the one default that is not empty
// depends on the dimension code and is picked at registration.
struct TextEntry {
  const char* name;
  const char* alt_names;
  Codes codes;
  const char* description;
};

// Input_Grid_File_Name and Input_File_Name share the alternatives -i, -igrid and -case. Their
// classes to_three and above_three never hold together and between them cover every code, so a
// record gets exactly one of the two. Widening either class would let -i name two entries.
const TextEntry texts[] = {
    {"BG_Case_Name", "-ib -iback -bcase", Codes::from_three, "Background grid case name."},
    {"Input_Grid_File_Name", "-i -igrid -case", Codes::to_three, "Input grid file name."},
    {"Input_File_Name", "-i -cad -igrid -case", Codes::above_three, "Input CAD or grid file name."},
    {"Output_Grid_File_Name", "-o -ogrid", Codes::all, "Output grid file name."},
};

}  // namespace

// Adds switches, integers, reals and texts in that order, then adjusts Message_Flag for code 4. A
// nonzero result from a registration call is returned at once, with the entries added so far still
// in the record. The code n_dim is not checked: a value outside 2 to 4 takes what the range tests
// give it and the second default column. ug_initialize_param has to come first, as the
// Message_Flag lookup needs its entry.
int ug_initialize_zerk_param(int n_dim, UG_Param_Struct* record) {
  bool code_24 = n_dim == 2 || n_dim == 4;
  for (const General& g : generals) {
    if (!registers(g.codes, n_dim)) continue;
    // Only a null text gets past the first choice. For -igen this gives "ngen=0 nqual=0 mqrgen=0"
    // with code 3 and "ngen=0 nqual=0" with code 2, the only other code that registers it.
    const char* assignments = g.assignments ? g.assignments
                              : n_dim == 3  ? "ngen=0 nqual=0 mqrgen=0"
                                            : "ngen=0 nqual=0";
    // The assignments go in as the default text of the switch. The empty second argument leaves it
    // without alternative names.
    if (int err = ug_set_char_param_struct(g.name, "", g.description, g.description, assignments, g.rank, g.kind,
                                           record))
      return err;
  }
  for (const IntEntry& e : ints) {
    if (!registers(e.codes, n_dim)) continue;
    int def = code_24 ? e.default_24 : e.default_other;
    // Has to follow the column choice, which holds 1 for mdse in both columns; small edges are
    // thus kept by default for code 3 and deleted for the others.
    if (n_dim == 3 && std::strcmp(e.name, "mdse") == 0) def = 0;
    if (int err = ug_set_int_param_struct(e.name, "", e.description, e.info, e.rank, 0, def, e.minimum, e.maximum,
                                          record))
      return err;
  }
  for (const RealEntry& e : reals) {
    double def = code_24 ? e.default_24 : e.default_other;
    // Here too the exception comes after the column choice: cdfn2 is 0.65 for code 3 and 0.7
    // otherwise, both inside its range of 0.5 to 0.9.
    if (n_dim == 3 && std::strcmp(e.name, "cdfn2") == 0) def = 0.65;
    if (int err = ug_set_double_param_struct(e.name, "", e.description, e.info, e.rank, 0, def, e.minimum,
                                             e.maximum, record))
      return err;
  }
  for (const TextEntry& t : texts) {
    if (!registers(t.codes, n_dim)) continue;
    // Input names and the background case start empty. The output name starts as a text with a
    // leading dot, ".surf" for code 4 and ".b8.ugrid" for every other code.
    const char* def = std::strcmp(t.name, "Output_Grid_File_Name") != 0 ? "" : n_dim == 4 ? ".surf" : ".b8.ugrid";
    // The two 1s are the rank and the kind, the same kind that 's' rows get in
    // ug_initialize_param.
    if (int err = ug_set_char_param_struct(t.name, t.alt_names, t.description, t.description, def, 1, 1, record))
      return err;
  }
  // Stands after the last registration and before the direct writes to Message_Flag, so that those
  // writes have the last word whatever this call stores.
  ug_set_param_def(record);
  if (n_dim == 4) {
    int value = 0;
    // The result is what matters here: it serves as the index into the Int_Param arrays, with 0 a
    // valid one. A negative result leaves the record as it is, and the number read into value is
    // not used.
    int i = ug_get_int_param_("Message_Flag", &value, record);
    // Code 4 thus starts with the minimal one-line messages instead of the common default of 1.
    // Default and minimum are written along with the value, so that the three agree; the maximum
    // is left alone, and a higher setting up to it stays possible.
    if (i >= 0) record->Int_Param_Value[i] = record->Int_Param_Default[i] = record->Int_Param_Min[i] = -1;
  }
  return 0;
}
