#!/usr/bin/env python3
"""Helpers of scripts/bench.sh.

    report.py baseline sqlite|postgresql SRC_SCHEMA   the set-based baseline SQL (bench/baseline.sql.in)
    report.py summary RESULTS.tsv                     markdown tables of the measured runs
    report.py plot RESULTS.tsv OUT.png                the median wall over the sizes, drawn by gnuplot

RESULTS.tsv has one line per run: db, size, scale, kind (tool|old|baseline|streaming|batch<N>), run, wall_s, user_s, sys_s,
maxrss_kb, rows, wal_syncs (PostgreSQL: WAL flushes of the server during the run; empty otherwise).
"""
import os
import re
import statistics
import sys
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))

LEGACY_TYPES = [(1, "2863-001"), (2, "2863-300"), (3, "2863-301"), (4, "3418-010"), (5, "3418-300"),
                (6, "3527-010"), (7, "3527-020"), (8, "3527-030"), (10, "3590-001"), (11, "3590-002"),
                (20, "3645-006"), (21, "3645-008"), (22, "3645-009"), (30, "3672-001"), (31, "3672-002"),
                (32, "3672-011"), (33, "3672-012"), (34, "3672-021"), (35, "3672-022"), (36, "3672-071"),
                (37, "3672-072"), (621, "3672-621"), (631, "3672-631")]

# code, TttTas, TttArt, TtbOtx, code written
KEY_RULES = [("3672-022", "1", "1", "14", None), ("3672-021", "1", "2", "13", None),
             ("3689-010", "1", "3", "15", "3689-050"), ("3689-050", "1", "3", "15", None),
             ("3418-010", "2", "4", "3", None), ("3418-300", "1", "5", "4", None),
             ("3590-001", "2", "6", "5", None), ("3672-011", "2", "7", "11", None),
             ("3672-012", "1", "8", "12", None), ("2863-001", "2", "9", "1", None),
             ("3672-002", "1", "10", "10", None), ("3645-006", "1", "15", "6", None),
             ("3645-008", "2", "13", "7", None), ("3645-009", "1", "11", "8", None),
             ("2863-300", "1", "12", "2", None), ("3672-001", "2", "14", "9", None),
             ("2863-301", "1", "12", "2", "2863-300")]


def key_rules_query():
    def case(index, default):
        whens = " ".join(f"WHEN '{rule[0]}' THEN '{rule[index]}'" for rule in KEY_RULES if rule[index] is not None)
        return f"CASE COALESCE({{T:k.TttTtp:11}}, '') {whens} ELSE {default} END"
    return ("SELECT {T:k.TttNam:11} AS Nam, {T:k.TttTxt:31} AS Txt, {T:k.TttKtx:11} AS Ktx, {T:k.TttSta:6} AS Sta, "
            "{T:k.TttArt:3} AS Art, COALESCE({T:k.TttTtp:11}, '') AS Code, "
            f"{case(1, chr(39) + '1' + chr(39))} AS RuleTas, {case(2, 'NULL')} AS RuleArt, "
            f"{case(3, 'NULL')} AS RuleOtx, {case(4, 'NULL')} AS Written "
            "FROM {SRC}.O2100TastTab k "
            "WHERE EXISTS (SELECT 1 FROM {SRC}.Zcs114Tsm s WHERE s.TsmTas = {T:k.TttNam:11})")


def expand(sql, dialect, src):
    tab = "char(9)" if dialect == "sqlite" else "chr(9)"

    def macro(m):
        name, args = m.group(1), m.group(2)
        if name == "T":
            expr, width = args.rsplit(":", 1)
            return f"NULLIF(RTRIM(SUBSTR({expr}, 1, {int(width) - 1}), ' ' || {tab}), '')"
        if name == "INT":
            if dialect == "sqlite":
                return f"CAST(COALESCE({args}, '') AS INTEGER)"
            return (f"COALESCE(CAST(SUBSTRING(COALESCE({args}, '') FROM '^[[:space:]]*([+-]?[0-9]+)') AS INTEGER), 0)")
        if name == "HAS":
            text, part = args.rsplit(":", 1)
            function = "INSTR" if dialect == "sqlite" else "STRPOS"
            return f"{function}(COALESCE({text}, ''), {part}) > 0"
        if name == "LEGACY":
            whens = " ".join(f"WHEN {n} THEN '{code}'" for n, code in LEGACY_TYPES)
            return f"CASE {{INT:{args}}} {whens} ELSE '???' END"
        raise ValueError(name)

    sql = sql.replace("{KEYRULES}", key_rules_query()).replace("{SRC}", src)
    pattern = re.compile(r"\{(T|INT|HAS|LEGACY):([^{}]*)\}")
    while True:
        sql, n = pattern.subn(macro, sql)
        if n == 0:
            return sql


def baseline(dialect, src):
    with open(os.path.join(HERE, "baseline.sql.in")) as f:
        text = f.read()
    lines = [line for line in text.splitlines() if not line.startswith("--")]
    print(expand("\n".join(lines), dialect, src))


def median(values):
    return statistics.median(values) if values else float("nan")


def read_runs(path):
    """(db, size, kind) -> [(wall, cpu, rss, rows)], sizes and databases in file order, scale per size."""
    runs = defaultdict(list)
    syncs = defaultdict(list)
    scales = {}
    sizes = []
    dbs = []
    for line in open(path):
        parts = line.rstrip("\n").split("\t")
        if len(parts) < 10 or parts[0] == "db":
            continue
        db, size, scale, kind, _run, wall, user, system, rss, rows = parts[:10]
        runs[(db, size, kind)].append((float(wall), float(user) + float(system), int(rss), int(rows)))
        if len(parts) > 10 and parts[10]:
            syncs[(db, size, kind)].append(int(parts[10]))
        scales[size] = scale
        if size not in sizes:
            sizes.append(size)
        if db not in dbs:
            dbs.append(db)
    return runs, syncs, scales, sizes, dbs


def batch_curve(runs, dbs, sizes):
    """One run per number of target rows per commit (--batches), per database and size."""
    curve = sorted({int(kind[5:]) for (_db, _size, kind) in runs if re.fullmatch(r"batch\d+", kind)})
    if not curve:
        return
    print()
    print("Target rows per commit (`WENDRO_BATCH`), one run of the new build each (wall; in brackets the speed-up "
          "over 1):")
    print()
    print("| database | size | " + " | ".join(f"N = {n}" for n in curve) + " |")
    print("|---|---|" + "---:|" * len(curve))
    for db in dbs:
        for size in sizes:
            walls = [runs.get((db, size, f"batch{n}")) for n in curve]
            if not any(walls):
                continue
            one = walls[0][0][0] if walls[0] else None
            cells = []
            for w in walls:
                if not w:
                    cells.append("-")
                elif one:
                    cells.append(f"{w[0][0]:.2f} s ({one / w[0][0]:.2f})")
                else:
                    cells.append(f"{w[0][0]:.2f} s")
            print(f"| {db} | {size} | " + " | ".join(cells) + " |")


def plot(path, out):
    """Median wall of each kind of run over the main sizes, one panel per database, log-log."""
    import subprocess
    runs, _syncs, scales, sizes, dbs = read_runs(path)
    main_sizes = [s for s in sizes if re.fullmatch(r"\d*S", s)]
    if len(main_sizes) < 2:
        return 1
    labels = {"old": "landed build", "tool": "new build", "baseline": "set-based SQL"}
    data = out + ".dat"
    blocks = []
    with open(data, "w") as f:
        for db in dbs:
            for kind in ("old", "tool", "baseline"):
                points = [(runs[(db, s, kind)][0][3], median([r[0] for r in runs[(db, s, kind)]]))
                          for s in main_sizes if runs.get((db, s, kind))]
                if len(points) < 2:
                    continue
                f.write(f"# {db} {kind}\n")
                for rows, wall in points:
                    f.write(f"{rows} {wall:.3f}\n")
                f.write("\n\n")
                blocks.append((db, kind))
    if not blocks:
        return 1
    panels = [db for db in dbs if any(b[0] == db for b in blocks)]
    script = [f"set terminal pngcairo size {420 * len(panels)},400 font ',9'", f"set output '{out}'",
              f"set multiplot layout 1,{len(panels)}", "set logscale xy", "set xlabel 'target rows'",
              "set ylabel 'wall time (s)'", "set key top left", "set grid"]
    for db in panels:
        plots = [f"'{data}' index {i} with linespoints title '{labels[kind]}'"
                 for i, (d, kind) in enumerate(blocks) if d == db]
        script += [f"set title '{db}'", "plot " + ", ".join(plots)]
    script.append("unset multiplot")
    return subprocess.run(["gnuplot"], input="\n".join(script) + "\n", text=True).returncode


def summary(path):
    runs, syncs, scales, sizes, dbs = read_runs(path)
    main_sizes = [s for s in sizes if re.fullmatch(r"\d*S", s)]
    grid_sizes = [s for s in sizes if re.fullmatch(r"T\d+", s)]

    def med(db, size, i, kind="tool"):
        return median([r[i] for r in runs[(db, size, kind)]])

    print("| database | size | target rows | median wall | rows/s | tool CPU (user+sys) | peak memory (VmHWM) "
          "| baseline (set-based SQL) | tool / baseline |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
    for db in dbs:
        for size in main_sizes:
            if not runs.get((db, size, "tool")):
                continue
            wall = med(db, size, 0)
            rows = runs[(db, size, "tool")][0][3]
            base = runs.get((db, size, "baseline"))
            base_wall = median([r[0] for r in base]) if base else None
            ratio = f"{wall / base_wall:.1f}" if base_wall else "-"
            base_text = f"{base_wall:.2f} s" if base_wall else "-"
            print(f"| {db} | {size} (scale {scales[size]}) | {rows:,} | {wall:.2f} s | {rows / wall:,.0f} "
                  f"| {med(db, size, 1):.2f} s | {med(db, size, 2) / 1024:.1f} MiB | {base_text} | {ratio} |")
    compared = [(db, size) for db in dbs for size in sizes if runs.get((db, size, "old")) and runs.get((db, size, "tool"))]
    if compared:
        print()
        print("The earlier build (old, `--wendro`) and the new one on the same installations, runs interleaved "
              "(medians):")
        print()
        print("| database | size | target rows | runs | wall old | wall new | speed-up | speed-up of the pairs "
              "| rows/s old | rows/s new | CPU old | CPU new | peak old | peak new | peak new - old |")
        print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
        for db, size in compared:
            rows = runs[(db, size, "tool")][0][3]
            old_wall, new_wall = med(db, size, 0, "old"), med(db, size, 0)
            old_peak, new_peak = med(db, size, 2, "old"), med(db, size, 2)
            # Run k of the old build ran next to run k of the new one.
            pairs = [o[0] / n[0] for o, n in zip(runs[(db, size, "old")], runs[(db, size, "tool")])]
            print(f"| {db} | {size} | {rows:,} | {len(pairs)} | {old_wall:.2f} s | {new_wall:.2f} s "
                  f"| {old_wall / new_wall:.2f} | {median(pairs):.2f} ({', '.join(f'{p:.2f}' for p in pairs)}) "
                  f"| {rows / old_wall:,.0f} | {rows / new_wall:,.0f} | {med(db, size, 1, 'old'):.2f} s "
                  f"| {med(db, size, 1):.2f} s | {old_peak / 1024:.1f} MiB | {new_peak / 1024:.1f} MiB "
                  f"| {(new_peak - old_peak) / 1024:+.2f} MiB |")
        # A server without fsync counts no flushes.
        flushed = [(db, size) for db, size in compared
                   if median(syncs.get((db, size, "old"), [0])) > 0 and median(syncs.get((db, size, "tool"), [0])) > 0]
        if flushed:
            print()
            print("WAL flushes of the PostgreSQL server during a run (`pg_stat_wal.wal_sync`, median) and the wall "
                  "time per flush:")
            print()
            print("| database | size | flushes old | flushes new | per target row old / new | wall per flush old / new |")
            print("|---|---|---:|---:|---:|---:|")
            for db, size in flushed:
                rows = runs[(db, size, "tool")][0][3]
                old_syncs, new_syncs = median(syncs[(db, size, "old")]), median(syncs[(db, size, "tool")])
                print(f"| {db} | {size} | {old_syncs:,.0f} | {new_syncs:,.0f} | {old_syncs / rows:.2f} / "
                      f"{new_syncs / rows:.2f} | {1000 * med(db, size, 0, 'old') / max(old_syncs, 1):.2f} / "
                      f"{1000 * med(db, size, 0) / max(new_syncs, 1):.2f} ms |")

    growing = [db for db in dbs if len([s for s in main_sizes if runs.get((db, s, "tool"))]) >= 2]
    if growing:
        print()
        print("| database | wall 2S / S | wall 4S / S (at most 4.4) | rows 4S / S | CPU 4S / S | peak memory 4S / S |")
        print("|---|---:|---:|---:|---:|---:|")
    for db in growing:
        present = [s for s in main_sizes if runs.get((db, s, "tool"))]
        first, last = present[0], present[-1]
        middle = present[1] if len(present) > 2 else None
        two = f"{med(db, middle, 0) / med(db, first, 0):.2f}" if middle else "-"
        print(f"| {db} | {two} | {med(db, last, 0) / med(db, first, 0):.2f} | "
              f"{runs[(db, last, 'tool')][0][3] / runs[(db, first, 'tool')][0][3]:.2f} | "
              f"{med(db, last, 1) / med(db, first, 1):.2f} | {med(db, last, 2) / med(db, first, 2):.2f} |")

    if grid_sizes:
        print()
        print("Terminal-only installations (no balance or keyboard tables) around the end of the 600 grid places:")
        print()
        print("| database | terminals | target rows | median wall | ms per target row | tool CPU | peak memory |")
        print("|---|---:|---:|---:|---:|---:|---:|")
        for db in dbs:
            for size in grid_sizes:
                if not runs.get((db, size, "tool")):
                    continue
                wall = med(db, size, 0)
                rows = runs[(db, size, "tool")][0][3]
                print(f"| {db} | {size[1:]} | {rows:,} | {wall:.2f} s | {1000 * wall / rows:.2f} "
                      f"| {med(db, size, 1):.2f} s | {med(db, size, 2) / 1024:.1f} MiB |")

    batch_curve(runs, dbs, sizes)

    streamed = [(db, size) for db in dbs for size in sizes if runs.get((db, size, "streaming"))]
    if streamed:
        print()
        print("Peak memory with drivers that hold whole result sets (default) and with streaming source cursors "
              "(SQLite StepAPI=1, psqlODBC UseDeclareFetch=1 with Fetch=100), one run each:")
        print()
        print("| database | size | default | streaming | wall default | wall streaming |")
        print("|---|---|---:|---:|---:|---:|")
        for db, size in streamed:
            print(f"| {db} | {size} | {med(db, size, 2) / 1024:.1f} MiB | {med(db, size, 2, 'streaming') / 1024:.1f} MiB "
                  f"| {med(db, size, 0):.2f} s | {med(db, size, 0, 'streaming'):.2f} s |")


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "baseline":
        baseline(sys.argv[2], sys.argv[3])
        return 0
    if len(sys.argv) >= 3 and sys.argv[1] == "summary":
        summary(sys.argv[2])
        return 0
    if len(sys.argv) >= 4 and sys.argv[1] == "plot":
        return plot(sys.argv[2], sys.argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
