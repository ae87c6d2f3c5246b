// The section reader on any bytes, with three lengths, and the section
// intake frame that korageo runs on standard input.
#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange/GWcommon.h"
#include "fuzz/targets/fuzz_entries.h"
#include "fuzz/targets/fuzz_support.h"

namespace {

// One direct read with the given count; checks the count and the echo.
std::unique_ptr<InputSpec> read_counted(const uint8_t* data, size_t size, long start) {
  FILE* in = fuzz_open_bytes(data, size);
  fuzz_sink echo;
  long remaining = start;
  std::unique_ptr<InputSpec> spec = readInputSpec(in, &remaining, echo.fp);
  long consumed = ftell(in);
  fclose(in);
  fuzz_require(spec != nullptr, "readInputSpec returned no record");
  fuzz_require(remaining == start - consumed, "remaining is not the count less the bytes read");
  if (start < 0) fuzz_require(remaining < 0, "a negative count reached 0");
  std::string echoed = echo.text();
  fuzz_require(echoed.size() == static_cast<size_t>(consumed) &&
                   memcmp(echoed.data(), data, echoed.size()) == 0,
               "the echo is not the text read");
  for (const auto& def : spec->def) {
    if (!def) continue;
    fuzz_require(def->opt.size() <= MAX_VEXO_OPTIONS, "too many options kept");
    fuzz_require(def->var.size() <= MAX_VEXO_VARIABLES, "too many variables kept");
    fuzz_require(def->par.size() <= MAX_VEXO_PARAMETERS, "too many parameters kept");
    for (const VexoOption& o : def->opt)
      if (o.name.find('\0') == std::string::npos)  // looked up by C string
        fuzz_require(getVexoOption(def.get(), o.name.c_str()) != nullptr, "an option cannot be found");
    cutParagraph(def->text);
  }
  return spec;
}

// The operator types of korageo; any other value ends the process by design.
const vexo_enum op_types[] = {{"surfvis", 9}, {"knownsings", 9}};

bool known_operator(const VexoDef* def) {
  if (!def->opType || *def->opType == "None") return true;
  for (const vexo_enum& e : op_types)
    if (*def->opType == e.text) return true;
  return false;
}

// The intake frame as korageo runs it, with CONTENT_LENGTH set to the size of
// the body. A body without a first block ends the process by design, so the
// frame runs only when the direct read with the same count found one.
void run_frame(const uint8_t* data, size_t size, const InputSpec& expected) {
  if (!expected.def[0] || !known_operator(expected.def[0].get())) return;
  setenv("CONTENT_LENGTH", std::to_string(size).c_str(), 1);
  VexoDef* def;
  {
    fuzz_stdin in(data, size);
    def = beginSectionRequest();
  }
  fuzz_require(def != nullptr && def->text == expected.def[0]->text, "the frame read another first block");
  FILE* file;
  {
    fuzz_keep_signals keep;  // the first temporary file installs a cleanup on signals
    file = begin_definition_file(def->text);
  }
  for (const char* name : {"coarse", "fine", "face", "edge", "timeout"})
    if (const VexoOption* o = getVexoOption(def, name)) fprintf(file, "%s = %s;\n", name, o->value.c_str());
  for (const VexoVariable& v : def->var) fprintf(file, "%s = [%f,%f];\n", v.name.c_str(), v.min, v.max);
  vexoOperatorType(def, op_types, 0);
  vexoOutputVersion(def);
  endSectionRequest(file);
  closeSectionLog();
  fuzz_require(auxGeomDef().has_value() == (expected.def[1] != nullptr), "second block not handed on");
  remove_definition_file();
  vexo_spec().reset();
  auxGeomDef().reset();
}

}  // namespace

int fuzz_section(const uint8_t* data, size_t size) {
  read_counted(data, size, -1);
  read_counted(data, size, static_cast<long>(size / 2));
  std::unique_ptr<InputSpec> whole = read_counted(data, size, static_cast<long>(size));
  run_frame(data, size, *whole);
  return 0;
}
