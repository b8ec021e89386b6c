"""Checks the table scripts/bench wrote: every row of report.ROWS there, in order, each with a
numeric ratio. The RAR row may say "not built" only while embers-make-rar is not built, and the
rows over the RAR corpus "no corpus" only while the corpus is absent.

usage: check_results.py RESULTS_CSV BIN_DIR"""

import csv
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402


def problems(rows, bin_dir):
    rar_possible = os.access(os.path.join(bin_dir, "embers-make-rar"), os.X_OK)
    corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data",
                          "corpus", "rar", "v29", "EXPECTED")
    corpus_present = os.path.exists(corpus)
    found = []
    expected = [(case, peer) for case, _, peer, _, _ in report.ROWS]
    listed = [(row["case"], row["peer"]) for row in rows]
    if listed != expected:
        found.append(f"rows {listed} are not the expected {expected}")
    for row in rows:
        try:
            float(row["ours/peer"])
        except ValueError:
            waiting = row["case"].startswith("RAR") and row["ours/peer"] == "not built" \
                and not rar_possible
            absent = row["case"].endswith("(corpus)") and row["ours/peer"] == "no corpus" \
                and not corpus_present
            if not (waiting or absent):
                found.append(f"{row['case']} against {row['peer']}: ratio is {row['ours/peer']!r}")
    return found


def main(csv_path, bin_dir):
    with open(csv_path, newline="") as source:
        rows = list(csv.DictReader(source))
    found = problems(rows, bin_dir)
    for problem in found:
        print("bench check:", problem)
    if not found:
        waiting = [row["case"] for row in rows if row["ours/peer"] in ("not built", "no corpus")]
        note = f" except {', '.join(waiting)}: not built yet or no corpus" if waiting else ""
        print(f"bench check: all {len(rows)} rows present, every ratio a number{note}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
