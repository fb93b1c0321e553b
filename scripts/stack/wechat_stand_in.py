#!/usr/bin/python3
"""A local stand-in for the WeChat official-account API, over HTTPS.

GET  /cgi-bin/token?grant_type=client_credential&appid=..&secret=..   issues a token valid 7200 s
POST /cgi-bin/message/template/send?access_token=..                   accepts a template message

A wrong app id or secret gets errcode 40013 / 40125, an unknown token 40001, as the real API answers.
Every request is appended to DIR/requests.jsonl (the secret and tokens masked) and every accepted
message to DIR/messages.jsonl. Prints the port when ready; runs until killed.
"""
import argparse
import json
import os
import secrets
import threading
import time
import urllib.parse

from stand_in import JsonHandler, serve, tls_context

lock = threading.Lock()  # guards tokens and the record files
tokens = set()
args = None


def append(name, entry):
    with lock, open(os.path.join(args.dir, name), "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, ensure_ascii=False) + "\n")


def masked(query):
    return {k: ("***" if k in ("secret", "access_token") else v) for k, v in query.items()}


class Handler(JsonHandler):
    content_type = "application/json; encoding=utf-8"

    def query(self):
        url = urllib.parse.urlsplit(self.path)
        return url.path, {k: v[0] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}

    def do_GET(self):
        path, q = self.query()
        append("requests.jsonl", {"time": time.time(), "method": "GET", "path": path, "query": masked(q)})
        if path != "/cgi-bin/token":
            return self.answer({"errcode": 40066, "errmsg": "invalid url"})
        if q.get("appid") != args.appid:
            return self.answer({"errcode": 40013, "errmsg": "invalid appid"})
        if q.get("secret") != args.secret:
            return self.answer({"errcode": 40125, "errmsg": "invalid appsecret"})
        token = "stand-in-" + secrets.token_hex(24)
        with lock:
            tokens.add(token)
        self.answer({"access_token": token, "expires_in": 7200})

    def do_POST(self):
        path, q = self.query()
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace")
        append("requests.jsonl", {"time": time.time(), "method": "POST", "path": path, "query": masked(q),
                                  "content_type": self.headers.get("Content-Type"), "body": body})
        if path != "/cgi-bin/message/template/send":
            return self.answer({"errcode": 40066, "errmsg": "invalid url"})
        with lock:
            known = q.get("access_token") in tokens
        if not known:
            return self.answer({"errcode": 40001, "errmsg": "invalid credential, access_token is invalid"})
        try:
            message = json.loads(body)
        except ValueError:
            return self.answer({"errcode": 47001, "errmsg": "data format error"})
        append("messages.jsonl", {"time": time.time(), "message": message})
        self.answer({"errcode": 0, "errmsg": "ok", "msgid": int(time.time() * 1000)})


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--appid", required=True)
    p.add_argument("--secret", required=True)
    p.add_argument("--port", type=int, default=0)
    args = p.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    print(serve(Handler, args.port, tls_context(args.cert, args.key)), flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
