#include "platform/PlatformResources.h"
#include "ui/app/MainWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    PlatformResources::ensureLoaded();
    QApplication::setApplicationName(QStringLiteral("Brevant"));
    QApplication::setOrganizationDomain(QStringLiteral("maelbrook.net"));
    QApplication::setApplicationVersion(QStringLiteral(BREVANT_VERSION));
    // Matches the installed .desktop file so the shell groups windows and shows the icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("net.maelbrook.apps.Brevant"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/brevant.svg")));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption quitAfter(QStringLiteral("quit-after"),
                                 QStringLiteral("Quit after the given number of milliseconds (for smoke tests)."),
                                 QStringLiteral("ms"));
    parser.addOption(quitAfter);
    parser.process(app);

    MainWindow window;
    window.show();

    if (parser.isSet(quitAfter)) {
        QTimer::singleShot(parser.value(quitAfter).toInt(), &app, &QApplication::quit);
    }
    return app.exec();
}
