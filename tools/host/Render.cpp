/*
 * Runs an audio file through a hosted plug-in and writes the result as a 32-bit float WAV.
 * renderFile opens the reader and checks the target before touching the plug-in, sets the
 * plug-in's channel counts to the file's and prepares it, then feeds it fixed-size blocks: file
 * frames first, zeros after, each processed in place. When compensation is on, leading output
 * equal to the latency is dropped; what remains is metered and streamed to a FloatWavWriter, which
 * makes the output file appear only on commit. Two LevelMeter instances track the input and output
 * levels that end up in the report.
 */
#include "Render.h"

#include <cmath>

#include "WavFiles.h"

namespace velmora::host
{

namespace
{
    // Accumulates peak and mean square per channel over a whole file.
    class LevelMeter
    {
    public:
        explicit LevelMeter (int numChannels) : peaks ((size_t) numChannels), sums ((size_t) numChannels) {}

        void add (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
        {
            for (size_t ch = 0; ch < peaks.size(); ++ch)
            {
                const auto* samples = buffer.getReadPointer ((int) ch, start);

                for (int i = 0; i < numSamples; ++i)
                {
                    peaks[ch] = std::max (peaks[ch], std::abs (samples[i]));
                    // Sums of squares are kept in double so rounding stays small over files of
                    // millions of samples; for the samples 0.5 and -0.5, peak is 0.5 and rms is
                    // sqrt((0.25 + 0.25) / 2) = 0.5.
                    sums[ch] += (double) samples[i] * (double) samples[i];
                }
            }

            count += numSamples;
        }

        std::vector<LevelStats> results() const
        {
            std::vector<LevelStats> stats;

            for (size_t ch = 0; ch < peaks.size(); ++ch)
                stats.push_back ({ peaks[ch], count > 0 ? (float) std::sqrt (sums[ch] / (double) count) : 0.0f });

            return stats;
        }

    private:
        std::vector<float> peaks;
        std::vector<double> sums;
        juce::int64 count = 0;
    };
} // namespace

juce::Result renderFile (HostedPlugin& plugin,
                         const juce::File& input,
                         const juce::File& output,
                         const RenderOptions& options,
                         RenderReport& report)
{
    if (options.blockSize < 1)
        return juce::Result::fail ("block size must be at least 1");

    juce::String error;
    auto reader = openAudioFile (input, error);

    if (reader == nullptr)
        return juce::Result::fail (error);

    const auto numChannels = static_cast<int> (reader->numChannels);
    const auto sampleRate = reader->sampleRate;
    const auto numFrames = reader->lengthInSamples;

    if (const auto check = checkWritableTarget (output); check.failed())
        return check;

    if (const auto layout = plugin.setChannelCounts (numChannels, numChannels); layout.failed())
        return layout;

    plugin.prepare (sampleRate, options.blockSize);

    // With compensation off the latency is 0, so no frames are padded or skipped; the report still
    // gives the plug-in's own latency.
    const auto latency = options.compensateLatency ? plugin.getLatencySamples() : 0;

    FloatWavWriter writer (output, sampleRate, numChannels);

    if (! writer.isOpen())
        return juce::Result::fail (writer.getError());

    LevelMeter inputMeter (numChannels), outputMeter (numChannels);
    juce::AudioBuffer<float> block (numChannels, options.blockSize);

    // Frames fed to the plug-in: the file, then zeros to flush out the compensated delay.
    const auto totalFrames = numFrames + latency;
    // Example with 1000 frames, latency 100 and block size 512: blocks of 512, 512 and 76 frames
    // are fed. The first writes 412 after skipping 100, the second writes 512, and the last, all
    // zeros since fromFile is 0, writes 76, so exactly 1000 frames come out.
    juce::int64 framesIn = 0, framesToSkip = latency;

    while (framesIn < totalFrames)
    {
        const auto length = (int) std::min<juce::int64> (options.blockSize, totalFrames - framesIn);
        // setSize is told to avoid reallocating, so the shorter last block reuses the buffer;
        // clearing then zeroes whatever the file does not fill.
        block.setSize (numChannels, length, false, false, true);
        block.clear();

        // Zero once framesIn has passed the end of the file, so the block stays silent and only
        // flushes the delay.
        const auto fromFile = (int) std::clamp<juce::int64> (numFrames - framesIn, 0, length);

        if (fromFile > 0)
        {
            if (! reader->read (&block, 0, fromFile, framesIn, true, true))
                return juce::Result::fail ("reading " + input.getFullPathName() + " failed");

            inputMeter.add (block, 0, fromFile);
        }

        plugin.process (block);
        framesIn += length;

        const auto skipped = (int) std::min<juce::int64> (framesToSkip, length);
        framesToSkip -= skipped;

        if (length > skipped)
        {
            outputMeter.add (block, skipped, length - skipped);

            if (const auto written = writer.write (block, skipped, length - skipped); written.failed())
                return written;
        }

        // framesIn is already advanced, so the last call reports 1.0.
        if (options.progress && ! options.progress ((double) framesIn / (double) std::max<juce::int64> (1, totalFrames)))
            return juce::Result::fail ("cancelled");
    }

    if (const auto committed = writer.commit(); committed.failed())
        return committed;

    report.sampleRate = sampleRate;
    report.numChannels = numChannels;
    report.numFrames = numFrames;
    report.blockSize = options.blockSize;
    report.latencySamples = plugin.getLatencySamples();
    report.latencyCompensated = options.compensateLatency;
    report.input = inputMeter.results();
    report.output = outputMeter.results();
    return juce::Result::ok();
}

} // namespace velmora::host
