// item_members_test.cpp: the members that pass objects and serialised items to windows, sockets and
// files. Items written into a file opened by the core read back to the same values; every member
// runs exactly the protocol of its operator (checked against the recording core), and a failing
// step ends the call's instance.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VFile.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VSocket.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VWindow.h"
#include "support/capture_steps.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/record_steps.h"
#include "support/temp_file.h"
#include "support/handles.h"
#include "error_codes.h"
#include "semantic_types.h"
#include "support/values.h"

using namespace VeskarLib;
using S = vcore_test::Step;

namespace {

S St(S::Kind k, int index = 0, int detail = 0, unsigned pending = 0) {
  S s{k};
  s.index = index;
  s.detail = detail;
  s.pending = pending;
  return s;
}
const int kHandle = V_TYPE_HANDLE;  // the value type of a stored tool or item

using veskar_test::Record;
using veskar_test::Adopt;

// The tuple's type code and its text: "type 1 [1, -2]".
std::string TypedTextOf(const VTuple& t) {
  return "type " + std::to_string(static_cast<int>(t.Type())) + " " + veskar_test::ToStringOf(t);
}

TEST(ItemFiles, ItemsWrittenToAFileReadBackInOrder) {
  const veskar_test::TempFolder tmp("items");
  const std::string path = tmp.Path("items.bin");
  const Vlong longs[] = {1, -2, 300000000000};
  VTuple mixed(Vlong(3));
  mixed.Append(VTuple(0.25)).Append(VTuple("drei"));
  const VTuple values[] = {VTuple(longs, 3), mixed, VTuple("")};

  VTuple opened;
  OpenFile(VTuple(path.c_str()), VTuple("output_binary"), &opened);
  {
    VFile out(opened[0].H());
    for (const VTuple& v : values) {
      VSerializedItem item = v.SerializeTuple();
      std::vector<S> steps = Record([&] { item.FwriteSerializedItem(out); });
      EXPECT_EQ(steps, std::vector<S>({St(S::Create, vop::kFwriteSerializedItem), St(S::StoreSingle, 0, kHandle),
                                       St(S::StoreSingle, 1, kHandle), St(S::Call), St(S::Delete, 0, 2)}))
          << vcore_test::describe(steps);
    }
  }
  CloseFile(opened);

  OpenFile(VTuple(path.c_str()), VTuple("input_binary"), &opened);
  {
    VFile in(opened[0].H());
    VSerializedItem item;
    for (const VTuple& v : values) {
      std::vector<S> steps = Record([&] { item.FreadSerializedItem(in); });
      EXPECT_EQ(steps, std::vector<S>({St(S::Create, vop::kFreadSerializedItem), St(S::StoreSingle, 0, kHandle), St(S::InitOutp, 0),
                                       St(S::Call), St(S::LoadSingle, 0), St(S::Delete, 0, 2)}))
          << vcore_test::describe(steps);
      VTuple back = VTuple::DeserializeTuple(item);
      EXPECT_EQ(TypedTextOf(back), TypedTextOf(v));
      EXPECT_EQ(back.Length(), v.Length());
    }
    // Past the last item the core refuses; the call never reaches the load, so the item read last
    // stays as it was.
    _Vhandle* last = veskar_test::RawHandle(item);
    try {
      item.FreadSerializedItem(in);
      ADD_FAILURE() << "read past the end";
    } catch (VOperatorException& e) {
      EXPECT_STREQ(e.ProcName().Text(), "fread_serialized_item");
      EXPECT_NE(e.ErrorCode(), 2u);
    }
    EXPECT_EQ(veskar_test::RawHandle(item), last);
    EXPECT_EQ(TypedTextOf(VTuple::DeserializeTuple(item)), TypedTextOf(values[2]));
  }
  CloseFile(opened);
}

TEST(ItemMembers, ProtocolOfEachMemberAndItsFailures) {
  VObject object(vcore_test::new_test_key(), false);
  VWindow window(Adopt(vcore_test::new_test_handle(vsem::kWindow)));
  VSocket socket(Adopt(vcore_test::new_test_handle(vsem::kSocket)));
  VFile file(Adopt(vcore_test::new_test_handle(vsem::kFile)));

  using Member = std::function<void(VSerializedItem&)>;
  const Member disp = [&](VSerializedItem&) { object.DispObj(window); };
  const Member send = [&](VSerializedItem& item) { item.SendSerializedItem(socket); };
  const Member receive = [&](VSerializedItem& item) { item.ReceiveSerializedItem(socket); };
  const Member fwrite = [&](VSerializedItem& item) { item.FwriteSerializedItem(file); };
  const Member fread = [&](VSerializedItem& item) { item.FreadSerializedItem(file); };
  const std::vector<S> disp_in = {St(S::StoreIconic, 1), St(S::StoreSingle, 0, kHandle)};
  const std::vector<S> tool_and_item_in = {St(S::StoreSingle, 0, kHandle), St(S::StoreSingle, 1, kHandle)};
  const std::vector<S> tool_in_item_out = {St(S::StoreSingle, 0, kHandle), St(S::InitOutp, 0)};

  vcore_test::Script succeed, fail_call, non_handle_output;
  fail_call.call = verr::kErrNotAvailable;
  non_handle_output.control_out = {{vcore_test::Value::L(5)}};
  const struct {
    const char* name;
    int index;
    const vcore_test::Script* script;  // null: the bundled core runs the operator itself
    Member member;
    std::vector<S> inputs;  // the steps between Create and Call
    unsigned code;           // 2: success
    unsigned pending;        // outputs still pending when the instance is deleted
  } cases[] = {
      {"disp_obj", vop::kDispObj, &succeed, disp, disp_in, 2, 0},
      {"send_serialized_item", vop::kSendSerializedItem, &succeed, send, tool_and_item_in, 2, 0},
      {"fwrite_serialized_item", vop::kFwriteSerializedItem, &succeed, fwrite, tool_and_item_in, 2, 0},
      // The bundled core computes windows and sockets, and refuses a test handle that has no
      // window or socket behind it.
      {"disp_obj", vop::kDispObj, nullptr, disp, disp_in, verr::kErrHandle, 0},
      {"send_serialized_item", vop::kSendSerializedItem, nullptr, send, tool_and_item_in, verr::kErrHandle, 0},
      {"receive_serialized_item", vop::kReceiveSerializedItem, nullptr, receive, tool_in_item_out, verr::kErrHandle, 0},
      {"fwrite_serialized_item", vop::kFwriteSerializedItem, &fail_call, fwrite, tool_and_item_in, verr::kErrNotAvailable, 0},
      {"fread_serialized_item", vop::kFreadSerializedItem, &fail_call, fread, tool_in_item_out, verr::kErrNotAvailable, 0},
      // The operator ran but its output is no item: the load fails and the target keeps its item.
      {"receive_serialized_item", vop::kReceiveSerializedItem, &non_handle_output, receive, tool_in_item_out, verr::kErrType, 1},
      {"fread_serialized_item", vop::kFreadSerializedItem, &non_handle_output, fread, tool_in_item_out, verr::kErrType, 1},
      // No output value at all: the load refuses before it touches the target.
      {"receive_serialized_item", vop::kReceiveSerializedItem, &succeed, receive, tool_in_item_out, verr::kErrEmptyOutput, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with code " + std::to_string(c.code));
    vcore_test::unscript_all();
    if (c.script) vcore_test::script(c.index, *c.script);
    VSerializedItem item(Adopt(vcore_test::new_test_handle(vsem::kSerializedItem)));
    _Vhandle* held = veskar_test::RawHandle(item);
    const long instances = vcore_test::counters().instances;

    std::vector<S> want = {St(S::Create, c.index)};
    want.insert(want.end(), c.inputs.begin(), c.inputs.end());
    want.push_back(St(S::Call));
    // A failed run is followed by the read of its extended message; a failed load is not.
    if (c.code == verr::kErrNotAvailable || c.code == verr::kErrHandle) capture_steps::Append(want);
    want.push_back(St(S::Delete, 0, static_cast<int>(c.code), c.pending));

    std::vector<S> got;
    try {
      got = Record([&] { c.member(item); });
      EXPECT_EQ(c.code, 2u) << "no exception";
    } catch (VOperatorException& e) {
      got = vcore_test::recorded();
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_STREQ(e.ProcName().Text(), c.name);
    }
    EXPECT_EQ(got, want) << vcore_test::describe(got);
    EXPECT_EQ(vcore_test::counters().instances, instances) << "the instance is gone";
    EXPECT_EQ(veskar_test::RawHandle(item), held) << "a failed call leaves the item in place";
  }
  EXPECT_EQ(vcore_test::handle_refs(veskar_test::RawHandle(window)), 1) << "tools are only borrowed";
  EXPECT_EQ(vcore_test::handle_refs(veskar_test::RawHandle(socket)), 1);
  EXPECT_EQ(vcore_test::key_refs(object.Key()), 1);
}

}  // namespace
