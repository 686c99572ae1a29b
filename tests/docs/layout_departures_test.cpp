// Keeps the departures of docs/classes.md true about the arrays' layout: where an array class's size
// differs from the layout the interface defines, the page's row gives both figures, and the
// library's figure is the class's size.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "VeskarLib/VeskarLib.h"

namespace {

using namespace VeskarLib;

// The two `sizeof` figures of the row that starts with `start`: the definition's and the library's.
std::pair<long, long> RowSizes(const std::string& start) {
  std::ifstream in(VESKAR_CLASSES_PAGE);
  std::string line;
  const std::regex figure("`sizeof` ([0-9]+)");
  while (std::getline(in, line)) {
    if (line.rfind(start, 0) != 0) continue;
    std::sregex_iterator it(line.begin(), line.end(), figure), end;
    if (it == end) break;
    long defined = std::stol((*it)[1]);
    if (++it == end) break;
    return {defined, std::stol((*it)[1])};
  }
  ADD_FAILURE() << "no row starting with \"" << start << "\" with two `sizeof` figures in " << VESKAR_CLASSES_PAGE;
  return {0, 0};
}

TEST(LayoutDepartures, TheToolArraysRowGivesTheirSize) {
  auto sizes = RowSizes("| the tool arrays");
  // The definition: the virtual table pointer and the pointer to the smart pointer on the heap.
  EXPECT_EQ(sizes.first, static_cast<long>(2 * sizeof(void*)));
  EXPECT_NE(sizes.first, sizes.second) << "a row for a layout that does not depart";
  for (size_t size : {sizeof(VHandleArray), sizeof(VMutexArray), sizeof(VDictArray), sizeof(VShapeModelArray)})
    EXPECT_EQ(static_cast<long>(size), sizes.second);
}

TEST(LayoutDepartures, TheDataArraysRowGivesTheirSize) {
  auto sizes = RowSizes("| the data arrays");
  // The definition: the virtual table pointer, the element pointer and the length.
  EXPECT_EQ(sizes.first, static_cast<long>(2 * sizeof(void*) + sizeof(Vlong)));
  EXPECT_NE(sizes.first, sizes.second) << "a row for a layout that does not depart";
  for (size_t size : {sizeof(VDataArray), sizeof(VPoseArray), sizeof(VHomMat2DArray), sizeof(VHomMat3DArray),
                      sizeof(VQuaternionArray), sizeof(VDualQuaternionArray)})
    EXPECT_EQ(static_cast<long>(size), sizes.second);
}

}  // namespace
