#!/usr/bin/env python3
"""A peer of the core's sockets in plain Python 3, written from docs/tools.md ("Sockets") alone.

  socket_peer.py <port>

Connects to 127.0.0.1:<port> and, for each of the five kinds (a tuple, images, regions, contours,
a serialised item), receives one message, parses it into Python values, builds the message again
from those values with its own encoder, and checks that the bytes are the ones it received. It
then sends back, for each kind, a message built from values of its own: the tuple
("python", 42, 0.25, -7), a uint2 image of 3 x 2 pixels whose pixel (r, c) is 1000 r + c with a
domain of its first row, the region of two runs (row 4, columns 1..3; row 5, columns 2..2), a
contour and a polygon of three points, and the serialised item it received. Exits 0 when every
check held; any fault ends it with a message on stderr and exit status 1.
"""
import socket
import struct
import sys

WIRE_KINDS = {1: "tuple", 2: "image", 3: "region", 4: "xld", 5: "serialized_item"}
ITEM_KIND = {"tuple": 0x54, "image": 0x21, "region": 0x22, "xld": 0x23}
PIXEL = {1: ("B", 1), 2: ("<H", 2), 3: ("<i", 4), 4: ("<d", 8)}  # byte, uint2, int4, real


def fail(message):
    sys.stderr.write("socket_peer.py: " + message + "\n")
    sys.exit(1)


# ---- the message frame: "VSKT", version 1, kind, two zero bytes, u64 payload length ----

def frame(kind, payload):
    return b"VSKT" + bytes([1, kind, 0, 0]) + struct.pack("<Q", len(payload)) + payload


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            fail(f"the peer closed the connection after {len(data)} of {n} bytes")
        data += chunk
    return data


def receive(conn):
    head = read_exact(conn, 16)
    if head[:4] != b"VSKT" or head[4] != 1 or head[6:8] != b"\0\0" or head[5] not in WIRE_KINDS:
        fail(f"not a message header: {head!r}")
    (size,) = struct.unpack("<Q", head[8:16])
    return WIRE_KINDS[head[5]], read_exact(conn, size)


# ---- the serialised item: "VSER", version 1, item kind, two zero bytes, u64 payload size ----

def item(kind, payload):
    return b"VSER" + bytes([1, kind, 0, 0]) + struct.pack("<Q", len(payload)) + payload


def item_payload(data, kind):
    if data[:4] != b"VSER" or data[4] != 1 or data[6:8] != b"\0\0":
        fail("not a serialised item")
    if kind is not None and data[5] != kind:
        fail(f"item kind {data[5]:#x}, expected {kind:#x}")
    (size,) = struct.unpack("<Q", data[8:16])
    if size != len(data) - 16:
        fail(f"the item announces {size} bytes, {len(data) - 16} follow")
    return data[16:]


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            fail("truncated data")
        part = self.data[self.at:self.at + n]
        self.at += n
        return part

    def unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))

    def end(self):
        if self.at != len(self.data):
            fail(f"{len(self.data) - self.at} bytes left over")


# ---- tuples: "VTUP", version 1, three zero bytes, u64 count, then per value a type byte and
# 8 bytes (integer, IEEE real, or the length of the string's bytes that follow) ----

def parse_tuple(data):
    r = Reader(item_payload(data, ITEM_KIND["tuple"]))
    if r.take(4) != b"VTUP" or r.take(4) != b"\1\0\0\0":
        fail("not a version 1 tuple block")
    (count,) = r.unpack("<Q")
    values = []
    for _ in range(count):
        (kind,) = r.unpack("B")
        if kind == 1:
            values.append(r.unpack("<q")[0])
        elif kind == 2:
            values.append(r.unpack("<d")[0])
        elif kind == 4:
            (n,) = r.unpack("<Q")
            values.append(r.take(n).decode("utf-8"))
        else:
            fail(f"value type {kind} is not an integer, a real or a string")
    r.end()
    return values


def build_tuple(values):
    out = [b"VTUP\1\0\0\0", struct.pack("<Q", len(values))]
    for v in values:
        if isinstance(v, int):
            out.append(b"\1" + struct.pack("<q", v))
        elif isinstance(v, float):
            out.append(b"\2" + struct.pack("<d", v))
        else:
            text = v.encode("utf-8")
            out.append(b"\4" + struct.pack("<Q", len(text)) + text)
    return item(ITEM_KIND["tuple"], b"".join(out))


# ---- iconic objects: u64 count, then per object a tag (1 image, 2 region, 3 contour,
# 4 polygon) and its data ----

def parse_runs(r):
    (n,) = r.unpack("<Q")
    return [r.unpack("<iii") for _ in range(n)]


def build_runs(runs):
    return struct.pack("<Q", len(runs)) + b"".join(struct.pack("<iii", *run) for run in runs)


def parse_objects(data, kind):
    r = Reader(item_payload(data, ITEM_KIND[kind]))
    (count,) = r.unpack("<Q")
    objects = []
    for _ in range(count):
        (tag,) = r.unpack("B")
        if tag == 1:
            width, height, channels = r.unpack("<III")
            types = list(r.take(channels))
            (n,) = r.unpack("<I")
            creator = r.take(n).decode("utf-8")
            domain = parse_runs(r)
            pixels = []
            for t in types:
                fmt, size = PIXEL[t]
                raw = r.take(width * height * size)
                pixels.append([struct.unpack_from(fmt, raw, i * size)[0] for i in range(width * height)])
            objects.append(("image", width, height, types, creator, domain, pixels))
        elif tag == 2:
            objects.append(("region", parse_runs(r)))
        elif tag in (3, 4):
            (n,) = r.unpack("<Q")
            objects.append(("polygon" if tag == 4 else "contour", [r.unpack("<dd") for _ in range(n)]))
        else:
            fail(f"unknown object tag {tag}")
    r.end()
    return objects


def build_objects(objects, kind):
    out = [struct.pack("<Q", len(objects))]
    for o in objects:
        if o[0] == "image":
            _, width, height, types, creator, domain, pixels = o
            text = creator.encode("utf-8")
            out.append(b"\1" + struct.pack("<III", width, height, len(types)) + bytes(types) +
                       struct.pack("<I", len(text)) + text + build_runs(domain))
            for t, values in zip(types, pixels):
                fmt, _ = PIXEL[t]
                out.append(b"".join(struct.pack(fmt, v) for v in values))
        elif o[0] == "region":
            out.append(b"\2" + build_runs(o[1]))
        else:
            out.append((b"\4" if o[0] == "polygon" else b"\3") + struct.pack("<Q", len(o[1])) +
                       b"".join(struct.pack("<dd", *p) for p in o[1]))
    return item(ITEM_KIND[kind], b"".join(out))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    conn = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=20)
    received = {}
    for _ in range(5):
        kind, payload = receive(conn)
        if kind in received:
            fail(f"a second {kind}")
        if kind == "tuple":
            again = build_tuple(parse_tuple(payload))
        elif kind == "serialized_item":
            item_payload(payload, None)
            again = payload
        else:
            again = build_objects(parse_objects(payload, kind), kind)
        if again != payload:
            fail(f"the {kind} built again from its values differs from the one received")
        received[kind] = payload
    if sorted(received) != sorted(WIRE_KINDS.values()):
        fail(f"received {sorted(received)}")

    image = ("image", 3, 2, [2], "python", [(0, 0, 2)], [[1000 * r + c for r in range(2) for c in range(3)]])
    conn.sendall(frame(1, build_tuple(["python", 42, 0.25, -7])))
    conn.sendall(frame(2, build_objects([image], "image")))
    conn.sendall(frame(3, build_objects([("region", [(4, 1, 3), (5, 2, 2)])], "region")))
    conn.sendall(frame(4, build_objects([("contour", [(1.5, 2.0), (3.0, 4.5), (6.0, 0.25)]),
                                         ("polygon", [(0.0, 0.0), (0.0, 8.0), (8.0, 8.0)])], "xld")))
    conn.sendall(frame(5, received["serialized_item"]))
    conn.close()


if __name__ == "__main__":
    main()
