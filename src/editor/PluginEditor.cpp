/*
 * Builds the editor's web view, binds each of the four parameters to the page through a relay and
 * an attachment, and sends meter levels to the page from a timer. The relays are created first
 * because the web view's options are taken from them. The attachments follow, and then the page is
 * loaded. The timer starts only once everything it touches exists, and it is stopped before any
 * member is released.
 */
#include "editor/PluginEditor.h"

#include "PluginProcessor.h"
#include "editor/ResourceProvider.h"

namespace
{
    juce::WebBrowserComponent::Options makeWebViewOptions (juce::WebSliderRelay& intensity,
                                                           juce::WebSliderRelay& model,
                                                           juce::WebSliderRelay& quality,
                                                           juce::WebToggleButtonRelay& autogain)
    {
        using Options = juce::WebBrowserComponent::Options;

        // Each withOptionsFrom adds a relay's integration to the options, so the relays must exist
        // before the web view is built.
        return Options {}
            .withBackend (Options::Backend::webview2)
            .withWinWebView2Options (Options::WinWebView2 {}
                                         .withUserDataFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)))
            .withNativeIntegrationEnabled()
            .withResourceProvider (velmora::getResource)
            .withOptionsFrom (intensity)
            .withOptionsFrom (model)
            .withOptionsFrom (quality)
            .withOptionsFrom (autogain);
    }
} // namespace

VelmoraAudioProcessorEditor::VelmoraAudioProcessorEditor (VelmoraAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processorRef (owner)
{
    intensityRelay = std::make_unique<juce::WebSliderRelay> (ParameterIDs::intensity);
    modelRelay = std::make_unique<juce::WebSliderRelay> (ParameterIDs::model);
    qualityRelay = std::make_unique<juce::WebSliderRelay> (ParameterIDs::quality);
    autogainRelay = std::make_unique<juce::WebToggleButtonRelay> (ParameterIDs::autoGain);

    webView = std::make_unique<juce::WebBrowserComponent> (
        makeWebViewOptions (*intensityRelay, *modelRelay, *qualityRelay, *autogainRelay));

    auto& parameters = processorRef.parameters;
    // Each parameter is looked up by ID and dereferenced, so every ID must name an existing
    // parameter. The nullptr means no undo manager.
    intensityAttachment = std::make_unique<juce::WebSliderParameterAttachment> (
        *parameters.getParameter (ParameterIDs::intensity), *intensityRelay, nullptr);
    modelAttachment = std::make_unique<juce::WebSliderParameterAttachment> (
        *parameters.getParameter (ParameterIDs::model), *modelRelay, nullptr);
    qualityAttachment = std::make_unique<juce::WebSliderParameterAttachment> (
        *parameters.getParameter (ParameterIDs::quality), *qualityRelay, nullptr);
    autogainAttachment = std::make_unique<juce::WebToggleButtonParameterAttachment> (
        *parameters.getParameter (ParameterIDs::autoGain), *autogainRelay, nullptr);

    addAndMakeVisible (*webView);
    // The page is requested from the resource provider root, so getResource serves it and every
    // file it loads.
    webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    setSize (width, height);
    startTimer (levelIntervalMs);
}

VelmoraAudioProcessorEditor::~VelmoraAudioProcessorEditor()
{
    // No tick may run while the members are being released (in reverse declaration order).
    stopTimer();
}

void VelmoraAudioProcessorEditor::paint (juce::Graphics&)
{
    // The web view covers the whole editor.
}

void VelmoraAudioProcessorEditor::resized()
{
    webView->setBounds (0, 0, getWidth(), getHeight());
}

void VelmoraAudioProcessorEditor::timerCallback()
{
    // Relaxed loads are enough here: each level is read as a single value, and the two levels need
    // not match each other.
    const double input = processorRef.inputLevelDb.load (std::memory_order_relaxed);
    const double output = processorRef.outputLevelDb.load (std::memory_order_relaxed);

    webView->emitEventIfBrowserIsVisible ("inputLevel", input);
    webView->emitEventIfBrowserIsVisible ("outputLevel", output);
}
