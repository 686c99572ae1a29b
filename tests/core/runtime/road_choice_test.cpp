// road_choice_test.cpp: the whole-file writer's one decision of its road (runtime/file_road.cpp,
// compiled into the test), asked with every fact on its own beside a new file and beside an
// existing one; and the text of every reason, as a failure tells it.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "runtime/file_write.h"

namespace {

using vcore::Placing;
using vcore::RoadReason;
using vcore::TargetFacts;
using vcore::TempKind;
using vcore::WriteChoice;
using vcore::WriteRoad;

// One row of the table: a single situation put to choose_road and the whole choice it must give
// back. The same fact can stand in two rows, once with exists false and once with it true, because
// the answer often differs between the two.
struct Case {
  const char* what;
  bool exists;                              // beside an existing file, else a new one
  // Runs on facts that already hold the common starting values, so a row changes just what it is
  // about and may also clear a value, as the row without a name does.
  std::function<void(TargetFacts&)> fact;   // the one fact set
  WriteChoice want;
};

// Names for the last field of WriteChoice, so that the expected values below don't end in a bare
// true or false.
constexpr bool kSynced = true, kNotSynced = false;

// Puts every compared field into one string, so a single EXPECT_EQ covers the whole choice and a
// mismatch prints both sides in full. The mode appears in decimal: 0666 reads as 438 and 0600 as
// 384.
std::string Text(const WriteChoice& c) {
  return "road " + std::to_string(static_cast<int>(c.road)) + ", temp " + std::to_string(static_cast<int>(c.temp)) +
         ", reason " + std::to_string(static_cast<int>(c.reason)) + " (" + vcore::road_reason_text(c.reason) +
         "), mode " + std::to_string(c.temp_mode) + ", placing " + std::to_string(static_cast<int>(c.placing)) +
         (c.sync_folder ? ", folder synced" : ", folder not synced");
}

TEST(RoadChoice, EveryFactOnItsOwnGivesItsRoad) {
  const WriteChoice kNew{WriteRoad::kRename, TempKind::kUnnamed, RoadReason::kNewFile, 0666, Placing::kReplace, kSynced};
  // Differs from kNew in the reason and in the mode, 0600 instead of 0666. The last row shows that
  // new_mode has no effect on it.
  const WriteChoice kReplaced{WriteRoad::kRename, TempKind::kUnnamed, RoadReason::kReplacing, 0600, Placing::kReplace,
                              kSynced};
  // Expected for a target that is not a regular file, whether or not it exists: no temporary file,
  // hence mode 0, no placing and no folder sync.
  const WriteChoice kDirect{WriteRoad::kDirect, TempKind::kNone, RoadReason::kNotRegular, 0, Placing::kNone, kNotSynced};
  auto refused = [](RoadReason r) { return WriteChoice{WriteRoad::kRefused, TempKind::kNone, r, 0, Placing::kNone, kNotSynced}; };
  // In-place rows vary only in the kind of temporary file and the reason. Nothing is placed under
  // a name on this road, so placing is kNone and the folder is not synced.
  auto in_place = [](TempKind t, RoadReason r) { return WriteChoice{WriteRoad::kInPlace, t, r, 0600, Placing::kNone, kNotSynced}; };
  const Case cases[] = {
      // A new file.
      {"nothing known", false, [](TargetFacts&) {}, kNew},
      {"a device, a pipe or a socket", false, [](TargetFacts& f) { f.regular = false; }, kDirect},
      {"a link to nothing", false, [](TargetFacts& f) { f.link_to_nothing = true; },
       {WriteRoad::kRename, TempKind::kUnnamed, RoadReason::kLinkToNothing, 0666, Placing::kNoReplace, kSynced}},
      {"a folder shut to the caller", false, [](TargetFacts& f) { f.folder_shut = true; }, refused(RoadReason::kFolderShut)},
      {"a folder the caller may not read", false, [](TargetFacts& f) { f.folder_unreadable = true; },
       refused(RoadReason::kFolderUnreadable)},
      {"a name mounted over", false, [](TargetFacts& f) { f.mounted_over = true; }, refused(RoadReason::kMountedOver)},
      {"no unnamed files", false, [](TargetFacts& f) { f.unnamed_refused = true; },
       {WriteRoad::kRename, TempKind::kNamed, RoadReason::kNewFile, 0666, Placing::kReplace, kSynced}},
      {"mode 0640 asked", false, [](TargetFacts& f) { f.new_mode = 0640; },
       {WriteRoad::kRename, TempKind::kUnnamed, RoadReason::kNewFile, 0640, Placing::kReplace, kSynced}},
      {"mode 04755 asked (no set-id bit)", false, [](TargetFacts& f) { f.new_mode = 04755; },
       {WriteRoad::kRename, TempKind::kUnnamed, RoadReason::kNewFile, 0755, Placing::kReplace, kSynced}},
      {"a descriptor link (none for a new file)", false, [](TargetFacts& f) { f.descriptor_link = true; }, kNew},
      {"other names (none for a new file)", false, [](TargetFacts& f) { f.other_names = true; }, kNew},
      {"an owner refused (none for a new file)", false, [](TargetFacts& f) { f.owner_refused = true; }, kNew},
      {"an attribute refused (none for a new file)", false, [](TargetFacts& f) { f.attribute_refused = true; }, kNew},
      // An existing file.
      {"nothing more known", true, [](TargetFacts&) {}, kReplaced},
      {"a device, a pipe or a socket", true, [](TargetFacts& f) { f.regular = false; }, kDirect},
      {"a descriptor link", true, [](TargetFacts& f) { f.descriptor_link = true; },
       in_place(TempKind::kStaged, RoadReason::kDescriptorLink)},
      {"no name known", true, [](TargetFacts& f) { f.named = false; }, in_place(TempKind::kStaged, RoadReason::kNoName)},
      {"a folder shut to the caller", true, [](TargetFacts& f) { f.folder_shut = true; },
       in_place(TempKind::kStaged, RoadReason::kFolderShut)},
      {"a folder the caller may not read", true, [](TargetFacts& f) { f.folder_unreadable = true; },
       in_place(TempKind::kUnnamed, RoadReason::kFolderUnreadable)},
      {"other names", true, [](TargetFacts& f) { f.other_names = true; }, in_place(TempKind::kUnnamed, RoadReason::kOtherNames)},
      {"other names, no unnamed files", true,
       [](TargetFacts& f) {
         // Two facts together: the other names decide the road and the reason, while the refusal
         // of unnamed files only turns the temporary file from kUnnamed into kNamed.
         f.other_names = true;
         f.unnamed_refused = true;
       },
       in_place(TempKind::kNamed, RoadReason::kOtherNames)},
      {"an owner refused", true, [](TargetFacts& f) { f.owner_refused = true; },
       in_place(TempKind::kUnnamed, RoadReason::kOwnerNotGiven)},
      {"an attribute refused", true, [](TargetFacts& f) { f.attribute_refused = true; },
       in_place(TempKind::kUnnamed, RoadReason::kAttributeNotKept)},
      {"a name mounted over", true, [](TargetFacts& f) { f.mounted_over = true; },
       in_place(TempKind::kUnnamed, RoadReason::kMountedOver)},
      {"no unnamed files", true, [](TargetFacts& f) { f.unnamed_refused = true; },
       {WriteRoad::kRename, TempKind::kNamed, RoadReason::kReplacing, 0600, Placing::kReplace, kSynced}},
      {"mode 0640 asked (the replaced file's own kept)", true, [](TargetFacts& f) { f.new_mode = 0640; }, kReplaced},
  };
  // Collects the reasons actually answered, not the wanted ones, for the coverage check after the
  // loop.
  std::set<int> reasons;
  for (const Case& c : cases) {
    // Built anew for each row, so no fact carries over into the next.
    TargetFacts facts;
    // Must come before c.fact, or the row that sets named to false would be overwritten.
    facts.named = true;
    facts.exists = c.exists;
    c.fact(facts);
    const WriteChoice got = vcore::choose_road(facts);
    EXPECT_EQ(Text(got), Text(c.want)) << (c.exists ? "an existing file, " : "a new file, ") << c.what;
    reasons.insert(static_cast<int>(got.reason));
  }
  // Relies on the reasons counting up from 0 without gaps and on kMountedOver being the last. A
  // reason added after it would escape this check and the loop in the next test until both bounds
  // move.
  EXPECT_EQ(reasons.size(), static_cast<size_t>(RoadReason::kMountedOver) + 1) << "a reason no fact gives";
}

// Every reason has a text of its own, which a failure of the in-place road tells.
TEST(RoadChoice, EveryReasonHasItsOwnText) {
  std::set<std::string> texts;
  for (int r = 0; r <= static_cast<int>(RoadReason::kMountedOver); ++r) {
    const std::string text = vcore::road_reason_text(static_cast<RoadReason>(r));
    // An answer of "unknown" counts as having no text.
    EXPECT_FALSE(text.empty() || text == "unknown") << r;
    texts.insert(text);
  }
  // The set drops duplicates, so two reasons sharing one text leave it short of the full count.
  EXPECT_EQ(texts.size(), static_cast<size_t>(RoadReason::kMountedOver) + 1);
}

}  // namespace
