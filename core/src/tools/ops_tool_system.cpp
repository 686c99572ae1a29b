// ops_tool_system.cpp: time and error texts: count_seconds, wait_seconds, get_system_time and
// get_error_text. (system_call and the operators that start programs stay unregistered.)
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "runtime/errors.h"
#include "runtime/operators.h"
#include "tools.h"

namespace vcore {
namespace tools {
namespace {

// The longest wait_seconds accepts (about 115 days); longer values are refused, not cut short.
constexpr double kMaxWait = 1.0e7;

// Seconds on a monotonic clock, from an origin fixed at the first call in the process. The origin
// is published by one compare-and-exchange, not by the guard of a function-local static: a guard
// that a thread held at a fork would make a forked child wait for ever.
using Clock = std::chrono::steady_clock;
std::atomic<Clock::rep> g_origin{0};  // 0: no call yet (no clock reads 0 after boot)
unsigned op_count_seconds(OpContext& ctx) {
  const Clock::rep now = Clock::now().time_since_epoch().count();
  Clock::rep origin = 0;
  if (g_origin.compare_exchange_strong(origin, now)) origin = now;  // else it holds the first call's time
  const std::chrono::duration<double> d = Clock::duration(now - origin);
  return out_real(ctx, 0, d.count());
}

unsigned op_wait_seconds(OpContext& ctx) {
  double seconds;
  unsigned c = in_real(ctx, 0, &seconds);
  if (c != kOk) return c;
  if (seconds < 0 || seconds > kMaxWait) return fail(ctx, kErrParamValue, input_name(ctx, 0) + ": seconds from 0 to 1e7 expected");
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return kOk;
}

// Local time in eight outputs: milliseconds, seconds, minutes, hours, day of the month (1..31), day
// of the year (1..366), month (1..12), year.
unsigned op_get_system_time(OpContext& ctx) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return fail(ctx, kErrInternal, "the local time is not available");
  const Vlong values[8] = {static_cast<Vlong>(ms < 0 ? ms + 1000 : ms), tm.tm_sec, tm.tm_min, tm.tm_hour,
                           tm.tm_mday, tm.tm_yday + 1, tm.tm_mon + 1, tm.tm_year + 1900};
  for (int i = 0; i < 8; ++i) {
    unsigned c = out_long(ctx, i, values[i]);
    if (c != kOk) return c;
  }
  return kOk;
}

unsigned op_get_error_text(OpContext& ctx) {
  Vlong code;
  unsigned c = in_long(ctx, 0, &code);
  if (c != kOk) return c;
  const char* text = code >= 0 && code <= 0xffffffffLL ? error_text(static_cast<unsigned>(code)) : nullptr;
  return out_string(ctx, 0, text ? text : "Unknown error code " + std::to_string(code));
}

}  // namespace

void register_system_ops() {
  register_op(vop::kGetSystemTime, op_get_system_time);
  register_op(vop::kWaitSeconds, op_wait_seconds);
  register_op(vop::kGetErrorText, op_get_error_text);
  register_op(vop::kCountSeconds, op_count_seconds);
}

}  // namespace tools
}  // namespace vcore
