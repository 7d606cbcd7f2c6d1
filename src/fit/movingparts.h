#ifndef MOVINGPARTS_H
#define MOVINGPARTS_H

#include <QObject>
#include <QRect>
#include <QRegion>
#include <QVector>
#include <QWidget>

#include <optional>

// What a widget's picture is made of, as told by what paints it: a look
// (everything the whole picture depends on) and parts that move, each a
// rectangle of the widget that holds every pixel the part may change and
// what the part shows. Two pictures of the same look differ only inside
// the rectangles of the parts whose rectangle or state differs.
struct MovingParts
{
    quint64 look = 0;
    QVector<QRect> rects;   // in the widget's coordinates
    QVector<qint64> states; // one for each rectangle
};

// Told by a child object of the widget that paints it (its paint events'
// filter), which inherits this as well as QObject.
class MovingPartsSource
{
public:
    virtual ~MovingPartsSource() = default;
    // The parts as the widget's next paint draws them; none when that
    // cannot be told (the widget paints itself as a whole).
    virtual std::optional<MovingParts> movingParts() const = 0;
};

inline std::optional<MovingParts> movingPartsOf(const QWidget *widget)
{
    for (const QObject *child : widget->children())
        if (const auto *source = dynamic_cast<const MovingPartsSource *>(child))
            return source->movingParts();
    return std::nullopt;
}

// Where a picture drawn with now may differ from one drawn with before, in
// the widget's coordinates; none when the looks differ.
inline std::optional<QRegion> changedBetween(const MovingParts &before, const MovingParts &now)
{
    if (before.look != now.look || before.rects.size() != now.rects.size()
        || now.states.size() != now.rects.size() || before.states.size() != before.rects.size())
        return std::nullopt;
    QRegion changed;
    for (int i = 0; i < now.rects.size(); ++i)
        if (before.rects[i] != now.rects[i] || before.states[i] != now.states[i])
            changed += QRegion(before.rects[i]) + now.rects[i];
    return changed;
}

#endif
