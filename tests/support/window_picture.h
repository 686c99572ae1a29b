// window_picture.h: what a dumped window shows, one character per pixel, for tests that compare a
// window with a picture drawn by hand: '.' black, 'g' gray 100, 'R' red, 'G' green, 'B' blue,
// 'W' white, '?' anything else.
#ifndef VESKARLIB_TESTS_WINDOW_PICTURE_H
#define VESKARLIB_TESTS_WINDOW_PICTURE_H

#include <string>
#include <vector>

#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

// The picture of a three-channel byte image (as dump_window_image answers it).
inline std::vector<std::string> WindowPicture(const VeskarLib::VObject& image) {
  using VeskarLib::VTuple;
  VTuple width, height;
  VeskarLib::GetImageSize(image, &width, &height);
  const Vlong w = width[0].L(), h = height[0].L();
  std::vector<Vlong> rows, cols;
  for (Vlong r = 0; r < h; ++r)
    for (Vlong c = 0; c < w; ++c) {
      rows.push_back(r);
      cols.push_back(c);
    }
  VTuple values;
  VeskarLib::GetGrayval(image, VTuple(rows.data(), static_cast<Vlong>(rows.size())),
                        VTuple(cols.data(), static_cast<Vlong>(cols.size())), &values);
  std::vector<std::string> out(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '?'));
  for (Vlong k = 0; k < w * h; ++k) {
    const Vlong r = values[3 * k].L(), g = values[3 * k + 1].L(), b = values[3 * k + 2].L();
    char ch = '?';
    if (r == 0 && g == 0 && b == 0) ch = '.';
    if (r == 100 && g == 100 && b == 100) ch = 'g';
    if (r == 255 && g == 0 && b == 0) ch = 'R';
    if (r == 0 && g == 255 && b == 0) ch = 'G';
    if (r == 0 && g == 0 && b == 255) ch = 'B';
    if (r == 255 && g == 255 && b == 255) ch = 'W';
    out[static_cast<size_t>(k / w)][static_cast<size_t>(k % w)] = ch;
  }
  return out;
}

#endif  // VESKARLIB_TESTS_WINDOW_PICTURE_H
