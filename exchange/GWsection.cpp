// The reader of definition sections and the section intake frame.
#include "exchange/GWcommon.h"
#include "exchange/platform.h"

#include <cmath>
#include <cstdlib>

// Reads a posted section into definition blocks and answers lookups on them. beginSectionRequest
// opens the log, has readInputSpec sort the input lines into blocks, and returns the first block,
// which checkInputSpec insists on. Callers then fetch options by name and map them to numbers or
// enum codes. The log, the byte count, the blocks and the auxiliary text are state shared by the
// whole program, so the returned block lives only until the next beginSectionRequest replaces the
// blocks. endSectionRequest still needs them for the second block, and closeSectionLog ends the
// use of the log.
FILE* vexo_log = nullptr;
// Bytes of input still to be read. Counting down from -1 never meets 0, so an unknown length means
// reading to the end of the input.
long vexo_remaining = -1;
// The object is built on the first call, which makes it usable whatever the order in which static
// objects are constructed.
std::unique_ptr<InputSpec>& vexo_spec() {
  static std::unique_ptr<InputSpec> v;
  return v;
}
std::optional<std::string>& auxGeomDef() {
  static std::optional<std::string> v;
  return v;
}

std::optional<std::string> getAttribute(std::string_view line, const char* name) {
  // The leading space keeps a search for "name" from matching the end of a longer attribute such
  // as surname="x". An attribute present as "" gives an empty string, not none.
  std::string pattern = std::string(" ") + name + "=\"";
  size_t at = line.find(pattern);
  if (at == std::string_view::npos) return std::nullopt;
  size_t start = at + pattern.size();
  size_t end = line.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(line.substr(start, end - start));
}

std::unique_ptr<VexoDef> newVexoDef(std::optional<std::string> name,
                                    std::optional<std::string> type,
                                    std::optional<std::string> opType) {
  auto def = std::make_unique<VexoDef>();
  def->name = std::move(name);
  def->type = std::move(type);
  def->opType = std::move(opType);
  return def;
}

namespace {

double floating_value(const std::optional<std::string>& text) {
  // HUGE_VAL stands for "not given", so that callers can tell a missing number from a zero.
  return text ? decimal_number(text->c_str()) : HUGE_VAL;
}

}  // namespace

std::optional<VexoOption> newVexoOption(std::optional<std::string> name,
                                        std::optional<std::string> type,
                                        std::optional<std::string> value) {
  if (!name || !value) {
    report_error(REPORT_ERROR, "option must have name and value", 701);
    return std::nullopt;
  }
  VexoOption option;
  // Both readings are stored whatever the type attribute says. They must be taken before value is
  // moved from below.
  option.ivalue = decimal_value(value->c_str());
  option.dvalue = decimal_number(value->c_str());
  option.name = std::move(*name);
  option.type = std::move(type);
  option.value = std::move(*value);
  return option;
}

std::optional<VexoVariable> newVexoVariable(std::optional<std::string> name,
                                            const std::optional<std::string>& min,
                                            const std::optional<std::string>& max,
                                            std::optional<std::string> type,
                                            const std::optional<std::string>& value) {
  // Only the name is required; a missing min, max or value is stored as HUGE_VAL.
  if (!name) {
    report_error(REPORT_ERROR, "variable must have a name", 701);
    return std::nullopt;
  }
  VexoVariable variable;
  variable.name = std::move(*name);
  variable.type = std::move(type);
  variable.min = floating_value(min);
  variable.max = floating_value(max);
  variable.value = floating_value(value);
  return variable;
}

std::optional<VexoParameter> newVexoParameter(std::optional<std::string> name,
                                              const std::optional<std::string>& value) {
  // Unlike options and variables, an incomplete parameter is dropped without an error report.
  if (!name || !value) return std::nullopt;
  return VexoParameter{std::move(*name), floating_value(value)};
}

namespace {

// Appends item to list unless the list is full; a full list drops it after
// the error reply.
template <class T>
void add_limited(std::vector<T>& list, std::optional<T> item, int limit, const char* message,
                 int code) {
  if (!item) return;
  // Checked before the append, so the list never grows beyond limit. Items over it are lost, but
  // those already held stay.
  if (static_cast<int>(list.size()) >= limit) {
    report_error(REPORT_ERROR, message, code);
    return;
  }
  list.push_back(std::move(*item));
}

}  // namespace

void addVexoOption(VexoDef* def, std::optional<VexoOption> option) {
  add_limited(def->opt, std::move(option), MAX_VEXO_OPTIONS, "Too many options in input", 701);
}

void addVexoVariable(VexoDef* def, std::optional<VexoVariable> variable) {
  add_limited(def->var, std::move(variable), MAX_VEXO_VARIABLES, "Too many variables in input",
              702);
}

void addVexoParameter(VexoDef* def, std::optional<VexoParameter> parameter) {
  add_limited(def->par, std::move(parameter), MAX_VEXO_PARAMETERS, "Too many parameters in input",
              703);
}

// Lines keep their line feeds, so plain appending restores the text, including a long line that
// came in pieces.
void addVexoDataLine(VexoDef* def, std::string_view line) { def->text.append(line); }

// The first option of that name wins. The pointer leads into the block's own list, so adding
// another option may invalidate it.
const VexoOption* getVexoOption(const VexoDef* def, const char* name) {
  for (const VexoOption& option : def->opt)
    if (option.name == name) return &option;
  return nullptr;
}

namespace {

// A line longer than this arrives as several pieces, each read as a line.
constexpr size_t max_line_piece = 1022;

// Reads the next line (with its line feed) or piece of a long line. False
// when the input is at its end and nothing was read.
bool read_line_piece(FILE* in, std::string& line) {
  line.clear();
  while (line.size() < max_line_piece) {
    int c = getc(in);
    if (c == EOF) break;
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !line.empty();
}

bool contains(std::string_view line, std::string_view tag) {
  return line.find(tag) != std::string_view::npos;
}

// One line inside a block: an option, variable or parameter tag, the end of
// the block, or a line of its text. Returns false when the block ends.
bool read_block_line(VexoDef* def, std::string_view line) {
  // The first tag found decides for the whole line, and other text on a tag line is not kept.
  if (contains(line, "<option")) {
    addVexoOption(def, newVexoOption(getAttribute(line, "name"), getAttribute(line, "type"),
                                     getAttribute(line, "value")));
  } else if (contains(line, "<variable")) {
    addVexoVariable(def, newVexoVariable(getAttribute(line, "name"), getAttribute(line, "min"),
                                         getAttribute(line, "max"), getAttribute(line, "type"),
                                         getAttribute(line, "value")));
  } else if (contains(line, "<parameter")) {
    addVexoParameter(def,
                     newVexoParameter(getAttribute(line, "name"), getAttribute(line, "value")));
  } else if (contains(line, "</definition>")) {
    return false;
  } else {
    addVexoDataLine(def, line);
  }
  return true;
}

}  // namespace

std::unique_ptr<InputSpec> readInputSpec(FILE* in, long* remaining, FILE* echo) {
  auto spec = std::make_unique<InputSpec>();
  size_t blocks = 0;
  std::unique_ptr<VexoDef> unkept;  // a fourth or later block
  VexoDef* current = nullptr;
  std::string line;

  while (*remaining != 0) {
    if (!read_line_piece(in, line)) break;
    *remaining -= static_cast<long>(line.size());
    if (echo != nullptr) fwrite(line.data(), 1, line.size(), echo);

    // Inside a block no line is tested for "<definition" or the section start; there they are
    // ordinary text.
    if (current != nullptr) {
      if (!read_block_line(current, line)) current = nullptr;
    } else if (contains(line, "<definition")) {
      auto def = newVexoDef(getAttribute(line, "name"), getAttribute(line, "type"),
                            getAttribute(line, "opType"));
      // Taken before ownership moves on. The block itself stays at the same address, so the
      // pointer holds for the lines that follow.
      current = def.get();
      if (blocks < spec->def.size())
        spec->def[blocks] = std::move(def);
      else
        unkept = std::move(def);
      ++blocks;
    } else if (contains(line, "<start-jvx-section/>")) {
      // Leaves the rest of the input unread, with *remaining already reduced by this line.
      break;
    }
    if (feof(in)) break;
  }
  return spec;
}

// Without "<p>" the cut starts at the beginning, without "</p>" it runs to the end. In
// "a<p>bc</p>d" start is 4 and end is 6, which gives "bc".
std::string cutParagraph(const std::string& text) {
  size_t start = 0;
  size_t open = text.find("<p>");
  if (open != std::string::npos) start = open + 3;
  size_t end = text.find("</p>", start);
  if (end == std::string::npos) end = text.size();
  return text.substr(start, end - start);
}

VexoDef* beginSectionRequest() {
  vexo_log = open_log_file("kora.log", true);
  const char* length = getenv("CONTENT_LENGTH");
  vexo_remaining = (length != nullptr && *length != '\0') ? decimal_value(length) : -1;
  vexo_spec() = readInputSpec(stdin, &vexo_remaining, vexo_log);
  fputs("Parse OK\n", stderr);
  return checkInputSpec(vexo_spec().get());
}

VexoDef* checkInputSpec(const InputSpec* spec) {
  if (spec == nullptr) {
    report_error(REPORT_ERROR, "A specification must be specified", 12);
    exit_request(1);
  }
  if (!spec->def[0]) {
    report_error(REPORT_ERROR, "A definition must be specified", 12);
    exit_request(1);
  }
  // The specification keeps ownership; the caller only borrows the block.
  return spec->def[0].get();
}

int vexoEnumValue(std::string_view value, std::span<const vexo_enum> table, const char* message,
                  int code) {
  for (const vexo_enum& entry : table)
    if (value == entry.text) return entry.code;
  // The message needs a %s for the rejected value. Matching is exact, including case.
  report_error2(REPORT_ERROR, message, std::string(value).c_str(), code);
  exit_request(1);
}

std::optional<std::string> vexoNumberValue(const VexoDef* def, const char* option, int code) {
  const VexoOption* o = getVexoOption(def, option);
  // A missing option is no error: none lets the caller choose its own default.
  if (o == nullptr) return std::nullopt;
  return definition_number_or_refuse(o->value, option, code);
}

int vexoOperatorType(const VexoDef* def, std::span<const vexo_enum> table, int none_code) {
  // A missing operator type and the text "None" mean the same and need no entry in the table.
  if (!def->opType || *def->opType == "None") return none_code;
  return vexoEnumValue(*def->opType, table, "Bad type for operator %s", 13);
}

int vexoOutputVersion(const VexoDef* def) {
  const VexoOption* option = getVexoOption(def, "vrml version");
  return option != nullptr ? option->ivalue : 3;
}

int vexoOrientation(std::string_view value) {
  static const vexo_enum orientations[] = {
      {"Unoriented", 0}, {"Oriented", 1}, {"Major Eigen Vector", 2}, {"Minor Eigen Vector", 3}};
  return vexoEnumValue(value, orientations, "Bad type of orientation %s", 101);
}

void endSectionRequest(FILE* def_file) {
  if (vexo_spec() && vexo_spec()->def[1])
    auxGeomDef() = cutParagraph(vexo_spec()->def[1]->text);
  else
    auxGeomDef().reset();
  finish_definition_file(def_file);
}

void closeSectionLog() {
  if (vexo_log != nullptr) fclose(vexo_log);
  // Makes a second call harmless and keeps the closed handle from being used again.
  vexo_log = nullptr;
}
