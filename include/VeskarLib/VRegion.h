// VRegion.h: the region class. A VRegion holds one core object key naming zero or more regions;
// every operator member runs one core operator on all of them at once. Copies hold references of
// their own; nothing else is kept in the object.
//
//   VRegion box(10.0, 20.0, 30.0, 60.0);     // a rectangle (gen_rectangle1)
//   VRegion disc(50.0, 50.0, 8.0);           // a circle (gen_circle)
//   VRegion outside = !disc;                 // its complement
//   VTuple area = disc.Area();               // one value per region (area_center)
//   VXLDCont border = disc;                  // the border as contours (gen_contour_region_xld)
//
// The frame (the class-testing constructors, operator[], Clone) and the operator members are
// generated from the registry (classes.tsv, members/VRegion.tsv); the constructors, operators and
// conversions below are written by hand in source/classes/VRegion.cpp.
//
// A member's single-value form (double*, Vlong results) answers the first value of each output:
// AreaCenter(double*, double*) of two regions answers the first region's; the VTuple form answers
// one value per region.
#ifndef VESKARLIB_VREGION_H
#define VESKARLIB_VREGION_H

#include "VeskarLib/VObject.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VRegion : public VObject {
 public:
#include "VeskarLib/VRegion.frame.inc"

  // gen_rectangle1: the axis-parallel rectangles from (row1, column1) to (row2, column2). The shape
  // constructors store their numbers plainly and throw VOperatorException on a failed call.
  VRegion(const VTuple& row1, const VTuple& column1, const VTuple& row2, const VTuple& column2);
  VRegion(double row1, double column1, double row2, double column2);
  // gen_ellipse_sector: sectors of ellipses (centre, orientation, both radii, start and end angle).
  VRegion(const VTuple& row, const VTuple& column, const VTuple& phi, const VTuple& radius1,
          const VTuple& radius2, const VTuple& startAngle, const VTuple& endAngle);
  VRegion(double row, double column, double phi, double radius1, double radius2, double startAngle,
          double endAngle);
  // gen_circle_sector: sectors of circles (centre, radius, start and end angle).
  VRegion(const VTuple& row, const VTuple& column, const VTuple& radius, const VTuple& startAngle,
          const VTuple& endAngle);
  VRegion(double row, double column, double radius, double startAngle, double endAngle);
  // gen_circle: circles (centre, radius).
  VRegion(const VTuple& row, const VTuple& column, const VTuple& radius);
  VRegion(double row, double column, double radius);

  // The regions of the contours, filled (gen_region_contour_xld with "filled"); no class test.
  VRegion(const VXLDCont& c);
  // The regions of the polygons, filled (gen_region_polygon_xld with "filled"); no class test.
  VRegion(const VXLDPoly& p);
  // The borders of the regions as contours (gen_contour_region_xld with "border").
  operator VXLDCont() const;

  // complement of the regions.
  VRegion operator!() const;
  // transpose_region about the origin (the integers 0 and 0).
  VRegion operator-() const;
  // area_center: the areas, the rows or the columns of the centres, one value per region; each makes
  // one call and drops the other two outputs.
  VTuple Area();
  VTuple Row();
  VTuple Column();

#include "VeskarLib/VRegion.members.inc"
};

#include "VeskarLib/VRegion.after.inc"

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VRegion.uses.inc"

#endif  // VESKARLIB_VREGION_H
