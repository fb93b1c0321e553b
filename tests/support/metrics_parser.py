#!/usr/bin/python3
"""Reads a metrics page (text format 0.0.4) with the parser of python3-prometheus-client and prints
its families as JSON: {"name": {"type", "help", "samples": [{"name", "labels", "value"}]}}.

Exits 1 with the reason on standard error when the parser refuses the page, or when it takes a page
a scraper would still get wrong: a sample outside a family with HELP and TYPE, a family shown twice,
or a histogram whose buckets are not cumulative or do not end in le="+Inf" equal to _count.
"""
import json
import math
import sys

from prometheus_client.parser import text_string_to_metric_families


def fail(text):
    print(text, file=sys.stderr)
    sys.exit(1)


def check_histogram(family):
    series = {}  # the labels other than le -> [(le, count)], _count
    for s in family.samples:
        labels = {k: v for k, v in s.labels.items() if k != "le"}
        entry = series.setdefault(tuple(sorted(labels.items())), {"buckets": [], "count": None})
        if s.name == family.name + "_bucket":
            if "le" not in s.labels:
                fail(f"{family.name}: a bucket without le: {s.labels}")
            entry["buckets"].append((float(s.labels["le"]), s.value))
        elif s.name == family.name + "_count":
            entry["count"] = s.value
    for labels, entry in series.items():
        buckets = entry["buckets"]
        if not buckets or not math.isinf(buckets[-1][0]):
            fail(f"{family.name}{dict(labels)}: no le=\"+Inf\" bucket last")
        for (le_a, n_a), (le_b, n_b) in zip(buckets, buckets[1:]):
            if le_b <= le_a or n_b < n_a:
                fail(f"{family.name}{dict(labels)}: buckets not cumulative at le={le_b}")
        if entry["count"] != buckets[-1][1]:
            fail(f"{family.name}{dict(labels)}: _count {entry['count']} is not the +Inf bucket {buckets[-1][1]}")


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    families = {}
    try:
        parsed = list(text_string_to_metric_families(text))
    except Exception as e:  # the parser's refusals are of several types
        fail(f"the parser refuses the page: {type(e).__name__}: {e}")
    for family in parsed:
        if family.type == "unknown" or not family.documentation:
            fail(f"{family.name}: no HELP and TYPE before its samples")
        if family.name in families:
            fail(f"{family.name}: shown twice")
        if family.type == "histogram":
            check_histogram(family)
        families[family.name] = {
            "type": family.type,
            "help": family.documentation,
            "samples": [{"name": s.name, "labels": s.labels, "value": s.value} for s in family.samples],
        }
    print(json.dumps(families, allow_nan=False))


main()
