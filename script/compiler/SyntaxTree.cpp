/*
 * Builds the node lists the parser chains through `next` and sorts node kinds into classes. It
 * also computes each node's height from heights already stored in its children. Children must be
 * measured before their parent, bottom-up.
 */
#include "script/compiler/SyntaxTree.h"

#include <algorithm>
#include <initializer_list>

namespace script::compiler {

void NodeList::append(AstNode* node) {
  if (tail != nullptr) {
    tail->next = node;
  } else {
    head = node;
  }
  tail = node;
  ++count;
}

// Used for the reversed lists. The tail is set only on the first insert, so a later append still
// goes to the true end.
void NodeList::prepend(AstNode* node) {
  node->next = head;
  head = node;
  if (tail == nullptr) tail = node;
  ++count;
}

NodeKind builtKind(std::uint32_t kind) {
  if (kind == kNodeVarDeclarator) return kNodeVarDeclarator;
  // Examples: kind 23 and kind 60 both come back as kNodeEmpty, while 254 was kept by the line
  // above.
  if (kind > kLastGeneratedKind || (kind >= 22 && kind <= 25)) return kNodeEmpty;
  return static_cast<NodeKind>(kind);
}

bool isAssignableKind(NodeKind kind) {
  return (kind >= kNodeThis && kind <= kNodeNew) || kind == kNodeRegex || kind == kNodeArray ||
         kind == kNodeUndefined;
}

bool isReferenceKind(NodeKind kind) {
  return kind == kNodeIdentifier || kind == kNodeMember || kind == kNodeIndex;
}

bool isTwoOperandKind(std::uint32_t kind) {
  return kind == kNodeComma || (kind >= kNodeLogical && kind <= kNodeAdditive);
}

const AstNode* chainLink(const AstNode& node) {
  if (isTwoOperandKind(node.kind)) return node.left;
  if (node.kind == kNodeIf && node.elsePart != nullptr && node.elsePart->kind == kNodeIf) {
    return node.elsePart;
  }
  return nullptr;
}

std::uint32_t measureHeight(const AstNode& node) {
  const AstNode* link = chainLink(node);
  std::uint32_t below = 0;
  // The chain link is skipped here and counted at the return without the extra level.
  for (const AstNode* child : {node.left, node.right, node.elsePart, node.body}) {
    if (child != nullptr && child != link) below = std::max(below, child->height);
  }
  for (const AstNode* member = node.list; member != nullptr; member = member->next) {
    below = std::max(below, member->height);
  }
  // Example: for (a+b)+c, the inner node gets max(1+1, 1) = 2 and the outer node gets max(1+1, 2)
  // = 2, so a chain of any length stays at height 2.
  return std::max(below + 1, link != nullptr ? link->height : 0);
}

}  // namespace script::compiler
