// ops_iconic.cpp: registration of the iconic operator groups, the input readers and output
// writers they share, and the operators on object tuples as such: gen_empty_obj, concat_obj,
// copy_obj, select_obj, count_obj, obj_diff, test_equal_obj, compare_obj, get_obj_class,
// insert_obj, remove_obj, replace_obj, get_channel_info, integer_to_obj and obj_to_integer.
//
// Objects are numbered from 1 in every index parameter, as VLISelectObject numbers them.
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "iconic.h"
#include "runtime/fork_locks.h"

namespace vcore {
namespace iconic {

// ---- iconic inputs of one class ----

namespace {

// Reads input k and casts each object to T, so callers get typed pointers that share ownership
// with the input. A failed read leaves *out untouched, but a class mismatch leaves it holding the
// objects before the bad one, so use *out only after kOk.
template <class T>
unsigned in_typed(OpContext& ctx, int k, const char* what, std::vector<std::shared_ptr<const T>>* out) {
  ObjectList objects;
  unsigned c = in_objects(ctx, k, &objects);
  if (c != kOk) return c;
  out->clear();
  out->reserve(objects.size());
  for (size_t n = 0; n < objects.size(); ++n) {
    // The cast of a null pointer is null as well, so this one test catches both an object of
    // another class and an entry without data; the message below tells them apart.
    auto typed = std::dynamic_pointer_cast<const T>(objects[n]);
    if (!typed) {
      return fail(ctx, kErrObjectClass, "object " + std::to_string(n + 1) + " of " + iconic_input_name(ctx, k) + " is " +
                                            (objects[n] ? objects[n]->class_name() : "without data") + ", " + what +
                                            " expected");
    }
    out->push_back(std::move(typed));
  }
  return kOk;
}

// Reads the whole tuple first, so a wrong class is reported before a wrong count. Zero objects
// fail just as two do, and *out is written only on success.
template <class T>
unsigned in_one(OpContext& ctx, int k, const char* what, std::shared_ptr<const T>* out) {
  std::vector<std::shared_ptr<const T>> all;
  unsigned c = in_typed<T>(ctx, k, what, &all);
  if (c != kOk) return c;
  if (all.size() != 1) {
    return fail(ctx, kErrObjectCount, std::string("one ") + what + " expected at " + iconic_input_name(ctx, k) +
                                          ", got " + std::to_string(all.size()) + " objects");
  }
  *out = all[0];
  return kOk;
}

}  // namespace

unsigned in_images(OpContext& ctx, int k, std::vector<ImagePtr>* out) { return in_typed<Image>(ctx, k, "an image", out); }
unsigned in_regions(OpContext& ctx, int k, std::vector<RegionPtr>* out) {
  return in_typed<Region>(ctx, k, "a region", out);
}
unsigned in_xlds(OpContext& ctx, int k, std::vector<XldPtr>* out) {
  return in_typed<Xld>(ctx, k, "a contour or polygon", out);
}
unsigned in_one_image(OpContext& ctx, int k, ImagePtr* out) { return in_one<Image>(ctx, k, "image", out); }
unsigned in_one_region(OpContext& ctx, int k, RegionPtr* out) { return in_one<Region>(ctx, k, "region", out); }
unsigned in_one_xld(OpContext& ctx, int k, XldPtr* out) { return in_one<Xld>(ctx, k, "contour or polygon", out); }

namespace {

// The table behind obj_to_integer and integer_to_obj (below).
struct Surrogates {
  // Guards both live and next. Object's destructor takes it too, so a thread holding it must not
  // drop what may be the last reference to a named object: the mutex is not recursive.
  std::mutex mu;
  // Plain pointers that own nothing: an entry does not keep its object alive, and ~Object erases
  // it before the memory goes.
  std::unordered_map<Vlong, const Object*> live;
  // Counting starts above 0, since a surrogate_ of 0 means that the object has no number yet.
  Vlong next = Vlong(1) << 40;
};

Surrogates& surrogates() {
  static auto* s = new Surrogates();  // lives to the end of the process: objects may outlive statics
  return *s;
}
// A forked child finds the table whole (fork_locks.h).
[[maybe_unused]] const bool kSurrogatesForkLock = (register_fork_lock(ForkRank::kSurrogates, surrogates().mu), true);

}  // namespace

// Runs after the derived class's members are gone but before the enable_shared_from_this base is
// destroyed, so a lookup that finds the entry until the erase can still ask its weak pointer. An
// object that was never named returns without taking the lock.
Object::~Object() {
  const Vlong n = surrogate_.load(std::memory_order_acquire);
  if (!n) return;
  Surrogates& s = surrogates();
  std::lock_guard<std::mutex> lock(s.mu);
  s.live.erase(n);
}

// Test and assignment happen under one lock, so two threads asking at once get the same number.
// That lock also makes the relaxed load sufficient here; the release store serves named(), which
// reads without the lock.
Vlong Object::surrogate() const {
  Surrogates& s = surrogates();
  std::lock_guard<std::mutex> lock(s.mu);
  Vlong n = surrogate_.load(std::memory_order_relaxed);
  if (!n) {
    n = s.next++;
    // Entered in the table before surrogate_ is set: if emplace throws, the object stays unnamed,
    // and a later call simply takes the next number.
    s.live.emplace(n, this);
    surrogate_.store(n, std::memory_order_release);
  }
  return n;
}

// Only cb is held against the lower bound and ce against the upper one, which covers the whole run
// because cb <= ce. The bounds themselves are allowed: a run ending at column 1048576 passes, one
// ending at 1048577 does not. An empty list is in range.
bool runs_in_range(const Runs& runs) {
  for (const Run& r : runs)
    if (r.row < -kMaxCoord || r.row > kMaxCoord || r.cb < -kMaxCoord || r.ce > kMaxCoord) return false;
  return true;
}

// Checks the number of runs only: exactly 16777216 runs pass, one more is refused. Normal form and
// coordinates are the caller's duty (normalize, runs_in_range), as the region takes the runs over
// as they are.
unsigned new_region(OpContext& ctx, Runs runs, RegionPtr* out) {
  if (static_cast<int64_t>(runs.size()) > kMaxRuns)
    return fail(ctx, kErrImageSize, "the region would have more than " + std::to_string(kMaxRuns) + " runs");
  *out = make_object<Region>(std::move(runs));
  return kOk;
}

namespace {

// ---- object tuples ----

// Checks 1-based object indices against a tuple of n objects.
unsigned check_indices(OpContext& ctx, const std::vector<Vlong>& index, size_t n) {
  // An empty index list passes, and so do duplicates; each caller settles what a repeated index
  // means. With n = 0 every index fails.
  for (Vlong i : index) {
    if (i < 1 || i > static_cast<Vlong>(n))
      return fail(ctx, kErrObjectIndex, "object index " + std::to_string(i) + " outside 1.." + std::to_string(n));
  }
  return kOk;
}

// Iconic inputs and outputs are numbered from 1 in these operators, control parameters from 0.
unsigned op_gen_empty_obj(OpContext& ctx) { return out_objects(ctx, 1, {}); }

unsigned op_concat_obj(OpContext& ctx) {
  ObjectList a, b;
  unsigned c = in_objects(ctx, 1, &a);
  if (c == kOk) c = in_objects(ctx, 2, &b);
  if (c != kOk) return c;
  // Tested before the insert, so an oversized result is refused without growing the list. The
  // insert copies pointers only; the objects are shared with the inputs.
  if (static_cast<int64_t>(a.size() + b.size()) > kMaxObjects) return fail(ctx, kErrObjectCount, "too many objects");
  a.insert(a.end(), b.begin(), b.end());
  return out_objects(ctx, 1, std::move(a));
}

// The objects from index `first` (1-based), `count` of them or, for -1, all to the end.
unsigned range_of(OpContext& ctx, size_t n, Vlong first, Vlong count, size_t* begin, size_t* end) {
  // An empty tuple has no valid first index, so it fails here even with count -1.
  if (first < 1 || first > static_cast<Vlong>(n))
    return fail(ctx, kErrObjectIndex, "object index " + std::to_string(first) + " outside 1.." + std::to_string(n));
  // last is the 1-based index of the final object, which equals the 0-based end of a half-open
  // range. For 5 objects, first 2 and count 3 give last 4, hence *begin 1 and *end 4; count -1
  // gives last 5.
  Vlong last = count == -1 ? static_cast<Vlong>(n) : first + count - 1;
  if (count < -1 || count == 0 || last > static_cast<Vlong>(n))
    return fail(ctx, kErrObjectIndex, "number of objects " + std::to_string(count) + " from index " +
                                          std::to_string(first) + " does not fit " + std::to_string(n) + " objects");
  *begin = static_cast<size_t>(first - 1);
  *end = static_cast<size_t>(last);
  return kOk;
}

// The reads are chained on c, so the first failure is the one reported, and first and count are
// used only once both have been read. The operators below follow the same pattern.
unsigned op_copy_obj(OpContext& ctx) {
  ObjectList all;
  Vlong first, count;
  unsigned c = in_objects(ctx, 1, &all);
  if (c == kOk) c = in_long(ctx, 0, &first);
  if (c == kOk) c = in_long(ctx, 1, &count);
  size_t b = 0, e = 0;
  if (c == kOk) c = range_of(ctx, all.size(), first, count, &b, &e);
  if (c != kOk) return c;
  return out_objects(ctx, 1, ObjectList(all.begin() + static_cast<long>(b), all.begin() + static_cast<long>(e)));
}

unsigned op_select_obj(OpContext& ctx) {
  ObjectList all;
  std::vector<Vlong> index;
  unsigned c = in_objects(ctx, 1, &all);
  if (c == kOk) c = in_longs(ctx, 0, &index);
  if (c == kOk) c = check_indices(ctx, index, all.size());
  if (c != kOk) return c;
  ObjectList out;
  out.reserve(index.size());
  // Order and repeats of the index list carry over: indices 3, 1, 3 give three objects, the first
  // and last being the same one.
  for (Vlong i : index) out.push_back(all[static_cast<size_t>(i - 1)]);
  return out_objects(ctx, 1, std::move(out));
}

unsigned op_count_obj(OpContext& ctx) {
  ObjectList all;
  unsigned c = in_objects(ctx, 1, &all);
  if (c != kOk) return c;
  return out_longs(ctx, 0, {static_cast<Vlong>(all.size())});
}

// Every occurrence of a found object goes: A, B, A without A leaves B. Entries without data
// compare equal to each other, so one in the second tuple removes all of them from the first. The
// time grows with the product of both lengths.
unsigned op_obj_diff(OpContext& ctx) {
  ObjectList all, sub;
  unsigned c = in_objects(ctx, 1, &all);
  if (c == kOk) c = in_objects(ctx, 2, &sub);
  if (c != kOk) return c;
  ObjectList out;
  for (auto& o : all) {
    bool found = false;
    for (auto& s : sub) found = found || s == o;  // the same object, not merely equal content
    if (!found) out.push_back(o);
  }
  return out_objects(ctx, 1, std::move(out));
}

// Whether two channels agree within eps on the pixels of the runs.
bool channels_close(const Channel& a, const Channel& b, const Runs& runs, int32_t width, double eps) {
  // Both channels must have the image's size, and the runs must lie inside it; objects_close
  // compares the sizes and the domains before calling.
  for (const Run& r : runs) {
    // Widened before multiplying, so the pixel index is computed in 64 bits. At width 640, a run
    // in row 2 from column 10 to 12 covers pixels 1290 to 1292.
    const int64_t base = static_cast<int64_t>(r.row) * width;
    // The test is written as "not within eps" so that a NaN difference counts as unequal;
    // fabs(...) > eps would let it pass.
    for (int64_t i = base + r.cb; i <= base + r.ce; ++i)
      if (!(std::fabs(a.value(i) - b.value(i)) <= eps)) return false;
  }
  return true;
}

bool objects_close(const IconicObject* a, const IconicObject* b, double eps) {
  // Identity comes first: two missing objects are equal, and an image with NaN pixels equals
  // itself although it would differ from a copy.
  if (a == b) return true;
  if (!a || !b) return false;
  // Regions must match exactly, whatever eps is. Comparing the run lists suffices because both are
  // in normal form.
  if (auto* ra = dynamic_cast<const Region*>(a)) {
    auto* rb = dynamic_cast<const Region*>(b);
    return rb && ra->runs() == rb->runs();
  }
  // Pixels count only inside the domain, so images that differ outside it are equal. The creator
  // is not compared.
  if (auto* ia = dynamic_cast<const Image*>(a)) {
    auto* ib = dynamic_cast<const Image*>(b);
    if (!ib || ia->width() != ib->width() || ia->height() != ib->height() ||
        ia->channels().size() != ib->channels().size() || ia->domain()->runs() != ib->domain()->runs())
      return false;
    for (size_t n = 0; n < ia->channels().size(); ++n) {
      // A byte and a real channel differ even when all their values agree.
      if (ia->channels()[n]->type != ib->channels()[n]->type) return false;
      if (!channels_close(*ia->channels()[n], *ib->channels()[n], ia->domain()->runs(), ia->width(), eps))
        return false;
    }
    return true;
  }
  if (auto* xa = dynamic_cast<const Xld*>(a)) {
    auto* xb = dynamic_cast<const Xld*>(b);
    if (!xb || xa->polygon() != xb->polygon() || xa->points().size() != xb->points().size()) return false;
    // Points are compared pairwise in order, each coordinate by itself: with eps 1, (0, 0) and (1,
    // 1) are close although their distance is about 1.41. The same outline started at another
    // point is different.
    for (size_t n = 0; n < xa->points().size(); ++n) {
      if (!(std::fabs(xa->points()[n].row - xb->points()[n].row) <= eps) ||
          !(std::fabs(xa->points()[n].col - xb->points()[n].col) <= eps))
        return false;
    }
    return true;
  }
  return false;  // records without content comparison are equal only to themselves
}

unsigned compare(OpContext& ctx, double eps) {
  ObjectList a, b;
  unsigned c = in_objects(ctx, 1, &a);
  if (c == kOk) c = in_objects(ctx, 2, &b);
  if (c != kOk) return c;
  // Tuples of different length answer 0 rather than fail, and two empty ones answer 1. Objects are
  // paired by position, so the same objects in another order need not be equal.
  bool equal = a.size() == b.size();
  for (size_t n = 0; equal && n < a.size(); ++n) equal = objects_close(a[n].get(), b[n].get(), eps);
  return out_longs(ctx, 0, {equal ? 1 : 0});
}

unsigned op_test_equal_obj(OpContext& ctx) { return compare(ctx, 0.0); }

unsigned op_compare_obj(OpContext& ctx) {
  double eps;
  unsigned c = in_real(ctx, 0, &eps);
  if (c != kOk) return c;
  if (eps < 0) return fail_input(ctx, kErrParamValue, 0, "must not be negative");
  return compare(ctx, eps);
}

unsigned op_get_obj_class(OpContext& ctx) {
  ObjectList all;
  unsigned c = in_objects(ctx, 1, &all);
  if (c != kOk) return c;
  std::vector<std::string> names;
  names.reserve(all.size());
  for (auto& o : all) names.push_back(o ? o->class_name() : "any");  // a placeholder has no class yet
  return out_strings(ctx, 0, names);
}

unsigned op_insert_obj(OpContext& ctx) {
  ObjectList all, ins;
  Vlong at;
  unsigned c = in_objects(ctx, 1, &all);
  if (c == kOk) c = in_objects(ctx, 2, &ins);
  if (c == kOk) c = in_long(ctx, 0, &at);
  if (c != kOk) return c;
  // One past the end is valid and appends, so an empty tuple accepts index 1. Inserting X, Y at 2
  // into A, B gives A, X, Y, B.
  if (at < 1 || at > static_cast<Vlong>(all.size()) + 1)
    return fail(ctx, kErrObjectIndex, "insert index " + std::to_string(at) + " outside 1.." + std::to_string(all.size() + 1));
  if (static_cast<int64_t>(all.size() + ins.size()) > kMaxObjects) return fail(ctx, kErrObjectCount, "too many objects");
  all.insert(all.begin() + static_cast<long>(at - 1), ins.begin(), ins.end());
  return out_objects(ctx, 1, std::move(all));
}

unsigned op_remove_obj(OpContext& ctx) {
  ObjectList all;
  std::vector<Vlong> index;
  unsigned c = in_objects(ctx, 1, &all);
  if (c == kOk) c = in_longs(ctx, 0, &index);
  if (c == kOk) c = check_indices(ctx, index, all.size());
  if (c != kOk) return c;
  // Marking first keeps all indices in the numbering of the input and makes a repeated index
  // harmless: removing 1, 1, 3 from A, B, C leaves B.
  std::vector<bool> gone(all.size(), false);
  for (Vlong i : index) gone[static_cast<size_t>(i - 1)] = true;
  ObjectList out;
  for (size_t n = 0; n < all.size(); ++n)
    if (!gone[n]) out.push_back(all[n]);
  return out_objects(ctx, 1, std::move(out));
}

unsigned op_replace_obj(OpContext& ctx) {
  ObjectList all, rep;
  std::vector<Vlong> index;
  unsigned c = in_objects(ctx, 1, &all);
  if (c == kOk) c = in_objects(ctx, 2, &rep);
  if (c == kOk) c = in_longs(ctx, 0, &index);
  if (c == kOk) c = check_indices(ctx, index, all.size());
  if (c != kOk) return c;
  // A single replacing object serves all the indices; otherwise the counts must match. No indices
  // with no or one replacing object is accepted and returns the tuple unchanged.
  if (rep.size() != index.size() && rep.size() != 1)
    return fail(ctx, kErrObjectCount, std::to_string(rep.size()) + " replacing objects for " +
                                          std::to_string(index.size()) + " indices");
  // Applied in list order, so for a repeated index the last replacement stays.
  for (size_t n = 0; n < index.size(); ++n) all[static_cast<size_t>(index[n] - 1)] = rep[rep.size() == 1 ? 0 : n];
  return out_objects(ctx, 1, std::move(all));
}

unsigned op_get_channel_info(OpContext& ctx) {
  std::vector<ImagePtr> images;
  int request;  // 0 creator, 1 type
  std::vector<Vlong> channels;
  unsigned c = in_images(ctx, 1, &images);
  if (c == kOk) c = in_choice(ctx, 0, {"creator", "type"}, &request);
  if (c == kOk) c = in_longs(ctx, 1, &channels);
  if (c != kOk) return c;
  std::vector<std::string> info;
  // The answer runs over the channels within each image: two images and channels 1, 3 give four
  // strings, the first two for the first image. The creator belongs to the image and repeats per
  // channel, yet the channel number is still checked.
  for (const ImagePtr& im : images) {
    for (Vlong ch : channels) {
      if (ch < 1 || ch > static_cast<Vlong>(im->channels().size()))
        return fail(ctx, kErrParamValue, "channel " + std::to_string(ch) + " outside 1.." +
                                             std::to_string(im->channels().size()));
      info.push_back(request == 0 ? im->creator()
                                          : pixel_type_name(im->channels()[static_cast<size_t>(ch - 1)]->type));
    }
  }
  return out_strings(ctx, 0, info);
}

// ---- surrogate integers ----
//
// obj_to_integer answers, for each object, an integer that names it in a table of live objects;
// integer_to_obj resolves such integers. The integer never becomes a pointer: it is a serial number
// that the object withdraws from the table when it dies. Numbers are never reused.

std::shared_ptr<const IconicObject> object_of(Vlong n) {
  Surrogates& s = surrogates();
  // Held until the weak pointer has been turned into a reference. The caller receives that
  // reference after the lock is released, so if it becomes the last one, ~Object can take the
  // lock.
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.live.find(n);
  // An object whose last reference is going away is still in the table until its destructor takes
  // this lock, so its memory is valid here; lock() then answers null.
  return it == s.live.end() ? nullptr : it->second->weak_from_this().lock();
}

unsigned op_obj_to_integer(OpContext& ctx) {
  ObjectList all;
  Vlong first, count;
  unsigned c = in_objects(ctx, 1, &all);
  if (c == kOk) c = in_long(ctx, 0, &first);
  if (c == kOk) c = in_long(ctx, 1, &count);
  size_t b = 0, e = 0;
  if (c == kOk) c = range_of(ctx, all.size(), first, count, &b, &e);
  if (c != kOk) return c;
  std::vector<Vlong> out;
  for (size_t n = b; n < e; ++n) {
    if (!all[n]) return fail(ctx, kErrObjectClass, "object " + std::to_string(n + 1) + " has no data");
    // Only classes derived from Object carry a surrogate; another IconicObject is refused.
    auto* o = dynamic_cast<const Object*>(all[n].get());
    if (!o) return fail(ctx, kErrObjectClass, "object " + std::to_string(n + 1) + " cannot be named by an integer");
    // Asking again for the same object gives the same integer, which holds no reference. If a
    // later object fails, those before it keep the numbers they were given.
    out.push_back(o->surrogate());
  }
  return out_longs(ctx, 0, out);
}

unsigned op_integer_to_obj(OpContext& ctx) {
  std::vector<Vlong> numbers;
  unsigned c = in_longs(ctx, 0, &numbers);
  if (c != kOk) return c;
  ObjectList out;
  // One integer without a live object fails the whole call. Each object found is held by out, so
  // it cannot die while the others are being looked up.
  for (Vlong n : numbers) {
    auto o = object_of(n);
    if (!o) return fail(ctx, kErrKey, "integer " + std::to_string(n) + " names no live object");
    out.push_back(std::move(o));
  }
  return out_objects(ctx, 1, std::move(out));
}

}  // namespace

void register_object_ops() {
  register_op(vop::kObjDiff, op_obj_diff);
  register_op(vop::kIntegerToObj, op_integer_to_obj);
  register_op(vop::kObjToInteger, op_obj_to_integer);
  register_op(vop::kCopyObj, op_copy_obj);
  register_op(vop::kConcatObj, op_concat_obj);
  register_op(vop::kSelectObj, op_select_obj);
  register_op(vop::kCompareObj, op_compare_obj);
  register_op(vop::kTestEqualObj, op_test_equal_obj);
  register_op(vop::kCountObj, op_count_obj);
  register_op(vop::kGetChannelInfo, op_get_channel_info);
  register_op(vop::kGetObjClass, op_get_obj_class);
  register_op(vop::kGenEmptyObj, op_gen_empty_obj);
  register_op(vop::kInsertObj, op_insert_obj);
  register_op(vop::kRemoveObj, op_remove_obj);
  register_op(vop::kReplaceObj, op_replace_obj);
}

}  // namespace iconic

void register_iconic_ops() {
  iconic::register_object_ops();
  iconic::register_image_ops();
  iconic::register_region_ops();
  iconic::register_xld_ops();
  iconic::register_iconic_serial_ops();
  iconic::register_region_shape_ops();
}

}  // namespace vcore
