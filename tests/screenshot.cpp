// Writes a picture of the dashboard at fixed readings to a PNG file,
// without a display. With --screen, the picture is the whole screen of
// that size with the dashboard fitted to it, as eglfs and linuxfb show it.
//
// usage: dashboard_screenshot [--screen WxH [--rotation 0|90|180|270]] OUTPUT.png

#include "frozendashboard.h"
#include "fit/fittedview.h"

#include <QApplication>
#include <QImageWriter>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

namespace {

QtMessageHandler g_qtHandler = nullptr;

// The offscreen platform cannot pass on the size hints of the form, which
// the fitted view shows; nothing else is dropped.
void dropSizeHintNotice(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message != QLatin1String("This plugin does not support propagateSizeHints()"))
        g_qtHandler(type, context, message);
}

int usage(const QString &program)
{
    std::fprintf(stderr, "usage: %s [--screen WxH [--rotation 0|90|180|270]] OUTPUT.png\n", qPrintable(program));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // The picture must not depend on whichever display happens to be there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    const QString program = args.takeFirst();

    QSize screen;
    Rotation rotation = Rotation::Auto;
    while (args.size() > 1) {
        const QString option = args.takeFirst();
        const QString value = args.takeFirst();
        const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$")).match(value);
        const std::optional<Rotation> turn = rotationFromText(value.toLatin1());
        if (option == QLatin1String("--screen") && size.hasMatch())
            screen = QSize(size.captured(1).toInt(), size.captured(2).toInt());
        else if (option == QLatin1String("--rotation") && turn && !value.isEmpty())
            rotation = *turn;
        else
            return usage(program);
    }
    if (args.size() != 1 || (rotation != Rotation::Auto && screen.isEmpty()))
        return usage(program);
    const QString path = args.at(0);

    FrozenDashboard dashboard(QStringLiteral("40"), QStringLiteral("620"));
    QImage picture;
    if (screen.isEmpty()) {
        picture = dashboard.picture();
    } else {
        g_qtHandler = qInstallMessageHandler(dropSizeHintNotice);
        FittedView view(&dashboard.window, fitToScreen(screen, dashboard.window.size(), rotation));
        // The form's layout settles in the event loop, as it does on the
        // board before the first frame (the status bar's size grip moves
        // to its corner then).
        QCoreApplication::sendPostedEvents();
        picture = view.grab().toImage();
    }
    QImageWriter writer(path, "png");
    if (!writer.write(picture)) {
        std::fprintf(stderr, "screenshot: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
