/*
 * Checks SessionBell, which decodes a sound file into float samples with a sample rate and plays
 * them. The bundled sound must decode to 0.8 to 2 s at 44.1 or 48 kHz and have a moderate peak
 * with quiet edges. An unreadable file must leave the bell unloaded and silent. Playing with no
 * audio output must print nothing. StderrCapture collects what reaches standard error until
 * finish.
 */
#include "session/SessionBell.h"

#include "StderrCapture.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QtDebug>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>
#include <string>

namespace {

QString qPath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// An ASSERT here returns only from this helper, and the calling test carries on.
void writeFile(const std::filesystem::path& path, const QByteArray& bytes)
{
    QFile file(qPath(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The largest absolute sample, or 0 for no samples.
float peak(std::span<const float> samples)
{
    float result = 0;
    for (float s : samples)
        result = std::max(result, std::abs(s));
    return result;
}

} // namespace

TEST(SessionBell, TheProgramsBellDecodes)
{
    const SessionBell bell;
    ASSERT_TRUE(bell.isLoaded()) << SessionBell::defaultSoundPath().toStdString();
    EXPECT_TRUE(bell.sampleRate() == 44100 || bell.sampleRate() == 48000) << bell.sampleRate();
    const double seconds = double(bell.samples().size()) / bell.sampleRate();
    EXPECT_GE(seconds, 0.8);
    EXPECT_LE(seconds, 2.0);
}

TEST(SessionBell, TheProgramsBellIsGentle)
{
    const SessionBell bell;
    ASSERT_TRUE(bell.isLoaded());
    const std::span<const float> samples = bell.samples();
    // Samples per millisecond, for example 48 at 48 kHz. The tail check then covers 50 × 48 = 2400
    // samples.
    const auto millisecond = static_cast<std::size_t>(bell.sampleRate() / 1000);

    EXPECT_LT(peak(samples), 0.5f) << "peak must stay below -6 dBFS";
    EXPECT_GT(peak(samples), 0.1f) << "and still be heard";
    EXPECT_LT(peak(samples.first(millisecond)), 0.05f) << "a loud first millisecond clicks";
    EXPECT_LT(peak(samples.last(50 * millisecond)), 0.01f) << "the bell must have died away at the end";
    EXPECT_LT(std::abs(samples.back()), 0.001f) << "stopping on a loud sample clicks";
}

TEST(SessionBell, AnUnreadableSoundLeavesTheBellSilent)
{
    TempDir dir;
    QFile real(SessionBell::defaultSoundPath());
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray bellBytes = real.readAll();

    writeFile(dir / "empty.aifc", {});
    writeFile(dir / "garbage.aifc", QByteArray("this is no sound at all, only words").repeated(100));
    // The first 64 bytes of the real sound give a header with no audio after it.
    writeFile(dir / "header-only.aifc", bellBytes.left(64));
    // A folder with the sound's extension must fail like an unreadable file.
    std::filesystem::create_directory(dir / "folder.aifc");

    for (const char* name : {"missing.aifc", "empty.aifc", "garbage.aifc", "header-only.aifc", "folder.aifc"}) {
        SCOPED_TRACE(name);
        StderrCapture stderrCapture;
        SessionBell bell(qPath(dir / name));
        // Playing an unloaded bell twice must print nothing and change nothing.
        bell.play();
        bell.play();
        EXPECT_FALSE(bell.isLoaded());
        EXPECT_TRUE(bell.samples().empty());
        EXPECT_EQ(stderrCapture.finish(), "");
    }
}

TEST(SessionBell, PlayingWithoutAnAudioOutputSaysNothing)
{
    // The first look for an output in a process is where Qt reports the missing sound server, so this has to
    // be the test's first use of Qt Multimedia.
    StderrCapture stderrCapture;
    SessionBell bell;
    ASSERT_TRUE(bell.isLoaded());
    bell.play();
    bell.play();
    // Posted events run before the capture ends, so messages from queued playback work are caught
    // too.
    QCoreApplication::processEvents();
    EXPECT_EQ(stderrCapture.finish(), "");
}

TEST(SessionBell, OnlyTheSoundServersMessagesAreKeptQuiet)
{
    // The bell plays first, so the message handling is in the state that playback leaves it. Only
    // the two sound-server messages must vanish, and the other warning still appears with its
    // newline.
    SessionBell bell;
    bell.play();

    StderrCapture stderrCapture;
    qWarning("PulseAudioService: pa_context_connect() failed");
    qCritical() << QStringLiteral("PulseAudioService: Connection failure: Connection refused");
    qWarning("session test: a message of somebody else");
    EXPECT_EQ(stderrCapture.finish(), "session test: a message of somebody else\n");
}
