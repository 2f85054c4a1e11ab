/*
 * Searches the running scene with one depth-first walk that visits a node before its children.
 * With no running scene the walk ends at once, giving null or an empty list.
 */
#include "engine/testing/Driver.h"

namespace engine {

namespace {

void walk(Node* node, const std::function<bool(Node*)>& visit) {
    if (!node) return;
    if (!visit(node)) return;
    for (const RefPtr<Node>& c : node->getChildren()) walk(c.get(), visit);
}

}  // namespace

Node* Driver::find(const std::string& name) const {
    Node* found = nullptr;
    walk(runningScene(), [&](Node* n) {
        // Returning false skips only the children of n; siblings are still visited, so this check
        // keeps the first match.
        if (found) return false;
        if (n->getName() == name) found = n;
        return !found;
    });
    return found;
}

Node* Driver::findByTag(int tag) const {
    Node* found = nullptr;
    walk(runningScene(), [&](Node* n) {
        if (found) return false;
        if (n->getTag() == tag) found = n;
        return !found;
    });
    return found;
}

std::vector<Node*> Driver::findAll(const std::function<bool(Node*)>& predicate) const {
    std::vector<Node*> out;
    walk(runningScene(), [&](Node* n) {
        if (predicate(n)) out.push_back(n);
        return true;
    });
    return out;
}

}  // namespace engine
