#!/usr/bin/env python3
"""Records what a standard VNC server sends after its hand-shake, for rfb-replay --standard and the
decoder comparison bench.

Connects to 127.0.0.1:PORT (RFB 3.8, no authentication), asks for 16-bit 5-6-5 pixels (or 32-bit with
--bits 32) and the Tight encoding with JPEG (or ZRLE or Hextile with --encoding; Tight without JPEG with
--jpeg-quality -1), then asks for incremental updates every few milliseconds while the desktop changes.
After --seconds it stops asking, waits until the server has been quiet for half a second, and writes the
server's messages as they came (the bytes after ServerInit) to OUT. Prints the desktop size."""

import argparse
import socket
import struct
import threading
import time


ENCODINGS = {"tight": 7, "zrle": 16, "hextile": 5}


def read_exactly(sock, count):
    data = b""
    while len(data) < count:
        piece = sock.recv(count - len(data))
        if not piece:
            raise ConnectionError("the server closed the connection during the hand-shake")
        data += piece
    return data


def handshake(sock):
    version = read_exactly(sock, 12)
    if not version.startswith(b"RFB 003."):
        raise ValueError(f"not an RFB server: {version!r}")
    sock.sendall(b"RFB 003.008\n")
    count = read_exactly(sock, 1)[0]
    types = read_exactly(sock, count)
    if 1 not in types:
        raise ValueError(f"the server offers no security type None: {list(types)}")
    sock.sendall(bytes([1]))
    if struct.unpack(">I", read_exactly(sock, 4))[0] != 0:
        raise ValueError("the server refused the connection")
    sock.sendall(bytes([1]))  # shared
    width, height = struct.unpack(">HH", read_exactly(sock, 4))
    read_exactly(sock, 16)  # the server's pixel format
    name_length = struct.unpack(">I", read_exactly(sock, 4))[0]
    read_exactly(sock, name_length)
    return width, height


def receive(sock, received, wait, end):
    """Appends what arrives until `end` (a monotonic time), or with no end until `wait` seconds pass quietly."""
    sock.settimeout(wait)
    while end is None or time.monotonic() < end:
        try:
            piece = sock.recv(1 << 16)
        except socket.timeout:
            if end is None:
                return
            continue
        if not piece:
            return
        received += piece


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--seconds", type=float, default=4.0)
    parser.add_argument("--encoding", choices=ENCODINGS.keys(), default="tight")
    parser.add_argument("--bits", type=int, choices=(16, 32), default=16, help="pixel size asked for")
    parser.add_argument("--jpeg-quality", type=int, default=6, help="Tight JPEG quality level 0 to 9, -1 for none")
    parser.add_argument("--compress-level", type=int, default=6, help="Tight compression level 0 to 9")
    parser.add_argument("out")
    args = parser.parse_args()

    sock = socket.create_connection(("127.0.0.1", args.port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    width, height = handshake(sock)

    if args.bits == 16:  # SetPixelFormat: 16 bits, depth 16, little-endian, true colour, 5-6-5.
        sock.sendall(struct.pack(">B3xBBBBHHHBBB3x", 0, 16, 16, 0, 1, 31, 63, 31, 11, 5, 0))
    else:  # 32 bits, depth 24, little-endian, true colour, red in bits 16-23.
        sock.sendall(struct.pack(">B3xBBBBHHHBBB3x", 0, 32, 24, 0, 1, 255, 255, 255, 16, 8, 0))
    encodings = [ENCODINGS[args.encoding], 1, -256 + args.compress_level, -224]  # CopyRect, level, LastRect
    if args.encoding == "tight" and args.jpeg_quality >= 0:
        encodings.append(-32 + args.jpeg_quality)
    sock.sendall(struct.pack(">BxH", 2, len(encodings)) + struct.pack(f">{len(encodings)}i", *encodings))
    sock.sendall(struct.pack(">BBHHHH", 3, 0, 0, 0, width, height))

    received = bytearray()
    asking = threading.Event()
    asking.set()

    def ask():
        while asking.is_set():
            sock.sendall(struct.pack(">BBHHHH", 3, 1, 0, 0, width, height))
            time.sleep(0.01)

    asker = threading.Thread(target=ask)
    asker.start()
    receive(sock, received, 0.1, time.monotonic() + args.seconds)
    asking.clear()
    asker.join()
    receive(sock, received, 0.5, None)
    sock.close()
    with open(args.out, "wb") as out:
        out.write(received)
    print(f"{width}x{height} {len(received)} bytes")


if __name__ == "__main__":
    main()
