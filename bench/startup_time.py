#!/usr/bin/env python3
"""Start-up time to the HTTP port, for bench/idle_rss.sh: spawns PROGRAM (in FOLDER, its output to
OUT), asks PORT for "/" over HTTP again and again from the moment of the spawn, and prints the
seconds until the first answer arrived. The program is then ended with SIGTERM and waited for.
    startup_time.py FOLDER OUT PORT PROGRAM [ARG...]"""
import os
import signal
import socket
import sys
import time

folder, out, port, program = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
request = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"

start = time.monotonic()
pid = os.fork()
if pid == 0:
    os.chdir(folder)
    fd = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.dup2(fd, 1)
    os.dup2(fd, 2)
    os.execv(program[0], program)

answered = None
while time.monotonic() - start < 20:
    if os.waitpid(pid, os.WNOHANG)[0] == pid:
        sys.exit("%s ended before its port answered; see %s" % (program[0], out))
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            s.sendall(request)
            if s.recv(1):
                answered = time.monotonic() - start
                break
    except OSError:
        continue
os.kill(pid, signal.SIGTERM)
os.waitpid(pid, 0)
if answered is None:
    sys.exit("port %d did not answer within 20 s" % port)
print("%.6f" % answered)
