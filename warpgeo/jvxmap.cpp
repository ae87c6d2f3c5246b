// Mapping a document: the elements that a mapping makes wrong are pruned,
// and every point of every point set goes through the mapping with its
// normal and colour.
#include <climits>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "warpgeo/warp.h"

#include "exchange/platform.h"
#include "exchange/reply_frame.h"
#include "subdiv/fixedtext.h"

namespace warpgeo {

namespace {

// A coordinate held to [-clipmax, clipmax] (not a number: clipmax), unless
// clipmax is negative.
double clip(double v) {
  if (clipmax < 0) return v;
  if (std::isnan(v)) return clipmax;
  if (v > clipmax) return clipmax;
  if (v < -clipmax) return -clipmax;
  return v;
}

// A colour component held to [0, 1] (not a number: 1).
double clip_colour(double v) {
  if (std::isnan(v)) return 1;
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

// v divided by its length, formed in extended precision; 0 0 0 when the
// length is below 0.001 or not a number.
Pt3 unit_or_zero(long double x, long double y, long double z) {
  const long double len = std::sqrt(x * x + y * y + z * z);
  if (std::isnan(len) || len < 0.001L) return {0, 0, 0};
  return {double(x / len), double(y / len), double(z / len)};
}

// The first three components of the derivatives a and b of a point by two
// parameters: the normal of the surface they span.
Pt3 cross_normal(const double a[3], const double b[3]) {
  const long double ax = a[0], ay = a[1], az = a[2], bx = b[0], by = b[1], bz = b[2];
  return unit_or_zero(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx);
}

// The result of top 0 written into the point: x, y, z, and w from the
// fourth component when the result has one, else from the new z.
void set_point(HPt3* point, const double* r, int dim) {
  point->x = clip(r[0]);
  point->y = clip(r[1]);
  point->z = clip(r[2]);
  point->w = dim == 4 ? clip(r[3]) : point->z;
}

bool maps_normals() { return global_normals == 1 || global_normals == 2; }

// The new normal of normal equations: the clamped components divided by
// the length of the unclamped ones.
Pt3 equation_normal(const double* r) {
  const long double x = r[0], y = r[1], z = r[2];
  const long double len = std::sqrt(x * x + y * y + z * z);
  if (len == 0 || std::isnan(len)) return {0, 0, 0};
  return {double(clip(r[0]) / len), double(clip(r[1]) / len), double(clip(r[2]) / len)};
}

// cof(J) n for the Jacobian J whose column k is d[k] (first three
// components), normalised.
Pt3 cofactor_normal(const double d[3][3], const Pt3& n) {
  auto J = [&](int i, int k) -> long double { return d[k][i]; };
  long double c[3][3];
  for (int i = 0; i < 3; i++)
    for (int k = 0; k < 3; k++) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, k1 = (k + 1) % 3, k2 = (k + 2) % 3;
      c[i][k] = J(i1, k1) * J(i2, k2) - J(i1, k2) * J(i2, k1);
    }
  return unit_or_zero(c[0][0] * n.x + c[0][1] * n.y + c[0][2] * n.z,
                      c[1][0] * n.x + c[1][1] * n.y + c[1][2] * n.z,
                      c[2][0] * n.x + c[2][1] * n.y + c[2][2] * n.z);
}

// A colour component as an integer: times 255, truncated toward zero, held
// to the range of int (a colour left unmapped keeps the document's value).
int colour_value(double c) {
  return saturating_int(c * 255);
}

int result_dim(int top) { return std::abs(main_mul->top_dims[top]); }

// The trace line of a point before or after its mapping, "%s: %d (%f %f %f
// %f) %d (%f %f %f) %d (%f %f %f %f)\n", written without printf's format
// parser: there are two per point.
void trace(const char* when, int dim, const HPt3& p, int ndim, const Pt3& n, int ccomp,
           const double c[4]) {
  static std::string line;
  line.clear();
  auto values = [](std::initializer_list<double> v) {
    line += '(';
    for (double x : v) {
      if (line.back() != '(') line += ' ';
      append_fixed6d(line, x);
    }
    line += ')';
  };
  line += when;
  line += ": ";
  append_int(line, dim);
  line += ' ';
  values({p.x, p.y, p.z, p.w});
  line += ' ';
  append_int(line, ndim);
  line += ' ';
  values({n.x, n.y, n.z});
  line += ' ';
  append_int(line, ccomp);
  line += ' ';
  values({c[0], c[1], c[2], c[3]});
  line += '\n';
  fwrite(line.data(), 1, line.size(), stderr);
}

// Maps the points of one point set in place.
void map_pointSet(jvx_node* node) {
  pointSet_specific_info* info = node->geom.pointSet.get();
  if (info == nullptr) return;
  if (info->dim != 3 && info->dim != 4) {
    report_error(REPORT_WARNING, "Bad dimension for point.", 205);
    fprintf(stderr, "dim is %d\n", info->dim);
    return;
  }
  const int ccomp = info->ncolors > 0 ? info->ccomp : 0;
  if (ccomp != 0 && ccomp != 1 && ccomp != 3 && ccomp != 4) {
    report_error(REPORT_WARNING, "Bad dimension for colors.", 206);
    fprintf(stderr, "dim is %d\n", ccomp);
    return;
  }
  const int dim = info->dim;
  const int n = info->npoints;
  const bool has_normals = info->nnormals > 0;
  const bool colours = global_cols == -2;
  std::vector<int> new_colours;
  if (colours) new_colours.assign(size_t(n) * 4, 0);

  for (int j = 0; j < n; j++) {
    // Met after the header: the reply ends with the ceiling's error line.
    check_ceilings();
    double* x = &info->points[size_t(j) * dim];
    HPt3 p{x[0], x[1], x[2], dim == 4 ? x[3] : 1};
    // A list shorter than the points gives the rest of them nothing.
    const bool normal_j = has_normals && j < info->nnormals;
    double* nv = normal_j ? &info->normals[size_t(j) * 3] : nullptr;
    Pt3 normal = nv ? Pt3{nv[0], nv[1], nv[2]} : Pt3{0, 0, 0};
    double c[4] = {0, 0, 0, 0};
    if (colours && j < info->ncolors) {
      const int* cv = &info->colors[size_t(j) * ccomp];
      if (ccomp == 1) c[0] = c[1] = c[2] = cv[0] / 255.0;
      if (ccomp >= 3)
        for (int k = 0; k < 3; k++) c[k] = cv[k] / 255.0;
      if (ccomp == 4) c[3] = cv[3] / 255.0;
    }
    trace("Before", dim, p, info->ndim, normal, ccomp, c);
    PointMap(&p, &normal, c);
    trace("After", dim, p, info->ndim, normal, ccomp, c);
    x[0] = p.x;
    x[1] = p.y;
    x[2] = p.z;
    if (dim == 4) x[3] = p.w;
    if (nv) {
      nv[0] = normal.x;
      nv[1] = normal.y;
      nv[2] = normal.z;
    }
    if (colours)
      for (int k = 0; k < 4; k++) new_colours[size_t(j) * 4 + k] = colour_value(c[k]);
  }

  if (colours) {
    info->colors = std::move(new_colours);
    info->ncolors = n;
    info->ccomp = 4;
    // Name by name, not in one walk: the normals' colour, removed here,
    // stays in their table and is printed from there, without the colour
    // tags that the first walk takes out of it.
    delete_child_from_jvx_tree(node, "colorTag");
    delete_child_from_jvx_tree(node, "color");
    if (jvx_node* points = table_member(node, JVX_POINTS)) {
      set_table_member(points, JVX_COLORTAG, nullptr);
      set_table_member(points, JVX_COLOR, nullptr);
    }
    set_jvx_attribute(node, "color", "show");
  }
}

}  // namespace

void JvxMap(jvx_node* node) {
  if (node == nullptr) return;
  check_ceilings();
  if (node->type == JVX_GEOMETRY) {
    // One walk each, which leaves the removed elements whole: a face set is
    // printed from its numbers alone, and no table that the printer reads
    // lists an element of the geometry's four names, so what they hold
    // never shows.
    for (jvx_node* faceSet : table_members(node, JVX_FACESET))
      delete_children_from_jvx_tree(faceSet, {"normals", "colors"});
    delete_children_from_jvx_tree(node, {"primitive", "vectorField", "bndbox", "center"});
  } else if (node->type == JVX_POINTSET) {
    map_pointSet(node);
  }
  for (jvx_node* child : node->children) JvxMap(child);
}

void PointMap(HPt3* point, Pt3* normal, double colour[4]) {
  if (global_mode == OP_VELA) {
    PointMap_vela(point, normal, colour);
    return;
  }
  if (global_mode == OP_VENA) {
    PointMap_vena(point, normal);
    return;
  }
  Multi* m = main_mul;
  const bool in4 = global_dim == 4 || global_dim == -4;
  int v = 0;
  Mset_var_val(m, v++, point->x);
  Mset_var_val(m, v++, point->y);
  Mset_var_val(m, v++, point->z);
  if (in4) Mset_var_val(m, v++, point->w);
  if (global_cols == -2)
    for (int k = 0; k < 4; k++) Mset_var_val(m, v++, colour[k]);
  if (global_normals == 3) {
    Mset_var_val(m, v++, normal->x);
    Mset_var_val(m, v++, normal->y);
    Mset_var_val(m, v++, normal->z);
  }
  MstartEval(m);
  set_point(point, MevalTop2(m, 0), result_dim(0));

  if (global_cols == -2) {
    const double* r = MevalTop2(m, 1);
    for (int k = 0; k < 4; k++) colour[k] = clip_colour(r[k]);
  }
  if (global_normals == 3) {
    *normal = equation_normal(MevalTop2(m, global_cols == -2 ? 2 : 1));
  } else if (maps_normals()) {
    double d[3][3];
    for (int k = 0; k < 3; k++) {
      const double* r = MevalTopDeriv(m, 0, k);
      for (int i = 0; i < 3; i++) d[k][i] = r[i];
    }
    *normal = cofactor_normal(d, *normal);
  }
}

namespace {

// The derivatives of top 0 by ?4 and ?5 through the link, crossed.
template <class Eval>
Pt3 parameter_normal(MTrans* t, Eval deriv) {
  MTevalForTopDeriv(t, 0, 0);
  MTevalForTopDeriv(t, 0, 1);
  MTcopyVars(t);
  double d[2][3];
  for (int k = 0; k < 2; k++) {
    const double* r = deriv(k);
    for (int i = 0; i < 3; i++) d[k][i] = r[i];
  }
  return cross_normal(d[0], d[1]);
}

}  // namespace

void PointMap_vela(HPt3* point, Pt3* normal, double colour[4]) {
  Multi* m = main_mul;
  MstartEval(m);
  MstartEval(vela_mul);
  Mset_var_val(m, 3, point->x);
  Mset_var_val(m, 4, point->y);
  Mset_var_val(vela_mul, 0, point->x);
  Mset_var_val(vela_mul, 1, point->y);
  if (global_cols == -2)
    for (int k = 0; k < 4; k++) Mset_var_val(m, 5 + k, colour[k]);
  MTevalForTop(vela_trans, 0);
  MTcopyVars(vela_trans);
  set_point(point, MevalTop2(m, 0), result_dim(0));

  if (global_cols == -2) {
    MTevalForTop(vela_trans, 1);
    MTcopyVars(vela_trans);
    const double* r = MevalTop2(m, 1);
    for (int k = 0; k < 4; k++) colour[k] = clip_colour(r[k]);
  }
  if (maps_normals())
    *normal = parameter_normal(vela_trans, [&](int k) { return MevalTopDeriv(m, 0, k); });
}

void PointMap_vena(HPt3* point, Pt3* normal) {
  Multi* m = main_mul;
  MstartEval(m);
  MstartEval(vena_mul);
  Mset_var_val(m, 3, point->x);
  Mset_var_val(m, 4, point->y);
  Mset_var_val(vena_mul, 0, point->x);
  MTevalForTop(vena_trans, 0);
  MTcopyVars(vena_trans);
  const double* r = MevalTopCB(m, 0, vena_cb);
  point->x = clip(r[0]);
  point->y = clip(r[1]);
  point->z = clip(r[2]);
  if (maps_normals())
    *normal = parameter_normal(vena_trans, [&](int k) { return MevalTopDerivCB(m, 0, k, vena_cb); });
}

}  // namespace warpgeo
