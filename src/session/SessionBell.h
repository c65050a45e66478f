#pragma once

#include <QAudioDevice>
#include <QBuffer>
#include <QString>

#include <memory>
#include <vector>

class QAudioSink;

// The bell that rings when a timed session starts and when it runs out. Decodes the sound once, at construction,
// and plays it on the default audio output. A sound that cannot be read or an output that does not exist means
// silence: nothing is reported. Main thread only; playing needs a running Qt event loop.
class SessionBell {
public:
    // The program's own bell sound, see defaultSoundPath().
    SessionBell();
    explicit SessionBell(const QString& soundPath);
    ~SessionBell();

    SessionBell(const SessionBell&) = delete;
    SessionBell& operator=(const SessionBell&) = delete;

    // Stops the sound if it is playing and plays it again from its beginning; does nothing without a sound or an
    // audio output.
    void play();

    bool isLoaded() const { return !m_samples.empty(); }
    // The decoded sound, mixed down to mono, in [-1, 1]; empty when it did not load.
    const std::vector<float>& samples() const { return m_samples; }
    int sampleRate() const { return m_sampleRate; }

    // An installed program (<prefix>/bin/morlindo) finds <prefix>/share/morlindo/bell.aifc next to it; a program
    // run from its build folder finds resources/bell.aifc in the source tree it was built from.
    static QString defaultSoundPath();

private:
    void useDevice(const QAudioDevice& device);

    std::vector<float> m_samples;
    int m_sampleRate = 0;
    QAudioDevice m_device;
    // The sound in m_sink's format. Declared before m_sink, which reads from it and so has to go first.
    QBuffer m_pcm;
    std::unique_ptr<QAudioSink> m_sink;
};
