// cleared_payload_test.cpp: a clear of a tool whose payload is plain data gives that payload's
// memory back at once, while the output that made the tool still holds a reference to its handle.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <vector>

#include "operator_ids.h"
#include "veskarcore/veskarcore.h"

namespace {

// Heap bytes in use, the blocks glibc maps on their own included (unused under the sanitizers,
// whose allocators the test cannot read).
[[maybe_unused]] size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A one-value control input held in place.
VCTUPLE One(int type, Vpar value) {
  VCTUPLE t;
  std::memset(&t, 0, sizeof t);
  t.type = type;
  t.length = 1;
  t.val = value;
  t.elem = &t.val;
  return t;
}

[[maybe_unused]] VCTUPLE OneLong(Vlong v) {
  Vpar p;
  p.l = v;
  return One(V_TYPE_LONG, p);
}

TEST(ClearedPayload, AClearedItemGivesItsBytesBackWhileItsHandleIsStillHeld) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators do not report through mallinfo2";
#else
  constexpr size_t kPayload = size_t(32) << 20;
  void* made = nullptr;
  {
    std::vector<unsigned char> block(V_SERIAL_HEADER + kPayload, 0x5a);
    const unsigned char head[8] = {'V', 'S', 'E', 'R', 1, 3, 0, 0};
    std::memcpy(block.data(), head, sizeof head);
    for (int k = 0; k < 8; ++k) block[8 + k] = static_cast<unsigned char>(static_cast<unsigned long long>(kPayload) >> (8 * k));
    ASSERT_EQ(VCreateVProc(vop::kCreateSerializedItemPtr, &made), 2u);
    const VCTUPLE address = OneLong(static_cast<Vlong>(reinterpret_cast<uintptr_t>(block.data())));
    const VCTUPLE size = OneLong(static_cast<Vlong>(block.size()));
    ASSERT_EQ(CLIStoreICTEnc(made, 0, &address, 1), 2u);
    ASSERT_EQ(CLIStoreICTEnc(made, 1, &size, 1), 2u);
    ASSERT_EQ(CLIStoreICSEnc(made, 2, "true", 1), 2u);  // the core copies the bytes
    ASSERT_EQ(CCallVProc(made), 2u);
  }
  // The output record of the call that made the item holds the handle's reference from here on.
  const VCTUPLE* out = static_cast<VProcHead*>(made)->call->outp_table[0];
  int err = 2;
  Vpar h;
  h.h = VctGetH(out, 0, &err);
  ASSERT_EQ(err, 2);
  const size_t held = HeapInUse();
  void* clear = nullptr;
  ASSERT_EQ(VCreateVProc(vop::kClearSerializedItem, &clear), 2u);
  const VCTUPLE item = One(V_TYPE_HANDLE, h);
  EXPECT_EQ(CLIStoreICTEnc(clear, 0, &item, 1), 2u);
  EXPECT_EQ(CCallVProc(clear), 2u);
  EXPECT_EQ(VDeleteVProc(clear, 0, 2), 2u);
  EXPECT_LT(HeapInUse() + kPayload / 2, held) << "the cleared item's bytes are still held";
  EXPECT_EQ(VDeleteVProc(made, 0, 2), 2u);
#endif
}

}  // namespace
