// JVX documents held as trees of element records: the record and its tree
// operations, the validator with its per-kind member tables, the numbers of
// point, face and line sets, the reader with its error queries, and the
// builders and printer that turn a read tree into a reply.
#pragma once

#include "exchange/GWcommon.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct jvx_node;
struct pointSet_specific_info;
struct faceSet_specific_info;
struct lineSet_specific_info;

// --------------------------------------------------------- element records

// The parsed numbers of a point, face or line set; at most the one that
// belongs to the element's kind is set.
struct jvx_geom {
  std::unique_ptr<pointSet_specific_info> pointSet;
  std::unique_ptr<faceSet_specific_info> faceSet;
  std::unique_ptr<lineSet_specific_info> lineSet;
};

// The table of one element: per member kind of the element's kind a list of
// member elements (a single member holds at most one), and per attribute of
// the kind its text (the document's value, else the default, else none).
// Reach it through the functions below.
struct node_specific_info {
  int kind = 0;
  std::vector<std::vector<jvx_node*>> members;  // in the order of the kind's members
  // In the order of the kind's attributes; empty while none has a text.
  std::vector<std::optional<std::string>> texts;
};

// An element name. A document has few distinct names and millions of
// elements, so every name is held once for the process and an element
// refers to it. Reads like a std::string.
class jvx_name {
 public:
  jvx_name();
  jvx_name& operator=(std::string_view name);
  const std::string& str() const { return *name_; }
  const char* c_str() const { return name_->c_str(); }
  size_t size() const { return name_->size(); }
  bool empty() const { return name_->empty(); }
  operator std::string_view() const { return *name_; }
  friend bool operator==(const jvx_name& a, const jvx_name& b) { return a.name_ == b.name_; }
  friend bool operator==(const jvx_name& a, std::string_view b) { return *a.name_ == b; }
  friend std::string operator+(const std::string& a, const jvx_name& b) { return a + *b.name_; }
  friend std::string operator+(const jvx_name& a, const std::string& b) { return *a.name_ + b; }

 private:
  const std::string* name_;
};
std::ostream& operator<<(std::ostream& out, const jvx_name& name);

// The characters of a present text, NUL-terminated.
class jvx_chars {
 public:
  const char* c_str() const { return reinterpret_cast<const char*>(this + 1); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  operator std::string_view() const { return {c_str(), size_}; }

 private:
  friend class jvx_text;
  uint32_t size_ = 0;
  uint32_t room_ = 0;  // characters that fit, the terminating NUL not counted
  bool kept_ = false;  // held by the record store, not freed on its own
};

// A text that may be absent (character data, an error message), behind a
// single pointer: most elements have none, and one that has a text holds it
// in one block. Reads like a std::optional<std::string>: tested, then * or
// -> give the characters. A text holds fewer than 2^31 characters; a longer
// one fails like an allocation.
class jvx_text {
 public:
  jvx_text() = default;
  jvx_text(const jvx_text& other);
  jvx_text(jvx_text&& other) noexcept : chars_(other.chars_) { other.chars_ = nullptr; }
  jvx_text& operator=(const jvx_text& other);
  jvx_text& operator=(jvx_text&& other) noexcept;
  ~jvx_text() { reset(); }
  // Present, holding text.
  jvx_text& operator=(std::string_view text);
  void emplace(const char* text, size_t len);
  // Appends len characters (present afterwards).
  void append(const char* text, size_t len) { grow_by(text, len, false); }
  // The same for the text of a record: new room may come from the record
  // store, without an allocation of its own, and then lasts until the
  // records are released (release_jvx_nodes).
  void append_to_record(const char* text, size_t len) { grow_by(text, len, true); }
  // Keeps the len characters from pos.
  void keep(size_t pos, size_t len);
  void reset();
  bool has_value() const { return chars_ != nullptr; }
  explicit operator bool() const { return chars_ != nullptr; }
  const jvx_chars& operator*() const { return *chars_; }
  const jvx_chars* operator->() const { return chars_; }
  friend bool operator==(const jvx_text& a, std::string_view b) {
    return a && std::string_view(*a) == b;
  }
  friend bool operator==(const jvx_text& a, const jvx_text& b) {
    return a && b ? std::string_view(*a) == std::string_view(*b) : !a && !b;
  }

 private:
  char* text() { return reinterpret_cast<char*>(chars_ + 1); }
  void grow_by(const char* text, size_t len, bool record);
  jvx_chars* chars_ = nullptr;
};
std::ostream& operator<<(std::ostream& out, const jvx_text& text);

// A list of a record (its attributes, its children), behind a single
// pointer: the items of a point or face list, most of a document's
// elements, have neither. Reads like the std::vector it holds.
template <class T>
class jvx_list {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  jvx_list() = default;
  jvx_list(const jvx_list& other)
      : items_(other.items_ ? std::make_unique<std::vector<T>>(*other.items_) : nullptr) {}
  jvx_list(jvx_list&&) noexcept = default;
  jvx_list& operator=(const jvx_list& other) {
    if (this != &other)
      items_ = other.items_ ? std::make_unique<std::vector<T>>(*other.items_) : nullptr;
    return *this;
  }
  jvx_list& operator=(jvx_list&&) noexcept = default;

  size_t size() const { return items_ ? items_->size() : 0; }
  bool empty() const { return size() == 0; }
  T& operator[](size_t i) { return (*items_)[i]; }
  const T& operator[](size_t i) const { return (*items_)[i]; }
  T& back() { return items_->back(); }
  const T& back() const { return items_->back(); }
  T* begin() { return items_ ? items_->data() : nullptr; }
  T* end() { return begin() + size(); }
  const T* begin() const { return items_ ? items_->data() : nullptr; }
  const T* end() const { return begin() + size(); }
  std::reverse_iterator<T*> rbegin() { return std::reverse_iterator<T*>(end()); }
  std::reverse_iterator<T*> rend() { return std::reverse_iterator<T*>(begin()); }
  std::reverse_iterator<const T*> rbegin() const { return std::reverse_iterator<const T*>(end()); }
  std::reverse_iterator<const T*> rend() const { return std::reverse_iterator<const T*>(begin()); }

  void push_back(const T& item) { items().push_back(item); }
  void push_back(T&& item) { items().push_back(std::move(item)); }
  template <class... A>
  T& emplace_back(A&&... args) {
    return items().emplace_back(std::forward<A>(args)...);
  }
  // Inserts the items at position at (an iterator of this list).
  void insert(const T* at, std::initializer_list<T> more) {
    const size_t i = static_cast<size_t>(at - begin());
    items().insert(items().begin() + static_cast<std::ptrdiff_t>(i), more);
  }
  void clear() { items_.reset(); }
  // Removes the items for which pred holds, keeping the order of the rest.
  template <class P>
  void erase_if(P pred) {
    if (items_) std::erase_if(*items_, pred);
  }

  friend bool operator==(const jvx_list& a, const jvx_list& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const jvx_list& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::vector<T>& items() {
    if (!items_) items_ = std::make_unique<std::vector<T>>();
    return *items_;
  }
  std::unique_ptr<std::vector<T>> items_;
};

// One element of a document. Records live until the process ends (see
// release_jvx_nodes); a record removed from a tree stays valid.
struct jvx_node {
  int type = 0;  // jvx_element_type; 0 unknown or not validated
  int err = 0;   // error code, 0 for none
  jvx_text msg;  // error message
  jvx_name name;
  jvx_list<std::string> attrs;   // names and values alternating, in document order
  jvx_text data;                 // character data; after cleaning trimmed, none if empty
  jvx_list<jvx_node*> children;  // in document order
  // Members and attribute texts (validator); none while it would be empty.
  std::unique_ptr<node_specific_info> table;
  jvx_geom geom;  // parsed numbers (geometry-data pass)
};

// New record with copies of the name and of the attribute pairs of an expat
// attribute list (name, value, ..., NULL); atts may be NULL.
jvx_node* create_node(const char* name, const char** atts);
// Appends child to the children of parent; returns child.
jvx_node* add_child(jvx_node* parent, jvx_node* child);
// Appends len bytes of character data to the node's data.
void add_data(jvx_node* node, const char* chunk, size_t len);
// The first node in preorder, node itself first, whose name is name; NULL
// when there is none.
jvx_node* find_child_in_jvx_tree(jvx_node* node, const char* name);
// Removes every element called name below node (node itself stays). The
// removed records are not freed, and tables that refer to them keep doing so.
void delete_child_from_jvx_tree(jvx_node* node, const char* name);
// Removes every element below node whose name is one of names, with what it
// holds, in one walk that does not enter the elements it removes: the tree
// that delete_child_from_jvx_tree leaves, name by name. The removed
// elements themselves keep all they hold.
void delete_children_from_jvx_tree(jvx_node* node, std::initializer_list<const char*> names);
// Trees live until the process ends: this does nothing.
void free_jvx_tree();
// Frees every record made so far, for test drivers that read many documents
// in one process. No record made before may be used afterwards.
void release_jvx_nodes();

// ------------------------------------------------------------------ kinds

// jvx_element_type: the element kinds the validator knows.
enum jvx_element_type {
  JVX_UNKNOWN = 0,
  JVX_JVX_MODEL = 1,
  JVX_META,
  JVX_VERSION,
  JVX_TITLE,
  JVX_AUTHORS,
  JVX_AUTHOR,
  JVX_FIRSTNAME,
  JVX_LASTNAME,
  JVX_AFFILIATION,
  JVX_ORGANIZATION,  // 10
  JVX_ADDRESS,
  JVX_LINE,
  JVX_EMAIL,
  JVX_URL,
  JVX_DESCRIPTION,
  JVX_ABSTRACT,
  JVX_DETAIL,
  JVX_MSC2000,
  JVX_PRIMARY,
  JVX_SECONDARY,  // 20
  JVX_KEYWORDS,
  JVX_KEYWORD,
  JVX_SOFTWARE,
  JVX_GEOMETRIES,
  JVX_GEOMETRY,
  JVX_POINTSET,
  JVX_LINESET,
  JVX_FACESET,
  JVX_VECTORFIELD,
  JVX_POINTS,  // 30
  JVX_P,
  JVX_COLORS,
  JVX_C,
  JVX_COLORSBACK,
  JVX_NORMALS,
  JVX_N,
  JVX_LINES,
  JVX_L,
  JVX_FACES,
  JVX_F,  // 40
  JVX_EDGES,
  JVX_E,
  JVX_NEIGHBOURS,
  JVX_NB,
  JVX_VECTORS,
  JVX_V,
  JVX_TEXTURES,
  JVX_T,
  JVX_BOUNDARIES,
  JVX_COLOR,  // 50
  JVX_COLORBACK,
  JVX_COLORTAG,
  JVX_PRIMITIVE,
  JVX_CUBE,
  JVX_LOWERLEFT,
  JVX_UPPERRIGHT,
  JVX_SPHERE,
  JVX_MIDPOINT,
  JVX_CYLINDER,
  JVX_BOTTOM,  // 60
  JVX_TOP,
  JVX_CONE,
  JVX_RADIUS,
  JVX_THICKNESS,
  JVX_LENGTH,
  JVX_BNDBOX,
  JVX_CENTER,
  JVX_LABELATT,
  JVX_XOFFSET,
  JVX_YOFFSET,  // 70
  JVX_MATERIAL,
  JVX_AMBIENTINTENSITY,
  JVX_DIFFUSE,
  JVX_EMISSIVE,
  JVX_SHININESS,
  JVX_SPECULAR,
  JVX_TRANSPARENCY,
  JVX_IMAGE,  // 78
};

// The kind of an element name (exact comparison); JVX_UNKNOWN for any other.
int jvx_kind_of(const char* name);

// ------------------------------------------------------- member tables

// Validates node and its subtree: sets kinds, builds the tables and records
// what does not follow the JVX grammar on the elements. Returns 0.
int create_node_specific_info(jvx_node* node);

// A new empty table of the given kind on node (replacing any it had): no
// members, no attribute texts. For elements that a program builds.
node_specific_info* create_empty_node_table(jvx_node* node, int kind);

// The single member of that kind (the first one filed); NULL when there is
// none, the node has no table or its kind has no such member.
jvx_node* table_member(const jvx_node* node, int kind);
// Every member of that kind in document order (empty as above).
std::span<jvx_node* const> table_members(const jvx_node* node, int kind);
// Makes member the member of that kind (NULL clears it; a repeated member's
// list then holds member alone). Ignored when the kind has no such member.
void set_table_member(jvx_node* node, int kind, jvx_node* member);
// The text of the attribute name in the table: the document's value or the
// default; NULL when it has neither or the kind has no such attribute.
const char* table_text(const jvx_node* node, const char* name);
// Sets (or with NULL clears) the text of an attribute the kind has.
void set_table_text(jvx_node* node, const char* name, const char* text);

// ------------------------------------------------------ geometry numbers

// Counts that are not present are 0 and their arrays empty. Every array is
// sized by its count times its components, filled with zeros first.
struct pointSet_specific_info {
  int npoints = 0;
  int ncolors = 0;
  int nnormals = 0;
  int ntextures = 0;
  int dim = 0;                   // coordinates per point, 2 to 10
  int ccomp = 0;                 // integers per colour: 3 rgb, 4 rgba, 1 grey
  int ndim = 0;                  // 3 when normals are present
  int tdim = 0;                  // 2 when textures are present
  std::vector<double> points;    // npoints x dim
  std::vector<int> colors;       // ncolors x ccomp
  std::vector<double> normals;   // nnormals x 3
  std::vector<double> textures;  // ntextures x 2
};

struct face_indices {
  int n = 0;
  std::vector<int> idx;  // the n vertex indices of one face
};

struct faceSet_specific_info {
  int nfaces = 0;
  std::vector<face_indices> faces;  // one per f element, in order
};

struct lineSet_specific_info {
  int nlines = 0;
  std::vector<int> pairs;  // two vertex indices per line
};

// The geometry-data pass over the subtree, children before their parent:
// geometry and bounding-box rules, the numbers of every point, face and
// line set, and the vertex indices of face and line sets checked against
// the point count of their geometry.
void create_jvx_specific_info(jvx_node* node);
void create_pointSet_specific_info(jvx_node* pointSet);
void create_faceSet_specific_info(jvx_node* faceSet);
void create_lineSet_specific_info(jvx_node* lineSet);

// Reads n decimal numbers separated by blanks, tabs, line feeds and carriage
// returns into out, storing the first min(n, count) of them. 1 when s holds
// exactly n numbers. A text with another count of tokens is answered with
// the error reply "Expecting %d coordinates but found %d in string (%s)"
// (code 301), unless it holds none; a token that is not a decimal number
// fails without reply.
int parse_n_double_coords(const char* s, int n, double* out);
// The same for integers, each token read by its decimal value; with n = 2 a
// single token gives both values, its decimal number truncated toward zero.
int parse_n_int_coords(const char* s, int n, int* out);
// Every token of s as an integer, in order; none when s holds no token.
std::optional<face_indices> parse_f(const char* s);

// ------------------------------------------------------------- reading

// Why a document could not be read (code 0: it was read).
// The failure code of a document that could not be read for want of memory.
constexpr int JVX_READ_NO_MEMORY = -1;

struct jvx_read_failure {
  int code = 0;              // 776 read error, 777 not a well-formed document, JVX_READ_NO_MEMORY
  long line = 0;             // parser's line, counted from the document's start
  std::string parser_error;  // the parser's text
};

// Documents are at most 32 elements deep; a deeper one is not well-formed
// here.
//
// Reads a document from in: line by line, every line copied to echo (when
// not NULL), remaining decreased by its length; the line that brings it to
// exactly 0, or the last one, ends the document. Then cleans, validates
// and parses the numbers. Returns the root, or NULL with *failure filled.
// Nothing is written to the reply.
jvx_node* read_jvx_document(FILE* in, long remaining, FILE* echo, jvx_read_failure* failure);
// read_jvx_document for the programs: a document that cannot be read is
// answered ("Error reading input", code 776; "Error with jvx format", code
// 777, after the parser's message on standard error) and ends the process
// with status -1; one that memory did not suffice for gets the memory reply.
jvx_node* fparse_jvx(FILE* in, long remaining, FILE* echo);
// The steps after parsing, on the root in stack[0]: cleaning, validation,
// geometry data. Returns the root.
jvx_node* parse_jvx_core();

// The text of s[0..len) without leading and trailing white space.
std::string my_trim(const char* s, size_t len);
// Trims the data of every node of the subtree; data that is then empty
// becomes none.
void clean_xml_tree(jvx_node* node);

// The errors of the tree in preorder: "name: message code" for a node with
// a message, "name: code" for a node with only a code.
void print_xml_errors(FILE* out, jvx_node* root);
// Non-zero when the tree has errors (a code, or 1 for a message; the last
// child subtree with a non-zero result wins); writes them to standard error.
int test_xml_errors(jvx_node* root);
// The first message in preorder; NULL when no node has one.
const char* get_first_xml_error(jvx_node* root);

// ------------------------------------------------------------- building

// Elements built here are complete records: kind, table and numbers, with an
// empty child list (a built point or line set holds its items as numbers
// only). Misuse of the linking operations is a programming error: a
// "WARNING" line, then exit status 1.

// Replaces the value of the attribute name (exact comparison), or appends
// the pair after the existing attributes.
void set_jvx_attribute(jvx_node* node, const char* name, const char* value);
// A new lineSet holding nlines lines, two vertex indices each in pairs
// (taken over; missing indices are 0, extra ones dropped). No attributes.
jvx_node* create_lineSet_from_data(int nlines, std::vector<int> pairs);
// Makes color the color member of the lineSet's lines member, making that
// member first when it has none.
void add_sub_child_to_lineSet(jvx_node* lineSet, jvx_node* color);
// A new color element of type "rgb" holding the colour of the request
// options' code n (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
// 6 cyan, 7 white), grey "128 128 128" for any other n.
jvx_node* create_jvx_color_from_color_number(int n);
// A new pointSet with the attribute dim holding npoints points of dim
// coordinates each from coords (taken over; missing coordinates are 0,
// extra ones dropped).
jvx_node* create_pointSet_from_data(int dim, int npoints, std::vector<double> coords);
// Appends child to the children of parent; returns child.
jvx_node* add_jvx_child(jvx_node* parent, jvx_node* child);
// Appends a pointSet or lineSet to a geometry and makes it the geometry's
// member of that kind.
void add_child_to_geometry(jvx_node* geometry, jvx_node* child);

// The points of the pointSet of the first geometry in preorder, as
// homogeneous points: x, y, z from the first three coordinates (z 0 for
// points of dimension 2), w from the fourth when dim is 4, else 1. Sets
// *npoints and *dim. Without such points the request is answered with "Could
// not find a pointset" (code 601) and the process ends with status 1.
std::vector<HPt3> get_jvx_points(jvx_node* root, int* npoints, int* dim);

// ------------------------------------------------------------- printing

// The text is written back in ISO-8859-1, the encoding of the system's
// documents: attribute values and character data are escaped for XML and
// characters past that set are written as character references. Point,
// face and line sets are written from their numbers (a faceSet with its
// faces only), with an opening and a closing tag even when empty.
// Indentation is two blanks per level.

// Prints every element called name in the subtree of node, at its depth
// counted from depth at node, without searching inside a printed one.
void print_jvx_subtree(FILE* out, jvx_node* node, const char* name, int depth);
// Prints the subtree of node at depth. A positive max limits every list to
// max items and every run of same-named siblings to max elements, marking a
// longer run with a "# repeated" line (the run is followed across calls).
void print_brief_jvx_tree(FILE* out, jvx_node* node, int depth, int max);
// The opening line of an element, self-closed when it has no content.
void print_brief_xml_node_head(FILE* out, jvx_node* node, int depth);
// The data line and the closing line of an element that has content.
void print_brief_xml_node_tail(FILE* out, jvx_node* node, int depth);
