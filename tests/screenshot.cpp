// Writes a picture of the dashboard at fixed readings to a PNG file,
// without a display.
//
// usage: dashboard_screenshot OUTPUT.png

#include "frozendashboard.h"

#include <QApplication>
#include <QImageWriter>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The picture must not depend on whichever display happens to be there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", qPrintable(args.value(0)));
        return 2;
    }
    const QString path = args.at(1);

    FrozenDashboard dashboard(QStringLiteral("40"), QStringLiteral("620"));
    QImageWriter writer(path, "png");
    if (!writer.write(dashboard.picture())) {
        std::fprintf(stderr, "screenshot: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
