#include "crossgeo/fieldtrace.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

#include "crossgeo/crossfuns.h"
#include "crossgeo/intersect.h"
#include "exchange/reply_frame.h"

namespace crossgeo {

namespace {

// The state of one member's tracing run: the solved edges keyed on the
// unordered pair of their end records, every zero made, and the traced
// points.
template <class V, class E>
struct field_run {
  using ends = std::pair<const V*, const V*>;
  struct ends_hash {
    size_t operator()(const ends& e) const {
      return std::hash<const void*>()(e.first) * 31 + std::hash<const void*>()(e.second);
    }
  };
  std::unordered_map<ends, std::unique_ptr<E>, ends_hash> edges;
  std::vector<std::unique_ptr<V>> zeros;
  std::vector<HPt3> verts;

  static ends key(const V* a, const V* b) { return std::less<const V*>()(a, b) ? ends{a, b} : ends{b, a}; }
  E* find(const V* a, const V* b) {
    auto found = edges.find(key(a, b));
    return found == edges.end() ? nullptr : found->second.get();
  }
  E* add(V* a, V* b, V* sols) {
    auto e = std::make_unique<E>();
    e->a = a, e->b = b, e->sols = sols;
    E* edge = e.get();
    edges[key(a, b)] = std::move(e);
    return edge;
  }
  // A zero owned by the run: a copy of v with no successor.
  V* zero(const V& v) {
    zeros.push_back(std::make_unique<V>(v));
    V* z = zeros.back().get();
    z->evaluated = 1;
    z->next = nullptr;
    return z;
  }
  void line(const V* p, const V* q) {
    verts.push_back({p->x, p->y, p->z, 1});
    verts.push_back({q->x, q->y, q->z, 1});
  }
  void clear() {
    edges.clear();
    zeros.clear();
    verts.clear();
  }
};

field_run<Rvertex, Redge>& Rrun() {
  static field_run<Rvertex, Redge> r;
  return r;
}

field_run<Uvertex, Uedge>& Urun() {
  static field_run<Uvertex, Uedge> r;
  return r;
}

// The zeros of r1 followed by those of r2.
template <class V>
V* join(V* r1, V* r2) {
  if (!r1) return r2;
  V* last = r1;
  while (last->next) last = last->next;
  last->next = r2;
  return r1;
}

// The faces of the list traced with the member's solver: the zeros of each
// face's edges, each edge solved once, joined into one segment (two zeros)
// or into segments to their centre (more).
template <class V, class E>
void trace_faces(const PolyList* list, field_run<V, E>& run, V* (*converge)(V*, V*)) {
  std::vector<V> verts(list->verts.size());
  for (size_t k = 0; k < verts.size(); ++k) {
    const PolyVertex& v = list->verts[k];
    verts[k].x = v.pt[0], verts[k].y = v.pt[1], verts[k].z = v.pt[2];
  }
  run.clear();
  auto edge_zeros = [&run, converge](V* a, V* b) {
    E* edge = run.find(a, b);
    if (!edge) edge = run.add(a, b, converge(a, b));
    return edge->sols;
  };
  auto point = [](const V* v) { return HPt3{v->x, v->y, v->z, 1}; };
  auto segment = [&run](const HPt3& p, const HPt3& q, bool) {
    run.verts.insert(run.verts.end(), {p, q});
  };
  // Every zero is a record of its own: the orientation that decides a
  // vertex's value can change from edge to edge.
  auto vertex_zero = [](const V*) { return false; };
  for (int fi = 0; fi < list->npolys; ++fi) {
    check_ceilings();
    const Poly& poly = list->polys[static_cast<size_t>(fi)];
    trace_face(poly.v.data(), poly.n, verts.data(), edge_zeros, point, segment, vertex_zero);
  }
}

// Every geometry in the subtree of node traced by core into the member's
// points, which then replace the geometry's faces.
template <class V, class E>
void trace_geometries(jvx_node* node, field_run<V, E>& run, void (*core)(PolyList*)) {
  if (!node) return;
  if (node->type != JVX_GEOMETRY) {
    for (size_t i = 0; i < node->children.size(); ++i) trace_geometries(node->children[i], run, core);
    return;
  }
  fprintf(stderr, "JvxClip\n");
  std::unique_ptr<PolyList> list(jvx2PolyList(node));
  if (!list) return;  // reported; the geometry stays as it was
  const int dim = table_member(node, JVX_POINTSET)->geom.pointSet->dim;
  core(list.get());
  add_traced_lines(node, dim, run.verts);
  run.clear();
}

// ------------------------------------------------------ eigenvector field

bool missing(const Rvertex* v) {
  return (v->p[0] == 0 && v->p[1] == 0) || (v->q[0] == 0 && v->q[1] == 0) || std::isnan(v->p[0]) ||
         std::isnan(v->p[1]) || std::isnan(v->q[0]) || std::isnan(v->q[1]);
}

double dot2(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1]; }

void copy_vectors(const Rvertex* from, Rvertex* to) {
  to->p[0] = from->p[0], to->p[1] = from->p[1];
  to->q[0] = from->q[0], to->q[1] = from->q[1];
}

void evaluate(Rvertex* v) {
  v->val = calc_nearest_pq(v->x, v->y, v->p, v->q);
  v->evaluated = 1;
}

void seed(Rvertex* v) { v->p[0] = 1, v->p[1] = 0, v->q[0] = 0, v->q[1] = 1; }

// Turns b's vectors to a's orientation, with b's value.
void align(const Rvertex* a, Rvertex* b) {
  bool turned = false;
  if (!(dot2(a->p, b->p) > 0)) b->p[0] = -b->p[0], b->p[1] = -b->p[1], turned = true;
  if (!(dot2(a->q, b->q) > 0)) b->q[0] = -b->q[0], b->q[1] = -b->q[1], turned = true;
  if (turned) b->val = calc_given_pq(b->x, b->y, b->p[0], b->p[1], b->q[0], b->q[1]);
}

// ---------------------------------------------------------- vector field

bool missing(const Uvertex* v) { return v->u[0] == 0 && v->u[1] == 0; }

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void evaluate(Uvertex* v) {
  v->val = calc_nearest_u(v->x, v->y, v->u);
  v->evaluated = 1;
}

void seed(Uvertex* v) { v->u[0] = 1, v->u[1] = 0, v->u[2] = 0; }

void copy_vectors(const Uvertex* from, Uvertex* to) {
  for (int i = 0; i < 3; ++i) to->u[i] = from->u[i];
}

// An ORIENTED field is never turned.
void align(const Uvertex* a, Uvertex* b) {
  if (!(dot3(a->u, b->u) > 0) && global_orient != ORIENTED) {
    for (double& c : b->u) c = -c;
    b->val = calc_given_u(b->x, b->y, b->u[0], b->u[1], b->u[2]);
  }
}

// Evaluates the ends that are not yet evaluated, the second from the
// first's vectors, and turns b to a's orientation when both were; false
// when an end has no vectors. A vertex shared by several edges keeps the
// orientation the last edge gave it.
template <class V>
bool prepare_ends(V* a, V* b) {
  if (!a->evaluated && !b->evaluated) {
    seed(a);
    evaluate(a);
    if (missing(a)) return false;
    copy_vectors(a, b);
    evaluate(b);
    return !missing(b);
  }
  if (!a->evaluated || !b->evaluated) {
    V* done = a->evaluated ? a : b;
    V* other = a->evaluated ? b : a;
    if (missing(done)) return false;
    copy_vectors(done, other);
    evaluate(other);
    return !missing(other);
  }
  if (missing(a) || missing(b)) return false;
  align(a, b);
  return true;
}

// Whether the search goes on between values fa and fb: for numbers, when
// they have opposite signs.
bool search_on(double fa, double fb) { return (fa <= 0 || fb <= 0) && (!(fa < 0) || fb >= 0); }

// Which end the midpoint replaces: -1 the first, 1 the second, 0 neither
// sign rule applies.
int replaced_end(double fA, double fM, double fB) {
  if ((fA > 0 && fM > 0 && fB < 0) || (fA < 0 && fM < 0 && fB > 0)) return -1;
  if ((fA > 0 && fM < 0 && fB < 0) || (fA < 0 && fM > 0 && fB > 0)) return 1;
  return 0;
}

// The per-member rules of the solver. Eigenvectors: the cap alone ends the
// search, a split when either vector turns a right angle from either end's,
// and an edge without a sign rule is abandoned silently unless the midpoint
// is an exact zero.
field_run<Rvertex, Redge>& run_of(const Rvertex*) { return Rrun(); }
bool stops_at(const Rvertex&) { return false; }
bool must_split(const Rvertex& M, const Rvertex& A, const Rvertex& B) {
  return dot2(M.p, A.p) <= 0 || dot2(M.q, A.q) <= 0 || dot2(M.p, B.p) <= 0 || dot2(M.q, B.q) <= 0;
}
Rvertex* no_sign_rule(const Rvertex&, const Rvertex&, const Rvertex& M) {
  return M.val == 0 ? Rrun().zero(M) : nullptr;
}

// Vector field: an exact zero ends the search too, a split when the vector
// turns a right angle from the second end's, and an edge without a sign rule
// is reported.
field_run<Uvertex, Uedge>& run_of(const Uvertex*) { return Urun(); }
bool stops_at(const Uvertex& M) { return M.val == 0; }
bool must_split(const Uvertex& M, const Uvertex&, const Uvertex& B) { return dot3(M.u, B.u) <= 0; }
Uvertex* no_sign_rule(const Uvertex& A, const Uvertex& B, const Uvertex& M) {
  fprintf(stderr, "Whats gone wrong!\n");
  fprintf(stderr, "A (%f,%f) p (%f,%f,%f) val %f\n", A.x, A.y, A.u[0], A.u[1], A.u[2], A.val);
  fprintf(stderr, "B (%f,%f) p (%f,%f,%f) val %f\n", B.x, B.y, B.u[0], B.u[1], B.u[2], B.val);
  fprintf(stderr, "C (%f,%f) p (%f,%f,%f) val %f\n", M.x, M.y, M.u[0], M.u[1], M.u[2], M.val);
  return nullptr;
}

// The zeros on the edge a-b: bisection whose midpoints take their
// direction from the narrowed first end; where no orientation holds along
// the edge, the halves a-M and b-M (the edge's own end records, so that
// together they cover it) are solved on their own and their zeros joined.
template <class V>
V* converge_edge(V* a, V* b, int count) {
  if (!prepare_ends(a, b)) return nullptr;
  auto& run = run_of(a);
  if (a->val == 0) return run.zero(*a);
  if (b->val == 0) return run.zero(*b);
  if (!search_on(a->val, b->val)) return nullptr;

  V A = *a, B = *b;
  for (;;) {
    check_ceilings();
    V M = A;
    M.x = (A.x + B.x) * 0.5, M.y = (A.y + B.y) * 0.5, M.z = (A.z + B.z) * 0.5;
    M.next = nullptr;
    // A midpoint that falls on an end cannot narrow the edge any more: it
    // is the zero, as at the iteration cap, so that a large cap does not
    // split the same point again and again.
    const bool narrowest = (M.x == A.x && M.y == A.y && M.z == A.z) || (M.x == B.x && M.y == B.y && M.z == B.z);
    evaluate(&M);
    if (missing(&M)) return nullptr;
    if (++count > max_itt || stops_at(M) || narrowest) return run.zero(M);
    if (must_split(M, A, B)) {
      V* r1 = converge_edge(a, &M, count);
      V* r2 = converge_edge(b, &M, count);
      return join(r1, r2);
    }
    switch (replaced_end(A.val, M.val, B.val)) {
      case -1: A = M; break;
      case 1: B = M; break;
      default: return no_sign_rule(A, B, M);
    }
  }
}

}  // namespace

// ------------------------------------------------------ eigenvector field

void JvxRIntersect(jvx_node* node) { trace_geometries(node, Rrun(), PolyListRIntersectCore); }

void PolyListRIntersectCore(PolyList* list) { trace_faces(list, Rrun(), Rconverge); }

Rvertex* Rconverge(Rvertex* a, Rvertex* b) { return Rconv(a, b, 0); }

Rvertex* Rconv(Rvertex* a, Rvertex* b, int count) { return converge_edge(a, b, count); }

Redge* getRedge(Rvertex* a, Rvertex* b) { return Rrun().find(a, b); }
Redge* addRedge(Rvertex* a, Rvertex* b, Rvertex* sols) { return Rrun().add(a, b, sols); }
void addRline(const Rvertex* p, const Rvertex* q) { Rrun().line(p, q); }
const std::vector<HPt3>& Rtraced_points() { return Rrun().verts; }
void clear_Rtrace() { Rrun().clear(); }

// ---------------------------------------------------------- vector field

void JvxUIntersect(jvx_node* node) { trace_geometries(node, Urun(), PolyListUIntersectCore); }

void PolyListUIntersectCore(PolyList* list) { trace_faces(list, Urun(), Uconverge); }

Uvertex* Uconverge(Uvertex* a, Uvertex* b) { return Uconv(a, b, 0); }

Uvertex* Uconv(Uvertex* a, Uvertex* b, int count) { return converge_edge(a, b, count); }

Uedge* getUedge(Uvertex* a, Uvertex* b) { return Urun().find(a, b); }
Uedge* addUedge(Uvertex* a, Uvertex* b, Uvertex* sols) { return Urun().add(a, b, sols); }
void addUline(const Uvertex* p, const Uvertex* q) { Urun().line(p, q); }
const std::vector<HPt3>& Utraced_points() { return Urun().verts; }
void clear_Utrace() { Urun().clear(); }

}  // namespace crossgeo
