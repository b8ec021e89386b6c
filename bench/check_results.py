"""Checks the table scripts/bench wrote: every row of report.ROWS there, in order, each with a
numeric ratio. The RAR rows may say "not built" only while embers-make-rar is not built. With
--quick (the table of scripts/bench --quick) every row with a goal must say it was not judged;
otherwise each says whether it met its goal, or for the texture pack's rows that the run had too
few free cores to judge it.

usage: check_results.py RESULTS_CSV BIN_DIR [--quick]"""

import csv
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402


def verdict_problem(row, source, goal, quick):
    met = row["met"]
    if goal is None:
        return None if met == "—" else f"{row['case']}: a row without a goal says met {met!r}"
    try:
        float(row["ours/peer"])
    except ValueError:
        return None  # no figures, nothing to judge; the ratio check speaks for the row
    allowed = (report.NOT_JUDGED,) if quick else ("yes", "no")
    if source == "pack" and not quick and report.says_too_few_cores(met):
        return None
    if met not in allowed:
        return f"{row['case']} against {row['peer']}: met is {met!r}, expected one of {allowed}"
    return None


def problems(rows, bin_dir, quick):
    rar_possible = os.access(os.path.join(bin_dir, "embers-make-rar"), os.X_OK)
    found = []
    expected = [(case, peer) for case, _, peer, _, _ in report.ROWS]
    listed = [(row["case"], row["peer"]) for row in rows]
    if listed != expected:
        found.append(f"rows {listed} are not the expected {expected}")
    for row, (_, (source, _), _, _, goal) in zip(rows, report.ROWS):
        problem = verdict_problem(row, source, goal, quick)
        if problem:
            found.append(problem)
    for row in rows:
        try:
            float(row["ours/peer"])
        except ValueError:
            waiting = row["case"].startswith("RAR") and row["ours/peer"] == "not built" \
                and not rar_possible
            if not waiting:
                found.append(f"{row['case']} against {row['peer']}: ratio is {row['ours/peer']!r}")
    return found


def main(csv_path, bin_dir, quick):
    with open(csv_path, newline="") as source:
        rows = list(csv.DictReader(source))
    found = problems(rows, bin_dir, quick)
    for problem in found:
        print("bench check:", problem)
    if not found:
        waiting = [row["case"] for row in rows if row["ours/peer"] == "not built"]
        note = f" except {', '.join(waiting)}: not built yet" if waiting else ""
        print(f"bench check: all {len(rows)} rows present, every ratio a number{note}")
    return 1 if found else 0


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4) or sys.argv[3:] not in ([], ["--quick"]):
        sys.exit("usage: check_results.py RESULTS_CSV BIN_DIR [--quick]")
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:] == ["--quick"]))
