// A table of hostile requests for one program and what the tables of the
// section and form programs share: section requests, the replies as the
// programs build them, and the run of every row through hostile_run.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/hostile.h"
#include "tests/support/mesh_check.h"

// One row: the request and what may come of it.
struct hostile_table_row {
  hostile_case request;
  hostile_expect expect;
};

// A row of a request body with its environment changes (see hostile_case).
inline hostile_table_row hostile_table_request(std::string name, std::string body, hostile_expect expect,
                                   std::map<std::string, std::string> env = {}) {
  hostile_table_row row;
  row.request.name = std::move(name);
  row.request.body = std::move(body);
  row.request.env = std::move(env);
  row.expect = std::move(expect);
  return row;
}

// Runs every row and reports each fault of each row as a test failure.
inline void run_hostile_table(const std::string& program, const std::vector<hostile_table_row>& rows,
                              const std::vector<std::string>& args = {}) {
  for (const hostile_table_row& row : rows) {
    for (const std::string& fault : hostile_run(program, row.request, row.expect, args))
      ADD_FAILURE() << fault;
  }
}

// A definition of about 2n bytes: the top before + a name of n letters +
// after, the name defined as x, and a comment of n characters.
inline std::string hostile_long_name_definition(const std::string& before, const std::string& after,
                                                size_t n) {
  const std::string name(n, 'a');
  return before + name + after + ";\n" + name + " = x;\n# " + std::string(n, 'c') + "\n";
}

// ------------------------------------------------------- section requests

inline std::string hostile_option(const std::string& name, const std::string& value) {
  return "<option name=\"" + name + "\" value=\"" + value + "\"/>\n";
}

// A definition block: its option lines, then its text.
inline std::string hostile_block(const std::string& text, const std::string& options = "",
                                 const std::string& attrs = "") {
  return "<definition name=\"d\"" + attrs + ">\n" + options + text + "\n</definition>\n";
}

// n option lines "o<i>" = "1", far more than a block holds.
inline std::string hostile_many_options(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += hostile_option("o" + std::to_string(i), "1");
  return s;
}

// The blocks, the section end and the document.
inline std::string hostile_section(const std::string& blocks, const std::string& document) {
  return blocks + "<start-jvx-section/>\n" + document;
}

// A JVX document of one geometry with a few points and one triangle.
inline std::string hostile_small_document() {
  return "<jvx-model>\n<title>t</title>\n<geometries>\n<geometry name=\"g\">\n<pointSet "
         "dim=\"3\">\n<points>\n"
         "<p>0 0 0</p>\n<p>1 0 0</p>\n<p>0 1 0</p>\n</points>\n</pointSet>\n<faceSet>\n<faces>\n"
         "<f>0 1 2</f>\n</faces>\n</faceSet>\n</geometry>\n</geometries>\n</jvx-model>\n";
}

// A document whose title expands, entity by entity, to 10^7 characters.
inline std::string hostile_jvx_entities() {
  std::string s = "<?xml version=\"1.0\"?>\n<!DOCTYPE jvx-model [\n<!ENTITY e0 \"aaaaaaaaaa\">\n";
  for (int i = 1; i <= 6; ++i) {
    s += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) s += "&e" + std::to_string(i - 1) + ";";
    s += "\">\n";
  }
  return s + "]>\n<jvx-model>\n<title>&e6;</title>\n<geometries>\n</geometries>\n</jvx-model>\n";
}

// hostile_small_document with its one face made of n vertices (its three
// points over and over).
inline std::string hostile_jvx_long_face(size_t n) {
  std::string doc = hostile_small_document();
  std::string face;
  for (size_t i = 0; i < n; ++i) face += std::to_string(i % 3) + " ";
  const size_t at = doc.find("<f>") + 3;
  return doc.replace(at, doc.find("</f>") - at, face);
}

// Documents whose point sets the data reader refuses: a dimension past any
// point's, a negative one, counts that do not match, an empty face, fewer
// normals than points. request makes the program's request around a
// document.
inline std::vector<hostile_table_row> refused_point_set_rows(
    const std::function<std::string(const std::string&)>& request, const hostile_expect& expect) {
  const std::string doc = hostile_small_document();
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string d = doc;
    return d.replace(d.find(from), from.size(), to);
  };
  return {
      hostile_table_request("point dimension 10^9", request(replaced("dim=\"3\"", "dim=\"1000000000\"")),
                      expect),
      hostile_table_request("negative point dimension", request(replaced("dim=\"3\"", "dim=\"-3\"")),
                      expect),
      hostile_table_request("point count past the points",
                      request(replaced("<points>", "<points num=\"2147483647\">")), expect),
      hostile_table_request("negative point count", request(replaced("<points>", "<points num=\"-1\">")),
                      expect),
      hostile_table_request("empty face", request(replaced("<f>0 1 2</f>", "<f></f>")), expect),
      hostile_table_request(
          "fewer normals than points",
          request(replaced("</points>", "</points>\n<normals>\n<n>1 0 0</n>\n</normals>")), expect),
  };
}

// ---------------------------------------------------------------- replies

inline const std::string& hostile_header() {
  static const std::string h = "Content-type: text/plain\n\n";
  return h;
}

// A reply that starts with the header and the success line and carries a
// well-formed JVX document.
inline std::function<bool(const cgi_result&)> reply_jvx_document() {
  return [](const cgi_result& r) {
    return r.out.starts_with(hostile_header() + "OK Surface sucessfully calculated\n") &&
           parse_jvx_reply(r.out).well_formed;
  };
}

// The refusal of a document with validation or data errors: the error line
// of code 2 (after the data reader's own error lines, when it wrote any).
inline std::function<bool(const cgi_result&)> reply_document_refused() {
  return [](const cgi_result& r) {
    return r.out.starts_with(hostile_header() + "ERROR ") &&
           r.out.find(hostile_header() + "ERROR Parse error in JVX: ") != std::string::npos;
  };
}

// Nothing on standard output.
inline std::function<bool(const cgi_result&)> reply_empty() { return reply_is(""); }

// What a row allows: one or more replies and the exit statuses.
inline hostile_expect hostile_allow(std::vector<std::function<bool(const cgi_result&)>> replies,
                                    std::vector<int> statuses) {
  hostile_expect e;
  e.replies = std::move(replies);
  e.statuses = std::move(statuses);
  return e;
}

// A request the program refuses with the reason as its reply, exit status 0.
inline hostile_expect hostile_refused(const std::string& reason) {
  return hostile_allow({reply_error(reason)}, {0});
}

// A sum of 10^10 terms in the variable v: far more work than any ceiling.
inline std::string hostile_nested_sum(const std::string& v) {
  return "Sum(Sum(i*j*" + v + ", j, 1, 100000, 1), i, 1, 100000, 1)";
}

// ------------------------------------------- rows every section program shares

// The rows that the intake and the JVX reader answer alike for every section
// program, built around one request the program serves (body) and what
// serving it gives (served): binary bytes, an empty body, a GET request,
// every kind of wrong CONTENT_LENGTH, bodies cut inside the document and a
// document nested too deep.
inline std::vector<hostile_table_row> section_transport_rows(const std::string& body,
                                                       const hostile_expect& served) {
  const hostile_expect no_definition =
      hostile_allow({reply_error("A definition must be specified")}, {1});
  const hostile_expect bad_document = hostile_allow({reply_error("Error with jvx format")}, {255});
  const size_t section_end = body.find("<start-jvx-section/>\n") + 21;
  size_t middle = section_end + (body.size() - section_end) / 2;
  if (body[middle - 1] == '\n') ++middle;                      // inside a line
  const size_t inside_document = body.find('\n', middle) + 1;  // after a whole line
  const std::string cut = body.substr(0, middle);
  const std::string blocks = body.substr(0, section_end);
  std::vector<hostile_table_row> rows = {
      hostile_table_request("binary body", hostile_binary(1 << 16), no_definition),
      hostile_table_request("empty body", "", no_definition),
      hostile_table_request(
          "GET request", "", no_definition,
          {{"REQUEST_METHOD", "GET"}, {"CONTENT_LENGTH", "-"}, {"QUERY_STRING", "a=1"}}),
      hostile_table_request("length larger than the body", body, served,
                      {{"CONTENT_LENGTH", std::to_string(body.size() + 4096)}}),
      hostile_table_request("length past the range of int", body, served,
                      {{"CONTENT_LENGTH", "99999999999999999999"}}),
      hostile_table_request("negative length", body, served, {{"CONTENT_LENGTH", "-5"}}),
      hostile_table_request("no length", body, served, {{"CONTENT_LENGTH", "-"}}),
      hostile_table_request("length not a number", body, no_definition, {{"CONTENT_LENGTH", "abc"}}),
      hostile_table_request("length ending inside the document", body, bad_document,
                      {{"CONTENT_LENGTH", std::to_string(inside_document)}}),
      // The document is read by lines: a count that runs out inside a line
      // never reaches 0 and the reader goes on to the end of the input.
      hostile_table_request("length ending inside a line of the document", body, served,
                      {{"CONTENT_LENGTH", std::to_string(middle)}}),
      hostile_table_request("body cut inside the document, full length", cut, bad_document,
                      {{"CONTENT_LENGTH", std::to_string(body.size())}}),
      hostile_table_request("body cut inside the document", cut, bad_document),
      hostile_table_request("nothing after the section", blocks, bad_document),
      hostile_table_request("document nested 10^4 deep", blocks + hostile_jvx_nesting(10000),
                      bad_document),
      hostile_table_request("document of nested entities", blocks + hostile_jvx_entities(), bad_document),
      hostile_table_request("face of 10^5 vertices", blocks + hostile_jvx_long_face(100000), served),
  };
  // An operator type that is none of the program's, with conversions in it.
  std::string bad_operator = body;
  const size_t tag = bad_operator.find("<definition") + 11;
  bad_operator.insert(tag, " opType=\"%n%s%x\"");
  rows.push_back(
      hostile_table_request("unknown operator type", bad_operator,
                      hostile_allow({reply_error("Bad type for operator %n%s%x")}, {1})));
  return rows;
}

// Rows of a document whose last face has a bad vertex index (negative, just
// past the end, the largest int, past the range of int); request makes the
// program's request around a document.
inline std::vector<hostile_table_row> bad_vertex_index_rows(
    const std::function<std::string(const std::string&)>& request, const hostile_expect& expect) {
  std::vector<hostile_table_row> rows;
  for (long index : {-1L, 9L, 2147483647L, 1L << 40})
    rows.push_back(hostile_table_request("vertex index " + std::to_string(index),
                                   request(hostile_jvx_points(9, true, index)), expect));
  return rows;
}

// Rows of numeric options whose values are no numbers of the equation
// language ("nan", "inf", "1e400", values that would end the statement, open
// a comment or set another option, an empty value), each refused with
// "Bad value for <option> <value>" (code 101, exit status 1); request makes
// the program's request around one option line.
inline std::vector<hostile_table_row> refused_number_rows(
    const std::vector<std::string>& options,
    const std::function<std::string(const std::string&)>& request) {
  std::vector<hostile_table_row> rows;
  for (const std::string& option : options)
    for (const char* value : {"nan", "inf", "1e400", "5; /*", "1; _mode = 3", "2 # 1", ""})
      rows.push_back(hostile_table_request(
          option + " \"" + value + "\"", request(hostile_option(option, value)),
          hostile_allow({reply_error("Bad value for " + option + " " + value)}, {1})));
  return rows;
}

// The rows of refused point sets and bad vertex indices for a program that
// checks its document and refuses one with errors (code 2, exit status 1).
inline std::vector<hostile_table_row> checked_document_rows(
    const std::function<std::string(const std::string&)>& request) {
  std::vector<hostile_table_row> rows =
      refused_point_set_rows(request, hostile_allow({reply_document_refused()}, {1}));
  const hostile_expect bad_index = hostile_allow(
      {reply_starts(hostile_header() + "ERROR Parse error in JVX: Bad vertex index ")}, {1});
  for (hostile_table_row& row : bad_vertex_index_rows(request, bad_index)) rows.push_back(std::move(row));
  return rows;
}
