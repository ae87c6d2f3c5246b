#include "crossgeo/cross.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "crossgeo/clip.h"
#include "crossgeo/crossfuns.h"
#include "crossgeo/fieldtrace.h"
#include "crossgeo/intersect.h"
#include "exchange/GWcommon.h"
#include "exchange/reply_frame.h"
#include "exchange/platform.h"
#include "multi/copydef.h"

namespace crossgeo {

int intersect_flag = 1;
int vrml_version = 3;
jvx_node* jvx = nullptr;

std::optional<std::string>& auxGeomDef2() {
  static std::optional<std::string> text;
  return text;
}

namespace {

constexpr int NO_OPERATOR = INT_MIN;

void write_option_statement(FILE* file, const char* key, const std::string& value) {
  fprintf(file, "_%s = %s;\n", key, value.c_str());
}

// The field block's text with its statements: the mode of a surface field
// for the operator type "vela", the code of its orientation option.
std::string field_definition(const VexoDef* def) {
  std::string text = cutParagraph(def->text);
  // A last statement without its end would swallow the first one appended.
  size_t end = text.find_last_not_of(" \t\r\n");
  if (end != std::string::npos && text[end] != ';') text += ";\n";
  char statement[64];
  if (def->opType && *def->opType == "vela") {
    snprintf(statement, sizeof statement, "_mode=%d;\n", OP_VELA);
    text += statement;
  }
  if (const VexoOption* o = getVexoOption(def, "orientation")) {
    snprintf(statement, sizeof statement, "_%s = %d;\n", "oriented", vexoOrientation(o->value));
    text += statement;
  }
  return text;
}

}  // namespace

void read_vexo_xml() {
  VexoDef* def = beginSectionRequest();
  FILE* file = begin_definition_file(def->text);
  // A text whose last statement is not ended would swallow the first
  // statement written below.
  size_t end = def->text.find_last_not_of(" \t\r\n");
  if (end == std::string::npos || def->text[end] != ';') fputs(";\n", file);

  if (const VexoOption* o = getVexoOption(def, "inttype")) {
    if (o->value == "0") {
      intersect_flag = 1, intersect_sign = 1.0;
    } else if (o->value == "1" || o->value == "+1") {
      intersect_flag = 0, intersect_sign = 1.0;
    } else if (o->value == "-1") {
      intersect_flag = 0, intersect_sign = -1.0;
    } else {
      report_error2(REPORT_ERROR, "Bad type of intersection %s", o->value.c_str(), 101);
      exit_request(1);
    }
  }
  if (const VexoOption* o = getVexoOption(def, "color")) {
    static const vexo_enum colours[] = {{"None", -1}, {"Black", 0},   {"Red", 1},  {"Green", 2}, {"Yellow", 3},
                                        {"Blue", 4},  {"Magenta", 5}, {"Cyan", 6}, {"White", 7}};
    int colour = vexoEnumValue(o->value, colours, "Bad type for colors %s", 101);
    fprintf(file, "_%s = %d;\n", "colour", colour);
  }
  // Tolerance and iterations reach the definition text only as numbers.
  if (auto v = vexoNumberValue(def, "tolerance", 101)) {
    write_option_statement(file, "tolerance", *v);
    write_option_statement(stderr, "tolerance", *v);
  }
  if (auto v = vexoNumberValue(def, "iterations", 101))
    write_option_statement(file, "itterations", *v);

  auxGeomDef2().reset();
  if (const VexoDef* field = vexo_spec()->def[2].get()) {
    auxGeomDef2() = field_definition(field);
    fprintf(stderr, "Fila[%s]\n", auxGeomDef2()->c_str());
  }

  static const vexo_enum op_types[] = {{"vela", OP_VELA},           {"vena", OP_VENA},
                                       {"zuna", OP_ZUNA},           {"vela fila", OP_VELA_FILA},
                                       {"vela project", OP_VELA_PROJECT}, {"vela fila proj", OP_VELA_FILA_PROJ}};
  int mode = vexoOperatorType(def, op_types, NO_OPERATOR);
  if (mode != NO_OPERATOR) {
    fprintf(file, "_mode = %d;\n", mode);
    global_mode = mode;
  }
  vrml_version = vexoOutputVersion(def);

  endSectionRequest(file);
  jvx = fparse_jvx(stdin, vexo_remaining, vexo_log);
  closeSectionLog();
}

namespace {

void take_options() {
  tolerance = Mget_opt_val_by_name(main_mul, "tolerance");
  max_itt = Mget_opt_int(main_mul, "itterations");
  global_cols = Mget_opt_int(main_mul, "colour");
}

// 1 when the reply may be written; else the version error (0) or the
// document errors (exit 1) have been answered.
int document_servable() {
  if (vrml_version != 3) {
    report_error(REPORT_ERROR, "Vrml version must be 3", 101);
    return 0;
  }
  if (test_xml_errors(jvx)) {
    const char* first = get_first_xml_error(jvx);
    report_error2(REPORT_ERROR, "Parse error in JVX: %s", first ? first : "", 2);
    print_xml_errors(stdout, jvx);
    exit_request(1);
  }
  return 1;
}

// Header, the operation on the document, the status line and the document.
template <class Operation>
void reply_after(const char* path, Operation operate) {
  print_reply_header();
  operate();
  fputs("OK Surface sucessfully calculated\n", stdout);
  print_jvx_header("Intersect", "Result of intersecting a surface");
  // Without the file the document is still written whole, without the echo.
  if (FILE* file = fopen(path, "r")) {
    copy_def(file, stdout, main_mul, 1, ECHO_JVX);
    fclose(file);
  } else {
    fprintf(stderr, "Could not read file %s\n", path);
  }
  fprint_Mopts(stdout, main_mul);
  print_jvx_header2("Intersect");
  print_jvx_subtree(stdout, jvx, "geometries", 0);
  print_jvx_tail();
  fflush(stdout);
}

void compute_and_reply(int clip, const char* path, point_fun f) {
  reply_after(path, [&] {
    if (clip)
      JvxClip(jvx, f);
    else
      JvxIntersect(jvx, f);
  });
}

// Reads a block's text (none: an empty text) through a temporary file of
// its own with reader into m; what the reader returns.
int read_block(const std::optional<std::string>& text, int (*reader)(FILE*, Multi*), Multi* m) {
  std::string name;
  FILE* file = create_temp_file(name);
  if (!file) return 0;
  fprintf(file, "%s\n", text ? text->c_str() : "");
  rewind(file);
  int ok = reader(file, m);
  fclose(file);
  remove_temp_file(name);
  return ok;
}

// The operator paths' first steps: the options, the definition file still
// there, the version and the document; 1 when the path may go on, else the
// request has been answered.
int operator_path_servable(const char* path) {
  take_options();
  FILE* def = fopen(path, "r");
  if (!def) {
    const std::string message = std::string("Could not read file ") + path;
    fprintf(stderr, "%s\n", message.c_str());
    answer_unusable(message.c_str());
    return 0;
  }
  fclose(def);
  return document_servable();
}

// A block that its reader refused: the error reply, status 1.
[[noreturn]] void refuse_block(const char* message) {
  report_error(REPORT_ERROR, message, 3);
  exit_request(1);
}

// The operator paths: the second block read by reader into m, then the
// reply through f; what names the block in the error reply.
void intersect_with(int clip, const char* path, int (*reader)(FILE*, Multi*), Multi* m, point_fun f,
                    const char* message) {
  if (!operator_path_servable(path)) return;
  if (!read_block(auxGeomDef(), reader, m)) refuse_block(message);
  compute_and_reply(clip, path, f);
}

}  // namespace

void intersect_vela(int clip, const char* path) {
  intersect_with(clip, path, read_vela_def, vela_mul, rpe_fun_vela, "Error reading vela definition");
}

void intersect_vena(int clip, const char* path) {
  intersect_with(clip, path, read_vena_def, vena_mul, rpe_fun_vena, "Error reading vena definition");
}

void intersect_zuna(int clip, const char* path) {
  intersect_with(clip, path, read_zuna_def, zuna_mul, rpe_fun_zuna, "Error reading zuna definition");
}

void intersect_fila_vela(const char* path) {
  if (!operator_path_servable(path)) return;
  // The field first: its orientation decides how the surface is linked.
  if (!read_block(auxGeomDef2(), read_fila_def, fila_mul)) refuse_block("Error reading fila definition");
  if (!read_block(auxGeomDef(), read_vela_def, vela_mul))
    refuse_block("Error reading vela definition for (vela/fila op)");
  const bool matrix = global_orient == MAJOR_EIGEN || global_orient == MINOR_EIGEN;
  reply_after(path, [&] { matrix ? JvxRIntersect(jvx) : JvxUIntersect(jvx); });
}

void intersect(int clip, const char* path) {
  print_time_message("intersect");
  if (main_mul->error) {
    fputs("Can't perform opperation - bad equations\n", stderr);
    answer_unusable("Can't perform opperation - bad equations");
    return;
  }
  take_options();
  switch (global_mode) {
    case OP_VELA:
    case OP_VELA_PROJECT: intersect_vela(clip, path); return;
    case OP_ZUNA: intersect_zuna(clip, path); return;
    case OP_VENA: intersect_vena(clip, path); return;
    case OP_VELA_FILA:
    case OP_VELA_FILA_PROJ:
      if (clip) {
        const char* message = "Can only calculate zero set for Vela/Fila operators";
        fputs(message, stderr);
        answer_unusable(message);
      } else {
        intersect_fila_vela(path);
      }
      return;
    default: break;
  }
  if (!document_servable()) return;
  compute_and_reply(clip, path, rpe_fun);
}

}  // namespace crossgeo
