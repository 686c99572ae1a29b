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
#include "support/recorded_call.h"
#include "support/steps.h"
#include "error_codes.h"
#include "semantic_types.h"

using namespace steps;

using namespace VeskarLib;
using recorded_call::Fresh;
using vcore_test::Step;
using vcore_test::Value;

namespace {

// The steps of a case run from after Create up to the successful Delete (excluded).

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
  static void Run(const std::vector<SequenceCase>& cases) {
    for (const SequenceCase& c : cases) {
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
  steps.push_back(LoadSingle(0));
  return steps;
}

TEST_F(DeviceSequences, SystemMembers) {
  VTuple t(Vlong{1}), r0, r1;
  VString text, message;
  Vlong key = 0;
  const std::vector<SequenceCase> cases = {
      {"SetSystem general: both tuples transcoded", vop::kSetSystem, {},
       [&] { VSystem::SetSystem(VTuple("thread_num"), VTuple("4")); },
       {StoreEnc(0), StoreEnc(1), Call()}},
      {"SetSystem char form: the same inputs as the general form", vop::kSetSystem, {},
       [&] { VSystem::SetSystem("thread_num", "4"); },
       {StoreEnc(0), StoreEnc(1), Call()}},
      {"the global SetSystem: the same call", vop::kSetSystem,
       {}, [&] { SetSystem(VTuple("thread_num"), VTuple("4")); },
       {StoreEnc(0), StoreEnc(1), Call()}},
      {"SetAopInfo general: the last input plainly even when it holds strings", vop::kSetAopInfo, {},
       [&] { VSystem::SetAopInfo(t, t, t, "model", VTuple("text")); },
       {StoreEnc(0), StoreEnc(1), StoreEnc(2), StoreEnc(3),
        StoreTuple(4), Call()}},
      {"SetAopInfo scalar: the last input an integer in place", vop::kSetAopInfo, {},
       [&] { VSystem::SetAopInfo("op", "iconic_type", "byte", "model", 3); },
       {StoreEnc(0), StoreEnc(1), StoreEnc(2), StoreEnc(3),
        StoreSingle(4, V_TYPE_LONG), Call()}},
      {"GetAopInfo general: four transcoded inputs, the tuple decoded", vop::kGetAopInfo, {},
       [&] { r0 = VSystem::GetAopInfo(t, t, t, VString("model")); },
       {StoreEnc(0), StoreEnc(1), StoreEnc(2), StoreEnc(3),
        InitOutp(0), Call(), LoadEnc(0)}},
      {"GetAopInfo char form: the index tuples transcoded too, one decoded string", vop::kGetAopInfo, {{Value::S("x")}},
       [&] { text = VSystem::GetAopInfo("op", t, t, "model"); },
       {StoreEnc(0), StoreEnc(1), StoreEnc(2), StoreEnc(3),
        InitOutp(0), Call(), LoadString(0)}},
      {"GetAopInfo wide form: the strings wide, the index tuples plainly", vop::kGetAopInfo, {{Value::S("x")}},
       [&] { text = VSystem::GetAopInfo(L"op", t, t, L"model"); },
       {StoreWide(0), StoreTuple(1), StoreTuple(2), StoreWide(3),
        InitOutp(0), Call(), LoadString(0)}},
      {"GetExtendedErrorInfo: three outputs, the strings decoded", vop::kGetExtendedErrorInfo,
       {{Value::S("op")}, {Value::L(verr::kErrNotAvailable)}, {Value::S("text")}},
       [&] { text = VSystem::GetExtendedErrorInfo(&key, &message); },
       {InitOutp(0), InitOutp(1), InitOutp(2), Call(), LoadString(0),
        LoadSingle(1), LoadString(2)}},
      {"InterruptOperator: an integer and a wide string", vop::kInterruptOperator, {},
       [&] { VSystem::InterruptOperator(7, L"cancel"); },
       {StoreSingle(0, V_TYPE_LONG), StoreWide(1), Call()}},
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
  const std::vector<SequenceCase> cases = {
      {"GetParamNum: the operator's name raw, six outputs in order", vop::kGetParamNum,
       {{Value::S("Threshold")}, {Value::L(1)}, {Value::L(1)}, {Value::L(2)}, {Value::L(0)}, {Value::S("iconic")}},
       [&] { text = VInfo::GetParamNum(VString("threshold"), &n[0], &n[1], &n[2], &n[3], &text); },
       {StoreSingle(0, V_TYPE_STRING), InitOutp(0), InitOutp(1), InitOutp(2), InitOutp(3),
        InitOutp(4), InitOutp(5), Call(), LoadString(0), LoadSingle(1),
        LoadSingle(2), LoadSingle(3), LoadSingle(4), LoadString(5)}},
      {"GetOperatorName: the same text transcoded", vop::kGetOperatorName, {},
       [&] { r0 = VInfo::GetOperatorName(VString("threshold")); },
       {StoreEnc(0), InitOutp(0), Call(), LoadEnc(0)}},
      {"GetParamTypes char form: the name raw, both outputs decoded", vop::kGetParamTypes, {},
       [&] { r0 = VInfo::GetParamTypes("threshold", &r1); },
       {StoreSingle(0, V_TYPE_STRING), InitOutp(0), InitOutp(1), Call(), LoadEnc(0),
        LoadEnc(1)}},
      {"GetOperatorInfo VString form: the name raw, the slot transcoded", vop::kGetOperatorInfo, {},
       [&] { r0 = VInfo::GetOperatorInfo(VString("threshold"), VString("abstract")); },
       {StoreSingle(0, V_TYPE_STRING), StoreEnc(1), InitOutp(0), Call(), LoadEnc(0)}},
      {"GetOperatorInfo wide form: both wide", vop::kGetOperatorInfo, {},
       [&] { r0 = VInfo::GetOperatorInfo(L"threshold", L"abstract"); },
       {StoreWide(0), StoreWide(1), InitOutp(0), Call(), LoadEnc(0)}},
      {"GetParamInfo: the name raw, the parameter and item transcoded", vop::kGetParamInfo, {},
       [&] { r0 = VInfo::GetParamInfo("threshold", "MinGray", "multivalue"); },
       {StoreSingle(0, V_TYPE_STRING), StoreEnc(1), StoreEnc(2), InitOutp(0), Call(),
        LoadEnc(0)}},
      {"GetKeywords: the name raw", vop::kGetKeywords, {}, [&] { r0 = VInfo::GetKeywords("threshold"); },
       {StoreSingle(0, V_TYPE_STRING), InitOutp(0), Call(), LoadEnc(0)}},
      {"SearchOperator: the keyword transcoded", vop::kSearchOperator,
       {}, [&] { r0 = VInfo::SearchOperator("Threshold"); },
       {StoreEnc(0), InitOutp(0), Call(), LoadEnc(0)}},
      {"QueryColored: the tuple undecoded", vop::kQueryColored, {}, [&] { r0 = VInfo::QueryColored(); },
       {InitOutp(0), Call(), LoadTuple(0)}},
      {"QueryShape: the tuple decoded", vop::kQueryShape, {}, [&] { r0 = VInfo::QueryShape(); },
       {InitOutp(0), Call(), LoadEnc(0)}},
      {"GetComprise: the window's handle, one decoded string", vop::kGetComprise, {{Value::S("object")}},
       [&] { text = VInfo::GetComprise(VWindow(VHandle())); },
       {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadString(0)}},
      {"InfoFramegrabber: both strings transcoded, both outputs decoded", vop::kInfoFramegrabber,
       {{Value::S("info")}, {}},
       [&] { text = VInfo::InfoFramegrabber("File", "info_boards", &r1); },
       {StoreEnc(0), StoreEnc(1), InitOutp(0), InitOutp(1), Call(),
        LoadString(0), LoadEnc(1)}},
  };
  Run(cases);
}

TEST_F(DeviceSequences, MiscellaneousMembers) {
  VTuple t(Vlong{1}), r[8];
  double d0 = 0, d1 = 0;
  Vlong parallel = 0;
  VImage map;
  const std::vector<SequenceCase> cases = {
      {"WriteTuple char form: the tuple and the name transcoded", vop::kWriteTuple, {},
       [&] { VMisc::WriteTuple(VTuple("ä"), "values.tup"); },
       {StoreEnc(0), StoreEnc(1), Call()}},
      {"WriteTuple wide form: the tuple (text) transcoded, the name wide", vop::kWriteTuple, {},
       [&] { VMisc::WriteTuple(VTuple("ä"), L"values.tup"); }, {StoreEnc(0), StoreWide(1), Call()}},
      {"ReadOcrTrainfNames general: the first output decoded, the second plain", vop::kReadOcrTrainfNames, {},
       [&] { r[0] = VMisc::ReadOcrTrainfNames(t, &r[1]); },
       {StoreEnc(0), InitOutp(0), InitOutp(1), Call(), LoadEnc(0),
        LoadTuple(1)}},
      {"InfoSmooth: an integer answered, the coefficients plain", vop::kInfoSmooth, {{Value::L(5)}, {}},
       [&] { (void)VMisc::InfoSmooth("deriche2", 0.5, &r[0]); },
       {StoreEnc(0), StoreSingle(1, V_TYPE_DOUBLE), InitOutp(0), InitOutp(1), Call(),
        LoadSingle(0), LoadTuple(1)}},
      {"CloseAllMeasures: no parameter", vop::kCloseAllMeasures,
       {}, [&] { VMisc::CloseAllMeasures(); }, {Call()}},
      {"the global CloseAllMeasures: the same call", vop::kCloseAllMeasures,
       {}, [&] { CloseAllMeasures(); }, {Call()}},
      {"AngleLx scalar: four reals, one real answered", vop::kAngleLx, {{Value::D(0.5)}},
       [&] { d0 = VMisc::AngleLx(1.0, 2.0, 3.0, 4.0); },
       {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE),
        InitOutp(0), Call(), LoadSingle(0)}},
      {"IntersectionLl scalar: the third output an integer", vop::kIntersectionLl,
       {{Value::D(1)}, {Value::D(2)}, {Value::L(0)}},
       [&] { VMisc::IntersectionLl(0, 0, 1, 1, 0, 1, 1, 0, &d0, &d1, &parallel); },
       {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE),
        StoreSingle(4, V_TYPE_DOUBLE), StoreSingle(5, V_TYPE_DOUBLE), StoreSingle(6, V_TYPE_DOUBLE), StoreSingle(7, V_TYPE_DOUBLE),
        InitOutp(0), InitOutp(1), InitOutp(2), Call(), LoadSingle(0),
        LoadSingle(1), LoadSingle(2)}},
      {"ConvertPoint3dCartToSpher general: the first output returned, the rest through pointers",
       vop::kConvertPoint3dCartToSpher, {},
       [&] { r[0] = VMisc::ConvertPoint3dCartToSpher(t, t, t, "-y", "-z", &r[1], &r[2]); },
       {StoreTuple(0), StoreTuple(1), StoreTuple(2), StoreEnc(3),
        StoreEnc(4), InitOutp(0), InitOutp(1), InitOutp(2), Call(),
        LoadTuple(0), LoadTuple(1), LoadTuple(2)}},
      {"PartitionLines general: four plain tuples, the last four transcoded", vop::kPartitionLines, {},
       [&] { VMisc::PartitionLines(VTuple("a"), t, t, t, t, VString("and"), t, t, &r[0], &r[1], &r[2], &r[3], &r[4],
                                   &r[5], &r[6], &r[7]); },
       {StoreTuple(0), StoreTuple(1), StoreTuple(2), StoreTuple(3),
        StoreEnc(4), StoreEnc(5), StoreEnc(6), StoreEnc(7),
        InitOutp(0), InitOutp(1), InitOutp(2), InitOutp(3), InitOutp(4),
        InitOutp(5), InitOutp(6), InitOutp(7), Call(), LoadTuple(0),
        LoadTuple(1), LoadTuple(2), LoadTuple(3), LoadTuple(4), LoadTuple(5),
        LoadTuple(6), LoadTuple(7)}},
      {"GenArbitraryDistortionMap: the map an iconic output, returned", vop::kGenArbitraryDistortionMap, {},
       [&] { map = VMisc::GenArbitraryDistortionMap(4, t, t, 2, 8, 8, "bilinear"); },
       {StoreSingle(0, V_TYPE_LONG), StoreTuple(1), StoreTuple(2), StoreSingle(3, V_TYPE_LONG),
        StoreSingle(4, V_TYPE_LONG), StoreSingle(5, V_TYPE_LONG), StoreEnc(6), InitOutp(1),
        Call(), LoadIconic(1)}},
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
  const std::vector<SequenceCase> cases = {
      {"WriteSerial(Vlong): one integer in place", vop::kWriteSerial, {}, [&] { serial.WriteSerial(65); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), Call()}},
      {"WriteSerial(VTuple): the tuple plainly, also with strings", vop::kWriteSerial,
       {}, [&] { serial.WriteSerial(VTuple("ä")); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), Call()}},
      {"ReadSerial: the data undecoded", vop::kReadSerial, {}, [&] { r0 = serial.ReadSerial(4); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), InitOutp(0), Call(),
        LoadTuple(0)}},
      {"GetSerialParam: seven outputs in order, the two strings decoded", vop::kGetSerialParam,
       {{Value::L(9600)}, {Value::L(8)}, {Value::S("none")}, {Value::S("none")}, {Value::L(1)}, {Value::L(0)},
        {Value::L(0)}},
       [&] { (void)serial.GetSerialParam(&n[0], &flow, &parity, &n[1], &n[2], &n[3]); },
       {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), InitOutp(2), InitOutp(3),
        InitOutp(4), InitOutp(5), InitOutp(6), Call(), LoadSingle(0),
        LoadSingle(1), LoadString(2), LoadString(3), LoadSingle(4),
        LoadSingle(5), LoadSingle(6)}},
      {"SetSerialParam char form: five integers and two transcoded strings in order", vop::kSetSerialParam, {},
       [&] { serial.SetSerialParam(9600, 8, "none", "even", 1, 100, 10); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreEnc(3),
        StoreEnc(4), StoreSingle(5, V_TYPE_LONG), StoreSingle(6, V_TYPE_LONG), StoreSingle(7, V_TYPE_LONG),
        Call()}},
      {"SetSerialParam general: all seven transcoded", vop::kSetSerialParam, {},
       [&] { serial.SetSerialParam(t, t, VString("none"), VString("even"), t, t, t); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreEnc(3),
        StoreEnc(4), StoreEnc(5), StoreEnc(6), StoreEnc(7),
        Call()}},
      {"GnuplotPlotFunct1d: the function's values as a plain tuple", vop::kGnuplotPlotFunct1d, {},
       [&] { plot.GnuplotPlotFunct1d(function); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), Call()}},
      {"GnuplotPlotCtrl with an empty tuple", vop::kGnuplotPlotCtrl, {}, [&] { plot.GnuplotPlotCtrl(VTuple()); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), Call()}},
      {"GnuplotPlotImage general: the image, two plain tuples, the string transcoded", vop::kGnuplotPlotImage, {},
       [&] { plot.GnuplotPlotImage(image, 64, 64, t, t, VString("hidden3d")); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG),
        StoreTuple(3), StoreTuple(4), StoreEnc(5), Call()}},
      {"GnuplotPlotImage wide form: reals in place, the string wide", vop::kGnuplotPlotImage, {},
       [&] { plot.GnuplotPlotImage(image, 64, 64, 30.0, 40.0, L"hidden3d"); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG),
        StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_DOUBLE), StoreWide(5), Call()}},
  };
  Run(cases);
  Run({
      {"VSerial(const char*): open_serial with the port transcoded", vop::kOpenSerial, {{Value::H(vsem::kSerial)}},
       [&] { EXPECT_TRUE(VSerial("/dev/ttyS0").IsInitialized()); },
       Opened({StoreEnc(0), InitOutp(0), Call()})},
      {"GnuplotOpenPipe: no input, the pipe into the object", vop::kGnuplotOpenPipe, {{Value::H(vsem::kGnuplot)}},
       [&] { plot.GnuplotOpenPipe(); }, Opened({InitOutp(0), Call()})},
  });
  EXPECT_TRUE(plot.IsInitialized());
}

TEST_F(DeviceSequences, IoDeviceAndChannelMembers) {
  VIODevice device;
  VIOChannel channel;
  VIOChannelArray channels, opened;
  VTuple t(Vlong{1}), r0, r1;
  const std::vector<SequenceCase> cases = {
      {"QueryIoDevice wide form: the name wide, the tuple plainly (the global function transcodes it)",
       vop::kQueryIoDevice, {},
       [&] { r0 = device.QueryIoDevice(L"port", VTuple("ä")); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreTuple(2), InitOutp(0), Call(),
        LoadEnc(0)}},
      {"ControlIoDevice char form: both strings transcoded", vop::kControlIoDevice, {},
       [&] { r0 = device.ControlIoDevice("reset", "all"); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), InitOutp(0), Call(),
        LoadEnc(0)}},
      {"QueryIoInterface: callable without a device", vop::kQueryIoInterface,
       {}, [&] { r0 = VIODevice::QueryIoInterface("GigE", "info"); },
       {StoreEnc(0), StoreEnc(1), InitOutp(0), Call(), LoadEnc(0)}},
      {"WriteIoChannel static: the values transcoded", vop::kWriteIoChannel, {},
       [&] { r0 = VIOChannel::WriteIoChannel(channels, VTuple("ä")); },
       {StoreTuple(0), StoreEnc(1), InitOutp(0), Call(), LoadTuple(0)}},
      {"WriteIoChannel on the channel: the values raw (the static member transcodes them)", vop::kWriteIoChannel, {},
       [&] { r0 = channel.WriteIoChannel(VTuple("ä")); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), InitOutp(0), Call(), LoadTuple(0)}},
      {"ReadIoChannel static: the values decoded, the status plain", vop::kReadIoChannel, {},
       [&] { r0 = VIOChannel::ReadIoChannel(channels, &r1); },
       {StoreTuple(0), InitOutp(0), InitOutp(1), Call(), LoadEnc(0),
        LoadTuple(1)}},
      {"ReadIoChannel on the channel: the values raw (the static member decodes them)", vop::kReadIoChannel, {},
       [&] { r0 = channel.ReadIoChannel(&r1); },
       {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), Call(), LoadTuple(0),
        LoadTuple(1)}},
      {"ControlIoChannel wide form: the action wide, the argument (text) transcoded", vop::kControlIoChannel, {},
       [&] { r0 = channel.ControlIoChannel(L"reset", VTuple("ä")); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreEnc(2), InitOutp(0), Call(),
        LoadEnc(0)}},
      {"ControlIoChannel static with an empty array: an empty tuple as input 0", vop::kControlIoChannel, {},
       [&] { r0 = VIOChannel::ControlIoChannel(channels, "reset", t); },
       {StoreTuple(0), StoreEnc(1), StoreEnc(2), InitOutp(0), Call(),
        LoadEnc(0)}},
      {"GetIoChannelParam on the channel: one name transcoded", vop::kGetIoChannelParam, {},
       [&] { r0 = channel.GetIoChannelParam("direction"); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(0), Call(), LoadEnc(0)}},
      {"OpenIoChannel with a tuple of names: an empty array when no handle comes back", vop::kOpenIoChannel, {},
       [&] {
         VIOChannelArray opened = device.OpenIoChannel(VTuple("a"), t, t);
         EXPECT_EQ(0, opened.Length());
       },
       {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreEnc(3),
        InitOutp(0), Call(), LoadTuple(0)}},
  };
  Run(cases);
  const Value oneChannel = Value::H(vsem::kIoChannel);
  Run({
      {"VIODevice(const char*, ...): every input transcoded", vop::kOpenIoDevice, {{Value::H(vsem::kIoDevice)}},
       [&] { EXPECT_TRUE(VIODevice("GigE", t, t, t).IsInitialized()); },
       Opened({StoreEnc(0), StoreEnc(1), StoreEnc(2), StoreEnc(3),
               InitOutp(0), Call()})},
      {"VIODevice(const wchar_t*, ...): the name wide, the device names and values (text) transcoded",
       vop::kOpenIoDevice, {{Value::H(vsem::kIoDevice)}},
       [&] { VIODevice d(L"GigE", t, t, t); },
       Opened({StoreWide(0), StoreEnc(1), StoreTuple(2), StoreEnc(3),
               InitOutp(0), Call()})},
      {"OpenIoChannel wide form: the name wide, the parameter names plain, the values (text) transcoded, one channel returned",
       vop::kOpenIoChannel, {{oneChannel}},
       [&] { EXPECT_TRUE(device.OpenIoChannel(L"port", t, t).IsInitialized()); },
       Opened({StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreTuple(2), StoreEnc(3),
               InitOutp(0), Call()})},
      {"OpenIoChannel with a tuple of names: one channel per answered handle", vop::kOpenIoChannel,
       {{oneChannel, oneChannel}},
       [&] { opened = device.OpenIoChannel(VTuple("a"), t, t); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreEnc(3),
        InitOutp(0), Call(), LoadTuple(0)}},
      {"VIOChannel(device, const wchar_t*, ...): the device first, the names plain, the values (text) transcoded",
       vop::kOpenIoChannel, {{oneChannel}},
       [&] { VIOChannel c(device, L"port", t, t); },
       Opened({StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreTuple(2), StoreEnc(3),
               InitOutp(0), Call()})},
      {"VIOChannel::OpenIoChannel(device, const char*, ...): into the object", vop::kOpenIoChannel, {{oneChannel}},
       [&] { channel.OpenIoChannel(device, "port", t, t); },
       Opened({StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreEnc(3),
               InitOutp(0), Call()})},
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
  const std::vector<SequenceCase> cases = {
      {"SetFramegrabberCallback with two null pointers: the integers 0 and 0", vop::kSetFramegrabberCallback, {},
       [&] { grabber.SetFramegrabberCallback("transfer_end", nullptr, nullptr); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG),
        Call()}},
      {"GetFramegrabberCallback: two pointers back from integers", vop::kGetFramegrabberCallback,
       {{Value::L(0x1000)}, {Value::L(0x2000)}},
       [&] {
         void* function = grabber.GetFramegrabberCallback("transfer_end", &context);
         EXPECT_EQ(reinterpret_cast<void*>(0x1000), function);
         EXPECT_EQ(reinterpret_cast<void*>(0x2000), context);
       },
       {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(0), InitOutp(1), Call(),
        LoadSingle(0), LoadSingle(1)}},
      {"GetFramegrabberLut: three tuples undecoded", vop::kGetFramegrabberLut,
       {}, [&] { grabber.GetFramegrabberLut(&r0, &r1, &r2); },
       {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), InitOutp(2), Call(),
        LoadTuple(0), LoadTuple(1), LoadTuple(2)}},
      {"GetFramegrabberParam: decoded", vop::kGetFramegrabberParam,
       {}, [&] { r0 = grabber.GetFramegrabberParam("revision"); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(0), Call(), LoadEnc(0)}},
      {"QueryAvailableComputeDevices: undecoded", vop::kQueryAvailableComputeDevices,
       {}, [&] { r0 = VComputeDevice::QueryAvailableComputeDevices(); },
       {InitOutp(0), Call(), LoadTuple(0)}},
      {"GetComputeDeviceInfo: decoded", vop::kGetComputeDeviceInfo,
       {}, [&] { r0 = VComputeDevice::GetComputeDeviceInfo(0, "name"); },
       {StoreSingle(0, V_TYPE_LONG), StoreEnc(1), InitOutp(0), Call(), LoadEnc(0)}},
      {"InitComputeDevice: the tuple transcoded", vop::kInitComputeDevice,
       {}, [&] { compute.InitComputeDevice(VTuple("all")); },
       {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), Call()}},
      {"ReleaseAllComputeDevices static and global: the same call", vop::kReleaseAllComputeDevices, {},
       [&] {
         VComputeDevice::ReleaseAllComputeDevices();
         ReleaseAllComputeDevices();
       },
       {Call(), Delete(), Create(vop::kReleaseAllComputeDevices), Call()}},
  };
  Run(cases);
  // A null void** discards the context; the function pointer is still answered.
  void* function = nullptr;
  RecordedCall r = RecordCall(vop::kGetFramegrabberCallback, {{Value::L(0x1000)}, {Value::L(0x2000)}},
                              [&] { function = grabber.GetFramegrabberCallback(L"transfer_end", nullptr); });
  EXPECT_EQ("", r.error);
  EXPECT_EQ(reinterpret_cast<void*>(0x1000), function);
  const std::vector<Step> open = {
      StoreEnc(0),  StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG),
      StoreSingle(4, V_TYPE_LONG), StoreSingle(5, V_TYPE_LONG), StoreSingle(6, V_TYPE_LONG), StoreEnc(7),
      StoreTuple(8),   StoreEnc(9),    StoreEnc(10),   StoreEnc(11),
      StoreEnc(12), StoreEnc(13),   StoreTuple(14),    StoreTuple(15),
      InitOutp(0),     Call()};
  auto openFramegrabber = [&] { grabber.OpenFramegrabber("File", 1, 1, 0, 0, 0, 0, "default", t, t, t, "false", t, t, t, t); };
  Run({
      {"OpenFramegrabber general: inputs 8, 14 and 15 plain, 9, 10, 12 and 13 transcoded", vop::kOpenFramegrabber,
       {{Value::H(vsem::kFramegrabber)}}, openFramegrabber, Opened(open)},
      {"VComputeDevice(Vlong) opens a device: the integer is never a handle", vop::kOpenComputeDevice,
       {{Value::H(vsem::kComputeDevice)}},
       [&] { compute = VComputeDevice(Vlong{0}); }, Opened({StoreSingle(0, V_TYPE_LONG), InitOutp(0), Call()})},
  });
  EXPECT_TRUE(compute.IsInitialized());

  // An acquisition device answered as an I/O device is refused by the type check: the instance is
  // ended with the output pending and the object keeps the device it held.
  const VFramegrabber held = grabber;
  ASSERT_TRUE(held.IsInitialized());
  r = RecordCall(vop::kOpenFramegrabber, {{Value::H(vsem::kIoDevice)}}, openFramegrabber);
  EXPECT_EQ("AssertHandleType 2", r.error);
  std::vector<Step> refused = open;
  refused.insert(refused.begin(), Create(vop::kOpenFramegrabber));
  refused.push_back(Delete(verr::kErrLibraryFailure, 1));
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
