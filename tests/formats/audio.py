"""Test signals, renders through the VST3 bundle with velmora-host, playing and recording through
JACK, and comparing a recording with a render once both are aligned.

The transport can spoil a recording on a busy machine: jack-play says "disk thread late" when
its ring buffer runs dry (it then plays a gap), jack-record reports an overflow or an "error
writing to ringbuffer" when it cannot write fast enough. The server reports an XRun when a
client misses a period; with the dummy backend it was seen to wait for the late client and
lose nothing (jack-play stopped for up to 0.1 s in mid-play, output still exact), but it is
taken as a sign of trouble all the same. A play that does not match while the transport
reported any of these is played again through a fresh instance of the program under test, a
few times at most; a play that matches passes whatever the transport said, and a mismatch with
no such report fails at once: then the program lost or changed the audio itself."""

import numpy as np
import soundfile

from artefacts import HOST_PROGRAM, VST3_BUNDLE
from velmora import host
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
    host.run(HOST_PROGRAM, VST3_BUNDLE, "render", source, target, "--no-progress", settings=settings)
    return soundfile.read(target, dtype="float32", always_2d=True)[0]


# What each player of the LV2 bundle or the application is compared at: the defaults, and
# settings restored before it starts.
SETTINGS_COMPARED = [("defaults", []), ("TUBE at 80 %", ["Model=TUBE", "Intensity=80"])]

TRANSPORT_TROUBLE = ["disk thread late", "overflow error", "error writing to ringbuffer", "XRun"]
PLAYS_WHEN_TROUBLED = 3
TOLERANCE = 1e-6


def play_and_record(env, source, inputs, outputs, recording, log_dir, server_log):
    """Plays source into the JACK ports inputs % channel (channels from 1) and records the ports
    outputs % channel from before the first sample until the whole source has passed through.
    jack-play's sample-rate converter is set to zero-order hold, which at the server's own rate
    passes the samples unchanged (its default, a sinc filter, does not). jack-record's ring
    buffer holds the whole recording (its default of 4096 frames overflows on a busy machine);
    jack-play keeps its default: with larger ring buffers this version plays silence or garbles
    the signal, even on an idle machine. Returns the recording and the lines in which the JACK
    tools and the server (its log server_log) reported trouble meanwhile."""
    server_said = len(server_log.read_text(errors="replace"))
    frames = soundfile.info(str(source)).frames
    buffer = 1 << int(np.ceil(np.log2(frames + RATE)))
    seconds = int(np.ceil(frames / RATE)) + 2
    with running(["jack-record", "-b", buffer, "-p", outputs, "-t", seconds, recording], env=env,
                 log=log_dir / "jack-record.log") as recorder:
        wait_until(lambda: all(f"   {outputs % c}" in jack_ports(env, connections=True) for c in (1, 2))
                   or not recorder.running(), "jack-record's connections")
        play_env = dict(env, JACK_PLAY_CONNECT_TO=inputs)
        with running(["jack-play", "-c", "3", source], env=play_env, log=log_dir / "jack-play.log") as player:
            played = player.wait() == 0
        recorded = recorder.wait(seconds + 60) == 0
    said = "".join((log_dir / log).read_text(errors="replace") for log in ("jack-play.log", "jack-record.log"))
    said += server_log.read_text(errors="replace")[server_said:]
    trouble = [line for line in said.splitlines() if any(t in line for t in TRANSPORT_TROUBLE)]
    if not (played and recorded):
        # A JACK tool that could not start or ended in error (seen: "jack_activate() failed"
        # when the server could not start its thread on a loaded machine) recorded nothing usable.
        return np.zeros((0, 2), np.float32), trouble + [f"jack-play: {player.output()}", f"jack-record: {recorder.output()}"]
    return soundfile.read(recording, dtype="float32", always_2d=True)[0], trouble


def played_as_rendered(test, label, play, reference):
    """Plays with play() (a fresh instance each time; it returns what play_and_record does) until
    a recording matches reference or the transport reported nothing, and checks the last one.
    Returns that recording."""
    for attempt in range(1, PLAYS_WHEN_TROUBLED + 1):
        recording, trouble = play()
        offset, difference = compared(reference, recording)
        if not trouble or (offset is not None and difference.max() <= TOLERANCE):
            break
        print(f"{label}: play {attempt} does not match, and the transport said: {trouble}")
    test.assertIsNotNone(offset, f"the recording does not hold the whole render; the transport said: {trouble}")
    differing = np.flatnonzero(difference > TOLERANCE)
    print(f"{label}: reference at frame {offset} of the recording, largest difference "
          f"{difference.max():g}, first differing frame {differing[0] if len(differing) else None}")
    if len(differing):
        test.fail(f"the largest difference is {difference.max():g}; the transport said: {trouble}; "
                  f"{where_they_differ(reference, recording[offset:], differing)}")
    return recording


def where_they_differ(reference, played, differing):
    """What a mismatch looks like, to tell lost audio (the recording silent where the render is
    not), a shift and a changed sound apart."""
    first, last = differing[0], differing[-1]
    span = slice(first, last + 1)
    return (f"frames {first} to {last} differ ({len(differing)} of them); there the render peaks at "
            f"{np.max(np.abs(reference[span])):g} and the recording at {np.max(np.abs(played[span])):g}, "
            f"which is silent in {int(np.sum(np.all(played[span] == 0, axis=1)))} of those frames")


def compared(reference, recording):
    """Where reference starts in recording and the largest difference in each frame from there,
    or (None, None) when the recording does not hold the whole reference."""
    try:
        played, offset = aligned(reference, recording)
    except AssertionError:
        return None, None
    return offset, np.max(np.abs(played - reference), axis=1)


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
