// The call sequences of the system, information and miscellaneous static classes and of the device
// classes (serial lines, I/O devices and channels, acquisition devices, compute devices, gnuplot),
// typed by hand from the class descriptions rather than from the registry, so that a wrong row or
// parameter description shows here: where the object goes, how every input is stored (in place,
// tuple, transcoded, wide, raw) and every output loaded, and each departure of a class from the
// encoding of its operator's global functions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VComputeDevice.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VFramegrabber.h"
#include "VeskarLib/VFunction1D.h"
#include "VeskarLib/VGnuplot.h"
#include "VeskarLib/VIOChannel.h"
#include "VeskarLib/VIODevice.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VInfo.h"
#include "VeskarLib/VMisc.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VSerial.h"
#include "VeskarLib/VSystem.h"
#include "VeskarLib/VWindow.h"
#include "VeskarLib/VXLDCont.h"
#include "veskarcore/veskarcore_testctl.h"
#include "../support/recorded_call.h"

using namespace VeskarLib;
using recorded_call::Fresh;
using vcore_test::Step;
using vcore_test::Value;

namespace {

// The steps of a case run from after Create up to the successful Delete (excluded).
using Case = SequenceCase;

// The recorded steps after Create, with the successful Delete dropped; empty when the call did not
// start with Create or end with that Delete.
std::vector<Step> Inner(int index, const std::vector<Step>& steps) {
  if (steps.size() < 2 || steps.front().kind != Step::Create || steps.front().index != index) return {};
  std::vector<Step> inner(steps.begin() + 1, steps.end());
  if (inner.back().kind == Step::Delete && inner.back().detail == 2) inner.pop_back();
  return inner;
}

// Every test leaves the core's counters as it found them.
class DeviceSequences : public ::testing::Test {
 protected:
  void SetUp() override { before_ = vcore_test::counters(); }
  void TearDown() override {
    vcore_test::unscript_all();
    EXPECT_EQ(vcore_test::describe(before_), vcore_test::describe(vcore_test::counters()));
  }
  static void Run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      RecordedCall r = RecordCall(c.index, c.outputs, c.call);
      EXPECT_EQ("", r.error) << c.what;
      EXPECT_EQ(Step::Delete, r.steps.empty() ? Step::Create : r.steps.back().kind) << c.what;
      EXPECT_EQ(vcore_test::describe(c.steps), vcore_test::describe(Inner(c.index, r.steps))) << c.what;
    }
  }
 private:
  vcore_test::Counters before_;
};

// The steps of a member or constructor whose output 0 is a new tool: the given ones, then its load.
std::vector<Step> Opened(std::vector<Step> steps) {
  steps.push_back({Step::LoadSingle, 0});
  return steps;
}

TEST_F(DeviceSequences, SystemMembers) {
  VTuple t(Vlong{1}), r0, r1;
  VString text, message;
  Vlong key = 0;
  const std::vector<Case> cases = {
      {"SetSystem general: both tuples transcoded", vop::kSetSystem, {},
       [&] { VSystem::SetSystem(VTuple("thread_num"), VTuple("4")); },
       {{Step::StoreEnc, 0, 1}, {Step::StoreEnc, 1, 1}, {Step::Call}}},
      {"SetSystem char form: the same inputs as the general form", vop::kSetSystem, {},
       [&] { VSystem::SetSystem("thread_num", "4"); },
       {{Step::StoreEnc, 0, 1}, {Step::StoreEnc, 1, 1}, {Step::Call}}},
      {"the global SetSystem: the same call", vop::kSetSystem,
       {}, [&] { SetSystem(VTuple("thread_num"), VTuple("4")); },
       {{Step::StoreEnc, 0, 1}, {Step::StoreEnc, 1, 1}, {Step::Call}}},
      {"SetAopInfo general: the last input plainly even when it holds strings", vop::kSetAopInfo, {},
       [&] { VSystem::SetAopInfo(t, t, t, "model", VTuple("text")); },
       {{Step::StoreEnc, 0, 1}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::StoreEnc, 3, 1},
        {Step::StoreTuple, 4}, {Step::Call}}},
      {"SetAopInfo scalar: the last input an integer in place", vop::kSetAopInfo, {},
       [&] { VSystem::SetAopInfo("op", "iconic_type", "byte", "model", 3); },
       {{Step::StoreEnc, 0, 1}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::StoreEnc, 3, 1},
        {Step::StoreSingle, 4, 1}, {Step::Call}}},
      {"GetAopInfo general: four transcoded inputs, the tuple decoded", vop::kGetAopInfo, {},
       [&] { r0 = VSystem::GetAopInfo(t, t, t, VString("model")); },
       {{Step::StoreEnc, 0, 1}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::StoreEnc, 3, 1},
        {Step::InitOutp, 0}, {Step::Call}, {Step::LoadEnc, 0}}},
      {"GetAopInfo char form: the index tuples transcoded too, one decoded string", vop::kGetAopInfo, {{Value::S("x")}},
       [&] { text = VSystem::GetAopInfo("op", t, t, "model"); },
       {{Step::StoreEnc, 0, 1}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::StoreEnc, 3, 1},
        {Step::InitOutp, 0}, {Step::Call}, {Step::LoadString, 0}}},
      {"GetAopInfo wide form: the strings wide, the index tuples plainly", vop::kGetAopInfo, {{Value::S("x")}},
       [&] { text = VSystem::GetAopInfo(L"op", t, t, L"model"); },
       {{Step::StoreWide, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreWide, 3},
        {Step::InitOutp, 0}, {Step::Call}, {Step::LoadString, 0}}},
      {"GetExtendedErrorInfo: three outputs, the strings decoded", vop::kGetExtendedErrorInfo,
       {{Value::S("op")}, {Value::L(9050)}, {Value::S("text")}},
       [&] { text = VSystem::GetExtendedErrorInfo(&key, &message); },
       {{Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::Call}, {Step::LoadString, 0},
        {Step::LoadSingle, 1}, {Step::LoadString, 2}}},
      {"InterruptOperator: an integer and a wide string", vop::kInterruptOperator, {},
       [&] { VSystem::InterruptOperator(7, L"cancel"); },
       {{Step::StoreSingle, 0, 1}, {Step::StoreWide, 1}, {Step::Call}}},
  };
  Run(cases);
  // A null pointer discards the integer output; the module tuple is still returned.
  RecordedCall r = RecordCall(vop::kGetModules, {{Value::S("core")}, {Value::L(5)}}, [&] { r1 = VSystem::GetModules(nullptr); });
  EXPECT_EQ("", r.error);
  EXPECT_EQ(1, r1.Length());
}

TEST_F(DeviceSequences, InformationMembers) {
  VTuple r0, r1, r2, r3;
  VString text;
  Vlong n[4] = {};
  const std::vector<Case> cases = {
      {"GetParamNum: the operator's name raw, six outputs in order", vop::kGetParamNum,
       {{Value::S("Threshold")}, {Value::L(1)}, {Value::L(1)}, {Value::L(2)}, {Value::L(0)}, {Value::S("iconic")}},
       [&] { text = VInfo::GetParamNum(VString("threshold"), &n[0], &n[1], &n[2], &n[3], &text); },
       {{Step::StoreSingle, 0, 4}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::InitOutp, 3},
        {Step::InitOutp, 4}, {Step::InitOutp, 5}, {Step::Call}, {Step::LoadString, 0}, {Step::LoadSingle, 1},
        {Step::LoadSingle, 2}, {Step::LoadSingle, 3}, {Step::LoadSingle, 4}, {Step::LoadString, 5}}},
      {"GetOperatorName: the same text transcoded", vop::kGetOperatorName, {},
       [&] { r0 = VInfo::GetOperatorName(VString("threshold")); },
       {{Step::StoreEnc, 0, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadEnc, 0}}},
      {"GetParamTypes char form: the name raw, both outputs decoded", vop::kGetParamTypes, {},
       [&] { r0 = VInfo::GetParamTypes("threshold", &r1); },
       {{Step::StoreSingle, 0, 4}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadEnc, 0},
        {Step::LoadEnc, 1}}},
      {"GetOperatorInfo VString form: the name raw, the slot transcoded", vop::kGetOperatorInfo, {},
       [&] { r0 = VInfo::GetOperatorInfo(VString("threshold"), VString("abstract")); },
       {{Step::StoreSingle, 0, 4}, {Step::StoreEnc, 1, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadEnc, 0}}},
      {"GetOperatorInfo wide form: both wide", vop::kGetOperatorInfo, {},
       [&] { r0 = VInfo::GetOperatorInfo(L"threshold", L"abstract"); },
       {{Step::StoreWide, 0}, {Step::StoreWide, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadEnc, 0}}},
      {"GetParamInfo: the name raw, the parameter and item transcoded", vop::kGetParamInfo, {},
       [&] { r0 = VInfo::GetParamInfo("threshold", "MinGray", "multivalue"); },
       {{Step::StoreSingle, 0, 4}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::InitOutp, 0}, {Step::Call},
        {Step::LoadEnc, 0}}},
      {"GetKeywords: the name raw", vop::kGetKeywords, {}, [&] { r0 = VInfo::GetKeywords("threshold"); },
       {{Step::StoreSingle, 0, 4}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadEnc, 0}}},
      {"SearchOperator: the keyword transcoded", vop::kSearchOperator,
       {}, [&] { r0 = VInfo::SearchOperator("Threshold"); },
       {{Step::StoreEnc, 0, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadEnc, 0}}},
      {"QueryColored: the tuple undecoded", vop::kQueryColored, {}, [&] { r0 = VInfo::QueryColored(); },
       {{Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}}},
      {"QueryShape: the tuple decoded", vop::kQueryShape, {}, [&] { r0 = VInfo::QueryShape(); },
       {{Step::InitOutp, 0}, {Step::Call}, {Step::LoadEnc, 0}}},
      {"GetComprise: the window's handle, one decoded string", vop::kGetComprise, {{Value::S("object")}},
       [&] { text = VInfo::GetComprise(VWindow(VHandle())); },
       {{Step::StoreSingle, 0, 16}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadString, 0}}},
      {"InfoFramegrabber: both strings transcoded, both outputs decoded", vop::kInfoFramegrabber,
       {{Value::S("info")}, {}},
       [&] { text = VInfo::InfoFramegrabber("File", "info_boards", &r1); },
       {{Step::StoreEnc, 0, 1}, {Step::StoreEnc, 1, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call},
        {Step::LoadString, 0}, {Step::LoadEnc, 1}}},
  };
  Run(cases);
}

TEST_F(DeviceSequences, MiscellaneousMembers) {
  VTuple t(Vlong{1}), r[8];
  double d0 = 0, d1 = 0;
  Vlong parallel = 0;
  VImage map;
  const std::vector<Case> cases = {
      {"WriteTuple char form: the tuple and the name transcoded", vop::kWriteTuple, {},
       [&] { VMisc::WriteTuple(VTuple("ä"), "values.tup"); },
       {{Step::StoreEnc, 0, 1}, {Step::StoreEnc, 1, 1}, {Step::Call}}},
      {"WriteTuple wide form: the tuple (text) transcoded, the name wide", vop::kWriteTuple, {},
       [&] { VMisc::WriteTuple(VTuple("ä"), L"values.tup"); }, {{Step::StoreEnc, 0, 1}, {Step::StoreWide, 1}, {Step::Call}}},
      {"ReadOcrTrainfNames general: the first output decoded, the second plain", vop::kReadOcrTrainfNames, {},
       [&] { r[0] = VMisc::ReadOcrTrainfNames(t, &r[1]); },
       {{Step::StoreEnc, 0, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadEnc, 0},
        {Step::LoadTuple, 1}}},
      {"InfoSmooth: an integer answered, the coefficients plain", vop::kInfoSmooth, {{Value::L(5)}, {}},
       [&] { (void)VMisc::InfoSmooth("deriche2", 0.5, &r[0]); },
       {{Step::StoreEnc, 0, 1}, {Step::StoreSingle, 1, 2}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call},
        {Step::LoadSingle, 0}, {Step::LoadTuple, 1}}},
      {"CloseAllMeasures: no parameter", vop::kCloseAllMeasures,
       {}, [&] { VMisc::CloseAllMeasures(); }, {{Step::Call}}},
      {"the global CloseAllMeasures: the same call", vop::kCloseAllMeasures,
       {}, [&] { CloseAllMeasures(); }, {{Step::Call}}},
      {"AngleLx scalar: four reals, one real answered", vop::kAngleLx, {{Value::D(0.5)}},
       [&] { d0 = VMisc::AngleLx(1.0, 2.0, 3.0, 4.0); },
       {{Step::StoreSingle, 0, 2}, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2}, {Step::StoreSingle, 3, 2},
        {Step::InitOutp, 0}, {Step::Call}, {Step::LoadSingle, 0}}},
      {"IntersectionLl scalar: the third output an integer", vop::kIntersectionLl,
       {{Value::D(1)}, {Value::D(2)}, {Value::L(0)}},
       [&] { VMisc::IntersectionLl(0, 0, 1, 1, 0, 1, 1, 0, &d0, &d1, &parallel); },
       {{Step::StoreSingle, 0, 2}, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2}, {Step::StoreSingle, 3, 2},
        {Step::StoreSingle, 4, 2}, {Step::StoreSingle, 5, 2}, {Step::StoreSingle, 6, 2}, {Step::StoreSingle, 7, 2},
        {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::Call}, {Step::LoadSingle, 0},
        {Step::LoadSingle, 1}, {Step::LoadSingle, 2}}},
      {"ConvertPoint3dCartToSpher general: the first output returned, the rest through pointers",
       vop::kConvertPoint3dCartToSpher, {},
       [&] { r[0] = VMisc::ConvertPoint3dCartToSpher(t, t, t, "-y", "-z", &r[1], &r[2]); },
       {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreEnc, 3, 1},
        {Step::StoreEnc, 4, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::Call},
        {Step::LoadTuple, 0}, {Step::LoadTuple, 1}, {Step::LoadTuple, 2}}},
      {"PartitionLines general: four plain tuples, the last four transcoded", vop::kPartitionLines, {},
       [&] { VMisc::PartitionLines(VTuple("a"), t, t, t, t, VString("and"), t, t, &r[0], &r[1], &r[2], &r[3], &r[4],
                                   &r[5], &r[6], &r[7]); },
       {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreTuple, 3},
        {Step::StoreEnc, 4, 1}, {Step::StoreEnc, 5, 1}, {Step::StoreEnc, 6, 1}, {Step::StoreEnc, 7, 1},
        {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::InitOutp, 3}, {Step::InitOutp, 4},
        {Step::InitOutp, 5}, {Step::InitOutp, 6}, {Step::InitOutp, 7}, {Step::Call}, {Step::LoadTuple, 0},
        {Step::LoadTuple, 1}, {Step::LoadTuple, 2}, {Step::LoadTuple, 3}, {Step::LoadTuple, 4}, {Step::LoadTuple, 5},
        {Step::LoadTuple, 6}, {Step::LoadTuple, 7}}},
      {"GenArbitraryDistortionMap: the map an iconic output, returned", vop::kGenArbitraryDistortionMap, {},
       [&] { map = VMisc::GenArbitraryDistortionMap(4, t, t, 2, 8, 8, "bilinear"); },
       {{Step::StoreSingle, 0, 1}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreSingle, 3, 1},
        {Step::StoreSingle, 4, 1}, {Step::StoreSingle, 5, 1}, {Step::StoreEnc, 6, 1}, {Step::InitOutp, 1},
        {Step::Call}, {Step::LoadIconic, 1}}},
  };
  Run(cases);
}

TEST_F(DeviceSequences, SerialAndGnuplotMembers) {
  VSerial serial;
  VGnuplot plot;
  VImage image = Fresh<VImage>();
  VFunction1D function;
  VTuple t(Vlong{1}), r0;
  Vlong n[5] = {};
  VString flow, parity;
  const std::vector<Case> cases = {
      {"WriteSerial(Vlong): one integer in place", vop::kWriteSerial, {}, [&] { serial.WriteSerial(65); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreSingle, 1, 1}, {Step::Call}}},
      {"WriteSerial(VTuple): the tuple plainly, also with strings", vop::kWriteSerial,
       {}, [&] { serial.WriteSerial(VTuple("ä")); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreTuple, 1}, {Step::Call}}},
      {"ReadSerial: the data undecoded", vop::kReadSerial, {}, [&] { r0 = serial.ReadSerial(4); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreSingle, 1, 1}, {Step::InitOutp, 0}, {Step::Call},
        {Step::LoadTuple, 0}}},
      {"GetSerialParam: seven outputs in order, the two strings decoded", vop::kGetSerialParam,
       {{Value::L(9600)}, {Value::L(8)}, {Value::S("none")}, {Value::S("none")}, {Value::L(1)}, {Value::L(0)},
        {Value::L(0)}},
       [&] { (void)serial.GetSerialParam(&n[0], &flow, &parity, &n[1], &n[2], &n[3]); },
       {{Step::StoreSingle, 0, 16}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::InitOutp, 3},
        {Step::InitOutp, 4}, {Step::InitOutp, 5}, {Step::InitOutp, 6}, {Step::Call}, {Step::LoadSingle, 0},
        {Step::LoadSingle, 1}, {Step::LoadString, 2}, {Step::LoadString, 3}, {Step::LoadSingle, 4},
        {Step::LoadSingle, 5}, {Step::LoadSingle, 6}}},
      {"SetSerialParam char form: five integers and two transcoded strings in order", vop::kSetSerialParam, {},
       [&] { serial.SetSerialParam(9600, 8, "none", "even", 1, 100, 10); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreSingle, 1, 1}, {Step::StoreSingle, 2, 1}, {Step::StoreEnc, 3, 1},
        {Step::StoreEnc, 4, 1}, {Step::StoreSingle, 5, 1}, {Step::StoreSingle, 6, 1}, {Step::StoreSingle, 7, 1},
        {Step::Call}}},
      {"SetSerialParam general: all seven transcoded", vop::kSetSerialParam, {},
       [&] { serial.SetSerialParam(t, t, VString("none"), VString("even"), t, t, t); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::StoreEnc, 3, 1},
        {Step::StoreEnc, 4, 1}, {Step::StoreEnc, 5, 1}, {Step::StoreEnc, 6, 1}, {Step::StoreEnc, 7, 1},
        {Step::Call}}},
      {"GnuplotPlotFunct1d: the function's values as a plain tuple", vop::kGnuplotPlotFunct1d, {},
       [&] { plot.GnuplotPlotFunct1d(function); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreTuple, 1}, {Step::Call}}},
      {"GnuplotPlotCtrl with an empty tuple", vop::kGnuplotPlotCtrl, {}, [&] { plot.GnuplotPlotCtrl(VTuple()); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreTuple, 1}, {Step::Call}}},
      {"GnuplotPlotImage general: the image, two plain tuples, the string transcoded", vop::kGnuplotPlotImage, {},
       [&] { plot.GnuplotPlotImage(image, 64, 64, t, t, VString("hidden3d")); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreIconic, 1}, {Step::StoreSingle, 1, 1}, {Step::StoreSingle, 2, 1},
        {Step::StoreTuple, 3}, {Step::StoreTuple, 4}, {Step::StoreEnc, 5, 1}, {Step::Call}}},
      {"GnuplotPlotImage wide form: reals in place, the string wide", vop::kGnuplotPlotImage, {},
       [&] { plot.GnuplotPlotImage(image, 64, 64, 30.0, 40.0, L"hidden3d"); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreIconic, 1}, {Step::StoreSingle, 1, 1}, {Step::StoreSingle, 2, 1},
        {Step::StoreSingle, 3, 2}, {Step::StoreSingle, 4, 2}, {Step::StoreWide, 5}, {Step::Call}}},
  };
  Run(cases);
  Run({
      {"VSerial(const char*): open_serial with the port transcoded", vop::kOpenSerial, {{Value::H("serial")}},
       [&] { EXPECT_TRUE(VSerial("/dev/ttyS0").IsInitialized()); },
       Opened({{Step::StoreEnc, 0, 1}, {Step::InitOutp, 0}, {Step::Call}})},
      {"GnuplotOpenPipe: no input, the pipe into the object", vop::kGnuplotOpenPipe, {{Value::H("gnuplot")}},
       [&] { plot.GnuplotOpenPipe(); }, Opened({{Step::InitOutp, 0}, {Step::Call}})},
  });
  EXPECT_TRUE(plot.IsInitialized());
}

TEST_F(DeviceSequences, IoDeviceAndChannelMembers) {
  VIODevice device;
  VIOChannel channel;
  VIOChannelArray channels, opened;
  VTuple t(Vlong{1}), r0, r1;
  const std::vector<Case> cases = {
      {"QueryIoDevice wide form: the name wide, the tuple plainly (the global function transcodes it)",
       vop::kQueryIoDevice, {},
       [&] { r0 = device.QueryIoDevice(L"port", VTuple("ä")); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreWide, 1}, {Step::StoreTuple, 2}, {Step::InitOutp, 0}, {Step::Call},
        {Step::LoadEnc, 0}}},
      {"ControlIoDevice char form: both strings transcoded", vop::kControlIoDevice, {},
       [&] { r0 = device.ControlIoDevice("reset", "all"); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::InitOutp, 0}, {Step::Call},
        {Step::LoadEnc, 0}}},
      {"QueryIoInterface: callable without a device", vop::kQueryIoInterface,
       {}, [&] { r0 = VIODevice::QueryIoInterface("GigE", "info"); },
       {{Step::StoreEnc, 0, 1}, {Step::StoreEnc, 1, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadEnc, 0}}},
      {"WriteIoChannel static: the values transcoded", vop::kWriteIoChannel, {},
       [&] { r0 = VIOChannel::WriteIoChannel(channels, VTuple("ä")); },
       {{Step::StoreTuple, 0}, {Step::StoreEnc, 1, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}}},
      {"WriteIoChannel on the channel: the values raw (the static member transcodes them)", vop::kWriteIoChannel, {},
       [&] { r0 = channel.WriteIoChannel(VTuple("ä")); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreTuple, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}}},
      {"ReadIoChannel static: the values decoded, the status plain", vop::kReadIoChannel, {},
       [&] { r0 = VIOChannel::ReadIoChannel(channels, &r1); },
       {{Step::StoreTuple, 0}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadEnc, 0},
        {Step::LoadTuple, 1}}},
      {"ReadIoChannel on the channel: the values raw (the static member decodes them)", vop::kReadIoChannel, {},
       [&] { r0 = channel.ReadIoChannel(&r1); },
       {{Step::StoreSingle, 0, 16}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadTuple, 0},
        {Step::LoadTuple, 1}}},
      {"ControlIoChannel wide form: the action wide, the argument (text) transcoded", vop::kControlIoChannel, {},
       [&] { r0 = channel.ControlIoChannel(L"reset", VTuple("ä")); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreWide, 1}, {Step::StoreEnc, 2, 1}, {Step::InitOutp, 0}, {Step::Call},
        {Step::LoadEnc, 0}}},
      {"ControlIoChannel static with an empty array: an empty tuple as input 0", vop::kControlIoChannel, {},
       [&] { r0 = VIOChannel::ControlIoChannel(channels, "reset", t); },
       {{Step::StoreTuple, 0}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::InitOutp, 0}, {Step::Call},
        {Step::LoadEnc, 0}}},
      {"GetIoChannelParam on the channel: one name transcoded", vop::kGetIoChannelParam, {},
       [&] { r0 = channel.GetIoChannelParam("direction"); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreEnc, 1, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadEnc, 0}}},
      {"OpenIoChannel with a tuple of names: an empty array when no handle comes back", vop::kOpenIoChannel, {},
       [&] {
         VIOChannelArray opened = device.OpenIoChannel(VTuple("a"), t, t);
         EXPECT_EQ(0, opened.Length());
       },
       {{Step::StoreSingle, 0, 16}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::StoreEnc, 3, 1},
        {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}}},
  };
  Run(cases);
  const Value oneChannel = Value::H("io_channel");
  Run({
      {"VIODevice(const char*, ...): every input transcoded", vop::kOpenIoDevice, {{Value::H("io_device")}},
       [&] { EXPECT_TRUE(VIODevice("GigE", t, t, t).IsInitialized()); },
       Opened({{Step::StoreEnc, 0, 1}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::StoreEnc, 3, 1},
               {Step::InitOutp, 0}, {Step::Call}})},
      {"VIODevice(const wchar_t*, ...): the name wide, the device names and values (text) transcoded",
       vop::kOpenIoDevice, {{Value::H("io_device")}},
       [&] { VIODevice d(L"GigE", t, t, t); },
       Opened({{Step::StoreWide, 0}, {Step::StoreEnc, 1, 1}, {Step::StoreTuple, 2}, {Step::StoreEnc, 3, 1},
               {Step::InitOutp, 0}, {Step::Call}})},
      {"OpenIoChannel wide form: the name wide, the parameter names plain, the values (text) transcoded, one channel returned",
       vop::kOpenIoChannel, {{oneChannel}},
       [&] { EXPECT_TRUE(device.OpenIoChannel(L"port", t, t).IsInitialized()); },
       Opened({{Step::StoreSingle, 0, 16}, {Step::StoreWide, 1}, {Step::StoreTuple, 2}, {Step::StoreEnc, 3, 1},
               {Step::InitOutp, 0}, {Step::Call}})},
      {"OpenIoChannel with a tuple of names: one channel per answered handle", vop::kOpenIoChannel,
       {{oneChannel, oneChannel}},
       [&] { opened = device.OpenIoChannel(VTuple("a"), t, t); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::StoreEnc, 3, 1},
        {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}}},
      {"VIOChannel(device, const wchar_t*, ...): the device first, the names plain, the values (text) transcoded",
       vop::kOpenIoChannel, {{oneChannel}},
       [&] { VIOChannel c(device, L"port", t, t); },
       Opened({{Step::StoreSingle, 0, 16}, {Step::StoreWide, 1}, {Step::StoreTuple, 2}, {Step::StoreEnc, 3, 1},
               {Step::InitOutp, 0}, {Step::Call}})},
      {"VIOChannel::OpenIoChannel(device, const char*, ...): into the object", vop::kOpenIoChannel, {{oneChannel}},
       [&] { channel.OpenIoChannel(device, "port", t, t); },
       Opened({{Step::StoreSingle, 0, 16}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::StoreEnc, 3, 1},
               {Step::InitOutp, 0}, {Step::Call}})},
  });
  EXPECT_TRUE(channel.IsInitialized());
  ASSERT_EQ(2, opened.Length());
  EXPECT_TRUE(opened.Tools()[0].IsInitialized());
  EXPECT_TRUE(opened.Tools()[1].IsInitialized());
  EXPECT_FALSE(opened.Tools()[0] == opened.Tools()[1]) << "a channel of its own for every handle";
}

TEST_F(DeviceSequences, FramegrabberAndComputeDeviceMembers) {
  VFramegrabber grabber;
  VComputeDevice compute;
  VTuple t(Vlong{1}), r0, r1, r2;
  void* context = nullptr;
  const std::vector<Case> cases = {
      {"SetFramegrabberCallback with two null pointers: the integers 0 and 0", vop::kSetFramegrabberCallback, {},
       [&] { grabber.SetFramegrabberCallback("transfer_end", nullptr, nullptr); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreEnc, 1, 1}, {Step::StoreSingle, 2, 1}, {Step::StoreSingle, 3, 1},
        {Step::Call}}},
      {"GetFramegrabberCallback: two pointers back from integers", vop::kGetFramegrabberCallback,
       {{Value::L(0x1000)}, {Value::L(0x2000)}},
       [&] {
         void* function = grabber.GetFramegrabberCallback("transfer_end", &context);
         EXPECT_EQ(reinterpret_cast<void*>(0x1000), function);
         EXPECT_EQ(reinterpret_cast<void*>(0x2000), context);
       },
       {{Step::StoreSingle, 0, 16}, {Step::StoreEnc, 1, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call},
        {Step::LoadSingle, 0}, {Step::LoadSingle, 1}}},
      {"GetFramegrabberLut: three tuples undecoded", vop::kGetFramegrabberLut,
       {}, [&] { grabber.GetFramegrabberLut(&r0, &r1, &r2); },
       {{Step::StoreSingle, 0, 16}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::Call},
        {Step::LoadTuple, 0}, {Step::LoadTuple, 1}, {Step::LoadTuple, 2}}},
      {"GetFramegrabberParam: decoded", vop::kGetFramegrabberParam,
       {}, [&] { r0 = grabber.GetFramegrabberParam("revision"); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreEnc, 1, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadEnc, 0}}},
      {"QueryAvailableComputeDevices: undecoded", vop::kQueryAvailableComputeDevices,
       {}, [&] { r0 = VComputeDevice::QueryAvailableComputeDevices(); },
       {{Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}}},
      {"GetComputeDeviceInfo: decoded", vop::kGetComputeDeviceInfo,
       {}, [&] { r0 = VComputeDevice::GetComputeDeviceInfo(0, "name"); },
       {{Step::StoreSingle, 0, 1}, {Step::StoreEnc, 1, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadEnc, 0}}},
      {"InitComputeDevice: the tuple transcoded", vop::kInitComputeDevice,
       {}, [&] { compute.InitComputeDevice(VTuple("all")); },
       {{Step::StoreSingle, 0, 16}, {Step::StoreEnc, 1, 1}, {Step::Call}}},
      {"ReleaseAllComputeDevices static and global: the same call", vop::kReleaseAllComputeDevices, {},
       [&] {
         VComputeDevice::ReleaseAllComputeDevices();
         ReleaseAllComputeDevices();
       },
       {{Step::Call}, {Step::Delete, 0, 2}, {Step::Create, vop::kReleaseAllComputeDevices}, {Step::Call}}},
  };
  Run(cases);
  // A null void** discards the context; the function pointer is still answered.
  void* function = nullptr;
  RecordedCall r = RecordCall(vop::kGetFramegrabberCallback, {{Value::L(0x1000)}, {Value::L(0x2000)}},
                              [&] { function = grabber.GetFramegrabberCallback(L"transfer_end", nullptr); });
  EXPECT_EQ("", r.error);
  EXPECT_EQ(reinterpret_cast<void*>(0x1000), function);
  const std::vector<Step> open = {
      {Step::StoreEnc, 0, 1},  {Step::StoreSingle, 1, 1}, {Step::StoreSingle, 2, 1}, {Step::StoreSingle, 3, 1},
      {Step::StoreSingle, 4, 1}, {Step::StoreSingle, 5, 1}, {Step::StoreSingle, 6, 1}, {Step::StoreEnc, 7, 1},
      {Step::StoreTuple, 8},   {Step::StoreEnc, 9, 1},    {Step::StoreEnc, 10, 1},   {Step::StoreEnc, 11, 1},
      {Step::StoreEnc, 12, 1}, {Step::StoreEnc, 13, 1},   {Step::StoreTuple, 14},    {Step::StoreTuple, 15},
      {Step::InitOutp, 0},     {Step::Call}};
  auto openFramegrabber = [&] { grabber.OpenFramegrabber("File", 1, 1, 0, 0, 0, 0, "default", t, t, t, "false", t, t, t, t); };
  Run({
      {"OpenFramegrabber general: inputs 8, 14 and 15 plain, 9, 10, 12 and 13 transcoded", vop::kOpenFramegrabber,
       {{Value::H("framegrabber")}}, openFramegrabber, Opened(open)},
      {"VComputeDevice(Vlong) opens a device: the integer is never a handle", vop::kOpenComputeDevice,
       {{Value::H("compute_device")}},
       [&] { compute = VComputeDevice(Vlong{0}); }, Opened({{Step::StoreSingle, 0, 1}, {Step::InitOutp, 0}, {Step::Call}})},
  });
  EXPECT_TRUE(compute.IsInitialized());

  // An acquisition device answered as an I/O device is refused by the type check: the instance is
  // ended with the output pending and the object keeps the device it held.
  const VFramegrabber held = grabber;
  ASSERT_TRUE(held.IsInitialized());
  r = RecordCall(vop::kOpenFramegrabber, {{Value::H("io_device")}}, openFramegrabber);
  EXPECT_EQ("AssertHandleType 2", r.error);
  std::vector<Step> refused = open;
  refused.insert(refused.begin(), {Step::Create, vop::kOpenFramegrabber});
  refused.push_back({Step::Delete, 0, 9400, 1});
  EXPECT_EQ(vcore_test::describe(refused), vcore_test::describe(r.steps));
  EXPECT_TRUE(grabber == held);
  EXPECT_EQ(0, vcore_test::counters().instances);
}

TEST_F(DeviceSequences, ComputeDeviceArrayTakesIntegersAsHandleValues) {
  // SetFromTuple sets an integer element as a handle value, as for every array class: it never
  // opens a device, although the class's constructor from a Vlong does.
  VComputeDeviceArray devices;
  std::vector<Step> steps;
  EXPECT_EQ("", recorded_call::Record([&] { devices.SetFromTuple(VTuple(Vlong{0})); }, &steps));
  EXPECT_EQ("[]", vcore_test::describe(steps));
  ASSERT_EQ(1, devices.Length());
  EXPECT_FALSE(devices.Tools()[0].IsInitialized());
}

}  // namespace
