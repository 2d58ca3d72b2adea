#include "dsp/BypassCrossfade.h"

#include <algorithm>
#include <cmath>

namespace velmora::dsp
{
    int BypassCrossfade::fadeLengthFor (double sampleRate) noexcept
    {
        return std::max (1, static_cast<int> (std::lround (sampleRate * fadeSeconds)));
    }

    void BypassCrossfade::prepare (double sampleRate, int numChannels, int maximumBlockSize, int maximumDelaySamples)
    {
        maximumDelay = std::max (0, maximumDelaySamples);
        capacity = std::max (1, maximumBlockSize) + maximumDelay;
        rings.assign ((size_t) std::max (0, numChannels), std::vector<float> ((size_t) capacity, 0.0f));
        fadeSamples = fadeLengthFor (sampleRate);
        reset();
    }

    void BypassCrossfade::reset() noexcept
    {
        clearDelay();
        fadePosition = 0;
        fadeTarget = 0;
        positionKnown = false;
    }

    void BypassCrossfade::clearDelay() noexcept
    {
        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), 0.0f);

        writePosition = 0;
        lastDelay = 0;
    }

    void BypassCrossfade::takeDry (const juce::AudioBuffer<float>& block, int delaySamples, bool bypassed) noexcept
    {
        const auto numSamples = block.getNumSamples();
        const auto numChannels = std::min (block.getNumChannels(), (int) rings.size());

        // A block without channels (a bus switched off) carries no programme: it moves nothing.
        if (numChannels == 0)
            return;

        fadeTarget = bypassed ? fadeSamples : 0;

        if (! positionKnown)
        {
            fadePosition = fadeTarget;
            positionKnown = true;
        }

        lastDelay = std::clamp (delaySamples, 0, maximumDelay);

        // While only the processed stream is heard, the ring keeps just what a later block's dry
        // stream may reach back to; of a block longer than the ring only its end fits anyway.
        const auto dryHeard = fadePosition != 0 || fadeTarget != 0;
        const auto kept = std::min ({ numSamples, dryHeard ? numSamples : maximumDelay, capacity });
        const auto skipped = std::max (0, numSamples - kept);
        const auto start = (writePosition + skipped) % capacity;

        // In at most two pieces: up to the ring's end, then from its start.
        const auto firstPiece = std::min (kept, capacity - start);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* input = block.getReadPointer (ch) + skipped;
            auto* ring = rings[(size_t) ch].data();
            std::copy (input, input + firstPiece, ring + start);
            std::copy (input + firstPiece, input + kept, ring);
        }

        writePosition = (writePosition + numSamples) % capacity;
    }

    bool BypassCrossfade::mix (juce::AudioBuffer<float>& block) noexcept
    {
        const auto numChannels = std::min (block.getNumChannels(), (int) rings.size());

        if (numChannels == 0 || (fadePosition == 0 && fadeTarget == 0))
            return false;

        const auto numSamples = block.getNumSamples();
        const auto step = fadeTarget > fadePosition ? 1 : fadeTarget < fadePosition ? -1 : 0;

        // A block longer than the host promised may reach back past what the ring still holds;
        // those first samples keep the processed stream.
        const auto firstHeld = std::max (0, numSamples + lastDelay - capacity);
        const auto firstRead = ((writePosition - numSamples - lastDelay + firstHeld) % capacity + capacity) % capacity;

        // Settled on the dry stream: a copy, in at most two pieces.
        if (fadePosition == fadeSamples && fadeTarget == fadeSamples)
        {
            const auto held = numSamples - firstHeld;
            const auto firstPiece = std::min (held, capacity - firstRead);

            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto* ring = rings[(size_t) ch].data();
                auto* samples = block.getWritePointer (ch) + firstHeld;
                std::copy (ring + firstRead, ring + firstRead + firstPiece, samples);
                std::copy (ring, ring + (held - firstPiece), samples + firstPiece);
            }

            return true;
        }

        auto endPosition = fadePosition;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = block.getWritePointer (ch);
            const auto* ring = rings[(size_t) ch].data();
            auto readPosition = firstRead;
            auto position = fadePosition;

            for (int i = 0; i < numSamples; ++i)
            {
                if (position != fadeTarget)
                    position += step;

                if (i >= firstHeld)
                {
                    const auto dry = ring[readPosition];
                    readPosition = readPosition + 1 == capacity ? 0 : readPosition + 1;

                    if (position == fadeSamples)
                        samples[i] = dry;
                    else if (position > 0)
                        samples[i] += (float) position / (float) fadeSamples * (dry - samples[i]);
                }
            }

            endPosition = position;
        }

        fadePosition = endPosition;
        return true;
    }
} // namespace velmora::dsp
