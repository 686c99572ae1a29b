// objects_test.cpp: object tuples as such: counting, 1-based selection, copying, inserting,
// removing and replacing objects, set difference, equality, classes, surrogate integers, and that
// every object is counted by the core (so a leaked object fails the leak check of every test).
#include <gtest/gtest.h>

#include <thread>

#include "support/iconic_fixtures.h"
#include "veskarcore/veskarcore_testctl.h"
#include "error_codes.h"

namespace iconic_test {
namespace {

// A tuple of three objects: a rectangle, a circle and the 16 x 8 image.
VObject ThreeObjects(VObject* rect, VObject* circle, VObject* image) {
  GenRectangle1(rect, 1.0, 2.0, 3.0, 4.0);
  GenCircle(circle, 10.0, 10.0, 2.5);
  *image = Image16x8();
  VObject two, three;
  ConcatObj(*rect, *circle, &two);
  ConcatObj(two, *image, &three);
  return three;
}

Vlong Count(const VObject& o) {
  VTuple n;
  CountObj(o, &n);
  return LongsOf(n).at(0);
}

std::vector<std::string> Classes(const VObject& o) {
  VTuple c;
  GetObjClass(o, &c);
  return StringsOf(c);
}

TEST(ObjectTuples, CountSelectAndClassesNumberObjectsFromOne) {
  VObject rect, circle, image;
  VObject all = ThreeObjects(&rect, &circle, &image);
  EXPECT_EQ(Count(all), 3);
  EXPECT_EQ(Classes(all), (std::vector<std::string>{"region", "region", "image"}));
  VObject empty;
  GenEmptyObj(&empty);
  EXPECT_EQ(Count(empty), 0);
  EXPECT_TRUE(Classes(empty).empty());

  struct Case {
    std::vector<Vlong> index;
    unsigned code;
    std::vector<std::string> classes;
  } cases[] = {
      {{1}, 2, {"region"}},          {{3, 1}, 2, {"image", "region"}}, {{2, 2}, 2, {"region", "region"}},
      {{}, 2, {}},                   {{0}, verr::kErrObjectIndex, {}},                  {{4}, verr::kErrObjectIndex, {}},
      {{-1}, verr::kErrObjectIndex, {}},
  };
  for (const Case& c : cases) {
    VObject sel;
    EXPECT_EQ(select_obj(all, &sel, TupleOfLongs(c.index)), c.code) << testing::PrintToString(c.index);
    if (c.code == 2) {
      EXPECT_EQ(Classes(sel), c.classes) << testing::PrintToString(c.index);
    }
  }
  VObject first;
  SelectObj(all, &first, Vlong(1));
  EXPECT_EQ(EqualObjOf(first, rect), 1);
  EXPECT_EQ(select_obj(all, &first, "1"), verr::kErrType);
}

TEST(ObjectTuples, CopyInsertRemoveAndReplaceEditCopiesOnly) {
  VObject rect, circle, image;
  VObject all = ThreeObjects(&rect, &circle, &image);
  struct Copy {
    Vlong index, number;
    unsigned code;
    std::vector<std::string> classes;
  } copies[] = {
      {1, -1, 2, {"region", "region", "image"}}, {2, 2, 2, {"region", "image"}}, {3, 1, 2, {"image"}},
      {2, 3, verr::kErrObjectIndex, {}}, {0, 1, verr::kErrObjectIndex, {}}, {1, 0, verr::kErrObjectIndex, {}}, {4, -1, verr::kErrObjectIndex, {}},
  };
  for (const Copy& c : copies) {
    VObject part;
    EXPECT_EQ(copy_obj(all, &part, c.index, c.number), c.code) << c.index << ", " << c.number;
    if (c.code == 2) {
      EXPECT_EQ(Classes(part), c.classes) << c.index << ", " << c.number;
    }
  }

  VObject inserted;
  InsertObj(all, image, &inserted, Vlong(1));
  EXPECT_EQ(Classes(inserted), (std::vector<std::string>{"image", "region", "region", "image"}));
  InsertObj(all, image, &inserted, Vlong(4));
  EXPECT_EQ(Classes(inserted), (std::vector<std::string>{"region", "region", "image", "image"}));
  EXPECT_EQ(insert_obj(all, image, &inserted, Vlong(5)), verr::kErrObjectIndex);

  VObject removed;
  RemoveObj(all, &removed, TupleOfLongs({1, 3, 1}));
  EXPECT_EQ(EqualObjOf(removed, circle), 1);
  EXPECT_EQ(remove_obj(all, &removed, Vlong(4)), verr::kErrObjectIndex);

  VObject replaced;
  ReplaceObj(all, image, &replaced, TupleOfLongs({1, 2}));
  EXPECT_EQ(Classes(replaced), (std::vector<std::string>{"image", "image", "image"}));
  EXPECT_EQ(replace_obj(all, rect, &replaced, Vlong(0)), verr::kErrObjectIndex);
  EXPECT_EQ(Count(all), 3);  // the source tuple never changes
  EXPECT_EQ(Classes(all), (std::vector<std::string>{"region", "region", "image"}));
}

TEST(ObjectTuples, DifferenceIsByIdentityAndEqualityByContent) {
  VObject rect, circle, image;
  VObject all = ThreeObjects(&rect, &circle, &image);
  VObject diff;
  ObjDiff(all, circle, &diff);
  EXPECT_EQ(Classes(diff), (std::vector<std::string>{"region", "image"}));
  VObject same_rect;
  GenRectangle1(&same_rect, 1.0, 2.0, 3.0, 4.0);
  ObjDiff(all, same_rect, &diff);  // equal content, another object: nothing is removed
  EXPECT_EQ(Count(diff), 3);

  EXPECT_EQ(EqualObjOf(rect, same_rect), 1);
  EXPECT_EQ(EqualObjOf(rect, circle), 0);
  EXPECT_EQ(EqualObjOf(all, rect), 0);  // different counts
  VObject brighter;
  ScaleImage(image, &brighter, 1.0, 1.0);
  EXPECT_EQ(EqualObjOf(image, brighter), 0);
  VTuple close;
  CompareObj(image, brighter, 1.0, &close);
  EXPECT_EQ(LongsOf(close).at(0), 1);
  CompareObj(image, brighter, 0.5, &close);
  EXPECT_EQ(LongsOf(close).at(0), 0);
  EXPECT_EQ(compare_obj(image, brighter, -1.0, &close), verr::kErrParamValue);
}

TEST(ObjectTuples, SurrogateIntegersNameLiveObjectsOnly) {
  VTuple numbers;
  {
    VObject rect, circle, image;
    VObject all = ThreeObjects(&rect, &circle, &image);
    ObjToInteger(all, Vlong(2), Vlong(-1), &numbers);
    ASSERT_EQ(numbers.Length(), 2);
    VTuple again;
    ObjToInteger(all, Vlong(2), Vlong(2), &again);
    EXPECT_EQ(LongsOf(again), LongsOf(numbers));  // the same object keeps its integer
    VObject back;
    IntegerToObj(&back, numbers);
    VObject tail;
    CopyObj(all, &tail, Vlong(2), Vlong(-1));
    EXPECT_EQ(EqualObjOf(back, tail), 1);
    EXPECT_EQ(obj_to_integer(all, Vlong(3), Vlong(2), &again), verr::kErrObjectIndex);
  }
  // Every key that held the objects is gone: the integers name nothing any more.
  VObject stale;
  EXPECT_EQ(integer_to_obj(&stale, numbers), verr::kErrKey);
  EXPECT_EQ(integer_to_obj(&stale, Vlong(12345)), verr::kErrKey);
  EXPECT_EQ(integer_to_obj(&stale, "12345"), verr::kErrType);
}

TEST(ObjectTuples, ObjectsAreCountedAsCoreBlocksWhileTheyLive) {
  const long before = vcore_test::counters().blocks;
  {
    VObject region;
    GenRectangle1(&region, 0.0, 0.0, 99.0, 99.0);
    EXPECT_GT(vcore_test::counters().blocks, before);
    VObject copy = region;  // another reference to the key, no new object
    const long held = vcore_test::counters().blocks;
    VObject same;
    SelectObj(copy, &same, Vlong(1));  // a new key that shares the object
    EXPECT_EQ(vcore_test::counters().blocks, held);
  }
  EXPECT_EQ(vcore_test::counters().blocks, before);
}

TEST(ObjectTuples, ThreadsShareObjectsSafely) {
  VObject image = Image16x8();
  std::vector<std::thread> threads;
  std::vector<Vlong> areas(8, -1);
  for (size_t t = 0; t < areas.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < 50; ++k) {
        VObject region, parts, all;
        Threshold(image, &region, 0.0, static_cast<double>(2 * t * 16 + 1));
        Connection(region, &parts);
        Union1(parts, &all);
        VTuple area, row, col;
        AreaCenter(all, &area, &row, &col);
        areas[t] = LongsOf(area).at(0);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < areas.size(); ++t) EXPECT_EQ(areas[t], static_cast<Vlong>(16 * t + 1)) << t;
}

}  // namespace
}  // namespace iconic_test
