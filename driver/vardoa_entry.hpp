// The program entry's services: capability queries, integer-size check, banner and command-line echo.
#pragma once
#include <string>
#include <vector>

// Answers "-has-egadslite" / "-has-egads" when one of them is the first argument: prints the
// answer and ends the process with status 0. Returns otherwise.
void vardoa_embedoptions(int argc, char** argv);

// Ends the run with code 16 when the kernel's default integer is not 4 bytes.
void vardoa_checkcompil();

// The 23-line banner on standard output.
void vardoa_welcome();

// "\n  Command line: " then every word framed by one blank, then an empty line.
void vardoa_commandLine(int argc, char** argv);

// One line naming the option a run lacks and a command that has it: "<lead>: ADD <option>, FOR
// EXAMPLE: vardo.a <example> " (lead null: the line starts with "  ## ADD").
void vardoa_addOption(const char* lead, const char* option, const std::string& example);

// One warning line for each option given without the option it needs to act: boundary-layer sizes
// without a wall ("-bl-surf-ids"), "-npart" without "-parallel" or "-nproc"; and one for a layer data
// file ("-bl-data", or DEFAULT.vrent beside a layer run), which vardo.a does not read.
struct Parser;
void vardoa_warnOptionPairs(const Parser& P);

// The reference lists of the options that name surfaces, lines or domains, as a run was asked them:
// the walls ("-bl-surf-ids") and symmetry planes ("-bl-sym-ids") of the layers, the surfaces
// adapted, kept, recovered and approximated ("-adap-surf-ids", "-keep-surf-ids", "-recover-surf-ids",
// "-geoapp-surf-ids"), the lines adapted, kept and of the layers ("-adap-line-ids", "-keep-line-ids",
// "-bl-line-ids") and the domains adapted, kept, of a discarded Hessian, blended and kept aside with
// the hybrid part ("-adap-domn-ids", "-keep-domn-ids", "-discard-hessian-domn-ids", "-blend-domn-ids",
// "-hybrid-domn-ids"). `from`
// names where a list came from (its option; a layer run's data file may give the walls and planes).
struct AskedRefs {
  enum class Kind { wall, symmetry, surface, line, domain };
  struct List {
    Kind kind;
    std::string from;
    std::vector<int> ids;
  };
  std::vector<List> lists;  // those given, in the order above
  // the list of a kind (the walls, the planes), null when not given
  List* of(Kind k);
  const List* of(Kind k) const;
};
AskedRefs vardoa_askedrefs(const Parser& P);

// The lists checked against the mesh the run read, before any work: a surface reference no live
// boundary triangle carries (a quadrilateral also carries those of the surfaces not of the layers),
// a line reference no edge carries, a domain reference no tetrahedron carries (of the mesh or kept
// aside with the hybrid part, nor a pyramid, prism or hexahedron), and a surface named both a wall and a symmetry plane each print
// one line naming the reference and where it came from ("  ## ERROR: VARDO.A: NO BOUNDARY TRIANGLE
// CARRIES THE WALL REFERENCE 99 (-bl-surf-ids) ", at most 20 such lines, in the order of the
// references), and the run ends with the usage code (15); the references of the periodic conditions
// the run read ("-periodic-surf", "-periodic-line") are checked as lists of surfaces and lines, and
// the surfaces of each size source ("-source") as a list of surfaces: a run without the surface, line or domain
// asked would not be the run asked for. The list of "-hybrid-domn-ids" is checked first, alone when
// it fails; with tetrahedra kept aside the other lines say the reference is missing outside them
// ("NO BOUNDARY TRIANGLE OUTSIDE THE DOMAINS KEPT ASIDE (-hybrid-domn-ids) CARRIES ..."). Nothing
// when every reference is carried.
struct msh;
void vardoa_checkreferences(const msh& m, const AskedRefs& asked);

// The files a run of the mesh `m` writes under names it makes itself, besides its debug dumps: with
// layers the layered mesh named after the input `in` ("<in>.bl.mesh", gmf_mshite_name),
// "blstats.dat", "stats-extrudelay.dat" and, when asked, "BLData.txt"; on the optimisation road
// "vardoa_optim_noreg.txt"; beside a mixed result (a hybrid part) its tetrahedral part
// "tmp_part.meshb" and "tmp_part.solb". `all`: every such name of any road (the analytic test's
// "hessian_error.dat" and the optimisation table included), whatever `m` asks.
std::vector<std::string> vardoa_ownfiles(const msh& m, const char* in, bool all = false);

// Before any work (`after` false): each name of the run's road where the guarded writer would
// refuse the file (a link planted there, a pipe, a device, a directory, a file the run reads)
// prints the writer's line, then "  ## ERROR: VARDO.A: THE FILE <name> OF THIS RUN CANNOT BE
// WRITTEN: NOTHING IS DONE ", and the run ends with the file code (14): a run that drops a file of
// its result is no success. After the run (`after` true): any such name of any road refused during
// the run (a link planted since) prints "  ## ERROR: VARDO.A: THE FILE <name> OF THIS RUN WAS NOT
// WRITTEN " and the run ends so too; a name the run only read (an input under such a name, the
// layer mesh of an earlier run given to "-met-from") is none of its own files and no refusal.
// `made`: more names of the run's own files checked before any work (vardoa_iopostownfiles).
void vardoa_checkownfiles(const msh& m, const char* in, bool after, const std::vector<std::string>& made = {});

// Joins `count` words with no separator into `out` (emptied first).
void vardoa_copycommandLine(int count, char** words, std::string& out);

// Runs the program on an argument vector and returns its exit status; everything a run does
// between its start and its end (the return point included) happens inside.
int vardoa_main(int argc, char** argv);
