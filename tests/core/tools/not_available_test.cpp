// An operator or a mode that the bundled core does not compute answers 9050 with the code's own
// text (the error table's), and a failure of an operator's body names the operator first, as every
// other failure of a body does.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "error_codes.h"
#include "support/call_codes.h"
#include "veskarcore/veskarcore.h"

namespace {

using namespace VeskarLib;

TEST(NotAvailable, TheTextIsTheCodesOwnAndTheOperatorIsNamed) {
  char buffer[256] = {};
  ASSERT_EQ(VErrorMessage(verr::kErrNotAvailable, buffer), verr::kOk);
  const std::string text = buffer;
  VObject image;
  GenImageConst(&image, VTuple("byte"), VTuple(Vlong(8)), VTuple(Vlong(8)));
  VTuple model;
  CreateMetrologyModel(&model);
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {"an operator the core does not compute",
       [&] {
         VObject edges, directions;
         EdgesImage(image, &edges, &directions, VTuple("canny"), VTuple(1.0), VTuple("nms"), VTuple(Vlong(20)),
                    VTuple(Vlong(40)));
       },
       text + ": edges_image"},
      {"a record's copy of selected parts",
       [&] {
         VTuple copy;
         CopyMetrologyModel(model, VTuple("objects"), &copy);
       },
       "copy_metrology_model: " + text + " for selected parts (the mode 'all' copies the whole record)"},
  };
  for (const Case& c : cases) {
    std::string message;
    EXPECT_EQ(veskar_test::CodeOf(c.call, &message), verr::kErrNotAvailable) << c.what;
    EXPECT_EQ(message, c.message) << c.what;
  }
  ClearMetrologyModel(model);
}

}  // namespace
