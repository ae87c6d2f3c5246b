// Test-only program: drives the reply writers and the two intake frames the
// way a program's main does, and prints what they produced.
//
//   intake_probe report KIND CODE TEXT
//   intake_probe report2 KIND CODE FORMAT ARG
//   intake_probe merged report|report2 ...   (standard error onto standard
//                                              output, both unbuffered)
//   intake_probe time TEXT
//   intake_probe jvx TITLE WHAT KEYWORD [special]
//   intake_probe vrml VERSION TITLE TEXT
//   intake_probe oogl PROGRAM TEXT EDIT_TIME [STAMP_PROGRAM]
//   intake_probe form | form-strict
//   intake_probe section | section-null
//   intake_probe errfile MODE TEXT
//   intake_probe temp-exit STATUS
//   intake_probe temp-signal SIGNAL
//   intake_probe ceiling spin|header|document|grow|allocate|unpolled
//                                             (a request that meets a ceiling
//                                              with a temporary file open)
#include "exchange/GWcommon.h"
#include "exchange/platform.h"
#include "exchange/reply_frame.h"

#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The closing line of the document the "document" case begins.
void close_probe_document() { fputs("</probe>\n", stdout); }

// Work that meets a ceiling, in the ways a program's work does: polled
// (spin, and after the header or a document was begun), growing memory
// polled (grow) or not (allocate), and processor time unpolled, which the
// kernel's limit stops.
int run_ceiling(const char* how) {
  begin_request("w");
  std::string path;
  if (create_temp_file(path) == nullptr) return 3;
  volatile unsigned long work = 0;
  if (strcmp(how, "header") == 0) print_reply_header();
  if (strcmp(how, "document") == 0) {
    print_reply_header();
    fputs("<probe>\n", stdout);
    mark_document_begun();
    current_reply().close_document = close_probe_document;
  }
  if (strcmp(how, "spin") == 0 || strcmp(how, "header") == 0 || strcmp(how, "document") == 0)
    for (;;) {
      check_ceilings();
      work = work + 1;
    }
  std::vector<std::vector<char>*> held;
  if (strcmp(how, "grow") == 0)
    for (;;) {
      check_ceilings();
      held.push_back(new std::vector<char>(1 << 20));
    }
  if (strcmp(how, "allocate") == 0)
    for (;;) held.push_back(new std::vector<char>(64 << 20));
  if (strcmp(how, "unpolled") == 0)
    for (;;) work = work + 1;
  return 2;
}

void print_optional(const char* label, const std::optional<std::string>& text) {
  if (text)
    printf(" %s=[%s]", label, text->c_str());
  else
    printf(" %s=-", label);
}

// Bytes as they are, NUL bytes included.
void print_bytes(const char* label, const std::string& bytes) {
  printf("%s [", label);
  fwrite(bytes.data(), 1, bytes.size(), stdout);
  printf("]\n");
}

void print_file(const char* path) {
  FILE* file = fopen(path, "r");
  if (file == nullptr) {
    printf("cannot read %s\n", path);
    return;
  }
  int c;
  while ((c = getc(file)) != EOF) putchar(c);
  fclose(file);
}

// The definition file as a program's reader would see it.
void show_definition_file() {
  printf("--- definition file\n");
  print_file(arg_filename);
  printf("--- end\n");
}

int run_form(int unknown_names) {
  std::optional<std::string> def, xmin, xmax, version;
  const form_field fields[] = {
      {"DEF", &def}, {"XMIN", &xmin}, {"XMAX", &xmax}, {"VERSION", &version}, {"IGNORED", nullptr},
  };
  read_form_fields(fields, unknown_names);

  FILE* file = begin_definition_file(*def);
  if (xmin && xmax) fprintf(file, "x = [%s,%s];\n", xmin->c_str(), xmax->c_str());
  finish_definition_file(file);
  printf("version=%d\n", version ? decimal_value(version->c_str()) : 1);
  show_definition_file();
  remove_definition_file();
  return 0;
}

void dump_block(int slot, const VexoDef* def) {
  printf("block %d", slot);
  print_optional("name", def->name);
  print_optional("type", def->type);
  print_optional("opType", def->opType);
  printf("\n");
  for (const VexoOption& o : def->opt) {
    printf("option [");
    fwrite(o.name.data(), 1, o.name.size(), stdout);
    printf("]");
    print_optional("type", o.type);
    printf(" value=[%s] ivalue=%d dvalue=%g\n", o.value.c_str(), o.ivalue, o.dvalue);
  }
  for (const VexoVariable& v : def->var) {
    printf("variable [%s]", v.name.c_str());
    print_optional("type", v.type);
    printf(" min=%g max=%g value=%g\n", v.min, v.max, v.value);
  }
  for (const VexoParameter& p : def->par)
    printf("parameter [%s] value=%g\n", p.name.c_str(), p.value);
  print_bytes("text", def->text);
}

int run_section() {
  VexoDef* def = beginSectionRequest();
  FILE* file = begin_definition_file(def->text);
  if (const VexoOption* coarse = getVexoOption(def, "coarse"))
    fprintf(file, "kora_coarse = %s;\n", coarse->value.c_str());
  if (const VexoOption* color = getVexoOption(def, "color")) {
    static const vexo_enum colors[] = {{"None", -1}, {"Red", 1}, {"Blue", 4}};
    fprintf(file, "_colour = %d;\n",
            vexoEnumValue(color->value, colors, "Bad type for colors %s", 101));
  }
  static const vexo_enum operators[] = {{"vela", 1}, {"zuna", 8}};
  int mode = vexoOperatorType(def, operators, 0);
  if (mode != 0) fprintf(file, "_mode = %d;\n", mode);
  int version = vexoOutputVersion(def);
  endSectionRequest(file);

  // What the JVX reader would be handed: the count and the rest of the input.
  printf("remaining=%ld version=%d\n", vexo_remaining, version);
  std::string rest;
  int c;
  while ((c = getchar()) != EOF) rest += static_cast<char>(c);
  print_bytes("rest", rest);
  closeSectionLog();

  for (int i = 0; i < 3; ++i)
    if (vexo_spec()->def[i]) dump_block(i, vexo_spec()->def[i].get());
  print_optional("auxGeomDef", auxGeomDef());
  printf("\n");
  show_definition_file();
  remove_definition_file();
  return 0;
}

int run_jvx(const char* title, const char* what, const char* keyword, bool special) {
  if (special) {
    author_firstname = "Ann & <Bob>";
    author_lastname = "O\"Neil";
    author_organization = "R&D <lab>";
    author_address_line1 = "1 < 2 > 0";
    author_address_line2 = "&amp;";
    author_email = "a@b.org, c@d.org";
    author_url = "http://x.org/?a=1&b=2";
    jvx_generator = "Gen \"X\" & <Y>";
    jvx_software = "Soft & <Ware>";
  }
  print_jvx_header(title, what);
  print_jvx_header2(keyword);
  printf(" <geometries>\n </geometries>\n");
  print_jvx_tail();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (strcmp(argv[1], "merged") == 0) {
    // One stream in the order of the writes.
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (dup2(STDOUT_FILENO, STDERR_FILENO) < 0) return 3;
    --argc;
    ++argv;
    if (argc < 2) return 2;
  }
  const char* mode = argv[1];
  if (strcmp(mode, "report") == 0 && argc == 5)
    return report_error(atoi(argv[2]), argv[4], atoi(argv[3])) >= 0 ? 0 : 3;
  if (strcmp(mode, "report2") == 0 && argc == 6)
    return report_error2(atoi(argv[2]), argv[4], argv[5], atoi(argv[3])) >= 0 ? 0 : 3;
  if (strcmp(mode, "time") == 0 && argc == 3) {
    print_time_message(argv[2]);
    return 0;
  }
  if (strcmp(mode, "jvx") == 0 && (argc == 5 || argc == 6))
    return run_jvx(argv[2], argv[3], argv[4], argc == 6);
  if (strcmp(mode, "vrml") == 0 && argc == 5) {
    print_vrml_head(atoi(argv[2]), argv[3], argv[4]);
    return 0;
  }
  if (strcmp(mode, "oogl") == 0 && argc == 5) {
    print_oogl_head(argv[2], argv[3], atoi(argv[4]));
    return 0;
  }
  if (strcmp(mode, "oogl") == 0 && argc == 6) {
    print_oogl_head(argv[2], argv[3], atoi(argv[4]), argv[5]);
    return 0;
  }
  if (strcmp(mode, "form") == 0) return run_form(FORM_DROP_UNKNOWN);
  if (strcmp(mode, "form-strict") == 0) return run_form(FORM_REFUSE_UNKNOWN);
  if (strcmp(mode, "section") == 0) return run_section();
  if (strcmp(mode, "section-null") == 0) {
    checkInputSpec(nullptr);
    return 0;
  }
  if (strcmp(mode, "errfile") == 0 && argc == 4) {
    if (!reopen_error_file(argv[2])) return 3;
    fprintf(stderr, "%s\n", argv[3]);
    return 0;
  }
  if (strcmp(mode, "temp-exit") == 0 && argc == 3) {
    // A program that ends without removing its temporary files.
    std::string path;
    FILE* file = create_temp_file(path);
    if (file == nullptr) return 3;
    fputs("scratch\n", file);
    exit(atoi(argv[2]));
  }
  if (strcmp(mode, "ceiling") == 0 && argc == 3) return run_ceiling(argv[2]);
  if (strcmp(mode, "temp-signal") == 0 && argc == 3) {
    // A program stopped by a signal while its temporary files exist.
    std::string a, b;
    FILE* fa = create_temp_file(a);
    FILE* fb = create_temp_file(b);
    if (fa == nullptr || fb == nullptr) return 3;
    remove_temp_file(a);
    raise(atoi(argv[2]));
    return 4;
  }
  return 2;
}
