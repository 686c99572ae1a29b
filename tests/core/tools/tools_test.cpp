// The tool operators of the bundled core through the global functions, one thread: dictionaries
// and messages with every value type and iconic objects, their files and serialised items,
// files and directories, serialised items from raw memory, the handle operators, time and error
// texts. Every test leaves the core's counters as it found them (checked by the test main).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "error_codes.h"
#include "support/folder.h"
#include "support/tools_support.h"
#include "semantic_types.h"

using namespace VeskarLib;
using namespace tools_test;
using namespace verr;
namespace fs = std::filesystem;

namespace {

// The file tests of this file: a fresh folder each (the suite keeps its name in the test list).
class TempDir : public Folder {};

const VTuple kNone;  // the empty tuple: no generic parameters

// The values a store round trip must keep, one per key.
struct StoredCase {
  VTuple key;
  VTuple value;
};

std::vector<StoredCase> EveryValueType(const VTuple& nested) {
  return {
      {VTuple("integer"), VTuple(Vlong(-42))},
      {VTuple("real"), VTuple(2.5)},
      {VTuple("text"), VTuple("grüße")},
      {VTuple("empty"), VTuple()},
      {VTuple("integers"), TupleOfLongs({1, 2, 3, 1LL << 40})},
      {VTuple("mixed"), Mixed({CL(7), CD(-0.125), CS("seven"), CS("")})},
      {VTuple("handle"), nested},
      {VTuple(Vlong(17)), VTuple("under an integer key")},
  };
}

TEST(Dict, RoundTripOfEveryValueType) {
  VTuple dict, inner, got;
  CreateDict(&dict);
  CreateDict(&inner);
  const auto cases = EveryValueType(inner);
  for (const auto& c : cases) SetDictTuple(dict, c.key, c.value);
  for (const auto& c : cases) {
    GetDictTuple(dict, c.key, &got);
    EXPECT_TRUE(Same(got, c.value)) << Show(c.key) << ": got " << Show(got) << ", expected " << Show(c.value);
  }
  // Replacing a value keeps one entry; "keys" answers integers first, then texts in order.
  SetDictTuple(dict, VTuple("real"), VTuple(Vlong(3)));
  GetDictTuple(dict, VTuple("real"), &got);
  EXPECT_EQ(L(got), 3);
  GetDictParam(dict, VTuple("keys"), kNone, &got);
  EXPECT_EQ(Show(got), "[17, \"empty\", \"handle\", \"integer\", \"integers\", \"mixed\", \"real\", \"text\"]");
  GetDictParam(dict, VTuple("key_exists"), Mixed({CS("text"), CS("nothing"), CL(17)}), &got);
  EXPECT_TRUE(Same(got, TupleOfLongs({1, 0, 1}))) << Show(got);
}

TEST(Dict, RefusesMissingKeysAndBadInput) {
  VTuple dict, got, mutex;
  CreateDict(&dict);
  CreateMutex(kNone, kNone, &mutex);
  SetDictTuple(dict, VTuple("a"), VTuple(Vlong(1)));
  struct Case {
    const char* what;
    std::function<unsigned()> call;
    unsigned code;
  } cases[] = {
      {"missing key", [&] { return get_dict_tuple(dict, VTuple("b"), &got); }, kErrKeyMissing},
      {"two keys", [&] { return get_dict_tuple(dict, TupleOfStrings({"a", "b"}), &got); }, kErrLengths},
      {"real key", [&] { return set_dict_tuple(dict, VTuple(1.5), VTuple(Vlong(1))); }, kErrType},
      {"remove a missing key", [&] { return remove_dict_key(dict, TupleOfStrings({"a", "b"})); }, kErrKeyMissing},
      {"unknown parameter", [&] { return get_dict_param(dict, VTuple("size"), kNone, &got); }, kErrParamValue},
      {"a mutex as dict", [&] { return set_dict_tuple(mutex, VTuple("a"), VTuple(Vlong(1))); }, kErrType},
      {"an integer naming no handle", [&] { return get_dict_tuple(VTuple(Vlong(12345)), VTuple("a"), &got); },
       kErrHandle},
      {"copy with a parameter", [&] { return copy_dict(dict, VTuple("deep"), VTuple("true"), &got); },
       kErrParamValue},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.code) << c.what;
  // The failed remove of {"a", "b"} removed nothing.
  GetDictTuple(dict, VTuple("a"), &got);
  EXPECT_EQ(L(got), 1);
  RemoveDictKey(dict, VTuple("a"));
  EXPECT_EQ(get_dict_tuple(dict, VTuple("a"), &got), kErrKeyMissing);
  EXPECT_NE(veskar_test::LastErrorDetail().find("has no key 'a'"), std::string::npos) << veskar_test::LastErrorDetail();
}

// One key takes values of every kind in turn: a value held in the key's entry (empty, one integer,
// one real) replaces a held copy (texts, several values, handles, objects) and the other way round.
// A copy taken before each change keeps the value it saw, and every change is written and read back.
TEST(Dict, OneKeyTakesEveryKindOfValueInTurn) {
  VObject object(vcore_test::new_test_key(), false), got_object;
  VTuple dict, inner, got;
  CreateDict(&dict);
  CreateDict(&inner);
  const VTuple kKey("k");
  enum Kind { kTuple, kHandle, kObject };
  struct Step {
    Kind kind;
    VTuple value;  // for kTuple and kHandle
  };
  const std::vector<Step> sequence = {
      {kTuple, VTuple(Vlong(1))}, {kTuple, VTuple(Vlong(2))}, {kTuple, VTuple("text")},
      {kTuple, VTuple(2.5)},      {kTuple, TupleOfLongs({1, 2})},    {kTuple, VTuple()},
      {kHandle, inner},           {kTuple, VTuple(Vlong(3))}, {kObject, VTuple()},
      {kTuple, VTuple(-0.5)},     {kTuple, Mixed({CL(1)})},   {kTuple, VTuple()},
      {kTuple, VTuple(Vlong(4))},
  };
  auto expect_holds = [&](const VTuple& store, const Step& step, bool same_handle, const std::string& what) {
    if (step.kind == kObject) {
      EXPECT_EQ(get_dict_tuple(store, kKey, &got), kErrType) << what;
      GetDictObject(&got_object, store, kKey);
      EXPECT_TRUE(got_object.IsInitialized()) << what;
      return;
    }
    GetDictTuple(store, kKey, &got);
    if (step.kind == kHandle && !same_handle)
      EXPECT_EQ(got.GetVctupleRef().type, V_TYPE_HANDLE) << what;  // a deserialised copy of inner
    else
      EXPECT_TRUE(Same(got, step.value)) << what << ": got " << Show(got) << ", expected " << Show(step.value);
    EXPECT_EQ(get_dict_object(&got_object, store, kKey), kErrType) << what;
  };
  for (size_t k = 0; k < sequence.size(); ++k) {
    const std::string what = "step " + std::to_string(k);
    VTuple before, item, back;
    if (k > 0) CopyDict(dict, kNone, kNone, &before);
    if (sequence[k].kind == kObject)
      SetDictObject(object, dict, kKey);
    else
      SetDictTuple(dict, kKey, sequence[k].value);
    expect_holds(dict, sequence[k], true, what);
    if (k > 0) expect_holds(before, sequence[k - 1], true, what + ", the copy taken before");
    SerializeHandle(dict, &item);
    DeserializeHandle(item, &back);
    expect_holds(back, sequence[k], false, what + ", serialised");
    GetDictParam(dict, VTuple("keys"), kNone, &got);
    EXPECT_EQ(Show(got), "[\"k\"]") << what;
  }
}

// Keys that differ in one byte only, around the lengths where the key hash changes its step (eight
// bytes), each name an entry of their own; a text key and an integer key never meet.
TEST(Dict, KeysDifferingInOneByteStayApart) {
  VTuple dict, got;
  CreateDict(&dict);
  std::vector<std::string> keys;
  for (size_t len : {0u, 1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 24u}) {
    const std::string base(len, 'a');
    keys.push_back(base);
    for (size_t at = 0; at < len; ++at) {
      std::string other = base;
      other[at] = 'b';
      keys.push_back(other);
    }
  }
  keys.push_back("1");
  for (size_t k = 0; k < keys.size(); ++k) SetDictTuple(dict, VTuple(keys[k].c_str()), VTuple(Vlong(k)));
  SetDictTuple(dict, VTuple(Vlong(1)), VTuple("the integer key"));
  for (size_t k = 0; k < keys.size(); ++k) {
    GetDictTuple(dict, VTuple(keys[k].c_str()), &got);
    EXPECT_EQ(L(got), static_cast<Vlong>(k)) << "key '" << keys[k] << "'";
  }
  GetDictTuple(dict, VTuple(Vlong(1)), &got);
  EXPECT_EQ(S(got), "the integer key");
  GetDictParam(dict, VTuple("keys"), kNone, &got);
  EXPECT_EQ(got.Length(), static_cast<Vlong>(keys.size()) + 1);
}

// Many keys set, removed and set again in a scrambled order, checked against a plain map after
// every round: integer keys that share their low bits (multiples of 4096, negative ones too) and
// texts, so probe runs grow long, wrap around the table's end and are cut by removals; a copy
// taken on the way keeps what it saw.
TEST(Dict, ManyKeysStayFoundThroughRemovalsAndGrowth) {
  VTuple dict, copy, got;
  CreateDict(&dict);
  std::map<std::string, Vlong> model;  // by the key's text form: "i<number>" or "s<text>"
  auto key_of = [](const std::string& k) {
    return k[0] == 'i' ? VTuple(Vlong(std::stoll(k.substr(1)))) : VTuple(k.substr(1).c_str());
  };
  std::vector<std::string> keys;
  for (Vlong k = -200; k < 400; ++k) keys.push_back("i" + std::to_string(k * 4096));
  for (int k = 0; k < 300; ++k) keys.push_back("sk" + std::to_string(k));
  uint64_t rng = 12345;
  auto next = [&rng] { return (rng = rng * 6364136223846793005ull + 1442695040888963407ull) >> 33; };
  auto check = [&](const VTuple& store, const std::map<std::string, Vlong>& expected, const char* what) {
    GetDictParam(store, VTuple("keys"), kNone, &got);
    ASSERT_EQ(got.Length(), static_cast<Vlong>(expected.size())) << what;
    for (const auto& [k, v] : expected) {
      GetDictTuple(store, key_of(k), &got);
      ASSERT_EQ(L(got), v) << what << ": key " << k;
    }
  };
  std::map<std::string, Vlong> copied;
  for (int round = 0; round < 6; ++round) {
    for (size_t k = 0; k < keys.size(); ++k) {
      const std::string& key = keys[(k * 7 + static_cast<size_t>(round)) % keys.size()];
      if (next() % 3 == 0) continue;
      const Vlong value = static_cast<Vlong>(next() % 1000);
      SetDictTuple(dict, key_of(key), VTuple(value));
      model[key] = value;
    }
    for (int k = 0; k < 400 && !model.empty(); ++k) {
      auto it = model.begin();
      std::advance(it, static_cast<long>(next() % model.size()));
      RemoveDictKey(dict, key_of(it->first));
      model.erase(it);
    }
    check(dict, model, "after a round of removals");
    if (round == 2) {
      CopyDict(dict, kNone, kNone, &copy);
      copied = model;
    }
  }
  check(copy, copied, "the copy");
  for (const auto& entry : copied) {
    const std::string& k = entry.first;
    if (!model.count(k)) {
      EXPECT_EQ(get_dict_tuple(dict, key_of(k), &got), kErrKeyMissing) << k;
    }
  }
}

// A stored object is a value: the store keeps the objects, not the caller's key, and every get
// answers them under a fresh key.
TEST(Dict, ObjectsAreStoredAsValues) {
  long* key = vcore_test::new_test_key();
  VObject object(key, false), got, again;
  VTuple dict, copy, t;
  CreateDict(&dict);
  SetDictObject(object, dict, VTuple("image"));
  EXPECT_EQ(vcore_test::key_refs(key), 1) << "the dictionary holds no reference to the caller's key";
  object = VObject();  // the caller's key is gone; the stored objects are not
  GetDictObject(&got, dict, VTuple("image"));
  GetDictObject(&again, dict, VTuple("image"));
  EXPECT_TRUE(got.IsInitialized());
  EXPECT_NE(got.Key(), again.Key());
  EXPECT_EQ(get_dict_tuple(dict, VTuple("image"), &t), kErrType);
  SetDictTuple(dict, VTuple("t"), VTuple(Vlong(1)));
  EXPECT_EQ(get_dict_object(&got, dict, VTuple("t")), kErrType);
  // A copy shares the stored objects; removing them from the original keeps the copy's.
  CopyDict(dict, kNone, kNone, &copy);
  RemoveDictKey(dict, VTuple("image"));
  EXPECT_EQ(get_dict_object(&got, dict, VTuple("image")), kErrKeyMissing);
  GetDictObject(&got, copy, VTuple("image"));
  EXPECT_TRUE(got.IsInitialized());
}

// With the core's image operators: an image changed in place after it was stored (set_grayval
// gives its key a new image) leaves the stored image as it was.
TEST(Dict, StoredImagesDoNotChangeWithTheCallersKey) {
  VObject image, got;
  if (gen_image_const(&image, VTuple("byte"), VTuple(Vlong(4)), VTuple(Vlong(3))) != kOk)
    GTEST_SKIP() << "the core's image operators are not available";
  VTuple dict, message, value, count;
  CreateDict(&dict);
  CreateMessage(&message);
  SetDictObject(image, dict, VTuple("image"));
  SetMessageObj(image, message, VTuple(Vlong(1)));
  SetGrayval(image, VTuple(Vlong(1)), VTuple(Vlong(2)), VTuple(Vlong(200)));
  for (int k = 0; k < 2; ++k) {
    if (k == 0)
      GetDictObject(&got, dict, VTuple("image"));
    else
      GetMessageObj(&got, message, VTuple(Vlong(1)));
    CountObj(got, &count);
    EXPECT_EQ(L(count), 1);
    GetGrayval(got, VTuple(Vlong(1)), VTuple(Vlong(2)), &value);
    EXPECT_EQ(ValsOf(value)[0].type == V_TYPE_LONG ? ValsOf(value)[0].l : Vlong(ValsOf(value)[0].d), 0) << k;
  }
  GetGrayval(image, VTuple(Vlong(1)), VTuple(Vlong(2)), &value);
  EXPECT_NE(Show(value), "[0]") << "the caller's image did change";
}

TEST_F(TempDir, DictFileAndItemRoundTrip) {
  VTuple dict, inner, back, got, item;
  CreateDict(&dict);
  CreateDict(&inner);
  SetDictTuple(inner, VTuple("depth"), VTuple(Vlong(2)));
  auto cases = EveryValueType(inner);
  for (const auto& c : cases) SetDictTuple(dict, c.key, c.value);
  const std::string path = Path("dict.vdict");
  WriteDict(dict, VTuple(path.c_str()), kNone, kNone);
  ReadDict(VTuple(path.c_str()), kNone, kNone, &back);
  SerializeHandle(dict, &item);
  VTuple from_item;
  DeserializeHandle(item, &from_item);
  for (const VTuple* copy : {&back, &from_item}) {
    for (const auto& c : cases) {
      GetDictTuple(*copy, c.key, &got);
      if (c.value.GetVctupleRef().type == V_TYPE_HANDLE) {
        // A nested dictionary comes back as a new dictionary with the same contents.
        EXPECT_NE(H(got), H(inner));
        VTuple depth;
        GetDictTuple(got, VTuple("depth"), &depth);
        EXPECT_EQ(L(depth), 2);
      } else {
        EXPECT_TRUE(Same(got, c.value)) << Show(c.key) << ": " << Show(got);
      }
    }
  }
  // Read with the wrong reader, cut short or missing: errors, nothing leaked.
  VTuple message;
  EXPECT_EQ(read_message(VTuple(path.c_str()), kNone, kNone, &message), kErrSerialData);
  fs::resize_file(path, fs::file_size(path) - 3);
  EXPECT_EQ(read_dict(VTuple(path.c_str()), kNone, kNone, &back), kErrSerialData);
  EXPECT_EQ(read_dict(VTuple(Path("none").c_str()), kNone, kNone, &back), kErrFileIO);
  EXPECT_NE(veskar_test::LastErrorDetail().find("No such file"), std::string::npos) << veskar_test::LastErrorDetail();
}

TEST(Dict, SerialisationTakesObjectsAndRefusesCycles) {
  VObject object(vcore_test::new_test_key(), false);
  VTuple dict, item;
  CreateDict(&dict);
  SetDictObject(object, dict, VTuple("o"));
  EXPECT_EQ(serialize_handle(dict, &item), 2u);  // objects serialise with the dictionary
  RemoveDictKey(dict, VTuple("o"));
  SetDictTuple(dict, VTuple("self"), dict);
  EXPECT_EQ(serialize_handle(dict, &item), kErrNotSerializable);
  RemoveDictKey(dict, VTuple("self"));  // breaks the cycle, so the dictionary can be freed
}

TEST(Message, RoundTripAndParameters) {
  long* key = vcore_test::new_test_key();
  VObject object(key, false), got_object;
  VTuple message, inner, got;
  CreateMessage(&message);
  CreateDict(&inner);
  const auto cases = EveryValueType(inner);
  for (const auto& c : cases) SetMessageTuple(message, c.key, c.value);
  SetMessageObj(object, message, VTuple("region"));
  for (const auto& c : cases) {
    GetMessageTuple(message, c.key, &got);
    EXPECT_TRUE(Same(got, c.value)) << Show(c.key) << ": " << Show(got);
  }
  GetMessageObj(&got_object, message, VTuple("region"));
  EXPECT_TRUE(got_object.IsInitialized());
  EXPECT_NE(got_object.Key(), key);
  GetMessageParam(message, VTuple("key_exists"), TupleOfStrings({"region", "nothing"}), &got);
  EXPECT_TRUE(Same(got, TupleOfLongs({1, 0}))) << Show(got);
  SetMessageParam(message, VTuple("remove_key"), TupleOfStrings({"region", "text"}), kNone);
  GetMessageParam(message, VTuple("keys"), kNone, &got);
  EXPECT_EQ(Show(got), "[17, \"empty\", \"handle\", \"integer\", \"integers\", \"mixed\", \"real\"]");
  EXPECT_EQ(get_message_tuple(message, VTuple("text"), &got), kErrKeyMissing);
  EXPECT_EQ(set_message_param(message, VTuple("colour"), kNone, kNone), kErrParamValue);
}

// Dictionaries and messages are the same kind of store inside, so an operator of one that let the
// other's handle through would work on it unseen. Every operator of each store type that takes a
// store refuses a store of the other type, its integer form and a queue (9005), and leaves both
// stores as they were.
TEST(Stores, EachTypesOperatorsRefuseTheOtherType) {
  long* key = vcore_test::new_test_key();
  VObject object(key, false), got_object;
  VTuple dict, message, queue, got, dict_number, message_number;
  CreateDict(&dict);
  CreateMessage(&message);
  CreateMessageQueue(&queue);
  SetDictTuple(dict, VTuple("k"), VTuple(Vlong(1)));
  SetMessageTuple(message, VTuple("k"), VTuple(Vlong(1)));
  HandleToInteger(dict, &dict_number);
  HandleToInteger(message, &message_number);
  const VTuple k("k"), nowhere("/nonexistent-folder/store");
  struct Op {
    const char* name;
    bool of_dict;
    std::function<unsigned(const VTuple&)> call;
  };
  const Op ops[] = {
      {"set_dict_tuple", true, [&](const VTuple& s) { return set_dict_tuple(s, k, VTuple(Vlong(2))); }},
      {"get_dict_tuple", true, [&](const VTuple& s) { return get_dict_tuple(s, k, &got); }},
      {"set_dict_object", true, [&](const VTuple& s) { return set_dict_object(object, s, k); }},
      {"get_dict_object", true, [&](const VTuple& s) { return get_dict_object(&got_object, s, k); }},
      {"get_dict_param", true, [&](const VTuple& s) { return get_dict_param(s, VTuple("keys"), kNone, &got); }},
      {"remove_dict_key", true, [&](const VTuple& s) { return remove_dict_key(s, k); }},
      {"copy_dict", true, [&](const VTuple& s) { return copy_dict(s, kNone, kNone, &got); }},
      {"write_dict", true, [&](const VTuple& s) { return write_dict(s, nowhere, kNone, kNone); }},
      {"set_message_tuple", false, [&](const VTuple& s) { return set_message_tuple(s, k, VTuple(Vlong(2))); }},
      {"get_message_tuple", false, [&](const VTuple& s) { return get_message_tuple(s, k, &got); }},
      {"set_message_obj", false, [&](const VTuple& s) { return set_message_obj(object, s, k); }},
      {"get_message_obj", false, [&](const VTuple& s) { return get_message_obj(&got_object, s, k); }},
      {"get_message_param", false, [&](const VTuple& s) { return get_message_param(s, VTuple("keys"), kNone, &got); }},
      {"set_message_param", false, [&](const VTuple& s) { return set_message_param(s, VTuple("remove_key"), k, kNone); }},
      {"write_message", false, [&](const VTuple& s) { return write_message(s, nowhere, kNone, kNone); }},
      {"enqueue_message", false, [&](const VTuple& s) { return enqueue_message(queue, s, kNone, kNone); }},
  };
  for (const Op& op : ops) {
    const std::pair<const char*, VTuple> others[] = {
        {"the other store", op.of_dict ? message : dict},
        {"the other store's integer", op.of_dict ? message_number : dict_number},
        {"a queue", queue},
    };
    for (const auto& other : others)
      EXPECT_EQ(op.call(other.second), kErrType) << op.name << " given " << other.first << ": " << veskar_test::LastErrorDetail();
  }
  GetDictTuple(dict, k, &got);
  EXPECT_TRUE(Same(got, VTuple(Vlong(1)))) << Show(got);
  GetMessageTuple(message, k, &got);
  EXPECT_TRUE(Same(got, VTuple(Vlong(1)))) << Show(got);
  GetMessageParam(message, VTuple("keys"), kNone, &got);
  EXPECT_EQ(Show(got), "[\"k\"]");
  ClearMessageQueue(queue);
  ClearMessage(message);
  ClearHandle(dict);
}

TEST_F(TempDir, MessageFileRoundTrip) {
  VTuple message, back, got;
  CreateMessage(&message);
  SetMessageTuple(message, VTuple("values"), Mixed({CL(1), CD(0.5), CS("x")}));
  const std::string path = Path("m.vmsg");
  WriteMessage(message, VTuple(path.c_str()), kNone, kNone);
  ReadMessage(VTuple(path.c_str()), kNone, kNone, &back);
  GetMessageTuple(back, VTuple("values"), &got);
  EXPECT_TRUE(Same(got, Mixed({CL(1), CD(0.5), CS("x")}))) << Show(got);
  VTuple dict;
  EXPECT_EQ(read_dict(VTuple(path.c_str()), kNone, kNone, &dict), kErrSerialData);
}

// A cleared tool stays a safe record: every later call fails, and the last release frees it once.
TEST(ClearedTools, LaterCallsFailSafely) {
  VTuple message, dict, queue, mutex, got;
  CreateMessage(&message);
  CreateDict(&dict);
  CreateMessageQueue(&queue);
  CreateMutex(kNone, kNone, &mutex);
  SetMessageTuple(message, VTuple("a"), VTuple(Vlong(1)));
  VTuple kept = message;  // a second holder of the handle
  ClearMessage(message);
  ClearHandle(dict);
  ClearMessageQueue(queue);
  ClearMutex(mutex);
  struct Case {
    const char* what;
    std::function<unsigned()> call;
  } cases[] = {
      {"get_message_tuple", [&] { return get_message_tuple(kept, VTuple("a"), &got); }},
      {"clear_message again", [&] { return clear_message(message); }},
      {"set_dict_tuple", [&] { return set_dict_tuple(dict, VTuple("a"), VTuple(Vlong(1))); }},
      {"enqueue_message", [&] { return enqueue_message(queue, kept, kNone, kNone); }},
      {"dequeue_message", [&] { return dequeue_message(queue, kNone, kNone, &got); }},
      {"lock_mutex", [&] { return lock_mutex(mutex); }},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), kErrHandle) << c.what;
  TupleIsValidHandle(Mixed({}), &got);
  VTuple handles = kept;
  TupleIsValidHandle(handles, &got);
  EXPECT_EQ(L(got), 0);
}

// A clear gives back what a dictionary or message holds at once, while callers still hold the
// cleared handle: a handle held only as a value ends with the clear, not with the last release.
TEST(ClearedTools, AClearReleasesTheHeldValuesAtOnce) {
  for (bool message : {false, true}) {
    VTuple store, kept;
    if (message)
      CreateMessage(&store);
    else
      CreateDict(&store);
    const long before = vcore_test::counters().handles;
    {
      VTuple inner;
      CreateDict(&inner);
      SetDictTuple(inner, VTuple("x"), VTuple(Vlong(1)));
      if (message)
        SetMessageTuple(store, VTuple("inner"), inner);
      else
        SetDictTuple(store, VTuple("inner"), inner);
    }
    EXPECT_EQ(vcore_test::counters().handles, before + 1) << "the value holds the inner dictionary";
    kept = store;
    if (message)
      ClearMessage(store);
    else
      ClearHandle(store);
    EXPECT_EQ(vcore_test::counters().handles, before) << (message ? "message" : "dict");
    VTuple got;
    EXPECT_EQ(message ? get_message_tuple(kept, VTuple("inner"), &got) : get_dict_tuple(kept, VTuple("inner"), &got),
              kErrHandle);
  }
}

TEST_F(TempDir, TextFileRoundTrip) {
  const std::string path = Path("text.txt");
  VTuple file, line, eof, word, ch;
  OpenFile(VTuple(path.c_str()), VTuple("output"), &file);
  FwriteString(file, Mixed({CS("first "), CL(42), CS(" "), CD(0.5)}));
  FnewLine(file);
  FwriteString(file, VTuple("  two words\t"));
  FnewLine(file);
  FwriteString(file, VTuple("ä"));
  EXPECT_EQ(fread_line(file, &line, &eof), kErrFileMode);
  CloseFile(file);
  EXPECT_EQ(fwrite_string(file, VTuple("late")), kErrHandle);
  OpenFile(VTuple(path.c_str()), VTuple("append"), &file);
  FwriteString(file, VTuple("b"));
  CloseFile(file);

  OpenFile(VTuple(path.c_str()), VTuple("input"), &file);
  EXPECT_EQ(fwrite_string(file, VTuple("x")), kErrFileMode);
  const std::vector<std::pair<std::string, Vlong>> lines = {
      {"first 42 0.5\n", 0}, {"  two words\t\n", 0}, {"äb", 0}, {"", 1}, {"", 1}};
  for (const auto& expected : lines) {
    FreadLine(file, &line, &eof);
    EXPECT_EQ(S(line), expected.first);
    EXPECT_EQ(L(eof), expected.second) << expected.first;
  }
  CloseFile(file);

  OpenFile(VTuple(path.c_str()), VTuple("input_binary"), &file);
  for (const char* expected : {"first", "42", "0.5", "two", "words", "äb"}) {
    FreadString(file, &word, &eof);
    EXPECT_EQ(S(word), expected);
    EXPECT_EQ(L(eof), 0);
  }
  FreadString(file, &word, &eof);
  EXPECT_EQ(L(eof), 1);
  CloseFile(file);

  OpenFile(VTuple(path.c_str()), VTuple("input"), &file);
  std::string all;
  for (;;) {
    FreadChar(file, &ch);
    if (S(ch) == "eof") break;
    all += S(ch);
  }
  EXPECT_EQ(all, "first 42 0.5\n  two words\t\näb");
  CloseAllFiles();
  EXPECT_EQ(fread_char(file, &ch), kErrHandle);
}

// A handle check compares the whole type name, not its length: types of one length ("file" and
// "dict", "event" and "mutex") are told apart, and the refusal names both.
TEST_F(TempDir, AHandleOfAnotherTypeOfTheSameLengthIsRefused) {
  VTuple file, dict, event, got;
  OpenFile(VTuple(Path("f.txt").c_str()), VTuple("output"), &file);
  CreateDict(&dict);
  CreateEvent(kNone, kNone, &event);
  struct Case {
    const char* what;
    std::function<unsigned()> call;
    const char* text;
  } cases[] = {
      {"a file as dict (set)", [&] { return set_dict_tuple(file, VTuple("a"), VTuple(Vlong(1))); },
       "handle of type 'file', expected 'dict'"},
      {"a file as dict (get)", [&] { return get_dict_tuple(file, VTuple("a"), &got); },
       "handle of type 'file', expected 'dict'"},
      {"a dict as file", [&] { return fwrite_string(dict, VTuple("x")); }, "dict"},
      {"an event as mutex", [&] { return lock_mutex(event); }, "event"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), kErrType) << c.what;
    EXPECT_NE(veskar_test::LastErrorDetail().find(c.text), std::string::npos) << c.what << ": " << veskar_test::LastErrorDetail();
  }
  CloseFile(file);
}

TEST_F(TempDir, FileErrorsCarryTheSystemReason) {
  VTuple file;
  struct Case {
    const char* what;
    std::function<unsigned()> call;
    unsigned code;
    const char* reason;
  } cases[] = {
      {"open a missing file", [&] { return open_file(VTuple(Path("none").c_str()), VTuple("input"), &file); },
       kErrFileIO, "No such file"},
      {"open a directory", [&] { return open_file(VTuple(dir_.c_str()), VTuple("input"), &file); }, kErrFileIO,
       "Is a directory"},
      {"unknown file type", [&] { return open_file(VTuple(Path("x").c_str()), VTuple("read"), &file); },
       kErrParamValue, "input, output or append"},
      {"delete a missing file", [&] { return delete_file(VTuple(Path("none").c_str())); }, kErrFileIO,
       "No such file"},
      {"make an existing directory", [&] { return make_dir(VTuple(dir_.c_str())); }, kErrFileIO, "exists"},
      {"set a missing current directory", [&] { return set_current_dir(VTuple(Path("none").c_str())); },
       kErrFileIO, "No such file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), c.code) << c.what;
    EXPECT_NE(veskar_test::LastErrorDetail().find(c.reason), std::string::npos) << c.what << ": " << veskar_test::LastErrorDetail();
  }
}

TEST_F(TempDir, FileSystemOperators) {
  VTuple got, file;
  const std::string a = Path("a.txt"), sub = Path("sub");
  OpenFile(VTuple(a.c_str()), VTuple("output"), &file);
  FwriteString(file, VTuple("content"));
  CloseFile(file);
  MakeDir(VTuple(sub.c_str()));
  CopyFile(VTuple(a.c_str()), VTuple(sub.c_str()));  // into the directory, under its own name
  CopyFile(VTuple(a.c_str()), VTuple(Path("b.txt").c_str()));
  FileExists(VTuple(Path("b.txt").c_str()), &got);
  EXPECT_EQ(L(got), 1);
  FileExists(VTuple(sub.c_str()), &got);
  EXPECT_EQ(L(got), 0) << "a directory is not a file";

  const std::string d = dir_.generic_string();
  struct Case {
    VTuple options;
    std::vector<std::string> names;
  } cases[] = {
      {kNone, {d + "/a.txt", d + "/b.txt"}},
      {VTuple("directories"), {d + "/sub/"}},
      {TupleOfStrings({"files", "recursive"}), {d + "/a.txt", d + "/b.txt", d + "/sub/a.txt"}},
  };
  for (const auto& c : cases) {
    ListFiles(VTuple(d.c_str()), c.options, &got);
    std::vector<std::string> names;
    for (const Val& v : ValsOf(got)) names.push_back(v.s);
    EXPECT_EQ(names, c.names) << Show(c.options) << ": " << Show(got);
  }
  EXPECT_EQ(list_files(VTuple(d.c_str()), VTuple("hidden"), &got), kErrParamValue);

  EXPECT_EQ(remove_dir(VTuple(sub.c_str())), kErrFileIO) << "not empty";
  EXPECT_EQ(delete_file(VTuple(sub.c_str())), kErrFileIO) << "a directory";
  DeleteFile(VTuple(Path("sub/a.txt").c_str()));
  RemoveDir(VTuple(sub.c_str()));
  FileExists(VTuple(Path("sub/a.txt").c_str()), &got);
  EXPECT_EQ(L(got), 0);

  VTuple before, inside;
  GetCurrentDir(&before);
  SetCurrentDir(VTuple(d.c_str()));
  GetCurrentDir(&inside);
  SetCurrentDir(before);
  EXPECT_EQ(fs::path(S(inside)), fs::canonical(dir_));
}

TEST_F(TempDir, SerializedItemsFromMemoryAndFiles) {
  VTuple dict, item, ptr, size, copy, back, got, file;
  CreateDict(&dict);
  SetDictTuple(dict, VTuple("k"), VTuple("v"));
  SerializeHandle(dict, &item);
  GetSerializedItemPtr(item, &ptr, &size);
  std::vector<unsigned char> bytes(static_cast<size_t>(L(size)));
  std::memcpy(bytes.data(), reinterpret_cast<const void*>(static_cast<uintptr_t>(L(ptr))), bytes.size());
  const Vlong address = static_cast<Vlong>(reinterpret_cast<uintptr_t>(bytes.data()));
  const Vlong n = static_cast<Vlong>(bytes.size());

  CreateSerializedItemPtr(VTuple(address), VTuple(n), VTuple("true"), &copy);
  bytes[0] ^= 0xff;  // the item is a copy: the caller's bytes are its own again
  DeserializeHandle(copy, &back);
  GetDictTuple(back, VTuple("k"), &got);
  EXPECT_EQ(S(got), "v");
  bytes[0] ^= 0xff;
  struct Case {
    const char* what;
    Vlong address, size;
    const char* copy;
    unsigned code;
  } cases[] = {
      {"null pointer", 0, n, "true", kErrNullArg},
      {"size one byte short", address, n - 1, "true", kErrSerialData},
      {"size one byte long", address, n + 1, "true", kErrSerialData},
      {"size below the header", address, 8, "true", kErrSerialData},
      {"unknown copy mode", address, n, "maybe", kErrParamValue},
  };
  for (const auto& c : cases)
    EXPECT_EQ(create_serialized_item_ptr(VTuple(c.address), VTuple(c.size), VTuple(c.copy), &got), c.code) << c.what;
  bytes[1] = 'X';
  EXPECT_EQ(create_serialized_item_ptr(VTuple(address), VTuple(n), VTuple("true"), &got), kErrSerialHeader);

  // Through a binary file: two items in a row, then the end of the file.
  const std::string path = Path("items.bin");
  OpenFile(VTuple(path.c_str()), VTuple("output_binary"), &file);
  FwriteSerializedItem(file, item);
  FwriteSerializedItem(file, copy);
  CloseFile(file);
  OpenFile(VTuple(path.c_str()), VTuple("input_binary"), &file);
  for (int k = 0; k < 2; ++k) {
    FreadSerializedItem(file, &got);
    DeserializeHandle(got, &back);
    GetDictTuple(back, VTuple("k"), &got);
    EXPECT_EQ(S(got), "v");
  }
  EXPECT_EQ(fread_serialized_item(file, &got), kErrSerialData);
  CloseFile(file);

  ClearSerializedItem(item);
  EXPECT_EQ(get_serialized_item_ptr(item, &ptr, &size), kErrHandle);
}

TEST(Handles, OperatorsOnHandles) {
  VTuple dict, mutex, got, item;
  CreateDict(&dict);
  CreateMutex(VTuple("type"), VTuple("recursive"), &mutex);
  HandleToInteger(dict, &got);
  VTuple back;
  IntegerToHandle(got, &back);
  EXPECT_EQ(H(back), H(dict));
  EXPECT_EQ(integer_to_handle(VTuple(L(got) + 8), &back), kErrHandle);
  EXPECT_EQ(handle_to_integer(VTuple(Vlong(5)), &back), kErrType);

  // A dictionary can be used through its integer form too; an integer is never taken as a pointer.
  SetDictTuple(got, VTuple("via"), VTuple("integer"));

  VTuple both = Mixed({CH(H(dict)), CH(H(mutex))});
  VTuple mixed = Mixed({CH(H(dict)), CH(H(mutex)), CL(1)});
  struct Case {
    const char* what;
    std::function<void(VTuple*)> call;
    std::string expected;
  } cases[] = {
      {"tuple_is_handle", [&](VTuple* r) { TupleIsHandle(both, r); }, "[1]"},
      {"tuple_is_handle mixed", [&](VTuple* r) { TupleIsHandle(mixed, r); }, "[0]"},
      {"tuple_is_handle empty", [&](VTuple* r) { TupleIsHandle(VTuple(), r); }, "[0]"},
      {"tuple_is_handle_elem", [&](VTuple* r) { TupleIsHandleElem(mixed, r); }, "[1, 1, 0]"},
      {"tuple_is_serializable", [&](VTuple* r) { TupleIsSerializable(mixed, r); }, "[0]"},
      {"tuple_is_serializable_elem", [&](VTuple* r) { TupleIsSerializableElem(mixed, r); }, "[1, 0, 1]"},
      {"tuple_is_valid_handle", [&](VTuple* r) { TupleIsValidHandle(mixed, r); }, "[1, 1, 0]"},
      {"tuple_sem_type", [&](VTuple* r) { TupleSemType(mutex, r); }, "[\"mutex\"]"},
      {"tuple_sem_type_elem", [&](VTuple* r) { TupleSemTypeElem(both, r); }, "[\"dict\", \"mutex\"]"},
  };
  for (const auto& c : cases) {
    VTuple r;
    c.call(&r);
    EXPECT_EQ(Show(r), c.expected) << c.what;
  }
  EXPECT_EQ(tuple_sem_type(both, &got), kErrLengths);
  EXPECT_EQ(serialize_handle(mutex, &item), kErrNotSerializable);
  ClearHandle(both);
  TupleIsValidHandle(both, &got);
  EXPECT_EQ(Show(got), "[0, 0]");
  EXPECT_EQ(clear_handle(both), kErrHandle) << "cleared twice";
  TupleSemType(dict, &got);
  EXPECT_EQ(S(got), vsem::kDict) << "a cleared handle keeps its type";
}

TEST(System, TimeAndErrorTexts) {
  VTuple a, b, text;
  CountSeconds(&a);
  WaitSeconds(VTuple(0.01));
  CountSeconds(&b);
  EXPECT_GE(ValsOf(b)[0].d - ValsOf(a)[0].d, 0.009);
  EXPECT_EQ(wait_seconds(VTuple(-1.0)), kErrParamValue);
  EXPECT_EQ(wait_seconds(VTuple("soon")), kErrType);

  VTuple t[8];
  GetSystemTime(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &t[7]);
  const Vlong lo[8] = {0, 0, 0, 0, 1, 1, 1, 2020}, hi[8] = {999, 60, 59, 23, 31, 366, 12, 9999};
  for (int i = 0; i < 8; ++i) {
    EXPECT_GE(L(t[i]), lo[i]) << "output " << i;
    EXPECT_LE(L(t[i]), hi[i]) << "output " << i;
  }

  GetErrorText(VTuple(Vlong(verr::kErrKeyMissing)), &text);
  EXPECT_EQ(S(text), "Key does not exist");
  GetErrorText(VTuple(Vlong(123456)), &text);
  EXPECT_EQ(S(text), "Unknown error code 123456");

  EXPECT_EQ(system_call(VTuple("true")), kErrNotAvailable) << "the core starts no programs";
}

}  // namespace
