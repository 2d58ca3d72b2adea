#pragma once

// String IDs of the four parameters. Every reader looks a parameter up by one of these IDs
// through the parameter tree; nothing caches a pointer to a parameter or its raw value.
namespace ParameterIDs
{
    inline constexpr const char* intensity = "INTENSITY";
    inline constexpr const char* model = "MODEL";
    inline constexpr const char* quality = "QUALITY";
    inline constexpr const char* autoGain = "AUTOGAIN";
} // namespace ParameterIDs

// Choice indices of MODEL, as the audio thread reads them (raw value truncated to int).
enum Model : int
{
    MAGNETIC = 0,
    TUBE = 1,
    TRANSFORMER = 2,
    DIODE = 3
};

// Choice indices of QUALITY: host rate, 2x and 4x oversampling.
enum Quality : int
{
    LOW = 0,
    MID = 1,
    HIGH = 2
};

// The texts of the MODEL and QUALITY choices, by choice index.
inline constexpr const char* modelNames[] { "MAGNETIC", "TUBE", "TRANSFORMER", "DIODE" };
inline constexpr const char* qualityNames[] { "LOW", "MID", "HIGH" };
