// The help text of the command line.
#include <cstdio>

#include "driver/vardoa_entry.hpp"
#include "driver/vardoa_parser.hpp"

namespace {

// Prints the banner, then a usage text kept as a table of lines. The table is walked from its
// first entry to its last, so the order of the entries is the order on the screen. An entry
// carries no closing line feed, since the loop adds it; a leading one, as before "usage", opens a
// gap. The text is literal and separate from the parser's own option table, so an option added or
// renamed there has to be edited here by hand.
const char* const kHelp[] = {
    "\nusage : vardo.a -in file [options..]",
    "\n** Required input ",
    " -in   file   : name of the input mesh file, format .mesh or .meshb ",
    "\n** Optional ",
    " -met  file         : name of the input metric field file,                    format .sol  or .solb ",
    " -back file         : name of the background mesh/metric field,               format .mesh or .meshb ",
    " -out  file         : name of the output mesh file,                           format .mesh or .meshb ",
    " -sol  file         : name of the input solution file,                        format .sol  or .solb ",
    " -itp  file         : name of the solution file to be interpolated on the final mesh, format .sol  or .solb ",
    " -source  file      : name of the source file to define sizing functions for surfaces and  volume ",
    " -hmin float        : minimal size ",
    " -hmax float        : maximal size ",
    " -hmsh              : build an anisotropic metric based on input mesh",
    " -iso               : convert initial metric to an isotropic metric",
    " -htar              : control the height of tetrahedra according to metric size ",
    " -htar  float       : target tetrahedra's heigt given by float ",
    " -hgrad float       : smooth the input metric field ",
    " -c     float       : correct input metric complexity to float ",
    " -cmax  float       : correct input metric complexity to float if greather than float",
    " -p     int         : norm L^int of the error estimate (if solution given) ",
    " -imem  int         : adjust allocated memory according to the maximal number of points",
    "                      mem 10  -> 100 000 points max., mem = 100 -> 10 000 000 point max.,  etc... ",
    " -gmem  float       : set the maximal memory in Gb",
    " -prepro            : preprocessing module ",
    "      -surf 1       : use surface error estimate ",
    "      -geotol float : tolerance surface remeshing, acceptable range is [0.05 0.0001]",
    "      -surf 2       : recover surface metric",
    "      -cfac float   : apply cfac factor to surface metric ",
    " -nosurf            : do no adapt the surface mesh ",
    " -novol             : do no adapt the volume  mesh ",
    " -reeb              : report the critical points of the first field of -sol and remesh along its ",
    "                      level lines (planar mesh in z = 0); the Reeb graph is read from reeb-graph.txt ",
    " -cart3d            : generate an unstructured  quasi-cartesian mesh ",
    " -cart3d-only       : do no post-process the quasi-cartesian process ",
    " -empty             : generate en empty volume mesh (with a minimal number of volume points)",
    nullptr,  // a bare line feed
    "** Boundary Layer mesh generation options : ",
    " -bl-surf-ids          : germ surface ids",
    " -bl-initial-spacing   : minimal distance to the wall",
    " -bl-grow-factor       : normal growth factor",
    " -bl-max-layer         : max number of layers",
    " -bl-no-swap           : skip normal swapping",
    " -bl-no-optim          : skip BL interface optimization",
    nullptr,
    " to adap only some subdomains : use ",
    " -adap-domn-ids 1,2-10,150   to adap domains 1 2 to 10 and 150 ",
    " to adap only some surface patches : use ",
    " -adap-surf-ids 1,2-10,150   to adap patches 1 2 to 10 and 150 ",
    " to adap only some lines : use ",
    " -adap-line-ids 1,2-10,150   to adap lines 1 2 to 10 and 150 ",
};

}  // namespace

// Takes no argument and returns an int so that it fits the `help` parameter of vardoa_Parser,
// which falls back on it when that pointer is null. It has no exit of its own: ending the run with
// code 3 is left to the parser.
int vardoa_help() {
  vardoa_welcome();
  // The array takes its length from its entries, so a line added to the table is printed with no
  // count to update.
  for (const char* line : kHelp) {
    // The null test has to come first, because a null pointer given to "%s" is undefined. The line
    // is passed as an argument, not as the format, so a percent sign in it would print as it
    // stands.
    if (line)
      std::printf("%s\n", line);
    else
      std::printf("\n");
  }
  // Gives 0 on success and EOF when the stream could not be written. Flushing here brings the text
  // out even if the caller then ends the process without the usual stream cleanup.
  return std::fflush(stdout);
}
