#!/usr/bin/env python3
"""Start-up time to the HTTP port, for bench/idle_rss.sh: spawns PROGRAM (in FOLDER, its output to
OUT), asks PORT for "/" over HTTP again and again from the moment of the spawn, and prints the
seconds until the first answer arrived. The program is then ended with SIGTERM and waited for.
With STARTUP_MARKS set to bench/startup_marks.c built as a library, the program runs with it preloaded
and the line also gives, in seconds, the phases it marks: spawn to libraries loaded, to the first
TCP connect, from there to the last connect before the listen, to the listen, and to the answer.
    startup_time.py FOLDER OUT PORT PROGRAM [ARG...]"""
import os
import signal
import socket
import sys
import time

folder, out, port, program = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
request = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"

marks_library = os.environ.get("STARTUP_MARKS")
marks_file = out + ".marks"
env = dict(os.environ)
if marks_library:
    env.update(LD_PRELOAD=marks_library, STARTUP_MARKS_FILE=marks_file)
    if os.path.exists(marks_file):
        os.unlink(marks_file)

start = time.monotonic()
pid = os.fork()
if pid == 0:
    os.chdir(folder)
    fd = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.dup2(fd, 1)
    os.dup2(fd, 2)
    os.execve(program[0], program, env)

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
if not marks_library:
    print("%.6f" % answered)
    sys.exit(0)
marks = {}
for line in open(marks_file):
    name, ms = line.split()
    marks.setdefault(name, []).append(float(ms) / 1000)
listened = marks["listen"][0]
connects = [t for t in marks["connect"] if t < listened]
points = [start, marks["loaded"][0], connects[0], connects[-1], listened, start + answered]
print(" ".join(["%.6f" % answered] + ["%.6f" % (b - a) for a, b in zip(points, points[1:])]))
