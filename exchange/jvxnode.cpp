// The element record of JVX trees and the operations that build, search and
// prune trees.
#include "exchange/jvxtree.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Every record made, in blocks that double from a few records up to a
// fixed size: a record keeps its address until the process ends, so the
// tables and trees that point at it stay valid after it is removed.
constexpr size_t first_block = 32, largest_block = 4096;
struct node_store {
  std::vector<std::unique_ptr<jvx_node[]>> blocks;
  size_t used = 0;  // records taken from the last block
  size_t size = 0;  // records of the last block
};

node_store& store() {
  static node_store nodes;
  return nodes;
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

}  // namespace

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
  if (node->data)
    node->data->append(chunk, len);
  else
    node->data.emplace(chunk, len);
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
  std::erase_if(node->children, [name](const jvx_node* child) { return child->name == name; });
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
  std::erase_if(node->children, [names](jvx_node* child) {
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

void release_jvx_nodes() { store() = node_store(); }
