"""Test signals, renders through the VST3 bundle with velmora-host, playing and recording through
JACK, and comparing a recording with a render once both are aligned."""

import subprocess

import numpy as np
import soundfile

from artefacts import HOST_PROGRAM, VST3_BUNDLE
from services import jack_ports, running, wait_until

RATE = 48000


def write_noise(path, seconds=1.0, silence=0.25, seed=7, level=0.5):
    """Stereo white noise between stretches of silence: the leading one lets every host and the
    plug-in start from rest, the trailing one leaves room for the plug-in's latency."""
    rng = np.random.default_rng(seed)
    quiet, loud = int(silence * RATE), int(seconds * RATE)
    signal = np.zeros((quiet + loud + quiet, 2), np.float32)
    signal[quiet:quiet + loud] = rng.uniform(-level, level, (loud, 2))
    soundfile.write(path, signal, RATE, subtype="FLOAT")
    return signal


def render(source, target, settings=()):
    """The VST3 bundle's output for source, settings given as velmora-host --set arguments."""
    command = [HOST_PROGRAM, "--plugin", VST3_BUNDLE, "render", source, target, "--no-progress"]
    for setting in settings:
        command += ["--set", setting]
    subprocess.run([str(c) for c in command], check=True, capture_output=True)
    return soundfile.read(target, dtype="float32", always_2d=True)[0]


def play_and_record(env, source, inputs, outputs, recording, log_dir):
    """Plays source into the JACK ports inputs % channel (channels from 1) and records the ports
    outputs % channel from before the first sample until the whole source has passed through.
    jack-play's sample-rate converter is set to zero-order hold, which at the server's own rate
    passes the samples unchanged (its default, a sinc filter, does not). jack-record's ring
    buffer holds the whole recording (its default of 4096 frames overflows on a busy machine);
    jack-play keeps its default: with larger ring buffers this version plays silence or garbles
    the signal, even on an idle machine."""
    frames = soundfile.info(str(source)).frames
    buffer = 1 << int(np.ceil(np.log2(frames + RATE)))
    seconds = int(np.ceil(frames / RATE)) + 2
    with running(["jack-record", "-b", buffer, "-p", outputs, "-t", seconds, recording], env=env,
                 log=log_dir / "jack-record.log") as recorder:
        wait_until(lambda: all(f"   {outputs % c}" in jack_ports(env, connections=True) for c in (1, 2)),
                   "jack-record's connections")
        play_env = dict(env, JACK_PLAY_CONNECT_TO=inputs)
        with running(["jack-play", "-c", "3", source], env=play_env, log=log_dir / "jack-play.log") as player:
            assert player.wait() == 0, player.output()
        assert recorder.wait(seconds + 60) == 0, recorder.output()
    return soundfile.read(recording, dtype="float32", always_2d=True)[0]


def offset_of(reference, recording):
    """Where reference starts in recording, from the peak of their cross-correlation."""
    size = 1 << int(np.ceil(np.log2(len(reference) + len(recording))))
    spectrum = np.fft.rfft(recording[:, 0], size) * np.conj(np.fft.rfft(reference[:, 0], size))
    correlation = np.fft.irfft(spectrum, size)
    lag = int(np.argmax(np.abs(correlation)))
    return lag if lag < size - len(reference) else lag - size


def aligned(reference, recording):
    """The part of recording that lines up with reference, and the offset; fails when the
    recording does not hold the whole reference."""
    offset = offset_of(reference, recording)
    assert 0 <= offset and offset + len(reference) <= len(recording), \
        f"reference at {offset} of {len(recording)} frames does not fit in the recording"
    return recording[offset:offset + len(reference)], offset
