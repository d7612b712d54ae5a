#!/usr/bin/env python3
"""Splits the instructions of a callgrind profile of the tool (recorded with
--dump-instr=no) into: the tool's own code, the C and C++ runtime that the
tool's code calls, the ODBC driver manager with the driver and the database
library below it, and start-up/exit.

    callgrind_split.py PROFILE TOOL_BINARY [--json] [--top N] [--rows N]

Self cost is summed per ELF object (what callgrind_annotate --inclusive=no
lists per function). libc and libstdc++ serve both the tool and the drivers,
so their self cost is divided by caller: a call from a function of the tool
binary into a runtime object counts, with everything below it, for the tool;
runtime work below the driver manager counts for the driver side. The call
of _start into __libc_start_main (the whole program) is left out of that
rule (callgrind names it "(below main)").

It also counts the tool's calls of each ODBC function; with --rows (the
target rows the run wrote) it reports the statements executed
(SQLExecDirect + SQLExecute) and prepared (SQLPrepare) per target row.
"""
import json
import os
import re
import sys
from collections import defaultdict

RUNTIME_PATTERNS = ("libc.so", "libc-", "libstdc++", "libm.so", "libgcc_s", "ld-linux", "libpthread")
DRIVER_PATTERNS = ("libodbc", "libodbcinst", "sqlite", "psqlodbc", "libpq", "libltdl", "libssl", "libcrypto",
                   "libgssapi", "libkrb5", "libldap", "libz.", "libzstd", "liblz4")


def classify(obj, tool):
    if obj == tool or os.path.basename(obj) == os.path.basename(tool):
        return "tool"
    base = os.path.basename(obj)
    if any(p in base for p in DRIVER_PATTERNS):
        return "driver"
    if any(p in base for p in RUNTIME_PATTERNS):
        return "runtime"
    return "other"


def parse(path):
    """Returns (self_cost[(ob, fn)], calls[(caller_ob, caller_fn, callee_ob, callee_fn)], total, counts).

    calls holds the inclusive cost of the calls, counts how often they were made."""
    names = {"ob": {}, "fl": {}, "fn": {}}
    self_cost = defaultdict(int)
    calls = defaultdict(int)
    counts = defaultdict(int)
    call_count = 0
    ob = fn = None
    cob = cfn = None
    pending_call = False
    total = None
    name_re = re.compile(r"^\((\d+)\)(?: (.*))?$")

    def resolve(kind, value):
        m = name_re.match(value)
        if not m:
            return value
        ident, name = m.group(1), m.group(2)
        table = names[kind]
        if name is not None:
            table[ident] = name
        return table.get(ident, value)

    with open(path, "r", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            c = line[0]
            if c.isdigit() or c in "+-*":
                parts = line.split()
                cost = int(parts[1]) if len(parts) > 1 else 0
                if pending_call:
                    calls[(ob, fn, cob if cob is not None else ob, cfn)] += cost
                    counts[(ob, fn, cob if cob is not None else ob, cfn)] += call_count
                    pending_call = False
                    cob = cfn = None
                else:
                    self_cost[(ob, fn)] += cost
                continue
            key, _, value = line.partition("=")
            if key == "ob":
                ob = resolve("ob", value)
            elif key == "fn":
                fn = resolve("fn", value)
            elif key == "cob":
                cob = resolve("ob", value)
            elif key == "cfn":
                cfn = resolve("fn", value)
            elif key in ("fl", "fi", "fe", "cfi", "cfl"):
                resolve("fl", value)
            elif key == "calls":
                pending_call = True
                call_count = int(value.split()[0])
            elif line.startswith("totals:") or line.startswith("summary:"):
                total = int(line.split(":", 1)[1].split()[0])
    return self_cost, calls, total, counts


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    path, tool = sys.argv[1], os.path.realpath(sys.argv[2])
    as_json = "--json" in sys.argv
    top = 0
    if "--top" in sys.argv:
        top = int(sys.argv[sys.argv.index("--top") + 1])
    rows = 0
    if "--rows" in sys.argv:
        rows = int(sys.argv[sys.argv.index("--rows") + 1])
    self_cost, calls, total, counts = parse(path)
    summed = sum(self_cost.values())
    total = total or summed

    per_object = defaultdict(int)
    for (ob, _), cost in self_cost.items():
        per_object[ob] += cost

    tool_self = sum(cost for (ob, _), cost in self_cost.items() if classify(ob, tool) == "tool")
    tool_runtime = 0
    tool_driver = 0
    runtime_by_function = defaultdict(int)
    odbc_by_function = defaultdict(int)
    odbc_count_by_function = defaultdict(int)
    for (caller_ob, caller_fn, callee_ob, callee_fn), cost in calls.items():
        if classify(caller_ob, tool) != "tool" or caller_fn in ("_start", "(below main)"):
            continue
        if (callee_fn or "").startswith("__libc_start_main"):
            continue
        kind = classify(callee_ob, tool)
        if kind == "runtime":
            tool_runtime += cost
            runtime_by_function[callee_fn] += cost
        elif kind == "driver":
            tool_driver += cost
            odbc_by_function[callee_fn] += cost
            odbc_count_by_function[callee_fn] += counts[(caller_ob, caller_fn, callee_ob, callee_fn)]
    rest = total - tool_self - tool_runtime - tool_driver

    tool_functions = sorted(((cost, fn) for (ob, fn), cost in self_cost.items() if classify(ob, tool) == "tool"),
                            reverse=True)
    result = {
        "total": total,
        "tool_self": tool_self,
        "tool_runtime": tool_runtime,
        "driver_below_tool_calls": tool_driver,
        "startup_and_other": rest,
        "per_object_self": dict(sorted(per_object.items(), key=lambda kv: -kv[1])),
        "tool_functions": [[fn, cost] for cost, fn in tool_functions[: top or 15]],
        "runtime_called_by_tool": sorted(([fn, cost] for fn, cost in runtime_by_function.items()),
                                         key=lambda kv: -kv[1])[: top or 15],
        "odbc_calls_by_function": sorted(([fn, cost, odbc_count_by_function[fn]] for fn, cost in
                                          odbc_by_function.items()), key=lambda kv: -kv[1]),
    }
    executed = odbc_count_by_function["SQLExecDirect"] + odbc_count_by_function["SQLExecute"]
    prepared = odbc_count_by_function["SQLPrepare"]
    if rows:
        result["target_rows"] = rows
        result["statements_executed"] = executed
        result["statements_prepared"] = prepared
    if as_json:
        json.dump(result, sys.stdout, indent=1)
        print()
        return 0

    def pct(n):
        return 100.0 * n / total if total else 0.0

    print(f"instructions (Ir): {total:,}")
    print("self cost per ELF object:")
    for ob, cost in result["per_object_self"].items():
        print(f"  {pct(cost):6.2f} %  {cost:>15,}  {ob}")
    print("split by caller:")
    print(f"  {pct(tool_self):6.2f} %  tool's own code (self cost in {os.path.basename(tool)})")
    print(f"  {pct(tool_runtime):6.2f} %  libc/libstdc++ called from the tool's code (inclusive)")
    print(f"  {pct(tool_self + tool_runtime):6.2f} %  tool's share (both)")
    print(f"  {pct(tool_driver):6.2f} %  driver manager, driver, database (inclusive of the tool's ODBC calls)")
    print(f"  {pct(rest):6.2f} %  start-up, exit and the rest")
    print("ODBC functions called by the tool (inclusive, calls):")
    for fn, cost, count in result["odbc_calls_by_function"]:
        print(f"  {pct(cost):6.2f} %  {count:>9,}  {fn}")
    if rows:
        print(f"statements per target row: {executed / rows:.3f} executed (SQLExecDirect + SQLExecute: "
              f"{executed:,} for {rows:,} target rows), {prepared / rows:.3f} prepared (SQLPrepare: {prepared:,})")
    print("tool functions (self):")
    for fn, cost in result["tool_functions"]:
        print(f"  {pct(cost):6.2f} %  {fn}")
    print("runtime functions called from the tool (inclusive):")
    for fn, cost in result["runtime_called_by_tool"]:
        print(f"  {pct(cost):6.2f} %  {fn}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
