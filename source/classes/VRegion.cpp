// VRegion.cpp: the hand-written part of the region class: the shape constructors, the conversions
// from and to XLD objects, complement and transposition as operators, Area, Row and Column. The
// frame and the operator members are generated (class_frames_NN.cpp, class_members_NN.cpp); every
// call here runs through VCall as theirs do.
#include "operator_ids.h"
#include "VeskarLib/VRegion.h"

#include "VClassCalls.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VXLDCont.h"
#include "VeskarLib/VXLDPoly.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

namespace {

// Runs a creating operator whose control inputs 0.. are `values` and loads iconic output 1 into
// `into`; the numbers are stored plainly (these operators take numbers only).
template <class Value, size_t N>
void Generate(int index, VObjectBase* into, const Value* const (&values)[N]) {
  classcalls::RunInto(index, into, [&](void* p) {
    for (size_t i = 0; i < N; ++i) VeskarAPI::Store(p, static_cast<int>(i), *values[i]);
  });
}

using classcalls::RunOn;

// The filled regions of XLD objects: the call of the narrow form of VXLDCont::GenRegionContourXld
// and VXLDPoly::GenRegionPolygonXld with "filled" (the mode transcoded), made here step for step.
VRegion Filled(int index, const VObjectBase& xld) {
  return RunOn<VRegion>(index, xld, [](void* p) { VeskarAPI::StoreEnc(p, 0, "filled"); });
}

// area_center with all three outputs loaded; answers output `which`, the others are dropped.
VTuple AreaCenterOutput(const VRegion& region, int which) { return classcalls::OutputOf<3>(vop::kAreaCenter, region, which); }

}  // namespace

VRegion::VRegion(const VTuple& row1, const VTuple& column1, const VTuple& row2, const VTuple& column2) {
  const VTuple* const values[] = {&row1, &column1, &row2, &column2};
  Generate(vop::kGenRectangle1, this, values);
}

VRegion::VRegion(double row1, double column1, double row2, double column2) {
  const double* const values[] = {&row1, &column1, &row2, &column2};
  Generate(vop::kGenRectangle1, this, values);
}

VRegion::VRegion(const VTuple& row, const VTuple& column, const VTuple& phi, const VTuple& radius1,
                 const VTuple& radius2, const VTuple& startAngle, const VTuple& endAngle) {
  const VTuple* const values[] = {&row, &column, &phi, &radius1, &radius2, &startAngle, &endAngle};
  Generate(vop::kGenEllipseSector, this, values);
}

VRegion::VRegion(double row, double column, double phi, double radius1, double radius2, double startAngle,
                 double endAngle) {
  const double* const values[] = {&row, &column, &phi, &radius1, &radius2, &startAngle, &endAngle};
  Generate(vop::kGenEllipseSector, this, values);
}

VRegion::VRegion(const VTuple& row, const VTuple& column, const VTuple& radius, const VTuple& startAngle,
                 const VTuple& endAngle) {
  const VTuple* const values[] = {&row, &column, &radius, &startAngle, &endAngle};
  Generate(vop::kGenCircleSector, this, values);
}

VRegion::VRegion(double row, double column, double radius, double startAngle, double endAngle) {
  const double* const values[] = {&row, &column, &radius, &startAngle, &endAngle};
  Generate(vop::kGenCircleSector, this, values);
}

VRegion::VRegion(const VTuple& row, const VTuple& column, const VTuple& radius) {
  const VTuple* const values[] = {&row, &column, &radius};
  Generate(vop::kGenCircle, this, values);
}

VRegion::VRegion(double row, double column, double radius) {
  const double* const values[] = {&row, &column, &radius};
  Generate(vop::kGenCircle, this, values);
}

// The converting constructors build the region in a temporary and take a reference of their own to
// its key, as an assignment of the member's answer would; the temporary releases its own.
VRegion::VRegion(const VXLDCont& c) { *this = Filled(vop::kGenRegionContourXld, c); }

VRegion::VRegion(const VXLDPoly& p) { *this = Filled(vop::kGenRegionPolygonXld, p); }

VRegion::operator VXLDCont() const {
  return RunOn<VXLDCont>(vop::kGenContourRegionXld, *this, [](void* p) { VeskarAPI::StoreEnc(p, 0, "border"); });
}

VRegion VRegion::operator!() const {
  return RunOn<VRegion>(vop::kComplement, *this);
}

VRegion VRegion::operator-() const {
  return RunOn<VRegion>(vop::kTransposeRegion, *this, [](void* p) {
    VeskarAPI::Store(p, 0, Vlong{0});
    VeskarAPI::Store(p, 1, Vlong{0});
  });
}

VTuple VRegion::Area() { return AreaCenterOutput(*this, 0); }

VTuple VRegion::Row() { return AreaCenterOutput(*this, 1); }

VTuple VRegion::Column() { return AreaCenterOutput(*this, 2); }

}  // namespace VeskarLib
