#pragma once

#include "stats/StatsView.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

// The window scene "morlindo: your progress". Each opening makes a top-level window with a fresh StatsView over
// the store, so the history is read once per opening, and once more when it is chosen again while open after a
// read failed; such a failure is logged as "morlindo: failed to load stats: " and the error. The window's size is
// its content's and cannot be changed. Closing the window destroys it with its content. Main thread only.
class StatsWindow : public QObject {
    Q_OBJECT

public:
    explicit StatsWindow(Database& db, QObject* parent = nullptr);
    // Closes an open window.
    ~StatsWindow() override;

    // Opens the window, or raises and activates the open one, reading the store again only when a read of the
    // last load failed.
    void show();

    // The open window; null while it is closed.
    QWidget* window() const { return m_window; }
    StatsView* view() const { return m_view; }

private:
    Database& m_db;
    QPointer<QWidget> m_window;
    QPointer<StatsView> m_view;
};
