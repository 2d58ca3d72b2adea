"""The measurement maths against signals whose answers are known in advance."""

import math
import unittest

import numpy as np

from analysis import measurements as m
from analysis import signals

RATE = 48000
LENGTH = 16384


def tone(frequency, amplitude, phase=0.0, length=LENGTH):
    t = np.arange(length) / RATE
    return amplitude * np.sin(2 * np.pi * frequency * t + phase)


def on_bin(frequency, length=LENGTH):
    return round(frequency * length / RATE) * RATE / length


class HarmonicsAndThd(unittest.TestCase):
    # (what, fundamental in Hz, {harmonic number: amplitude relative to the fundamental},
    #  expected THD in %). Off-bin fundamentals check that the bands catch a tone's leakage.
    CASES = [
        ("pure sine", on_bin(1000), {}, 0.0),
        ("second harmonic at -40 dB", on_bin(1000), {2: 0.01}, 1.0),
        ("mixed harmonics", on_bin(1000), {2: 0.03, 3: 0.04, 15: 0.001}, math.hypot(3, 4, 0.1)),
        ("off-bin fundamental", 997.3, {3: 0.1, 5: 0.01}, math.hypot(10, 1)),
        # The 16th harmonic is outside 2..15: it does not count, whatever its level.
        ("harmonics beyond the 15th", on_bin(1000), {2: 0.01, 16: 0.5}, 1.0),
    ]

    def test_thd_of_known_mixtures(self):
        for what, f0, harmonics, expected in self.CASES:
            with self.subTest(what):
                x = tone(f0, 0.5) + sum(tone(n * f0, 0.5 * a, phase=n) for n, a in harmonics.items())
                powers = m.harmonic_powers(x, RATE, f0)
                self.assertAlmostEqual(m.thd_percent(powers), expected, delta=1e-3 + 1e-4 * expected)

    def test_levels_in_db_below_the_fundamental(self):
        f0 = on_bin(1000)
        x = tone(f0, 1.0) + tone(2 * f0, 0.1) + tone(7 * f0, 0.001)
        levels = m.harmonics_db(m.harmonic_powers(x, RATE, f0))
        self.assertEqual(len(levels), 14)  # harmonics 2 to 15
        self.assertAlmostEqual(levels[0], -20.0, places=3)
        self.assertAlmostEqual(levels[5], -60.0, places=3)
        self.assertLess(levels[2], -150.0)  # an absent harmonic reads as the window's floor

    def test_harmonics_from_nyquist_up_are_not_measured(self):
        f0 = 2400.0  # the 10th harmonic sits at Nyquist itself
        powers = m.harmonic_powers(tone(f0, 0.5) + tone(9 * f0, 0.05), RATE, f0)
        self.assertFalse(np.isnan(powers[:9]).any())
        self.assertTrue(np.isnan(powers[9:]).all())
        self.assertAlmostEqual(m.thd_percent(powers), 10.0, delta=1e-3)

    def test_dc_offset_is_not_distortion(self):
        f0 = on_bin(1000)
        powers = m.harmonic_powers(tone(f0, 0.5) + 0.2, RATE, f0)
        self.assertLess(m.thd_percent(powers), 1e-4)

    def test_fundamental_power_is_mean_square(self):
        f0 = 1234.5
        powers = m.harmonic_powers(tone(f0, 0.8), RATE, f0)
        self.assertAlmostEqual(powers[0], 0.8 ** 2 / 2, places=6)


class Aliasing(unittest.TestCase):
    F0 = on_bin(7000)

    def signal(self, folded_level=None):
        # Fundamental, true harmonics (14 and 21 kHz) and DC, none of which is aliasing.
        x = tone(self.F0, 0.5) + tone(2 * self.F0, 0.05) + tone(3 * self.F0, 0.02) + 0.1
        if folded_level is not None:
            # The 5th harmonic (35 kHz) folds back to 48 - 35 = 13 kHz.
            x = x + tone(m.folded_frequency(5 * self.F0, RATE), 0.5 * folded_level)
        return x

    def test_known_folded_component_gives_its_level(self):
        for level_db in (-20.0, -60.0, -100.0):
            with self.subTest(level_db=level_db):
                figure, _ = m.aliasing(self.signal(10 ** (level_db / 20)), RATE, self.F0)
                self.assertAlmostEqual(figure, level_db, delta=0.01)

    def test_two_folded_components_add_their_powers(self):
        x = self.signal() + tone(m.folded_frequency(4 * self.F0, RATE), 0.005) \
            + tone(m.folded_frequency(6 * self.F0, RATE), 0.005)
        figure, _ = m.aliasing(x, RATE, self.F0)
        self.assertAlmostEqual(figure, -40.0 + 10 * math.log10(2), delta=0.01)

    def test_true_harmonics_and_dc_do_not_count(self):
        figure, _ = m.aliasing(self.signal(), RATE, self.F0)
        self.assertLess(figure, -150.0)

    def test_folded_frequencies(self):
        cases = [  # (frequency, where it lands at 48 kHz)
            (35000, 13000), (49000, 1000), (24000, 24000), (72000, 24000), (96000, 0), (5000, 5000),
        ]
        for frequency, expected in cases:
            with self.subTest(frequency=frequency):
                self.assertAlmostEqual(m.folded_frequency(frequency, RATE), expected)

    def test_folded_images_are_the_harmonics_above_nyquist(self):
        images = m.folded_images(7000, RATE, 5)
        self.assertEqual(images, [(4, 20000.0), (5, 13000.0)])
        self.assertEqual(m.true_harmonic_numbers(7000, RATE), [1, 2, 3])
        self.assertEqual(m.true_harmonic_numbers(15000, RATE), [1])


class SampledHarmonicsAboveNyquist(unittest.TestCase):
    """What a shaper does at 48 kHz: harmonics past Nyquist come back folded. With the test
    tones' frequencies, the images fall between the true harmonics, so they count as aliasing
    and never as THD."""

    def test_images_count_as_aliasing_not_as_thd(self):
        length = 32768
        for target in (1000, 7000, 15000):
            with self.subTest(target=target):
                f0 = signals.coherent_frequency(target, RATE, length)
                below = m.true_harmonic_numbers(f0, RATE, 15)
                above = [n for n in range(2, 41) if n * f0 > RATE / 2]
                # Every harmonic up to the 40th at -40 dB, sampled as they are: above Nyquist they fold.
                x = tone(f0, 1.0, length=length) + sum(tone(n * f0, 0.01, phase=n, length=length)
                                                       for n in range(2, 41))
                thd = m.thd_percent(m.harmonic_powers(x, RATE, f0))
                self.assertAlmostEqual(thd, math.sqrt(len(below) - 1), delta=1e-3)
                figure, _ = m.aliasing(x, RATE, f0)
                self.assertAlmostEqual(figure, -40 + 10 * math.log10(len(above)), delta=0.01)


class TransferCurve(unittest.TestCase):
    # One cycle of a slow sine, as the report takes it from a render.
    X = np.sin(2 * np.pi * np.arange(960) / 960)

    def test_identity_is_a_straight_line_without_a_loop(self):
        slope, offset, deviation = m.line_fit(self.X, self.X)
        self.assertAlmostEqual(slope, 1.0, places=12)
        self.assertAlmostEqual(offset, 0.0, places=12)
        self.assertLess(deviation, 1e-12)
        self.assertLess(m.loop_area(self.X, self.X), 1e-12)

    def test_memoryless_clipper_bends_but_draws_no_loop(self):
        y = np.tanh(3 * self.X)
        self.assertGreater(m.line_fit(self.X, y)[2], 0.1)
        self.assertLess(m.loop_area(self.X, y), 1e-9)

    def test_delay_opens_a_loop_of_known_area(self):
        # y = sin(theta - phi) against x = sin(theta) is an ellipse of area pi * sin(phi).
        for phi in (0.05, 0.5):
            with self.subTest(phi=phi):
                y = np.sin(2 * np.pi * np.arange(960) / 960 - phi)
                self.assertAlmostEqual(m.loop_area(self.X, y), math.pi * math.sin(phi), places=4)


class Response(unittest.TestCase):
    def test_gain_and_delay_of_a_periodic_multitone(self):
        length = 4096
        bins = np.array([3, 40, 500, 1800])
        t = np.arange(length)
        dry = sum(np.cos(2 * np.pi * b * t / length + b) for b in bins)
        wet = 0.5 * np.roll(dry, 17)  # a delay of a periodic signal only turns its phases
        np.testing.assert_allclose(m.response_db(dry, wet, bins), 20 * math.log10(0.5), atol=1e-9)


if __name__ == "__main__":
    unittest.main()
