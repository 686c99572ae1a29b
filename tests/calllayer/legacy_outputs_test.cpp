// legacy_outputs_test.cpp: in legacy handle mode the handles of a mixed output arrive as their
// integers, each owning its tool, while the output's integers, reals and texts arrive as they are.
#include <gtest/gtest.h>

#include <string>

#include "operator_ids.h"
#include "support/operator_roles.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"
#include "semantic_types.h"

using namespace VeskarLib;
using vcore_test::Value;

namespace {

using veskar_test::kThreeOutputs;  // no inputs, 3 control outputs

TEST(LegacyOutputs, AMixedOutputTurnsOnlyItsHandlesIntoIntegers) {
  vcore_test::Script s;
  s.control_out = {{Value::L(7), Value::H(vsem::kDict), Value::S("text"), Value::D(2.5), Value::H(vsem::kDict)}};
  vcore_test::script(kThreeOutputs, s);
  const long handles = vcore_test::counters().handles;
  vcore_test::set_legacy_handle_mode(true);
  VTuple t;
  VRun(kThreeOutputs, [&](void* p) {
    for (int i = 0; i < 3; ++i) VeskarAPI::InitOutp(p, i);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, &t);
  });
  vcore_test::set_legacy_handle_mode(false);
  ASSERT_EQ(t.Length(), 5);
  const int types[] = {V_TYPE_LONG, V_TYPE_LONG, V_TYPE_STRING, V_TYPE_DOUBLE, V_TYPE_LONG};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(t[k].Type(), types[k]) << "value " << k;
  EXPECT_EQ(t[0].L(), 7);
  EXPECT_EQ(std::string(t[2].S()), "text");
  EXPECT_EQ(t[3].D(), 2.5);
  EXPECT_EQ(vcore_test::counters().handles, handles + 2) << "each integer owns its dictionary";
  for (int k : {1, 4}) {
    const VHandle owner(t[k].L());  // takes the integer's share over
    EXPECT_TRUE(owner.IsInitialized()) << "value " << k;
  }
  EXPECT_EQ(vcore_test::counters().handles, handles);
  vcore_test::unscript_all();
}

}  // namespace
