// The main of the statistics window's tests: a widget application on the offscreen platform, with English (United
// States) formats and in UTC unless a test sets its own formats or zone.
#include <QApplication>
#include <QtGlobal>

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "en_US.UTF-8");
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));

    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
