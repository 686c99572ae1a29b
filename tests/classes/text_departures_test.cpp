// The text departures of the member forms, row by row: every place where a member stores with the
// interface encoding what its catalogue passes plainly (the tuples of wide twins that hold text a
// person writes or names). The table below is typed by hand, one row per row of
// registry/departures.tsv: the form, the input and the store kind expected, so that a change of kind
// is a changed row here, never an accident. Then the reason for the rule: under a local 8-bit
// interface encoding, a text outside ASCII passed through a wide form reads back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VDict.h"
#include "VeskarLib/VIOChannel.h"
#include "VeskarLib/VIODevice.h"
#include "VeskarLib/VLexicon.h"
#include "VeskarLib/VMessage.h"
#include "VeskarLib/VMisc.h"
#include "VeskarLib/VOCRBox.h"
#include "VeskarLib/VOCRKnn.h"
#include "VeskarLib/VOCRMlp.h"
#include "VeskarLib/VOCRSvm.h"
#include "VeskarLib/VScene3D.h"
#include "VeskarLib/VSystem.h"
#include "VeskarLib/VeskarAPI.h"
#include "support/recorded_call.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/steps.h"
#include "support/encoding_scope.h"

using namespace steps;

using namespace VeskarLib;
using vcore_test::Step;

namespace {

struct Row {
  const char* cls;
  const char* member;
  const char* operator_name;
  const char* on;    // the member row's form column
  const char* form;  // W: the const wchar_t* twin
  int input;         // control input
  int index;         // the operator's index
  std::function<void()> call;
  Step store;        // the store step of that input
};

const Step kEnc(int i) { return StoreEnc(i); }

std::vector<Row> Rows() {
  const VTuple t("Grüße");
  // Empty objects: no creating constructor runs, the member stores the empty handle as *this.
  const VDict dict{VHandle()};
  const VIODevice device{VHandle()};
  const VMessage message{VHandle()};
  const VScene3D scene{VHandle()};
  return {
      {"VDict", "SetDictTuple", "set_dict_tuple", "in:c0", "W", 2, vop::kSetDictTuple,
       [=] { dict.SetDictTuple(L"key", t); }, kEnc(2)},
      {"VIOChannel", "VIOChannel", "open_io_channel", "into:r0", "W", 3, vop::kOpenIoChannel,
       [=] { VIOChannel made(device, L"port", t, t); }, kEnc(3)},
      {"VIOChannel", "ControlIoChannel", "control_io_channel", "in:c0", "W", 2, vop::kControlIoChannel,
       [=] { VIOChannel{VHandle()}.ControlIoChannel(L"action", t); }, kEnc(2)},
      {"VIOChannel", "OpenIoChannel", "open_io_channel", "into:r0", "W", 3, vop::kOpenIoChannel,
       [=] { VIOChannel{VHandle()}.OpenIoChannel(device, L"port", t, t); }, kEnc(3)},
      {"VIODevice", "VIODevice", "open_io_device", "into:r0", "W", 1, vop::kOpenIoDevice,
       [=] { VIODevice made(L"interface", t, t, t); }, kEnc(1)},
      {"VIODevice", "VIODevice", "open_io_device", "into:r0", "W", 3, vop::kOpenIoDevice,
       [=] { VIODevice made(L"interface", t, t, t); }, kEnc(3)},
      {"VIODevice", "OpenIoChannel", "open_io_channel", "in:c0", "W", 3, vop::kOpenIoChannel,
       [=] { device.OpenIoChannel(L"port", t, t); }, kEnc(3)},
      {"VIODevice", "OpenIoDevice", "open_io_device", "into:r0", "W", 1, vop::kOpenIoDevice,
       [=] { VIODevice{VHandle()}.OpenIoDevice(L"interface", t, t, t); }, kEnc(1)},
      {"VIODevice", "OpenIoDevice", "open_io_device", "into:r0", "W", 3, vop::kOpenIoDevice,
       [=] { VIODevice{VHandle()}.OpenIoDevice(L"interface", t, t, t); }, kEnc(3)},
      {"VLexicon", "VLexicon", "create_lexicon", "into:r0", "W", 1, vop::kCreateLexicon,
       [=] { VLexicon made(L"words", t); }, kEnc(1)},
      {"VLexicon", "CreateLexicon", "create_lexicon", "into:r0", "W", 1, vop::kCreateLexicon,
       [=] { VLexicon{VHandle()}.CreateLexicon(L"words", t); }, kEnc(1)},
      {"VMessage", "SetMessageTuple", "set_message_tuple", "in:c0", "W", 2, vop::kSetMessageTuple,
       [=] { message.SetMessageTuple(L"key", t); }, kEnc(2)},
      {"VMisc", "WriteTuple", "write_tuple", "static", "W", 0, vop::kWriteTuple,
       [=] { VMisc::WriteTuple(t, L"/nonexistent/dir/t.tup"); }, kEnc(0)},
      {"VOCRBox", "VOCRBox", "create_ocr_class_box", "into:r0", "W", 4, vop::kCreateOcrClassBox,
       [=] { VOCRBox made(8, 10, 1, L"default", t); }, kEnc(4)},
      {"VOCRBox", "CreateOcrClassBox", "create_ocr_class_box", "into:r0", "W", 4, vop::kCreateOcrClassBox,
       [=] { VOCRBox{VHandle()}.CreateOcrClassBox(8, 10, 1, L"default", t); }, kEnc(4)},
      {"VOCRKnn", "VOCRKnn", "create_ocr_class_knn", "into:r0", "W", 4, vop::kCreateOcrClassKnn,
       [=] { VOCRKnn made(8, 10, L"constant", L"default", t, VTuple(), VTuple()); }, kEnc(4)},
      {"VOCRKnn", "CreateOcrClassKnn", "create_ocr_class_knn", "into:r0", "W", 4, vop::kCreateOcrClassKnn,
       [=] { VOCRKnn{VHandle()}.CreateOcrClassKnn(8, 10, L"constant", L"default", t, VTuple(), VTuple()); },
       kEnc(4)},
      {"VOCRMlp", "VOCRMlp", "create_ocr_class_mlp", "into:r0", "W", 4, vop::kCreateOcrClassMlp,
       [=] { VOCRMlp made(8, 10, L"constant", L"default", t, 80, L"none", 10, 42); }, kEnc(4)},
      {"VOCRMlp", "CreateOcrClassMlp", "create_ocr_class_mlp", "into:r0", "W", 4, vop::kCreateOcrClassMlp,
       [=] { VOCRMlp{VHandle()}.CreateOcrClassMlp(8, 10, L"constant", L"default", t, 80, L"none", 10, 42); },
       kEnc(4)},
      {"VOCRSvm", "VOCRSvm", "create_ocr_class_svm", "into:r0", "W", 4, vop::kCreateOcrClassSvm,
       [=] { VOCRSvm made(8, 10, L"constant", L"default", t, L"rbf", 0.02, 0.05, L"one-versus-one", L"none", 10); },
       kEnc(4)},
      {"VOCRSvm", "CreateOcrClassSvm", "create_ocr_class_svm", "into:r0", "W", 4, vop::kCreateOcrClassSvm,
       [=] {
         VOCRSvm{VHandle()}.CreateOcrClassSvm(8, 10, L"constant", L"default", t, L"rbf", 0.02, 0.05,
                                              L"one-versus-one", L"none", 10);
       },
       kEnc(4)},
      {"VScene3D", "AddScene3dLabel", "add_scene_3d_label", "in:c0", "W", 4, vop::kAddScene3dLabel,
       [=] { (void)scene.AddScene3dLabel(L"label", VTuple(), VTuple("font"), t); }, kEnc(4)},
      {"VScene3D", "SetScene3dLabelParam", "set_scene_3d_label_param", "in:c0", "W", 3,
       vop::kSetScene3dLabelParam, [=] { scene.SetScene3dLabelParam(0, L"font", t); }, kEnc(3)},
  };
}

// The store step of control input `input` in the member's own call (the first call of its operator).
bool StoreOf(const std::vector<Step>& steps, int index, int input, Step* found) {
  auto call = std::find_if(steps.begin(), steps.end(),
                           [&](const Step& s) { return s.kind == Step::Create && s.index == index; });
  for (auto s = call; s != steps.end() && s->kind != Step::Call; ++s) {
    const bool store = s->kind == Step::StoreTuple || s->kind == Step::StoreEnc || s->kind == Step::StoreWide ||
                       s->kind == Step::StoreSingle;
    if (store && s->index == input) {
      *found = *s;
      return true;
    }
  }
  return false;
}

TEST(TextDepartures, EveryRowStoresItsInputWithTheInterfaceEncoding) {
  for (const Row& r : Rows()) {
    vcore_test::unscript_all();
    std::vector<Step> steps;
    recorded_call::Record(r.call, &steps);  // the operator may fail after the stores; they are recorded
    Step got = Call();
    ASSERT_TRUE(StoreOf(steps, r.index, r.input, &got)) << r.cls << "::" << r.member << ": "
                                                         << vcore_test::describe(steps);
    EXPECT_EQ(vcore_test::describe(r.store), vcore_test::describe(got)) << r.cls << "::" << r.member << " c"
                                                                        << r.input;
  }
}

// The table above is the departure table: the same rows, no more, no fewer.
TEST(TextDepartures, TheTableIsTheRegistrysDepartureTable) {
  using Key = std::tuple<std::string, std::string, std::string, std::string, std::string, std::string>;
  std::set<Key> registry, typed;
  std::ifstream in(VESKAR_DEPARTURES);
  ASSERT_TRUE(in.good()) << VESKAR_DEPARTURES;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> c;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) c.push_back(cell);
    ASSERT_EQ(c.size(), 8u) << line;
    if (c[6] != "text") continue;
    EXPECT_EQ(c[7], "StoreEnc") << line;
    registry.insert(Key(c[0], c[1], c[2], c[3], c[4], c[5]));
  }
  for (const Row& r : Rows())
    typed.insert(Key(r.cls, r.member, r.operator_name, r.on, r.form, "c" + std::to_string(r.input)));
  EXPECT_EQ(registry, typed);
}

// Under a local 8-bit interface encoding (Latin-1 here), a text of kind 2 given to a wide form as a
// tuple reaches the core converted and reads back as it was. Stored raw, its Latin-1 bytes would
// reach the core as if they were UTF-8 and come back changed or refused.
class LocalInterface : public testing::Test {
 protected:
  veskar_test::EncodingScope latin1_{false, 28591};
};

TEST_F(LocalInterface, ANonAsciiTextThroughAWideFormReadsBackUnchanged) {
  const std::string latin1 = "Gr\xfc\xdf" "e \xe0 la cr\xe8me";  // "Grüße à la crème" in Latin-1
  VDict dict;
  dict.SetDictTuple(L"greeting", VTuple(latin1.c_str()));
  const VTuple back = dict.GetDictTuple(L"greeting");
  ASSERT_EQ(back.Length(), 1);
  EXPECT_EQ(std::string(back.S().Text()), latin1);
  // The message keeps its tuple alike.
  VMessage message;
  message.SetMessageTuple(L"greeting", VTuple(latin1.c_str()));
  EXPECT_EQ(std::string(message.GetMessageTuple(L"greeting").S().Text()), latin1);
}

}  // namespace
