// The call sequences of the synchronisation, message, queue, dictionary, file and socket classes as
// their descriptions spell them out, typed by hand (not from the registry): the creating
// constructors of every form (raw, encoded and wide strings), the nested creates of results and
// array elements, the inherited Clone, every departure of a row (raw strings, tuples stored plainly
// in wide twins, static members over arrays, the single-value dequeue that refuses several
// messages), and the tools after a clear-all of their kind. The bundled core computes these tools,
// so most cases record a real run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VBarrier.h"
#include "VeskarLib/VCondition.h"
#include "VeskarLib/VDict.h"
#include "VeskarLib/VEvent.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VFile.h"
#include "VeskarLib/VMessage.h"
#include "VeskarLib/VMessageQueue.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VMutex.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VSocket.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/capture_steps.h"
#include "support/recorded_call.h"
#include "support/temp_file.h"
#include "support/steps.h"
#include "error_codes.h"

using namespace steps;

using namespace VeskarLib;
using sequence_cases::Join;
using vcore_test::Step;
using vcore_test::Value;

namespace {

constexpr int kCreateQueue = vop::kCreateMessageQueue;
constexpr int kDequeue = vop::kDequeueMessage, kEnqueue = vop::kEnqueueMessage;

// A complete run of an operator without inputs whose handle output 0 is loaded: a create.
std::vector<Step> CreateCall(int index) {
  return CallSteps(index, {InitOutp(0), Call(), LoadSingle(0)});
}

// The cases run against the computing core (kComputed); none may fail.

// Two string inputs, how they are stored, then the handle loaded: the creating operators of the
// synchronisation classes.
std::vector<Step> Creating(int index, Step s0, Step s1, std::vector<Step> more = {}) {
  std::vector<Step> steps = {s0, s1};
  steps.insert(steps.end(), more.begin(), more.end());
  steps.insert(steps.end(), {InitOutp(0), Call(), LoadSingle(0)});
  return CallSteps(index, steps);
}

// The same run refused by the core (an attribute it does not know): the run, the read of the
// extended message, the deletion with the code.
std::vector<Step> Refused(int index, Step s0, Step s1, std::vector<Step> more = {}) {
  std::vector<Step> steps = {Create(index), s0, s1};
  steps.insert(steps.end(), more.begin(), more.end());
  steps.insert(steps.end(), {InitOutp(0), Call()});
  capture_steps::Append(steps);
  steps.push_back(Delete(verr::kErrParamValue));
  return steps;
}

}  // namespace

TEST(SystemSequences, SynchronisationCreatingConstructorsAndMembersStoreAsTheirFormsSay) {
  const VTuple none;
  VMutex m;
  VCondition c;
  VEvent e;
  VBarrier b;
  RunSequenceCases({
      {"VMutex tuple form: both tuples encoded", kComputed, {}, [&] { m = VMutex(none, none); },
       Creating(vop::kCreateMutex, StoreEnc(0), StoreEnc(1))},
      {"VMutex VString form: raw", kComputed, {}, [&] { m = VMutex(VString("type"), VString("sleep")); },
       Creating(vop::kCreateMutex, StoreSingle(0, V_TYPE_STRING), StoreSingle(1, V_TYPE_STRING))},
      {"VMutex char form: raw", kComputed, {},
       [&] { m = VMutex("type", "recursive"); }, Creating(vop::kCreateMutex, StoreSingle(0, V_TYPE_STRING), StoreSingle(1, V_TYPE_STRING))},
      {"VMutex wide form: wide", kComputed, {},
       [&] { m = VMutex(L"type", L"sleep"); }, Creating(vop::kCreateMutex, StoreWide(0), StoreWide(1))},
      {"CreateMutex char form: raw, into the object", kComputed, {}, [&] { m.CreateMutex("type", "sleep"); },
       Creating(vop::kCreateMutex, StoreSingle(0, V_TYPE_STRING), StoreSingle(1, V_TYPE_STRING))},
      {"CreateMutex tuple form: encoded", kComputed, {},
       [&] { m.CreateMutex(none, none); }, Creating(vop::kCreateMutex, StoreEnc(0), StoreEnc(1))},
      // A condition, an event and a barrier know no attribute: their single-value forms always name
      // one, which the core refuses after the library stored it as the form says.
      {"VCondition VString form: raw", kComputed, {},
       [&] { EXPECT_THROW(c = VCondition(VString("a"), VString("b")), VException); },
       Refused(vop::kCreateCondition, StoreSingle(0, V_TYPE_STRING), StoreSingle(1, V_TYPE_STRING))},
      {"VCondition char form: raw", kComputed, {}, [&] { EXPECT_THROW(c = VCondition("a", "b"), VException); },
       Refused(vop::kCreateCondition, StoreSingle(0, V_TYPE_STRING), StoreSingle(1, V_TYPE_STRING))},
      {"VCondition wide form: wide", kComputed, {}, [&] { EXPECT_THROW(c = VCondition(L"a", L"b"), VException); },
       Refused(vop::kCreateCondition, StoreWide(0), StoreWide(1))},
      {"CreateCondition tuple form: encoded", kComputed, {}, [&] { c.CreateCondition(none, none); },
       Creating(vop::kCreateCondition, StoreEnc(0), StoreEnc(1))},
      {"VEvent tuple form: encoded", kComputed, {},
       [&] { e = VEvent(none, none); }, Creating(vop::kCreateEvent, StoreEnc(0), StoreEnc(1))},
      {"VEvent char form: encoded", kComputed, {}, [&] { EXPECT_THROW(e = VEvent("a", "b"), VException); },
       Refused(vop::kCreateEvent, StoreEnc(0), StoreEnc(1))},
      {"VEvent VString form: encoded", kComputed, {},
       [&] { EXPECT_THROW(e = VEvent(VString("a"), VString("b")), VException); },
       Refused(vop::kCreateEvent, StoreEnc(0), StoreEnc(1))},
      {"CreateEvent wide form: wide", kComputed, {}, [&] { EXPECT_THROW(e.CreateEvent(L"a", L"b"), VException); },
       Refused(vop::kCreateEvent, StoreWide(0), StoreWide(1))},
      {"VBarrier char form: encoded, the StoreSingle(2, V_TYPE_LONG) size in place", kComputed, {},
       [&] { EXPECT_THROW(b = VBarrier("a", "b", 2), VException); },
       Refused(vop::kCreateBarrier, StoreEnc(0), StoreEnc(1), {StoreSingle(2, V_TYPE_LONG)})},
      {"VBarrier wide form", kComputed, {}, [&] { EXPECT_THROW(b = VBarrier(L"a", L"b", 3), VException); },
       Refused(vop::kCreateBarrier, StoreWide(0), StoreWide(1), {StoreSingle(2, V_TYPE_LONG)})},
      {"CreateBarrier tuple form", kComputed, {}, [&] { b.CreateBarrier(none, none, 1); },
       Creating(vop::kCreateBarrier, StoreEnc(0), StoreEnc(1), {StoreSingle(2, V_TYPE_LONG)})},
      {"TryLockMutex: the object, one integer answered", kComputed, {}, [&] { EXPECT_EQ(1, m.TryLockMutex()); },
       CallSteps(vop::kTryLockMutex, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)})},
      {"UnlockMutex: the object only", kComputed, {},
       [&] { m.UnlockMutex(); }, CallSteps(vop::kUnlockMutex, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"TimedWaitCondition: the mutex as a handle value, the time-out in place", kComputed, {},
       [&] {
         m.LockMutex();
         try {
           c.TimedWaitCondition(m, 1);
         } catch (const VOperatorException& x) {
           EXPECT_EQ(verr::kErrTimeout, x.ErrorCode());  // nobody signals: the wait times out
         }
         m.UnlockMutex();
       },
       Join({CallSteps(vop::kLockMutex, {StoreSingle(0, V_TYPE_HANDLE), Call()}),
             {Create(vop::kTimedWaitCondition), StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), StoreSingle(2, V_TYPE_LONG), Call()},
             capture_steps::Steps(), {Delete(verr::kErrTimeout)}, CallSteps(vop::kUnlockMutex, {StoreSingle(0, V_TYPE_HANDLE), Call()})})},
  });
  // The failed wait's instance was deleted by the failure rule; the steps above only show its run.
  EXPECT_EQ(0, vcore_test::counters().instances);
  // A refused create leaves the object with the tool it held.
  const Vlong held = e.GetHandle();
  EXPECT_NE(0, held);
  EXPECT_THROW(e.CreateEvent("a", "b"), VOperatorException);
  EXPECT_EQ(held, e.GetHandle());
}

TEST(SystemSequences, DefaultConstructorsCreateAndSynchronisationArraysRunNoOperator) {
  std::vector<Step> steps;
  EXPECT_EQ("", recorded_call::Record([] { VMessage m; }, &steps));
  EXPECT_EQ(vcore_test::describe(CreateCall(vop::kCreateMessage)), vcore_test::describe(steps));
  EXPECT_EQ("", recorded_call::Record([] { VMessageQueue q; }, &steps));
  EXPECT_EQ(vcore_test::describe(CreateCall(kCreateQueue)), vcore_test::describe(steps));
  EXPECT_EQ("", recorded_call::Record([] { VDict d; }, &steps));
  EXPECT_EQ(vcore_test::describe(CreateCall(vop::kCreateDict)), vcore_test::describe(steps));

  VDict d;
  VMessage msg;
  VMutex mutexes[2] = {VMutex(VTuple(), VTuple()), VMutex(VTuple(), VTuple())};
  VEvent idle;
  const VTuple two_mutexes = VTuple(mutexes[0]).Append(VTuple(mutexes[1]));
  const VTuple two_messages_tuple = VTuple(msg).Append(VTuple(msg));
  std::vector<Step> three_dicts = Join({CreateCall(vop::kCreateDict), CreateCall(vop::kCreateDict), CreateCall(vop::kCreateDict)});
  std::vector<Step> two_messages = Join({CreateCall(vop::kCreateMessage), CreateCall(vop::kCreateMessage)});
  RunSequenceCases({
      {"copying or taking a handle runs nothing", kComputed, {},
       [&] { VDict a(d), b(static_cast<const VHandle&>(d)); }, {}},
      {"VMutexArray(VMutex*, 2) builds its elements without an operator", kComputed, {},
       [&] { VMutexArray a(mutexes, 2); EXPECT_EQ(2, a.Length()); }, {}},
      {"SetFromTuple of a VMutexArray runs nothing", kComputed, {},
       [&] { VMutexArray a; a.SetFromTuple(two_mutexes); }, {}},
      {"VDictArray(VDict*, 3): three creates, each released at the assignment", kComputed, {},
       [&] { VDict src[3] = {d, d, d}; VDictArray a(src, 3); EXPECT_TRUE(a.Tools()[2] == d); }, three_dicts},
      {"SetFromTuple of two message handles: two creates", kComputed, {},
       [&] { VMessageArray a; a.SetFromTuple(two_messages_tuple); EXPECT_TRUE(a.Tools()[1] == msg); },
       two_messages},
      {"CopyDict: the copy's handle goes into a result whose create runs after the call", kComputed, {},
       [&] { VDict copy = d.CopyDict(VTuple(), VTuple()); EXPECT_FALSE(copy == d); },
       Join({{Create(vop::kCopyDict), StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), InitOutp(0),
              Call()},
             CreateCall(vop::kCreateDict), {LoadSingle(0), Delete()}})},
  });
  // A default-built event holds no handle: its wait passes the null handle and the core refuses it.
  EXPECT_EQ(0, idle.GetHandle());
  try {
    idle.WaitEvent();
    ADD_FAILURE() << "a wait on no event succeeded";
  } catch (const VOperatorException& x) {
    EXPECT_EQ(std::string("wait_event"), x.ProcName().Text());
  }
}

TEST(SystemSequences, DequeueNestsItsCreatesAndTheSingleFormRefusesSeveralMessages) {
  VMessageQueue q;
  VMessage m;
  m.SetMessageTuple("k", VTuple(Vlong{1}));
  std::vector<Step> dequeue_head = {Create(kDequeue), StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2),
                                    InitOutp(0), Call()};
  std::vector<Step> wide_head = {Create(kDequeue), StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreTuple(2),
                                 InitOutp(0), Call()};
  const VTuple none;
  RunSequenceCases({
      {"EnqueueMessage of one message: its handle value, the tuples encoded", kComputed, {},
       [&] { q.EnqueueMessage(m, none, none); q.EnqueueMessage(m, none, none); q.EnqueueMessage(m, none, none); },
       Join({CallSteps(kEnqueue, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), StoreEnc(2), StoreEnc(3),
                             Call()}),
             CallSteps(kEnqueue, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), StoreEnc(2), StoreEnc(3),
                             Call()}),
             CallSteps(kEnqueue, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), StoreEnc(2), StoreEnc(3),
                             Call()})})},
      {"scalar DequeueMessage: create_message for the result runs inside the open dequeue", kComputed, {},
       [&] { VMessage got = q.DequeueMessage("timeout", VTuple(Vlong{1})); EXPECT_FALSE(got == m); },
       Join({dequeue_head, CreateCall(vop::kCreateMessage), {LoadSingle(0), Delete()}})},
      {"wide DequeueMessage: the name wide, the value tuple plain", kComputed, {},
       [&] { VMessage got = q.DequeueMessage(L"timeout", VTuple(Vlong{1})); },
       Join({wide_head, CreateCall(vop::kCreateMessage), {LoadSingle(0), Delete()}})},
      {"general DequeueMessage: the array loaded, one create per message", kComputed, {},
       [&] { VMessageArray got = q.DequeueMessage(VTuple("timeout"), VTuple(Vlong{1})); EXPECT_EQ(1, got.Length()); },
       Join({dequeue_head, {LoadTuple(0)}, CreateCall(vop::kCreateMessage), {Delete()}})},
      {"EnqueueMessage of an empty array: an empty tuple as input 1", kComputed, {},
       [&] { q.EnqueueMessage(VMessageArray(), none, none); },
       CallSteps(kEnqueue, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreEnc(2), StoreEnc(3), Call()})},
      {"static ClearMessage and ClearMessageQueue of empty arrays: empty tuples", kComputed, {},
       [&] { VMessage::ClearMessage(VMessageArray()); VMessageQueue::ClearMessageQueue(VMessageQueueArray()); },
       Join({CallSteps(vop::kClearMessage, {StoreTuple(0), Call()}), CallSteps(vop::kClearMessageQueue, {StoreTuple(0), Call()})})},
  });

  // A core that hands three messages to one dequeue: the general form takes all three (three creates
  // before the first element is set), every single-value form refuses and loads none, rather than
  // keep the first and drop two.
  VMessage a, b, c;
  const std::vector<std::vector<Value>> three = {
      {Value::L(a.GetHandle()), Value::L(b.GetHandle()), Value::L(c.GetHandle())}};
  RecordedCall all = RecordCall(kDequeue, three, [&] {
    VMessageArray got = q.DequeueMessage(VTuple(), VTuple());
    ASSERT_EQ(3, got.Length());
    EXPECT_TRUE(got.Tools()[0] == a && got.Tools()[1] == b && got.Tools()[2] == c);
  });
  EXPECT_EQ("", all.error);
  EXPECT_EQ(vcore_test::describe(Join({dequeue_head, {LoadTuple(0)}, CreateCall(vop::kCreateMessage),
                                       CreateCall(vop::kCreateMessage), CreateCall(vop::kCreateMessage), {Delete()}})),
            vcore_test::describe(all.steps));
  const std::vector<std::pair<const char*, std::function<void()>>> singles = {
      {"VString", [&] { q.DequeueMessage(VString("timeout"), VTuple(Vlong{1})); }},
      {"char", [&] { q.DequeueMessage("timeout", VTuple(Vlong{1})); }},
      {"wide", [&] { q.DequeueMessage(L"timeout", VTuple(Vlong{1})); }},
  };
  for (const auto& s : singles) {
    RecordedCall r = RecordCall(kDequeue, three, s.second);
    EXPECT_EQ("AssertSingleOutput 2", r.error) << s.first;
    // No result was built (no create_message) and the dequeue's instance was ended.
    for (const Step& step : r.steps) EXPECT_NE(vop::kCreateMessage, step.kind == Step::Create ? step.index : 0) << s.first;
    EXPECT_EQ(0, vcore_test::counters().instances) << s.first;
  }
  // A failing nested create ends the dequeue's instance too, and no result is left behind; the same
  // for the result of CopyDict.
  VDict d;
  const std::vector<std::pair<int, std::function<void()>>> nested = {
      {vop::kCreateMessage, [&] { q.DequeueMessage("timeout", VTuple(Vlong{1})); }},
      {vop::kCreateDict, [&] { d.CopyDict(VTuple(), VTuple()); }},
  };
  for (const auto& n : nested) {
    const int outer = n.first == vop::kCreateMessage ? kDequeue : vop::kCopyDict;
    RecordedCall r = RecordCall(outer, {{Value::L(a.GetHandle())}}, n.second, [&] {
      vcore_test::Script fail;
      fail.call = verr::kErrNotAvailable;
      vcore_test::script(n.first, fail);
    });
    EXPECT_EQ(n.first == vop::kCreateMessage ? "create_message 9050" : "create_dict 9050", r.error);
    EXPECT_EQ(0, vcore_test::counters().instances) << n.first;
  }
  try {
    vcore_test::Script s;
    s.control_out = three;
    vcore_test::script(kDequeue, s);
    q.DequeueMessage("", VTuple());
  } catch (const VException& x) {
    EXPECT_NE(std::string::npos, std::string(x.ErrorMessage().Text()).find("dequeue_message holds 3 values"))
        << x.ErrorMessage().Text();
  }
  vcore_test::unscript_all();
}

// A single-value dequeue that receives several messages loses none: it throws as it always did, and
// every message it received is in the queue again, in the order received, behind the messages that
// were still waiting. Each form, with and without a waiting message.
TEST(SystemSequences, ASingleDequeueOfSeveralMessagesPutsThemAllBackInOrder) {
  struct Form {
    const char* what;
    std::function<void(const VMessageQueue&)> dequeue;
    bool waiting;  // a message (number 0) waits in the queue before the call
  };
  const std::vector<Form> forms = {
      {"VString", [](const VMessageQueue& q) { q.DequeueMessage(VString("timeout"), VTuple(Vlong{0})); }, false},
      {"char", [](const VMessageQueue& q) { q.DequeueMessage("timeout", VTuple(Vlong{0})); }, false},
      {"wide", [](const VMessageQueue& q) { q.DequeueMessage(L"timeout", VTuple(Vlong{0})); }, false},
      {"char, a message already waiting", [](const VMessageQueue& q) { q.DequeueMessage("timeout", VTuple(Vlong{0})); },
       true},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.what);
    VMessageQueue q;
    const VTuple none;
    if (f.waiting) {
      VMessage first;
      first.SetMessageTuple("n", VTuple(Vlong{0}));
      q.EnqueueMessage(first, none, none);
    }
    VMessage a, b, c;
    a.SetMessageTuple("n", VTuple(Vlong{1}));
    b.SetMessageTuple("n", VTuple(Vlong{2}));
    c.SetMessageTuple("n", VTuple(Vlong{3}));
    // A core whose dequeue hands out three messages at once.
    RecordedCall r = RecordCall(kDequeue, {{Value::L(a.GetHandle()), Value::L(b.GetHandle()), Value::L(c.GetHandle())}},
                                [&] { f.dequeue(q); });
    vcore_test::unscript_all();
    EXPECT_EQ("AssertSingleOutput 2", r.error) << "the error it always threw";
    EXPECT_EQ(0, vcore_test::counters().instances);
    a.ClearMessage();  // the queue holds messages of its own, not the caller's
    std::vector<Vlong> order;
    const Vlong waiting = q.GetMessageQueueParam("message_num")[0].L();
    for (Vlong k = 0; k < waiting; ++k)
      order.push_back(q.DequeueMessage("timeout", VTuple(Vlong{0})).GetMessageTuple("n")[0].L());
    std::vector<Vlong> want = {1, 2, 3};
    if (f.waiting) want.insert(want.begin(), 0);
    EXPECT_EQ(want, order);
  }
}

TEST(SystemSequences, WideTwinsPassTupleValuesPlainAndDecodeTheirAnswers) {
  VMessage m;
  VMessageQueue q;
  VDict d;
  const VTuple v("value");
  VTuple got;
  const VImage image("byte", 4, 4);
  RunSequenceCases({
      {"SetMessageParam wide: name and key wide, the value tuple plain", kComputed, {},
       [&] { m.SetMessageTuple("k", v); m.SetMessageParam(L"remove_key", L"k", VTuple()); },
       Join({CallSteps(vop::kSetMessageTuple, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), Call()}),
             CallSteps(vop::kSetMessageParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2), StoreTuple(3), Call()})})},
      {"SetMessageTuple wide: the key wide, the tuple (text) transcoded", kComputed, {},
       [&] { m.SetMessageTuple(L"k", v); },
       CallSteps(vop::kSetMessageTuple, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreEnc(2), Call()})},
      {"GetMessageTuple wide: the answer decoded", kComputed, {}, [&] { got = m.GetMessageTuple(L"k"); },
       CallSteps(vop::kGetMessageTuple, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), InitOutp(0), Call(), LoadEnc(0)})},
      {"GetMessageParam wide: the answer decoded", kComputed, {}, [&] { m.GetMessageParam(L"key_exists", L"k"); },
       CallSteps(vop::kGetMessageParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2), InitOutp(0), Call(), LoadEnc(0)})},
      {"SetMessageQueueParam wide: the name wide, the value plain", kComputed, {},
       [&] { q.SetMessageQueueParam(L"timeout", VTuple(Vlong{5})); },
       CallSteps(vop::kSetMessageQueueParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreTuple(2), Call()})},
      {"GetMessageQueueParam char: encoded and decoded", kComputed, {},
       [&] { EXPECT_EQ(VTuple(Vlong{0}), q.GetMessageQueueParam("message_num")); },
       CallSteps(vop::kGetMessageQueueParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(0), Call(), LoadEnc(0)})},
      {"SetDictTuple wide: the key wide, the tuple plain; VString form: both encoded", kComputed, {},
       [&] { d.SetDictTuple(L"k", v); d.SetDictTuple(VString("k"), v); },
       Join({CallSteps(vop::kSetDictTuple, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreEnc(2), Call()}),
             CallSteps(vop::kSetDictTuple, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), Call()})})},
      {"GetDictParam wide: decoded", kComputed, {}, [&] { got = d.GetDictParam(L"key_exists", L"k"); },
       CallSteps(vop::kGetDictParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2), InitOutp(0), Call(), LoadEnc(0)})},
      {"SetDictObject, GetDictObject: *this first, the object built after the call", kComputed, {},
       [&] { d.SetDictObject(image, "o"); d.GetDictObject("o"); },
       Join({CallSteps(vop::kSetDictObject, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreEnc(1), Call()}),
             CallSteps(vop::kGetDictObject, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(1), Call(), LoadIconic(1)})})},
  });
  EXPECT_EQ(VTuple(Vlong{1}), got);
  EXPECT_EQ(v, m.GetMessageTuple("k"));
}

TEST(SystemSequences, CloneOfADictionaryOrMessageIsTheHandleCloneOfTheFrame) {
  VDict d;
  d.SetDictTuple("a", VTuple(Vlong{7}));
  VHandle twin = d.Clone();
  VDict copy(twin);
  EXPECT_FALSE(copy == d);
  copy.SetDictTuple("a", VTuple(Vlong{8}));
  EXPECT_EQ(VTuple(Vlong{7}), d.GetDictTuple("a"));
  EXPECT_EQ(VTuple(Vlong{8}), copy.GetDictTuple("a"));
  VMessage m;
  m.SetMessageTuple("a", VTuple("x"));
  VMessage mc(m.Clone());
  EXPECT_EQ(VTuple("x"), mc.GetMessageTuple("a"));
  // A mutex cannot be serialised: the frame's Clone fails and leaves nothing behind.
  const VTuple none;
  VMutex mutex(none, none);
  EXPECT_THROW(mutex.Clone(), VOperatorException);
}

TEST(SystemSequences, ToolsAfterAClearAllOfTheirKindFailCleanlyAndKeepTheirHandles) {
  const VTuple none;
  VMutex m(none, none);
  VEvent e(none, none);
  VCondition c(none, none);
  VBarrier b(none, none, 1);
  const veskar_test::TempFile path_file("system_seq", "clear_all");
  const std::string& path = path_file.path;
  VFile f(path.c_str(), "output");
  const Vlong hm = m.GetHandle(), he = e.GetHandle(), hc = c.GetHandle(), hb = b.GetHandle(), hf = f.GetHandle();
  ClearAllMutexes();
  ClearAllEvents();
  ClearAllConditions();
  ClearAllBarriers();
  CloseAllFiles();
  struct Use {
    const char* what;
    std::function<void()> call;
  };
  const std::vector<Use> uses = {
      {"LockMutex", [&] { m.LockMutex(); }},          {"TryLockMutex", [&] { m.TryLockMutex(); }},
      {"SignalEvent", [&] { e.SignalEvent(); }},      {"TryWaitEvent", [&] { e.TryWaitEvent(); }},
      {"SignalCondition", [&] { c.SignalCondition(); }}, {"WaitCondition", [&] { c.WaitCondition(m); }},
      {"WaitBarrier", [&] { b.WaitBarrier(); }},      {"FwriteString", [&] { f.FwriteString("x"); }},
  };
  for (const Use& u : uses) {
    try {
      u.call();
      ADD_FAILURE() << u.what << " on a cleared tool succeeded";
    } catch (const VOperatorException& x) {
      EXPECT_EQ(verr::kErrHandle, x.ErrorCode()) << u.what;
    }
  }
  EXPECT_EQ(hm, m.GetHandle());
  EXPECT_EQ(he, e.GetHandle());
  EXPECT_EQ(hc, c.GetHandle());
  EXPECT_EQ(hb, b.GetHandle());
  EXPECT_EQ(hf, f.GetHandle());
  // A create on the cleared object replaces its handle with a working one.
  m.CreateMutex("type", "recursive");
  EXPECT_NE(hm, m.GetHandle());
  EXPECT_EQ(1, m.TryLockMutex());
  m.UnlockMutex();
}

TEST(SystemSequences, TypeChecksOfTheFramesNameBothSemanticTypes) {
  const VTuple none;
  VMutex m(none, none);
  try {
    VCondition c{static_cast<const VHandle&>(m)};
    ADD_FAILURE() << "a mutex became a condition";
  } catch (const VException& x) {
    EXPECT_EQ(std::string("AssertHandleType"), x.ProcName().Text());
    EXPECT_EQ(std::string("Handle type mismatch (expected condition, got mutex)"), x.ErrorMessage().Text());
    EXPECT_EQ(2u, x.ErrorCode());
  }
  const veskar_test::TempFile path_file("system_seq", "type");
  const std::string& path = path_file.path;
  VFile f(path.c_str(), "output");
  EXPECT_THROW(VSocket{static_cast<const VHandle&>(f)}, VException);
  EXPECT_EQ(0, VFile{VHandle()}.GetHandle());
  f.CloseFile();
}

// The read and open constructors of the stores and the file, each form, through the core: what one
// object writes, a constructor reads back into a new object; the tuple forms encode every input.
TEST(SystemSequences, ReadAndOpenConstructorsOfEveryFormGiveBackWhatWasWritten) {
  const VTuple none;
  const veskar_test::TempFile dict_path_file("system_seq", "dict");
  const std::string& dict_path = dict_path_file.path;
  const veskar_test::TempFile msg_path_file("system_seq", "msg");
  const std::string& msg_path = msg_path_file.path;
  const veskar_test::TempFile file_path_file("system_seq", "file");
  const std::string& file_path = file_path_file.path;
  VDict d;
  d.SetDictTuple("k", VTuple("wert-\xC3\xBC"));
  d.WriteDict(dict_path.c_str(), none, none);
  VMessage m;
  m.SetMessageTuple(VTuple(Vlong{3}), VTuple(2.5));
  m.WriteMessage(VString(msg_path.c_str()), none, none);

  std::vector<Step> steps;
  VDict from_tuple;
  EXPECT_EQ("", recorded_call::Record([&] { from_tuple = VDict(VString(dict_path.c_str()), none, none); }, &steps));
  EXPECT_EQ(vcore_test::describe(CallSteps(vop::kReadDict, {StoreEnc(0), StoreEnc(1), StoreEnc(2), InitOutp(0), Call(),
                                             LoadSingle(0)})),
            vcore_test::describe(steps));
  EXPECT_EQ(VTuple("wert-\xC3\xBC"), from_tuple.GetDictTuple("k"));
  EXPECT_FALSE(from_tuple == d);
  VMessage read_back(VString(msg_path.c_str()), none, none);
  EXPECT_EQ(VTuple(2.5), read_back.GetMessageTuple(VTuple(Vlong{3})));
  // A file of the other kind is refused and builds no object; the single-value forms name one
  // parameter, which these readers do not know.
  EXPECT_THROW(VMessage(VString(dict_path.c_str()), none, none), VOperatorException);
  EXPECT_THROW(VDict(dict_path.c_str(), "none", "none"), VOperatorException);

  {
    VFile out(VString(file_path.c_str()), VTuple("output"));
    out.FwriteString(VTuple("eins ").Append(VTuple(Vlong{2})));
    out.FnewLine();
    out.FwriteString(L"drei");
  }  // destroying the object releases the file's last reference
  VFile in(file_path.c_str(), "input");
  Vlong eof = -1;
  EXPECT_EQ(VString("eins 2\n"), in.FreadLine(&eof));
  EXPECT_EQ(0, eof);
  EXPECT_EQ(VString("d"), in.FreadChar());
  EXPECT_EQ(VString("rei"), in.FreadString(nullptr));  // a null pointer discards the end-of-file flag
  EXPECT_EQ(VString(""), in.FreadLine(&eof));
  EXPECT_EQ(1, eof);
  const std::wstring wide_path(file_path.begin(), file_path.end());
  VFile second(wide_path.c_str(), L"input");
  EXPECT_EQ(VString("eins 2\n"), second.FreadLine(&eof));
  const Vlong held = second.GetHandle();
  EXPECT_THROW(second.OpenFile((file_path + "/none").c_str(), "input"), VOperatorException);
  EXPECT_EQ(held, second.GetHandle());  // a failed open keeps the file it held
  VFile both[2] = {in, second};
  VFile::CloseFile(VFileArray(both, 2));
  EXPECT_THROW(in.FreadChar(), VOperatorException);

  // The accepting constructor, then a connecting one of the char form; the accepted socket is new.
  VSocket listener(0, "protocol", "TCP4");
  std::thread server([&] { VSocket peer = listener.SocketAcceptConnect(L"true"); peer.SendTuple("hallo"); });
  VSocket client("127.0.0.1", listener.GetSocketParam("port")[0].L(), "protocol", "TCP");
  EXPECT_EQ(VTuple("hallo"), client.ReceiveTuple());
  server.join();
  EXPECT_EQ(VTuple("connected"), client.GetSocketParam(L"type"));
  VSocket::CloseAllSockets();
  EXPECT_THROW(listener.GetSocketDescriptor(), VOperatorException);
}
