// regions.cpp: reads a small PNG that ships with the examples, thresholds it, splits the region
// into its connected components and prints their count, areas and centres; grows the first blob by
// a circle, through the classes' members and the ordinary operators of images and regions; then
// shows the image and the regions in colours in a window of the image's size and writes the window
// as a PNG next to the program.
#include <cstdio>
#include <string>

#include "VeskarLib/VeskarLib.h"

using namespace VeskarLib;

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : VESKAR_BLOBS_PNG;
  try {
    const VImage image(path);
    std::printf("%s: width %lld, height %lld pixels\n", path, image.Width().L(), image.Height().L());

    const VRegion bright = image >= 128.0;  // the blobs are bright on a dark background
    const VRegion blobs = bright.Connection();

    VTuple row, column;
    const VTuple area = blobs.AreaCenter(&row, &column);
    const Vlong count = blobs.CountObj();
    std::printf("connected regions: %lld\n", count);
    for (Vlong k = 0; k < count; ++k)
      std::printf("  blob %lld: area %lld pixels, centre (row %.2f, column %.2f)\n", k + 1, area[k].L(), row[k].D(),
                  column[k].D());

    if (count >= 1) {
      // The first blob grown by a circle of radius 3.5, the bright pixels inside it, and the ring
      // the growth added.
      const VRegion grown = blobs[1] + 3.5;
      const VRegion inside = grown & bright;
      const VRegion ring = grown / blobs[1];
      double r = 0, c = 0;
      std::printf("blob 1 grown by 3.5: area %lld pixels, bright inside it %lld, ring %lld\n", grown.AreaCenter(&r, &c),
                  inside.AreaCenter(&r, &c), ring.AreaCenter(&r, &c));
    }

    // The window is an off-screen buffer in the bundled core: the image, then each region filled in
    // the next of six colours, written out as a PNG in the program's folder.
    VWindow window(0, 0, image.Width().L(), image.Height().L(), nullptr, "invisible", "");
    window.DispImage(image);
    window.SetColored(6);
    window.DispRegion(blobs);
    const std::string program = argv[0];
    const std::string::size_type slash = program.find_last_of("/\\");
    const std::string picture = (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) +
                                "/regions_window.png";
    window.DumpWindow("png", picture.c_str());
    window.CloseWindow();
    std::printf("window written to %s\n", picture.c_str());
  } catch (const VException& e) {
    // The library's own checks (a tuple access, a class or type test) carry code 2 and say where in
    // ProcName(); an operator's failure carries the core's code.
    std::fprintf(stderr, "failed: %s(): %s (code %u)\n", e.ProcName().Text(), e.ErrorMessage().Text(), e.ErrorCode());
    return 1;
  }
  return 0;
}
