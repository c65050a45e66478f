/*
 * Checks encodePcm, which turns mono float samples at a given rate into raw bytes for a
 * QAudioFormat. It converts each sample to the format's sample type with clipping, copies it to
 * every channel and resamples to the format's rate. decode reads the bytes back as samples in host
 * byte order.
 */
#include "session/PcmEncoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

QAudioFormat makeFormat(int rate, int channels, QAudioFormat::SampleFormat sampleFormat)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(sampleFormat);
    return format;
}

template <typename Sample> std::vector<Sample> decode(const QByteArray& pcm)
{
    // Bytes left over after the last whole sample are dropped.
    std::vector<Sample> samples(static_cast<std::size_t>(pcm.size()) / sizeof(Sample));
    std::memcpy(samples.data(), pcm.constData(), samples.size() * sizeof(Sample));
    return samples;
}

// Every sample a 16-bit file can hold, as libsndfile hands it over when reading floats.
constexpr float fromInt16(int value)
{
    // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just below 1.0, so the round trip
    // can be exact.
    return static_cast<float>(value) / 32768.0f;
}

} // namespace

TEST(PcmEncoding, SampleFormatsCoverTheFullScaleAndClipBeyondIt)
{
    const std::vector<float> mono{0.0f, 0.5f, -1.0f, 1.0f, 1.5f, -2.0f};

    // For Int16, 0.5 becomes 0.5 × 32768 = 16384, 1.0 and 1.5 clip to 32767, and -2.0 clips to
    // -32768. For UInt8, the samples are offset by 128 with the same halving scale, so 0.5 becomes
    // 192.
    EXPECT_EQ(decode<std::int16_t>(encodePcm(mono, 8000, makeFormat(8000, 1, QAudioFormat::Int16))),
              (std::vector<std::int16_t>{0, 16384, -32768, 32767, 32767, -32768}));
    EXPECT_EQ(decode<std::uint8_t>(encodePcm(mono, 8000, makeFormat(8000, 1, QAudioFormat::UInt8))),
              (std::vector<std::uint8_t>{128, 192, 0, 255, 255, 0}));
    EXPECT_EQ(decode<std::int32_t>(encodePcm(mono, 8000, makeFormat(8000, 1, QAudioFormat::Int32))),
              (std::vector<std::int32_t>{0, 1073741824, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN}));
    EXPECT_EQ(decode<float>(encodePcm(mono, 8000, makeFormat(8000, 1, QAudioFormat::Float))),
              (std::vector<float>{0.0f, 0.5f, -1.0f, 1.0f, 1.0f, -1.0f}));
}

TEST(PcmEncoding, SixteenBitSamplesComeBackUnchanged)
{
    const std::vector<int> values{-32768, -32767, -12345, -1, 0, 1, 9830, 32766, 32767};
    std::vector<float> mono;
    for (int v : values)
        mono.push_back(fromInt16(v));

    const auto samples = decode<std::int16_t>(encodePcm(mono, 44100, makeFormat(44100, 1, QAudioFormat::Int16)));
    EXPECT_EQ(std::vector<int>(samples.begin(), samples.end()), values);
}

TEST(PcmEncoding, EveryChannelCarriesTheSameSample)
{
    const std::vector<float> mono{0.25f, -0.5f};
    EXPECT_EQ(decode<float>(encodePcm(mono, 48000, makeFormat(48000, 2, QAudioFormat::Float))),
              (std::vector<float>{0.25f, 0.25f, -0.5f, -0.5f}));
}

TEST(PcmEncoding, OtherRatesAreInterpolatedAndKeepTheDuration)
{
    const std::vector<float> mono{0.0f, 0.5f, 1.0f, 0.0f};

    // Doubling the rate turns four samples into eight, with midpoints interpolated and a zero
    // after the final sample. Halving the rate keeps samples 0 and 2.
    EXPECT_EQ(decode<float>(encodePcm(mono, 1000, makeFormat(2000, 1, QAudioFormat::Float))),
              (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.5f, 0.0f, 0.0f}));
    EXPECT_EQ(decode<float>(encodePcm(mono, 2000, makeFormat(1000, 1, QAudioFormat::Float))),
              (std::vector<float>{0.0f, 1.0f}));

    const std::vector<float> second(44100, 0.1f);
    // One second at 44.1 kHz becomes 48000 Int16 samples, or 96000 bytes.
    EXPECT_EQ(encodePcm(second, 44100, makeFormat(48000, 1, QAudioFormat::Int16)).size(), 48000 * 2);
}

TEST(PcmEncoding, NothingForAnIncompleteFormatOrNoSound)
{
    const std::vector<float> mono{0.5f};
    // A default format, an Unknown sample type, a source rate of zero and an empty input each give
    // empty bytes.
    EXPECT_TRUE(encodePcm(mono, 8000, QAudioFormat()).isEmpty());
    EXPECT_TRUE(encodePcm(mono, 8000, makeFormat(8000, 1, QAudioFormat::Unknown)).isEmpty());
    EXPECT_TRUE(encodePcm(mono, 0, makeFormat(8000, 1, QAudioFormat::Int16)).isEmpty());
    EXPECT_TRUE(encodePcm({}, 8000, makeFormat(8000, 1, QAudioFormat::Int16)).isEmpty());
}
