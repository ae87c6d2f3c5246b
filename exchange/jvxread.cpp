// The JVX reader: expat builds the element tree line by line from the
// input; then the data is cleaned, the tree validated and the numbers of
// the geometry read. Also the error queries the programs use on the tree.
#include "exchange/GWcommon.h"
#include "exchange/jvxtree.h"
#include "exchange/reply_frame.h"

#include <cerrno>
#include "exchange/platform.h"

#include <expat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int max_depth = 32;

// The open elements: the innermost at Depth - 1, the root in the first
// entry once the document is read. One document is read at a time.
jvx_node* stack[max_depth];
int Depth = 0;

// The line being read; it grows to the longest line.
char* Buff = nullptr;
size_t Buff_size = 0;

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

void XMLCALL end(void*, const XML_Char*) {
  if (Depth > 0) --Depth;
}

void XMLCALL cdh(void*, const XML_Char* text, int len) {
  if (Depth > 0 && len > 0) add_data(stack[Depth - 1], text, static_cast<size_t>(len));
}

bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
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
  bool final = false;
  while (!final && remaining != 0) {
    errno = 0;
    ssize_t len = getline(&Buff, &Buff_size, in);
    if (len <= 0) {
      const bool no_memory = errno == ENOMEM;
      if (!ferror(in) && !no_memory) break;
      failure->code = no_memory ? JVX_READ_NO_MEMORY : 776;
      XML_ParserFree(parser);
      parser = nullptr;
      return nullptr;
    }
    final = feof(in) != 0;
    remaining -= len;
    if (remaining == 0) final = true;
    if (echo != nullptr) fwrite(Buff, 1, static_cast<size_t>(len), echo);
    // The parser takes at most INT_MAX bytes a call.
    for (const char* piece = Buff; len > 0;) {
      int n = static_cast<int>(std::min<ssize_t>(len, 1 << 30));
      len -= n;
      if (XML_Parse(parser, piece, n, final && len == 0) == XML_STATUS_ERROR)
        return refused(failure);
      piece += n;
    }
  }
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
  return parse_jvx_core();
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
  create_node_specific_info(root);
  create_jvx_specific_info(root);
  return root;
}

std::string my_trim(const char* s, size_t len) {
  size_t begin = 0, end = len;
  while (begin < end && is_white(s[begin])) ++begin;
  while (end > begin && is_white(s[end - 1])) --end;
  return std::string(s + begin, end - begin);
}

void clean_xml_tree(jvx_node* node) {
  if (node == nullptr) return;
  if (node->data) {
    // Trimmed in place: the text only gets shorter.
    std::string& data = *node->data;
    size_t begin = 0, end = data.size();
    while (begin < end && is_white(data[begin])) ++begin;
    while (end > begin && is_white(data[end - 1])) --end;
    if (begin == end) {
      node->data.reset();
    } else {
      data.erase(end);
      data.erase(0, begin);
    }
  }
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
  for (jvx_node* child : root->children)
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
