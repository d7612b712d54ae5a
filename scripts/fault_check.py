#!/usr/bin/env python3
"""Checks one cell of the fault matrix (scripts/faults.sh).

    fault_check.py LABEL SERVER REFERENCE_ROWS CELL_ROOT

The tool runs with the code page CP1252, in which its account and not-taken
file are written; every file is read as bytes (Latin-1), so that values
compare byte for byte whatever the installation's texts hold. CELL_ROOT holds run1.rows and run2.rows (the target after each run, one
"<table> | <values...>" line per row, as sqlrun prints them), and run1/run2
.names (the not-taken files) and .account (the accounts). Prints the cell's
line of the matrix, then the reasons of any failure; exit status 1 when a
check failed.
"""
import sys
from collections import Counter

# Key columns (0-based, after the table name) and tenant columns of each
# target table; the read-back names a keyboard key by table and position.
KEYS = {
    "Zcs1140Trm": ([0], None),
    "Zcs401Zls": ([0, 1], None),
    "Zcs119Mst": ([0], (6, 7)),
    "Zcs119Msd": ([0, 1], (9, 10)),
    "Zcs110Ttb": ([0], (10, 11)),
    "Zcs112Tta": ([0, 2, 5], (26, 27)),
}
READ_BACK_KEYS = {"Zcs112Tta": [0, 5]}
ERF = {"Zcs119Mst": 5, "Zcs119Msd": 5}  # the target's own type balance tables carry "ZC"
UVW = 8  # MsdUvw among the columns of Zcs119Msd
CLEAN = "ERGEBNIS: Alles übernommen und geprüft."
UNREACHABLE = "nicht durchgeführt (Ziel nach Verbindungsverlust nicht erreichbar)"
UNFINISHED = "ERGEBNIS: Lauf nicht beendet\n"


def rows(path):
    out = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            parts = line.rstrip("\n").split(" | ")
            out.append((parts[0], tuple(parts[1:])))
    return out


def tenant(table, values):
    columns = KEYS[table][1]
    return "-" if columns is None else values[columns[0]] + "/" + values[columns[1]]


def key(table, values, columns=None):
    return tuple(values[i] for i in (columns or KEYS[table][0]))


def written_by_tool(table, values):
    return table not in ERF or values[ERF[table]] != "ZC"


def names(path):
    """(table, tenant, key fields, reason) of each line but the header."""
    out = []
    with open(path, encoding="latin-1") as f:
        lines = f.read().splitlines()[1:]
    for line in lines:
        fields = line.split("\t")
        if len(fields) >= 4:
            out.append((fields[0], fields[1], tuple(fields[2:-1]), fields[-1]))
    return out


def names_row(entry, table, values):
    n_table, n_tenant, n_key, _ = entry
    if n_table != table or (n_tenant not in ("-", tenant(table, values))):
        return False

    # Every line has the same key fields; a shorter key leaves the last ones empty.
    def padded(k):
        return tuple(k) + ("",) * (len(n_key) - len(k))
    return n_key == padded(key(table, values)) or (
        table in READ_BACK_KEYS and n_key == padded(key(table, values, READ_BACK_KEYS[table])))


def import_counts(account_path):
    """{(table, tenant): (inserted, updated, already, not_taken)} from the IMPORT section."""
    counts = {}
    inside = False
    with open(account_path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if line == "IMPORT":
                inside = True
                next(f)
                continue
            if inside and not line:
                break
            words = line.split()
            if inside and len(words) == 8 and words[2].isdigit():
                counts[(words[0], words[1])] = tuple(int(w) for w in words[4:8])
    return counts


def main():
    label, server, reference_path, root = sys.argv[1:5]
    reference = rows(reference_path)
    run1 = set(rows(root + "/run1.rows"))
    run2 = rows(root + "/run2.rows")
    named1 = names(root + "/run1.names")
    named2 = names(root + "/run2.names")
    account1 = open(root + "/run1.account", encoding="latin-1").read()
    account2 = open(root + "/run2.account", encoding="latin-1").read()
    problems = []

    tool_rows = [(t, v) for t, v in reference if written_by_tool(t, v)]
    missing = [(t, v) for t, v in tool_rows if (t, v) not in run1]
    unnamed = [(t, v) for t, v in missing if not any(names_row(e, t, v) for e in named1)]
    false_alarms = 0
    for entry in named1:
        matching = [(t, v) for t, v in tool_rows if names_row(entry, t, v)]
        if not matching or all((t, v) in run1 for t, v in matching):
            false_alarms += 1
            problems.append("run 1 names a row that arrived: %s" % "\t".join(entry[:2] + entry[2] + (entry[3],)))
    unreachable = UNREACHABLE in account1
    # A run killed itself leaves its account's head, which says so, and the
    # names it wrote until then.
    killed = account1.endswith(UNFINISHED) and "\nEXPORT\n" not in account1
    if "(tool killed)" in label and not killed:
        problems.append("the killed run did not leave the account's head: %s" % account1[-200:])
    # A run ended for a call that waited too long names the rows before it;
    # its account says where it ended.
    timed_out = "ERGEBNIS: Lauf nicht beendet (Zeitüberschreitung nach" in account1
    if unnamed and not unreachable and not killed and not timed_out:
        problems.append("%d rows missing after run 1 are not named, e.g. %s" % (len(unnamed), unnamed[:3]))
    if missing and CLEAN in account1:
        problems.append("run 1 lost rows and its account is clean")
    false_alarms += len(named2)
    for entry in named2[:5]:
        problems.append("run 2 names: %s" % "\t".join(entry[:2] + entry[2] + (entry[3],)))

    # The second run against the fault-free one. A position that the first
    # run left in some tenants only gets a fresh Uvw number one higher in the
    # others, and so does every later fresh number of its balance table.
    partial = set()
    present_tenants = {}
    for t, v in run1:
        if t == "Zcs119Msd" and written_by_tool(t, v):
            present_tenants.setdefault(key(t, v), set()).add(tenant(t, v))
    all_tenants = {tenant(t, v) for t, v in tool_rows if t == "Zcs119Msd"}
    for k, tenants in present_tenants.items():
        if tenants != all_tenants:
            partial.add(k[0])
    expected = Counter(reference)
    got = Counter(run2)
    only_ref = list((expected - got).elements())
    only_run2 = list((got - expected).elements())

    def without_uvw(t, v):
        return (t, v[:UVW] + v[UVW + 1:])

    uvw_only = (
        Counter(without_uvw(t, v) for t, v in only_ref) == Counter(without_uvw(t, v) for t, v in only_run2)
        and all(t == "Zcs119Msd" and v[0] in partial for t, v in only_ref))
    if not only_ref and not only_run2:
        equal = "yes"
    elif uvw_only:
        equal = "yes, but %d fresh Uvw numbers (a position left in some tenants only)" % len(only_ref)
    else:
        equal = "no"
        problems.append("run 2 differs from the fault-free run: missing %s, extra %s" % (only_ref[:3], only_run2[:3]))

    if CLEAN not in account2:
        verdict = [l for l in account2.splitlines() if l.startswith(("ERGEBNIS", "Mangel"))]
        problems.append("the second account is not clean: %s" % verdict[:4])
    counts = import_counts(root + "/run2.account")
    present = Counter((t, tenant(t, v)) for t, v in run1 if t in ("Zcs119Mst", "Zcs119Msd", "Zcs110Ttb",
                                                                    "Zcs112Tta") and written_by_tool(t, v))
    for (table, who), n in sorted(present.items()):
        already = counts.get((table, who), (0, 0, 0, 0))[2]
        if already != n:
            problems.append("%s %s: %d rows were there after run 1, the second account counts %d already there"
                            % (table, who, n, already))

    named = len(missing) - len(unnamed)
    note = ""
    if unreachable:
        note = " (check not made: target unreachable)"
    elif killed:
        note = " (account: \"Lauf nicht beendet\")"
    elif timed_out:
        note = " (account: timeout)"
    print("| %s | %s | %d | %d%s | %d | %s |" % (label, server, len(missing), named, note, false_alarms, equal))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
