/*
 * Checks the header pin table and the GPIO output code against simulated chips held in one shared
 * object, fakeGpiod(). A case fills that object first, then opens a GpioOutput through
 * openFakeGpio(), selects board numbering, configures pin 40 and, in some cases, drives it. The
 * results are read from two sides: the status messages the calls return, and what the shared
 * object recorded, such as the consumer of a line, the values written and the handles still open.
 * Failure cases compare the full message text, so rewording a message in the GPIO code means
 * changing it here too.
 */
#include "fake_libgpiod.h"
#include "gpio/gpiooutput.h"
#include "gpio/headerpins.h"

#include <QtTest>

#include <cerrno>
#include <functional>
#include <map>

// Makes the chips and lines for one case.
using World = std::function<FakeGpiod()>;

// Lets the type be the content of a QTest data column, as in headerPins_data(). The macro has to
// stand outside any namespace, and before the first use of the type in a column.
Q_DECLARE_METATYPE(HeaderPinKind)
Q_DECLARE_METATYPE(World)

namespace {

QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

// The index in the result is the line offset: gpioNames(28) gives GPIO0 at 0 up to GPIO27 at 27.
// Zero or less gives an empty list.
std::vector<std::string> gpioNames(int n)
{
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back("GPIO" + std::to_string(i));
    return names;
}

// The line our code requested, as "chip:offset consumer", or "" for none.
QString requested()
{
    QStringList found;
    for (const FakeChip &chip : fakeGpiod().chips)
        for (size_t i = 0; i < chip.lines.size(); ++i)
            if (!chip.lines[i].requestedBy.empty())
                found << QStringLiteral("%1:%2 %3").arg(q(chip.name)).arg(i).arg(q(chip.lines[i].requestedBy));
    // A second requested line would show up after a comma, so comparing with a single entry also
    // proves that no other line was taken.
    return found.join(QLatin1Char(','));
}

} // namespace

// QTest finds the cases by their slot names: a slot ending in _data fills the rows for the slot of
// the same name without the ending, which then runs once per row.
class TestGpio : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each row as well as each plain case, so what one row did to the shared chips
    // can't reach the next. Cases that need other chips overwrite this before they open anything.
    void init() { fakeGpiod() = piWorld(); }

    void headerPins_data()
    {
        QTest::addColumn<int>("pin");
        QTest::addColumn<HeaderPinKind>("kind");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("error");
        const auto gpio = HeaderPinKind::Gpio;
        QTest::newRow("40") << 40 << gpio << 21 << QString();
        QTest::newRow("3") << 3 << gpio << 2 << QString();
        QTest::newRow("8") << 8 << gpio << 14 << QString();
        QTest::newRow("12") << 12 << gpio << 18 << QString();
        QTest::newRow("13") << 13 << gpio << 27 << QString();
        QTest::newRow("27") << 27 << gpio << 0 << QString();
        QTest::newRow("28") << 28 << gpio << 1 << QString();
        QTest::newRow("37") << 37 << gpio << 26 << QString();
        QTest::newRow("38") << 38 << gpio << 20 << QString();
        QTest::newRow("1") << 1 << HeaderPinKind::Power3V3 << -1
                           << QStringLiteral("header pin 1 is 3.3 V power, not a GPIO line; use a GPIO pin");
        QTest::newRow("2") << 2 << HeaderPinKind::Power5V << -1
                           << QStringLiteral("header pin 2 is 5 V power, not a GPIO line; use a GPIO pin");
        QTest::newRow("39") << 39 << HeaderPinKind::Ground << -1
                            << QStringLiteral("header pin 39 is ground, not a GPIO line; use a GPIO pin");
        // Pins 0 and 41 lie just outside the header on either side, and must be refused with a
        // message of their own.
        QTest::newRow("0") << 0 << HeaderPinKind::Absent << -1
                           << QStringLiteral("there is no header pin 0; the header's pins are 1 to 40");
        QTest::newRow("41") << 41 << HeaderPinKind::Absent << -1
                            << QStringLiteral("there is no header pin 41; the header's pins are 1 to 40");
    }
    void headerPins()
    {
        QFETCH(int, pin);
        QFETCH(int, line);
        QFETCH(QString, error);
        // QTEST compares with the named column directly, so "kind" is not fetched above.
        QTEST(headerPin(pin).kind, "kind");
        std::string why;
        // This call also fills why, so it has to come before the comparison of the text. For a
        // GPIO pin the text must stay empty.
        QCOMPARE(headerPinLine(pin, why), line);
        QCOMPARE(q(why), error);
    }

    // The header as a whole: two 3.3 V, two 5 V and eight ground pins, and
    // the 28 GPIO pins carry lines 0 to 27, each once.
    void wholeHeader()
    {
        std::map<HeaderPinKind, int> kinds;
        std::map<int, int> lines;
        for (int pin = 1; pin <= 40; ++pin) {
            ++kinds[headerPin(pin).kind];
            if (headerPin(pin).kind == HeaderPinKind::Gpio)
                ++lines[headerPin(pin).line];
        }
        // The four counts add up to 2 + 2 + 8 + 28 = 40, which leaves no pin from 1 to 40 of any
        // other kind.
        QCOMPARE(kinds[HeaderPinKind::Power3V3], 2);
        QCOMPARE(kinds[HeaderPinKind::Power5V], 2);
        QCOMPARE(kinds[HeaderPinKind::Ground], 8);
        QCOMPARE(kinds[HeaderPinKind::Gpio], 28);
        // 28 different keys from 28 pins means no line comes up twice; with 0 as the smallest and
        // 27 as the largest, none between them can be missing. A failure here returns from the
        // case, so begin() and rbegin() are not read on an empty map.
        QCOMPARE(int(lines.size()), 28);
        QCOMPARE(lines.begin()->first, 0);
        QCOMPARE(lines.rbegin()->first, 27);
    }

    // Pin 40 is found by its name wherever it is, and by number only on a
    // kernel that names no line, on the Broadcom controller.
    void lookup_data()
    {
        QTest::addColumn<World>("world");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        QTest::newRow("Pi 4: named, on gpiochip0") << World(piWorld) << QStringLiteral("gpiochip0:21 dashboard") << QString();
        QTest::newRow("Pi 3: named, on gpiochip0") << World([] {
            FakeGpiod w = piWorld();
            w.chips[0].label = "pinctrl-bcm2835";
            w.chips[0].lines.resize(54);
            return w;
        }) << QStringLiteral("gpiochip0:21 dashboard") << QString();
        QTest::newRow("Pi 5: named, on the RP1 chip after four others") << World([] {
            FakeGpiod w;
            // These chips have an offset 21 too, and names that are not GPIO21, so neither the
            // first chip nor the first named one is the right answer.
            for (int i = 0; i < 4; ++i)
                w.chips.push_back(fakeChip("gpiochip" + std::to_string(i), "gpio-brcmstb@107d50" + std::to_string(i),
                                           32, {"-", "2712_BOOT_CS_N", "2712_BOOT_MISO"}));
            w.chips.push_back(fakeChip("gpiochip4", "pinctrl-rp1", 54, gpioNames(28)));
            return w;
        }) << QStringLiteral("gpiochip4:21 dashboard") << QString();
        QTest::newRow("no names: the Broadcom controller by number") << World([] {
            FakeGpiod w;
            w.chips.push_back(fakeChip("gpiochip0", "raspberrypi-exp-gpio", 8));
            w.chips.push_back(fakeChip("gpiochip1", "pinctrl-bcm2835", 54));
            return w;
        }) << QStringLiteral("gpiochip1:21 dashboard") << QString();
        // The first chip alone would be taken by number, as in the row before. The names on the
        // second chip rule that out, and the request must fail with both chips listed.
        QTest::newRow("names, but not GPIO21: no guessing by number") << World([] {
            FakeGpiod w;
            w.chips.push_back(fakeChip("gpiochip0", "pinctrl-bcm2835", 54));
            w.chips.push_back(fakeChip("gpiochip1", "sunxi-pinctrl", 32, {"PA0", "PA1"}));
            return w;
        }) << QString()
           << QStringLiteral("no GPIO line is named GPIO21 (chips: gpiochip0 [pinctrl-bcm2835], gpiochip1 "
                             "[sunxi-pinctrl]); the dashboard needs a Raspberry Pi 40-pin header");
        // Offset 21 exists among the 360 lines, but the label is not that of a Broadcom
        // controller, so the number alone must not be enough.
        QTest::newRow("a PC: an Intel pin controller, lines unnamed") << World([] {
            FakeGpiod w;
            w.chips.push_back(fakeChip("gpiochip0", "INTC1055:00", 360));
            return w;
        }) << QString()
           << QStringLiteral("no GPIO line is named GPIO21 and no chip is a Broadcom pin controller (chips: "
                             "gpiochip0 [INTC1055:00]); the dashboard needs a Raspberry Pi 40-pin header");
    }
    void lookup()
    {
        QFETCH(World, world);
        QFETCH(QString, line);
        QFETCH(QString, error);
        fakeGpiod() = world();
        {
            // The inner block sets the life of gpio: requested() has to be read while it lives,
            // because its end frees the line, and the handle count after the block is taken once
            // it is gone.
            std::string openError;
            const std::unique_ptr<GpioOutput> gpio = openFakeGpio(openError);
            QVERIFY2(gpio, openError.c_str());
            QVERIFY(gpio->selectBoardNumbering());
            const GpioStatus s = gpio->configureOutput(40);
            QCOMPARE(q(s.message()), error);
            QCOMPARE(s.ok(), error.isEmpty());
            QCOMPARE(requested(), line);
        }
        QCOMPARE(fakeGpiod().openHandles, 0);
    }

    // Requested as an output already high, then driven; every chip stays open
    // until the object goes, and then all are closed, which frees the line.
    void drive()
    {
        std::string error;
        std::unique_ptr<GpioOutput> gpio = openFakeGpio(error);
        QVERIFY(gpio);
        // The order of these calls is the test: configuring before a numbering is selected, then
        // driving before configuring, then a ground pin. Each is refused with its own message, and
        // pin 40 can still be configured afterwards.
        QCOMPARE(q(gpio->configureOutput(40).message()),
                 QStringLiteral("no pin numbering selected before configuring pin 40"));
        QVERIFY(gpio->selectBoardNumbering());
        QCOMPARE(q(gpio->setHigh(40).message()), QStringLiteral("pin 40 is not configured as an output"));
        QCOMPARE(q(gpio->configureOutput(6).message()),
                 QStringLiteral("header pin 6 is ground, not a GPIO line; use a GPIO pin"));
        QVERIFY(gpio->configureOutput(40));
        QVERIFY(gpio->setHigh(40));
        QVERIFY(gpio->setLow(40));
        QVERIFY(gpio->setHigh(40));

        const FakeLine &line = fakeGpiod().chips[0].lines[21];
        // The level passed with the request is recorded apart from the later writes, so values
        // holds just the three calls above: high, low, high as 1, 0, 1.
        QCOMPARE(line.initialValue, 1);
        QCOMPARE(line.values, std::vector<int>({1, 0, 1}));
        QCOMPARE(q(line.requestedBy), QStringLiteral("dashboard"));
        QCOMPARE(fakeGpiod().openHandles, 2);
        gpio.reset();
        QCOMPARE(fakeGpiod().openHandles, 0);
        QCOMPARE(requested(), QString());
    }

    // Each failure in one line: the cause and what to do.
    void failures_data()
    {
        QTest::addColumn<World>("world");
        QTest::addColumn<QString>("error");
        const auto pi = [](std::function<void(FakeGpiod &)> change) {
            // The change is captured by value because the factory runs later, in failures(), when
            // failures_data() has already returned.
            return World([change] {
                FakeGpiod w = piWorld();
                change(w);
                return w;
            });
        };
        // The return type is spelled out because a lambda would otherwise return a copy, and the
        // edits in the rows below would never reach the chips.
        const auto line21 = [](FakeGpiod &w) -> FakeLine & { return w.chips[0].lines[21]; };
        const QString retry = QStringLiteral("the dashboard tries again by itself");
        const QString group = QStringLiteral("add the user to the gpio group (sudo usermod -aG gpio $USER), log in "
                                             "again and restart the dashboard");

        QTest::newRow("no chip") << World([] { return FakeGpiod(); })
                                 << QStringLiteral("no GPIO chip on this machine (no /dev/gpiochip*); the pin blinks "
                                                   "only on the board");
        QTest::newRow("chips not readable") << pi([](FakeGpiod &w) { w.openErrno = EACCES; })
                                            << QStringLiteral("no permission to open the GPIO chips (/dev/gpiochip*); ") + group;
        // Any text between the colon and the semicolon is the C library's wording for the error
        // number, here ENODEV. Permission errors get the group advice instead of the retry.
        QTest::newRow("chips fail to open") << pi([](FakeGpiod &w) { w.openErrno = ENODEV; })
                                            << QStringLiteral("cannot open the GPIO chips (/dev/gpiochip*): No such device; ") + retry;
        QTest::newRow("held by a named program") << pi([line21](FakeGpiod &w) {
            line21(w).busy = true;
            line21(w).holder = "gpioset";
        }) << QStringLiteral("GPIO21 on gpiochip0 is in use by \"gpioset\"; stop that program, and the dashboard takes "
                              "it by itself");
        QTest::newRow("held, holder unnamed") << pi([line21](FakeGpiod &w) { line21(w).busy = true; })
                                              << QStringLiteral("GPIO21 on gpiochip0 is in use by another program (gpioinfo "
                                                                 "gpiochip0 shows which); stop it, and the dashboard "
                                                                 "takes it by itself");
        QTest::newRow("request refused") << pi([line21](FakeGpiod &w) { line21(w).requestErrno = EPERM; })
                                         << QStringLiteral("no permission to request GPIO21 on gpiochip0; ") + group;
        QTest::newRow("request fails") << pi([line21](FakeGpiod &w) { line21(w).requestErrno = EINVAL; })
                                       << QStringLiteral("cannot request GPIO21 on gpiochip0 as an output: Invalid argument; ") + retry;
        // The request itself succeeds here, so this row is the one that gets as far as setHigh().
        QTest::newRow("drive fails") << pi([line21](FakeGpiod &w) { line21(w).setErrno = EIO; })
                                     << QStringLiteral("cannot drive GPIO21 on gpiochip0 high: Input/output error; ") + retry;
    }
    void failures()
    {
        QFETCH(World, world);
        QFETCH(QString, error);
        fakeGpiod() = world();
        {
            std::string openError;
            const std::unique_ptr<GpioOutput> gpio = openFakeGpio(openError);
            // Starts as the opening failure, so that text is what gets compared if no object came
            // back.
            GpioStatus s = GpioStatus::failure(openError);
            // Each step overwrites s and the next runs only if it succeeded, so s ends as the
            // first failure. With the line busy, configureOutput() fails, setHigh() is skipped and
            // its message stays in s.
            if (gpio && (s = gpio->selectBoardNumbering()) && (s = gpio->configureOutput(40)))
                s = gpio->setHigh(40);
            QVERIFY(!s.ok());
            QCOMPARE(q(s.message()), error);
        }
        // A try that failed halfway must also leave no handle open.
        QCOMPARE(fakeGpiod().openHandles, 0);
    }
};

// This main makes no application object, so a case added here can't rely on an event loop or
// timers.
QTEST_APPLESS_MAIN(TestGpio)
#include "test_gpio.moc"
