// regions.cpp: reads a small PNG that ships with the examples, thresholds it, splits the region
// into its connected components and prints their count, areas and centres; then shows the image
// and the regions in colours in a window of the image's size and writes the window as a PNG next
// to the program.
#include <cstdio>
#include <string>

#include "VeskarLib/VException.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VWindow.h"

using namespace VeskarLib;

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : VESKAR_BLOBS_PNG;
  try {
    VObject image;
    ReadImage(&image, path);
    VTuple width, height;
    GetImageSize(image, &width, &height);
    std::printf("%s: width %lld, height %lld pixels\n", path, width.L(), height.L());

    VObject bright, blobs;
    Threshold(image, &bright, 128.0, 255.0);  // the blobs are bright on a dark background
    Connection(bright, &blobs);

    VTuple count, area, row, column;
    CountObj(blobs, &count);
    AreaCenter(blobs, &area, &row, &column);
    std::printf("connected regions: %lld\n", count.L());
    for (Vlong k = 0; k < count.L(); ++k) {
      VTuple a, r, c;
      TupleSelect(area, VTuple(k), &a);
      TupleSelect(row, VTuple(k), &r);
      TupleSelect(column, VTuple(k), &c);
      std::printf("  blob %lld: area %lld pixels, centre (row %.2f, column %.2f)\n", k + 1, a.L(), r.D(), c.D());
    }

    // The window is an off-screen buffer in the bundled core: the image, then each region filled in
    // the next of six colours, written out as a PNG in the program's folder.
    VWindow window(0, 0, width.L(), height.L(), nullptr, "invisible", "");
    window.DispImage(VImage(image));
    window.SetColored(6);
    window.DispRegion(VRegion(blobs));
    const std::string program = argv[0];
    const std::string::size_type slash = program.find_last_of("/\\");
    const std::string picture = (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) +
                                "/regions_window.png";
    window.DumpWindow("png", picture.c_str());
    window.CloseWindow();
    std::printf("window written to %s\n", picture.c_str());
  } catch (const VException& e) {
    std::fprintf(stderr, "failed: %s (code %u)\n", e.ErrorMessage().Text(), e.ErrorCode());
    return 1;
  }
  return 0;
}
