#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

class VelmoraAudioProcessor;

// The plug-in window: a fixed 600 x 450 web view showing the embedded page. The page reaches
// the four parameters through one relay per parameter, each bound to its parameter by an
// attachment, and receives the input and output levels as events about 30 times a second.
class VelmoraAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    private juce::Timer
{
public:
    explicit VelmoraAudioProcessorEditor (VelmoraAudioProcessor& owner);
    ~VelmoraAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int width = 600;
    static constexpr int height = 450;
    static constexpr int levelIntervalMs = 33;

private:
    void timerCallback() override;

    // Declaration order is lifetime order: the relays outlive the web view that holds their
    // options, and both outlive the attachments that talk to them.
    VelmoraAudioProcessor& processorRef;

    std::unique_ptr<juce::WebSliderRelay> intensityRelay;
    std::unique_ptr<juce::WebSliderRelay> modelRelay;
    std::unique_ptr<juce::WebSliderRelay> qualityRelay;
    std::unique_ptr<juce::WebToggleButtonRelay> autogainRelay;

    std::unique_ptr<juce::WebBrowserComponent> webView;

    std::unique_ptr<juce::WebSliderParameterAttachment> intensityAttachment;
    std::unique_ptr<juce::WebSliderParameterAttachment> modelAttachment;
    std::unique_ptr<juce::WebSliderParameterAttachment> qualityAttachment;
    std::unique_ptr<juce::WebToggleButtonParameterAttachment> autogainAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraAudioProcessorEditor)
};
