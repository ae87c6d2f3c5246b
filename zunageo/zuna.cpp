/*
 * Turns a form request into a definition file, compiles that text into f and its first
 * derivatives, and lets marmain compute the surface by calling four evaluators. The steps share
 * process-wide state: the Multi behind main_mul(), the levels, the time limit and the last
 * evaluated point. init_funs has to declare variables and options before read_def parses, and kora
 * relies on the outcome of both. While marmain runs, check_interupt can stop it; kora then still
 * writes the head, the echo of the definition and the body.
 */
#include "zunageo/zuna.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "eqn/eqnfunct.h"
#include "exchange/GWcommon.h"
#include "exchange/reply_frame.h"
#include "multi/copydef.h"
#include "zunageo/boxclever.h"
#include "zunageo/plotvrml.h"
#include "exchange/platform.h"

namespace zunageo {

// Returned by reference, so a caller can store the pointer through it; it is null until that
// happens.
Multi*& main_mul() {
  static Multi* m = nullptr;
  return m;
}
int timeout = 1000;
time_t edit_time = 0;
// 2^30 = 1073741824 bytes; the long long operand keeps the shift in 64 bits.
long long pool_byte_limit = 1LL << 30;

time_limit& initial_clock() {
  static time_limit t;
  return t;
}
std::string& laststring() {
  static std::string s;
  return s;
}

// ------------------------------------------------------------ intake

namespace {

// An absent field stays nullopt, which read_cgi tells apart from one sent with empty text.
struct form_slots {
  std::optional<std::string> def, xmin, xmax, ymin, ymax, zmin, zmax;
  std::optional<std::string> coarse, fine, face, edge, timeout, version;
};

form_slots& slots() {
  static form_slots s;
  return s;
}

}  // namespace

void read_cgi() {
  // Every request starts from empty fields.
  form_slots& s = slots() = form_slots{};
  // DRAWLINES has no slot: listing it keeps the field from counting as unknown, but its value is
  // not used here.
  const form_field table[] = {
      {"DEF", &s.def},       {"XMIN", &s.xmin},     {"XMAX", &s.xmax},       {"YMIN", &s.ymin},
      {"YMAX", &s.ymax},     {"ZMIN", &s.zmin},     {"ZMAX", &s.zmax},       {"COARSE", &s.coarse},
      {"FINE", &s.fine},     {"FACE", &s.face},     {"EDGE", &s.edge},       {"DRAWLINES", nullptr},
      {"TIMEOUT", &s.timeout}, {"VERSION", &s.version},
  };
  read_form_fields(table, FORM_REFUSE_UNKNOWN);

  // The time-out is judged before the definition file exists.
  timeout = s.timeout ? decimal_value(s.timeout->c_str()) : 1000;
  // The default 1000 passes this test, so a refused value always came from the field and s.timeout
  // can be dereferenced for the message.
  if (timeout < 1 || timeout > 100000) {
    report_error2(REPORT_ERROR, "Sorry your value for the timeout (%s) exceeds the allowable maximum.",
                  s.timeout->c_str(), 13);
    exit_request(1);
  }
  // The version is only stored here; kora refuses values outside 0 to 3.
  vrml_version = s.version ? decimal_value(s.version->c_str()) : 1;
  // Ranges and levels reach the definition text only as numbers: any other
  // text could end a statement, open a comment or set other options.
  const bool ranged[3] = {s.xmin && s.xmax, s.ymin && s.ymax, s.zmin && s.zmax};
  if (ranged[0]) s.xmin = form_number(s.xmin, "XMIN"), s.xmax = form_number(s.xmax, "XMAX");
  if (ranged[1]) s.ymin = form_number(s.ymin, "YMIN"), s.ymax = form_number(s.ymax, "YMAX");
  if (ranged[2]) s.zmin = form_number(s.zmin, "ZMIN"), s.zmax = form_number(s.zmax, "ZMAX");
  s.coarse = form_number(s.coarse, "COARSE");
  s.fine = form_number(s.fine, "FINE");
  s.face = form_number(s.face, "FACE");
  s.edge = form_number(s.edge, "EDGE");

  FILE* file = begin_form_definition_file(*s.def);
  const struct {
    const char* var;
    const std::optional<std::string>&lo, &hi;
  } ranges[] = {{"x", s.xmin, s.xmax}, {"y", s.ymin, s.ymax}, {"z", s.zmin, s.zmax}};
  // A range needs both ends. XMIN without XMAX is neither passed through form_number nor written,
  // so the range then comes from the definition text or the defaults of init_funs. Ends -1 and 2
  // give "x = [-1,2];".
  for (const auto& r : ranges)
    if (r.lo && r.hi) fprintf(file, "%s = [%s,%s];\n", r.var, r.lo->c_str(), r.hi->c_str());
  const struct {
    const char* key;
    const std::optional<std::string>& value;
  } levels[] = {{"kora_coarse", s.coarse}, {"kora_fine", s.fine}, {"kora_faces", s.face}, {"kora_edges", s.edge}};
  for (const auto& l : levels)
    if (l.value) fprintf(file, "%s = %s;\n", l.key, l.value->c_str());
  finish_definition_file(file);
}

void init_funs() {
  set_input_functions(add_standard_functions(nullptr));
  Multi* m = main_mul();
  MsetNvars(m, 3);
  const char* names[3] = {"x", "y", "z"};
  const double ranges[3][2] = {{-1.14, 1.03}, {-1.13, 1.04}, {-1.12, 1.05}};
  for (int i = 0; i < 3; ++i) {
    Mset_var_name(m, i, names[i]);
    Mset_var_minmax(m, i, ranges[i][0], ranges[i][1]);
  }
  // kora looks up coarse, fine, faces and edges by these exact names, so a renamed option must
  // change in both places.
  Madd_opt(m, "precision", 1);
  Madd_opt(m, "coarse", 8);
  Madd_opt(m, "fine", 16);
  Madd_opt(m, "faces", 64);
  Madd_opt(m, "edges", 128);
}

namespace {
void forget_pass();
}

int read_def(FILE* file) {
  Multi* m = main_mul();
  // Stays 0 if a later step fails, since the time is set only after the last one succeeds.
  edit_time = 0;
  forget_pass();  // a new definition evaluates afresh everywhere
  if (!fscanMulti(file, m) || !MfindOpts(m)) return 0;
  if (!MsetNtop(m, 1) || !MsetTopDim(m, 0, -1)) return 0;
  if (!McombineTop(m) || !MfindNames(m)) return 0;
  if (!MsetNtopDerivs(m, 0, 3)) return 0;
  // Derivative i belongs to variable i; imp_df_dx, imp_df_dy and imp_df_dz rely on this order when
  // they ask for 0, 1 and 2.
  for (int i = 0; i < 3; ++i)
    if (!MsetDerivName(m, 0, i, Mget_var_name(m, i))) return 0;
  if (!McheckDims(m) || !McalcDerivs(m) || !McalcRPEs(m)) return 0;
  edit_time = time(nullptr);
  return 1;
}

// --------------------------------------------------------- evaluators

namespace {

// The point of the current evaluation pass; the four evaluators at one
// lattice point share it.
struct last_point {
  // Starts false so that a first evaluation at (0, 0, 0) is not mistaken for a repeat of the
  // initial coordinates.
  bool valid = false;
  double x = 0, y = 0, z = 0;
};
last_point& pass() {
  static last_point p;
  return p;
}

void forget_pass() { pass().valid = false; }

void start_pass(double x, double y, double z) {
  last_point& p = pass();
  // The comparison is exact. imp_fun(1, 2, 3) followed by imp_df_dx(1, 2, 3) starts one pass,
  // while any changed coordinate starts another. A NaN coordinate never compares equal, so it
  // always starts a new pass.
  if (p.valid && p.x == x && p.y == y && p.z == z) return;
  Multi* m = main_mul();
  Mset_var_val(m, 0, x);
  Mset_var_val(m, 1, y);
  Mset_var_val(m, 2, z);
  MstartEval(m);
  p = {true, x, y, z};
}

}  // namespace

double imp_fun(double x, double y, double z) {
  // The pass must be at this point before the Multi is asked for a value, because MevalTop2 is
  // given no coordinates.
  start_pass(x, y, z);
  return MevalTop2(main_mul(), 0)[0];
}
double imp_df_dx(double x, double y, double z) {
  start_pass(x, y, z);
  return MevalTopDeriv(main_mul(), 0, 0)[0];
}
double imp_df_dy(double x, double y, double z) {
  start_pass(x, y, z);
  return MevalTopDeriv(main_mul(), 0, 1)[0];
}
double imp_df_dz(double x, double y, double z) {
  start_pass(x, y, z);
  return MevalTopDeriv(main_mul(), 0, 2)[0];
}

// ------------------------------------------------------------- the run

int check_interupt(const char* text) {
  if (text) laststring() = text;
  time_limit& t = initial_clock();
  const time_limit_state state = poll_time_limit(t, timeout);
  // The warning was already given when the state was TIME_JUST_EXCEEDED, so later checks only
  // repeat the stop.
  if (state == TIME_EXCEEDED) return 1;
  if (state == TIME_JUST_EXCEEDED) {
    fprintf(stderr, "timeout %ld max time %d clock %ld %ld\n", t.elapsed_ms, timeout, cpu_clock_ms(),
            t.start_ms);
  } else if (pool_bytes() > pool_byte_limit) {
    fprintf(stderr, "The cells hold %lld bytes, more than %lld\n", pool_bytes(), pool_byte_limit);
  } else if (const ceiling_state ceiling = poll_ceilings(); ceiling != CEILING_WITHIN) {
    // Near a ceiling of the request the work stops as at its time limit,
    // so that what was finished is still written.
    fprintf(stderr, "The %s ceiling of the request is reached\n",
            ceiling == CEILING_MEMORY ? "memory" : "processor-time");
    t.exceeded = true;
  } else {
    // The only way to continue; the branches above fall through to the warning and return 1.
    return 0;
  }
  report_error(REPORT_WARNING_HEADER, "Process took longer than maximium allowable time.", 15);
  return 1;
}

void set_kora_sigs() {}
void reset_kora_sigs() {}

int level_option(const char* option) {
  const double v = Mget_opt_val_by_name(main_mul(), option);
  double level = v;
  // Written as a negated comparison because NaN fails every ordering test; v < 1 would let it
  // through to the integer conversion.
  if (!(v >= 1)) level = 1;  // NaN too
  if (v > MAX_LEVEL) level = MAX_LEVEL;
  if (level != v)
    fprintf(stderr, "The level %s = %g lies outside 1 .. %d: %g is used\n", option, v, MAX_LEVEL, level);
  // The conversion drops a fraction: 12.7 becomes 12 without a message, whereas 0.5 was raised to
  // 1 and 20000 lowered to 16384, both reported.
  return int(level);
}

namespace {

// Text that a function writes to a stream, as a string.
template <class Write>
std::string written(Write write) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (!out) return "";
  write(out);
  // Closing completes the buffer and sets text and size, so both are read only afterwards. The
  // buffer belongs to the caller and is freed once copied.
  fclose(out);
  std::string s(text, size);
  free(text);
  return s;
}

}  // namespace

void kora(const char* path) {
  Multi* m = main_mul();
  if (m->error) {
    const char* text = "Can't calculate surface - syntax error in equations";
    fprintf(stderr, "%s\n", text);
    answer_unusable(text);
    return;
  }
  // Versions 0 to 3 have a form; for any other nothing is computed.
  if (vrml_version < 0 || vrml_version > 3) {
    answer_unsupported_version(vrml_version);
    return;
  }
  // Pairs of minimum and maximum in the order x, y, z, as marmain takes them below.
  double bounds[6];
  for (int i = 0; i < 3; ++i) {
    bounds[2 * i] = Mget_var_min(m, i);
    bounds[2 * i + 1] = Mget_var_max(m, i);
  }
  // marmain receives no levels as arguments, so these globals are set before it is called.
  RESOLUTION = level_option("coarse");
  LINK_SING_LEVEL = level_option("fine");
  LINK_FACE_LEVEL = level_option("faces");
  SUPER_FINE = level_option("edges");

  // Opened before the computation, so that an unreadable file is answered with an error before any
  // surface work is done.
  FILE* def = fopen(path, "r");
  if (!def) {
    const std::string text = std::string("Could not read definition file ") + path;
    fprintf(stderr, "%s\n", text.c_str());
    answer_unusable(text.c_str());
    return;
  }
  // Boxes are drawn while marmain runs, so the record files have to exist by now.
  initoogl();
  // Installed only for the duration of marmain; the context pointer is unused because
  // check_interupt works on process-wide state.
  interrupt_check = {[](void*, const char* text) { return check_interupt(text); }, nullptr};
  const int ok = marmain(fun_ref(imp_fun), fun_ref(imp_df_dx), fun_ref(imp_df_dy), fun_ref(imp_df_dz),
                         bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]);
  interrupt_check = {};

  // Built once for both kinds of reply: the comment echo takes it as it is, the JVX head escapes
  // it for XML.
  const std::string options = written([m](FILE* out) { fprint_Mopts(out, m); });
  switch (vrml_version) {
    case 0:
    case 1:
    case 2: {
      const std::string echo = "# Algebraic surface defined by\n" + def_echo_text(def, m, 1) + options;
      if (vrml_version == 0)
        print_oogl_head("kora", echo, int(edit_time));
      else
        print_vrml_head(vrml_version, "Algebraic Surface", echo);
      break;
    }
    case 3:
      if (ok) print_success_head();
      print_jvx_header("zuna", "Automatically generated implicit surface");
      fflush(stdout);
      copy_def(def, stdout, m, 1, ECHO_JVX);
      fputs(xml_escape(options).c_str(), stdout);
      print_jvx_header2("Implicit surface");
      fputs(" <geometries>\n", stdout);
      break;
    default: break;  // refused above
  }
  fclose(def);
  // Copies the recorded triangles into the reply, so it must follow the head and, for JVX, the
  // opening geometries tag. It also removes the record files.
  finioogl();
  if (vrml_version == 3) {
    fputs(" </geometries>\n", stdout);
    print_jvx_tail();
  }
  // Pushes out the JVX tail, which was written after the flush inside finioogl.
  fflush(stdout);
}

}  // namespace zunageo
