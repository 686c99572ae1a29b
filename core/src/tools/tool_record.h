// tool_record.h: the generic tool record of the bundled core (ops_tool_record.cpp). The matching,
// classification, 3D and measuring tools are records here: a handle of the tool's semantic type
// whose payload keeps named values (each an owned core tuple), made by the tool's create operators
// from their inputs, changed by its set operators, answered by its get operators, serialised,
// written, read, copied and cleared. Which operator plays which part for which type comes from the
// table generated from registry/tool_types.tsv. Private to the core; see docs/tools.md.
#ifndef VESKARCORE_SRC_TOOL_RECORD_H
#define VESKARCORE_SRC_TOOL_RECORD_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools.h"

namespace vcore {
namespace tools {

// One row of the generated table.
struct RecordOpRow {
  const char* type;         // semantic type
  const char* role;         // create, clear, clear_all, serialize, deserialize, write, read, copy, set, get
  int index;                // operator index
  const char* name;         // operator name
  int handle_at;            // control input or output of the handle (-1: none)
  int names_at;             // control input of a tuple of names (-1: fixed names)
  int values_at;            // control input or output of the (first) value, item or file name
  bool in_place;            // deserialize/read into the record at control input 0
  const char* value_names;  // comma-separated: creation inputs, fixed values or further known names
};

// Named values as a create or set gathers them, in name order (so equal records give equal bytes).
using RecordValues = std::map<std::string, std::shared_ptr<const StoredValue>>;

// A record's values: its item block (below), and the values a read of the block would not give
// back in the kind of tuple they were given in (an empty tuple of a type, a mixed tuple whose
// values all have one type), kept as given so that a get answers them unchanged. Immutable once
// made: shared by a record and its copies and replaced as a whole by a set, so a record and its
// copy stay independent. A serialize answers the block; a deserialize checks a block once and keeps
// it; a get reads just the values asked for.
struct RecordContent {
  std::vector<unsigned char> block;
  RecordValues as_given;
};
using SharedContent = std::shared_ptr<const RecordContent>;

// The payload of a record handle. `type` never changes; `content` is guarded by `mu` (null once
// the record is cleared).
struct ToolRecord : Tool {
  ToolRecord(std::string t, SharedContent c) : type(std::move(t)), content(std::move(c)) {}
  const std::string type;
  SharedContent content;
  void shutdown() override;
};

// The payload of a record's item block (after the 16-byte header, kind kSerialKindRecord):
//   "VREC", u8 version 1, three zero bytes
//   u64 n, n bytes: the semantic type
//   u64 number of values; per value, in ascending name order:
//     u64 n, n bytes: the name;  u64 m, m bytes: the value's serialised tuple block (serialize_tuple)
unsigned record_to_block(const std::string& type, const RecordValues& values, std::vector<unsigned char>* block,
                         std::string* why);
// Checks a whole item block, every length and every value's tuple block, and keeps a copy of it;
// `expected` (null: any record type) is the type the caller wants.
unsigned record_from_block(const unsigned char* data, size_t size, const char* expected, std::string* type,
                           SharedContent* content, std::string* why);

}  // namespace tools
}  // namespace vcore

#endif  // VESKARCORE_SRC_TOOL_RECORD_H
