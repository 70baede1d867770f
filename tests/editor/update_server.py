#!/usr/bin/env python3
"""A throw-away release server for the update-check tests, on 127.0.0.1 only.

Makes a certificate authority and a server certificate for IP 127.0.0.1 in FOLDER (plus a second,
unrelated authority the client must not accept), serves HTTPS and plain HTTP on free ports, prints
"READY <https port> <http port>" and serves until its parent process is gone or LIFETIME seconds
have passed, whichever comes first.

    update_server.py FOLDER [LIFETIME]

Paths (every answer that carries a release is a JSON object shaped like the real service's):
    /latest/TAG        200, a release with tag_name TAG (URL-decoded)
    /forbidden         403 with a newer release in the body
    /huge              200, a newer release padded past 64 KiB
    /deep/N            200, a newer release whose brackets nest N deep
    /trickle           200, one byte every 100 ms, never finishing
    /hang              reads the request and never answers
    /redirect-http     302 to this server's plain-HTTP /latest/1.0.1
    /redirect-https    302 to this server's HTTPS /latest/1.0.1
    /user-agent        a newer release only when the User-Agent names the product, else 403
"""
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse


def openssl(*args, folder):
    subprocess.run(["openssl", *args], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_authority(folder, name):
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", name + ".key", "-out", name + ".pem", "-days", "2", "-subj", "/CN=" + name,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", folder=folder)


def make_certificates(folder):
    make_authority(folder, "ca")
    make_authority(folder, "other-ca")
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1", folder=folder)
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "2", "-extfile", "server.ext", folder=folder)


def release(tag, **extra):
    answer = {
        "url": "https://example.invalid/releases/1",
        "id": 123456789,
        "tag_name": tag,
        "name": "Tundrel " + str(tag),
        "draft": False,
        "prerelease": False,
        "author": {"login": "quellcraft", "id": 42, "site_admin": False},
        "assets": [{"name": "Tundrel.vst3.zip", "size": 1048576, "download_count": 7, "uploader": None}],
        "body": "Fixes [brackets] {in} text, \"quotes\", a back\\slash and caf\u00e9 \u2192 \U0001F3B8.",
    }
    answer.update(extra)
    return answer


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    ports = (0, 0)

    def log_message(self, *args):
        pass

    def send(self, status, body, headers=()):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def send_json(self, status, value):
        self.send(status, json.dumps(value))

    def redirect(self, scheme, port):
        self.send(302, "", [("Location", "%s://127.0.0.1:%d/latest/1.0.1" % (scheme, port))])

    def trickle(self):
        self.send_response(200)
        self.send_header("Content-Length", "100000")
        self.end_headers()
        for _ in range(300):
            self.wfile.write(b" ")
            self.wfile.flush()
            time.sleep(0.1)

    def do_GET(self):
        path = urllib.parse.unquote(self.path)
        https_port, http_port = self.ports
        routes = {
            "/forbidden": lambda: self.send_json(403, release("9.9.9")),
            "/huge": lambda: self.send_json(200, release("9.9.9", padding="x" * (200 * 1024))),
            "/trickle": self.trickle,
            "/hang": lambda: time.sleep(30),
            "/redirect-http": lambda: self.redirect("http", http_port),
            "/redirect-https": lambda: self.redirect("https", https_port),
            "/user-agent": lambda: self.send_json(
                200 if self.headers.get("User-Agent", "").startswith("Tundrel/1.0.0") else 403, release("9.9.9")),
        }
        if path in routes:
            routes[path]()
        elif path.startswith("/latest/"):
            self.send_json(200, release(path[len("/latest/"):]))
        elif path.startswith("/deep/"):
            levels = int(path[len("/deep/"):]) - 1  # inside the release object
            self.send(200, json.dumps(release("9.9.9"))[:-1] + ', "deep": ' + "[" * levels + "0" + "]" * levels + "}")
        else:
            self.send(404, "{}")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # refused handshakes and clients that hang up are part of the tests


def main():
    folder = sys.argv[1]
    lifetime = float(sys.argv[2]) if len(sys.argv) > 2 else 120.0
    make_certificates(folder)

    secure = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    secure.socket = context.wrap_socket(secure.socket, server_side=True, do_handshake_on_connect=False)
    plain = Server(("127.0.0.1", 0), Handler)
    Handler.ports = (secure.server_address[1], plain.server_address[1])

    for server in (secure, plain):
        threading.Thread(target=server.serve_forever, daemon=True).start()

    print("READY %d %d" % Handler.ports, flush=True)
    parent, started = os.getppid(), time.monotonic()
    while os.getppid() == parent and time.monotonic() - started < lifetime:
        time.sleep(0.2)


if __name__ == "__main__":
    main()
