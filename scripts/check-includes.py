#!/usr/bin/python3
"""Checks the layering of src/: who may include whom, and that no units include each other in a circle.

Every quoted #include under src/ is resolved to a file of the tree and checked against the table below;
a library header (angle brackets) is checked against the table of wrapped libraries. Each break is
printed as "file:line: includes X: reason", and the exit status is 1 when there is any.

A unit is a header and its source file (pool.h and pool.cpp are one unit): two units whose files
include each other, directly or round a longer circle, cannot be understood or tested apart, so such
circles are reported too.

Usage: check-includes.py [SRC_DIR]   (default: the src/ folder beside this script's folder)
"""
import os
import re
import sys

# Areas, matched by the longest prefix of a path under src/. Each platform facility is an area of its
# own, so that a facility reaching into a sibling is seen; "platform/basic" is error.h and the basic
# folders (the pieces every facility uses: time, text, secrets, files, background work, base), which
# everything may use.
PLATFORM_BASIC_FOLDERS = ["background", "base", "files", "secrets", "text", "time"]
PLATFORM_FACILITIES = [
    "config", "cron", "crypto", "curl", "filelog", "httpclient", "httpserver", "json",
    "mysql", "smtp", "xlsx",
]

# Who may include whom, besides an area including itself. An entry allows the area and everything
# beneath it ("tovrel_tools" allows "tovrel_tools/orm"; "platform" allows every facility); an entry
# ending in ".h" allows that one header of an area and nothing else of it.
MAY_INCLUDE = {
    # The entry point reaches the records only for the database set-up, the run history and the
    # statements `check` prepares, the services only for the task table and the token probe of
    # `check --login`, and the mapper and the request log only to open their logs.
    "main": ["services/task", "services/wechat_token.h", "models/db", "models/task_run.h", "models/statement.h", "utils",
             "tovrel_tools/log", "tovrel_tools/orm/query_log.h", "platform"],
    "services/task": ["services", "models", "utils", "tovrel_tools/http", "platform"],
    "services": ["models", "utils", "tovrel_tools/http", "platform"],
    "models/db": ["models", "tovrel_tools/orm", "platform"],
    "models": ["tovrel_tools/orm", "platform"],
    # utils is one area for itself; its config folder is named apart for the provider access below.
    "utils/config": ["utils", "platform"],
    "utils": ["utils", "platform"],
    "tovrel_tools/http": ["tovrel_tools/log", "utils/config", "platform"],
    "tovrel_tools/orm": ["platform"],
    "tovrel_tools/log": ["platform"],
    # The basic folders and error.h use nothing of the facilities.
    "platform/basic": [],
    # A facility may use the basic files and a more basic facility, never a sibling beside it.
    "platform/config": ["platform/basic"],
    "platform/cron": ["platform/basic"],
    "platform/crypto": ["platform/basic"],
    "platform/curl": ["platform/basic"],
    "platform/filelog": ["platform/basic"],
    "platform/httpclient": ["platform/curl", "platform/basic"],
    "platform/httpserver": ["platform/basic"],
    "platform/json": ["platform/basic"],
    "platform/mysql": ["platform/basic"],
    "platform/smtp": ["platform/curl", "platform/crypto", "platform/basic"],
    "platform/xlsx": ["platform/basic"],
}

BASIC_AREA = "platform/basic"

# Library headers that only platform wraps: the system's areas reach these libraries through it.
WRAPPED_LIBRARIES = [
    (re.compile(r"^(mysql|mysqld_error|errmsg|mariadb/.*)\.h$"), "MariaDB Connector/C"),
    (re.compile(r"^curl/"), "libcurl"),
    (re.compile(r"^openssl/"), "OpenSSL"),
    (re.compile(r"^nlohmann/"), "nlohmann-json"),
    (re.compile(r"^xlsxwriter(\.h|/)"), "libxlsxwriter"),
    (re.compile(r"^microhttpd\.h$"), "libmicrohttpd"),
    (re.compile(r"^httplib\.h$"), "cpp-httplib"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def area_of(rel):
    """The area of a path under src/ ("platform/mysql/pool.h" -> "platform/mysql")."""
    parts = rel.split("/")
    if parts[0] == "platform":
        if len(parts) > 2 and parts[1] in PLATFORM_FACILITIES:
            return "platform/" + parts[1]
        return BASIC_AREA
    best = None
    for area in MAY_INCLUDE:
        if rel.startswith(area + "/") and (best is None or len(area) > len(best)):
            best = area
    return best


def within(area, allowed):
    return area == allowed or area.startswith(allowed + "/")


def allows(allowed, target_area, target):
    if allowed.endswith(".h"):
        return target == allowed
    return within(target_area, allowed)


def may_include(source_area, target_area, target):
    if source_area == target_area:
        return True
    if source_area not in MAY_INCLUDE:
        return False
    return any(allows(allowed, target_area, target) for allowed in MAY_INCLUDE[source_area])


def read_includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1), match.group(2)


def resolve(src, rel, name):
    """The path under src/ a quoted include names, or None when it is not a file of the tree."""
    for base in (os.path.dirname(rel), ""):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(src, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def unit_of(rel):
    return os.path.splitext(rel)[0]


def find_cycles(edges):
    """Every strongly connected group of more than one unit (Tarjan), each as a sorted list."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    counter = [0]

    def visit(node):
        # An explicit stack keeps deep include chains clear of the recursion limit.
        work = [(node, iter(sorted(edges.get(node, ()))))]
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        while work:
            current, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[current] = min(low[current], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[current])
            if low[current] == index[current]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == current:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return groups


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src"))
    if not os.path.isdir(src):
        print(f"check-includes: no folder {src}", file=sys.stderr)
        return 2
    breaks = []
    unit_edges = {}
    # Which file of a unit includes which other unit, to name it in a cycle report.
    edge_site = {}
    for root, _, files in os.walk(src):
        for file in sorted(files):
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            rel = os.path.relpath(os.path.join(root, file), src).replace(os.sep, "/")
            source_area = area_of(rel)
            if source_area is None:
                breaks.append(f"src/{rel}: is in no area of the layering table")
                continue
            unit = unit_of(rel)
            unit_edges.setdefault(unit, set())
            for number, kind, name in read_includes(os.path.join(src, rel)):
                where = f"src/{rel}:{number}: includes {kind}{name}{'>' if kind == '<' else kind}"
                if kind == "<":
                    for pattern, library in WRAPPED_LIBRARIES:
                        if pattern.search(name) and not within(source_area, "platform"):
                            breaks.append(f"{where}: {source_area} uses {library} directly; "
                                          f"only platform wraps it")
                    continue
                target = resolve(src, rel, name)
                if target is None:
                    breaks.append(f"{where}: no such file under src/")
                    continue
                target_area = area_of(target)
                if target_area is None:
                    continue  # reported once for the file itself
                if not may_include(source_area, target_area, target):
                    breaks.append(f"{where}: {source_area} may not use {target_area}")
                target_unit = unit_of(target)
                if target_unit != unit:
                    unit_edges[unit].add(target_unit)
                    edge_site.setdefault((unit, target_unit), f"src/{rel}:{number}")
    for group in find_cycles(unit_edges):
        members = set(group)
        sites = [f"{edge_site[(a, b)]} -> {b}" for a in group for b in sorted(unit_edges[a])
                 if b in members]
        breaks.append("include cycle between " + ", ".join(group) + " (" + "; ".join(sites) + ")")
    for line in breaks:
        print(line)
    if breaks:
        print(f"check-includes: {len(breaks)} layering break(s) under {src}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
