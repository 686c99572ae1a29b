// fork_kinds_test.cpp: every lock, condition variable or one-time flag that the core (core/src) and
// the library (source/) keep is owned by a kind the fork step knows. The test reads the sources,
// finds each such member or variable with the struct or class that owns it, and fails for one
// that is not in the list below (a new lock in an unknown place) and for an entry of the list that
// is no longer in the sources. Each entry names the kind and how the fork step meets it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// path (from the source tree's root) | owner (struct or class; empty at namespace scope) | name.
struct Known {
  const char* where;
  const char* kind;
};
const Known kKnown[] = {
    // Tools: Tool::after_fork_in_child through their kind's registry (ToolRegistry).
    {"core/src/tools/tools.h|Tool|mu", "every tool kind: its state lock (Tool::after_fork_in_child)"},
    {"core/src/tools/tools.h|WaitTool|cv", "tools with waiters: made anew, gone waiters dropped (WaitTool)"},
    {"core/src/tools/tools.h|ToolRegistry|mu_", "the registry of one tool kind (fork rank kToolRegistries)"},
    {"core/src/tools/tools.h|KeyedStore|entries_mu", "dictionaries and messages: taken whole (rank kStores)"},
    {"core/src/tools/ops_tool.cpp||g_registries_mu", "the table of tool registries (rank kToolRegistries)"},
    {"core/src/tools/ops_tool_dict.cpp||g_stores_lock", "the list of live stores (rank kStores)"},
    {"core/src/tools/ops_tool_file.cpp|File|io", "files: their stream's lock (File::after_fork_in_child)"},
    {"core/src/tools/ops_tool_socket.cpp|Socket|send_mu", "sockets: sends (Socket::after_fork_in_child)"},
    {"core/src/tools/ops_tool_socket.cpp|Socket|recv_mu", "sockets: receives (Socket::after_fork_in_child)"},
    // The core's own tables: locks of fork ranks (fork_locks.h).
    {"core/src/runtime/objects.cpp||g_handle_mu", "the handle table (rank kHandles)"},
    {"core/src/runtime/objects.cpp||g_key_mu", "the object key table (rank kKeys)"},
    {"core/src/runtime/proc_trace.cpp||g_steps_mu", "the recorded steps (rank kSteps)"},
    {"core/src/runtime/held_handles.cpp||g_shares_mu", "the held shares of handles (rank kShares)"},
    {"core/src/runtime/memory.cpp|Shard|lock", "the table of live blocks (rank kMemory)"},
    {"core/src/runtime/memory.cpp||g_kept_mu", "the threads that keep blocks (rank kMemory)"},
    {"core/src/runtime/text.cpp||g_dyn_mu", "the code sets named at run time (rank kCodesets)"},
    {"core/src/runtime/threads.cpp||g_thr_mu", "the procedure thread tables (rank kThreads)"},
    {"core/src/runtime/threads.cpp||g_win_mu", "the window stack (rank kThreads)"},
    {"core/src/runtime/threads.cpp|OwnedLock|m_", "the variable locks (rank kThreads' child hook)"},
    {"core/src/runtime/threads.cpp|OwnedLock|cv_", "the variable locks: made anew in the child"},
    {"core/src/runtime/threads.cpp|ThreadContext|local", "a context's local variable lock (rank kThreads)"},
    {"core/src/runtime/threads.cpp||new OwnedLock", "the global variable lock (rank kThreads)"},
    {"core/src/runtime/proc_records.cpp||new std::mutex", "the shared free procedure records (rank kRecords)"},
    {"core/src/runtime/ops_registry.cpp||g_registered", "the registration of the operators (rank kOnce)"},
    {"core/src/recording/scripts.cpp||g_script_mu", "the scripted calls (rank kScripts)"},
    {"core/src/tuple/ops_tuple_select.cpp||g_rand_mu", "tuple_rand's generator (rank kRandom)"},
    {"core/src/iconic/ops_iconic.cpp|Surrogates|mu", "the integers of iconic objects (rank kSurrogates)"},
    // The library's own.
    {"source/calllayer/VSerializedItem.cpp||g_buffers_mu", "the serialised items' buffers (its own atfork)"},
};

// The types whose members and variables are locks, condition variables or one-time flags, as a
// statement declares one (the text up to its ';' or '{').
const std::regex kLockDecl(
    R"(^\s*(?:(?:public|private|protected)\s*:\s*)?(?:\[\[\w+\]\]\s*)?(?:(?:static|inline|mutable|thread_local|constexpr)\s+)*)"
    R"((std::(?:recursive_|timed_|recursive_timed_|shared_|shared_timed_)?mutex|std::condition_variable(?:_any)?|)"
    R"(std::once_flag|pthread_(?:mutex|cond|rwlock|spinlock|barrier|once)_t|\w*SpinLock|IoLock|StoreLock|OwnedLock))"
    R"(\s+(\w+)\s*(?:$|=|\[|\())");
const std::regex kLockNew(
    R"(new\s+(std::(?:recursive_|timed_|shared_)?mutex|std::condition_variable|\w*SpinLock|OwnedLock)\b)");
const std::regex kScopeName(R"(\b(?:struct|class|union)\s+(?:alignas\s*\(\w+\)\s*)?(\w+))");

// The text without comments, string literals, preprocessor lines and template heads, in one line.
std::string Code(const fs::path& file) {
  std::ifstream in(file);
  std::string text, line;
  bool in_block = false;
  while (std::getline(in, line)) {
    if (!in_block && line.find_first_not_of(" \t") != std::string::npos && line[line.find_first_not_of(" \t")] == '#')
      continue;
    for (size_t k = 0; k < line.size(); ++k) {
      if (in_block) {
        if (line.compare(k, 2, "*/") == 0) in_block = false, ++k;
        continue;
      }
      if (line.compare(k, 2, "//") == 0) break;
      if (line.compare(k, 2, "/*") == 0) {
        in_block = true;
        ++k;
        continue;
      }
      if (line[k] == '"' || line[k] == '\'') {
        const char q = line[k];
        for (++k; k < line.size() && line[k] != q; ++k)
          if (line[k] == '\\') ++k;
        text += "\"\"";
        continue;
      }
      text += line[k];
    }
    text += ' ';
  }
  // A template head names no scope: "template <class T>" is no class T.
  for (size_t at = text.find("template"); at != std::string::npos; at = text.find("template", at)) {
    const size_t open = text.find_first_not_of(' ', at + 8);
    if (open == std::string::npos || text[open] != '<') {
      at += 8;
      continue;
    }
    int depth = 0;
    size_t end = open;
    for (; end < text.size(); ++end) {
      if (text[end] == '<') ++depth;
      if (text[end] == '>' && --depth == 0) break;
    }
    text.erase(at, end + 1 - at);
  }
  return text;
}

// Every lock of the sources under `roots`, as "path|owner|name".
std::set<std::string> LocksIn(const fs::path& top, const std::vector<std::string>& roots) {
  std::set<std::string> found;
  for (const std::string& root : roots)
    for (const auto& entry : fs::recursive_directory_iterator(top / root)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      const std::string rel = fs::relative(entry.path(), top).generic_string();
      std::vector<std::string> scopes;  // the owner of each open brace ("" for no struct or class)
      auto owner = [&] {
        for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
          if (!it->empty()) return *it;
        return std::string();
      };
      std::string statement;
      for (char ch : Code(entry.path())) {
        if (ch != '{' && ch != '}' && ch != ';') {
          statement += ch;
          continue;
        }
        std::smatch m;
        if (std::regex_search(statement, m, kLockDecl)) found.insert(rel + "|" + owner() + "|" + m[2].str());
        if (std::regex_search(statement, m, kLockNew)) found.insert(rel + "|" + owner() + "|new " + m[1].str());
        if (ch == '{') scopes.push_back(std::regex_search(statement, m, kScopeName) ? m[1].str() : std::string());
        if (ch == '}' && !scopes.empty()) scopes.pop_back();
        statement.clear();
      }
    }
  return found;
}

TEST(ForkStep, KnowsTheOwnerOfEveryLockOfTheCoreAndTheLibrary) {
  const std::set<std::string> found = LocksIn(VESKAR_SOURCE_DIR, {"core/src", "source"});
  std::set<std::string> known;
  for (const Known& k : kKnown) known.insert(k.where);
  for (const std::string& f : found)
    EXPECT_TRUE(known.count(f)) << f << ": a lock whose owner the fork step does not know (tools/tools.h, "
                                << "runtime/fork_locks.h) nor this list";
  for (const std::string& k : known) EXPECT_TRUE(found.count(k)) << k << ": listed here, not in the sources";
}

// The scan itself: a lock in each place it must find one.
TEST(ForkStep, FindsLocksOfEveryShape) {
  const fs::path top = fs::absolute("fork_kinds_scan");  // in the test's own folder
  fs::create_directories(top / "src");
  std::ofstream(top / "src" / "a.h") << "// std::mutex in_a_comment;\n"
                                        "template <class T> struct Outer : Base<T> {\n"
                                        "  std::mutex mu;  // a member\n"
                                        "  struct Inner { std::condition_variable cv; };\n"
                                        " private:\n  OwnedLock kept;\n"
                                        "  void f() {\n    SpinLock local;\n  }\n"
                                        "  std::mutex& accessor() { return mu; }\n"
                                        "};\n"
                                        "static pthread_mutex_t g_p = PTHREAD_MUTEX_INITIALIZER;\n"
                                        "auto* g = new std::mutex();\n"
                                        "const char* s = \"std::mutex in_a_string;\";\n";
  const std::set<std::string> found = LocksIn(top, {"src"});
  EXPECT_EQ(found, (std::set<std::string>{"src/a.h|Outer|mu", "src/a.h|Inner|cv", "src/a.h|Outer|local", "src/a.h|Outer|kept",
                                          "src/a.h||g_p", "src/a.h||new std::mutex"}));
  fs::remove_all(top);
}

}  // namespace
