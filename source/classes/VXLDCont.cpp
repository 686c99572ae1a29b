// VXLDCont.cpp: the hand-written constructors of the contour class, which make their contours by
// one operator call into the new object: from a region, or through points.
#include "operator_ids.h"
#include "VeskarLib/VXLDCont.h"

#include "VClassCalls.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

namespace {

}  // namespace

VXLDCont::VXLDCont(const VRegion& region, const VString& mode) {
  classcalls::RunInto(vop::kGenContourRegionXld, this, [&](void* p) {
    VeskarAPI::Store(p, 1, region);
    VeskarAPI::StoreEnc(p, 0, mode);
  });
}

VXLDCont::VXLDCont(const VRegion& region, const char* mode) {
  classcalls::RunInto(vop::kGenContourRegionXld, this, [&](void* p) {
    VeskarAPI::Store(p, 1, region);
    VeskarAPI::StoreEnc(p, 0, mode);
  });
}

VXLDCont::VXLDCont(const VRegion& region, const wchar_t* mode) {
  classcalls::RunInto(vop::kGenContourRegionXld, this, [&](void* p) {
    VeskarAPI::Store(p, 1, region);
    VeskarAPI::Store(p, 0, mode);
  });
}

VXLDCont::VXLDCont(const VTuple& rows, const VTuple& columns) {
  classcalls::RunInto(vop::kGenContourPolygonXld, this, [&](void* p) {
    VeskarAPI::Store(p, 0, rows);
    VeskarAPI::Store(p, 1, columns);
  });
}

}  // namespace VeskarLib
