#include "fit/fittedform.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

FittedForm::FittedForm(const ScreenFit &fit) : m_fit(fit)
{
    setTransform(fit.transform);
}

void FittedForm::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    QWidget *form = widget();
    if (!form || !form->isVisible())
        return;

    // The scene keeps one rectangle of the form to repaint.
    const QRect changed = option->exposedRect.toAlignedRect() & form->rect();
    if (changed.isEmpty())
        return;
    if (m_fit.angle == 0) {
        form->render(painter, changed.topLeft(), changed);
        return;
    }

    // Upright: image pixels are the form's coordinates times the scale.
    const QTransform scale = QTransform::fromScale(m_fit.scale, m_fit.scale);
    const QSize size = scale.mapRect(QRectF(form->rect())).toAlignedRect().size();
    if (m_upright.size() != size) {
        m_upright = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_upright.fill(Qt::transparent);
    }
    const QRect inUpright = scale.mapRect(QRectF(changed)).toAlignedRect() & m_upright.rect();
    {
        QPainter upright(&m_upright);
        upright.setRenderHints(painter->renderHints());
        upright.setClipRect(inUpright);
        upright.setTransform(scale);
        form->render(&upright, changed.topLeft(), changed);
    }

    // Then a quarter turn and a shift by whole pixels put it on the
    // screen; QImage turns by quarters without resampling.
    QTransform turn;
    turn.rotate(m_fit.angle);
    const QTransform toScreen = turn * QTransform::fromTranslate(m_fit.transform.dx(), m_fit.transform.dy());
    painter->save();
    painter->resetTransform();
    painter->drawImage(toScreen.mapRect(QRectF(inUpright)).topLeft(), m_upright.copy(inUpright).transformed(turn));
    painter->restore();
}
