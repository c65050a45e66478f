#include "session/SessionBell.h"

#include "session/PcmEncoding.h"

#include <QAudioSink>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>

#include <sndfile.h>

#include <algorithm>
#include <numeric>

namespace {

// A bell lasts a second or two; a file much longer than that (here: more than a minute of stereo at 192 kHz) is
// not our bell and not worth the memory.
constexpr sf_count_t maxSamples = sf_count_t(60) * 192000 * 2;

const QString installedSoundPath = QStringLiteral("/../share/morlindo/bell.aifc");
const QString builtSoundPath = QStringLiteral(MORLINDO_RESOURCE_DIR "/bell.aifc");

// WORKAROUND: Qt Multimedia 6.4 reports an unreachable PulseAudio server with qWarning and qCritical in the
// default category ("PulseAudioService: pa_context_connect() failed", "PulseAudioService: Connection failure:
// ..."), the second again at every reconnection attempt, every three seconds. Without a sound server the bell is
// meant to be silent, so these lines, and only these, are dropped for the rest of the process; every other
// message goes on to the handler that was in place.
const QString soundServerPrefix = QStringLiteral("PulseAudioService:");
const QString quotedSoundServerPrefix = QStringLiteral("\"PulseAudioService:");
QtMessageHandler previousMessageHandler = nullptr;

void dropSoundServerMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(soundServerPrefix) || message.startsWith(quotedSoundServerPrefix))
        return;
    previousMessageHandler(type, context, message);
}

QAudioDevice defaultOutput()
{
    static const bool filtered = [] {
        previousMessageHandler = qInstallMessageHandler(dropSoundServerMessages);
        return true;
    }();
    (void)filtered;
    return QMediaDevices::defaultAudioOutput();
}

} // namespace

SessionBell::SessionBell()
    : SessionBell(defaultSoundPath())
{
}

SessionBell::SessionBell(const QString& soundPath)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(soundPath).constData(), SFM_READ, &info);
    if (file == nullptr)
        return;
    if (info.frames > 0 && info.channels > 0 && info.samplerate > 0 && info.frames <= maxSamples / info.channels) {
        const auto channels = static_cast<std::size_t>(info.channels);
        std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * channels);
        const auto frames
            = static_cast<std::size_t>(std::max<sf_count_t>(sf_readf_float(file, interleaved.data(), info.frames), 0));
        m_samples.resize(frames);
        for (std::size_t frame = 0; frame < frames; ++frame) {
            const float* first = &interleaved[frame * channels];
            m_samples[frame] = std::accumulate(first, first + channels, 0.0f) / static_cast<float>(channels);
        }
        m_sampleRate = info.samplerate;
    }
    sf_close(file);
}

SessionBell::~SessionBell() = default;

QString SessionBell::defaultSoundPath()
{
    if (QCoreApplication::instance() != nullptr) {
        const QString installed = QCoreApplication::applicationDirPath() + installedSoundPath;
        if (QFileInfo::exists(installed))
            return installed;
    }
    return builtSoundPath;
}

void SessionBell::play()
{
    if (!isLoaded())
        return;
    const QAudioDevice device = defaultOutput();
    if (device.isNull()) {
        // Nothing to play on; a sink without a device would only make Qt print a warning.
        if (m_sink)
            m_sink->stop();
        return;
    }
    if (!m_sink || device != m_device)
        useDevice(device);
    if (!m_sink)
        return;
    m_sink->stop();
    m_pcm.seek(0);
    m_sink->start(&m_pcm);
}

void SessionBell::useDevice(const QAudioDevice& device)
{
    m_sink.reset();
    m_pcm.close();
    m_device = device;

    QAudioFormat format;
    format.setSampleRate(m_sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();

    QByteArray pcm = encodePcm(m_samples, m_sampleRate, format);
    if (pcm.isEmpty())
        return;
    m_pcm.setData(pcm);
    m_pcm.open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(device, format);

    // A sink that has played everything stays open and idle; stopping it closes the stream, so that the sound
    // server can let the output sleep. Queued, and the state read again, because play() may have started the
    // sound anew in between.
    QAudioSink* sink = m_sink.get();
    QObject::connect(
        sink, &QAudioSink::stateChanged, sink,
        [sink] {
            if (sink->state() == QAudio::IdleState)
                sink->stop();
        },
        Qt::QueuedConnection);
}
