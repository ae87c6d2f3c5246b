// Requests and replies shared by every program: status and error replies,
// progress lines, the JVX prologue and epilogue, the VRML and OOGL heads,
// form decoding and the reader of definition sections, with the intake
// frames built on them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------- replies

// First argument of report_error and report_error2. Every value other than
// 1, 4 and 6 behaves as REPORT_WARNING.
enum report_kind {
  REPORT_ERROR = 1,           // header, "ERROR " line; log "ERROR code text"
  REPORT_WARNING = 2,         // "WARNING " line without header
  REPORT_LOG_ONLY = 4,        // log line only
  REPORT_WARNING_HEADER = 6,  // header, "WARNING " line
};

// Writes the reply line to standard output and the numbered line to
// standard error. text is written unchanged, never used as a format.
// Returns the count of the last write.
int report_error(int kind, const char* text, int code);

// As report_error with the text fmt filled in with the one string arg (fmt
// holds at most one string conversion). Kind 4 logs "ERROR code arg" and
// then the filled text.
int report_error2(int kind, const char* fmt, const char* arg, int code);

// One progress line on standard error: the date, a tab, the processor time in
// milliseconds and the text right after the number.
void print_time_message(const char* text);

// ----------------------------------------------------- JVX prologue/epilogue

// Site settings of the prologue, fixed at build time (see site_settings.h).
extern const char* jvx_dtd_location;
extern const char* jvx_generator;
extern const char* jvx_software;
extern const char* author_firstname;
extern const char* author_lastname;
extern const char* author_organization;
extern const char* author_address_line1;
extern const char* author_address_line2;
extern const char* author_email;
extern const char* author_url;
// The three credit lines of the VRML heads, each ended by a line feed.
extern const char* vrml_credit_lines;

// Writes the prologue of a JVX document up to and including the opening
// detail line; its texts and the site settings are escaped for XML. The
// caller then writes the definition echo and calls print_jvx_header2.
void print_jvx_header(const char* title, const char* what);
// Closes the detail and description elements.
void print_jvx_header2(const char* keyword);
// Writes the closing line of the document.
void print_jvx_tail();

// Text escaped for XML character data ("&", "<", ">"); with attribute set,
// also '"' for a double-quoted attribute value. Control characters that XML
// cannot hold (below 0x20 except tab, line feed and carriage return) are
// left out. The result is ISO-8859-1, as the documents declare: a UTF-8
// character becomes its byte there, or "&#N;" above 255 (U+FFFE and U+FFFF,
// which XML cannot hold, are left out); every byte that begins no
// well-formed UTF-8 character stays, a Latin-1 character of its own. ASCII
// text without markup is unchanged.
std::string xml_escape(std::string_view text, bool attribute = false);

// Text escaped for a double-quoted VRML string: '"' and the backslash get a
// backslash in front; every other byte is kept.
std::string vrml_escape(std::string_view text);

// ---------------------------------------------------- VRML and OOGL heads

// Writes the head of a VRML reply: version 1 (VRML 1.0) an Info string,
// version 2 (VRML 2.0) a WorldInfo with the title and an info string, each
// after its content type and file header; the string holds the site's
// credit lines and then text. Title and text are escaped for VRML. Other
// versions write nothing.
void print_vrml_head(int version, std::string_view title, std::string_view text);
// Writes the head of an OOGL reply (no content type): the LIST, the comment
// "program VEXO_DEF" holding text (which ends with its own line feed) and
// the comment "stamp_program VEXO_EDIT_TIMESTAMP" of the definition's edit
// time. The algebraic programs tag the time "kora" whatever their name.
void print_oogl_head(std::string_view program, std::string_view text, int edit_time,
                     std::string_view stamp_program = "kora");
// The colour row ("r g b a\n") of a VECT colour code 0..7 of the curve
// programs; NULL for any other code.
const char* vect_colour_row(int code);

// -------------------------------------------------- the definition file

// The temporary definition file that the intake writes and the program's
// definition reader reads back; its name is made at its first use.
std::string& temp_file_name();
extern const char* arg_filename;  // points at temp_file_name() once created
extern int temp_flag;             // 1 once the file is complete

// Creates the definition file and writes text and a line feed. When the file
// cannot be created the request is answered with an error reply and the
// process ends with status 1.
FILE* begin_definition_file(std::string_view text);
// Closes the file and sets temp_flag.
void finish_definition_file(FILE* file);
// Removes the definition file when temp_flag is set.
void remove_definition_file();

// Decimal value of a text as the runtime's atoi reads it (blanks, a sign,
// leading digits; no digits give 0), held to the range of int.
int decimal_value(const char* text);

// Floating value of the decimal number at the start of text, after blanks:
// [+-]digits[.digits][(e|E)[+-]digits], or digits after the point alone.
// Nothing else is a number ("inf", "nan" and hexadecimal forms included):
// then the result is 0 and *end is text. Otherwise *end (when not NULL) is
// the first character after the number. An exponent without digits is not
// part of the number. A value past the range of double is +-HUGE_VAL.
double decimal_number(const char* text, const char** end = nullptr);

// A request value as a number of the equation language, the only form in
// which a value is copied into a definition text: blanks around it and a
// leading '+' are dropped; what remains must be an optional '-' and digits
// with at most one decimal point. Any other text is refused (false): "nan",
// "inf", exponents, an empty value, and everything that could end the
// statement early (";"), open a comment ("/*", "#") or add statements.
bool definition_number(const std::string& value, std::string& number);
// The number definition_number gives for the value of the request item
// name. Any other value is answered with "Bad value for <name> %s" and the
// code, and ends the process with status 1.
std::string definition_number_or_refuse(const std::string& value, const char* name, int code);

// ---------------------------------------------------------- form requests

// One decoded form field.
struct form_entry {
  std::string name;
  std::string val;
};

// Reads one raw field: up to the stop byte (dropped), or including the byte
// that brings *remaining to 0, or to the end of the input. Every byte read
// decrements *remaining.
std::string fmakeword(FILE* in, char stop, long* remaining);
// Every "+" becomes a blank.
void plustospace(std::string& s);
// Every "%" with two characters after it becomes the byte x2c gives for
// them; a "%" with fewer than two characters after it stays as it is.
void unescape_url(std::string& s);
// The byte of two hexadecimal digit characters.
char x2c(const char* two);
// Returns line up to the first stop character (all of it when there is
// none) and leaves in line what follows that character.
std::string makeword(std::string& line, char stop);
// plustospace, unescape_url and the split at the first "=" of one raw field.
form_entry decode_form_field(std::string raw);

// One field name a program takes. The value goes into *slot (a later field
// of the same name replaces it); a null slot marks a name that is accepted
// and ignored.
struct form_field {
  const char* name;
  std::optional<std::string>* slot;
};

// What the form intake does with a name that is not in the table.
enum form_unknown_names {
  FORM_DROP_UNKNOWN = 0,    // drop it silently
  FORM_REFUSE_UNKNOWN = 1,  // "Bad field name %s", code 3, exit status 1
};

// The form intake up to the definition file: request method and length
// checks, the request log line in "kora.log", the field loop into the
// table's slots and the check for the field "DEF". Every request error is
// answered and ends the process.
void read_form_fields(std::span<const form_field> table, int unknown_names);

// The value of a numeric form field (a range end, a step count, a bound) as
// definition_number gives it; none when the field did not arrive. Any other
// value is answered with "Bad value for <name> %s", code 3 (the intake's
// code for a field it refuses), and ends the process with status 1.
std::optional<std::string> form_number(const std::optional<std::string>& value, const char* name);

// Creates the definition file of a form request with the DEF text (as
// begin_definition_file). When the text's last statement is not ended by a
// ';' (blanks and comments aside), a ';' follows it, so that the statements
// the intake appends are not read as part of it.
FILE* begin_form_definition_file(std::string_view def);

// ------------------------------------------------------- section requests

constexpr int MAX_VEXO_OPTIONS = 19;
constexpr int MAX_VEXO_VARIABLES = 19;
constexpr int MAX_VEXO_PARAMETERS = 99;

struct VexoOption {
  std::string name;
  std::optional<std::string> type;
  std::string value;
  int ivalue;     // decimal value of value
  double dvalue;  // decimal_number of value
};

struct VexoVariable {
  std::string name;
  std::optional<std::string> type;
  double min, max, value;  // decimal_number of each; HUGE_VAL when absent
};

struct VexoParameter {
  std::string name;
  double value;
};

// One definition block. The counts of options, variables and parameters are
// the sizes of opt, var and par.
struct VexoDef {
  std::optional<std::string> name, type, opType;
  std::vector<VexoOption> opt;
  std::vector<VexoVariable> var;
  std::vector<VexoParameter> par;
  std::string text;  // every other line of the block, as read
};

// The first three definition blocks of a request; a block that did not come
// is empty.
struct InputSpec {
  std::array<std::unique_ptr<VexoDef>, 3> def;
};

// The value of attribute name in a tag line: the text after the first
// blank + name + '="' up to the next double quote; none when that pattern
// does not occur or no closing quote follows on the line.
std::optional<std::string> getAttribute(std::string_view line, const char* name);

std::unique_ptr<VexoDef> newVexoDef(std::optional<std::string> name,
                                    std::optional<std::string> type,
                                    std::optional<std::string> opType);
// None, after an error reply with code 701, when name or value is missing.
std::optional<VexoOption> newVexoOption(std::optional<std::string> name,
                                        std::optional<std::string> type,
                                        std::optional<std::string> value);
// None, after an error reply with code 701, when name is missing.
std::optional<VexoVariable> newVexoVariable(std::optional<std::string> name,
                                            const std::optional<std::string>& min,
                                            const std::optional<std::string>& max,
                                            std::optional<std::string> type,
                                            const std::optional<std::string>& value);
// None, silently, when name or value is missing.
std::optional<VexoParameter> newVexoParameter(std::optional<std::string> name,
                                              const std::optional<std::string>& value);

// Append an item; none is ignored; past the block's limit the item is
// dropped after an error reply (codes 701, 702, 703).
void addVexoOption(VexoDef* def, std::optional<VexoOption> option);
void addVexoVariable(VexoDef* def, std::optional<VexoVariable> variable);
void addVexoParameter(VexoDef* def, std::optional<VexoParameter> parameter);
void addVexoDataLine(VexoDef* def, std::string_view line);

// The first option of the block whose name is exactly name; NULL if none.
const VexoOption* getVexoOption(const VexoDef* def, const char* name);

// Reads a definition section, line by line, until "<start-jvx-section/>"
// outside a block, the end of the input, or *remaining reaching 0. Every line
// is copied to echo (when not NULL). *remaining is decremented by every byte
// read; a negative count never reaches 0.
std::unique_ptr<InputSpec> readInputSpec(FILE* in, long* remaining, FILE* echo);

// The text of a block cut to what lies after the first "<p>" and before the
// first "</p>" that follows it (each cut only when the tag is there).
std::string cutParagraph(const std::string& text);

// State of the section intake; the objects with a destructor are made at
// their first use, so that loading a program runs no code.
extern FILE* vexo_log;       // "kora.log"; NULL when it could not be created
extern long vexo_remaining;  // length left for the JVX reader; negative: to the end
std::unique_ptr<InputSpec>& vexo_spec();
std::optional<std::string>& auxGeomDef();  // text of the second block

// The section intake up to the definition file: creates the request log,
// reads the section from standard input with the length of CONTENT_LENGTH
// (or -1), writes "Parse OK" to standard error and checks the blocks. Returns
// the first block; a request without one is answered and ends the process.
VexoDef* beginSectionRequest();
// The check of the blocks: a request that gave no section record, or no
// first block, is answered with code 12 and ends the process with status 1.
VexoDef* checkInputSpec(const InputSpec* spec);

// One accepted text of an enumerated option or of the operator type.
struct vexo_enum {
  const char* text;
  int code;
};

// The code of value in the table (exact comparison). A value that is not in
// the table is answered with report_error2(1, message, value, code) and ends
// the process with status 1.
int vexoEnumValue(std::string_view value, std::span<const vexo_enum> table, const char* message,
                  int code);
// The value of the numeric option of the block, as definition_number gives
// it; none when the option is absent. Any other value is answered with
// "Bad value for <option> %s" and the code, and ends the process with
// status 1.
std::optional<std::string> vexoNumberValue(const VexoDef* def, const char* option, int code);
// The operator type of a block: none_code when it is absent or "None", else
// its code in the table; any other text is answered with "Bad type for
// operator %s", code 13, and ends the process with status 1.
int vexoOperatorType(const VexoDef* def, std::span<const vexo_enum> table, int none_code);
// The output version: the decimal value of the option "vrml version", or 3.
int vexoOutputVersion(const VexoDef* def);
// The orientation code of a field's option "orientation": "Unoriented" 0,
// "Oriented" 1, "Major Eigen Vector" 2, "Minor Eigen Vector" 3; any other
// text is answered with "Bad type of orientation %s", code 101, and ends the
// process with status 1.
int vexoOrientation(std::string_view value);
// Sets auxGeomDef() from the second block and finishes the definition file.
void endSectionRequest(FILE* def_file);
// Closes the request log once the rest of the input has been read.
void closeSectionLog();

// ------------------------------------------------------------------ points

// A homogeneous point.
struct HPt3 {
  double x, y, z, w;
};
// A point or vector.
struct Pt3 {
  double x, y, z;
};

void HPt3Copy(const HPt3* src, HPt3* dst);
// out = a p + b q on all four coordinates, each sum formed with a 64-bit
// significand and rounded once.
void HPt3LinSum(double a, const HPt3* p, double b, const HPt3* q, HPt3* out);
// out = a p + b q on three coordinates, formed as HPt3LinSum.
void Pt3Comb(double a, const Pt3* p, double b, const Pt3* q, Pt3* out);
// An eigenvector of the matrix [[a, b], [c, d]] for its eigenvalue l, not
// normalised: of the two forms (-b, a - l) and (d - l, -c) the one of the
// larger sum of absolute components, the second on a tie.
void eigen2_vector(double a, double b, double c, double d, double l, double v[2]);
