// The library's parameter table: every tunable of the boundary-layer library, registered by name.
#include <cstring>

#include "gridlib/vrent3/vrent3_lines.hpp"

namespace {

// Fills a parameter record from one static table, so a tunable is added or changed by editing a
// row. The entry function skips conditional rows whose name or guard the record already holds and
// passes the others to a helper, which picks the registration call from the type letter of the
// row. The mode changes only how two kinds of row are presented, not their defaults or ranges.
// Rows go in one after another and a conditional row also sees what earlier rows registered, so
// the row order affects the result. The first nonzero code ends the walk.
constexpr int no_limit = 10000000;

// One row of the table, filled by position. A new member therefore belongs at the end with a
// default value, as with guard; put anywhere else, it would shift the meaning of the values in the
// existing rows.
struct Entry {
  // Two further letters occur in the table: 'm' is an int and 'n' a double whose rank and texts
  // depend on the mode. After that choice is made, they are registered like 'i' and 'd'.
  char type;       // 'o' option, 's' string, 'i' int, 'v' int vector, 'd' double, 'w' double vector
  // The test is made when the row is reached, so it counts entries registered by earlier rows as
  // well as those present before the call. Rows with 0 are registered without looking at the
  // record.
  int conditional; // 1: registered only when the record holds no entry of the name (or of `guard`)
  // Names are matched with strcmp, so case and a leading dash matter: -tags and
  // Tags_Data_File_Flag are two separate names.
  const char* name;
  // Several alternatives share one string, separated by blanks, as for the input file name; an
  // empty string means there are none. The duplicate test does not search for these names, only
  // for the main name or the guard.
  const char* alt_names;
  // Reaches the registration call unchanged, except for 'm' and 'n' rows, where any mode other
  // than 1 replaces it by 0. The rows that have rank 0 in the table itself, such as p_order, also
  // leave both texts empty.
  int rank;
  // Held as doubles for both numeric kinds and cast to int for 'i' and 'm' rows. The integers used
  // in the table, up to no_limit with 10000000, are exact in a double and fit an int, so the cast
  // loses nothing. A fraction in an integer row would be cut off. Vector rows write zeros here,
  // which are not read.
  double default_value, minimum, maximum;
  // For an option, this lists the settings it stands for as name=value pairs separated by blanks:
  // -blc carries mbl=1 and mblelc=1. For a string row it is the default value, such as .b8.ugrid
  // for the output name. Numeric rows leave it empty, and their registration calls do not receive
  // it.
  const char* default_text;  // options and strings
  // The short text; 'm' and 'n' rows pass an empty string in its place unless the mode is 1.
  const char* description;
  // The longer text. Rows with several statements separate them by a semicolon with a blank on
  // each side, and a new row should keep that form. It may be empty even where the row has a rank
  // and a description, as for csmin.
  const char* info;
  // Null means that the row's own name is tested. The options -tags and -vol_id name the integer
  // flag that they set, so a record which already holds the flag gets neither the option nor a
  // second flag entry.
  const char* guard = nullptr;  // the name whose presence skips a conditional option
};

// Options, then int entries, then double entries, then the two strings: the order of the help
// listing. The two mode-dependent entries are registered apart (rank and descriptions by mode).
const Entry table[] = {
    {'o', 0, "-bl", "", 1, 0, 0, 0, "mbl=1", "Generate a BL mesh.",
     "Generate a BL mesh from the faces of the listed surface IDs (all surfaces when none is listed)."},
    {'o', 0, "-blc", "", 1, 0, 0, 0, "mbl=1 mblelc=1", "Generate a BL mesh with prisms and pyramids.",
     "Generate a BL mesh and combine its elements into prisms and pyramids."},
    {'o', 0, "-blc2", "", 1, 0, 0, 0, "mbl=1 mblelc=2", "Generate a BL mesh with prisms, pyramids and hexes.",
     "Generate a BL mesh and combine its elements into prisms, pyramids and hexahedra (from surface "
     "quadrilaterals; faces at the interface are split)."},
    {'o', 0, "-bldelmax", "", 2, 0, 0, 0, "deldef=0 mbldelmax=1", "Largest BL thickness option.",
     "Set the BL thickness to the largest the spacing law needs to reach its largest spacing."},
    {'o', 0, "-closed", "", 1, 0, 0, 0, "VRENT3_Mode_Flag=1", "Closed method.",
     "Closed method: the outer volume mesh is displaced (needs the move hook)."},
    {'o', 0, "-open", "", 1, 0, 0, 0, "VRENT3_Mode_Flag=2", "Open method.",
     "Open method: the top layer is checked for interference (needs an external check)."},
    {'o', 1, "-tags", "", 2, 0, 0, 0, "Tags_Data_File_Flag=1", "Read tags data file.",
     "Read the tags data file of the case.", "Tags_Data_File_Flag"},
    {'o', 1, "-vol_id", "-vid", 4, 0, 0, 0, "Set_Vol_ID_Flag=1", "Set volume element IDs.",
     "Set volume element IDs.", "Set_Vol_ID_Flag"},

    {'i', 0, "VRENT3_Mode_Flag", "-mode", 2, 0, 0, 2, "", "Generation method.",
     "If VRENT3_Mode_Flag=0 then plain generation. ; If VRENT3_Mode_Flag=1 then closed method (outer mesh "
     "displaced). ; If VRENT3_Mode_Flag=2 then open method (top layer checked)."},
    {'i', 0, "m_get_inbin", "", 5, 0, 0, 1, "", "Originating boundary node map flag.",
     "If m_get_inbin=1 then the merge builds the originating boundary node map for the caller."},
    {'i', 0, "m_set_new_id", "", 4, 0, 0, 1, "", "New surface ID flag.",
     "If m_set_new_id=1 then new BL-region faces on intersecting surfaces get new surface IDs."},
    {'i', 0, "mbl", "", 4, 1, 0, 1, "", "BL mesh generation flag.", "If mbl=1 then generate a BL mesh."},
    {'i', 0, "mblchkv", "", 2, 1, 0, 1, "", "BL element volume check flag.",
     "If mblchkv=0 then check the three tetrahedra to be created. ; If mblchkv=1 then check all twelve possible "
     "ones of a prismatic group."},
    {'i', 0, "mbldelmax", "", 4, 0, 0, 1, "", "Largest BL thickness flag.",
     "If mbldelmax=1 and deldef>0 and dsdef is not 0 then deldef is replaced by the largest thickness the "
     "spacing law needs to reach its largest spacing."},
    {'i', 0, "mblelc", "", 2, 0, 0, 2, "", "BL element combination flag.",
     "If mblelc=0 then no combination. ; If mblelc=1 then prisms and pyramids. ; If mblelc=2 then also "
     "hexahedra."},
    {'i', 0, "mblend", "", 3, 1, -1, 1, "", "BL termination mode.",
     "If mblend=-1 then local when either limit is reached. ; If mblend=0 then local when both are. ; If "
     "mblend=1 then global (see cblend)."},
    {'i', 0, "mblidsmth", "", 0, 0, 0, 1, "", "", ""},
    {'i', 0, "mblqfchk", "", 0, 1, 0, 1, "", "", ""},
    {'i', 0, "mbv_mode", "", 4, 1, 1, 3, "", "Node normal mode.",
     "If mbv_mode=1 then least squares. ; If mbv_mode=2 then most visible. ; If mbv_mode=3 then simple average."},
    {'i', 0, "mdfblminm", "", 4, 0, 0, 1, "", "Length scale limit flag.",
     "If mdfblminm=1 then limit the length scale by the current layer's scale."},
    {'i', 0, "mdsblf", "", 4, 1, 0, 2, "", "Spacing thickness factor flag.",
     "If mdsblf=0 then no factor. ; If mdsblf=1 or 2 then the factor blended by the smoothed concave weight."},
    {'i', 0, "mnbllim", "", 3, 0, 0, 1, "", "Layer number limit flag.",
     "If mnbllim=1 then limit the number of layers on surfaces with large initial spacing (see cdsnbl)."},
    {'i', 0, "mw_bl", "", 4, 1, 0, 1, "", "BL coordinate storage flag.",
     "If mw_bl=1 then keep the coordinates of all layers in temporary data, not in memory."},
    {'i', 0, "mw_iblisibf", "", 5, 0, 0, 1, "", "Write intersecting surface map flag.",
     "If mw_iblisibf=1 then write the rebuild (intersecting) surface map."},
    {'i', 0, "mw_merged", "", 4, 1, 0, 1, "", "Write merged mesh flag.",
     "If mw_merged=1 then the merge writes the merged mesh to a file with reduced memory instead of returning "
     "it."},
    {'m', 0, "mw_separate", "", 4, 0, 0, 1, "", "Write separate volume files flag.",
     "If mw_separate=1 then write separate interior and BL volume files (names with _interior and _BL). ; Only "
     "with mw_merged=0."},
    {'i', 0, "p_order", "", 0, 1, 1, 2, "", "", ""},
    {'i', 0, "p1_conv_flag", "", 5, 0, 0, 2, "", "P1 to P2 conversion test flag.",
     "If p1_conv_flag=1 then turn a linear input into a P2 complement mesh by linear edge split. ; If "
     "p1_conv_flag=2 then split assuming spherical faces. ; For testing only."},
    {'i', 0, "iblri", "-bli", 2, 5, 0, 1000, "", "Number of constant rate layers.",
     "Number of layers grown at the constant rate cdfrbl."},
    {'i', 0, "nbl", "", 2, 10000, 0, no_limit, "", "Largest number of layers.",
     "Largest number of layers to generate."},
    {'i', 0, "nbld", "", 5, 10000, 0, no_limit, "", "Largest total number of layers.",
     "Largest total number of layers (sizes the per-level table)."},
    {'i', 0, "nbldd", "", 5, 5, 2, 100, "", "Number of discontinuity levels.",
     "Number of discontinuity levels for the dihedral-angle limits."},
    {'i', 0, "nbldiff", "", 2, 0, 0, no_limit, "", "Largest layer number difference.",
     "Largest difference of layer counts between the nodes of one BL face. ; If nbldiff=0 then it is ignored."},
    {'i', 0, "nblidsmthl", "", 4, 5, 2, no_limit, "", "Surface ID smoothing layers.",
     "Face layers over which spacing and thickness are smoothed across surface ID borders."},
    {'i', 0, "nblpnmin", "", 5, 3, 2, 100, "", "Smallest number of active neighbours.",
     "An active node with fewer active neighbours of the same level stops."},
    {'i', 0, "nblsmth", "", 3, 20, 0, 10000, "", "Normal smoothing iterations.", "Normal smoothing iterations."},
    {'i', 0, "nblsmthl", "", 4, 10, 0, 10000, "", "Smoothing level face rings.",
     "Face rings of the smoothing levels: extra normal smoothing near concave discontinuities and the smoothing "
     "of the spacing factor weight."},
    {'i', 0, "ndfsmth", "", 5, 100, 0, no_limit, "", "Length scale smoothing iterations.",
     "Largest number of smoothing iterations of the length scale."},
    {'v', 0, "BC_IDs", "", 2, 0, 0, 0, "", "Surface IDs of the per-ID settings.",
     "Surface IDs to which Grid_BC_Flag, Number_of_BLs, BL_DEL and BL_DS apply, entry by entry."},
    {'v', 0, "Grid_BC_Flag", "", 2, 0, 0, 0, "", "Grid BC flags of the per-ID settings.",
     "Flag values for the surface IDs of BC_IDs."},
    {'v', 0, "Rec_Flag", "", 0, 0, 0, 0, "", "", ""},
    {'v', 0, "BL_IDs", "-bls", 2, 0, 0, 0, "", "BL generating surface IDs.",
     "Surface IDs that generate the layer. ; All other surfaces do not."},
    {'v', 0, "Int_IDs", "-ints", 2, 0, 0, 0, "", "BL intersecting surface IDs.",
     "Surface IDs of the surfaces that intersect the BL region."},
    {'v', 0, "Number_of_BLs", "", 2, 0, 0, 0, "", "Number of layers of the per-ID settings.",
     "Number of layers for the surface IDs of BC_IDs."},
    {'v', 0, "PS_IDs", "-psids", 2, 0, 0, 0, "", "Periodic surface IDs.",
     "Parent and child surface IDs of periodic surface pairs."},
    {'v', 0, "PS_Nodes", "-psns", 2, 0, 0, 0, "", "Periodic surface node pairs.",
     "Node pairs on the boundary edges of the periodic surface pairs."},
    {'i', 1, "Set_Vol_ID_Flag", "", 4, 0, 0, 1, "", "Set volume element IDs flag.",
     "If Set_Vol_ID_Flag=1 then allocate and set volume element IDs (per solid and per BL layer)."},
    {'i', 1, "Tags_Data_File_Flag", "", 4, 0, 0, 1, "", "Tags data file flag.",
     "If Tags_Data_File_Flag=1 then read the tags data file of the case."},

    {'d', 0, "angbfmax", "", 4, 160, 60, 180, "", "Largest boundary face angle.",
     "Boundary face angle above which the BL interface face check is switched off."},
    {'d', 1, "angbd", "", 5, 140, 90, 179.9, "", "Discontinuous edge angle.",
     "Dihedral angle that marks discontinuous surface edges."},
    {'d', 0, "angbldd", "", 5, 15, 0, 90, "", "Discontinuous node angle.",
     "Normal deviation that marks a discontinuous node."},
    {'d', 0, "angbldd2", "", 5, 85, 0, 90, "", "Highly discontinuous node angle.",
     "Normal deviation that marks a highly discontinuous node."},
    {'d', 0, "angblisimx", "", 4, 170, 0, 180, "", "Largest intersecting surface angle.",
     "Largest included angle between faces of one intersecting surface."},
    {'d', 0, "angblqfmax", "", 4, 170, 90, 179.9, "", "Largest BL interface face angle.",
     "Largest interface face angle of a BL element."},
    {'d', 0, "angblqfmax2", "", 4, 179, 90, 179.9, "", "Second BL interface face angle.",
     "Second interface face angle limit."},
    {'d', 0, "angblqmax", "", 3, 165, 90, 179.9, "", "Largest BL element dihedral angle.",
     "Largest dihedral angle of a BL element."},
    {'d', 0, "angblqmaxd", "", 3, 175, 90, 180, "", "Largest discontinuous BL element angle.",
     "Largest dihedral angle of a BL element at discontinuous nodes."},
    {'d', 0, "angblqmaxd2", "", 3, 179, 90, 180, "", "Largest convex discontinuous BL element angle.",
     "Largest dihedral angle of a BL element at convex discontinuous nodes."},
    {'d', 0, "angblsd", "", 5, 2, 0, 45, "", "Smallest BL element dihedral angle.",
     "Smallest dihedral angle of a BL element."},
    {'d', 1, "angqbf", "", 4, 179.5, 120, 180, "", "Largest boundary face angle.",
     "Largest planar angle of a boundary triangle (surface check)."},
    {'d', 1, "angqbfmin", "", 4, 0.0001, 0, 180, "", "Smallest boundary face angle.",
     "Smallest planar angle of a boundary triangle. ; If angqbfmin=0 then the check is off."},
    {'d', 0, "angqbfq", "", 3, 160, 90, 180, "", "Largest hex interface quad angle.",
     "Largest quad corner angle of a hexahedron face on the interface."},
    {'d', 1, "angrbfsd", "", 5, 2, 0, 10, "", "Smallest boundary dihedral angle.",
     "Smallest dihedral angle between adjacent boundary faces."},
    {'d', 0, "ang_bv_disc", "", 5, 30, 0, 180, "", "Discontinuous normal angle.",
     "Face normal angle from which faces around a node are discontinuous."},
    {'d', 0, "ang_bv_sharp", "", 5, 179.99, 179, 180, "", "Sharp edge angle.",
     "Included angle from which an edge is sharp."},
    {'d', 0, "ang_bv_smooth", "", 5, 2, 0, 180, "", "Smooth normal angle.",
     "Face normal angle up to which faces are one surface."},
    {'d', 0, "bv_det_tol", "", 5, 0.001, 0, 1, "", "Normal determinant tolerance.",
     "Scaled determinant below which the least squares normal falls back to averaging."},
    {'d', 0, "bv_diff_tol", "", 5, 1e-6, 0, 1, "", "Normal difference tolerance.",
     "Tolerance under which face normals count as identical."},
    {'d', 0, "bv_ev_sharp", "", 5, 1e-6, 0, 1, "", "Sharp edge normal perturbation.",
     "Perturbation of face normals at sharp edges."},
    {'d', 0, "cblcncv", "", 5, 0, 0, 1000, "", "Concave edge length ratio.",
     "Edge length ratio below which a region is concave."},
    {'d', 0, "cblcncvmnr", "", 4, 0.9, 0, 100, "", "Concave normal aspect ratio.",
     "Normal aspect ratio above which growth stops in concave regions."},
    {'d', 0, "cbldsmin", "", 4, 0.0001, 0, 1, "", "Smallest movement factor.",
     "Movement factor below which a node counts as not moved (closed method)."},
    {'d', 0, "cbldsm", "", 3, 0.5, 0, 1, "", "Sub-layer spacing multiplier.",
     "Sub-layer spacing multiplier. ; If cbldsm=0 then every layer is generated at its true spacing."},
    {'d', 0, "cblend", "", 4, 0.1, 0, 1, "", "Global termination fraction.",
     "Global termination fraction of active nodes."},
    {'d', 0, "cblmnr", "", 3, 0.7, 0, 100, "", "Largest normal aspect ratio.",
     "Largest normal aspect ratio (spacing over length scale)."},
    {'d', 0, "cblmnrmin", "", 3, 0.25, 0, 100, "", "Smallest normal aspect ratio.",
     "Smallest normal aspect ratio of the global termination."},
    {'d', 0, "cblnrchkbf", "", 4, 0.7, 0, 100, "", "Edge length check aspect ratio.",
     "Aspect ratio under which the edge length check uses a larger factor."},
    {'d', 0, "cblsmax", "", 4, 1, 0.1, 1000, "", "BL thickness multiplier.", "Thickness multiplier."},
    {'d', 0, "cblsmaxs", "", 4, 0.5, 0, 1000, "", "Normal smoothing distance.",
     "Distance (in local spacing) over which the normal smoothing coefficient rises from 0 to 1."},
    {'d', 0, "cblsmaxsd", "", 4, 1, 0, 1000, "", "Discontinuous normal smoothing distance.",
     "Distance over which the normal smoothing coefficient rises at convex discontinuous nodes."},
    {'d', 0, "cblsmthd", "", 5, 0.5, 0, 1, "", "Discontinuous smoothing reduction.",
     "Reduction of the smoothing coefficient at convex discontinuous nodes."},
    {'d', 0, "cdffblm1", "", 4, 1.5, 1, 10, "", "Active and inactive edge length factor.",
     "Edge length factor between active and inactive nodes."},
    {'d', 0, "cdffblm2", "", 4, 1, 1, 1000000, "", "Active edge length factor.",
     "Edge length factor between active nodes. ; If cdffblm2=1 then the check is off."},
    {'d', 0, "cdfnbl", "", 5, 0.25, 0, 10, "", "Nearby node length scale factor.",
     "Nearby node factor of the length scale."},
    {'d', 0, "cdfrbl", "-blr", 1, 1, 1, 3, "", "Initial geometric growth rate.",
     "Geometric growth rate of the first layers."},
    {'d', 0, "cdfrblm", "-blrm", 1, 1.5, 1.001, 4, "", "Largest geometric growth rate.",
     "Largest geometric growth rate."},
    {'d', 0, "cdsnbl", "", 2, 10, 1, 1e19, "", "Initial spacing ratio for layer limit.",
     "Initial spacing ratio of a surface over the smallest surface average above which its layers are limited."},
    {'d', 1, "csmin", "", 5, 0.8, 0.4, 0.9, "", "Search tolerance exponent.", ""},
    {'d', 1, "csmini", "", 5, 0.25, 0.125, 0.9, "", "Secondary search tolerance exponent.",
     "Secondary search tolerance exponent."},
    {'d', 1, "ctolm", "", 5, 0.88, 0.5, 0.94, "", "Volume tolerance exponent.", ""},
    {'n', 0, "cmvmin", "", 3, 0.7, 0.5, 0.99, "", "Smallest kept displacement fraction.",
     "Smallest fraction of the displacement kept when the outer mesh cannot be moved fully."},
    {'d', 0, "dcdfrbl", "-bldr", 3, 1.05, 1, 2, "", "Growth rate acceleration.",
     "Growth rate acceleration after iblri layers."},
    {'d', 0, "deldef", "-bldel", 2, -1, -1, 1e19, "", "BL thickness.",
     "BL thickness used where no spacing is given. ; If deldef<=0 then the thickness ends as 0 (none)."},
    {'d', 0, "dfsmthlim", "", 5, 0.1, 0, 10, "", "Length scale smoothing limit.",
     "Length scale smoothing stops when the largest change per face is below this."},
    {'d', 0, "dfsmthtol", "", 5, 0.001, 0, 1, "", "Length scale smoothing tolerance.",
     "Length scale smoothing stops when the largest relative change is below this."},
    {'d', 0, "dsblfmax", "", 5, 100, 1, 1000000, "", "Largest spacing thickness factor.",
     "Largest spacing thickness factor."},
    {'d', 0, "dsdef", "-blds", 1, 0, 0, 1e19, "", "Initial normal spacing.",
     "Initial normal spacing, used at every generating face when no positive spacing is given."},
    {'w', 0, "BL_DEL", "", 2, 0, 0, 0, "", "BL thickness of the per-ID settings.",
     "Thickness for the surface IDs of BC_IDs (0 keeps the current value)."},
    {'w', 0, "BL_DS", "", 2, 0, 0, 0, "", "Initial spacing of the per-ID settings.",
     "Initial spacing for the surface IDs of BC_IDs (0 keeps the current value)."},

    {'s', 1, "Input_Grid_File_Name", "-i -igrid -case", 1, 0, 0, 0, "", "Input grid file name.",
     "Case name or input grid file name."},
    {'s', 1, "Output_Grid_File_Name", "-o -ogrid", 1, 0, 0, 0, ".b8.ugrid", "Output grid file name.",
     "Full output grid file name or a suffix appended to the case name. ; If Output_Grid_File_Name=NULL then no "
     "file is written."},
};

// Templated on the element type so that one search accepts an array of char pointers as well as an
// array of fixed-size char rows; either kind of element converts to the pointer that strcmp needs.
template <class N>
bool in_names(const N* names, int count, const char* name) {
  // With a count of 0 the list is not read, so an empty list may have a null pointer.
  for (int i = 0; i < count; ++i)
    if (std::strcmp(names[i], name) == 0) return true;
  return false;
}

// Searches all three lists because the name tested may be of another kind than the row. The -tags
// row is registered as text, for example, but its guard is an integer entry and would be missed in
// the text list alone. The record itself must not be null.
bool holds(const UG_Param_Struct* r, const char* name) {
  return in_names(r->Char_Param_Name, r->Char_Param_Count, name) ||
         in_names(r->Int_Param_Name, r->Int_Param_Count, name) ||
         in_names(r->Double_Param_Name, r->Double_Param_Count, name);
}

// Rank and texts are separate arguments, not read from e, so that the caller can blank them for a
// mode while the table stays constant. The name, default and range still come from the row. The
// code of the registration call is returned unchanged.
int add(const Entry& e, int rank, const char* description, const char* info, UG_Param_Struct* r) {
  switch (e.type) {
    // Options and strings use the same call and differ only in the number after the rank: 2 for an
    // option and 1 for a string. Swapping the two would register a switch as a text value.
    case 'o': return ug_set_char_param_struct(e.name, e.alt_names, description, info, e.default_text, rank, 2, r);
    case 's': return ug_set_char_param_struct(e.name, e.alt_names, description, info, e.default_text, rank, 1, r);
    // The caller has already settled the rank and texts of an 'm' row, so from here on it is an
    // ordinary scalar int.
    case 'i':
    case 'm':
      // The number after the rank separates the forms: 0 for this scalar, 1 for the vector rows
      // below. For iblri the call gets default 5 and the range 0 to 1000.
      return ug_set_int_param_struct(e.name, e.alt_names, description, info, rank, 0, int(e.default_value),
                                     int(e.minimum), int(e.maximum), r);
    // Vector rows register with literal zeros for default and range, so numbers written in those
    // columns of a 'v' or 'w' row would have no effect.
    case 'v': return ug_set_int_param_struct(e.name, e.alt_names, description, info, rank, 1, 0, 0, 0, r);
    case 'w': return ug_set_double_param_struct(e.name, e.alt_names, description, info, rank, 1, 0, 0, 0, r);
    // Takes 'd' and 'n', but also any letter without a case above. A new kind of row therefore
    // needs its own case, or it is registered as a scalar double with no error raised here.
    default:
      return ug_set_double_param_struct(e.name, e.alt_names, description, info, rank, 0, e.default_value,
                                        e.minimum, e.maximum, r);
  }
}

}  // namespace

// Returns 0 or the first nonzero code met. Entries registered before a failure stay in the record,
// since nothing is rolled back, so a caller that gets an error holds a partly filled record.
int vrent3_initialize_param(UG_Param_Struct* record) {
  // Read once, so the 'm' and 'n' rows all follow the same mode. The mode has to be chosen before
  // this call: a later change does not alter the rank or texts already registered.
  const bool full = vrent3_get_mode() == 1;
  for (const Entry& e : table) {
    // If the record holds Tags_Data_File_Flag, the -tags row is skipped through its guard and the
    // flag row further down through its own name. If not, both go in, the option first. With the
    // flag row placed ahead of the option, the newly registered flag would satisfy the guard and
    // the option would be lost.
    if (e.conditional && holds(record, e.guard ? e.guard : e.name)) continue;
    int err = 0;
    // Outside mode 1 these rows are still registered, so the parameter can be looked up with its
    // usual default and range. For mw_separate only the rank changes, from 4 to 0, and both texts
    // become empty; the default 0 and the range 0 to 1 stay.
    if (e.type == 'm' || e.type == 'n')  // shown and described in mode 1 only
      err = full ? add(e, e.rank, e.description, e.info, record) : add(e, 0, "", "", record);
    else
      err = add(e, e.rank, e.description, e.info, record);
    // Checked after each row, so a failed registration is reported at once and is not overwritten
    // by the result of the next row.
    if (err) return err;
  }
  // Reached only when each row has been registered or deliberately skipped; its code becomes the
  // result of the whole call.
  return ug_set_param_def(record);
}
