// The JVX reader: expat builds the element tree line by line from the
// input; then the data is cleaned, the tree validated and the numbers of
// the geometry read. Also the error queries the programs use on the tree.
#include "exchange/GWcommon.h"
#include "exchange/jvxtree.h"
#include "exchange/reply_frame.h"

#include "exchange/platform.h"

#include <expat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int max_depth = 32;

// The input is read in blocks of this size.
constexpr size_t input_block = 1 << 16;

// The open elements: the innermost at Depth - 1, the root in the first
// entry once the document is read. One document is read at a time.
jvx_node* stack[max_depth];
int Depth = 0;

// The input read so far and not yet passed on: whole blocks are read, and
// the document goes to the parser line by line from here. It grows to hold
// the longest line.
std::vector<char>& input_buffer() {
  static std::vector<char>* buffer = new std::vector<char>;
  return *buffer;
}

XML_Parser parser = nullptr;

void XMLCALL start(void*, const XML_Char* name, const XML_Char** atts) {
  if (Depth >= max_depth) {
    // Deeper than the element stack: the document is refused like one
    // that is not well-formed.
    XML_StopParser(parser, XML_FALSE);
    return;
  }
  jvx_node* node = create_node(name, atts);
  if (Depth > 0) add_child(stack[Depth - 1], node);
  stack[Depth++] = node;
}

void clean_data(jvx_node* node);
jvx_node* checked_document(jvx_node* root);

// An element's data is complete when it ends: it is cleaned then, while the
// record is at hand.
void XMLCALL end(void*, const XML_Char*) {
  if (Depth > 0) clean_data(stack[--Depth]);
}

bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// White space before an element's first other character goes when the
// data is cleaned: it is not kept at all, which spares a text for every
// element that holds only child elements and the line breaks between them.
void XMLCALL cdh(void*, const XML_Char* text, int len) {
  if (Depth == 0 || len <= 0) return;
  jvx_node* node = stack[Depth - 1];
  if (!node->data) {
    while (len > 0 && is_white(*text)) ++text, --len;
    if (len == 0) return;
  }
  add_data(node, text, static_cast<size_t>(len));
}

// The failure of the last parser call, and the parser is done with.
jvx_node* refused(jvx_read_failure* failure) {
  failure->code = XML_GetErrorCode(parser) == XML_ERROR_NO_MEMORY ? JVX_READ_NO_MEMORY : 777;
  failure->line = static_cast<long>(XML_GetCurrentLineNumber(parser));
  failure->parser_error = XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  parser = nullptr;
  return nullptr;
}

}  // namespace

jvx_node* read_jvx_document(FILE* in, long remaining, FILE* echo, jvx_read_failure* failure) {
  *failure = jvx_read_failure();
  if (parser != nullptr) XML_ParserFree(parser);
  parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) {
    failure->code = JVX_READ_NO_MEMORY;
    return nullptr;
  }
  XML_SetElementHandler(parser, start, end);
  XML_SetCharacterDataHandler(parser, cdh);
  Depth = 0;
  stack[0] = nullptr;

  // A count already at 0 leaves nothing to read: the document is empty.
  //
  // Lines are taken from blocks of the input, read up to the count where
  // there is one; the lines passed to the parser are copied to echo a block
  // at a time, and on a parse error up to the line that failed, so that
  // echo ends as if each line had been copied before it was parsed.
  std::vector<char>& Buff = input_buffer();
  if (Buff.size() < input_block) Buff.resize(input_block);
  size_t begin = 0, end = 0;  // the bytes read and not yet passed on
  size_t echoed = 0;          // the passed bytes from here on are not yet in echo
  long unread = remaining;    // bytes of the count not yet read; negative: no count
  bool at_end = false;        // the input is exhausted
  auto copy_to_echo = [&](size_t upto) {
    if (echo != nullptr && upto > echoed) fwrite(Buff.data() + echoed, 1, upto - echoed, echo);
    echoed = upto;
  };
  bool final = false;
  while (!final && remaining != 0) {
    const char* line = Buff.data() + begin;
    const char* feed = static_cast<const char*>(memchr(line, '\n', end - begin));
    if (feed == nullptr && !at_end) {
      // More input: what is left of the block moves to the front, the
      // buffer doubles when a line fills it. Past the count a line is read
      // to its end.
      copy_to_echo(begin);
      std::memmove(Buff.data(), line, end - begin);
      end -= begin;
      begin = echoed = 0;
      if (end == Buff.size()) Buff.resize(2 * Buff.size());
      size_t want = Buff.size() - end;
      if (unread > 0) want = std::min(want, static_cast<size_t>(unread));
      const size_t got = fread(Buff.data() + end, 1, want, in);
      if (got < want && ferror(in)) {
        failure->code = 776;
        XML_ParserFree(parser);
        parser = nullptr;
        return nullptr;
      }
      if (got < want) at_end = true;
      end += got;
      if (unread > 0) unread -= static_cast<long>(got);
      continue;
    }
    if (begin == end) break;  // no line is left
    ssize_t len = feed != nullptr ? feed + 1 - line : static_cast<ssize_t>(end - begin);
    begin += static_cast<size_t>(len);
    // A line without its line feed ends the input.
    final = feed == nullptr;
    remaining -= len;
    if (remaining == 0) final = true;
    // The parser takes at most INT_MAX bytes a call.
    for (const char* piece = line; len > 0;) {
      int n = static_cast<int>(std::min<ssize_t>(len, 1 << 30));
      len -= n;
      if (XML_Parse(parser, piece, n, final && len == 0) == XML_STATUS_ERROR) {
        copy_to_echo(begin);
        // The input is left just past the line that failed, as a reader of
        // single lines leaves it, where it can go back (a file; a pipe
        // cannot, and nothing reads it after a refused document).
        if (end > begin) fseek(in, -static_cast<long>(end - begin), SEEK_CUR);
        return refused(failure);
      }
      piece += n;
    }
  }
  copy_to_echo(begin);
  // The end of the input is the end of the document, also when no line
  // said so: a document cut short is refused.
  if (!final && XML_Parse(parser, "", 0, 1) == XML_STATUS_ERROR) return refused(failure);
  XML_ParserFree(parser);
  parser = nullptr;
  if (stack[0] == nullptr) {
    failure->code = 777;
    failure->parser_error = "no element found";
    return nullptr;
  }
  // Every element was cleaned as it ended.
  return checked_document(stack[0]);
}

jvx_node* fparse_jvx(FILE* in, long remaining, FILE* echo) {
  jvx_read_failure failure;
  jvx_node* root = read_jvx_document(in, remaining, echo, &failure);
  switch (failure.code) {
    case 0: return root;
    case 776: report_error(REPORT_ERROR, "Error reading input", 776); break;
    case 777:
      fprintf(stderr, "Parse error at line %d:\n%s\n", static_cast<int>(failure.line),
              failure.parser_error.c_str());
      report_error(REPORT_ERROR, "Error with jvx format", 777);
      break;
    default:
      fputs("Couldn't allocate memory for parser\n", stderr);
      answer_ceiling(CEILING_MEMORY);
  }
  exit_request(-1);
}

jvx_node* parse_jvx_core() {
  jvx_node* root = stack[0];
  clean_xml_tree(root);
  return checked_document(root);
}

std::string my_trim(const char* s, size_t len) {
  size_t begin = 0, end = len;
  while (begin < end && is_white(s[begin])) ++begin;
  while (end > begin && is_white(s[end - 1])) --end;
  return std::string(s + begin, end - begin);
}

namespace {

void clean_data(jvx_node* node) {
  if (node->data) {
    // Trimmed in place: the text only gets shorter.
    const std::string_view data = *node->data;
    size_t begin = 0, end = data.size();
    while (begin < end && is_white(data[begin])) ++begin;
    while (end > begin && is_white(data[end - 1])) --end;
    if (begin == end)
      node->data.reset();
    else if (begin > 0 || end < data.size())
      node->data.keep(begin, end - begin);
  }
}

// Validation and geometry data of a read document.
jvx_node* checked_document(jvx_node* root) {
  create_node_specific_info(root);
  create_jvx_specific_info(root);
  return root;
}

}  // namespace

void clean_xml_tree(jvx_node* node) {
  if (node == nullptr) return;
  clean_data(node);
  for (jvx_node* child : node->children) clean_xml_tree(child);
}

void print_xml_errors(FILE* out, jvx_node* root) {
  if (root == nullptr) return;
  if (root->msg)
    fprintf(out, "%s: %s %d\n", root->name.c_str(), root->msg->c_str(), root->err);
  else if (root->err != 0)
    fprintf(out, "%s: %d\n", root->name.c_str(), root->err);
  for (jvx_node* child : root->children) print_xml_errors(out, child);
}

int test_xml_errors(jvx_node* root) {
  if (root == nullptr) return 0;
  int result = root->err;
  if (root->msg) {
    fprintf(stderr, "%s: %s %d\n", root->name.c_str(), root->msg->c_str(), root->err);
    result = 1;
  } else if (root->err != 0) {
    fprintf(stderr, "%s: %d\n", root->name.c_str(), root->err);
  }
  // The items of a list, most of a document, are passed over in the loop
  // when they are clean.
  for (jvx_node* child : root->children)
    if (!child->children.empty() || child->msg || child->err != 0)
      if (int r = test_xml_errors(child); r != 0) result = r;
  if (result != 0) fprintf(stderr, "%s %d\n", root->name.c_str(), result);
  return result;
}

const char* get_first_xml_error(jvx_node* root) {
  if (root == nullptr) return nullptr;
  if (root->msg) return root->msg->c_str();
  for (jvx_node* child : root->children)
    if (const char* msg = get_first_xml_error(child)) return msg;
  return nullptr;
}
