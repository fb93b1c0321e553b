#!/usr/bin/python3
"""SMTP server for the mail tests (aiosmtpd on loopback, ephemeral port).

Prints the port when ready and keeps a JSON record of everything it saw: greetings, login attempts,
the bytes that arrived before TLS was on, and each message with its envelope and what Python's own
MIME parser makes of it. With --refuse it answers one stage (MAIL, RCPT or the end of DATA) with
the reply given in hexadecimal, which may hold any bytes, and notes the refusal. Runs until killed.
"""
import argparse
import asyncio
import base64
import email
import email.header
import email.policy
import hmac
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

record = {"connections": 0, "greetings": [], "auth": [], "plain_received": "", "messages": [], "refused": []}
plain_bytes = bytearray()
args = None


def save():
    record["plain_received"] = base64.b64encode(bytes(plain_bytes)).decode()
    tmp = args.record + ".tmp"
    with open(tmp, "w") as f:
        json.dump(record, f)
    os.replace(tmp, args.record)


def text(value):
    """Raw 8-bit header bytes come back from the parser as surrogate escapes; read them as UTF-8."""
    if value is None:
        return None
    return str(value).encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def headers(msg):
    return [[k, text(v)] for k, v in msg.raw_items()]


def decoded(value):
    if value is None:
        return None
    return str(email.header.make_header(email.header.decode_header(text(value))))


def parse(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    out = {
        "headers": headers(msg),
        "subject": text(msg["Subject"]),
        "from": text(msg["From"]),
        "to": text(msg["To"]),
        "content_type": msg.get_content_type(),
        "multipart": msg.is_multipart(),
        "defects": [type(d).__name__ for d in msg.defects],
        "html": None,
        "attachments": [],
    }
    for part in msg.walk():
        if part.is_multipart():
            continue
        out["defects"] += [type(d).__name__ for d in part.defects]
        if part.get_content_disposition() == "attachment":
            out["attachments"].append({
                "filename": decoded(part.get_param("filename", header="content-disposition")),
                "name": text(part.get_param("name")),
                "content_type": part.get_content_type(),
                "headers": headers(part),
                "data": base64.b64encode(part.get_payload(decode=True) or b"").decode(),
            })
        elif part.get_content_type() == "text/html":
            out["html"] = part.get_content()
            out["html_headers"] = headers(part)
    return out


def refusal(stage):
    """The configured reply as raw bytes (aiosmtpd sends bytes as they are), or None."""
    if args.refuse != stage:
        return None
    record["refused"].append({"stage": stage})
    save()
    return bytes.fromhex(args.refusal)


class Handler:
    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        refused = refusal("mail")
        if refused is not None:
            return refused
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        refused = refusal("rcpt")
        if refused is not None:
            return refused
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        refused = refusal("data")
        if refused is not None:
            return refused
        raw = envelope.original_content or envelope.content
        record["messages"].append({
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": server.is_tls(),
            "raw": base64.b64encode(raw).decode(),
            "parsed": parse(raw),
        })
        save()
        return "250 OK"

    async def auth_CRAM__MD5(self, server, auth_args):
        challenge = b"<1896.697170952@localhost>"
        response = await server.challenge_auth(challenge)
        if not isinstance(response, bytes) or b" " not in response:
            return AuthResult(success=False, handled=False)
        login, digest = response.rsplit(b" ", 1)
        expected = hmac.new(args.password.encode(), challenge, "md5").hexdigest().encode()
        ok = login.decode() == args.user and hmac.compare_digest(digest, expected)
        note_auth(server, "CRAM-MD5", login.decode(), ok)
        return AuthResult(success=ok, handled=False)


def note_auth(server, mechanism, login, ok):
    record["auth"].append({"mechanism": mechanism, "login": login, "success": ok, "tls": server.is_tls()})
    save()


def authenticator(server, session, envelope, mechanism, auth_data):
    assert isinstance(auth_data, LoginPassword)
    login, password = auth_data.login.decode(), auth_data.password.decode()
    ok = login == args.user and password == args.password
    note_auth(server, mechanism, login, ok)
    # handled=False makes the server answer 535 itself.
    return AuthResult(success=ok, handled=False)


class RecordingSMTP(SMTP):
    def is_tls(self):
        return args.mode == "tls" or self._tls_protocol is not None

    def connection_made(self, transport):
        if self._original_transport is None:
            record["connections"] += 1
            save()
        super().connection_made(transport)

    def data_received(self, data):
        if not self.is_tls():
            plain_bytes.extend(data)
            save()
        super().data_received(data)

    async def smtp_EHLO(self, hostname):
        record["greetings"].append({"command": "EHLO", "name": hostname, "tls": self.is_tls()})
        save()
        if args.refuse_ehlo:
            return await self.push("502 5.5.1 EHLO not supported")
        return await super().smtp_EHLO(hostname)

    async def smtp_HELO(self, hostname):
        record["greetings"].append({"command": "HELO", "name": hostname, "tls": self.is_tls()})
        save()
        return await super().smtp_HELO(hostname)


async def stall(reader, writer):
    record["connections"] += 1
    save()
    await reader.read()  # never greets


async def main():
    loop = asyncio.get_running_loop()
    offered = [m for m in args.auth.split(",") if m]
    excluded = [m for m in ("PLAIN", "LOGIN", "CRAM-MD5") if m not in offered]
    context = None
    if args.mode in ("starttls", "tls"):
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    def factory():
        return RecordingSMTP(
            Handler(),
            hostname="localhost",
            tls_context=context if args.mode == "starttls" else None,
            authenticator=authenticator,
            # AUTH is advertised on plain connections too (the client must hold back); with no
            # mechanism at all the AUTH line is left out (aiosmtpd would send an empty one).
            auth_require_tls=not offered,
            auth_exclude_mechanism=excluded,
            loop=loop,
        )

    if args.stall:
        server = await asyncio.start_server(stall, "127.0.0.1", 0)
    else:
        server = await loop.create_server(factory, "127.0.0.1", 0,
                                          ssl=context if args.mode == "tls" else None)
    save()
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Event().wait()


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    p.add_argument("--mode", choices=["starttls", "plain", "tls"], required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--auth", default="PLAIN,LOGIN,CRAM-MD5", help="mechanisms offered, comma-separated")
    p.add_argument("--user", default="")
    p.add_argument("--password", default="")
    p.add_argument("--record", required=True)
    p.add_argument("--refuse-ehlo", action="store_true")
    p.add_argument("--stall", action="store_true", help="accept connections but never greet")
    p.add_argument("--refuse", choices=["mail", "rcpt", "data"], help="the stage answered with --refusal")
    p.add_argument("--refusal", default="", help="the reply's bytes in hexadecimal, CRLF between lines")
    args = p.parse_args()
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
