/*
 * Opens audio files for reading and writes 32-bit float WAV files so that a target only ever
 * appears complete. openAudioFile and checkWritableTarget turn each failure into a message for the
 * user. FloatWavWriter writes into a hidden temporary file beside the target: construct it, check
 * isOpen, call write any number of times, then commit once, which replaces the target. Destroying
 * it without a successful commit deletes the temporary. readAudioFile and writeFloatWav wrap these
 * steps for a whole buffer held in memory.
 */
#include "WavFiles.h"

namespace velmora::host
{

std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, juce::String& error)
{
    // The existence and directory checks come before opening a stream so that each case gets its
    // own message instead of a generic stream status.
    if (! file.exists())
    {
        error = "input file " + file.getFullPathName() + " does not exist";
        return nullptr;
    }

    if (file.isDirectory())
    {
        error = file.getFullPathName() + " is a directory, not an audio file";
        return nullptr;
    }

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (stream->failedToOpen())
    {
        error = "cannot read " + file.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
        return nullptr;
    }

    juce::AudioFormatManager formats;
    // The manager tries each registered format in turn, and the first that accepts the stream
    // makes the reader.
    formats.registerBasicFormats();

    // The manager takes the stream only when a format accepts it.
    if (auto reader = std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (std::move (stream))))
    {
        // A header can be accepted and still give zero channels or no sample rate, which callers
        // would later use as buffer sizes and processing rates.
        if (reader->numChannels < 1 || reader->sampleRate <= 0.0)
        {
            error = file.getFullPathName() + " has no channels or no sample rate";
            return nullptr;
        }

        return reader;
    }

    error = file.getFullPathName() + " is not a WAV file (or not one this program can read)";
    return nullptr;
}

juce::Result checkWritableTarget (const juce::File& target)
{
    // A target that does not exist yet is fine; only its folder must exist and be writable.
    if (target.isDirectory())
        return juce::Result::fail ("output path " + target.getFullPathName() + " is a directory");

    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        return juce::Result::fail ("output folder " + folder.getFullPathName() + " does not exist");

    if (! folder.hasWriteAccess())
        return juce::Result::fail ("output folder " + folder.getFullPathName() + " is not writable");

    return juce::Result::ok();
}

//==============================================================================
FloatWavWriter::FloatWavWriter (const juce::File& target, double sampleRate, int numChannels)
    : temporary (target, juce::TemporaryFile::useHiddenFile)
{
    // Checked again because writeFloatWav reaches this without calling checkWritableTarget; on any
    // failure writer stays null and error holds the reason that write and commit return.
    if (const auto check = checkWritableTarget (target); check.failed())
    {
        error = check.getErrorMessage();
        return;
    }

    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

    if (stream->failedToOpen())
    {
        error = "cannot write beside " + target.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
        return;
    }

    juce::WavAudioFormat wav;
    // Until a writer exists, the stream stays owned by the unique_ptr, so it is freed on each
    // early return. The bit depth of 32 gives float samples in the WAV format.
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (numChannels), 32, {}, 0));

    if (writer == nullptr)
    {
        error = "cannot write a WAV file with " + juce::String (numChannels) + " channels at "
              + juce::String (sampleRate) + " Hz";
        return;
    }

    // Kept as a raw pointer only so that commit can read the stream's status.
    outputStream = stream.release(); // now owned by the writer
}

FloatWavWriter::~FloatWavWriter()
{
    // Resetting the writer first closes the temporary file so that it can be deleted; after a
    // successful commit the temporary has already been moved onto the target.
    writer.reset();
    temporary.deleteTemporaryFile();
}

juce::Result FloatWavWriter::write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (writer == nullptr)
        return juce::Result::fail (error);

    // Errors name the target, not the hidden temporary beside it.
    if (! writer->writeFromAudioSampleBuffer (buffer, startSample, numSamples))
        return juce::Result::fail ("writing " + temporary.getTargetFile().getFullPathName() + " failed (disk full?)");

    return juce::Result::ok();
}

juce::Result FloatWavWriter::commit()
{
    if (writer == nullptr)
        return juce::Result::fail (error);

    // Flushing completes the header; the stream's status then shows any write error so far.
    const bool written = writer->flush() && outputStream->getStatus().wasOk();
    // The writer is closed before the move so the target receives a finished file.
    writer.reset();

    if (! written)
        return juce::Result::fail ("writing " + temporary.getTargetFile().getFullPathName() + " failed (disk full?)");

    // If the move fails, the destructor still deletes the temporary.
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("could not move the finished file to " + temporary.getTargetFile().getFullPathName());

    return juce::Result::ok();
}

//==============================================================================
juce::Result readAudioFile (const juce::File& file, juce::AudioBuffer<float>& samples, double& sampleRate)
{
    juce::String error;
    auto reader = openAudioFile (file, error);

    if (reader == nullptr)
        return juce::Result::fail (error);

    // AudioBuffer sizes are int, so a longer file cannot be read into one buffer.
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        return juce::Result::fail (file.getFullPathName() + " is too long to read at once");

    const auto length = static_cast<int> (reader->lengthInSamples);
    samples.setSize (static_cast<int> (reader->numChannels), length);

    if (! reader->read (&samples, 0, length, 0, true, true))
        return juce::Result::fail ("reading " + file.getFullPathName() + " failed");

    // sampleRate is set only on success, so the caller's value stays untouched on any failure.
    sampleRate = reader->sampleRate;
    return juce::Result::ok();
}

juce::Result writeFloatWav (const juce::File& target, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    // The channel count comes from the buffer, and the target appears only once commit succeeds.
    FloatWavWriter writer (target, sampleRate, samples.getNumChannels());

    if (! writer.isOpen())
        return juce::Result::fail (writer.getError());

    if (const auto written = writer.write (samples, 0, samples.getNumSamples()); written.failed())
        return written;

    return writer.commit();
}

} // namespace velmora::host
