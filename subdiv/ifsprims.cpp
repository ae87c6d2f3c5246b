/*
 * Collects a surface as fixed-size binary records in three temporary files, then turns the vertex
 * and normal records into the text of a reply body. open_ifs_files comes first, the write
 * functions append, and rewind_ifs_files must run before the records are read back. The body
 * functions then go in the order head, points, normals, faces head, tail, since each continues
 * brackets or elements that an earlier one left open. The index file is filled and rewound here,
 * but none of these functions reads it back.
 */
#include "subdiv/ifsprims.h"

#include <cmath>

#include "exchange/GWcommon.h"
#include "subdiv/fixedtext.h"
#include "exchange/platform.h"

temp_file& ifs_coords_file() {
  static temp_file v;
  return v;
}
temp_file& ifs_norms_file() {
  static temp_file v;
  return v;
}
temp_file& ifs_index_file() {
  static temp_file v;
  return v;
}

// Reset together by bgnfacet; no write function in this unit advances them.
int tri_count = 0;
int facet_vertex_count = 0;

void bgnfacet() {
  facet_vertex_count = 0;
  tri_count = 0;
}

// A file that could not be created takes no records.
static void write_records(FILE* file, const void* data, size_t size, size_t n) {
  if (file) fwrite(data, size, n, file);
}

// Position and normal go out in one call, which keeps record i of one file matched with record i
// of the other.
void write_ifs_coords(const float position[3], const float normal[3]) {
  write_records(ifs_coords_file().file, position, sizeof(float), 3);
  write_records(ifs_norms_file().file, normal, sizeof(float), 3);
}

void write_ifs_indicies(const int32_t vertex[3]) { write_records(ifs_index_file().file, vertex, sizeof(int32_t), 3); }

void write_ifs_index(int vertex) {
  // The copy fixes the record at 32 bits, the same layout that write_ifs_indicies gives each of
  // its three numbers.
  int32_t v = vertex;
  write_records(ifs_index_file().file, &v, sizeof v, 1);
}

int open_ifs_files() {
  // Each result is stored before the test, because chaining the calls with && would skip the later
  // files after a failure.
  bool coords = open_temp_file(ifs_coords_file());
  bool norms = open_temp_file(ifs_norms_file());
  bool index = open_temp_file(ifs_index_file());
  return coords && norms && index;
}

void remove_ifs_files() {
  close_temp_file(ifs_coords_file());
  close_temp_file(ifs_norms_file());
  close_temp_file(ifs_index_file());
}

// Appending leaves each file positioned at its end, where the first read would find no record.
void rewind_ifs_files() {
  rewind_temp_file(ifs_coords_file());
  rewind_temp_file(ifs_norms_file());
  rewind_temp_file(ifs_index_file());
}

// A null file is caught before fread. A record cut off after one or two floats also counts as a
// failure, though v may then be partly overwritten.
int read_ifs_vec3(FILE* file, float v[3]) { return file && fread(v, sizeof(float), 3, file) == 3; }

// Leaves the point list open for write_ifs_body_points to fill and close.
void write_ifs_body_head(FILE* out, int version, const char* geomname) {
  switch (version) {
    case 1:
      fputs(
          "DEF BackgroundColor Info { string \"0.7 0.7 0.2\" }\n"
          "Separator {\n"
          "    ShapeHints {\n"
          "        creaseAngle 1.5\n"
          "        vertexOrdering  COUNTERCLOCKWISE\n"
          "        faceType        CONVEX\n"
          "    }\n"
          "    Separator {\n"
          "        # renderCulling OFF\n"
          "        Material {\n"
          "            diffuseColor        1 0 1\n"
          "        }\n"
          "        Separator {\n"
          "            # renderCulling     OFF\n"
          "            Coordinate3 { point   [\n",
          out);
      break;
    case 2:
      fputs(
          "DEF BKG Background\n"
          "{\n"
          "    skyColor [ 0.490 0.690 0.000 ]\n"
          "}\n"
          "\n"
          "\n",
          out);
      // The three viewpoints differ only in their distance along z.
      for (const char* position : {"   position 0 0 8\n", "   position 0 0 28\n", "   position 0 0 1\n"}) {
        fputs("Viewpoint {\n", out);
        fputs(position, out);
        fputs(
            "   orientation 0 1 0 0\n"
            "   fieldOfView 0.4\n"
            "}\n",
            out);
      }
      fputs(
          "\n"
          "NavigationInfo {\n"
          "   type \"EXAMINE\"\n"
          "   speed 5\n"
          "}\n"
          "\n"
          "Transform {\n"
          "   children [\n"
          "      DEF CUBE_TRANSFORM Transform {\n"
          "\t children [\n"
          "\t    Shape {\n"
          "\t       appearance Appearance {\n"
          "\t\t  material DEF CUBE_COLOR Material {\n"
          "\t\t     diffuseColor 1.0 0.0 0.0\n"
          "\t\t  }\n"
          "\t       }\n"
          "\t\t\n"
          "    geometry IndexedFaceSet {\n"
          "\tsolid FALSE\n"
          "\tnormalPerVertex   TRUE\n"
          "        coord Coordinate { point   [\n",
          out);
      break;
    case 3:
      // A null name becomes an empty attribute. The escaped string is a temporary that lives until
      // fprintf returns.
      fprintf(out, "  <geometry name=\"%s\">\n", xml_escape(geomname ? geomname : "", true).c_str());
      fputs(
          "   <pointSet dim=\"3\" point=\"hide\">\n"
          "    <points>\n",
          out);
      break;
    default:
      break;
  }
}

// written is the index of the record that failed, which equals the number already copied: failing
// at i = 5 of 8 reports "5 of 8".
static void report_short(const char* what, int written, int count) {
  fprintf(stderr, "Temporary %s file short: %d of %d records\n", what, written, count);
}

void write_ifs_body_points(FILE* out, int version, int count) {
  // Returning before any read leaves the file position alone for versions without a point list.
  if (version < 1 || version > 3) return;
  float v[3];
  std::string line;
  for (int i = 0; i < count; i++) {
    if (!read_ifs_vec3(ifs_coords_file().file, v)) {
      report_short("vertex", i, count);
      break;
    }
    // "<p>%f %f %f</p>\n" (JVX) or "%f %f %f,\n"
    line.assign(version == 3 ? "<p>" : "");
    // The vertex (1, 0.5, -2) becomes "1.000000 0.500000 -2.000000", followed by the ending of the
    // version.
    for (int k = 0; k < 3; k++) {
      append_fixed6(line, v[k]);
      if (k < 2) line += ' ';
    }
    line += version == 3 ? "</p>\n" : ",\n";
    fwrite(line.data(), 1, line.size(), out);
  }
  // Written after a short file too, so that the brackets or tags stay balanced.
  fputs(version == 3 ? "   </points>\n" : "]\n\t\t}\n", out);
}

void write_ifs_body_normals(FILE* out, int version, int count) {
  switch (version) {
    case 1: fputs("        Normal { vector   [\n", out); break;
    case 2: fputs("        normal Normal { vector   [\n", out); break;
    case 3: fputs("   <normals>\n", out); break;
    default: return;
  }
  float v[3];
  std::string line;
  for (int i = 0; i < count; i++) {
    if (!read_ifs_vec3(ifs_norms_file().file, v)) {
      report_short("normal", i, count);
      break;
    }
    // Both VRML versions take the normal as stored, without rescaling.
    if (version != 3) {
      // "%f %f %f,\n"
      line.clear();
      for (int k = 0; k < 3; k++) {
        append_fixed6(line, v[k]);
        line += k < 2 ? " " : ",\n";
      }
      fwrite(line.data(), 1, line.size(), out);
      continue;
    }
    long double x = v[0], y = v[1], z = v[2];
    long double len = sqrtl(x * x + y * y + z * z);
    // A zero normal is written as zeros, since dividing by its length would give NaN. Otherwise
    // (3, 0, 4) has length 5 and becomes about (0.6, 0, 0.8).
    if (len != 0) {
      x /= len;
      y /= len;
      z /= len;
    }
    // "<n>%.17f %.17f %.17f</n>\n"
    line.assign("<n>");
    append_fixed17(line, static_cast<double>(x));
    line += ' ';
    append_fixed17(line, static_cast<double>(y));
    line += ' ';
    append_fixed17(line, static_cast<double>(z));
    line += "</n>\n";
    fwrite(line.data(), 1, line.size(), out);
  }
  // In JVX this also closes the pointSet opened by the head, so the call is needed even when count
  // is 0.
  fputs(version == 3 ? "   </normals>\n  </pointSet>\n" : "]\n\t\t}\n", out);
}

void write_ifs_body_faces_head(FILE* out, int version) {
  switch (version) {
    case 1: fputs("           IndexedFaceSet {\n                coordIndex      [\n", out); break;
    case 2: fputs("\tcoordIndex      [\n", out); break;
    case 3: fputs("  <faceSet face=\"show\" edge=\"hide\">\n   <faces>\n", out); break;
    default: break;
  }
}

// Closes the index list and then, innermost first, the levels still open from write_ifs_body_head
// and write_ifs_body_faces_head.
void write_ifs_body_tail(FILE* out, int version) {
  switch (version) {
    case 1: fputs("]\n           }\n        }\n    }\n}\n", out); break;
    case 2: fputs("]\n    }\n      }\n     ]\n}\n]\n}\n", out); break;
    case 3: fputs("    </faces>\n   </faceSet>\n  </geometry>\n", out); break;
    default: break;
  }
}
