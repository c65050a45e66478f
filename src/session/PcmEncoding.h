#pragma once

#include <QAudioFormat>
#include <QByteArray>

#include <span>

// Turns mono samples in [-1, 1] at sourceRate into raw PCM in format: its sample rate (by linear interpolation),
// its channel count (the same sample in every channel) and its sample format, in native byte order as Qt
// Multimedia expects. Values outside [-1, 1] are clipped. Empty for a format without a known sample format.
QByteArray encodePcm(std::span<const float> mono, int sourceRate, const QAudioFormat& format);
