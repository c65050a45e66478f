/*
 * Drives the statistics window against a real data file. It checks what each load reads and what
 * it shows when a read fails, how the cards format values for the desktop's locale variables and
 * the user's zone, when the window reads again, and how it looks in large fonts, a dark palette
 * and exact pixels. The History fixture writes sessions through the store at moments the test
 * picks, and can change the file behind the store's back over a second connection. Small RAII
 * holders set the application font, palette, locale variables and ICU default zone for one test or
 * row and put the previous ones back when destroyed.
 */
#include "stats/StatsView.h"
#include "StatsTestSupport.h"
#include "stats/AccuracyCard.h"
#include "stats/AccuracyChart.h"
#include "stats/ChartDateAxisItem.h"
#include "stats/ChartMath.h"
#include "stats/StatsStyle.h"
#include "stats/StatsTexts.h"
#include "stats/SummaryCards.h"
#include "store/StoreFixture.h"
#include "support/HeldFile.h"

#include "BuildConfig.h"

#include <QAccessible>
#include <QApplication>
#include <QChart>
#include <QDesktopServices>
#include <QGraphicsRectItem>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace std::chrono_literals;

namespace {

// Receives the addresses that the window hands to the desktop, in place of a mail program.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Registers the open slot by name for mailto links, so QDesktopServices::openUrl calls it
    // instead of a mail program. The destructor removes the handler so later tests reach the
    // desktop again.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); }

    // Every address given to the slot, in the order of the calls.
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Looks up a card's line by object name. A missing label becomes a text that names it, so the
// comparison fails readably instead of dereferencing null.
QString lineText(const QWidget& card, const char* line)
{
    const auto* label = card.findChild<QLabel*>(QString::fromUtf8(line));
    return label ? label->text() : QStringLiteral("<no line %1>").arg(QString::fromUtf8(line));
}

} // namespace

// A data file written through the store as the program writes it, and changed behind its back through a second
// connection as other software could.
class History : public HistoryFile {
public:
    History()
    {
        // The view's clock returns loadTime, so the practice-day run is counted up to that fixed
        // moment, not to the real time.
        m_viewClock = [this] { return loadTime; };
    }
    using HistoryFile::dataFile;

    // The practice-day run is counted up to the moment the window loads, fixed so that 24 hours before it is
    // yesterday in every zone: no zone changes its clocks on 3 or 4 May 2026.
    const Database::TimePoint loadTime = utc("2026-05-04 12:00:00.000");
    // One minute before the load, so the sessions of today start before the view counts.
    const Database::TimePoint today = loadTime - 1min;
    // Exactly 24 hours earlier, which by the reasoning above is the previous calendar day in any
    // zone.
    const Database::TimePoint yesterday = today - 24h;

    // A session of five minutes (unended when `ended` is false) with its counts and streaks.
    std::int64_t addSession(Database::TimePoint start, bool ended, std::int64_t backspace, std::int64_t other,
                            std::initializer_list<std::int64_t> streaks = {})
    {
        // The store stamps each write with m_now, so the session starts at start. The clock is
        // moved on before endSession, so the end is stamped five minutes later.
        m_now = start;
        const auto id = db().startSession(std::nullopt, 300);
        // Skipped when both are zero, which gives the sessions without counts that several load
        // cases rely on.
        if (backspace + other > 0)
            db().incrementCounts(id, counts(backspace, other));
        for (auto length : streaks)
            db().recordStreak(id, length, 10.0);
        m_now = start + 5min;
        if (ended)
            db().endSession(id);
        return id;
    }

    // Two ended sessions, yesterday and today; the best streak, 40 keys, yesterday.
    void seedTwoDays()
    {
        // Yesterday has 2 backspaces, 98 other keys and streaks of 40 and 12. Today has 1 and 49
        // with a streak of 25. So two points, a two-day run, and a best streak of 40.
        addSession(yesterday, true, 2, 98, {40, 12});
        addSession(today, true, 1, 49, {25});
    }

    void execute(const std::string& sql)
    {
        // A separate connection writes straight to the file, as another program would, past the
        // store's own connection. It closes when the call returns.
        SQLite::Database connection(dataFile(), SQLite::OPEN_READWRITE);
        connection.exec(sql);
    }
};

TEST(StatsView, LoadsWhatTheFileHoldsAndSubstitutesEachFailingRead)
{
    // pointIDs and pointHasWPM describe the chart's points in order. dayStreak is the practice-day
    // run. bestCount is absent when there is no best streak or its read failed.
    struct Expected {
        std::vector<std::int64_t> pointIDs;
        std::vector<bool> pointHasWPM;
        std::int64_t dayStreak;
        std::optional<std::int64_t> bestCount;
    };
    const struct {
        const char* name;
        std::function<void(History&)> seed;
        Expected expected;
    } cases[] = {
        {"a file without sessions", [](History&) {}, {{}, {}, 0, std::nullopt}},
        {"two practice days", [](History& t) { t.seedTwoDays(); }, {{1, 2}, {true, true}, 2, 40}},
        {"a session still recording",
         [](History& t) {
             t.seedTwoDays();
             // An unended session shows as a third point without a wpm, and its 60-key streak
             // becomes the best.
             t.addSession(t.today + 1s, false, 0, 30, {60});
         },
         {{1, 2, 3}, {true, true, false}, 2, 60}},
        {"sessions without counts still make practice days",
         [](History& t) {
             t.seedTwoDays();
             // Two sessions without counts, the day before yesterday and today, add no points but
             // lengthen the run from 2 to 3 days.
             t.addSession(t.yesterday - 24h, true, 0, 0);
             t.addSession(t.today + 1s, false, 0, 0);
         },
         {{1, 2}, {true, true}, 3, 40}},
        {"the best streak's session start is no date",
         [](History& t) {
             t.seedTwoDays();
             // Its 500-key streak would be the best, so the best-streak read has to date it
             // through the start corrupted next.
             const auto id = t.addSession(t.yesterday - 24h, true, 0, 0, {500});
             t.execute("UPDATE sessions SET started_at = 'not a date' WHERE id = " + std::to_string(id));
         },
         // The practice days read every start, so they fail too; the sessions with counts still load.
         {{1, 2}, {true, true}, 0, std::nullopt}},
        {"the session rows fail alone",
         [](History& t) {
             t.seedTwoDays();
             // An end that does not parse on session 2 fails only the session rows. No points
             // show, while the run and the best streak still load.
             t.execute("UPDATE sessions SET ended_at = 'soon' WHERE id = 2");
         },
         {{}, {}, 2, 40}},
        {"the practice days fail alone",
         [](History& t) {
             t.seedTwoDays();
             const auto id = t.addSession(t.today + 1s, false, 0, 0);
             // This session has no counts and so is no point. Only the practice-day read sees its
             // bad start, and the run falls back to 0.
             t.execute("UPDATE sessions SET started_at = 'someday' WHERE id = " + std::to_string(id));
         },
         {{1, 2}, {true, true}, 0, 40}},
        {"the best streak fails alone",
         [](History& t) {
             t.seedTwoDays();
             // Without the streaks table only the best-streak read fails; points and run still
             // load.
             t.execute("DROP TABLE streaks");
         },
         {{1, 2}, {true, true}, 2, std::nullopt}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh file and view for each case, so no case sees another's rows.
        History history;
        c.seed(history);
        const auto view = history.openView();

        std::vector<std::int64_t> ids;
        std::vector<bool> hasWPM;
        for (const auto& point : view->points()) {
            ids.push_back(point.id);
            hasWPM.push_back(point.wpm.has_value());
        }
        EXPECT_EQ(ids, c.expected.pointIDs);
        EXPECT_EQ(hasWPM, c.expected.pointHasWPM);
        EXPECT_EQ(view->dayStreak(), c.expected.dayStreak);
        // The ASSERT ends the test before the dereference below when presence differs.
        ASSERT_EQ(view->bestStreak().has_value(), c.expected.bestCount.has_value());
        if (c.expected.bestCount) {
            EXPECT_EQ(view->bestStreak()->count, *c.expected.bestCount);
        }
    }
}

TEST(StatsView, CardsShowTheLoadedValuesInTheDesktopsFormatsAndTheUsersZone)
{
    // Each row sets the four locale variables and the default zone, then reads the streak,
    // best-streak and accuracy cards. The day unit stays English in every row, while counts and
    // dates follow the locale. The 12345-key best streak's session starts at 2025-04-30 23:30 UTC:
    // that is 30 April in UTC and 1 May in Tokyo, nine hours ahead.
    const struct {
        const char* name;
        FormatVariables formats;
        const char* zone;
        bool seeded;
        const char* dayCount;
        const char* dayUnit;
        const char* bestCount;
        const char* bestDate;
        bool emptyState;
    } cases[] = {
        {"empty", {"en_US.UTF-8", {}, {}, {}}, "UTC", false, "0", "days", "—", " ", true},
        {"seeded", {"en_US.UTF-8", {}, {}, {}}, "UTC", true, "2", "days", "12,345", "30th April 2025", false},
        {"german", {"de_DE.UTF-8", {}, {}, {}}, "UTC", true, "2", "days", "12.345", "30. April 2025", false},
        {"LANG alone", {{}, {}, {}, "fr_FR.UTF-8"}, "UTC", true, "2", "days", "12\u202f345", "30e avril 2025", false},
        {"dates from LC_TIME, numbers from LC_NUMERIC",
         {{}, "de_DE.UTF-8", "fr_FR.UTF-8", "en_GB.UTF-8"},
         "UTC",
         true,
         "2",
         "days",
         "12\u202f345",
         "30. April 2025",
         false},
        {"numbers from LANG without LC_NUMERIC",
         {{}, "de_DE.UTF-8", {}, "en_GB.UTF-8"},
         "UTC",
         true,
         "2",
         "days",
         "12,345",
         "30. April 2025",
         false},
        {"LC_ALL over both",
         {"en_GB.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "pt_BR.UTF-8"},
         "UTC",
         true,
         "2",
         "days",
         "12,345",
         "30th April 2025",
         false},
        {"nothing set: the C locale", {{}, {}, {}, {}}, "UTC", true, "2", "days", "12345", "30th April 2025", false},
        // The best streak's session started at 23:30 UTC, already the next day in Tokyo.
        {"a zone whose day is ahead of UTC's",
         {"en_US.UTF-8", {}, {}, {}},
         "Asia/Tokyo",
         true,
         "2",
         "days",
         "12,345",
         "1st May 2025",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are declared before History, so they outlive the view and the file and are restored
        // only after those are gone. Each row's settings are undone before the next row sets its
        // own.
        const DesktopFormats formats(c.formats);
        const DefaultTimeZone zone(c.zone);
        History history;
        if (c.seeded) {
            history.seedTwoDays();
            // The best streak, in a session long ago that counted no keys.
            history.addSession(utc("2025-04-30 23:30:00"), true, 0, 0, {12345});
        }
        const auto view = history.openView();

        const auto* streak = view->findChild<StreakBox*>();
        const auto* best = view->findChild<BestStreakBox*>();
        const auto* accuracy = view->findChild<AccuracyCard*>();
        ASSERT_TRUE(streak && best && accuracy);
        EXPECT_EQ(lineText(*streak, "title"), QStringLiteral("practice streak"));
        EXPECT_EQ(lineText(*streak, "dayCount"), QString::fromUtf8(c.dayCount));
        EXPECT_EQ(lineText(*streak, "dayUnit"), QString::fromUtf8(c.dayUnit));
        EXPECT_EQ(lineText(*best, "title"), QStringLiteral("best typing streak"));
        EXPECT_EQ(lineText(*best, "bestCount"), QString::fromUtf8(c.bestCount));
        EXPECT_EQ(lineText(*best, "unit"), QStringLiteral("characters"));
        EXPECT_EQ(lineText(*best, "bestDate"), QString::fromUtf8(c.bestDate));
        EXPECT_EQ(lineText(*accuracy, "title"), QStringLiteral("accuracy vs words per minute"));
        // The empty-state line shows only when there are no points to draw.
        EXPECT_EQ(accuracy->findChild<QLabel*>(QStringLiteral("emptyState"))->isVisible(), c.emptyState);
        keepGrab(view->grab().toImage(), QString::fromUtf8(c.name));
    }
}

TEST(StatsView, PracticeDaysAreTheDaysOfTheUsersZone)
{
    // Two sessions an hour apart around the last midnight but one in the zone: yesterday and the day before there,
    // and none today. In UTC, fourteen hours behind, they fall on one day.
    const char* kiritimati = "Pacific/Kiritimati";
    const DefaultTimeZone zone(kiritimati);
    History history;
    // The midnight that starts yesterday in that zone is found by truncating the load time to its
    // day in the zone's calendar and stepping back one day.
    const auto calendar = calendarIn(kiritimati);
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(chartMath::msecsSinceEpoch(history.loadTime), status);
    for (const auto field : {UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND, UCAL_MILLISECOND})
        calendar->set(field, 0);
    calendar->add(UCAL_DATE, -1, status);
    const auto yesterday = *chartMath::instantAtMSecs(calendar->getTime(status));
    ASSERT_TRUE(U_SUCCESS(status));

    // Half an hour before that midnight is the day before yesterday, and half an hour after is
    // yesterday. With nothing today the run is still 2. In UTC both fall on one date, so a UTC
    // count would give 1.
    history.addSession(yesterday - 30min, true, 1, 9);
    history.addSession(yesterday + 30min, true, 1, 9);
    const auto view = history.openView();
    EXPECT_EQ(view->dayStreak(), 2);
    EXPECT_EQ(lineText(*view->findChild<StreakBox*>(), "dayCount"), QStringLiteral("2"));
}

TEST(StatsView, ABestCountTooWideForTheCardShrinksButStaysWhole)
{
    History history;
    // 1,234,567,890 is too wide for the card at its usual size.
    history.addSession(history.today, true, 0, 10, {1'234'567'890});
    const auto view = history.openView();
    const auto* best = view->findChild<BestStreakBox*>();
    ASSERT_NE(best, nullptr);
    const auto* count = best->findChild<QLabel*>(QStringLiteral("bestCount"));
    ASSERT_NE(count, nullptr);

    EXPECT_EQ(count->text(), QStringLiteral("1,234,567,890"));
    // The font shrinks below 40 pixels until the text fits the card's 200 pixels less 16 on each
    // side. The card keeps its width and the text is not cut.
    EXPECT_LT(count->font().pixelSize(), 40);
    EXPECT_LE(count->fontMetrics().horizontalAdvance(count->text()), 200 - 2 * 16);
    EXPECT_EQ(best->width(), 200);
    keepGrab(view->grab().toImage(), QStringLiteral("wide-count"));
}

namespace {

// The desktop's font at `points` for one test, as a user's larger font setting gives it to the program.
class ApplicationFont {
public:
    explicit ApplicationFont(qreal points)
        : m_previous(QApplication::font())
    {
        // Starting from the previous font keeps its family and style and changes only the size.
        QFont font = m_previous;
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }
    ~ApplicationFont() { QApplication::setFont(m_previous); }
    ApplicationFont(const ApplicationFont&) = delete;
    ApplicationFont& operator=(const ApplicationFont&) = delete;

private:
    QFont m_previous;
};

// How many separate runs of rows of `rect` hold a pixel of `color`: one per line of text.
int textLines(const QImage& image, const QRect& rect, QColor color)
{
    // Counts the rows holding the colour that follow a row without it. For example, white in rows
    // 3–5 and 9–10 gives 2. The scan of a row stops at its first match.
    int lines = 0;
    bool inLine = false;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        bool found = false;
        for (int x = rect.left(); x <= rect.right() && !found; ++x)
            found = image.pixelColor(x, y) == color;
        lines += found && !inLine;
        inLine = found;
    }
    return lines;
}

} // namespace

TEST(StatsView, CardTextsStayWholeOnOneLineInLargeFontsAndLongLanguages)
{
    // The card's inner width: 200 pixels less a 16-pixel margin on each side, 168.
    const int inside = 200 - 2 * 16;
    const char* locales[] = {"en_US", "es_ES", "pt_BR", "el_GR"};
    // Every font size with every locale. Each iteration sets its own font and formats and restores
    // them at its end.
    for (const qreal points : {9.0, 11.0, 12.0}) {
        for (const char* name : locales) {
            SCOPED_TRACE(testing::Message() << name << " at " << points << " pt");
            const ApplicationFont font(points);
            const DesktopFormats formats(name);
            History history;
            // A long month, a two-digit day.
            history.addSession(utc("2025-11-30 12:00:00"), true, 0, 10, {1234});
            const auto view = history.openView();

            const auto* best = view->findChild<BestStreakBox*>();
            ASSERT_NE(best, nullptr);
            const auto* date = best->findChild<QLabel*>(QStringLiteral("bestDate"));
            ASSERT_NE(date, nullptr);
            const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
            // The label must be the full date as dateLabel builds it for this locale and the
            // default zone, not elided.
            EXPECT_EQ(date->text(), dateLabel(utc("2025-11-30 12:00:00"), icu::Locale(name), *zone)) << "whole";
            EXPECT_LE(QFontMetrics(date->font()).horizontalAdvance(date->text()), inside) << "on one line";
            // The date may shrink below the desktop's size but never grow above it.
            EXPECT_LE(date->font().pointSizeF(), points);
            // Every line of every card fits the inner width.
            for (const auto* card : view->findChildren<StatCard*>()) {
                for (const auto* line : card->findChildren<QLabel*>())
                    EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(line->text()), inside)
                        << line->text().toStdString();
            }

            // The feedback card's two texts, white, on two lines inside its margin.
            const QImage grab = view->grab().toImage();
            const QRect request = view->findChild<RequestBox*>()->geometry();
            // Two runs of white rows in the card, and still two in the area inset by 16 pixels,
            // mean the two texts sit on separate lines and neither starts in the margin.
            EXPECT_EQ(textLines(grab, request, Qt::white), 2);
            EXPECT_EQ(textLines(grab, request.adjusted(16, 16, -16, -16), Qt::white), 2) << "inside the margin";
            keepGrab(grab, QStringLiteral("fonts-%1-%2pt").arg(QString::fromLatin1(name)).arg(points));
        }
    }
}

namespace {

// The application's palette for one test, as a desktop's light or dark appearance gives it.
class ApplicationPalette {
public:
    explicit ApplicationPalette(const QPalette& palette)
        : m_previous(QApplication::palette())
    {
        set(palette);
    }
    ~ApplicationPalette() { set(m_previous); }
    ApplicationPalette(const ApplicationPalette&) = delete;
    ApplicationPalette& operator=(const ApplicationPalette&) = delete;

private:
    // Qt posts the change to the widgets.
    static void set(const QPalette& palette)
    {
        QApplication::setPalette(palette);
        // Delivering the posted events at once lets the widgets see the new palette before the
        // test looks at them.
        QApplication::sendPostedEvents();
    }

    QPalette m_previous;
};

QPalette appearance(QColor window, QColor text)
{
    QPalette palette(window);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    // The one-colour constructor derives the roles from that colour, so the window role is set to
    // exactly this colour here.
    palette.setColor(QPalette::Window, window);
    return palette;
}

// The brightest pixel of a widget's area in a grab, in its grey level.
int brightest(const QImage& image, const QRect& rect)
{
    int most = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            most = std::max(most, qGray(image.pixel(x, y)));
    }
    return most;
}

} // namespace

TEST(StatsView, ColoursFromThePaletteFollowALiveChangeToDark)
{
    const QPalette light = appearance(QColor(0xef, 0xef, 0xef), Qt::black);
    const QPalette dark = appearance(QColor(0x2b, 0x2b, 0x2b), Qt::white);
    // Both views are built under the light palette and switched to dark afterwards, so the test
    // sees a live change, not colours picked at construction.
    const ApplicationPalette lightFirst(light);
    History empty;
    History seeded;
    seeded.seedTwoDays();
    const auto emptyView = empty.openView();
    const auto chartView = seeded.openView();

    // Destroyed before lightFirst, so the light palette comes back first and then the original.
    const ApplicationPalette darkNow(dark);
    const QColor secondary = secondaryColor(dark);

    // "No sessions recorded yet." in the dimmed text colour of the dark palette, not in full white.
    const auto* emptyState = emptyView->findChild<QLabel*>(QStringLiteral("emptyState"));
    ASSERT_NE(emptyState, nullptr);
    EXPECT_EQ(emptyState->palette().color(QPalette::WindowText), secondary);
    const QImage grab = emptyView->grab().toImage();
    keepGrab(grab, QStringLiteral("palette-dark-empty"));
    // The label's geometry is relative to its parent, so it is moved by the parent's position into
    // the view's coordinates.
    const int text = brightest(grab, emptyState->geometry().translated(emptyState->parentWidget()->pos()));
    // The dark window is grey 43. More than 40 above it means the text was drawn, and below 200
    // means it is not full white, 255.
    EXPECT_GT(text, qGray(dark.color(QPalette::Window).rgb()) + 40) << "the text is drawn";
    EXPECT_LT(text, 200) << "dimmed";

    // The chart's labels, grid lines, legend and rule.
    const auto* chart = chartView->findChild<AccuracyChart*>();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->dateAxis().labelColor(), secondary);
    // rgb() ignores alpha, so the grid may be drawn translucent as long as its colour is the
    // secondary one.
    EXPECT_EQ(chart->dateAxis().gridPen().color().rgb(), secondary.rgb());
    const auto vertical = chart->chart()->axes(Qt::Vertical);
    ASSERT_EQ(vertical.size(), 1);
    EXPECT_EQ(vertical[0]->labelsBrush().color(), secondary);
    EXPECT_EQ(vertical[0]->gridLineColor().rgb(), secondary.rgb());
    EXPECT_EQ(chart->chart()->legend()->labelColor(), QColor(Qt::white));
    EXPECT_EQ(chart->hoverRule().brush().color().rgb(), secondary.rgb());
    keepGrab(chartView->grab().toImage(), QStringLiteral("palette-dark-chart"));
}

TEST(StatsView, TheStandardCloseShortcutClosesTheWindow)
{
    History history;
    QWidget window; // the application's window, which the view fills
    auto* layout = new QVBoxLayout(&window);
    // The layout takes ownership of the view, which is destroyed with the window.
    layout->addWidget(new StatsView(history.db()));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The test relies on Ctrl+W being among the platform's Close bindings.
    EXPECT_TRUE(QKeySequence::keyBindings(QKeySequence::Close).contains(QKeySequence(Qt::CTRL | Qt::Key_W)));

    // The key goes to the outer window, and the view must close that window, not only itself.
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
}

TEST(StatsView, LoadsOnceAtTheFirstShowAndAgainOnlyInAFreshView)
{
    History history;
    history.seedTwoDays();
    StatsView view(history.db());
    QSignalSpy loads(&view, &StatsView::loaded);
    EXPECT_TRUE(view.points().empty()) << "the view must read nothing before it is shown";

    view.show();
    ASSERT_EQ(view.points().size(), 2u);
    // Written after the first load. Hiding and showing again must not read again, so this session
    // and its 99-key streak stay unseen.
    history.addSession(history.today + 1s, true, 0, 10, {99});
    view.hide();
    view.show();
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(view.points().size(), 2u);
    EXPECT_EQ(view.bestStreak()->count, 40);

    // A fresh view reads the file anew and sees the third session and the 99-key best streak.
    const auto reopened = history.openView();
    EXPECT_EQ(reopened->points().size(), 3u);
    EXPECT_EQ(reopened->bestStreak()->count, 99);
}

// Another program holding the data file (a backup tool, an sqlite3 shell) while the window opens: the reads wait for
// it, as opening the store does. What they still cannot read shows as empty, is announced, and is read again the
// next time the window is shown.
TEST(StatsView, ReadsWaitForAHeldFileAndWhatTheyCouldNotReadIsAnnouncedAndReadAtTheNextShow)
{
    History history;
    history.seedTwoDays();
    {
        // With the view's usual wait the load waits out this exclusive hold. A true result from
        // letGo is taken as the reads having waited.
        HeldFile held(history.dataFile(), HeldFile::Kind::exclusive, thisThread());
        const auto view = history.openView();
        EXPECT_TRUE(held.letGo()) << "the reads did not wait for the file";
        EXPECT_EQ(view->points().size(), 2u);
        EXPECT_EQ(view->dayStreak(), 2);
        EXPECT_EQ(view->bestStreak()->count, 40);
    }

    // A view that waits no time at all, so that the file stays held for longer than it waits.
    StatsView view(
        history.db(), nullptr, [&] { return history.loadTime; }, 0ms);
    // The zero wait makes each read fail at once while the file is held.
    QSignalSpy loads(&view, &StatsView::loaded);
    QSignalSpy failures(&view, &StatsView::loadFailed);
    {
        HeldFile held(history.dataFile(), HeldFile::Kind::exclusive, thisThread());
        // Both shows fall within the hold. The first load is incomplete, so the second show reads
        // again and fails again.
        view.show();
        view.hide();
        view.show();
        EXPECT_FALSE(held.letGo()) << "the reads waited for the file";
    }
    EXPECT_TRUE(view.points().empty());
    EXPECT_EQ(view.dayStreak(), 0);
    EXPECT_FALSE(view.bestStreak());
    ASSERT_EQ(failures.count(), 2) << "one announcement per load, each shown again after a failed load";
    // The message carries SQLite's busy code 5.
    EXPECT_EQ(failures.at(0).at(0).toString(), QStringLiteral("SQLite error 5: database is locked"));

    // Once the hold has ended, an incomplete load is read again on request, and the chart shows
    // once there are sessions.
    view.loadAgainIfIncomplete();
    EXPECT_EQ(view.points().size(), 2u);
    EXPECT_EQ(view.dayStreak(), 2);
    EXPECT_EQ(view.bestStreak()->count, 40);
    const auto* chart = view.findChild<AccuracyChart*>();
    EXPECT_TRUE(chart && chart->isVisible()) << "the sessions read at last are not drawn";
    // Three loads, two failed and one complete; no new failure is announced.
    EXPECT_EQ(loads.count(), 3);
    EXPECT_EQ(failures.count(), 2);

    // Once everything was read, the open window is not read again.
    view.loadAgainIfIncomplete();
    view.hide();
    view.show();
    EXPECT_EQ(loads.count(), 3);
}

TEST(StatsView, HoverSelectionIsKeptByLoadAndAnnouncedAtEveryWrite)
{
    History history;
    history.seedTwoDays();
    StatsView view(history.db());
    QSignalSpy changes(&view, &StatsView::hoveredIDChanged);

    // The id is kept before anything loads, so the point appears once the load finds session 2.
    view.setHoveredID(2);
    EXPECT_EQ(view.hoveredPoint(), nullptr) << "nothing is loaded yet";
    view.show();
    ASSERT_NE(view.hoveredPoint(), nullptr);
    EXPECT_EQ(view.hoveredPoint()->id, 2);
    // Setting the same id again still announces it: all four calls count, the one before the show
    // included.
    view.setHoveredID(2);
    view.setHoveredID(77);
    EXPECT_EQ(view.hoveredPoint(), nullptr);
    view.setHoveredID(std::nullopt);
    EXPECT_EQ(changes.count(), 4);
}

namespace {

// How far two colours are apart in their worst channel.
int distance(QColor a, QColor b)
{
    // The largest of the three channel differences. For example, (10, 20, 30) and (13, 18, 40) are
    // 10 apart.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

QColor over(QColor top, QColor bottom)
{
    // Composes top over an opaque bottom, channel by channel. For example, white at alpha 0.2 over
    // grey 43 gives round(51 + 34.4) = 85.
    const double alpha = top.alphaF();
    const auto mix = [alpha](int t, int b) { return static_cast<int>(std::lround(t * alpha + b * (1 - alpha))); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

// A pixel to check, the colour expected there, and a name for the failure message.
struct Probe {
    QPoint at;
    QColor expected;
    const char* what;
};

} // namespace

TEST(StatsView, GrabHasTheCardsAtTheirPixels)
{
    History history;
    history.seedTwoDays();
    const auto view = history.openView();
    const QImage grab = view->grab().toImage();
    keepGrab(grab, QStringLiteral("layout"));
    // The fixed card rectangles below depend on this default size.
    ASSERT_EQ(grab.size(), QSize(640, 460));

    const QColor background = view->palette().color(QPalette::Window);
    QColor secondaryBorder = view->palette().color(QPalette::WindowText);
    // The border is the text colour at an alpha of 0.2 composed over the background, as it should
    // appear in the grab.
    secondaryBorder.setAlphaF(0.5 * 0.4);
    const QColor border = over(secondaryBorder, background);
    const QColor fill(0x3e, 0x3e, 0x3e);
    const QColor accuracy(71, 71, 186);
    ASSERT_GT(distance(border, background), 20) << "the border must stand out for this test to see it";

    std::vector<Probe> probes;
    // The two streak cards and the accuracy card: a 1-pixel border on the card's own edge, nothing inside or out.
    for (const QRect card : {QRect(16, 16, 200, 150), QRect(232, 16, 200, 150), QRect(16, 182, 608, 262)}) {
        const QPoint c = card.center();
        for (const QPoint edge : {QPoint(c.x(), card.top()), QPoint(c.x(), card.bottom()), QPoint(card.left(), c.y()),
                                  QPoint(card.right(), c.y())}) {
            // The unit step away from the centre, for example (0, -1) on the top edge. So edge +
            // outward is the row just outside the card and edge - outward the row just inside.
            const QPoint outward((edge.x() > c.x()) - (edge.x() < c.x()), (edge.y() > c.y()) - (edge.y() < c.y()));
            probes.push_back({edge, border, "border"});
            probes.push_back({edge + outward, background, "outside"});
            probes.push_back({edge - outward, background, "inside"});
        }
        // The card is rounded, so its border does not reach the rectangle's corners, which stay
        // background.
        probes.push_back({card.topLeft(), background, "rounded corner"});
        probes.push_back({card.bottomRight(), background, "rounded corner"});
    }
    // The feedback card: filled, a 2-pixel border in the accuracy colour.
    const QRect request(448, 16, 176, 150);
    const QPoint c = request.center();
    for (const QPoint edge : {QPoint(c.x(), request.top()), QPoint(c.x(), request.bottom()),
                              QPoint(request.left(), c.y()), QPoint(request.right(), c.y())}) {
        const QPoint outward((edge.x() > c.x()) - (edge.x() < c.x()), (edge.y() > c.y()) - (edge.y() < c.y()));
        probes.push_back({edge + outward, background, "outside the feedback card"});
        probes.push_back({edge, accuracy, "feedback border"});
        probes.push_back({edge - outward, accuracy, "feedback border"});
        // Two pixels in lies past the 2-pixel border, in the fill.
        probes.push_back({edge - 2 * outward, fill, "feedback fill"});
    }
    probes.push_back({request.topLeft(), background, "rounded corner"});
    // Eight pixels in on both axes clears the rounded corner and lands in the fill.
    probes.push_back({request.bottomRight() - QPoint(8, 8), fill, "feedback fill"});

    for (const auto& probe : probes) {
        const QColor pixel = grab.pixelColor(probe.at);
        EXPECT_LE(distance(pixel, probe.expected), 2)
            << probe.what << " at (" << probe.at.x() << ", " << probe.at.y() << ") is " << pixel.name().toStdString()
            << ", not " << probe.expected.name().toStdString();
    }

    // The white texts: white is drawn only in the top leading corner, 16 in from the card's edge.
    QRect white;
    for (int y = request.top(); y <= request.bottom(); ++y) {
        for (int x = request.left(); x <= request.right(); ++x) {
            // The bounding box of all white pixels, grown one pixel at a time.
            if (grab.pixelColor(x, y) == QColor(Qt::white))
                white |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(white.isEmpty()) << "no white text in the feedback card";
    // The leading edge of the text may sit a few pixels past the 16-pixel inset, 3 across and 6
    // down, since glyphs do not ink their first columns and rows.
    EXPECT_GE(white.left(), request.left() + 16);
    EXPECT_LE(white.left(), request.left() + 16 + 3);
    EXPECT_GE(white.top(), request.top() + 16);
    EXPECT_LE(white.top(), request.top() + 16 + 6);
    EXPECT_LE(white.right(), request.right() - 16);
    EXPECT_LE(white.bottom(), request.bottom() - 16);
}

TEST(StatsView, FeedbackCardIsOneLinkThatTakesNoFocus)
{
    History history;
    const auto view = history.openView();
    auto* request = view->findChild<RequestBox*>();
    ASSERT_NE(request, nullptr);
    // Installed after the view opens; every mailto open during the test lands in its list.
    const UrlCatcher catcher;

    // On the text, and on bare card: the whole card is the link.
    for (const QPoint inCard : {QPoint(30, 50), QPoint(160, 140)})
        QTest::mouseClick(request, Qt::LeftButton, {}, inCard);

    // To assistive technology: a link named by its two texts, which its press action follows.
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(request);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), QStringLiteral("feature missing? request it"));
    ASSERT_NE(link->actionInterface(), nullptr);
    EXPECT_EQ(link->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    // The press action makes the third open.
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

    const QUrl feedback(QString::fromUtf8(buildConfig::feedbackURL));
    // Two clicks and one press give three opens, all of the same address.
    EXPECT_THAT(catcher.opened, testing::ElementsAre(feedback, feedback, feedback));
    EXPECT_EQ(feedback.scheme(), QStringLiteral("mailto"));
    // Neither the clicks nor the press gave the card focus.
    EXPECT_NE(view->focusWidget(), request);
}

#include "StatsViewTest.moc"
