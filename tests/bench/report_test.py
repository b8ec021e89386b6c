"""The benchmark table's judging: report.py marks goals met or not only on repeated runs, and
check_results.py holds a quick table and a full one to that. Run on results made up here, laid out
as scripts/bench leaves them."""

import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import check_results  # noqa: E402
import report  # noqa: E402


def google_benchmark(name, ms, runs):
    if runs == 1:
        return {"run_name": name + "/iterations:1/repeats:1/real_time", "run_type": "iteration",
                "repetitions": 1, "time_unit": "ms", "real_time": ms}
    return {"run_name": name + "/repeats:9/real_time_median", "run_type": "aggregate",
            "aggregate_name": "median", "repetitions": runs, "time_unit": "ms", "real_time": ms}


# The file of each source whose answers are laid out "case/side", as scripts/bench writes them.
CASE_SIDE_FILES = {"rar29": "rar29.json", "rarall": "rar_read_all.json", "rar5": "rar5.json",
                   "rarlist": "rar_list.json", "rar5all": "rar_libarchive.json"}


# Results of every row of report.ROWS, ours taking ours_ms and each peer 10 ms, each side timed runs
# times; written into folder as scripts/bench writes them.
def write_results(folder, runs, ours_ms):
    gb, pillow, rar = [], {}, {}
    by_case = {source: {} for source in CASE_SIDE_FILES}
    for _, ours, _, theirs, _ in report.ROWS:
        for (source, name), ms in ((ours, ours_ms), (theirs, 10.0)):
            if source == "gb":
                gb.append(google_benchmark(name, ms, runs))
            elif source == "pillow":
                pillow[name] = {"median_ms": ms, "min_ms": ms, "runs": runs}
            elif source == "rar":
                rar = {"status": "measured", "heap_beyond_result": 0,
                       "ours": {"median_ms": ours_ms, "runs": runs},
                       "peer": {"median_ms": 10.0, "runs": runs}}
            else:
                case, side = name.rsplit("/", 1)
                answer = by_case[source].setdefault(
                    case, {"status": "measured", "heap_beyond_result": 0})
                answer[side] = {"median_ms": ms, "runs": runs}
    files = {"images.json": {"benchmarks": gb}, "pillow.json": pillow, "rar.json": rar}
    for source, name in CASE_SIDE_FILES.items():
        files[name] = by_case[source]
    for name, content in files.items():
        with open(os.path.join(folder, name), "w") as out:
            json.dump(content, out)


def table(runs, ours_ms):
    with tempfile.TemporaryDirectory() as folder:
        write_results(folder, runs, ours_ms)
        return report.table_rows(report.results(folder))


def goal_rows(rows):
    return [row for row, spec in zip(rows, report.ROWS) if spec[4] is not None]


class Verdicts(unittest.TestCase):
    def test_a_goal_is_judged_on_repeated_runs_only(self):
        cases = [
            (0.5, 1.0, [9, 9], "yes"),
            (1.0, 1.0, [9, 9], "yes"),
            (1.2, 1.0, [9, 9], "no"),
            (1.2, 1.0, [1, 9], report.NOT_JUDGED),
            (0.5, 1.0, [9, 1], report.NOT_JUDGED),
            (1.2, 1.0, [None, 9], "no"),
            (1.2, None, [1, 1], "—"),
        ]
        for ratio, goal, runs, expected in cases:
            with self.subTest(ratio=ratio, goal=goal, runs=runs):
                self.assertEqual(report.verdict(ratio, goal, runs), expected)

    def test_a_quick_table_judges_nothing(self):
        rows = table(runs=1, ours_ms=30.0)  # three times each peer's: every goal would fail
        self.assertEqual({row["met"] for row in goal_rows(rows)}, {report.NOT_JUDGED})
        self.assertNotIn("no", [row["met"] for row in rows])

    def test_a_full_table_says_met_or_not(self):
        slow = table(runs=9, ours_ms=30.0)
        fast = table(runs=9, ours_ms=0.01)
        self.assertEqual({row["met"] for row in goal_rows(slow)}, {"no"})
        self.assertEqual({row["met"] for row in goal_rows(fast)}, {"yes"})

    def test_every_image_row_has_its_photograph_line_with_the_same_peer_and_goal(self):
        specs = {(case, peer): (ours, theirs, goal) for case, ours, peer, theirs, goal in report.ROWS}
        image_rows = [key for key in specs if key[0].startswith(("BMP", "TGA", "JPEG", "PNG"))]
        synthetic = [key for key in image_rows if not key[0].endswith(", photograph")]
        self.assertEqual(len(synthetic), 9)
        for case, peer in synthetic:
            ours, theirs, goal = specs[(case, peer)]
            photo = specs.get((case + ", photograph", peer))
            self.assertIsNotNone(photo, case + " against " + peer)
            self.assertEqual(photo[2], goal)
            self.assertNotEqual(photo[0], ours)
            self.assertNotEqual(photo[1], theirs)


class Checks(unittest.TestCase):
    def problems(self, rows, quick):
        # A bin folder with embers-make-rar absent: every RAR row here has figures anyway.
        with tempfile.TemporaryDirectory() as bin_dir:
            return check_results.problems(rows, bin_dir, quick)

    def test_the_quick_check_wants_every_goal_unjudged(self):
        self.assertEqual(self.problems(table(1, 30.0), quick=True), [])
        self.assertNotEqual(self.problems(table(9, 30.0), quick=True), [])

    def test_the_full_check_wants_every_goal_judged(self):
        self.assertEqual(self.problems(table(9, 30.0), quick=False), [])
        self.assertNotEqual(self.problems(table(1, 30.0), quick=False), [])


if __name__ == "__main__":
    unittest.main()
