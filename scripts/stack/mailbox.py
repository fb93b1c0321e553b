#!/usr/bin/python3
"""A local mailbox for the stack: an SMTP server on loopback offering STARTTLS (or, with --implicit-tls,
TLS from the first byte) and, once TLS is on, AUTH PLAIN/LOGIN for one user. Every message received is kept as DIR/<time>-<n>.eml, a file a mail
program opens as it is. Prints the port when ready; runs until killed.
"""
import argparse
import asyncio
import itertools
import os
import time
import logging

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

from stand_in import tls_context

args = None
logging.getLogger("mail.log").setLevel(logging.ERROR)  # the server library warns of its own internals
counter = itertools.count(1)


class Keeper:
    async def handle_DATA(self, server, session, envelope):
        name = time.strftime("%Y%m%d-%H%M%S") + "-%03d.eml" % next(counter)
        path = os.path.join(args.dir, name)
        with open(path + ".tmp", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        os.replace(path + ".tmp", path)
        return "250 OK kept as " + name


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user \
        and auth_data.password.decode() == args.password
    return AuthResult(success=ok, handled=False)


async def main():
    loop = asyncio.get_running_loop()
    context = tls_context(args.cert, args.key)

    def factory():
        if args.implicit_tls:
            # The whole connection is TLS already: nothing to upgrade, and AUTH may be offered at once.
            return SMTP(Keeper(), hostname="localhost", authenticator=authenticator, auth_require_tls=False,
                        loop=loop)
        return SMTP(Keeper(), hostname="localhost", tls_context=context, require_starttls=True,
                    authenticator=authenticator, auth_require_tls=True, loop=loop)

    server = await loop.create_server(factory, "127.0.0.1", args.port,
                                      ssl=context if args.implicit_tls else None)
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Event().wait()


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--implicit-tls", action="store_true")
    args = p.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    asyncio.run(main())
