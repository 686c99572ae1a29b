// VXLDCont.cpp: the hand-written constructors of the contour class, which make their contours by
// one operator call into the new object: from a region, or through points.
#include "VeskarLib/VXLDCont.h"

#include "VeskarLib/VRegion.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

namespace {

constexpr int kGenContourRegionXld = 70;
constexpr int kGenContourPolygonXld = 72;

// gen_contour_region_xld of the region into `into`, the mode stored by store_mode(p).
template <class StoreMode>
void ContoursOfRegion(VObjectBase* into, const VRegion& region, StoreMode&& store_mode) {
  VRun(kGenContourRegionXld, [&](void* p) {
    VeskarAPI::Store(p, 1, region);
    store_mode(p);
    VeskarAPI::InitOutp(p, 1);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 1, into);
  });
}

}  // namespace

VXLDCont::VXLDCont(const VRegion& region, const VString& mode) {
  ContoursOfRegion(this, region, [&](void* p) { VeskarAPI::StoreEnc(p, 0, mode); });
}

VXLDCont::VXLDCont(const VRegion& region, const char* mode) {
  ContoursOfRegion(this, region, [&](void* p) { VeskarAPI::StoreEnc(p, 0, mode); });
}

VXLDCont::VXLDCont(const VRegion& region, const wchar_t* mode) {
  ContoursOfRegion(this, region, [&](void* p) { VeskarAPI::Store(p, 0, mode); });
}

VXLDCont::VXLDCont(const VTuple& rows, const VTuple& columns) {
  VRun(kGenContourPolygonXld, [&](void* p) {
    VeskarAPI::Store(p, 0, rows);
    VeskarAPI::Store(p, 1, columns);
    VeskarAPI::InitOutp(p, 1);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 1, static_cast<VObjectBase*>(this));
  });
}

}  // namespace VeskarLib
