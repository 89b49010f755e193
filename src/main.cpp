/*
 * Creates the QApplication, then returns p_Main()'s result as the exit status.
 */
#include "core/mainloop.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return p_Main();
}
