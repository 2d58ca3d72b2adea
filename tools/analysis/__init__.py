"""Measurements of Velmora through the built plug-in: curves, harmonics, aliasing, tone."""
