#!/usr/bin/python3
"""A stand-in for a Slack incoming webhook on 127.0.0.1, for the sharing tests.

Prints the port it listens on, then records every POST in the --out folder (request-N.json with the method, path and
Content-Type; request-N.body with the body's bytes) and answers with the --statuses in turn (the last one repeats).
An error answer echoes the request path, as a careless server might, so the tests can see that it is redacted.
With --cert and --key it speaks HTTPS. It stops by itself after --lifetime seconds.
"""
import argparse
import http.server
import json
import os
import ssl
import sys
import threading


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--statuses", default="200")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--lifetime", type=float, default=120)
    args = parser.parse_args()
    statuses = [int(s) for s in args.statuses.split(",")]
    lock = threading.Lock()
    count = [0]

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with lock:
                count[0] += 1
                number = count[0]
            base = os.path.join(args.out, "request-%d" % number)
            with open(base + ".body", "wb") as f:
                f.write(body)
            with open(base + ".json.tmp", "w") as f:
                json.dump({"method": self.command, "path": self.path,
                           "content_type": self.headers.get("Content-Type")}, f)
            os.replace(base + ".json.tmp", base + ".json")
            status = statuses[min(number, len(statuses)) - 1]
            answer = b"ok" if status < 300 else ("no_service: " + self.path).encode()
            self.send_response(status)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)

        def log_message(self, *args):
            pass

    class Server(http.server.ThreadingHTTPServer):
        def handle_error(self, request, client_address):
            # A client that refuses the certificate ends the handshake; one line is enough.
            print("webhook_server: %s" % sys.exc_info()[1], file=sys.stderr)

    server = Server(("127.0.0.1", 0), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        # The handshake happens on the request's own thread, so a silent client cannot stall the others.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print(server.server_address[1], flush=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
