#include "app/StatsWindow.h"

#include "session/Log.h"

#include <QCoreApplication>
#include <QIcon>
#include <QVBoxLayout>

StatsWindow::StatsWindow(Database& db, QObject* parent)
    : QObject(parent)
    , m_db(db)
{
}

StatsWindow::~StatsWindow()
{
    delete m_window;
}

void StatsWindow::show()
{
    if (!m_window) {
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QCoreApplication::translate("StatsWindow", "morlindo: your progress"));
        // Drawn only when the window opens: the icon's rendering keeps a cache that is trimmed by a timer, and an
        // idle program runs none.
        window->setWindowIcon(QIcon(QStringLiteral(":/morlindo/morlindo.svg")));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The window takes its content's size and keeps it.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        m_view = new StatsView(m_db, window);
        connect(m_view, &StatsView::loadFailed, this,
                [](const QString& error) { logLine("morlindo: failed to load stats: " + error.toStdString()); });
        layout->addWidget(m_view);
        m_window = window;
    } else {
        m_view->loadAgainIfIncomplete();
    }
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
