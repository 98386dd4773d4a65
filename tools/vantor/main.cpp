#include "vantor_tools/cli.h"

#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // Printing lays out fonts, which takes a GUI application; the tool never shows a window,
    // so it needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return tools::runVantor(QGuiApplication::arguments().mid(1), out, err);
}
