#ifndef UI_MAINWINDOW_H
#define UI_MAINWINDOW_H

#include <QObject>
#include <QString>

class QDial;
class QLCDNumber;
class QMainWindow;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QWidget;
class SpeedSensor1;
class SpeedSensor2;
class gpioctl;

// The dashboard form, written the way Qt's form generator writes one, plus
// the workers that feed it. A QObject only so that it can own slots.
class Ui_MainWindow : public QObject
{
    Q_OBJECT

public:
    QWidget *centralwidget = nullptr;
    QDial *dial = nullptr;
    QDial *dial_2 = nullptr;
    QDial *dial_3 = nullptr;
    QLCDNumber *lcdNumber = nullptr;
    QPushButton *pushButton = nullptr;
    QPushButton *pushButton_2 = nullptr;
    QMenuBar *menubar = nullptr;
    QStatusBar *statusbar = nullptr;

    ::SpeedSensor1 *r = nullptr;
    ::SpeedSensor2 *t = nullptr;
    ::gpioctl *e = nullptr;

    Ui_MainWindow();
    // Stops and joins the workers before they are deleted.
    ~Ui_MainWindow() override;

    void setupUi(QMainWindow *MainWindow);
    void retranslateUi(QMainWindow *MainWindow);

public slots:
    void SpeedSensor1(const QString &reading);
    void speedsensor2(const QString &reading);
    void start();
};

namespace Ui {
class MainWindow : public Ui_MainWindow {};
}

#endif
