#include "app/MorlindoApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    MorlindoApp morlindo;
    if (!morlindo.start())
        return 1;
    return QApplication::exec();
}
