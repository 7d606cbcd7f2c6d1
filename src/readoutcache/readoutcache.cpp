#include "readoutcache/readoutcache.h"

#include "raster/backdrop.h"
#include "raster/plainraster.h"

#include <QEvent>
#include <QLCDNumber>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// Where two pictures of the same size differ.
QRect differing(const QImage &a, const QImage &b)
{
    // Both must have 32-bit pixels, as they are read as QRgb. Differences at (3,5) and (7,2) alone
    // give the rectangle with corners (3,2) and (7,5); equal pictures give a null one.
    const int w = a.width(), h = a.height();
    int left = w, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (p[x] != q[x]) {
                left = std::min(left, x);
                right = std::max(right, x);
                if (top < 0)
                    top = y;
                bottom = y;
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// An ancestor's style sheet reaches the readout but not the twin, which has no parent.
bool styleSheetAbove(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (!p->styleSheet().isEmpty())
            return true;
    return false;
}

} // namespace

// Drawn as a view that scales it would draw it there: through a painter
// whose transform Qt hands to the readout's own painting.
void ReadoutCache::renderAt(QWidget *readout, QImage &picture) const
{
    if (m_key.placement().isIdentity()) {
        readout->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        return;
    }
    QPainter p(&picture);
    p.setRenderHints(QPainter::RenderHints(m_key.hints));
    p.setTransform(m_key.placement());
    readout->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
}

ReadoutCache::ReadoutCache(QLCDNumber *readout) : QObject(readout), m_readout(readout)
{
    readout->installEventFilter(this);
}

ReadoutCache::~ReadoutCache() = default;

// True keeps the event from the readout, whose own painting then does not run. While check()
// renders the readout, m_ownDrawing lets that paint event through.
bool ReadoutCache::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_readout && event->type() == QEvent::Paint && !m_ownDrawing)
        return paint();
    return false;
}

void ReadoutCache::renew(const Key &key, const QColor &under)
{
    // Set before anything is drawn: drawnByTwin() and renderAt() take size, placement and backdrop
    // from these two.
    m_key = key;
    m_under = under;
    ++m_look;
    m_cells.clear();
    m_places = QVector<QRect>(key.digits);
    m_checked = false;
    m_unusable = false;
    if (!m_twin)
        m_twin = std::make_unique<QLCDNumber>();
    // What look() compares has to be set here as well, or the twin draws another face than the
    // readout and check() rejects it.
    QLCDNumber *t = m_twin.get();
    t->setAttribute(Qt::WA_DontShowOnScreen);
    t->setObjectName(m_readout->objectName());
    t->setStyleSheet(m_readout->styleSheet());
    t->setPalette(m_readout->palette());
    t->setFont(m_readout->font());
    t->setLayoutDirection(m_readout->layoutDirection());
    t->setEnabled(m_readout->isEnabled());
    t->setFrameShape(m_readout->frameShape());
    t->setFrameShadow(m_readout->frameShadow());
    t->setLineWidth(m_readout->lineWidth());
    t->setMidLineWidth(m_readout->midLineWidth());
    t->setSmallDecimalPoint(m_readout->smallDecimalPoint());
    t->setDigitCount(m_readout->digitCount());
    t->setSegmentStyle(m_readout->segmentStyle());
    t->setMode(QLCDNumber::Dec);
    t->resize(m_readout->size());
    m_blank = drawnByTwin(QString(key.digits, QLatin1Char(' ')));
    // Rounded inwards, with 1 taken off because QRect's far corner is inclusive: a width of 100 at
    // scale 1.5 and phase 0.5 spans 0.5 to 150.5, so the columns 1 to 149 are kept.
    const QRectF onDevice = key.placement().mapRect(QRectF(QPointF(), QSizeF(key.size)));
    m_inner = QRect(QPoint(int(std::ceil(onDevice.left())), int(std::ceil(onDevice.top()))),
                    QPoint(int(std::floor(onDevice.right())) - 1, int(std::floor(onDevice.bottom())) - 1))
              & m_blank.rect();
}

QImage ReadoutCache::drawnByTwin(const QString &text) const
{
    m_twin->display(text);
    // Opaque, on a plain backdrop: copied, not converted, onto the screen.
    QImage picture(m_key.onDevice, QImage::Format_RGB32);
    picture.fill(m_under);
    renderAt(m_twin.get(), picture);
    return picture;
}

const ReadoutCache::Cell *ReadoutCache::cell(int place, QChar digit)
{
    const auto at = qMakePair(place, digit);
    auto found = m_cells.constFind(at);
    if (found != m_cells.constEnd())
        return &*found;
    // One digit among spaces, so that what differs from m_blank is that digit's drawing alone.
    QString text(m_key.digits, QLatin1Char(' '));
    text[place] = digit;
    Cell c;
    const QImage face = drawnByTwin(text);
    c.drawn = differing(face, m_blank);
    c.picture = face.copy(c.drawn);
    // Copied as a rectangle, a digit must not reach where another
    // place's digits draw.
    for (int other = 0; other < m_places.size(); ++other)
        if (other != place && m_places[other].intersects(c.drawn))
            return nullptr;
    // Grows to hold each digit drawn here so far; a place without any has a null rectangle, which
    // intersects nothing.
    m_places[place] |= c.drawn;
    return &*m_cells.insert(at, c);
}

QVector<const ReadoutCache::Cell *> ReadoutCache::cells(const QString &text, bool *fits)
{
    QVector<const Cell *> found;
    *fits = true;
    // The index in the text is the place; a space needs no picture, since m_blank shows it
    // already.
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char(' '))
            continue;
        const Cell *c = cell(i, text[i]);
        if (!c) {
            *fits = false;
            return {};
        }
        found << c;
    }
    return found;
}

void ReadoutCache::draw(QPainter &p, QPoint at, const QVector<const Cell *> &cells) const
{
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Under a clip of several rectangles (the turned view's, of the parts
    // that moved) Qt copies an image span by span, and Qt 6 hands a tall
    // one to a pool of threads: so one rectangle of the clip at a time,
    // which it copies row by row.
    const QRegion clip = p.paintEngine()->systemClip();
    const auto copy = [&](const QRect &to, const QImage &from, QPoint source) {
        const QRegion parts = clip & to;
        if (parts.rectCount() <= 1) {
            p.drawImage(to.topLeft(), from, QRect(source, to.size()));
            return;
        }
        for (const QRect &r : parts) {
            p.save();
            p.setClipRect(r, Qt::IntersectClip);
            p.drawImage(r.topLeft(), from, QRect(source + (r.topLeft() - to.topLeft()), r.size()));
            p.restore();
        }
    };
    // Scaled, the pixels it only partly covers are left to what is under
    // it, as the readout draws nothing at its edges (checked).
    copy(m_inner.translated(at), m_blank, m_inner.topLeft());
    for (const Cell *c : cells)
        copy(c->drawn.translated(at), c->picture, QPoint());
}

std::optional<MovingParts> ReadoutCache::movingParts() const
{
    // Once checked, every digit has been drawn at every place, and the
    // places' rectangles hold all that any of them draws.
    if (!drawsFromPictures())
        return std::nullopt;
    std::optional<Look> now = look();
    if (!now)
        return std::nullopt;
    // look() does not know the painter and leaves the placement at its defaults, so it is taken
    // from m_key and only the readout's own properties are compared.
    now->key.placeLike(m_key);
    // Its places' rectangles are the widget's own pixels only unscaled.
    if (!(now->key == m_key) || !m_key.placement().isIdentity())
        return std::nullopt;
    MovingParts parts;
    parts.look = m_look;
    for (int place = 0; place < m_places.size(); ++place) {
        // One entry for each place, blank ones included: 42 in three digits gives the states 32,
        // 52 and 50, the codes of a space, '4' and '2'.
        parts.rects << m_places[place];
        parts.states << now->text[place].unicode();
    }
    return parts;
}

std::optional<ReadoutCache::Look> ReadoutCache::look() const
{
    const QLCDNumber *r = m_readout;
    // These are cases the twin cannot repeat: text and value are read back as a whole decimal
    // number only, and renew() copies neither a style set on the widget nor its background
    // filling.
    if (r->mode() != QLCDNumber::Dec || r->value() != double(r->intValue()) || styleSheetAbove(r)
        || r->testAttribute(Qt::WA_SetStyle) || r->autoFillBackground())
        return std::nullopt;
    const QString number = QString::number(r->intValue());
    // The minus sign takes a place too: -12 does not fit two digits.
    if (number.size() > r->digitCount())
        return std::nullopt;
    const std::optional<QColor> under = backdrop(r);
    if (!under)
        return std::nullopt;
    Look look;
    look.text = number.rightJustified(r->digitCount(), QLatin1Char(' '));
    look.under = *under;
    Key &key = look.key;
    key.style = r->style();
    key.palette = r->palette().cacheKey();
    key.font = r->font();
    key.styleSheet = r->styleSheet();
    key.size = r->size();
    key.digits = r->digitCount();
    key.segmentStyle = int(r->segmentStyle());
    key.frame = r->frameStyle();
    key.lineWidth = r->lineWidth();
    key.midLineWidth = r->midLineWidth();
    key.direction = int(r->layoutDirection());
    key.smallPoint = r->smallDecimalPoint();
    key.enabled = r->isEnabled();
    key.backdrop = under->rgba();
    return look;
}

// The first face of a look against the readout's own drawing, which it
// cannot be asked for while it paints.
void ReadoutCache::check()
{
    // Cleared before the early returns, so that a later paint can queue another check.
    m_checkPosted = false;
    std::optional<Look> now = look();
    if (!now)
        return;
    // Checked where the last paint put it.
    now->key.placeLike(m_key);
    // The look may have changed since the paint that queued this; the next paint then renews the
    // pictures and queues a new check.
    if (!(now->key == m_key) || m_unusable || m_checked)
        return;
    bool fits = false;
    const QVector<const Cell *> digits = cells(now->text, &fits);
    if (!fits) {
        m_unusable = true;
        return;
    }
    QImage face(m_key.onDevice, QImage::Format_RGB32);
    face.fill(m_under);
    {
        QPainter p(&face);
        draw(p, QPoint(), digits);
    }
    // Every digit at every place, drawn once now rather than in frames.
    for (int place = 0; place < m_key.digits; ++place) {
        // The loop also meets the literal's closing null character, which the test of digit skips.
        for (const char digit : "0123456789-") {
            if (digit && !cell(place, QLatin1Char(digit))) {
                m_unusable = true;
                return;
            }
        }
    }
    // Drawn by the readout itself through the same renderAt() as the twin, so that size, scale and
    // hints agree and the comparison can be exact.
    QImage own(m_key.onDevice, QImage::Format_RGB32);
    own.fill(m_under);
    m_ownDrawing = true;
    renderAt(m_readout, own);
    m_ownDrawing = false;
    if (own != face) {
        m_unusable = true;
        return;
    }
    m_checked = true;
    // The last paint was the readout's own; this asks for one from the pictures.
    m_readout->update();
}

// False leaves the event to the readout. The painter here is local, so it has ended by the time
// the readout opens its own.
bool ReadoutCache::paint()
{
    const std::optional<Look> now = look();
    if (!now)
        return false;
    QLCDNumber *r = m_readout;
    QPainter p(r);
    if (!paintsPlainRaster(p))
        return false;
    // Copied as it is onto device pixels, scaled or not, but not turned:
    // painting in device pixels, with the readout's place in them.
    const QTransform world = p.worldTransform();
    const QTransform device = p.deviceTransform();
    // The part of the mapping that follows the world transform: world, then between, gives device.
    const QTransform between = world.inverted() * device;
    if (device.type() > QTransform::TxScale || between.type() > QTransform::TxScale)
        return false;
    const QRectF onDevice = device.mapRect(QRectF(r->rect()));
    // The device pixels it touches, even partly: from 10.25 to 109.75 that is 100 pixels from 10
    // on, with a phase of 0.25. A move by whole pixels keeps the phase, and so the pictures.
    const QRect pixels = onDevice.toAlignedRect();
    Key key = now->key;
    key.scaleX = device.m11();
    key.scaleY = device.m22();
    key.phaseX = onDevice.left() - pixels.left();
    key.phaseY = onDevice.top() - pixels.top();
    key.onDevice = pixels.size();
    key.hints = int(p.renderHints());

    if (!(key == m_key) || m_blank.isNull())
        renew(key, now->under);
    if (m_unusable)
        return false;
    if (!m_checked) {
        // Several paints may come before the queued call runs; one check is enough, as it reads
        // m_key when it runs.
        if (!m_checkPosted) {
            m_checkPosted = true;
            QMetaObject::invokeMethod(this, &ReadoutCache::check, Qt::QueuedConnection);
        }
        return false;
    }
    bool fits = false;
    // Plain lookups by now: check() has drawn each character that look() can put in the text.
    const QVector<const Cell *> digits = cells(now->text, &fits);
    if (!fits) {
        m_unusable = true;
        return false;
    }
    // Cancels between, so that the whole mapping is the identity and draw() counts in device
    // pixels.
    p.setWorldTransform(between.inverted());
    draw(p, pixels.topLeft(), digits);
    return true;
}
