#include "session/PcmEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

template <typename Int> Int scaled(float value, double fullScale, double offset = 0)
{
    const double v = std::round(value * fullScale + offset);
    return static_cast<Int>(
        std::clamp(v, double(std::numeric_limits<Int>::min()), double(std::numeric_limits<Int>::max())));
}

template <typename Sample> char* put(char* out, Sample sample, int channels)
{
    for (int c = 0; c < channels; ++c) {
        std::memcpy(out, &sample, sizeof sample);
        out += sizeof sample;
    }
    return out;
}

} // namespace

QByteArray encodePcm(std::span<const float> mono, int sourceRate, const QAudioFormat& format)
{
    const int targetRate = format.sampleRate();
    const int channels = format.channelCount();
    if (mono.empty() || sourceRate <= 0 || targetRate <= 0 || channels <= 0 || format.bytesPerSample() <= 0)
        return {};

    const auto frames = static_cast<qsizetype>(std::int64_t(mono.size()) * targetRate / sourceRate);
    QByteArray pcm(frames * format.bytesPerFrame(), Qt::Uninitialized);
    char* out = pcm.data();
    const double step = double(sourceRate) / targetRate;
    for (qsizetype i = 0; i < frames; ++i) {
        const double position = double(i) * step;
        const auto index = static_cast<std::size_t>(position);
        const auto next = std::min(index + 1, mono.size() - 1);
        const auto fraction = static_cast<float>(position - double(index));
        const float value = std::clamp(mono[index] + (mono[next] - mono[index]) * fraction, -1.0f, 1.0f);

        // Integer full scale is 2^(bits - 1), as libsndfile uses when it reads integer samples as floats, so that
        // the bell's 16-bit samples reach a 16-bit output unchanged; +1.0 clips to one step below.
        switch (format.sampleFormat()) {
        case QAudioFormat::UInt8:
            out = put(out, scaled<std::uint8_t>(value, 128.0, 128.0), channels);
            break;
        case QAudioFormat::Int16:
            out = put(out, scaled<std::int16_t>(value, 32768.0), channels);
            break;
        case QAudioFormat::Int32:
            out = put(out, scaled<std::int32_t>(value, 2147483648.0), channels);
            break;
        case QAudioFormat::Float:
            out = put(out, value, channels);
            break;
        case QAudioFormat::Unknown:
        case QAudioFormat::NSampleFormats:
            return {};
        }
    }
    return pcm;
}
