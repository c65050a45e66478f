// The main of the benchmarks that draw widgets: a widget application on the offscreen platform, which paints
// into memory as it would on screen, so no display is needed.
#include <QApplication>
#include <QtGlobal>

#include "RunBenchmarks.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
