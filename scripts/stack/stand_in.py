"""What the stack's HTTP stand-ins share: a handler that answers JSON, and a server on a loopback port,
over TLS when given a context, serving on a thread of its own."""
import http.server
import json
import ssl
import threading


class JsonHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    content_type = "application/json"

    def log_message(self, fmt, *a):
        pass  # the stand-ins keep their own record of requests

    def answer(self, obj):
        body = json.dumps(obj, ensure_ascii=False).encode()
        self.send_response(200)
        self.send_header("Content-Type", self.content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def tls_context(cert, key):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


def serve(handler, port=0, context=None):
    """Starts `handler` on 127.0.0.1:`port` (0: a free one) and returns the port."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    if context:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]
