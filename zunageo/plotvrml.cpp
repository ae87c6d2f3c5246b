#include "zunageo/plotvrml.h"

#include <cmath>

#include "subdiv/ifsprims.h"
#include "zunageo/eval.h"

namespace zunageo {

int vrml_version = 1;
FILE* ooglfile = nullptr;
int total_face_sol_count = 0;
int total_tri_count = 0;
int tri_index[3] = {0, 0, 0};
float tri_vec[3][3] = {};
float tri_norm[3][3] = {};
int16_t goodnorm[3] = {0, 0, 0};

namespace {

constexpr int16_t DRAWN = 8;

temp_file& points_file() {
  static temp_file v;
  return v;
}

face_rec* face_of_type(box_rec* box, int type) {
  switch (type) {
    case FACE_LL: return box->ll;
    case FACE_RR: return box->rr;
    case FACE_FF: return box->ff;
    case FACE_BB: return box->bb;
    case FACE_DD: return box->dd;
    default: return box->uu;
  }
}

void cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// (p1 - p0) x (p2 - p0) of the corners held.
void triangle_normal(float out[3]) {
  float a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = tri_vec[1][k] - tri_vec[0][k];
    b[k] = tri_vec[2][k] - tri_vec[0][k];
  }
  cross(a, b, out);
}

void copy3(const float from[3], float to[3]) {
  for (int k = 0; k < 3; ++k) to[k] = from[k];
}

}  // namespace

int initoogl() {
  total_face_sol_count = 0;
  total_tri_count = 0;
  ooglfile = stdout;
  const int ok = open_ifs_files();
  return open_temp_file(points_file()) && ok;
}

void draw_box(box_rec* box) {
  face_rec* const faces[6] = {box->ll, box->rr, box->ff, box->bb, box->dd, box->uu};
  for (int i = 0; i < 6; ++i)
    if (faces[i])
      for (link_rec* L = faces[i]->links; L; L = L->next)
        if (!(L->status & DRAWN)) plot_facet(box, L, FACE_LL + i);
  // The neighbour that shares a face draws its links again from its side.
  for (face_rec* f : faces)
    if (f)
      for (link_rec* L = f->links; L; L = L->next) L->status = int16_t(L->status & ~DRAWN);
}

void plot_facet(box_rec* box, link_rec* L, int type) {
  int pass = 1;
  link_rec* link = L;
  int cur_type = type;
  bgnfacet();
  plot_sol(L->A);
  plot_sol(L->B);
  L->status = int16_t(L->status | DRAWN);
  sol_rec* start = L->A;
  sol_rec* cur = L->B;
  for (;;) {
    if (cur == start) break;
    sol_rec* before = cur;
    get_next_link(box, &cur, &link, &cur_type);
    if (cur == start) break;
    // A chain that ends where no link goes on does not repeat its last sol.
    if (cur != before) plot_sol(cur);
    if (link) continue;
    // The chain ended open: walk from L.A the other way as a second facet.
    if (pass == 2) break;
    pass = 2;
    start = cur;
    cur_type = type;
    link = L;
    endfacet();
    bgnfacet();
    plot_sol(cur);
    plot_sol(L->A);
    cur = L->A;
  }
  endfacet();
}

void get_next_link(box_rec* box, sol_rec** sol, link_rec** link, int* type) {
  sol_rec* s = *sol;
  if (s && is_face_type(s->type)) {
    // A node: across the first node link that ends at it; the facet ends.
    for (node_link_rec* NL = box->node_links; NL; NL = NL->next) {
      if (NL->A && NL->A->sol == s) {
        *sol = NL->B ? NL->B->sol : nullptr;
      } else if (NL->B && NL->B->sol == s) {
        *sol = NL->A ? NL->A->sol : nullptr;
      } else {
        continue;
      }
      NL->status = int16_t(NL->status | DRAWN);
      break;
    }
    *link = nullptr;
    return;
  }
  link_rec* current = *link;
  if (!current) return;
  // From the link after the current one, through the faces in type order
  // (cyclically), back to the current link.
  int t = *type;
  link_rec* L = current->next;
  for (int steps = 0; steps < 7;) {
    for (; L; L = L->next) {
      if (L == current) {
        *link = nullptr;
        return;
      }
      if (L->status & DRAWN) continue;
      if (L->A == s || L->B == s) {
        *sol = L->A == s ? L->B : L->A;
        L->status = int16_t(L->status | DRAWN);
        *link = L;
        *type = t;
        return;
      }
    }
    t = t == FACE_UU ? FACE_LL : t + 1;
    ++steps;
    face_rec* f = face_of_type(box, t);
    L = f ? f->links : nullptr;
  }
  *link = nullptr;
}

void endfacet() { tri_count = 0; }

void calc_pos_norm(const sol_rec* s, double pos[3], double norm[3]) {
  calc_pos(s, pos);
  norm[0] = s->dx;
  norm[1] = s->dy;
  norm[2] = s->dz;
}

void unit3f(float v[3]) { unit3frobust(v); }

int unit3frobust(float v[3]) {
  const long double x = v[0], y = v[1], z = v[2];
  const float len = float(std::sqrt(x * x + y * y + z * z));
  if (len == 0 || !std::isfinite(len)) return 0;
  for (int k = 0; k < 3; ++k) v[k] /= len;
  return 1;
}

void plot_sol(sol_rec* s) {
  if (!s) {
    std::fprintf(stderr, "Error: plot_sol: sol == NULL\n");
    return;
  }
  double pos[3], norm[3];
  calc_pos_norm(s, pos, norm);
  float p[3], n[3];
  for (int k = 0; k < 3; ++k) {
    p[k] = float(region[2 * k] + (region[2 * k + 1] - region[2 * k]) * pos[k]);
    n[k] = float(norm[k]);
  }
  const int good = unit3frobust(n);
  if (s->plotindex == -1 && good) {
    s->plotindex = total_face_sol_count++;
    write_ifs_coords(p, n);
  }
  copy3(p, tri_vec[tri_count]);
  copy3(n, tri_norm[tri_count]);
  tri_index[tri_count] = s->plotindex;
  goodnorm[tri_count] = int16_t(good);
  if (++tri_count < 3) return;

  // A fan around corner 0.
  const float* R;
  if (goodnorm[0] && goodnorm[1] && goodnorm[2]) {
    R = tri_norm[2];
  } else {
    float tn[3];
    triangle_normal(tn);
    unit3f(tn);
    for (int c = 0; c < 3; ++c)
      if (!goodnorm[c]) copy3(tn, tri_norm[c]);
    R = goodnorm[0] ? tri_norm[0] : goodnorm[1] ? tri_norm[1] : tri_norm[2];
    for (int c = 0; c < 3; ++c) {
      if (dot(tri_norm[c], R) >= 0) continue;
      if (!goodnorm[c]) {
        for (int k = 0; k < 3; ++k) tri_norm[c][k] = -tri_norm[c][k];
      } else {
        std::fprintf(stderr, "Error with normals on facet");
      }
    }
    // A corner without a usable normal of its own is a vertex of this
    // triangle only.
    for (int c = 0; c < 3; ++c)
      if (!goodnorm[c]) {
        write_ifs_coords(tri_vec[c], tri_norm[c]);
        tri_index[c] = total_face_sol_count++;
      }
  }
  float tn[3];
  triangle_normal(tn);
  int32_t corners[3] = {tri_index[0], tri_index[1], tri_index[2]};
  if (dot(tn, R) < 0) {
    corners[1] = tri_index[2];
    corners[2] = tri_index[1];
  }
  write_ifs_indicies(corners);
  ++total_tri_count;

  tri_index[1] = tri_index[2];
  copy3(tri_vec[2], tri_vec[1]);
  copy3(tri_norm[2], tri_norm[1]);
  goodnorm[1] = goodnorm[2];
  tri_count = 2;
}

void finiflush() {
  FILE* out = ooglfile ? ooglfile : stdout;
  if (total_tri_count > 0 && vrml_version >= 1 && vrml_version <= 3) {
    const int version = vrml_version;
    if (ifs_coords_file().file) std::fflush(ifs_coords_file().file);
    rewind_ifs_files();
    write_ifs_body_head(out, version, "kora");
    write_ifs_body_points(out, version, total_face_sol_count);
    write_ifs_body_normals(out, version, total_face_sol_count);
    write_ifs_body_faces_head(out, version);
    int32_t t[3];
    FILE* index = ifs_index_file().file;
    for (int i = 0; i < total_tri_count; ++i) {
      if (!index || std::fread(t, sizeof(int32_t), 3, index) != 3) {
        std::fprintf(stderr, "Temporary triangle file short: %d of %d records\n", i, total_tri_count);
        break;
      }
      if (version == 3)
        std::fprintf(out, "<f>%d %d %d</f>\n", int(t[0]), int(t[1]), int(t[2]));
      else
        std::fprintf(out, "%d, %d, %d, -1,\n", int(t[0]), int(t[1]), int(t[2]));
    }
    write_ifs_body_tail(out, version);
  }
  std::fflush(stdout);
}

void finioogl() {
  finiflush();
  remove_ifs_files();
  close_temp_file(points_file());
}

}  // namespace zunageo
