// file_road.cpp: the one decision of a whole-file write's road (see file_write.h), from the facts
// the writer learns of its target; kept apart from the writer, which acts only on its answer, so a
// test can ask it every fact on its own.
#include "file_write.h"

namespace vcore {

namespace {

constexpr unsigned kOwnerOnly = 0600;  // a replaced file's temporary file until it gets the traits

WriteChoice direct() { return {WriteRoad::kDirect, TempKind::kNone, RoadReason::kNotRegular, 0, Placing::kNone, false}; }

WriteChoice refused(RoadReason why) { return {WriteRoad::kRefused, TempKind::kNone, why, 0, Placing::kNone, false}; }

WriteChoice in_place(TempKind temp, RoadReason why) { return {WriteRoad::kInPlace, temp, why, kOwnerOnly, Placing::kNone, false}; }

}  // namespace

WriteChoice choose_road(const TargetFacts& f) {
  if (!f.regular) return direct();
  const TempKind beside = f.unnamed_refused ? TempKind::kNamed : TempKind::kUnnamed;
  if (!f.exists) {
    // A new file has no old one to be written into: what closes the rename road fails the write.
    if (f.folder_shut) return refused(RoadReason::kFolderShut);
    if (f.folder_unreadable) return refused(RoadReason::kFolderUnreadable);
    if (f.mounted_over) return refused(RoadReason::kMountedOver);
    // A link to nothing gets its file only complete, and only where nothing stands meanwhile: no
    // reader meets an empty file, and a killed write leaves nothing there.
    if (f.link_to_nothing)
      return {WriteRoad::kRename, beside, RoadReason::kLinkToNothing, f.new_mode & 0777, Placing::kNoReplace, true};
    return {WriteRoad::kRename, beside, RoadReason::kNewFile, f.new_mode & 0777, Placing::kReplace, true};
  }
  // No name to rename over, or no file to be made beside it: the bytes wait in the temporary folder.
  if (f.descriptor_link) return in_place(TempKind::kStaged, RoadReason::kDescriptorLink);
  if (!f.named) return in_place(TempKind::kStaged, RoadReason::kNoName);
  if (f.folder_shut) return in_place(TempKind::kStaged, RoadReason::kFolderShut);
  // A name given in a folder that cannot be synced might not survive a power loss.
  if (f.folder_unreadable) return in_place(beside, RoadReason::kFolderUnreadable);
  // Learnt at the commit, with the bytes beside the target.
  if (f.other_names) return in_place(beside, RoadReason::kOtherNames);
  if (f.owner_refused) return in_place(beside, RoadReason::kOwnerNotGiven);
  if (f.attribute_refused) return in_place(beside, RoadReason::kAttributeNotKept);
  if (f.mounted_over) return in_place(beside, RoadReason::kMountedOver);
  return {WriteRoad::kRename, beside, RoadReason::kReplacing, kOwnerOnly, Placing::kReplace, true};
}

const char* road_reason_text(RoadReason reason) {
  switch (reason) {
    case RoadReason::kNotRegular: return "the path names a device, a pipe or a socket";
    case RoadReason::kNewFile: return "the path names nothing yet";
    case RoadReason::kLinkToNothing: return "the path is a link to nothing";
    case RoadReason::kReplacing: return "the file is replaced";
    case RoadReason::kDescriptorLink: return "the path reaches the file through a descriptor link";
    case RoadReason::kNoName: return "the file has no name the path leads to";
    case RoadReason::kFolderShut: return "no file can be made in its folder";
    case RoadReason::kFolderUnreadable: return "its folder cannot be opened for reading to be synced";
    case RoadReason::kOtherNames: return "the file has other names";
    case RoadReason::kOwnerNotGiven: return "its owner cannot be given to a new file";
    case RoadReason::kAttributeNotKept: return "one of its attributes cannot be carried to a new file";
    case RoadReason::kMountedOver: return "a file is mounted over its name";
  }
  return "unknown";
}

}  // namespace vcore
