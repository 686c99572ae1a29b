// The creating constructors whose operator has more than one output, typed by hand: which output
// becomes the new object, which one the pointer argument receives, and the order in which they are
// prepared and loaded. The generated conformance table reads the same member rows as the class
// generator, so a row that names the wrong output for the object, or swaps two outputs in its
// order, passes it; this table does not come from the rows. A second test finds every such row in
// the member tables and asks for a case here.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VComponentModel.h"
#include "VeskarLib/VComponentTraining.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VObjectModel3D.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VTextureInspectionModel.h"
#include "VeskarLib/VTextureInspectionResult.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/recorded_call.h"
#include "support/steps.h"
#include "semantic_types.h"

using namespace steps;

using namespace VeskarLib;
using recorded_call::Fresh;
using recorded_call::Tool;
using vcore_test::Step;
using vcore_test::Value;

namespace {

// The two names form the key that the coverage test compares with the registry rows, so they must
// match the spelling in the member tables exactly. The sequence is what the first test runs.
struct Case {
  const char* cls;
  const char* operator_name;
  // Filled in this order: a title, the operator id, the values its control outputs deliver, the
  // constructor call with its checks, and the steps expected from that call.
  SequenceCase sequence;
};

// Both tests call this, and each call builds new objects. The lambdas capture by copy, so the
// images, region and tools they use stay valid after this function returns.
std::vector<Case> Cases() {
  const VImage image = Fresh<VImage>(), image2 = Fresh<VImage>();
  const VRegion region = Fresh<VRegion>();
  const VComponentTraining training = Tool<VComponentTraining>(vsem::kComponentTraining);
  const VTextureInspectionModel texture = Tool<VTextureInspectionModel>(vsem::kTextureInspectionModel);
  // Iconic parameters count from 1 and control parameters from 0, each on its own. InitOutp(0),
  // InitOutp(1) therefore means two control outputs in one case and one output of each kind in
  // another.
  return {
      {"VComponentModel", "create_component_model",
       {"VComponentModel(image, region, ...): the model from output 0, the root ranking from output 1",
        vop::kCreateComponentModel, {{Value::H(vsem::kComponentModel)}, {Value::L(3)}},
        [=] {
          // Starts at 0, unlike the delivered 3, so the check below fails if the constructor never
          // writes through the pointer.
          Vlong ranking = 0;
          // The literals' types matter: the first 1 is control input 0 and is expected as
          // V_TYPE_LONG, 0.1 is input 2 and expected as V_TYPE_DOUBLE, and the last text, "false",
          // is input 14.
          VComponentModel made(image, region, 1, 1, 0.1, -0.5, 1.0, 10, 20, 5, 10, 0.5, 4, 0.1, "none", "use_polarity",
                               "false", &ranking);
          EXPECT_TRUE(made.IsInitialized());
          EXPECT_EQ(3, ranking);
        },
        CallSteps(vop::kCreateComponentModel,
                  {StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG),
                   StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_DOUBLE),
                   StoreSingle(5, V_TYPE_LONG), StoreSingle(6, V_TYPE_LONG), StoreSingle(7, V_TYPE_LONG),
                   StoreSingle(8, V_TYPE_LONG), StoreSingle(9, V_TYPE_DOUBLE), StoreSingle(10, V_TYPE_LONG),
                   StoreSingle(11, V_TYPE_DOUBLE), StoreEnc(12), StoreEnc(13), StoreEnc(14),
                   InitOutp(0), InitOutp(1), Call(), LoadSingle(0),
                   LoadSingle(1)})}},
      {"VComponentModel", "create_trained_component_model",
       {"VComponentModel(training, ...): the model from output 0, the root ranking from output 1",
        vop::kCreateTrainedComponentModel, {{Value::H(vsem::kComponentModel)}, {Value::L(2)}},
        [=] {
          // The ranking is a tuple here, so the last expected step is LoadTuple(1), where the
          // image and region constructor has LoadSingle(1).
          VTuple ranking;
          // The training tool is control input 0, stored as a handle, so this sequence has no
          // iconic store and -0.5 becomes input 1.
          VComponentModel made(training, -0.5, 1.0, VTuple(Vlong{10}), VTuple(0.5), VTuple(Vlong{4}), VTuple(0.1),
                               "none", VTuple("use_polarity"), VTuple("false"), &ranking);
          EXPECT_TRUE(made.IsInitialized());
          EXPECT_EQ(VTuple(Vlong{2}), ranking);
        },
        CallSteps(vop::kCreateTrainedComponentModel,
                  {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE),
                   StoreEnc(3), StoreTuple(4), StoreEnc(5), StoreEnc(6),
                   StoreEnc(7), StoreEnc(8), StoreEnc(9), InitOutp(0),
                   InitOutp(1), Call(), LoadSingle(0), LoadTuple(1)})}},
      {"VComponentTraining", "train_model_components",
       {"VComponentTraining(...): control output 0 (the training) prepared and loaded before iconic output 1 "
        "(the trained regions, through the pointer)",
        vop::kTrainModelComponents, {{Value::H(vsem::kComponentTraining)}},
        [=] {
          // Only the training handle is listed among the delivered values. The region comes from
          // the iconic output, which has no entry there but must still be initialized after the
          // call.
          VRegion trained;
          // The pointer stands fourth in the argument list, yet its output is prepared and loaded
          // last: argument order does not decide output order.
          VComponentTraining made(image, region, image2, &trained, 1, 2, 3, 0.5, 1, 2, 0.5, "speed", "rigidity", 0.1,
                                  0.2);
          EXPECT_TRUE(made.IsInitialized());
          EXPECT_TRUE(trained.IsInitialized());
        },
        CallSteps(vop::kTrainModelComponents,
                  {StoreIconic(1), StoreIconic(2), StoreIconic(3), StoreSingle(0, V_TYPE_LONG),
                   StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_DOUBLE),
                   StoreSingle(4, V_TYPE_LONG), StoreSingle(5, V_TYPE_LONG), StoreSingle(6, V_TYPE_DOUBLE),
                   StoreEnc(7), StoreEnc(8), StoreSingle(9, V_TYPE_DOUBLE),
                   StoreSingle(10, V_TYPE_DOUBLE), InitOutp(0), InitOutp(1), Call(),
                   LoadSingle(0), LoadIconic(1)})}},
      {"VObjectModel3D", "read_object_model_3d",
       {"VObjectModel3D(file, ...): the model from output 0, the status (decoded) from output 1",
        vop::kReadObjectModel3d, {{Value::H(vsem::kObjectModel3d)}, {Value::S("ok")}},
        [=] {
          VString status;
          // Of the four texts only "m", control input 1, is expected as a plain V_TYPE_STRING
          // store; the others go through StoreEnc.
          VObjectModel3D made("m.ply", "m", "file_type", "ply", &status);
          EXPECT_TRUE(made.IsInitialized());
          EXPECT_STREQ("ok", status.Text());
        },
        CallSteps(vop::kReadObjectModel3d,
                  {StoreEnc(0), StoreSingle(1, V_TYPE_STRING), StoreEnc(2), StoreEnc(3),
                   InitOutp(0), InitOutp(1), Call(), LoadSingle(0),
                   LoadString(1)})}},
      {"VTextureInspectionResult", "apply_texture_inspection_model",
       {"VTextureInspectionResult(image, &region, model): control output 0 (the new result) prepared and loaded "
        "first, then iconic output 1 (the regions, through the pointer)",
        vop::kApplyTextureInspectionModel, {{Value::H(vsem::kTextureInspectionResult)}},
        [=] {
          VRegion novelty;
          // The image is iconic input 1 and the model control input 0, although the region pointer
          // stands between them in the call.
          VTextureInspectionResult made(image, &novelty, texture);
          EXPECT_TRUE(made.IsInitialized());
          EXPECT_TRUE(novelty.IsInitialized());
        },
        CallSteps(vop::kApplyTextureInspectionModel,
                  {StoreIconic(1), StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1),
                   Call(), LoadSingle(0), LoadIconic(1)})}},
  };
}

TEST(CreatingConstructors, EachLoadsTheNewObjectAndThePointerFromTheirOwnOutputs) {
  std::vector<SequenceCase> sequences;
  for (const Case& c : Cases()) sequences.push_back(c.sequence);
  RunSequenceCases(sequences);
}

// The cells of the data rows of a tab-separated registry file.
std::vector<std::vector<std::string>> Rows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  // A fatal assertion cannot be used in a function that returns a value, so an unreadable file
  // records a failure and yields no rows.
  EXPECT_TRUE(in.good()) << path;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream s(line);
    // Empty cells between tabs are kept, so column numbers stay right, but an empty cell after the
    // last tab is dropped: "a", tab, "b", tab gives two cells. The callers' at() throws on a row
    // that is too short.
    for (std::string cell; std::getline(s, cell, '\t');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// Every constructor row of the member tables whose operator has more than one output has a case
// above: a new one cannot go without its hand-typed sequence.
TEST(CreatingConstructors, TheTableCoversEveryConstructorOfSeveralOutputs) {
  std::map<std::string, int> outputs;  // operator -> iconic and control outputs
  // Column 1 is the operator and columns 3 and 5 are added: 1 and 1 give 2, enough to require a
  // case.
  for (const auto& r : Rows(std::string(VESKAR_REGISTRY_DIR) + "/operators.tsv"))
    outputs[r.at(1)] = std::stoi(r.at(3)) + std::stoi(r.at(5));
  // Sets merge duplicates, so several constructor rows of one class for the same operator need
  // just one typed case.
  std::set<std::pair<std::string, std::string>> rows, typed;
  for (const auto& c : Rows(std::string(VESKAR_REGISTRY_DIR) + "/classes.tsv")) {
    std::ifstream table(std::string(VESKAR_REGISTRY_DIR) + "/members/" + c.at(0) + ".tsv");
    // A class without a member table is passed over. Calling Rows directly would record a failure
    // for it.
    if (!table.good()) continue;
    for (const auto& r : Rows(std::string(VESKAR_REGISTRY_DIR) + "/members/" + c.at(0) + ".tsv")) {
      std::stringstream options(r.at(7));
      bool ctor = false;
      // Compares whole options between semicolons, so a longer word containing "ctor" does not
      // count, and a match is kept whatever follows it.
      for (std::string o; std::getline(options, o, ';');) ctor = ctor || o == "ctor";
      // An operator absent from the map counts as 0 outputs, so its row asks for no case.
      if (ctor && outputs[r.at(2)] > 1) rows.insert({r.at(0), r.at(2)});
    }
  }
  for (const Case& c : Cases()) typed.insert({c.cls, c.operator_name});
  // Equality works both ways: a row without a typed case fails, and so does a typed case whose row
  // is gone or renamed.
  EXPECT_EQ(rows, typed);
}

}  // namespace
