// The element record of JVX trees and the operations that build, search and
// prune trees.
#include "exchange/jvxtree.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <string_view>
#include <unordered_set>

namespace {

// Every record made, in blocks that double from a few records up to a
// fixed size: a record keeps its address until the process ends, so the
// tables and trees that point at it stay valid after it is removed. The
// texts of the records that a reader makes come from chunks of their own,
// which go with the records.
constexpr size_t first_block = 32, largest_block = 4096;
constexpr size_t text_chunk = 1 << 20, largest_kept_text = text_chunk / 8;
struct node_store {
  std::vector<std::unique_ptr<char[]>> text_chunks;  // released after the records
  size_t text_left = 0;                              // bytes free in the last chunk
  std::vector<std::unique_ptr<jvx_node[]>> blocks;
  size_t used = 0;  // records taken from the last block
  size_t size = 0;  // records of the last block
};

// Never destroyed: the records live until the process ends, and taking a
// tree of millions of them apart at exit would only cost time.
node_store& store() {
  static node_store* nodes = new node_store;
  return *nodes;
}

jvx_node* new_node() {
  node_store& s = store();
  if (s.used == s.size) {
    s.size = s.blocks.empty() ? first_block : std::min(2 * s.size, largest_block);
    s.blocks.push_back(std::make_unique<jvx_node[]>(s.size));
    s.used = 0;
  }
  return &s.blocks.back()[s.used++];
}

// bytes from the text chunks (aligned for a text's head); NULL for a text
// too large for them.
void* kept_bytes(size_t bytes) {
  bytes = (bytes + alignof(jvx_chars) - 1) / alignof(jvx_chars) * alignof(jvx_chars);
  if (bytes > largest_kept_text) return nullptr;
  node_store& s = store();
  if (bytes > s.text_left) {
    s.text_chunks.push_back(std::make_unique_for_overwrite<char[]>(text_chunk));
    s.text_left = text_chunk;
  }
  void* at = s.text_chunks.back().get() + (text_chunk - s.text_left);
  s.text_left -= bytes;
  return at;
}

}  // namespace

// ------------------------------------------------------------ names

namespace {

// Every name met, once; never freed, so the names stay valid while any
// record refers to them.
struct name_table {
  std::unordered_set<std::string> names;
  const std::string* last = nullptr;  // elements come in runs of one name
};

name_table& names() {
  static name_table* table = new name_table;
  return *table;
}

const std::string* interned(std::string_view name) {
  name_table& t = names();
  if (t.last != nullptr && *t.last == name) return t.last;
  t.last = &*t.names.emplace(name).first;
  return t.last;
}

}  // namespace

jvx_name::jvx_name() {
  static const std::string* const none = interned("");
  name_ = none;
}

jvx_name& jvx_name::operator=(std::string_view name) {
  name_ = interned(name);
  return *this;
}

std::ostream& operator<<(std::ostream& out, const jvx_name& name) { return out << name.str(); }

// ------------------------------------------------------------ texts

jvx_text::jvx_text(const jvx_text& other) {
  if (other) *this = std::string_view(*other);
}

jvx_text& jvx_text::operator=(const jvx_text& other) {
  if (this == &other) return *this;
  if (other)
    *this = std::string_view(*other);
  else
    reset();
  return *this;
}

jvx_text& jvx_text::operator=(jvx_text&& other) noexcept {
  if (this != &other) {
    reset();
    chars_ = other.chars_;
    other.chars_ = nullptr;
  }
  return *this;
}

jvx_text& jvx_text::operator=(std::string_view text) {
  const char* own = chars_ != nullptr ? this->text() : nullptr;
  if (own != nullptr && !std::less<const char*>()(text.data(), own) &&
      !std::less<const char*>()(own + chars_->size_, text.data())) {
    keep(static_cast<size_t>(text.data() - own), text.size());
    return *this;
  }
  if (chars_ != nullptr) chars_->size_ = 0;
  append(text.data(), text.size());
  return *this;
}

void jvx_text::emplace(const char* chars, size_t len) { *this = std::string_view(chars, len); }

void jvx_text::grow_by(const char* chars, size_t len, bool record) {
  const size_t size = chars_ != nullptr ? chars_->size_ : 0;
  if (chars_ == nullptr || chars_->room_ - size < len) {
    constexpr size_t most = (size_t(1) << 31) - 1;
    // Beyond what a text holds: the failure of an allocation, answered
    // where one is.
    if (len > most - size) (void)::operator new(std::numeric_limits<size_t>::max());
    // Room doubles as a text grows piece by piece. The old block goes
    // after the copy, as chars may lie in it.
    const size_t room =
        std::min(most, std::max(size + len, chars_ != nullptr ? 2 * size_t(chars_->room_) : 0));
    const size_t bytes = sizeof(jvx_chars) + room + 1;
    void* block = record ? kept_bytes(bytes) : nullptr;
    const bool kept = block != nullptr;
    if (!kept) block = ::operator new(bytes);
    jvx_chars* grown = new (block) jvx_chars;
    grown->room_ = static_cast<uint32_t>(room);
    grown->kept_ = kept;
    char* to = reinterpret_cast<char*>(grown + 1);
    if (size > 0) std::memcpy(to, text(), size);
    if (len > 0) std::memcpy(to + size, chars, len);
    reset();
    chars_ = grown;
  } else if (len > 0) {
    std::memmove(text() + size, chars, len);
  }
  chars_->size_ = static_cast<uint32_t>(size + len);
  text()[chars_->size_] = '\0';
}

void jvx_text::keep(size_t pos, size_t len) {
  if (chars_ == nullptr) return;
  const size_t size = chars_->size_;
  pos = std::min(pos, size);
  len = std::min(len, size - pos);
  std::memmove(text(), text() + pos, len);
  chars_->size_ = static_cast<uint32_t>(len);
  text()[len] = '\0';
}

void jvx_text::reset() {
  if (chars_ != nullptr && !chars_->kept_) ::operator delete(chars_);
  chars_ = nullptr;
}

std::ostream& operator<<(std::ostream& out, const jvx_text& text) {
  if (!text) return out << "(none)";
  return out << std::string_view(*text);
}

// ------------------------------------------------------------ records

jvx_node* create_node(const char* name, const char** atts) {
  jvx_node* node = new_node();
  node->name = name != nullptr ? name : "";
  if (atts != nullptr)
    for (int i = 0; atts[i] != nullptr && atts[i + 1] != nullptr; i += 2) {
      node->attrs.emplace_back(atts[i]);
      node->attrs.emplace_back(atts[i + 1]);
    }
  return node;
}

jvx_node* add_child(jvx_node* parent, jvx_node* child) {
  parent->children.push_back(child);
  return child;
}

void add_data(jvx_node* node, const char* chunk, size_t len) {
  node->data.append_to_record(chunk, len);
}

jvx_node* find_child_in_jvx_tree(jvx_node* node, const char* name) {
  if (node == nullptr) return nullptr;
  if (node->name == name) return node;
  for (jvx_node* child : node->children)
    if (jvx_node* found = find_child_in_jvx_tree(child, name)) return found;
  return nullptr;
}

void delete_child_from_jvx_tree(jvx_node* node, const char* name) {
  if (node == nullptr) return;
  for (jvx_node* child : node->children) delete_child_from_jvx_tree(child, name);
  node->children.erase_if([name](const jvx_node* child) { return child->name == name; });
}

namespace {

bool named(const jvx_node* node, std::span<const std::string_view> names) {
  for (std::string_view name : names)
    if (node->name == name) return true;
  return false;
}

// A document's point and face lists hold most of its elements, none with
// children: those are tested and passed over without a call.
void delete_named(jvx_node* node, std::span<const std::string_view> names) {
  node->children.erase_if([names](jvx_node* child) {
    if (named(child, names)) return true;
    if (!child->children.empty()) delete_named(child, names);
    return false;
  });
}

}  // namespace

void delete_children_from_jvx_tree(jvx_node* node, std::initializer_list<const char*> names) {
  if (node == nullptr) return;
  std::vector<std::string_view> views(names.begin(), names.end());
  delete_named(node, views);
}

void free_jvx_tree() {}

void release_jvx_nodes() {
  // The records first: their texts may lie in the text chunks.
  node_store& s = store();
  s.blocks.clear();
  s.used = s.size = 0;
  s.text_chunks.clear();
  s.text_left = 0;
}
