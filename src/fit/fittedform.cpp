#include "fit/fittedform.h"

#include "fit/shownstate.h"
#include "fit/turnpixels.h"
#include "fit/widgetarea.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The largest band of the form's background rendered at once, in pixels.
constexpr int kBandPixels = 32 * 1024;

} // namespace

FittedForm::FittedForm(const ScreenFit &fit) : m_fit(fit)
{
    setTransform(fit.transform);
    // The fit without its scale: from the upright picture's pixels.
    m_turn.rotate(fit.angle);
    m_turn *= QTransform::fromTranslate(fit.transform.dx(), fit.transform.dy());
}

QRect FittedForm::onScreen(const QRect &inForm) const
{
    return m_fit.transform.mapRect(QRectF(inForm)).toAlignedRect();
}

QRegion FittedForm::changedOnScreen(const WidgetPart &part, const MovingParts &now) const
{
    const auto before = m_parts.constFind(part.widget);
    const std::optional<QRegion> changed =
        before != m_parts.constEnd() ? changedBetween(*before, now) : std::nullopt;
    if (!changed)
        return onScreen(part.rect);
    const QPoint at = part.widget->mapTo(widget(), QPoint());
    QRegion shown;
    for (const QRect &r : *changed) {
        const QRect inForm = r.translated(at) & part.rect;
        if (!inForm.isEmpty())
            shown += onScreen(inForm);
    }
    return shown;
}

QRegion FittedForm::toRepaint()
{
    const QWidget *form = widget();
    if (!form || m_fit.angle == 0)
        return QRegion();
    const QRect target = m_fit.target.toAlignedRect();
    // Outside its widgets the form shows its background, which changes
    // only with the form's own look or where a widget moved, came or went.
    const QVector<WidgetPart> widgets = widgetArea(form);
    if (m_formChanged || m_widgets.isEmpty()) {
        m_formChanged = false;
        m_othersChanged = false;
        for (const WidgetPart &w : widgets)
            if (!movingPartsOf(w.widget))
                m_shown.insert(w.widget, shownState(w.widget));
        return target;
    }
    QRegion repaint;
    if (widgets != m_widgets) {
        for (const WidgetPart &before : std::as_const(m_widgets)) {
            if (!widgets.contains(before)) {
                repaint += onScreen(before.rect);
                m_parts.remove(before.widget);
                m_shown.remove(before.widget);
            }
        }
        for (const WidgetPart &now : widgets) {
            if (!m_widgets.contains(now)) {
                repaint += onScreen(now.rect);
                m_parts.remove(now.widget);
            }
        }
        m_widgets = widgets;
        watchOthers(widgets);
    }
    for (const WidgetPart &w : widgets) {
        const std::optional<MovingParts> now = movingPartsOf(w.widget);
        if (!now) {
            const quint64 shown = shownState(w.widget);
            const auto before = m_shown.constFind(w.widget);
            if (m_othersChanged || before == m_shown.constEnd() || *before != shown)
                repaint += onScreen(w.rect);
            m_shown.insert(w.widget, shown);
            continue;
        }
        const QRegion changed = changedOnScreen(w, *now);
        // Scaled, the pixels around a part are not known to be the same
        // at every state: the whole widget is drawn again.
        repaint += tellsParts() || changed.isEmpty() ? changed : QRegion(onScreen(w.rect));
        m_parts.insert(w.widget, *now);
    }
    m_othersChanged = false;
    repaint &= target;
    m_asked = !repaint.isEmpty();
    return repaint;
}

void FittedForm::watchOthers(const QVector<WidgetPart> &widgets)
{
    for (const WidgetPart &w : widgets) {
        if (movingPartsOf(w.widget))
            continue;
        auto *other = const_cast<QWidget *>(w.widget);
        other->installEventFilter(this);
        for (QWidget *inside : other->findChildren<QWidget *>())
            inside->installEventFilter(this);
    }
}

bool FittedForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget()) {
        switch (event->type()) {
        case QEvent::ActivationChange:
        case QEvent::EnabledChange:
        case QEvent::FontChange:
        case QEvent::LanguageChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::LocaleChange:
        case QEvent::PaletteChange:
        case QEvent::Resize:
        case QEvent::StyleChange:
        case QEvent::WindowStateChange:
            m_formChanged = true;
            break;
        default:
            break;
        }
    } else if (event->type() != QEvent::Paint) {
        // A widget that tells nothing changes with what happens to it or
        // in it: input, focus, its state and looks, its own timers.
        m_othersChanged = true;
        if (event->type() == QEvent::ChildAdded)
            m_widgets.clear();
    }
    return QGraphicsProxyWidget::eventFilter(watched, event);
}

void FittedForm::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    QWidget *form = widget();
    const QRegion exposed = m_exposed;
    m_exposed = QRegion();
    if (!form || !form->isVisible())
        return;
    if (m_fit.angle == 0) {
        const QRect changed = option->exposedRect.toAlignedRect() & form->rect();
        if (!changed.isEmpty())
            form->render(painter, changed.topLeft(), changed);
        return;
    }

    const QRect target = m_fit.target.toAlignedRect();
    const QRegion drawn =
        (exposed.isEmpty() ? QRegion(onScreen(option->exposedRect.toAlignedRect() & form->rect())) : exposed) & target;
    if (drawn.isEmpty())
        return;

    // Right after the form was asked, it has the widgets as they are, and
    // what it told is what this draws. Otherwise, as when the screen
    // repaints a part of itself, what each widget that tells its parts
    // shows now is what the screen shows once this is drawn, and a part
    // that moved outside what is drawn is repainted next.
    const bool asked = m_asked;
    m_asked = false;
    const QVector<WidgetPart> widgets = asked ? m_widgets : widgetArea(form);
    if (!asked) {
        if ((QRegion(target) - drawn).isEmpty() && widgets != m_widgets) {
            m_widgets = widgets;
            watchOthers(widgets);
        }
        QRegion missed;
        for (const WidgetPart &w : widgets) {
            if (const std::optional<MovingParts> now = movingPartsOf(w.widget)) {
                missed += changedOnScreen(w, *now) - drawn;
                m_parts.insert(w.widget, *now);
            }
        }
        if (!missed.isEmpty() && scene())
            for (QGraphicsView *view : scene()->views())
                view->viewport()->update(missed);
    }

    // Upright: the picture's pixels are the form's coordinates times the
    // scale, and turned they are the screen's.
    const QTransform scale = QTransform::fromScale(m_fit.scale, m_fit.scale);
    const QRect upright(QPoint(), scale.mapRect(QRectF(form->rect())).toAlignedRect().size());
    const QTransform back = m_turn.inverted();
    QRegion rest;
    for (const QRect &r : drawn)
        rest += back.mapRect(QRectF(r)).toAlignedRect() & upright;

    painter->save();
    painter->resetTransform();
    // Widget by widget, each on a picture the widget's size: Qt draws a
    // curve that runs far past the picture it is drawn on a little
    // differently where it comes in. What remains is the form's
    // background, drawn in bands.
    for (const WidgetPart &w : widgets) {
        const QRect inUpright = scale.mapRect(QRectF(w.rect)).toAlignedRect() & upright;
        const QRegion part = rest & inUpright;
        if (part.isEmpty())
            continue;
        drawPart(painter, part, inUpright);
        rest -= inUpright;
    }
    if (!rest.isEmpty()) {
        const QRect bounds = rest.boundingRect();
        const int rows = std::max(1, kBandPixels / bounds.width());
        for (int top = bounds.top(); top <= bounds.bottom(); top += rows) {
            const QRect band = QRect(bounds.left(), top, bounds.width(), rows) & bounds;
            const QRegion part = rest & band;
            if (!part.isEmpty())
                drawPart(painter, part, band);
        }
    }
    painter->restore();
}

void FittedForm::drawPart(QPainter *painter, const QRegion &inUpright, const QRect &piece)
{
    QWidget *form = widget();
    const bool unscaled = m_fit.scale == 1.0;
    // At scale 1 the upright picture is the window's own, drawn as the
    // window draws itself; the view's smoothing is for other scales.
    const QPainter::RenderHints hints = unscaled ? QPainter::RenderHints() : painter->renderHints();
    const QTransform scale = QTransform::fromScale(m_fit.scale, m_fit.scale);

    QRegion source;
    if (unscaled) {
        source = inUpright;
    } else {
        // Scaled, each pixel is rendered from all of the form that covers
        // it, with a few pixels more around it, so that it comes out as a
        // whole picture has it.
        const int margin = int(std::ceil(2.0 / m_fit.scale));
        for (const QRect &r : inUpright) {
            const QRectF inForm(r.x() / m_fit.scale, r.y() / m_fit.scale, r.width() / m_fit.scale,
                                r.height() / m_fit.scale);
            source += inForm.toAlignedRect().adjusted(-margin, -margin, margin, margin);
        }
    }
    source &= form->rect();
    if (source.isEmpty())
        return;
    if (m_scratch.width() < piece.width() || m_scratch.height() < piece.height())
        m_scratch = QImage(piece.size().expandedTo(m_scratch.size()), QImage::Format_RGB32);
    {
        QPainter p(&m_scratch);
        // Where the form only partly covers a pixel, at its edge, the
        // screen shows it over its background, the form's colour.
        if (!unscaled)
            p.fillRect(QRect(QPoint(), piece.size()), form->palette().color(QPalette::Window));
        p.setRenderHints(hints);
        p.setTransform(scale * QTransform::fromTranslate(-piece.left(), -piece.top()));
        form->render(&p, source.boundingRect().topLeft(), source);
    }
    for (const QRect &r : inUpright)
        drawTurned(painter, r.translated(-piece.topLeft()), r.topLeft());
}

// A piece of the scratch picture, which shows the upright picture at
// uprightAt, turned onto the screen.
void FittedForm::drawTurned(QPainter *painter, const QRect &inScratch, QPoint uprightAt)
{
    const QRect onScreen = m_turn.mapRect(QRectF(QRect(uprightAt, inScratch.size()))).toAlignedRect();
    // Straight into a device of the same pixels, at whole pixels: what is
    // drawn lies inside what the device repaints.
    const QPaintDevice *device = painter->paintEngine() ? painter->paintEngine()->paintDevice() : nullptr;
    const QTransform toDevice = painter->deviceTransform();
    if (device && device->devType() == QInternal::Image && toDevice.type() <= QTransform::TxTranslate
        && m_turn.dx() == std::floor(m_turn.dx()) && m_turn.dy() == std::floor(m_turn.dy())) {
        auto *image = const_cast<QImage *>(static_cast<const QImage *>(device));
        const QPoint at = toDevice.map(onScreen.topLeft());
        if (toDevice.dx() == std::floor(toDevice.dx()) && toDevice.dy() == std::floor(toDevice.dy())
            && turnInto(m_scratch, inScratch, m_fit.angle, *image, at))
            return;
    }

    // Otherwise in slices, so that the turned buffer stays small, each
    // clipped to one rectangle, where Qt copies images fastest.
    painter->save();
    painter->setClipRect(onScreen, Qt::IntersectClip);
    // At most this many pixels a slice.
    const int slicePixels = 16 * 1024;
    const bool byRows = m_fit.angle == 180;
    const int across = byRows ? inScratch.width() : inScratch.height();
    const int step = std::max(1, slicePixels / std::max(1, across));
    const int length = byRows ? inScratch.height() : inScratch.width();
    const QPoint toUpright = uprightAt - inScratch.topLeft();
    for (int at = 0; at < length; at += step) {
        const int n = std::min(step, length - at);
        const QRect slice = byRows ? QRect(inScratch.left(), inScratch.top() + at, inScratch.width(), n)
                                   : QRect(inScratch.left() + at, inScratch.top(), n, inScratch.height());
        const QSize part = byRows ? slice.size() : slice.size().transposed();
        if (m_turned.width() < part.width() || m_turned.height() < part.height())
            m_turned = QImage(part.expandedTo(m_turned.size()), m_scratch.format());
        turnInto(m_scratch, slice, m_fit.angle, m_turned, QPoint());
        painter->drawImage(m_turn.mapRect(QRectF(slice.translated(toUpright))).topLeft(), m_turned,
                           QRect(QPoint(), part));
    }
    painter->restore();
}
