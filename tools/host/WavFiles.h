#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

namespace velmora::host
{

// Opens an audio file for reading (WAV, or anything else the framework's basic formats read
// in this build); on failure returns null and says why.
std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, juce::String& error);

// Checks that a file could be created at this path, without creating it.
juce::Result checkWritableTarget (const juce::File& target);

// Writes a 32-bit float WAV into a hidden temporary file beside the target. commit() renames
// it over the target; if that never happens the temporary file is deleted, so a failed or
// interrupted write leaves no partial output behind.
class FloatWavWriter
{
public:
    FloatWavWriter (const juce::File& target, double sampleRate, int numChannels);
    ~FloatWavWriter();

    // Whether the temporary file could be created; if not, getError() says why.
    bool isOpen() const noexcept { return writer != nullptr; }
    const juce::String& getError() const noexcept { return error; }

    juce::Result write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    juce::Result commit();

private:
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* outputStream = nullptr; // owned by the writer
    juce::String error;
};

// Whole-file helpers for small files.
juce::Result readAudioFile (const juce::File& file, juce::AudioBuffer<float>& samples, double& sampleRate);
juce::Result writeFloatWav (const juce::File& target, const juce::AudioBuffer<float>& samples, double sampleRate);

} // namespace velmora::host
