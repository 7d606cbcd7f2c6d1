#include "sensors/readingtext.h"

#include "sensors/ramp.h"
#include "toolkit/qtcompat.h"

#include <QVector>

#include <algorithm>

namespace {

constexpr int kLargestReading = std::max(kSensor1Profile.maxPeak, kSensor2Profile.maxPeak);

QVector<QString> makeTexts()
{
    QVector<QString> texts;
    texts.reserve(kLargestReading + 1);
    for (int v = 0; v <= kLargestReading; ++v)
        texts.append(QString::number(v));
    return texts;
}

} // namespace

QString readingText(int reading)
{
    // Built on first use; the language guarantees one thread builds it.
    static const QVector<QString> texts = makeTexts();
    if (reading >= 0 && reading <= kLargestReading)
        return texts.at(reading);
    return QString::number(reading);
}

int parseReading(const QString &text)
{
    const QtIndex n = text.size();
    // By hand: QString::toInt() costs more per reading (docs/performance.md).
    // Nine digits cannot overflow an int.
    if (n == 0 || n > 9)
        return text.toInt();
    int value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return text.toInt();
        value = value * 10 + (u - u'0');
    }
    return value;
}
