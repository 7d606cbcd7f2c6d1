#ifndef READOUTCACHE_H
#define READOUTCACHE_H

#include "fit/movingparts.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>
#include <QVector>

#include <memory>
#include <optional>
#include <tuple>

class QLCDNumber;
class QPainter;
class QStyle;

// Paints a seven-segment readout from pictures of each digit at each of
// its places, which the readout draws one after another and apart from
// each other: the readout's own drawing of its blank face, and of one
// digit alone at one place on it, kept as drawn. A hidden twin of the
// readout, set up like it, draws them. Until a face put together for a
// look (its size, palette, style, segments...) has been checked against
// the readout's own drawing, pixel for pixel, just after a paint, the
// readout paints itself; and if a place's digits ever reach into
// another's, or the two differ, it goes on doing so for that look.
//
// For a readout shown in decimal whose value is a whole number (as
// display(int) sets it): its text is then that number, right-aligned.
// Text given to display(QString) cannot be read back, so a readout fed
// that way must not have this cache. Any other mode, a number that does
// not fit, a painter that turns it, or a backdrop that is not one plain
// colour, and the readout paints itself. Scaled, the pictures are drawn at
// the scale and on the device pixels the readout has there.
//
// Its places are what moves: drawn from the pictures, it tells a turned
// view each place's rectangle and character, so that only the places
// whose digit changed are drawn again.
class ReadoutCache : public QObject, public MovingPartsSource
{
    Q_OBJECT

public:
    // Owned by readout, whose paint events it takes over.
    explicit ReadoutCache(QLCDNumber *readout);
    ~ReadoutCache() override;

    // Whether the readout is painted from the pictures now.
    bool drawsFromPictures() const { return m_checked && !m_unusable; }

    std::optional<MovingParts> movingParts() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Key
    {
        const QStyle *style = nullptr;
        qint64 palette = 0;
        QFont font;
        QString styleSheet;
        QSize size;
        int digits = 0, segmentStyle = 0, frame = 0, lineWidth = 0, midLineWidth = 0, direction = 0;
        bool smallPoint = false, enabled = false;
        QRgb backdrop = 0;
        // Where the painter puts it: the scale, and where on a device
        // pixel its corner falls; and the device pixels it touches.
        qreal scaleX = 1, scaleY = 1, phaseX = 0, phaseY = 0;
        QSize onDevice;
        int hints = 0;

        auto tied() const
        {
            return std::tie(style, palette, font, styleSheet, size, digits, segmentStyle, frame, lineWidth,
                            midLineWidth, direction, smallPoint, enabled, backdrop, scaleX, scaleY, phaseX, phaseY,
                            onDevice, hints);
        }
        // Pictures drawn at the size and place it has on the device.
        QTransform placement() const
        {
            return QTransform::fromScale(scaleX, scaleY) * QTransform::fromTranslate(phaseX, phaseY);
        }
        void placeLike(const Key &o)
        {
            scaleX = o.scaleX;
            scaleY = o.scaleY;
            phaseX = o.phaseX;
            phaseY = o.phaseY;
            onDevice = o.onDevice;
            hints = o.hints;
        }
        bool operator==(const Key &o) const { return tied() == o.tied(); }
    };
    struct Cell
    {
        QRect drawn;    // where the face with this digit alone at its place differs from the blank one
        QImage picture; // that part of it
    };

    struct Look
    {
        Key key;
        QColor under;
        QString text;
    };

    std::optional<Look> look() const;
    void check();
    bool paint();
    void renew(const Key &key, const QColor &under);
    QImage drawnByTwin(const QString &text) const;
    void renderAt(QWidget *readout, QImage &picture) const;
    const Cell *cell(int place, QChar digit);
    // The pictures of text's digits; none if one reaches another's place.
    QVector<const Cell *> cells(const QString &text, bool *fits);
    void draw(QPainter &p, QPoint at, const QVector<const Cell *> &cells) const;

    QLCDNumber *const m_readout;
    std::unique_ptr<QLCDNumber> m_twin;
    Key m_key;
    QColor m_under;
    QImage m_blank;
    QRect m_inner; // of its pictures, the pixels wholly inside it
    QHash<QPair<int, QChar>, Cell> m_cells;
    QVector<QRect> m_places; // what each place's digits drew so far
    bool m_checked = false;  // the face put together matched the readout's own
    bool m_unusable = false; // for this look: the readout paints itself
    bool m_ownDrawing = false;
    bool m_checkPosted = false;
    quint64 m_look = 0; // counts the looks pictures were made for
};

#endif
