#!/usr/bin/env python3
"""Runs a command on a machine whose name server never answers.

Must run as root inside fresh network and mount namespaces (`unshare --net --mount`), where it
changes nothing outside: it brings the loopback device up, points /etc/resolv.conf (bind-mounted
over, in this mount namespace only) at 127.0.0.1 with a lookup timeout of TIMEOUT seconds and no
retries, and listens on 127.0.0.1:53 over UDP and TCP without ever replying. Each query that
arrives adds a line to LOG. Exits with the command's status (128 + N when signal N ended it).

    silent_resolver.py LOG TIMEOUT COMMAND...
"""
import ctypes
import fcntl
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading

SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
MS_BIND = 4096


def bring_loopback_up():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sh14x", b"lo", 0)
        flags = struct.unpack("16sh14x", fcntl.ioctl(s, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sh14x", b"lo", flags | IFF_UP))


def bind_over(source, target):
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.mount(source.encode(), target.encode(), None, MS_BIND, None) != 0:
        raise OSError(ctypes.get_errno(), "cannot bind %s over %s" % (source, target))


def record(log, what):
    with open(log, "a") as out:
        out.write(what + "\n")


def answer_nothing_over_udp(log):
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(("127.0.0.1", 53))
    def serve():
        while True:
            server.recvfrom(4096)
            record(log, "udp")
    threading.Thread(target=serve, daemon=True).start()
    return server


def answer_nothing_over_tcp(log):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 53))
    server.listen(64)
    held = []
    def serve():
        while True:
            held.append(server.accept()[0])  # kept open, never read
            record(log, "tcp")
    threading.Thread(target=serve, daemon=True).start()
    return server


def main():
    log, timeout, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    bring_loopback_up()
    with tempfile.NamedTemporaryFile("w", prefix="tundrel-resolv.", delete=False) as conf:
        conf.write("nameserver 127.0.0.1\noptions timeout:%s attempts:1\n" % timeout)
    bind_over(conf.name, "/etc/resolv.conf")
    os.unlink(conf.name)

    open(log, "w").close()
    listeners = [answer_nothing_over_udp(log), answer_nothing_over_tcp(log)]
    status = subprocess.run(command).returncode
    for listener in listeners:
        listener.close()
    sys.exit(128 - status if status < 0 else status)


if __name__ == "__main__":
    main()
