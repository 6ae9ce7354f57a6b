// The CAD entry points over OpenCASCADE: the loadable module "libvardoa_occ.so" (see
// cad/vardoa_occ_module.hpp). Built with hidden names; only the table is exported.
#include "cad/vardoa_occ.hpp"
#include "cad/vardoa_occ_module.hpp"
#include "support/vardoa_openread.hpp"

#include <cstdlib>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepLib.hxx>
#include <BRepBndLib.hxx>
#include <BRepCheck_Face.hxx>
#include <BRepCheck_Status.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Extrema_ExtPC.hxx>
#include <Extrema_GenLocateExtPS.hxx>
#include <Extrema_LocateExtPC.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <GeomLProp_CLProps.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Hyperbola.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Parabola.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPControl_Reader.hxx>
#include <ShapeAnalysis_Edge.hxx>
#include <BndLib_Add3dCurve.hxx>
#include <Standard_Failure.hxx>
#include <Standard_Version.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct egObject {
  int oclass = 0;
  int mtype = 0;
  egObject* owner = nullptr;  // the context of a model, the model of everything else
  TopoDS_Shape shape;         // bodies, faces, edges, nodes
  Handle(Geom_Surface) surf;  // faces and surfaces
  Handle(Geom_Curve) curve;   // edges and curves
  ego geom = nullptr;         // faces and edges: their geometry; geometry: its reference
  double limits[4] = {0, 0, 0, 0};
  std::vector<ego> children;  // models: bodies; edges: nodes
  std::vector<int> senses;
  // Bodies: their faces, edges and nodes in order.
  std::vector<ego> faces, edges, nodes;
  // Models and contexts: what they own.
  std::vector<std::unique_ptr<egObject>> owned;
  // Contexts: why the last load was refused as inconsistent.
  std::string problem;
};

namespace {

using namespace eg;

std::mutex load_lock;                    // loading, importing and closing
std::atomic<unsigned long> closings{1};  // raised whenever a context closes

// The kernel's readers and writers print their progress on standard output: the layer removes
// the messenger's console printers once, so that the log holds the program's lines only.
void silence_kernel() {
  static std::once_flag once;
  std::call_once(once, [] {
    const Handle(Message_Messenger)& m = Message::DefaultMessenger();
    m->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
  });
}

// Runs an entry point's body, turning the kernel's exceptions into a status.
template <class F>
int guarded(F&& f) {
  try {
    return f();
  } catch (const Standard_Failure&) {
    return EXCEPTN;
  } catch (const std::bad_alloc&) {
    return MALLOC;
  } catch (const std::exception&) {
    return EXCEPTN;
  }
}

ego adopt(egObject* owner, std::unique_ptr<egObject> o) {
  o->owner = owner;
  ego p = o.get();
  owner->owned.push_back(std::move(o));
  return p;
}

// ---- Geometry objects -------------------------------------------------------------------------

ego make_curve(egObject* model, const Handle(Geom_Curve)& c);

int curve_type(const Handle(Geom_Curve)& c) {
  if (c->IsKind(STANDARD_TYPE(Geom_Line))) return LINE;
  if (c->IsKind(STANDARD_TYPE(Geom_Circle))) return CIRCLE;
  if (c->IsKind(STANDARD_TYPE(Geom_Ellipse))) return ELLIPSE;
  if (c->IsKind(STANDARD_TYPE(Geom_Parabola))) return PARABOLA;
  if (c->IsKind(STANDARD_TYPE(Geom_Hyperbola))) return HYPERBOLA;
  if (c->IsKind(STANDARD_TYPE(Geom_TrimmedCurve))) return TRIMMED;
  if (c->IsKind(STANDARD_TYPE(Geom_BezierCurve))) return BEZIER;
  if (c->IsKind(STANDARD_TYPE(Geom_BSplineCurve))) return BSPLINE;
  if (c->IsKind(STANDARD_TYPE(Geom_OffsetCurve))) return OFFSET;
  return 0;
}

int surface_type(const Handle(Geom_Surface)& s) {
  if (s->IsKind(STANDARD_TYPE(Geom_Plane))) return PLANE;
  if (s->IsKind(STANDARD_TYPE(Geom_SphericalSurface))) return SPHERICAL;
  if (s->IsKind(STANDARD_TYPE(Geom_CylindricalSurface))) return CYLINDRICAL;
  if (s->IsKind(STANDARD_TYPE(Geom_SurfaceOfRevolution))) return REVOLUTION;
  if (s->IsKind(STANDARD_TYPE(Geom_ToroidalSurface))) return TOROIDAL;
  if (s->IsKind(STANDARD_TYPE(Geom_RectangularTrimmedSurface))) return TRIMMED;
  if (s->IsKind(STANDARD_TYPE(Geom_BezierSurface))) return BEZIER;
  if (s->IsKind(STANDARD_TYPE(Geom_BSplineSurface))) return BSPLINE;
  if (s->IsKind(STANDARD_TYPE(Geom_OffsetSurface))) return OFFSET;
  if (s->IsKind(STANDARD_TYPE(Geom_ConicalSurface))) return CONICAL;
  if (s->IsKind(STANDARD_TYPE(Geom_SurfaceOfLinearExtrusion))) return EXTRUSION;
  return 0;
}

ego make_curve(egObject* model, const Handle(Geom_Curve)& c) {
  auto o = std::make_unique<egObject>();
  o->oclass = CURVE;
  o->mtype = curve_type(c);
  o->curve = c;
  o->limits[0] = c->FirstParameter();
  o->limits[1] = c->LastParameter();
  ego e = adopt(model, std::move(o));
  if (auto t = Handle(Geom_TrimmedCurve)::DownCast(c)) e->geom = make_curve(model, t->BasisCurve());
  return e;
}

ego make_surface(egObject* model, const Handle(Geom_Surface)& s) {
  auto o = std::make_unique<egObject>();
  o->oclass = SURFACE;
  o->mtype = surface_type(s);
  o->surf = s;
  s->Bounds(o->limits[0], o->limits[1], o->limits[2], o->limits[3]);
  ego e = adopt(model, std::move(o));
  if (auto r = Handle(Geom_SurfaceOfRevolution)::DownCast(s)) e->geom = make_curve(model, r->BasisCurve());
  if (auto r = Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(s)) e->geom = make_curve(model, r->BasisCurve());
  return e;
}

// ---- Loading ----------------------------------------------------------------------------------

// The bodies of a shape: its solids, then the shells outside solids, the faces outside shells and
// the wires outside faces.
void bodies_of(const TopoDS_Shape& s, std::vector<std::pair<TopoDS_Shape, int>>& out) {
  for (TopExp_Explorer x(s, TopAbs_SOLID); x.More(); x.Next()) out.push_back({x.Current(), SOLIDBODY});
  for (TopExp_Explorer x(s, TopAbs_SHELL, TopAbs_SOLID); x.More(); x.Next()) out.push_back({x.Current(), SHEETBODY});
  for (TopExp_Explorer x(s, TopAbs_FACE, TopAbs_SHELL); x.More(); x.Next()) out.push_back({x.Current(), FACEBODY});
  for (TopExp_Explorer x(s, TopAbs_WIRE, TopAbs_FACE); x.More(); x.Next()) out.push_back({x.Current(), WIREBODY});
}

// Adds to the model the body of shape bs of the given kind, its faces in the order of `order` when
// it is given (each as bs holds it, its sense in bs), else in the shape's own order.
ego add_body(egObject* model, const TopoDS_Shape& bs, int kind, const std::vector<TopoDS_Shape>* order) {
  auto bo = std::make_unique<egObject>();
  bo->oclass = BODY;
  bo->mtype = kind;
  bo->shape = bs;
  ego body = adopt(model, std::move(bo));
  model->children.push_back(body);
  TopTools_IndexedMapOfShape vmap, emap, fmap;
  TopExp::MapShapes(bs, TopAbs_VERTEX, vmap);
  TopExp::MapShapes(bs, TopAbs_EDGE, emap);
  TopExp::MapShapes(bs, TopAbs_FACE, fmap);
  if (order) {
    TopTools_IndexedMapOfShape ordered;  // the maps match faces whatever their sense
    for (const TopoDS_Shape& f : *order)
      if (const int k = fmap.FindIndex(f)) ordered.Add(fmap(k));
    for (int i = 1; i <= fmap.Extent(); ++i) ordered.Add(fmap(i));
    fmap = ordered;
  }
  for (int i = 1; i <= vmap.Extent(); ++i) {
    auto n = std::make_unique<egObject>();
    n->oclass = NODE;
    n->shape = vmap(i);
    const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vmap(i)));
    n->limits[0] = p.X(), n->limits[1] = p.Y(), n->limits[2] = p.Z();
    body->nodes.push_back(adopt(model, std::move(n)));
  }
  for (int i = 1; i <= emap.Extent(); ++i) {
    auto e = std::make_unique<egObject>();
    e->oclass = EDGE;
    const TopoDS_Edge edge = TopoDS::Edge(emap(i).Oriented(TopAbs_FORWARD));
    e->shape = edge;
    double t0 = 0.0, t1 = 0.0;
    Handle(Geom_Curve) c = BRep_Tool::Degenerated(edge) ? Handle(Geom_Curve)() : BRep_Tool::Curve(edge, t0, t1);
    BRep_Tool::Range(edge, t0, t1);
    e->limits[0] = t0, e->limits[1] = t1;
    TopoDS_Vertex v0, v1;
    TopExp::Vertices(edge, v0, v1);
    if (!v0.IsNull()) e->children.push_back(body->nodes[vmap.FindIndex(v0) - 1]);
    if (!v1.IsNull() && !v1.IsSame(v0)) e->children.push_back(body->nodes[vmap.FindIndex(v1) - 1]);
    e->mtype = c.IsNull() ? DEGENERATE : e->children.size() == 2 ? TWONODE : ONENODE;
    ego eo = adopt(model, std::move(e));
    if (!c.IsNull()) {
      eo->curve = c;
      eo->geom = make_curve(model, c);
    }
    body->edges.push_back(eo);
  }
  for (int i = 1; i <= fmap.Extent(); ++i) {
    auto f = std::make_unique<egObject>();
    f->oclass = FACE;
    const TopoDS_Face face = TopoDS::Face(fmap(i));
    f->shape = face;
    f->mtype = face.Orientation() == TopAbs_REVERSED ? SREVERSE : SFORWARD;
    Handle(Geom_Surface) s = BRep_Tool::Surface(face);
    if (s.IsNull()) throw Standard_Failure("a face without surface");  // a damaged file
    // A rectangular trim keeps the parameters of its basis: the face lives on the basis.
    while (auto t = Handle(Geom_RectangularTrimmedSurface)::DownCast(s)) s = t->BasisSurface();
    BRepTools::UVBounds(face, f->limits[0], f->limits[1], f->limits[2], f->limits[3]);
    ego fo = adopt(model, std::move(f));
    fo->surf = s;
    fo->geom = make_surface(model, s);
    // Loops: the face's wires, the outer one first, each edge with its sense along the loop (a
    // seam edge twice, once each way).
    const TopoDS_Wire outer = BRepTools::OuterWire(face);
    std::vector<TopoDS_Wire> wires;
    if (!outer.IsNull()) wires.push_back(outer);
    for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next())
      if (outer.IsNull() || !w.Current().IsSame(outer)) wires.push_back(TopoDS::Wire(w.Current()));
    for (const TopoDS_Wire& w : wires) {
      auto lo = std::make_unique<egObject>();
      lo->oclass = LOOP;
      lo->shape = w;
      for (BRepTools_WireExplorer x(w, face); x.More(); x.Next()) {
        const int k = emap.FindIndex(x.Current());
        if (k < 1) continue;
        lo->children.push_back(body->edges[std::size_t(k - 1)]);
        lo->senses.push_back(x.Orientation() == TopAbs_REVERSED ? SREVERSE : SFORWARD);
      }
      fo->children.push_back(adopt(model, std::move(lo)));
    }
    body->faces.push_back(fo);
  }
  return body;
}

ego build_model(ego context, const TopoDS_Shape& shape) {
  auto mo = std::make_unique<egObject>();
  mo->oclass = MODEL;
  mo->shape = shape;
  egObject* model = mo.get();
  std::vector<std::pair<TopoDS_Shape, int>> bodies;
  bodies_of(shape, bodies);
  for (const auto& [bs, kind] : bodies) add_body(model, bs, kind, nullptr);
  return adopt(context, std::move(mo));
}

// Why a built model cannot be meshed nor projected on, "" when it can: an edge whose curve lies off
// one of its faces (its curve and the face's surface through the edge's pcurve more than a
// thousandth of the model's span apart; the readers' healing raises the tolerances to cover such a
// gap, so the tolerances do not decide), then an edge or node whose tolerance exceeds a tenth of that
// span (the boxes and sizes taken from the model would mean nothing). The span is the largest side
// of the box of the edges' curves and the nodes' points, tolerances left out; faces and edges are
// numbered from 1 body after body, as the layer lists them.
std::string inconsistency(const egObject& model) {
  Bnd_Box box;
  for (const ego body : model.children) {
    for (const ego n : body->nodes) box.Add(gp_Pnt(n->limits[0], n->limits[1], n->limits[2]));
    for (const ego e : body->edges)
      if (!e->curve.IsNull()) BndLib_Add3dCurve::AddOptimal(BRepAdaptor_Curve(TopoDS::Edge(e->shape)), 0.0, box);
  }
  double span = 0.0;
  if (!box.IsVoid()) {
    double lo[3], hi[3];
    box.Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    span = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  }
  if (!(span > 0.0) || !std::isfinite(span)) span = 1.0;
  char line[512];
  int nface = 0, nedge = 0, nnode = 0;
  for (const ego body : model.children) {
    std::unordered_map<const egObject*, int> number;  // the body's edges by their model number
    for (const ego e : body->edges) number[e] = ++nedge;
    for (const ego f : body->faces) {
      ++nface;
      const TopoDS_Face& face = TopoDS::Face(f->shape);
      for (const ego loop : f->children)
        for (const ego e : loop->children) {
          const TopoDS_Edge& edge = TopoDS::Edge(e->shape);
          if (BRep_Tool::Degenerated(edge)) continue;
          double dev = 0.0;
          ShapeAnalysis_Edge().CheckSameParameter(edge, face, dev);
          if (!(dev <= 1e-3 * span)) {
            std::snprintf(line, sizeof line,
                          "EDGE %d OF FACE %d LIES %g AWAY FROM THE FACE (MODEL SPAN %g): THE CURVE OF THE EDGE "
                          "AND THE SURFACE OF THE FACE DISAGREE",
                          number[e], nface, dev, span);
            return line;
          }
        }
    }
    for (const ego e : body->edges) {
      const double tol = BRep_Tool::Tolerance(TopoDS::Edge(e->shape));
      if (!(tol <= 0.1 * span)) {
        std::snprintf(line, sizeof line, "EDGE %d HAS THE TOLERANCE %g, OUT OF SCALE WITH THE MODEL (SPAN %g)",
                      number[e], tol, span);
        return line;
      }
    }
    for (const ego n : body->nodes) {
      ++nnode;
      const double tol = BRep_Tool::Tolerance(TopoDS::Vertex(n->shape));
      if (!(tol <= 0.1 * span)) {
        std::snprintf(line, sizeof line, "NODE %d HAS THE TOLERANCE %g, OUT OF SCALE WITH THE MODEL (SPAN %g)",
                      nnode, tol, span);
        return line;
      }
    }
  }
  return {};
}

// The model just built into the context, or null after dropping it when it is inconsistent (the
// context keeps the reason).
ego checked(ego context, ego model) {
  try {
    context->problem = inconsistency(*model);
  } catch (const Standard_Failure&) {
    context->problem = "ITS GEOMETRY CANNOT BE CHECKED AGAINST ITS TOPOLOGY";
  }
  if (context->problem.empty()) return model;
  context->owned.pop_back();  // the model, adopted last
  return nullptr;
}

bool starts_with(const std::string& s, const char* p) {
  const std::size_t b = s.find_first_not_of(" \t\r\n");
  return b != std::string::npos && s.compare(b, std::strlen(p), p) == 0;
}

// An IGES file's first record: 80 columns, the section letter 'S' in column 73.
bool looks_iges(const char* bytes, std::size_t n) {
  if (n < 80) return false;
  const char* nl = static_cast<const char*>(std::memchr(bytes, '\n', n));
  const std::size_t len = nl ? static_cast<std::size_t>(nl - bytes) : n;
  return len >= 73 && bytes[72] == 'S';
}

// True when a STEP text holds a real that is not finite ("nan", "inf" in a parameter list, outside
// strings): no STEP writer produces one and the kernel's healing loops on it.
bool step_has_nonfinite(const std::string& text) {
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') quoted = !quoted;
    if (quoted || (c != '(' && c != ',')) continue;
    std::size_t j = i + 1;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n' ||
                               text[j] == '+' || text[j] == '-'))
      ++j;
    std::size_t k = j;
    while (k < text.size() && std::isalpha(static_cast<unsigned char>(text[k]))) ++k;
    std::string word = text.substr(j, k - j);
    for (char& w : word) w = static_cast<char>(std::tolower(static_cast<unsigned char>(w)));
    if (word == "nan" || word == "inf" || word == "infinity") return true;
  }
  return false;
}

// The readers: a null shape when the file is refused.
TopoDS_Shape read_step(const std::string& text) {
  if (step_has_nonfinite(text)) return {};
  STEPControl_Reader r;
  std::istringstream is(text);
  if (r.ReadStream("model.step", is) != IFSelect_RetDone) return {};
  if (r.TransferRoots() <= 0) return {};
  return r.OneShape();
}

TopoDS_Shape read_iges_file(const char* path) {
  IGESControl_Reader r;
  if (r.ReadFile(path) != IFSelect_RetDone) return {};
  if (r.TransferRoots() <= 0) return {};
  return r.OneShape();
}

TopoDS_Shape read_brep(const std::string& text) {
  TopoDS_Shape s;
  BRep_Builder b;
  std::istringstream is(text);
  // A cut or garbled file leaves the stream failed, and the reader would go on reading nothing:
  // the stream throws instead, and the file is refused.
  is.exceptions(std::ios::badbit | std::ios::failbit);
  BRepTools::Read(s, is, b);
  return s;
}

// A private temporary file (mode 0600, in the system's temporary folder) that is removed when the
// object goes, whatever happened in between.
struct TempFile {
  std::string path;
  int fd = -1;
  TempFile() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    std::string tmpl = (dir / "vardoa-cad-XXXXXX").string();
    fd = ::mkstemp(tmpl.data());
    if (fd >= 0) path = tmpl;
  }
  bool write_all(const char* bytes, std::size_t n) {
    while (n > 0) {
      const ssize_t w = ::write(fd, bytes, n);
      if (w <= 0) return false;
      bytes += w;
      n -= static_cast<std::size_t>(w);
    }
    return ::close(std::exchange(fd, -1)) == 0;
  }
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
};

// The shape of a model file's bytes, the format recognised from the bytes; a null shape when no
// reader accepts them.
TopoDS_Shape shape_of_bytes(const char* bytes, std::size_t n) {
  const std::string head(bytes, std::min<std::size_t>(n, 256));
  if (starts_with(head, "ISO-10303-21")) return read_step(std::string(bytes, n));
  if (starts_with(head, "DBRep_DrawableShape") || starts_with(head, "CASCADE Topology"))
    return read_brep(std::string(bytes, n));
  if (looks_iges(bytes, n)) {
    // The IGES reader reads files only.
    TempFile tmp;
    if (tmp.fd < 0 || !tmp.write_all(bytes, n)) return {};
    return read_iges_file(tmp.path.c_str());
  }
  return {};
}

bool has_faces_or_edges(const TopoDS_Shape& s);

// The kernel's readers crash (a reference to an entity of the wrong kind in a STEP file) or loop
// without end (garbled geometry in the healing) on damaged files. They run in a child process that
// hands the shape back as BREP text in a private temporary file; the parent waits at most a few
// seconds and a little more per megabyte. Status: SUCCESS, READERR (no shape), EXCEPTN (the reader
// failed or crashed) or TOOLONG (the child ran past its time and was killed). Where no child can be
// had, the reader runs in the process itself. The child also builds the model once, so that a shape
// the layer cannot walk fails there.
template <class Read>
TopoDS_Shape read_isolated(std::size_t bytes, Read read, int& status) {
  status = SUCCESS;
  TempFile out;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = out.fd >= 0 ? ::fork() : -1;
  if (pid < 0) {
    TopoDS_Shape s = read();
    if (!has_faces_or_edges(s)) status = READERR;
    return s;
  }
  if (pid == 0) {
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGILL, SIGFPE, SIGBUS, SIGSEGV, SIGABRT}) std::signal(sig, SIG_DFL);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1), ::dup2(null, 2);
    int code = 2;
    try {
      const TopoDS_Shape s = read();
      if (!has_faces_or_edges(s)) {
        code = 1;
      } else {
        // The model is built here once, so that a shape the layer cannot walk fails here too.
        egObject trial;
        trial.oclass = CONTXT;
        build_model(&trial, s);
        std::ofstream f(out.path, std::ios::binary | std::ios::trunc);
        BRepTools::Write(s, f);
        f.close();
        code = f ? 0 : 3;
      }
    } catch (...) {
      code = 2;
    }
    ::_exit(code);
  }
  const auto budget = std::chrono::milliseconds(3000 + static_cast<long long>(bytes / 250));
  const auto end = std::chrono::steady_clock::now() + budget;
  int wst = 0;
  for (;;) {
    const pid_t w = ::waitpid(pid, &wst, WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) {
      status = EXCEPTN;
      return {};
    }
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &wst, 0) < 0 && errno == EINTR) {
      }
      status = TOOLONG;
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!WIFEXITED(wst) || WEXITSTATUS(wst) > 1) {
    status = EXCEPTN;
    return {};
  }
  if (WEXITSTATUS(wst) == 1) {
    status = READERR;
    return {};
  }
  std::ifstream f(out.path, std::ios::binary);
  std::ostringstream text;
  text << f.rdbuf();
  TopoDS_Shape s = read_brep(text.str());
  if (!has_faces_or_edges(s)) status = READERR;
  return s;
}

std::string lower_extension(const char* name) {
  std::string e = std::filesystem::path(name).extension().string();
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

bool has_faces_or_edges(const TopoDS_Shape& s) {
  return !s.IsNull() && (TopExp_Explorer(s, TopAbs_FACE).More() || TopExp_Explorer(s, TopAbs_EDGE).More());
}

// ---- Per-thread projectors --------------------------------------------------------------------

struct SurfaceProjector {
  GeomAdaptor_Surface adaptor;
  GeomAPI_ProjectPointOnSurf global;
  std::unique_ptr<Extrema_GenLocateExtPS> local;
  double box[4];
  // a coarse grid of the face's points over its box (built on first need), its (u,v) beside them
  std::vector<gp_Pnt> grid;
  std::vector<std::array<double, 2>> griduv;
};
struct CurveProjector {
  GeomAdaptor_Curve adaptor;
  Extrema_ExtPC global;
  Extrema_LocateExtPC local;
  double range[2];
};

struct ThreadProjectors {
  unsigned long generation = 0;
  std::unordered_map<const egObject*, std::unique_ptr<SurfaceProjector>> surfaces;
  std::unordered_map<const egObject*, std::unique_ptr<CurveProjector>> curves;
  void refresh() {
    const unsigned long g = generation_now();
    if (g == generation) return;
    surfaces.clear();
    curves.clear();
    generation = g;
  }
  static unsigned long generation_now() { return closings.load(std::memory_order_acquire); }
};
thread_local ThreadProjectors projectors;

const Handle(Geom_Surface)* surface_of(const egObject* o) {
  if (!o || o->surf.IsNull() || (o->oclass != FACE && o->oclass != SURFACE)) return nullptr;
  return &o->surf;
}
const Handle(Geom_Curve)* curve_of(const egObject* o) {
  if (!o || o->curve.IsNull() || (o->oclass != EDGE && o->oclass != CURVE)) return nullptr;
  return &o->curve;
}

// The parameter box of a projection: the face's box, or the surface's where it is finite.
void projection_box(const egObject* o, double* b) {
  for (int i = 0; i < 4; ++i) b[i] = o->limits[i];
  if (o->oclass == SURFACE)
    for (int i = 0; i < 4; ++i)
      if (!std::isfinite(b[i]) || std::abs(b[i]) > 1e10) b[i] = i % 2 == 0 ? -1e5 : 1e5;
}

SurfaceProjector& surface_projector(const egObject* o) {
  projectors.refresh();
  auto& slot = projectors.surfaces[o];
  if (!slot) {
    auto p = std::make_unique<SurfaceProjector>();
    projection_box(o, p->box);
    p->adaptor.Load(o->surf, p->box[0], p->box[1], p->box[2], p->box[3]);
    p->global.Init(o->surf, p->box[0], p->box[1], p->box[2], p->box[3]);
    p->local = std::make_unique<Extrema_GenLocateExtPS>(p->adaptor);
    slot = std::move(p);
  }
  return *slot;
}

CurveProjector& curve_projector(const egObject* o) {
  projectors.refresh();
  auto& slot = projectors.curves[o];
  if (!slot) {
    auto p = std::make_unique<CurveProjector>();
    p->range[0] = o->limits[0], p->range[1] = o->limits[1];
    if (o->oclass == CURVE)
      for (int i = 0; i < 2; ++i)
        if (!std::isfinite(p->range[i]) || std::abs(p->range[i]) > 1e10) p->range[i] = i == 0 ? -1e5 : 1e5;
    p->adaptor.Load(o->curve, p->range[0], p->range[1]);
    p->global.Initialize(p->adaptor, p->range[0], p->range[1]);
    p->local.Initialize(p->adaptor, p->range[0], p->range[1], 1e-12);
    slot = std::move(p);
  }
  return *slot;
}

void put(const gp_Pnt& p, double* x) { x[0] = p.X(), x[1] = p.Y(), x[2] = p.Z(); }
void put(const gp_Vec& v, double* x) { x[0] = v.X(), x[1] = v.Y(), x[2] = v.Z(); }
void put(const gp_Dir& v, double* x) { x[0] = v.X(), x[1] = v.Y(), x[2] = v.Z(); }

// ---- Nearest points ---------------------------------------------------------------------------

// The nearest point of a face (or bounded surface) by the search without a guess; false when no
// extremum lies inside the parameter box.
bool nearest_on_surface(const egObject* o, const gp_Pnt& P, double& u, double& v) {
  SurfaceProjector& sp = surface_projector(o);
  sp.global.Perform(P);
  if (!sp.global.IsDone() || sp.global.NbPoints() == 0) return false;
  sp.global.LowerDistanceParameters(u, v);
  return std::isfinite(u) && std::isfinite(v);
}

// The nearest point of an edge or curve: the best extremum inside the range, or a range end.
double nearest_on_curve(const egObject* o, const gp_Pnt& P) {
  CurveProjector& cp = curve_projector(o);
  cp.global.Perform(P);
  double t = cp.range[0], best = P.SquareDistance(o->curve->Value(cp.range[0]));
  const double d1 = P.SquareDistance(o->curve->Value(cp.range[1]));
  if (d1 < best) best = d1, t = cp.range[1];
  if (cp.global.IsDone())
    for (int i = 1; i <= cp.global.NbExt(); ++i)
      if (cp.global.SquareDistance(i) < best) best = cp.global.SquareDistance(i), t = cp.global.Point(i).Parameter();
  return t;
}

// A parameter brought into [lo, hi] by whole periods when the geometry is periodic; false when it
// stays outside (beyond a relative slack of 1e-9 of the range).
bool into_range(double& t, double lo, double hi, bool periodic, double period) {
  const double slack = 1e-9 * std::max(1.0, hi - lo);
  if (periodic && period > 0.0) {
    while (t < lo - slack) t += period;
    while (t > hi + slack) t -= period;
  }
  if (t < lo - slack || t > hi + slack) return false;
  t = std::clamp(t, lo, hi);
  return true;
}

// True when (u,v) (brought onto the face across a seam) is a local minimum of the distance from P:
// a regular point of the surface (not a pole) where P - S is normal to the surface (the search
// stops on the border of the box short of a seam) and the distance's Hessian is positive definite
// (the search converges to any stationary point).
bool surface_minimum(const egObject* o, const SurfaceProjector& sp, const gp_Pnt& P, double& u, double& v) {
  const Handle(Geom_Surface)& s = o->surf;
  if (!into_range(u, sp.box[0], sp.box[1], s->IsUPeriodic(), s->IsUPeriodic() ? s->UPeriod() : 0.0)) return false;
  if (!into_range(v, sp.box[2], sp.box[3], s->IsVPeriodic(), s->IsVPeriodic() ? s->VPeriod() : 0.0)) return false;
  gp_Pnt F;
  gp_Vec su, sv, suu, svv, suv;
  s->D2(u, v, F, su, sv, suu, svv, suv);
  const gp_Vec w(F, P);
  const double nu = su.Magnitude(), nv = sv.Magnitude();
  if (!(nu > 1e-12 && nv > 1e-12) || su.Crossed(sv).Magnitude() <= 1e-9 * nu * nv) return false;
  const double slip = 1e-10 * (1.0 + F.XYZ().Modulus()) + 1e-7 * w.Magnitude();
  if (std::abs(w.Dot(su)) > slip * nu || std::abs(w.Dot(sv)) > slip * nv) return false;
  const double h11 = su.Dot(su) - w.Dot(suu), h22 = sv.Dot(sv) - w.Dot(svv), h12 = su.Dot(sv) - w.Dot(suv);
  return h11 > 0.0 && h22 > 0.0 && h11 * h22 - h12 * h12 > 1e-12 * nu * nu * nv * nv;
}

// A local search from the point of a coarse grid of the face nearest P, kept when it ends on a true
// local minimum no farther than that grid point: a guess far off (on the other side of a seam, a
// point the surface operators moved a long way) is found again at the cost of a few hundred
// distances, where the kernel's global search builds its own fine grid at each call.
bool nearest_from_grid(const egObject* o, SurfaceProjector& sp, const gp_Pnt& P, double& u, double& v) {
  constexpr int kSide = 24;
  if (sp.grid.empty()) {
    sp.grid.reserve(std::size_t(kSide) * kSide);
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) {
        const double gu = sp.box[0] + (i + 0.5) * (sp.box[1] - sp.box[0]) / kSide;
        const double gv = sp.box[2] + (j + 0.5) * (sp.box[3] - sp.box[2]) / kSide;
        const gp_Pnt g = o->surf->Value(gu, gv);
        if (!std::isfinite(g.X()) || !std::isfinite(g.Y()) || !std::isfinite(g.Z())) continue;
        sp.grid.push_back(g);
        sp.griduv.push_back({gu, gv});
      }
  }
  std::size_t best = sp.grid.size();
  double d2 = 1e300;
  for (std::size_t k = 0; k < sp.grid.size(); ++k)
    if (const double d = P.SquareDistance(sp.grid[k]); d < d2) d2 = d, best = k;
  if (best == sp.grid.size()) return false;
  for (const bool on_distance : {false, true}) {
    sp.local->Perform(P, sp.griduv[best][0], sp.griduv[best][1], on_distance ? Standard_True : Standard_False);
    if (!sp.local->IsDone()) continue;
    double gu = 0.0, gv = 0.0;
    sp.local->Point().Parameter(gu, gv);
    if (!surface_minimum(o, sp, P, gu, gv)) continue;
    if (P.SquareDistance(o->surf->Value(gu, gv)) > d2 * (1.0 + 1e-12)) continue;
    u = gu, v = gv;
    return true;
  }
  return false;
}

// The same on an edge or curve: a regular point inside the range, C - P normal to the curve, where
// |C - P|^2 turns upwards.
bool curve_minimum(const egObject* o, const CurveProjector& cp, const gp_Pnt& P, double& t) {
  const Handle(Geom_Curve)& c = o->curve;
  if (!into_range(t, cp.range[0], cp.range[1], c->IsPeriodic(), c->IsPeriodic() ? c->Period() : 0.0)) return false;
  gp_Pnt C;
  gp_Vec d1, d2;
  c->D2(t, C, d1, d2);
  const double n = d1.Magnitude();
  const gp_Vec w(C, P);
  if (std::abs(w.Dot(d1)) > (1e-10 * (1.0 + C.XYZ().Modulus()) + 1e-7 * w.Magnitude()) * n) return false;
  return n > 1e-12 && d1.Dot(d1) - gp_Vec(C, P).Dot(d2) > 1e-12 * n * n;
}

// ---- Geometry descriptions --------------------------------------------------------------------

struct Description {
  std::vector<int> ints;
  std::vector<double> reals;
  void frame(const gp_Ax3& a, bool z) {
    add(a.Location().XYZ()), add(a.XDirection().XYZ()), add(a.YDirection().XYZ());
    if (z) add(a.Direction().XYZ());
  }
  void frame2(const gp_Ax2& a) { add(a.Location().XYZ()), add(a.XDirection().XYZ()), add(a.YDirection().XYZ()); }
  void add(const gp_XYZ& v) { reals.insert(reals.end(), {v.X(), v.Y(), v.Z()}); }
  void add(double x) { reals.push_back(x); }
};

void flat_knots(const TColStd_Array1OfReal& k, Description& d) {
  for (int i = k.Lower(); i <= k.Upper(); ++i) d.add(k(i));
}

int describe_curve(const egObject* o, Description& d) {
  const Handle(Geom_Curve)& c = o->curve;
  switch (o->mtype) {
    case LINE: {
      const gp_Lin l = Handle(Geom_Line)::DownCast(c)->Lin();
      d.add(l.Location().XYZ()), d.add(l.Direction().XYZ());
      return SUCCESS;
    }
    case CIRCLE: {
      auto g = Handle(Geom_Circle)::DownCast(c);
      d.frame2(g->Position()), d.add(g->Radius());
      return SUCCESS;
    }
    case ELLIPSE: {
      auto g = Handle(Geom_Ellipse)::DownCast(c);
      d.frame2(g->Position()), d.add(g->MajorRadius()), d.add(g->MinorRadius());
      return SUCCESS;
    }
    case PARABOLA: {
      auto g = Handle(Geom_Parabola)::DownCast(c);
      d.frame2(g->Position()), d.add(g->Focal());
      return SUCCESS;
    }
    case HYPERBOLA: {
      auto g = Handle(Geom_Hyperbola)::DownCast(c);
      d.frame2(g->Position()), d.add(g->MajorRadius()), d.add(g->MinorRadius());
      return SUCCESS;
    }
    case TRIMMED: {
      auto g = Handle(Geom_TrimmedCurve)::DownCast(c);
      d.add(g->FirstParameter()), d.add(g->LastParameter());
      return SUCCESS;
    }
    case BEZIER: {
      auto g = Handle(Geom_BezierCurve)::DownCast(c);
      const bool rat = g->IsRational();
      d.ints = {rat ? 2 : 0, g->Degree(), g->NbPoles()};
      for (int i = 1; i <= g->NbPoles(); ++i) d.add(g->Pole(i).XYZ());
      if (rat)
        for (int i = 1; i <= g->NbPoles(); ++i) d.add(g->Weight(i));
      return SUCCESS;
    }
    case BSPLINE: {
      Handle(Geom_BSplineCurve) g = Handle(Geom_BSplineCurve)::DownCast(c);
      if (g->IsPeriodic()) {
        g = Handle(Geom_BSplineCurve)::DownCast(g->Copy());
        g->SetNotPeriodic();
      }
      const bool rat = g->IsRational();
      const TColStd_Array1OfReal& k = g->KnotSequence();
      d.ints = {rat ? 2 : 0, g->Degree(), g->NbPoles(), k.Length()};
      flat_knots(k, d);
      for (int i = 1; i <= g->NbPoles(); ++i) d.add(g->Pole(i).XYZ());
      if (rat)
        for (int i = 1; i <= g->NbPoles(); ++i) d.add(g->Weight(i));
      return SUCCESS;
    }
    default:
      return GEOMERR;
  }
}

int describe_surface(const egObject* o, Description& d) {
  const Handle(Geom_Surface)& s = o->surf;
  switch (o->mtype) {
    case PLANE: {
      auto g = Handle(Geom_Plane)::DownCast(s);
      d.frame(g->Position(), false);
      return SUCCESS;
    }
    case SPHERICAL: {
      auto g = Handle(Geom_SphericalSurface)::DownCast(s);
      const gp_Ax3& a = g->Position();
      d.frame(a, false);
      // The frame's third axis is X x Y; a left-handed frame is told by a negative radius.
      d.add(a.Direct() ? g->Radius() : -g->Radius());
      return SUCCESS;
    }
    case CYLINDRICAL: {
      auto g = Handle(Geom_CylindricalSurface)::DownCast(s);
      d.frame(g->Position(), true), d.add(g->Radius());
      return SUCCESS;
    }
    case REVOLUTION: {
      auto g = Handle(Geom_SurfaceOfRevolution)::DownCast(s);
      const gp_Ax1 a = g->Axis();
      d.add(a.Location().XYZ()), d.add(a.Direction().XYZ());
      return SUCCESS;
    }
    case TOROIDAL: {
      auto g = Handle(Geom_ToroidalSurface)::DownCast(s);
      d.frame(g->Position(), true), d.add(g->MajorRadius()), d.add(g->MinorRadius());
      return SUCCESS;
    }
    case CONICAL: {
      auto g = Handle(Geom_ConicalSurface)::DownCast(s);
      d.frame(g->Position(), true), d.add(g->SemiAngle()), d.add(g->RefRadius());
      return SUCCESS;
    }
    case BEZIER: {
      auto g = Handle(Geom_BezierSurface)::DownCast(s);
      const bool rat = g->IsURational() || g->IsVRational();
      const int mu = g->NbUPoles(), mv = g->NbVPoles();
      d.ints = {rat ? 2 : 0, g->UDegree(), mu, g->VDegree(), mv};
      for (int j = 1; j <= mv; ++j)
        for (int i = 1; i <= mu; ++i) d.add(g->Pole(i, j).XYZ());
      if (rat)
        for (int j = 1; j <= mv; ++j)
          for (int i = 1; i <= mu; ++i) d.add(g->Weight(i, j));
      return SUCCESS;
    }
    case BSPLINE: {
      Handle(Geom_BSplineSurface) g = Handle(Geom_BSplineSurface)::DownCast(s);
      if (g->IsUPeriodic() || g->IsVPeriodic()) {
        g = Handle(Geom_BSplineSurface)::DownCast(g->Copy());
        if (g->IsUPeriodic()) g->SetUNotPeriodic();
        if (g->IsVPeriodic()) g->SetVNotPeriodic();
      }
      const bool rat = g->IsURational() || g->IsVRational();
      const int mu = g->NbUPoles(), mv = g->NbVPoles();
      const TColStd_Array1OfReal& ku = g->UKnotSequence();
      const TColStd_Array1OfReal& kv = g->VKnotSequence();
      d.ints = {rat ? 2 : 0, g->UDegree(), mu, ku.Length(), g->VDegree(), mv, kv.Length()};
      flat_knots(ku, d), flat_knots(kv, d);
      for (int j = 1; j <= mv; ++j)
        for (int i = 1; i <= mu; ++i) d.add(g->Pole(i, j).XYZ());
      if (rat)
        for (int j = 1; j <= mv; ++j)
          for (int i = 1; i <= mu; ++i) d.add(g->Weight(i, j));
      return SUCCESS;
    }
    default:
      return GEOMERR;
  }
}

template <class T>
T* malloc_copy(const std::vector<T>& v) {
  T* p = static_cast<T*>(std::malloc(std::max<std::size_t>(1, v.size()) * sizeof(T)));
  if (p && !v.empty()) std::memcpy(p, v.data(), v.size() * sizeof(T));
  return p;
}

}  // namespace

int EG_hasKernel() { return 1; }

int EG_revision(int* major, int* minor, const char** kernel) {
  if (major) *major = 1;
  if (minor) *minor = 0;
  if (kernel) *kernel = OCC_VERSION_COMPLETE;
  return SUCCESS;
}

int EG_open(ego* context) {
  if (!context) return NULLOBJ;
  return guarded([&]() -> int {
    silence_kernel();
    auto c = new egObject;
    c->oclass = CONTXT;
    *context = c;
    return SUCCESS;
  });
}

int EG_close(ego context) {
  if (!context) return NULLOBJ;
  if (context->oclass != CONTXT) return NOTCNTX;
  std::lock_guard<std::mutex> lock(load_lock);
  closings.fetch_add(1, std::memory_order_acq_rel);
  projectors.refresh();
  delete context;
  return SUCCESS;
}

int EG_loadModel(ego context, int, const char* name, ego* model) {
  if (!context || !name || !model) return NULLOBJ;
  if (context->oclass != CONTXT) return NOTCNTX;
  return guarded([&]() -> int {
    std::lock_guard<std::mutex> lock(load_lock);
    context->problem.clear();
    // Read from the file opened and looked at: the readers never meet a pipe, a device or another
    // file put under the name since.
    const int fd = vardoa_openreadfd(name, O_RDONLY, kCadModelMostBytes);
    if (fd < 0) {
      context->problem = vardoa_openreadwhy(name, errno, kCadModelMostBytes);
      return NOTFOUND;
    }
    struct Closed {
      int fd;
      ~Closed() { ::close(fd); }
    } closed{fd};
    struct stat st_file {};
    if (::fstat(fd, &st_file) != 0) return NOTFOUND;
    const std::string ext = lower_extension(name);
    const std::size_t bytes = static_cast<std::size_t>(st_file.st_size);
    TopoDS_Shape s;
    int st = SUCCESS;
    if (ext == ".igs" || ext == ".iges") {
      // the IGES reader reads a file by its name: the descriptor's, which the reading child shares
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      const std::string path = ::access(self.c_str(), F_OK) == 0 ? self : std::string(name);
      s = read_isolated(bytes, [&] { return read_iges_file(path.c_str()); }, st);
    } else if (ext == ".step" || ext == ".stp" || ext == ".brep") {
      std::string text(bytes, '\0');
      std::size_t got = 0;
      while (got < bytes) {
        const ssize_t r = ::read(fd, text.data() + got, bytes - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
      }
      text.resize(got);
      s = read_isolated(bytes, [&] { return ext == ".brep" ? read_brep(text) : read_step(text); }, st);
    } else {
      return READERR;
    }
    if (st != SUCCESS) return st;
    const ego m = checked(context, build_model(context, s));
    if (!m) return INCONSIST;
    *model = m;
    return SUCCESS;
  });
}

int EG_importModel(ego context, std::size_t nbytes, const char* stream, ego* model) {
  if (!context || !stream || !model) return NULLOBJ;
  if (context->oclass != CONTXT) return NOTCNTX;
  return guarded([&]() -> int {
    std::lock_guard<std::mutex> lock(load_lock);
    context->problem.clear();
    int st = SUCCESS;
    const TopoDS_Shape s = read_isolated(nbytes, [&] { return shape_of_bytes(stream, nbytes); }, st);
    if (st != SUCCESS) return st;
    const ego m = checked(context, build_model(context, s));
    if (!m) return INCONSIST;
    *model = m;
    return SUCCESS;
  });
}

int EG_sewFaces(int nobj, const ego* objs, double toler, int, ego* result) {
  if (!objs || !result || nobj < 1) return NULLOBJ;
  for (int i = 0; i < nobj; ++i) {
    if (!objs[i]) return NULLOBJ;
    if (objs[i]->oclass != BODY || !objs[i]->owner || !objs[i]->owner->owner) return NOTOBJ;
  }
  egObject* context = objs[0]->owner->owner;
  return guarded([&]() -> int {
    std::lock_guard<std::mutex> lock(load_lock);
    context->problem.clear();
    std::vector<TopoDS_Shape> faces;
    Bnd_Box box;
    double tol = 0.0;
    for (int i = 0; i < nobj; ++i) {
      for (const ego f : objs[i]->faces) faces.push_back(f->shape), BRepBndLib::Add(f->shape, box);
      for (const ego e : objs[i]->edges) tol = std::max(tol, BRep_Tool::Tolerance(TopoDS::Edge(e->shape)));
      for (const ego n : objs[i]->nodes) tol = std::max(tol, BRep_Tool::Tolerance(TopoDS::Vertex(n->shape)));
    }
    if (faces.empty() || box.IsVoid()) return NOTFOUND;
    double lo[3], hi[3];
    box.Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    const double span = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    BRepBuilderAPI_Sewing sew(toler > 0.0 ? toler : std::max(1e-6 * span, tol));
    for (const TopoDS_Shape& f : faces) sew.Add(f);
    sew.Perform();
    const TopoDS_Shape sewn = sew.SewedShape();
    if (sewn.IsNull()) return static_cast<int>(EXCEPTN);
    // each closed shell becomes a solid turned outward; the rest stays as the sewing left it
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    int nsolid = 0, nother = 0;
    for (TopExp_Explorer x(sewn, TopAbs_SHELL); x.More(); x.Next()) {
      const TopoDS_Shell& shell = TopoDS::Shell(x.Current());
      if (BRep_Tool::IsClosed(shell)) {
        BRepBuilderAPI_MakeSolid make(shell);
        if (make.IsDone()) {
          TopoDS_Solid solid = make.Solid();
          BRepLib::OrientClosedSolid(solid);
          builder.Add(all, solid);
          ++nsolid;
          continue;
        }
      }
      builder.Add(all, shell);
      ++nother;
    }
    for (TopExp_Explorer x(sewn, TopAbs_FACE, TopAbs_SHELL); x.More(); x.Next()) builder.Add(all, x.Current()), ++nother;
    // every face once, as the sewing made it
    std::vector<TopoDS_Shape> order;
    TopTools_IndexedMapOfShape fmap;
    TopExp::MapShapes(all, TopAbs_FACE, fmap);
    for (const TopoDS_Shape& f : faces) {
      const TopoDS_Shape img = sew.IsModified(f) ? sew.Modified(f) : f;
      if (img.IsNull() || img.ShapeType() != TopAbs_FACE || !fmap.Contains(img)) return static_cast<int>(EXCEPTN);
      order.push_back(img);
    }
    if (fmap.Extent() != static_cast<int>(faces.size())) return static_cast<int>(EXCEPTN);
    auto mo = std::make_unique<egObject>();
    mo->oclass = MODEL;
    mo->shape = all;
    add_body(mo.get(), all, nsolid == 1 && nother == 0 ? SOLIDBODY : SHEETBODY, &order);
    const ego m = checked(context, adopt(context, std::move(mo)));
    if (!m) return static_cast<int>(INCONSIST);
    *result = m;
    return SUCCESS;
  });
}

const char* EG_loadProblem(const ego context) {
  return context && context->oclass == CONTXT ? context->problem.c_str() : "";
}

int EG_getTopology(const ego topo, ego* geom, int* oclass, int* mtype, double* limits, int* nchild, ego** children,
                   int** senses) {
  if (!topo) return NULLOBJ;
  if (geom) *geom = topo->oclass == FACE || topo->oclass == EDGE ? topo->geom : nullptr;
  if (oclass) *oclass = topo->oclass;
  if (mtype) *mtype = topo->mtype;
  if (limits) {
    const int n = topo->oclass == FACE ? 4 : topo->oclass == EDGE ? 2 : topo->oclass == NODE ? 3 : 0;
    for (int i = 0; i < n; ++i) limits[i] = topo->limits[i];
  }
  if (nchild) *nchild = static_cast<int>(topo->children.size());
  if (children) *children = topo->children.empty() ? nullptr : const_cast<ego*>(topo->children.data());
  if (senses) *senses = topo->senses.empty() ? nullptr : const_cast<int*>(topo->senses.data());
  return SUCCESS;
}

int EG_getBodyTopos(const ego body, ego ref, int oclass, int* ntopo, ego** topos) {
  if (!body || !ntopo) return NULLOBJ;
  if (body->oclass != BODY) return NOTOBJ;
  if (ref) return NOTOBJ;
  const std::vector<ego>* list = oclass == FACE ? &body->faces : oclass == EDGE ? &body->edges
                                 : oclass == NODE ? &body->nodes : nullptr;
  if (!list) return NOTOBJ;
  *ntopo = static_cast<int>(list->size());
  if (topos) {
    *topos = malloc_copy(*list);
    if (!*topos) return MALLOC;
  }
  return SUCCESS;
}

int EG_getBoundingBox(const ego obj, double* box) {
  if (!obj || !box) return NULLOBJ;
  if (obj->shape.IsNull()) return NOTOBJ;
  return guarded([&]() -> int {
    Bnd_Box b;
    BRepBndLib::Add(obj->shape, b, false);
    if (b.IsVoid()) return static_cast<int>(NOTFOUND);
    b.Get(box[0], box[1], box[2], box[3], box[4], box[5]);
    return SUCCESS;
  });
}

int EG_getArea(const ego obj, double* area) {
  if (!obj || !area) return NULLOBJ;
  if (obj->oclass != FACE && obj->oclass != BODY && obj->oclass != MODEL) return NOTOBJ;
  return guarded([&]() -> int {
    GProp_GProps g;
    BRepGProp::SurfaceProperties(obj->shape, g);
    *area = g.Mass();
    return std::isfinite(*area) ? SUCCESS : static_cast<int>(GEOMERR);
  });
}

const char* EG_faceProblem(const ego face) {
  if (!face || face->oclass != FACE) return "";
  try {
    BRepCheck_Face check(TopoDS::Face(face->shape));
    if (check.IntersectWires() == BRepCheck_IntersectingWires) return "ITS LOOPS CROSS ONE ANOTHER (OVERLAPPING HOLES)";
    if (check.ClassifyWires() == BRepCheck_InvalidImbricationOfWires)
      return "A LOOP LIES INSIDE A HOLE OR OUTSIDE THE OUTER LOOP (NESTED HOLES)";
  } catch (const Standard_Failure&) {
    // a check the kernel cannot finish finds nothing: the mesher's own checks judge the face
  }
  return "";
}

int EG_evaluate(const ego obj, const double* param, double* result) {
  if (!obj || !result) return NULLOBJ;
  if (obj->oclass == NODE) {
    for (int i = 0; i < 3; ++i) result[i] = obj->limits[i];
    return SUCCESS;
  }
  if (!param) return NULLOBJ;
  return guarded([&]() -> int {
    if (const Handle(Geom_Surface)* s = surface_of(obj)) {
      gp_Pnt p;
      gp_Vec du, dv, duu, dvv, duv;
      (*s)->D2(param[0], param[1], p, du, dv, duu, dvv, duv);
      put(p, result), put(du, result + 3), put(dv, result + 6);
      put(duu, result + 9), put(duv, result + 12), put(dvv, result + 15);
      return SUCCESS;
    }
    if (const Handle(Geom_Curve)* c = curve_of(obj)) {
      gp_Pnt p;
      gp_Vec d1, d2;
      (*c)->D2(param[0], p, d1, d2);
      put(p, result), put(d1, result + 3), put(d2, result + 6);
      return SUCCESS;
    }
    return obj->oclass == EDGE ? static_cast<int>(DEGEN) : static_cast<int>(NOTOBJ);
  });
}

int EG_invEvaluate(const ego obj, const double* xyz, double* param, double* result) {
  if (!obj || !xyz || !param || !result) return NULLOBJ;
  return guarded([&]() -> int {
    const gp_Pnt P(xyz[0], xyz[1], xyz[2]);
    if (surface_of(obj)) {
      double u = 0.0, v = 0.0;
      // Without an extremum inside the box (the closest point on its border) the projection
      // fails, and the callers keep their own geometry.
      if (!nearest_on_surface(obj, P, u, v)) return static_cast<int>(NOTCONV);
      param[0] = u, param[1] = v;
      put(obj->surf->Value(u, v), result);
      return SUCCESS;
    }
    if (curve_of(obj)) {
      const double t = nearest_on_curve(obj, P);
      param[0] = t;
      put(obj->curve->Value(t), result);
      return SUCCESS;
    }
    return static_cast<int>(NOTOBJ);
  });
}

int EG_invEvaluateGuess(const ego obj, const double* xyz, double* param, double* result) {
  if (!obj || !xyz || !param || !result) return NULLOBJ;
  if (!std::isfinite(param[0]) || (surface_of(obj) && !std::isfinite(param[1]))) return NOTCONV;
  return guarded([&]() -> int {
    const gp_Pnt P(xyz[0], xyz[1], xyz[2]);
    if (surface_of(obj)) {
      SurfaceProjector& sp = surface_projector(obj);
      // Newton on the projection condition first (fast), then on the distance itself. The answer
      // is kept only when it is a true local minimum of the distance on the face; a pole, a
      // saddle, the far side or a point past the face's border is searched again without a guess.
      double u = 0.0, v = 0.0;
      bool found = false;
      for (const bool on_distance : {false, true}) {
        sp.local->Perform(P, param[0], param[1], on_distance ? Standard_True : Standard_False);
        if (!sp.local->IsDone()) continue;
        sp.local->Point().Parameter(u, v);
        if ((found = surface_minimum(obj, sp, P, u, v))) break;
      }
      if (!found) found = nearest_from_grid(obj, sp, P, u, v);
      if (!found && !nearest_on_surface(obj, P, u, v)) return static_cast<int>(NOTCONV);
      param[0] = u, param[1] = v;
      put(obj->surf->Value(u, v), result);
      return SUCCESS;
    }
    if (curve_of(obj)) {
      CurveProjector& cp = curve_projector(obj);
      cp.local.Perform(P, param[0]);
      double t = cp.local.IsDone() ? cp.local.Point().Parameter() : 0.0;
      if (!cp.local.IsDone() || !curve_minimum(obj, cp, P, t)) t = nearest_on_curve(obj, P);
      param[0] = t;
      put(obj->curve->Value(t), result);
      return SUCCESS;
    }
    return static_cast<int>(NOTOBJ);
  });
}

int EG_arcLength(const ego obj, double t1, double t2, double* length) {
  if (!obj || !length) return NULLOBJ;
  if (!curve_of(obj)) return NOTOBJ;
  return guarded([&]() -> int {
    GeomAdaptor_Curve a(obj->curve);
    *length = GCPnts_AbscissaPoint::Length(a, std::min(t1, t2), std::max(t1, t2));
    return SUCCESS;
  });
}

int EG_curvature(const ego obj, const double* param, double* result) {
  if (!obj || !param || !result) return NULLOBJ;
  return guarded([&]() -> int {
    if (const Handle(Geom_Surface)* s = surface_of(obj)) {
      GeomLProp_SLProps p(*s, param[0], param[1], 2, 1e-12);
      if (!p.IsCurvatureDefined()) return static_cast<int>(DEGEN);
      gp_Dir dmax, dmin;
      if (p.IsUmbilic()) {
        if (!p.D1U().IsParallel(p.D1V(), 1e-12) && p.D1U().Magnitude() > 0.0) {
          dmax = gp_Dir(p.D1U());
          dmin = p.Normal().Crossed(dmax);
        } else {
          return static_cast<int>(DEGEN);
        }
      } else {
        p.CurvatureDirections(dmax, dmin);
      }
      result[0] = p.MaxCurvature(), put(dmax, result + 1);
      result[4] = p.MinCurvature(), put(dmin, result + 5);
      return SUCCESS;
    }
    if (const Handle(Geom_Curve)* c = curve_of(obj)) {
      GeomLProp_CLProps p(*c, param[0], 2, 1e-12);
      if (!p.IsTangentDefined()) return static_cast<int>(DEGEN);
      gp_Dir t;
      p.Tangent(t);
      result[0] = p.Curvature(), put(t, result + 1);
      return SUCCESS;
    }
    return static_cast<int>(NOTOBJ);
  });
}

int EG_relPosTs(const ego edge, int n, const double* rel, double* ts, double* xyzs) {
  if (!edge || !rel || !ts) return NULLOBJ;
  if (!curve_of(edge)) return edge->oclass == EDGE ? static_cast<int>(DEGEN) : static_cast<int>(NOTOBJ);
  return guarded([&]() -> int {
    GeomAdaptor_Curve a(edge->curve, edge->limits[0], edge->limits[1]);
    const double len = GCPnts_AbscissaPoint::Length(a, edge->limits[0], edge->limits[1]);
    for (int i = 0; i < n; ++i) {
      double t = edge->limits[0];
      if (rel[i] >= 1.0) {
        t = edge->limits[1];
      } else if (rel[i] > 0.0) {
        GCPnts_AbscissaPoint ap(a, rel[i] * len, edge->limits[0]);
        if (!ap.IsDone()) return static_cast<int>(NOTCONV);
        t = ap.Parameter();
      }
      ts[i] = t;
      if (xyzs) put(edge->curve->Value(t), xyzs + 3 * i);
    }
    return SUCCESS;
  });
}

int EG_getEdgeUV(const ego face, const ego edge, int sense, double t, double* uv) {
  if (!face || !edge || !uv) return NULLOBJ;
  if (face->oclass != FACE || edge->oclass != EDGE) return NOTOBJ;
  return guarded([&]() -> int {
    const TopoDS_Face f = TopoDS::Face(face->shape);
    const TopoDS_Edge e = TopoDS::Edge(edge->shape.Oriented(sense < 0 ? TopAbs_REVERSED : TopAbs_FORWARD));
    double t0 = 0.0, t1 = 0.0;
    Handle(Geom2d_Curve) pc = BRep_Tool::CurveOnSurface(e, f, t0, t1);
    if (pc.IsNull()) return static_cast<int>(NOTFOUND);
    const gp_Pnt2d p = pc->Value(t);
    uv[0] = p.X(), uv[1] = p.Y();
    return SUCCESS;
  });
}

int EG_attributeRet(const ego obj, const char* name, int*, int*, const int**, const double**, const char**) {
  if (!obj || !name) return NULLOBJ;
  return NOTFOUND;
}

int EG_getGeometry(const ego geom, int* oclass, int* mtype, ego* ref, int** ivec, double** rvec) {
  if (ivec) *ivec = nullptr;
  if (rvec) *rvec = nullptr;
  if (!geom) return NULLOBJ;
  if (geom->oclass != CURVE && geom->oclass != SURFACE) return NOTOBJ;
  if (oclass) *oclass = geom->oclass;
  if (mtype) *mtype = geom->mtype;
  if (ref) *ref = geom->geom;
  return guarded([&]() -> int {
    Description d;
    const int st = geom->oclass == CURVE ? describe_curve(geom, d) : describe_surface(geom, d);
    if (st != SUCCESS) return st;
    if (ivec && !d.ints.empty() && !(*ivec = malloc_copy(d.ints))) return static_cast<int>(MALLOC);
    if (rvec && !(*rvec = malloc_copy(d.reals))) {
      if (ivec) std::free(std::exchange(*ivec, nullptr));
      return static_cast<int>(MALLOC);
    }
    return SUCCESS;
  });
}

void EG_free(void* pointer) { std::free(pointer); }

extern "C" __attribute__((visibility("default"))) const VardoaOccTable* vardoa_occ_table() {
  static const VardoaOccTable table{kVardoaOccTableVersion,
                                    &EG_hasKernel,
                                    &EG_revision,
                                    &EG_open,
                                    &EG_close,
                                    &EG_loadModel,
                                    &EG_importModel,
                                    &EG_loadProblem,
                                    &EG_getTopology,
                                    &EG_getBodyTopos,
                                    &EG_getBoundingBox,
                                    &EG_getArea,
                                    &EG_faceProblem,
                                    &EG_evaluate,
                                    &EG_invEvaluate,
                                    &EG_invEvaluateGuess,
                                    &EG_arcLength,
                                    &EG_curvature,
                                    &EG_relPosTs,
                                    &EG_getEdgeUV,
                                    &EG_attributeRet,
                                    &EG_getGeometry,
                                    &EG_free,
                                    &EG_sewFaces};
  return &table;
}
