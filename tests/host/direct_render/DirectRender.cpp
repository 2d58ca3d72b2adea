// Renders a WAV file through VelmoraAudioProcessor itself, with no plug-in wrapper or host in
// between, the way velmora-host renders through the bundle: at the file's sample rate, with as
// many input and output channels as the file has, in blocks of the given size, with no latency
// compensation, into a 32-bit float WAV. The host tests compare the two outputs.
//
//   velmora_direct_render IN.wav OUT.wav BLOCK_SIZE [PARAMETER_ID=TEXT ...]

#include <iostream>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "PluginProcessor.h"

namespace
{
    int failWith (const juce::String& message)
    {
        // Error messages go to stderr with the program name, and the returned 1 becomes main's
        // exit status.
        std::cerr << "velmora_direct_render: " << message << std::endl;
        return 1;
    }

    juce::String setParameters (VelmoraAudioProcessor& processor, const juce::StringArray& assignments)
    {
        for (const auto& assignment : assignments)
        {
            // "QUALITY=MID" gives ID "QUALITY" and text "MID"; without an '=' the ID is the whole
            // argument and the text is empty, which the check below rejects.
            const auto id = assignment.upToFirstOccurrenceOf ("=", false, false);
            const auto text = assignment.fromFirstOccurrenceOf ("=", false, false);
            auto* parameter = processor.parameters.getParameter (id);

            if (parameter == nullptr || ! assignment.containsChar ('='))
                return "bad parameter setting \"" + assignment + "\"";

            // The text is converted through the parameter's own parsing into a normalised value;
            // every assignment is applied before prepareToPlay, so the first block already uses
            // it.
            parameter->setValueNotifyingHost (parameter->getValueForText (text));
        }

        // An empty string means every assignment was applied.
        return {};
    }
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 4)
        return failWith ("usage: velmora_direct_render IN.wav OUT.wav BLOCK_SIZE [ID=TEXT ...]");

    // Keeps the framework initialised until main returns, so the processor is created and
    // destroyed while it is set up.
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::File input (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    // Text that is not a number gives 0 and is rejected below.
    const auto blockSize = juce::String (argv[3]).getIntValue();

    if (blockSize < 1)
        return failWith ("bad block size");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));

    if (reader == nullptr)
        return failWith ("cannot read " + input.getFullPathName());

    const auto numChannels = (int) reader->numChannels;
    VelmoraAudioProcessor processor;

    juce::StringArray assignments;

    for (int i = 4; i < argc; ++i)
        assignments.add (argv[i]);

    if (const auto error = setParameters (processor, assignments); error.isNotEmpty())
        return failWith (error);

    auto layout = processor.getBusesLayout();
    // A file with one channel asks for mono and one with two for stereo, on both the main input
    // and the main output.
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numChannels);

    if (! processor.setBusesLayout (layout))
        return failWith ("the processor refused " + juce::String (numChannels) + " channels");

    // Records the rate and block size on the processor itself before preparing it.
    processor.setRateAndBufferSizeDetails (reader->sampleRate, blockSize);
    processor.prepareToPlay (reader->sampleRate, blockSize);

    // A file output stream writes after any existing content, so an old output file is removed
    // first.
    output.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (output);

    if (stream->failedToOpen())
        return failWith ("cannot write " + output.getFullPathName());

    juce::WavAudioFormat wav;
    // 32 bits per sample makes a float WAV at the input's rate.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), reader->sampleRate, (unsigned int) numChannels, 32, {}, 0));

    if (writer == nullptr)
        return failWith ("cannot create a WAV writer");

    // Once the writer exists it owns and deletes the stream; before that, the unique pointer still
    // deletes it on failure.
    stream.release();

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < reader->lengthInSamples; position += blockSize)
    {
        // The last block can be short: 1000 samples in blocks of 256 give 256, 256, 256 and 232.
        const auto length = (int) std::min<juce::int64> (blockSize, reader->lengthInSamples - position);
        // Changing the length keeps the allocated memory instead of reallocating for the short
        // final block.
        block.setSize (numChannels, length, false, false, true);
        reader->read (&block, 0, length, position, true, true);
        // Processed in place with no MIDI; the output is written without removing the reported
        // latency.
        processor.processBlock (block, midi);
        writer->writeFromAudioSampleBuffer (block, 0, length);
    }

    processor.releaseResources();
    // The writer is destroyed when main returns, before the processor, and its destruction
    // completes the WAV file.
    return 0;
}
