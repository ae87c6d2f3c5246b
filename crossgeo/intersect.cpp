#include "crossgeo/intersect.h"
#include "exchange/platform.h"
#include "exchange/reply_frame.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <set>

namespace crossgeo {

namespace {

// The state of one tracing run. Deques keep the records in place as they
// grow, without an allocation per record.
struct trace_run {
  std::deque<Iedge> Iedgebase;  // the solved edges, listed at their ends
  std::deque<Ivertex> zeros;    // every zero made
  std::vector<HPt3> Iverts;     // two points per segment
  // The segments drawn between two vertex zeros, by their end points in
  // ascending order: such a segment lies along a mesh edge in the zero set,
  // which the faces on either side of it both make.
  std::set<std::array<double, 8>> vertex_segments;
};

trace_run& run() {
  static trace_run r;
  return r;
}

Ivertex* new_zero(double x, double y, double z, double w, double val) {
  Ivertex& v = run().zeros.emplace_back();
  v.x = x, v.y = y, v.z = z, v.w = w;
  v.val = val;
  v.evaluated = 1;
  return &v;
}

// The edge a-b (either order) among the edges listed at v.
Iedge* listed_edge(const Ivertex* v, const Ivertex* a, const Ivertex* b) {
  // Ends are compared by address, so two corners with equal coordinates but different indices give
  // separate edges, each solved on its own.
  for (Iedge* e = v->edges; e; e = e->next)
    if ((e->a == a && e->b == b) || (e->a == b && e->b == a)) return e;
  return nullptr;
}

void evaluate(Ivertex* v, point_fun f) {
  // The stored value does not record which f produced it, so a vertex record must not be reused
  // with another function.
  if (v->evaluated) return;
  v->val = f(v->x, v->y, v->z, v->w);
  v->evaluated = 1;
}

HPt3 point_of(const Ivertex* v) { return {v->x, v->y, v->z, v->w}; }

// Whether an edge with these end values is solved by bisection: the values
// are numbers of opposite signs, neither 0.
bool bisected(double a, double b) { return (a > 0 && b < 0) || (a < 0 && b > 0); }

// The zero of an edge that is not bisected, its ends evaluated: a vertex
// where f is 0 is the zero of every edge that meets it (one point, which
// the faces round it share); else there is none.
Ivertex* end_zero(Ivertex* a, Ivertex* b) {
  if (a->val == 0) return a;
  if (b->val == 0) return b;
  return nullptr;
}

void trace_geometry(jvx_node* geometry, point_fun f) {
  fprintf(stderr, "JVXintersect\n");
  clear_trace();
  jvx_node* pointSet = table_member(geometry, JVX_POINTSET);
  jvx_node* faceSet = table_member(geometry, JVX_FACESET);
  if (!pointSet || !pointSet->geom.pointSet || !faceSet || !faceSet->geom.faceSet) {
    report_error(REPORT_WARNING, "Could not find a pointset and a face set", 601);
    exit_request(1);
  }
  const pointSet_specific_info& points = *pointSet->geom.pointSet;
  const faceSet_specific_info& faces = *faceSet->geom.faceSet;
  // Results have the points' own dimension: only 3 and 4 can be written.
  if (points.dim != 3 && points.dim != 4) {
    report_error(REPORT_WARNING, "Bad dimension for point.", 205);
    fprintf(stderr, "dim is %d\n", points.dim);
    return;
  }

  const size_t dim = static_cast<size_t>(points.dim);
  std::vector<Ivertex> verts(static_cast<size_t>(points.npoints));
  for (size_t k = 0; k < verts.size(); ++k) {
    const double* p = &points.points[k * dim];
    verts[k].x = p[0], verts[k].y = p[1], verts[k].z = p[2];
    verts[k].w = dim == 4 ? p[3] : 1.0;
  }

  // Only an edge that is bisected is recorded: on any other edge the zero
  // (an end where f is 0) or its absence follows from the end values, which
  // are kept, and is found again without evaluating f.
  auto edge_zeros = [f](Ivertex* a, Ivertex* b) {
    evaluate(a, f);
    evaluate(b, f);
    if (!bisected(a->val, b->val)) return end_zero(a, b);
    if (Iedge* edge = getIedge(a, b)) return edge->sols;
    return addIedge(a, b, Iconverge(a, b, f))->sols;
  };
  const Ivertex* const first = verts.data();
  const Ivertex* const last = first + verts.size();
  auto vertex_zero = [first, last](const Ivertex* z) {
    return !std::less<const Ivertex*>()(z, first) && std::less<const Ivertex*>()(z, last);
  };
  auto segment = [](HPt3 p, HPt3 q, bool vertices) {
    if (vertices) {
      std::array<double, 8> ends{p.x, p.y, p.z, p.w, q.x, q.y, q.z, q.w};
      if (std::lexicographical_compare(ends.begin() + 4, ends.end(), ends.begin(),
                                       ends.begin() + 4))
        ends = {q.x, q.y, q.z, q.w, p.x, p.y, p.z, p.w};
      if (!run().vertex_segments.insert(ends).second) return;
    }
    addIline(&p, &q);
  };
  for (int fi = 0; fi < faces.nfaces; ++fi) {
    check_ceilings();
    const face_indices& face = faces.faces[static_cast<size_t>(fi)];
    bool indices_fit = true;
    for (int idx : face.idx) indices_fit = indices_fit && idx >= 0 && idx < points.npoints;
    if (face.n <= MAX_FACE_EDGES && !indices_fit) {
      // The reader refuses such faces; a face built otherwise is left out.
      fprintf(stderr, "Bad vertex index in face %d\n", fi);
      continue;
    }
    trace_face(face.idx.data(), face.n, verts.data(), edge_zeros, point_of, segment, vertex_zero);
  }
  fprintf(stderr, "done sums\n");
  add_traced_lines(geometry, points.dim);
  clear_trace();
}

}  // namespace

void JvxIntersect(jvx_node* node, point_fun f) {
  if (!node) return;
  if (node->type == JVX_GEOMETRY) {
    trace_geometry(node, f);
    return;
  }
  for (size_t i = 0; i < node->children.size(); ++i) JvxIntersect(node->children[i], f);
}

Ivertex* Iconverge(Ivertex* a, Ivertex* b, point_fun f) { return Iconv(a, b, 0, f); }

Ivertex* Iconv(Ivertex* a, Ivertex* b, int count, point_fun f) {
  evaluate(a, f);
  evaluate(b, f);
  if (!bisected(a->val, b->val)) return end_zero(a, b);

  // Bisection with the ends and their values held in single precision.
  float A[4] = {float(a->x), float(a->y), float(a->z), float(a->w)};
  float B[4] = {float(b->x), float(b->y), float(b->z), float(b->w)};
  float fA = float(a->val), fB = float(b->val);
  double M[4];
  float fM;
  for (;;) {
    check_ceilings();
    for (int c = 0; c < 4; ++c) M[c] = (double(A[c]) + double(B[c])) * 0.5;
    fM = float(f(M[0], M[1], M[2], M[3]));
    if (std::isnan(fM)) return nullptr;
    if (++count > max_itt || fM == 0) break;
    // The end that M replaces; when it is M already, every later round is
    // this one again, and the result is this M.
    float* end = nullptr;
    float* fend = nullptr;
    if ((fA > 0 && fM > 0 && fB < 0) || (fA < 0 && fM < 0 && fB > 0)) {
      end = A, fend = &fA;
    } else if ((fA > 0 && fM < 0 && fB < 0) || (fA < 0 && fM > 0 && fB > 0)) {
      end = B, fend = &fB;
    }
    if (end) {
      bool same = *fend == fM;
      for (int c = 0; c < 4; ++c) same = same && end[c] == float(M[c]);
      if (same) break;
      for (int c = 0; c < 4; ++c) end[c] = float(M[c]);
      *fend = fM;
    } else {
      fprintf(stderr, "Whats gone wrong!\n");
      fprintf(stderr, "A (%f,%f,%f,%f) val %f\n", A[0], A[1], A[2], A[3], fA);
      fprintf(stderr, "B (%f,%f,%f,%f) val %f\n", B[0], B[1], B[2], B[3], fB);
      fprintf(stderr, "C (%f,%f,%f,%f) val %f\n", M[0], M[1], M[2], M[3], fM);
      return nullptr;
    }
  }
  return new_zero(M[0], M[1], M[2], M[3], fM);
}

Iedge* getIedge(Ivertex* a, Ivertex* b) {
  Iedge* e = listed_edge(a, a, b);
  return e ? e : listed_edge(b, a, b);
}

Iedge* addIedge(Ivertex* a, Ivertex* b, Ivertex* sols) {
  Iedge& e = run().Iedgebase.emplace_back();
  e.a = a, e.b = b, e.sols = sols;
  // A tie goes to a. If a hub already lists one edge and a rim vertex none, their edge is listed
  // at the rim.
  Ivertex* end = b->nedges < a->nedges ? b : a;
  e.next = end->edges;
  end->edges = &e;
  ++end->nedges;
  return &e;
}

void addIline(const HPt3* p, const HPt3* q) {
  run().Iverts.push_back(*p);
  run().Iverts.push_back(*q);
}

void clear_trace() {
  trace_run& r = run();
  r.Iedgebase.clear();
  r.zeros.clear();
  r.Iverts.clear();
  r.vertex_segments.clear();
}

const std::vector<HPt3>& traced_points() { return run().Iverts; }

void add_traced_lines(jvx_node* geometry, int dim) { add_traced_lines(geometry, dim, run().Iverts); }

void add_traced_lines(jvx_node* geometry, int dim, const std::vector<HPt3>& pts) {
  delete_children_from_jvx_tree(geometry, {"pointSet", "faceSet", "primitive", "vectorField", "bndbox", "center"});
  // Clears the table entries as well, so that table_member cannot return a removed node.
  for (int kind : {JVX_POINTSET, JVX_FACESET, JVX_PRIMITIVE, JVX_VECTORFIELD, JVX_BNDBOX, JVX_CENTER})
    set_table_member(geometry, kind, nullptr);

  const int npoints = static_cast<int>(pts.size());
  std::vector<double> coords;
  coords.reserve(pts.size() * static_cast<size_t>(dim));
  std::vector<int> index(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    coords.insert(coords.end(), {pts[i].x, pts[i].y, pts[i].z});
    if (dim == 4) coords.push_back(pts[i].w);
    // Segments share no points: three segments give six points and the index pairs 0-1, 2-3, 4-5.
    // Without segments, both new sets are empty.
    index[i] = static_cast<int>(i);
  }
  jvx_node* pointSet = create_pointSet_from_data(dim, npoints, std::move(coords));
  set_jvx_attribute(pointSet, "point", "hide");
  jvx_node* lineSet = create_lineSet_from_data(npoints / 2, std::move(index));
  set_jvx_attribute(lineSet, "line", "show");
  if (global_cols >= 0) add_sub_child_to_lineSet(lineSet, create_jvx_color_from_color_number(global_cols));
  add_child_to_geometry(geometry, pointSet);
  add_child_to_geometry(geometry, lineSet);
}

}  // namespace crossgeo
