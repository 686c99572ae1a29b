// socket_python_peer_test.cpp: the sockets against a peer written in plain Python 3 from the wire
// layout of docs/tools.md alone (socket_peer.py): the peer parses one message of each kind the core
// sends (a tuple, images, regions, contours and polygons, a serialised item), builds each again from
// the parsed values and checks the bytes, then sends messages built from values of its own, which
// the core must read as those values. Skipped where there is no python3.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "VeskarLib/VException.h"
#include "support/tools_support.h"

namespace tools_test {
namespace {

using namespace VeskarLib;

TEST(SocketPythonPeer, EveryKindIsBuiltAndParsedByAPeerInPython) {
  const std::string python = VESKAR_PYTHON3, peer_script = VESKAR_SOCKET_PEER;
  if (python.empty() || access(python.c_str(), X_OK) != 0) GTEST_SKIP() << "no python3 (" << python << ")";

  VTuple server, port;
  OpenSocketAccept(0, TupleOfStrings({"protocol", "timeout"}), Mixed({CS("TCP4"), CD(20.0)}), &server);
  GetSocketParam(server, "port", &port);
  const std::string command = "'" + python + "' '" + peer_script + "' " + std::to_string(L(port)) + " 2>&1";
  FILE* peer = popen(command.c_str(), "r");
  ASSERT_NE(peer, nullptr);
  VTuple conn;
  SocketAcceptConnect(server, "true", &conn);

  // What the core sends: values of every type the peer reads, two images of different pixel types
  // (one with a reduced domain), two regions, a contour and a polygon, a serialised dictionary.
  VObject gray, real, gray_part, images, circle, box, regions, contour, polygon, xlds;
  GenImageConst(&gray, "byte", 5, 4);
  SetGrayval(gray, TupleOfLongs({0, 3}), TupleOfLongs({1, 4}), TupleOfLongs({17, 250}));
  GenRectangle1(&box, 1.0, 1.0, 2.0, 3.0);
  ReduceDomain(gray, box, &gray_part);
  GenImageConst(&real, "real", 2, 2);
  ScaleImage(real, &real, 1.0, -0.5);
  ConcatObj(gray_part, real, &images);
  GenCircle(&circle, 10.0, 12.0, 4.5);
  ConcatObj(circle, box, &regions);
  const double rows[] = {1.5, 2.5, 9.0}, cols[] = {0.5, 4.0, 4.0};
  GenContourPolygonXld(&contour, VTuple(rows, 3), VTuple(cols, 3));
  GenPolygonsXld(contour, &polygon, "ramer", 2.0);
  ConcatObj(contour, polygon, &xlds);
  VTuple dict, item;
  CreateDict(&dict);
  SetDictTuple(dict, "answer", 42);
  SerializeHandle(dict, &item);
  SendTuple(conn, Mixed({CS("text"), CL(-7), CD(2.5), CL(Vlong(1) << 40)}));
  SendImage(images, conn);
  SendRegion(regions, conn);
  SendXld(xlds, conn);
  SendSerializedItem(conn, item);

  // What the peer built from values of its own. A peer that stops early fails a receive; its own
  // words then tell why.
  VTuple dict2, item2;
  try {
    VTuple values;
    ReceiveTuple(conn, &values);
    EXPECT_TRUE(Same(values, Mixed({CS("python"), CL(42), CD(0.25), CL(-7)}))) << Show(values);
    VObject image, domain, region, xld, first;
    ReceiveImage(&image, conn);
    VTuple type, pixels, area, row, column;
    GetImageType(image, &type);
    EXPECT_EQ(S(type), "uint2");
    GetGrayval(image, TupleOfLongs({0, 0, 0, 1, 1, 1}), TupleOfLongs({0, 1, 2, 0, 1, 2}), &pixels);
    EXPECT_TRUE(Same(pixels, TupleOfLongs({0, 1, 2, 1000, 1001, 1002}))) << Show(pixels);
    GetDomain(image, &domain);
    AreaCenter(domain, &area, &row, &column);
    EXPECT_EQ(L(area), 3) << "the domain is the first row";
    ReceiveRegion(&region, conn);
    AreaCenter(region, &area, &row, &column);
    EXPECT_EQ(L(area), 4) << "row 4, columns 1..3, and row 5, column 2";
    ReceiveXld(&xld, conn);
    VTuple count, r, c;
    CountObj(xld, &count);
    EXPECT_EQ(L(count), 2);
    SelectObj(xld, &first, 1);
    GetContourXld(first, &r, &c);
    const double want_rows[] = {1.5, 3.0, 6.0}, want_cols[] = {2.0, 4.5, 0.25};
    EXPECT_TRUE(Same(r, VTuple(want_rows, 3))) << Show(r);
    EXPECT_TRUE(Same(c, VTuple(want_cols, 3))) << Show(c);
    VTuple answer;
    ReceiveSerializedItem(conn, &item2);
    DeserializeHandle(item2, &dict2);
    GetDictTuple(dict2, "answer", &answer);
    EXPECT_EQ(L(answer), 42);
  } catch (const VOperatorException& e) {
    ADD_FAILURE() << e.ErrorCode() << " " << e.CapturedExtendedErrorMessage().Text();
  }

  std::string said;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, peer)) said += buffer;
  EXPECT_EQ(pclose(peer), 0) << said;
  EXPECT_EQ(said, "");
  CloseSocket(conn);
  CloseSocket(server);
  ClearHandle(dict);
  ClearHandle(item);
  if (dict2.Length() > 0) ClearHandle(dict2);
  if (item2.Length() > 0) ClearHandle(item2);
}

}  // namespace
}  // namespace tools_test
