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


def google_benchmark(name, ms, runs, heap=0):
    if runs == 1:
        return {"run_name": name + "/iterations:1/repeats:1/real_time", "run_type": "iteration",
                "repetitions": 1, "time_unit": "ms", "real_time": ms, "heap_beyond_result": heap}
    return {"run_name": name + "/repeats:9/real_time_median", "run_type": "aggregate",
            "aggregate_name": "median", "repetitions": runs, "time_unit": "ms", "real_time": ms,
            "heap_beyond_result": heap}


# The file of each source whose answers are laid out "case/side", as scripts/bench writes them.
CASE_SIDE_FILES = {"rar29": "rar29.json", "rarall": "rar_read_all.json", "rar5": "rar5.json",
                   "rarlist": "rar_list.json", "rar5all": "rar_libarchive.json",
                   "packbytes": "pack_bytes.json", "names": "colliding_names.json"}


# The texture pack's time for a side at a thread count: base on one thread, speed_up times less on
# four, in between on two.
def pack_ms(name, ours_ms, speed_up):
    case, side = name.rsplit("/", 1)
    threads = int(case.rsplit("_t", 1)[1])
    base = ours_ms if side == "ours" else 10.0
    return base / (1 + (speed_up - 1) * (threads - 1) / 3)


# Results of every row of report.ROWS, ours taking ours_ms and each peer 10 ms, each side timed runs
# times (the pack's on 8 cores of which free_cores were free, both sides speed_up times faster on
# four threads than on one); written into folder as scripts/bench writes them.
def write_results(folder, runs, ours_ms, free_cores, speed_up):
    gb, pillow, rar = [], {}, {}
    by_case = {source: {} for source in CASE_SIDE_FILES}
    pack = {"cores": 8, "free_cores": free_cores, "cases": {}}
    for _, ours, _, theirs, _ in report.ROWS:
        for (source, name), ms in ((ours, ours_ms), (theirs, 10.0)):
            if source == "pack":
                case, side = name.rsplit("/", 1)
                pack["cases"].setdefault(case, {"status": "measured"})[side] = {
                    "median_ms": pack_ms(name, ours_ms, speed_up), "runs": runs}
            elif source == "gb":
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
    files = {"images.json": {"benchmarks": gb}, "pillow.json": pillow, "rar.json": rar,
             "pack.json": pack}
    for source, name in CASE_SIDE_FILES.items():
        files[name] = by_case[source]
    for name, content in files.items():
        with open(os.path.join(folder, name), "w") as out:
            json.dump(content, out)


def results(runs, ours_ms, free_cores=8, speed_up=1.0):
    with tempfile.TemporaryDirectory() as folder:
        write_results(folder, runs, ours_ms, free_cores, speed_up)
        return report.results(folder)


def table(runs, ours_ms, free_cores=8, speed_up=1.0):
    return report.table_rows(results(runs, ours_ms, free_cores, speed_up))


def goal_rows(rows, source=None):
    return [row for row, spec in zip(rows, report.ROWS)
            if spec[4] is not None and source in (None, spec[1][0])]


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
        rows = table(runs=1, ours_ms=40.0)  # four times each peer's: every goal would fail
        self.assertEqual({row["met"] for row in goal_rows(rows)}, {report.NOT_JUDGED})
        self.assertNotIn("no", [row["met"] for row in rows])

    def test_a_full_table_says_met_or_not(self):
        # Slow beyond every ratio and beyond every bound's time: 100 ms, and 3 s for the RAR
        # members that fill large windows.
        slow = table(runs=9, ours_ms=4000.0)
        fast = table(runs=9, ours_ms=0.01, speed_up=4.0)
        self.assertEqual({row["met"] for row in goal_rows(slow)}, {"no"})
        self.assertEqual({row["met"] for row in goal_rows(fast)}, {"yes"})

    def test_a_bound_is_judged_on_our_time_and_heap_alone(self):
        bound = report.Bound(100.0, 64 * report.MIB)
        cases = [
            ({"ms": 99.0, "heap": 64 * report.MIB}, [9, 9], "yes"),
            ({"ms": 101.0, "heap": 0}, [9, 9], "no"),
            ({"ms": 1.0, "heap": 64 * report.MIB + 1}, [9, 9], "no"),
            ({"ms": 1.0, "heap": None}, [9, 9], "no"),
            ({"ms": 1.0, "heap": 0}, [1, 9], report.NOT_JUDGED),
        ]
        for ours, runs, expected in cases:
            with self.subTest(ours=ours, runs=runs):
                # The ratio, far past any goal, is not what a bound looks at.
                self.assertEqual(report.verdict(50.0, bound, runs, ours=ours), expected)
        self.assertEqual(report.goal_text(bound), "≤ 100 ms, ≤ 64 MiB")

    def test_every_cube_map_of_the_generator_has_its_bound_row(self):
        rows = [spec for spec in report.ROWS if spec[0].startswith("DDS: a 128-byte cube map")]
        self.assertEqual([spec[1][1] for spec in rows],
                         ["ours/dds_cube_" + key for key, _ in report.CUBE_CASES])
        for _, _, _, theirs, goal in rows:
            self.assertEqual(theirs, ("gb", "ours/dds_cube_whole_256"))
            self.assertEqual(goal, report.CUBE_BOUND)

    def test_every_image_row_has_its_photograph_line_with_the_same_peer_and_goal(self):
        specs = {(case, peer): (ours, theirs, goal) for case, ours, peer, theirs, goal in report.ROWS}
        image_rows = [key for key in specs if key[0].startswith(("BMP", "TGA", "JPEG", "PNG"))]
        synthetic = [key for key in image_rows if not key[0].endswith(", photograph")]
        self.assertEqual(len(synthetic), 11)
        for case, peer in synthetic:
            ours, theirs, goal = specs[(case, peer)]
            photo = specs.get((case + ", photograph", peer))
            self.assertIsNotNone(photo, case + " against " + peer)
            self.assertEqual(photo[2], goal)
            self.assertNotEqual(photo[0], ours)
            self.assertNotEqual(photo[1], theirs)


class TexturePack(unittest.TestCase):
    def rows_of(self, rows, words):
        return [row for row in rows if words in row["case"]]

    def test_both_sides_at_each_thread_count_and_ours_scaled_from_one_to_four(self):
        specs = [spec for spec in report.ROWS if spec[1][0] == "pack"]
        against_peer = [spec for spec in specs if spec[2] == "PhysFS + stb_image"]
        self.assertEqual(len(against_peer), 6)
        for case, ours, _, theirs, goal in against_peer:
            self.assertEqual(ours[1].replace("/ours", "/peer"), theirs[1], case)
            self.assertEqual(goal, 1.0)
        scaled = [spec for spec in specs if spec[2] == "ours, 1 thread"]
        self.assertEqual([spec[1][1] for spec in scaled],
                         ["folder_t4/ours", "zip_t4/ours", "rar5_plain_t4/ours"])
        for _, ours, _, theirs, goal in scaled:
            self.assertEqual(theirs[1], ours[1].replace("_t4/", "_t1/"))
            self.assertAlmostEqual(goal, 1 / 3)
        solid = [spec for spec in specs if "solid" in spec[0]]
        self.assertEqual(len(solid), 3)
        self.assertEqual({spec[4] for spec in solid}, {None})

    def test_a_speed_up_of_three_meets_the_scaling_goal_and_less_does_not(self):
        for speed_up, expected in ((3.0, "yes"), (2.9, "no"), (4.0, "yes")):
            with self.subTest(speed_up=speed_up):
                rows = table(runs=9, ours_ms=5.0, speed_up=speed_up)
                scaling = self.rows_of(rows, "ours on 4 threads vs on 1")
                self.assertEqual(len(scaling), 3)
                self.assertEqual({row["met"] for row in scaling}, {expected})

    def test_a_run_with_fewer_than_four_free_cores_judges_none_of_the_packs_goals(self):
        for free in (1, 3.9):
            with self.subTest(free=free):
                rows = table(runs=9, ours_ms=0.01, free_cores=free, speed_up=4.0)
                self.assertEqual({row["met"] for row in goal_rows(rows, "pack")},
                                 {report.too_few_cores(free)})
                others = [row for row in goal_rows(rows) if row not in goal_rows(rows, "pack")]
                self.assertEqual({row["met"] for row in others}, {"yes"})
        on_four = table(runs=9, ours_ms=0.01, free_cores=4, speed_up=4.0)
        self.assertEqual({row["met"] for row in goal_rows(on_four, "pack")}, {"yes"})

    def test_the_note_under_the_table_gives_the_cores_and_how_many_were_free(self):
        self.assertIn("ran on 8 cores, 3.5 of them free",
                      report.cores_note(results(9, 1.0, free_cores=3.5)))
        self.assertIn("not timed", report.cores_note({}))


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

    def test_the_full_check_takes_the_packs_goals_unjudged_on_too_few_free_cores_only(self):
        self.assertEqual(self.problems(table(9, 30.0, free_cores=2), quick=False), [])
        self.assertEqual(self.problems(table(1, 30.0, free_cores=2), quick=True), [])
        rows = table(9, 30.0)
        for row in goal_rows(rows):
            row["met"] = report.too_few_cores(2)
        problems = self.problems(rows, quick=False)
        self.assertEqual(len(problems), len(goal_rows(rows)) - len(goal_rows(rows, "pack")))


if __name__ == "__main__":
    unittest.main()
