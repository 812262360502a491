#!/usr/bin/env python3
"""Tests of tools/sprt.py's statistics on fixed inputs: the bounds, the log-likelihood
ratio of both models (against the normal approximation computed apart), the Elo interval,
the pairing of games, the results file it resumes from."""
import math
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sprt  # noqa: E402


class Statistics(unittest.TestCase):
    def test_bounds(self):
        self.assertAlmostEqual(sprt.bounds(0.05, 0.05)[0], -2.944439, places=6)
        self.assertAlmostEqual(sprt.bounds(0.05, 0.05)[1], 2.944439, places=6)
        lower, upper = sprt.bounds(0.05, 0.10)
        self.assertAlmostEqual(lower, math.log(0.10 / 0.95), places=12)
        self.assertAlmostEqual(upper, 2.890372, places=6)

    def test_elo_scale(self):
        self.assertAlmostEqual(sprt.elo_to_score(0), 0.5)
        self.assertAlmostEqual(sprt.elo_to_score(10), 0.514387, places=6)
        self.assertAlmostEqual(sprt.score_to_elo(0.55), 34.860070, places=5)
        self.assertAlmostEqual(sprt.score_to_elo(sprt.elo_to_score(-150)), -150, places=9)

    def test_log_likelihood_ratio(self):
        # (counts worst first, model, elo0, elo1, LLR, the normal approximation's figure).
        cases = [
            ([80, 100, 100], "trinomial", 0, 10, 0.715593, 0.720609),
            ([10, 60, 120, 80, 30], "pentanomial", 0, 10, 3.029274, 3.079318),
            ([10, 60, 120, 80, 30], "pentanomial", -5, 0, 1.877729, 1.928193),
            ([40, 60, 100, 50, 20], "pentanomial", 0, 10, -2.570227, -2.634335),
        ]
        for counts, model, elo0, elo1, value, normal in cases:
            with self.subTest(counts=counts, bounds=(elo0, elo1)):
                self.assertAlmostEqual(sprt.llr(counts, elo0, elo1, model), value, places=5)
                self.assertAlmostEqual(sprt.llr_normal(counts, elo0, elo1, model), normal,
                                       places=5)
                # The two agree to a few per cent on samples this large.
                self.assertLess(abs(value - normal), 0.03 * abs(normal) + 0.01)
        self.assertEqual(sprt.llr([0, 0, 0], 0, 10, "trinomial"), 0.0)
        # Pairs that only score 0 or 3/2: each hypothesis's distribution has two points,
        # p(3/2) = s / 0.75, and the ratio has a closed form (the unseen outcomes'
        # small counts move it a little).
        s0, s1 = sprt.elo_to_score(0), sprt.elo_to_score(10)
        exact = 120 * math.log(s1 / s0) + 20 * math.log((1 - s1 / 0.75) / (1 - s0 / 0.75))
        self.assertAlmostEqual(exact, 2.218758, places=6)
        self.assertAlmostEqual(sprt.llr([20, 0, 0, 120, 0], 0, 10, "pentanomial"), exact,
                               places=3)

    def test_constrained_distribution_has_the_mean(self):
        scores = sprt.outcomes("pentanomial")
        freq = [0.05, 0.2, 0.4, 0.25, 0.1]
        for s in (0.45, 0.5, 0.5143874, 0.6):
            p = sprt.constrained_mle(freq, scores, s)
            self.assertAlmostEqual(sum(p), 1.0, places=9)
            self.assertAlmostEqual(sum(a * b for a, b in zip(p, scores)), s, places=9)

    def test_elo_interval(self):
        e, lo, hi = sprt.elo_interval([10, 60, 120, 80, 30], "pentanomial")
        self.assertAlmostEqual(e, 34.860070, places=5)
        self.assertAlmostEqual(lo, 15.492973, places=5)
        self.assertAlmostEqual(hi, 54.445749, places=5)

    def test_pairs_count_when_both_games_are_done(self):
        results = {0: 1.0, 1: 0.5, 2: 0.0, 3: 0.0, 4: 1.0, 6: 0.5, 7: 0.5}
        self.assertEqual(sprt.tally(results, "pentanomial"), [1, 0, 1, 1, 0])
        self.assertEqual(sprt.tally(results, "trinomial"), [2, 3, 2])


class ResultsFile(unittest.TestCase):
    def test_resumes_and_decides(self):
        config = {"engine": "a", "baseline": "b", "options": "", "elo0": 0.0, "elo1": 10.0,
                  "alpha": 0.05, "beta": 0.05, "model": "pentanomial", "tc": 8.0,
                  "inc": 0.08, "max_games": 8000}
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, sprt.RESULTS)
            with open(path, "w") as f:
                f.write("# config " + sprt.json.dumps(config) + "\n# index score on_time\n")
                # 150 pairs won 1.5 to 0.5 and 10 lost 0 to 2: far above 10 Elo (a two-point
                # distribution: LLR = 150 ln(p1/p0) of the pair won + 10 ln of the pair lost).
                for k in range(160):
                    a, b = ("1", "0.5") if k < 150 else ("0", "0")
                    f.write(f"{2 * k} {a} 0\n{2 * k + 1} {b} {int(k == 159)}\n")
            read, results = sprt.read_results(path)
            self.assertEqual(read, config)
            self.assertEqual(len(results), 320)
            line, done = sprt.status(read, results)
            self.assertTrue(done)
            self.assertIn("H1 accepted", line)
            self.assertIn("lost on time 1", line)
            self.assertIn("[10, 0, 0, 150, 0]", line)

    def test_games_finished_after_the_decision_do_not_undo_it(self):
        # Parallel games still running at the crossing finished afterwards and pulled the
        # ratio back inside the bounds; the test then said "undecided" and a resumed run
        # played on.
        config = {"engine": "a", "baseline": "b", "options": "", "elo0": 0.0, "elo1": 10.0,
                  "alpha": 0.05, "beta": 0.05, "model": "pentanomial", "tc": 8.0,
                  "inc": 0.08, "max_games": 8000}
        results = {}
        for k in range(104):  # pairs won 1.5 to 0.5: LLR 2.95 after the 104th
            results[2 * k], results[2 * k + 1] = (1.0, False), (0.5, False)
        # A game of the next pair finished before the crossing, its partner after.
        results = {**{i: r for i, r in results.items() if i < 207}, 208: (0.0, False),
                   207: (0.5, False)}
        for k in range(105, 114):  # nine pairs lost 0 to 2: 2.36 with them
            results[2 * k], results[2 * k + 1] = (0.0, False), (0.0, False)
        results[209] = (0.0, False)
        line, done = sprt.status(config, results)
        self.assertFalse(done)
        self.assertIn("LLR 2.36", line)
        line, done = sprt.decision(config, results)
        self.assertTrue(done)
        self.assertIn("games 209 (+104 =104 -1), pentanomial [0, 0, 0, 104, 0], LLR 2.95",
                      line)
        self.assertIn("H1 accepted (passed) at game 209; 19 more finished after it", line)
        # Without a crossing the decision is the state of all games.
        some = {i: r for i, r in results.items() if i < 100}
        self.assertEqual(sprt.decision(config, some), sprt.status(config, some))


class GameSettings(unittest.TestCase):
    def test_every_setting_a_game_reads_is_given(self):
        # match.py's play() gained settings once (protocol, variant) that the SPRT did not
        # hand over: every test stopped at its first game.
        import argparse
        import inspect
        import re
        import match
        read = set(re.findall(r"\bargs\.(\w+)", inspect.getsource(match.play)))
        self.assertIn("protocol", read)
        args = argparse.Namespace(out="/tmp/x", tc=8.0, inc=0.08, options="Hash=16")
        settings = sprt.game_settings(args, {"engine": "/e", "baseline": "/b"})
        self.assertEqual(sorted(read - set(vars(settings))), [])
        self.assertEqual((settings.engine, settings.opponent_engine, settings.opponent),
                         ("/e", "/b", "sach:Hash=16"))


if __name__ == "__main__":
    unittest.main()
