#include "crossgeo/clip.h"
#include "exchange/platform.h"
#include "exchange/reply_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "crossgeo/intersect.h"

namespace crossgeo {

namespace {

// The state of one clipping run.
struct clip_run {
  std::vector<PolyVertex> oldverts;    // the list's vertices before clipping
  std::vector<PolyVertex> extraverts;  // the new vertex array
  std::vector<int> oldtonew;           // per old vertex its copy, or -1
  // The cut edges, keyed on their unordered pair of old vertices.
  std::unordered_map<uint64_t, ClipEdge> edgebase;
  // Scratch of FaceClip, kept from polygon to polygon so that clipping
  // allocates nothing per polygon: the corner values and the new list.
  std::vector<double> value;
  std::vector<int> out;
  // Taken from the list's flags at the start of a run; they decide whether a cut vertex gets an
  // interpolated normal and colour.
  bool normals = false;
  bool colours = false;
  int clipCore_i = 0;  // the polygon being clipped
};

clip_run& run() {
  static clip_run r;
  return r;
}

// The smaller index goes into the high half, so both directions of an edge share a key: (7, 3) and
// (3, 7) both give 3 * 2^32 + 7. The casts through uint32_t keep a sign bit from spreading into
// the high half.
uint64_t edge_key(int a, int b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

// The point and face data of a geometry, or exit after the 601 warning.
struct geometry_data {
  // Borrowed pointers: the nodes keep ownership, so they must outlive this pair.
  pointSet_specific_info* points;
  faceSet_specific_info* faces;
};

geometry_data point_and_face_data(jvx_node* geometry) {
  jvx_node* pointSet = table_member(geometry, JVX_POINTSET);
  jvx_node* faceSet = table_member(geometry, JVX_FACESET);
  // The return below dereferences both nodes, so it relies on exit_request not coming back.
  if (!pointSet || !pointSet->geom.pointSet || !faceSet || !faceSet->geom.faceSet) {
    report_error(REPORT_WARNING, "Could not find a pointset and a face set", 601);
    exit_request(1);
  }
  return {pointSet->geom.pointSet.get(), faceSet->geom.faceSet.get()};
}

geometry_data checked_geometry(jvx_node* geometry) {
  if (!geometry || geometry->type != JVX_GEOMETRY) {
    report_error(REPORT_WARNING, "jvx2Polylist: node must be of type geometry", 601);
    exit_request(1);
  }
  return point_and_face_data(geometry);
}

// 1 when the list can hold the point set; else the warning and "dim is".
int dimensions_fit(const pointSet_specific_info& info) {
  if (info.dim != 3 && info.dim != 4) {
    report_error(REPORT_WARNING, "Bad dimension for point.", 205);
    fprintf(stderr, "dim is %d\n", info.dim);
    return 0;
  }
  // A component count matters only when there are entries for it; 0 stands for none, so a leftover
  // ndim without normals is no reason to refuse.
  int ndim = info.nnormals > 0 ? info.ndim : 0;
  if (ndim != 0 && ndim != 3) {
    report_error(REPORT_WARNING, "Bad dimension for normals.", 206);
    fprintf(stderr, "dim is %d\n", ndim);
    return 0;
  }
  int ccomp = info.ncolors > 0 ? info.ccomp : 0;
  if (ccomp != 0 && ccomp != 1 && ccomp != 3 && ccomp != 4) {
    report_error(REPORT_WARNING, "Bad dimension for colors.", 206);
    fprintf(stderr, "dim is %d\n", ccomp);
    return 0;
  }
  return 1;
}

HPt3 point_of(const PolyVertex& v) { return {v.pt[0], v.pt[1], v.pt[2], v.pt[3]}; }

// Whether the clipped polygon (values at its corners) has at least three
// distinct corners: its kept vertices, each vertex once, and the cut
// vertices, one per crossing edge whichever way it is met.
bool three_distinct_corners(const Poly& poly, const std::vector<double>& value, double tol) {
  const int n = poly.n;
  std::pair<int, int> seen[3];  // (vertex, -1) or (lower end, upper end)
  int count = 0;
  auto another = [&](std::pair<int, int> corner) {
    for (int i = 0; i < count; ++i)
      if (seen[i] == corner) return false;
    seen[count++] = corner;
    return count == 3;
  };
  for (int k = 0; k < n; ++k) {
    const int l = (k + 1) % n;
    const double a = value[static_cast<size_t>(k)], b = value[static_cast<size_t>(l)];
    const int va = poly.v[static_cast<size_t>(k)], vb = poly.v[static_cast<size_t>(l)];
    if (a >= -tol && another({va, -1})) return true;
    if (((a < -tol && b > tol) || (a > tol && b < -tol)) &&
        another({std::min(va, vb), std::max(va, vb)}))
      return true;
  }
  return false;
}

}  // namespace

// The caller owns the returned list and deletes it. Null means the dimensions were refused and
// reported, with the geometry unchanged.
PolyList* jvx2PolyList(jvx_node* geometry) {
  geometry_data data = checked_geometry(geometry);
  const pointSet_specific_info& info = *data.points;
  if (!dimensions_fit(info)) return nullptr;

  auto* list = new PolyList;
  list->npolys = data.faces->nfaces;
  list->nverts = info.npoints;
  // Cut vertices interpolate what the point set carries.
  if (info.nnormals > 0) list->flags |= POLY_NORMALS;
  if (info.ncolors > 0) list->flags |= POLY_COLOURS;

  list->verts.resize(static_cast<size_t>(info.npoints));
  const size_t dim = static_cast<size_t>(info.dim);
  for (size_t k = 0; k < list->verts.size(); ++k) {
    PolyVertex& v = list->verts[k];
    for (size_t c = 0; c < dim; ++c) v.pt[c] = info.points[k * dim + c];
    // f takes four coordinates, so a three-dimensional point gets 1 as its fourth; with dim 4 the
    // point set supplies it.
    if (dim == 3) v.pt[3] = 1.0;
    // There may be fewer normals than points: the later vertices then keep the normal they were
    // created with. The colours below are handled alike.
    if (static_cast<int>(k) < info.nnormals)
      for (size_t c = 0; c < 3; ++c) v.normal[c] = info.normals[k * 3 + c];
    if (static_cast<int>(k) < info.ncolors) {
      const int* c = &info.colors[k * static_cast<size_t>(info.ccomp)];
      switch (info.ccomp) {
        // A single component is spread over three, so that the mean taken on the way back returns
        // it: 5 becomes 5, 5, 5 and then 15 / 3 = 5.
        case 1: v.col[0] = v.col[1] = v.col[2] = c[0]; break;
        case 3: for (int i = 0; i < 3; ++i) v.col[i] = c[i]; break;
        case 4: for (int i = 0; i < 4; ++i) v.col[i] = c[i]; break;
      }
    }
  }

  // Sized before the loop, so polygon k belongs to face k even when an earlier face is left out.
  list->polys.resize(static_cast<size_t>(list->npolys));
  for (int k = 0; k < list->npolys; ++k) {
    const face_indices& face = data.faces->faces[static_cast<size_t>(k)];
    const auto first = face.idx.begin(), last = first + face.n;
    // The reader refuses such faces; a face built otherwise is left out.
    const auto bad = std::find_if(first, last, [&](int idx) { return idx < 0 || idx >= info.npoints; });
    if (bad != last) {
      fprintf(stderr, "Bad vertex index %d in face %d\n", *bad, k);
      continue;
    }
    // One allocation per polygon, of its own size.
    Poly& poly = list->polys[static_cast<size_t>(k)];
    // Only the first n entries of idx belong to the face; the array may be longer.
    poly.v.assign(first, last);
    poly.n = face.n;
  }
  return list;
}

// Keeps the point set's own layout (dim and ccomp) and replaces its counts and arrays. The
// dimensions are checked before the first write, so a refused geometry is not left half filled.
void FillJvxWithPolyList(jvx_node* geometry, PolyList* list) {
  geometry_data data = checked_geometry(geometry);
  pointSet_specific_info& info = *data.points;
  if (!dimensions_fit(info)) return;

  const size_t n = static_cast<size_t>(list->nverts);
  const size_t dim = static_cast<size_t>(info.dim);
  info.npoints = list->nverts;
  info.points.assign(n * dim, 0.0);
  for (size_t k = 0; k < n; ++k)
    for (size_t c = 0; c < dim; ++c) info.points[k * dim + c] = list->verts[k].pt[c];

  if (info.ncolors > 0) {
    const size_t ccomp = static_cast<size_t>(info.ccomp);
    // From here every vertex has a colour entry, even if the point set came with fewer colours
    // than points.
    info.ncolors = list->nverts;
    info.colors.assign(n * ccomp, 0);
    for (size_t k = 0; k < n; ++k) {
      const double* col = list->verts[k].col;
      int* out = &info.colors[k * ccomp];
      // The cast drops the fraction: a cut halfway between 10 and 21 has 15.5 in the three
      // components and is stored as 15.
      if (ccomp == 1)
        out[0] = static_cast<int>((col[0] + col[1] + col[2]) / 3);
      else
        for (size_t c = 0; c < ccomp; ++c) out[c] = static_cast<int>(col[c]);
    }
  }
  if (info.nnormals > 0) {
    info.nnormals = list->nverts;
    info.normals.assign(n * 3, 0.0);
    for (size_t k = 0; k < n; ++k)
      for (size_t c = 0; c < 3; ++c) info.normals[k * 3 + c] = list->verts[k].normal[c];
  }
  // PolyVertex takes no texture coordinates along, so the old entries would no longer match the
  // renumbered vertices.
  if (info.ntextures > 0) {
    fprintf(stderr, "Textures of a clipped point set are dropped\n");
    info.ntextures = 0;
    info.tdim = 0;
    info.textures.clear();
  }

  faceSet_specific_info& faces = *data.faces;
  faces.nfaces = list->npolys;
  // The face records are refilled in place: their index arrays mostly
  // have room for the new indices already.
  faces.faces.resize(static_cast<size_t>(list->npolys));
  for (size_t k = 0; k < faces.faces.size(); ++k) {
    const Poly& poly = list->polys[k];
    // n and idx change together, so that idx holds exactly n entries.
    faces.faces[k].n = poly.n;
    faces.faces[k].idx.assign(poly.v.begin(), poly.v.begin() + poly.n);
  }
}

// Nodes of other types are only searched for geometries below them; the descent stops at a
// geometry.
void JvxClip(jvx_node* node, point_fun f) {
  if (!node) return;
  if (node->type != JVX_GEOMETRY) {
    for (size_t i = 0; i < node->children.size(); ++i) JvxClip(node->children[i], f);
    return;
  }
  fprintf(stderr, "JvxClip\n");
  point_and_face_data(node);
  PolyList* list = jvx2PolyList(node);
  if (!list) return;  // reported; the geometry stays as it was
  PolyListClipCore(list, f);
  FillJvxWithPolyList(node, list);
  delete list;
  fprintf(stderr, "done sums\n");
  // These children would still describe the geometry as it was before the cut. They go only after
  // the new data is in place.
  delete_children_from_jvx_tree(node, {"primitive", "vectorField", "bndbox", "center"});
}

void PolyListClipCore(PolyList* list, point_fun f) {
  clip_run& r = run();
  r.edgebase.clear();
  r.colours = (list->flags & POLY_COLOURS) != 0;
  r.normals = (list->flags & POLY_NORMALS) != 0;
  r.oldverts = std::move(list->verts);
  // Room for as many vertices as there were, which the kept and the cut
  // ones mostly fit in (the array grows when they do not): room for three
  // times as many would be address space that the memory ceiling counts.
  r.extraverts.clear();
  r.extraverts.reserve(r.oldverts.size());
  r.oldtonew.assign(r.oldverts.size(), -1);

  for (int i = 0; i < list->npolys; ++i) {
    r.clipCore_i = i;
    FaceClip(list, &list->polys[static_cast<size_t>(i)], f);
  }

  list->verts = std::move(r.extraverts);
  list->nverts = static_cast<int>(list->verts.size());
  r.oldverts.clear();
  r.extraverts.clear();
  r.oldtonew.clear();

  // In place: a second array of polygons would be new memory as large.
  std::erase_if(list->polys, [](const Poly& poly) { return poly.n == 0; });
  list->npolys = static_cast<int>(list->polys.size());
  r.edgebase.clear();
  r.value.clear();
  r.out.clear();
}

// The first request copies the vertex and records its place; later ones return the same index,
// which keeps neighbouring polygons joined. Requests for 5, 2, 5 in a fresh run give 0, 1, 0.
int newfromold(int old) {
  clip_run& r = run();
  int& copy = r.oldtonew[static_cast<size_t>(old)];
  if (copy < 0) {
    copy = static_cast<int>(r.extraverts.size());
    r.extraverts.push_back(r.oldverts[static_cast<size_t>(old)]);
  }
  return copy;
}

void FaceClip(PolyList*, Poly* poly, point_fun f) {
  clip_run& r = run();
  const double tol = tolerance;
  const int n = poly->n;
  std::vector<double>& value = r.value;
  value.resize(static_cast<size_t>(n));
  // Polled per corner: a face may have as many corners as the document
  // has points.
  for (int k = 0; k < n; ++k) {
    check_ceilings();
    const PolyVertex& v = r.oldverts[static_cast<size_t>(poly->v[static_cast<size_t>(k)])];
    value[static_cast<size_t>(k)] = f(v.pt[0], v.pt[1], v.pt[2], v.pt[3]);
  }
  auto val = [&](int k) { return value[static_cast<size_t>(k % n)]; };
  auto vert = [&](int k) { return poly->v[static_cast<size_t>(k % n)]; };
  auto crossing = [&](int k) {
    double a = val(k), b = val(k + 1);
    return (a < -tol && b > tol) || (a > tol && b < -tol);
  };

  int removed = 0, added = 0;
  for (int k = 0; k < n; ++k) {
    if (std::isnan(val(k)) || val(k) < -tol) ++removed;
    if (crossing(k)) ++added;
  }
  if (added == 0 && removed == 0) {
    for (int k = 0; k < n; ++k) poly->v[static_cast<size_t>(k)] = newfromold(vert(k));
    return;
  }

  // A clipped polygon of fewer than three distinct corners is no face (its
  // kept corners lie on the zero set, f within the tolerance there and
  // below it, or not a number, at the others): it is dropped before any of
  // its vertices is copied. Its corners would be the kept vertices and one
  // cut vertex per crossing edge, the same for the same edge.
  if (!three_distinct_corners(*poly, value, tol)) {
    poly->v.clear();
    poly->n = 0;
    return;
  }

  std::vector<int>& out = r.out;
  out.clear();
  for (int k = 0; k < n; ++k) {
    if (val(k) >= -tol) out.push_back(newfromold(vert(k)));
    if (!crossing(k)) continue;
    const int a = vert(k), b = vert(k + 1);
    auto found = r.edgebase.find(edge_key(a, b));
    if (found != r.edgebase.end()) {
      out.push_back(found->second.cut);
      continue;
    }
    const PolyVertex& va = r.oldverts[static_cast<size_t>(a)];
    const PolyVertex& vb = r.oldverts[static_cast<size_t>(b)];
    PolyVertex cut{};
    HPt3 pa = point_of(va), pb = point_of(vb), pc{};
    double t = 0;
    converge(&pa, val(k), &pb, val(k + 1), &pc, &t, f);
    cut.pt[0] = pc.x, cut.pt[1] = pc.y, cut.pt[2] = pc.z, cut.pt[3] = pc.w;
    if (r.normals) {
      Pt3 na{va.normal[0], va.normal[1], va.normal[2]};
      Pt3 nb{vb.normal[0], vb.normal[1], vb.normal[2]};
      Pt3 nc{};
      Pt3Comb(t, &na, 1 - t, &nb, &nc);
      cut.normal[0] = nc.x, cut.normal[1] = nc.y, cut.normal[2] = nc.z;
    }
    if (r.colours) {
      HPt3 ca{va.col[0], va.col[1], va.col[2], va.col[3]};
      HPt3 cb{vb.col[0], vb.col[1], vb.col[2], vb.col[3]};
      HPt3 cc{};
      HPt3LinSum(t, &ca, 1 - t, &cb, &cc);
      cut.col[0] = cc.x, cut.col[1] = cc.y, cut.col[2] = cc.z, cut.col[3] = cc.w;
    }
    const int index = static_cast<int>(r.extraverts.size());
    r.extraverts.push_back(cut);
    ClipEdge edge;
    edge.neg = val(k) < 0 ? a : b;
    edge.pos = val(k) < 0 ? b : a;
    edge.cut = index;
    r.edgebase.emplace(edge_key(a, b), edge);
    out.push_back(index);
  }
  const int length = static_cast<int>(out.size());
  if (length != n + added - removed)
    fprintf(stderr, "Error in GeomClip: bad number of verticies, new  %d old %d added %d removed %d\n",
            length, n, added, removed);
  poly->v.assign(out.begin(), out.end());
  poly->n = length;
}

}  // namespace crossgeo
