// The static classes and device classes through the bundled core: VInfo answers from the parameter
// descriptions, VSystem keeps and answers the core's settings and refuses other names, and the
// device classes, which need hardware or an external program, answer "not available" with the
// operator's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/call_codes.h"
#include "support/values.h"
#include "VeskarLib/VComputeDevice.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VFramegrabber.h"
#include "VeskarLib/VGnuplot.h"
#include "VeskarLib/VIOChannel.h"
#include "VeskarLib/VIODevice.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VInfo.h"
#include "VeskarLib/VMisc.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VSerial.h"
#include "VeskarLib/VSystem.h"
#include "error_codes.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;

namespace {

using veskar_test::StringsOf;

using veskar_test::CodeOf;

class DevicesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { before_ = vcore_test::counters(); }
  void TearDown() override { EXPECT_EQ(vcore_test::describe(before_), vcore_test::describe(vcore_test::counters())); }

 private:
  vcore_test::Counters before_;
};

TEST_F(DevicesEndToEnd, InfoAnswersTheNamesAndTypesOfThreshold) {
  VTuple iconicOut, controlIn, controlOut;
  const VTuple iconicIn = VInfo::GetParamNames("threshold", &iconicOut, &controlIn, &controlOut);
  EXPECT_EQ(std::vector<std::string>{"Image"}, StringsOf(iconicIn));
  EXPECT_EQ(std::vector<std::string>{"Region"}, StringsOf(iconicOut));
  EXPECT_EQ((std::vector<std::string>{"MinGray", "MaxGray"}), StringsOf(controlIn));
  EXPECT_EQ(0, controlOut.Length());

  VTuple outputTypes;
  const VTuple inputTypes = VInfo::GetParamTypes(L"threshold", &outputTypes);
  EXPECT_EQ((std::vector<std::string>{"real(-array)", "real(-array)"}), StringsOf(inputTypes));
  EXPECT_EQ(0, outputTypes.Length());

  Vlong counts[4] = {};
  VString kind;
  EXPECT_STREQ("Threshold", VInfo::GetParamNum("threshold", &counts[0], &counts[1], &counts[2], &counts[3], &kind).Text());
  EXPECT_EQ(1, counts[0]);
  EXPECT_EQ(1, counts[1]);
  EXPECT_EQ(2, counts[2]);
  EXPECT_EQ(0, counts[3]);
  EXPECT_STREQ("iconic", kind.Text());

  EXPECT_EQ(std::vector<std::string>{"optional"}, StringsOf(VInfo::GetParamInfo("threshold", "MinGray", "multivalue")));
  const std::vector<std::string> named = StringsOf(VInfo::GetOperatorName(VString("threshold")));
  EXPECT_NE(named.end(), std::find(named.begin(), named.end(), "threshold"));
  std::string message;
  EXPECT_EQ(verr::kErrParamValue, CodeOf([] { (void)VInfo::GetParamInfo("threshold", "NoSuchParam", "multivalue"); }));
  EXPECT_EQ(verr::kErrNotAvailable, CodeOf([] { (void)VInfo::QueryColored(); }, &message));
  EXPECT_NE(std::string::npos, message.find("query_colored")) << message;
}

TEST_F(DevicesEndToEnd, SystemKeepsAndAnswersItsSettings) {
  struct Setting {
    const char* name;
    const char* value;  // as the scalar form passes it
    VTuple expect;
    VTuple restore;
  };
  const std::vector<Setting> settings = {
      {"thread_num", "3", VTuple(Vlong{3}), VSystem::GetSystem("thread_num")},
      {"width", "100", VTuple(Vlong{100}), VTuple(Vlong{32768})},
      {"height", "200", VTuple(Vlong{200}), VTuple(Vlong{32768})},
      {"reaction", "true", VTuple("true"), VTuple("false")},
      {"max_result_bytes", "4096", VTuple(Vlong{4096}), VTuple(Vlong{4294967296LL})},
  };
  for (const Setting& s : settings) {
    const VTuple before = VSystem::GetSystem(s.name);
    EXPECT_EQ(s.restore.ToString().Text(), std::string(before.ToString().Text())) << s.name << " default";
    VSystem::SetSystem(s.name, s.value);
    EXPECT_STREQ(s.expect.ToString().Text(), VSystem::GetSystem(s.name).ToString().Text()) << s.name;
    VSystem::SetSystem(VTuple(s.name), before);
    EXPECT_STREQ(before.ToString().Text(), VSystem::GetSystem(VTuple(s.name)).ToString().Text()) << s.name;
  }
  // Several names at once answer in the order asked.
  VTuple names("height");
  names.Append(VTuple("width"));
  EXPECT_STREQ("[32768, 32768]", VSystem::GetSystem(names).ToString().Text());
}

TEST_F(DevicesEndToEnd, LoweredImageLimitsRefuseLargerImages) {
  VSystem::SetSystem("width", "100");
  VImage image;
  const unsigned code = CodeOf([&] { image.GenImageConst("byte", 200, 50); });
  (void)CodeOf([&] { image.GenImageConst("byte", 100, 50); });
  VSystem::SetSystem("width", "32768");
  EXPECT_NE(verr::kOk, code);
  EXPECT_EQ(100, image.Width()[0].L());
  EXPECT_EQ(verr::kOk, CodeOf([&] { image.GenImageConst("byte", 200, 50); }));
}

TEST_F(DevicesEndToEnd, SystemRefusesUnknownNamesAndBadValuesAndSetsNothingThen) {
  const VTuple threads = VSystem::GetSystem("thread_num");
  std::string message;
  EXPECT_EQ(verr::kErrParamValue, CodeOf([] { VSystem::SetSystem("no_such_setting", "1"); }, &message));
  EXPECT_NE(std::string::npos, message.find("'no_such_setting'")) << message;
  EXPECT_EQ(verr::kErrParamValue, CodeOf([] { (void)VSystem::GetSystem("no_such_setting"); }, &message));
  EXPECT_NE(std::string::npos, message.find("'no_such_setting'")) << message;
  for (const auto& bad : std::vector<std::pair<const char*, const char*>>{
           {"thread_num", "0"}, {"thread_num", "two"}, {"width", "40000"}, {"reaction", "yes"},
           {"max_result_bytes", "-1"}}) {
    EXPECT_EQ(verr::kErrParamValue, CodeOf([&] { VSystem::SetSystem(bad.first, bad.second); })) << bad.first << bad.second;
  }
  // A valid pair beside an unknown one is not applied.
  VTuple names("thread_num"), values(Vlong{2});
  names.Append(VTuple("no_such_setting"));
  values.Append(VTuple(Vlong{1}));
  EXPECT_EQ(verr::kErrParamValue, CodeOf([&] { VSystem::SetSystem(names, values); }));
  EXPECT_STREQ(threads.ToString().Text(), VSystem::GetSystem("thread_num").ToString().Text());
}

TEST_F(DevicesEndToEnd, DevicesAndProgramsAreNotAvailable) {
  VTuple empty;
  struct Case {
    const char* op;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"open_serial", [] { VSerial serial("/dev/ttyS0"); }},
      {"open_io_device", [&] { VIODevice device("GigE", empty, empty, empty); }},
      {"query_io_interface", [] { (void)VIODevice::QueryIoInterface("GigE", "info"); }},
      {"open_framegrabber",
       [&] { VFramegrabber grabber("File", 1, 1, 0, 0, 0, 0, "default", 8, "gray", -1.0, "false", "", "0", 0, -1); }},
      {"info_framegrabber", [] { VTuple values; (void)VInfo::InfoFramegrabber("File", "info_boards", &values); }},
      {"open_compute_device", [] { VComputeDevice device(Vlong{0}); }},
      {"query_available_compute_devices", [] { (void)VComputeDevice::QueryAvailableComputeDevices(); }},
      {"gnuplot_open_pipe", [] { VGnuplot plot; plot.GnuplotOpenPipe(); }},
      {"gnuplot_open_file", [] { VGnuplot plot; plot.GnuplotOpenFile("plot.gp"); }},
      {"system_call", [] { VSystem::SystemCall("true"); }},
      {"close_all_framegrabbers", [] { VMisc::CloseAllFramegrabbers(); }},
  };
  for (const Case& c : cases) {
    std::string message;
    EXPECT_EQ(verr::kErrNotAvailable, CodeOf(c.call, &message)) << c.op;
    EXPECT_NE(std::string::npos, message.find(c.op)) << c.op << ": " << message;
  }
}

}  // namespace
