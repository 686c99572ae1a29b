// clear_tools.cpp: the clear of tools by their handles, with the tools on a cycle with a cleared one.
#include "clear_tools.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "core_errors.h"
#include "handles.h"
#include "payloads.h"

namespace vcore {

using namespace args;  // NOLINT: the core's argument readers

namespace {

// The strongly connected components of a graph (Kosaraju's algorithm, without recursion, so a
// long chain of tools cannot exhaust the stack): the component number of every node.
std::vector<size_t> components(const std::vector<std::vector<size_t>>& edges) {
  const size_t n = edges.size();
  std::vector<size_t> order;  // nodes by the time their depth-first visit ended
  order.reserve(n);
  std::vector<char> seen(n, 0);
  std::vector<std::pair<size_t, size_t>> stack;  // node, next edge to follow
  for (size_t start = 0; start < n; ++start) {
    if (seen[start]) continue;
    seen[start] = 1;
    stack.emplace_back(start, 0);
    while (!stack.empty()) {
      auto& top = stack.back();
      if (top.second < edges[top.first].size()) {
        const size_t next = edges[top.first][top.second++];
        if (!seen[next]) {
          seen[next] = 1;
          stack.emplace_back(next, 0);
        }
      } else {
        order.push_back(top.first);
        stack.pop_back();
      }
    }
  }
  std::vector<std::vector<size_t>> back(n);
  for (size_t from = 0; from < n; ++from)
    for (size_t to : edges[from]) back[to].push_back(from);
  const size_t none = n;
  std::vector<size_t> component(n, none);
  std::vector<size_t> todo;
  for (size_t k = n; k-- > 0;) {
    const size_t root = order[k];
    if (component[root] != none) continue;
    component[root] = root;
    todo.push_back(root);
    while (!todo.empty()) {
      const size_t at = todo.back();
      todo.pop_back();
      for (size_t from : back[at])
        if (component[from] == none) {
          component[from] = root;
          todo.push_back(from);
        }
    }
  }
  return component;
}

void shutdown_and_invalidate(_Vhandle* h) {
  std::shared_ptr<HandlePayload> payload;
  if (handle_payload(h, nullptr, &payload) == kOk) payload->shutdown();
  handle_invalidate(h);
  release_shares(h);  // an integer owner of a cleared tool keeps nothing alive
}

}  // namespace

void clear_with_cycles(const HandleList& handles) {
  // The graph of the tools the cleared ones reach through held handles. Every node is held by a
  // reference of our own while the graph is examined, so none dies under the walk.
  std::vector<_Vhandle*> nodes;
  std::unordered_map<_Vhandle*, size_t> index;
  std::vector<std::vector<size_t>> edges;
  std::vector<_Vhandle*> held;  // the references the walk took
  auto node_of = [&](_Vhandle* h) {
    auto it = index.find(h);
    if (it != index.end()) return it->second;
    index.emplace(h, nodes.size());
    nodes.push_back(h);
    edges.emplace_back();
    return nodes.size() - 1;
  };
  std::vector<size_t> roots;
  for (_Vhandle* h : handles)
    if (h) roots.push_back(node_of(h));
  for (size_t k = 0; k < nodes.size(); ++k) {
    std::shared_ptr<HandlePayload> payload;
    if (handle_payload(nodes[k], nullptr, &payload) != kOk) continue;
    const size_t first = held.size();
    payload->held_handles(&held);
    for (size_t j = first; j < held.size(); ++j) {
      const size_t to = node_of(held[j]);
      edges[k].push_back(to);
    }
  }
  // A tool is on a cycle with a cleared one when each reaches the other: when both lie in one
  // strongly connected component of the graph.
  std::vector<char> doomed(nodes.size(), 0);
  for (size_t r : roots) doomed[r] = 1;
  if (!held.empty()) {
    const std::vector<size_t> component = components(edges);
    std::vector<char> cleared_component(nodes.size(), 0);
    for (size_t r : roots) cleared_component[component[r]] = 1;
    for (size_t n = 0; n < nodes.size(); ++n)
      if (cleared_component[component[n]]) doomed[n] = 1;
  }
  for (size_t n = 0; n < nodes.size(); ++n)
    if (doomed[n]) shutdown_and_invalidate(nodes[n]);
  // The last references of the freed cycle may be these: releasing them frees the tools.
  for (_Vhandle* h : held) handle_release(h);
}

unsigned clear_tools(OpContext& ctx, const char* type) {
  HandleArgs args;
  // Every handle is checked before any is cleared, so a bad one leaves all of them as they were.
  std::vector<std::shared_ptr<HandlePayload>> payloads;
  unsigned c = args.read_payloads(ctx, 0, type, &payloads);
  if (c != kOk) return c;
  payloads.clear();
  clear_with_cycles(args.handles());
  return kOk;
}

}  // namespace vcore
