#include "app/MorlindoApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    MorlindoApp morlindo;
    switch (morlindo.start()) {
    case MorlindoApp::StartOutcome::running:
        return QApplication::exec();
    case MorlindoApp::StartOutcome::alreadyRunning:
        return 0;
    case MorlindoApp::StartOutcome::failed:
        break;
    }
    return 1;
}
