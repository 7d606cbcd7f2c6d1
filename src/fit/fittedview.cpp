#include "fit/fittedview.h"

#include "fit/fittedform.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

FittedView::FittedView(QWidget *form, const ScreenFit &fit) : m_fit(fit), m_form(form)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resize(fit.screen);
    // First on the platform, so that eglfs makes this the full-screen
    // window and not the form, which showing it through the proxy creates.
    create();

    // Scene and viewport are the screen, pixel for pixel: the fit lives in
    // the form's item alone, so input lands where the picture is drawn.
    const QRectF screen(QPointF(), QSizeF(fit.screen));
    m_scene.setSceneRect(screen);
    m_scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    setSceneRect(screen);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setScene(&m_scene);

    // The form's own background around it: the bands read as part of the
    // dashboard rather than as a frame, under either style's colour.
    setBackgroundBrush(form->palette().color(QPalette::Window));
    viewport()->setAutoFillBackground(false);
    // The view paints every pixel of its viewport itself, so nothing is
    // filled under it first, and pixels it leaves alone keep the last
    // frame's picture.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Text, dials and the styles' cached pixmaps drawn at a fractional
    // scale or turned stay smooth instead of jagged.
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    // Turned, the form says what to repaint: a frame's changes are small
    // parts far apart, and the scene, its signal connected, only tells
    // that the form changed.
    if (fit.angle != 0) {
        setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
        connect(&m_scene, &QGraphicsScene::changed, this, &FittedView::onSceneChanged);
    }

    m_proxy = new FittedForm(fit);
    m_proxy->setWidget(form);
    m_scene.addItem(m_proxy);
    // Keys typed on the view go to the proxy, and on to the form's focus
    // widget. As a window the form would focus its first widget when
    // activated; the proxy only passes focus on to a widget that had it.
    // Focusing that widget makes the proxy the scene's focus item too.
    if (!form->focusWidget()) {
        for (QWidget *w = form->nextInFocusChain(); w && w != form; w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(form)) {
                w->setFocus(Qt::ActiveWindowFocusReason);
                break;
            }
        }
    }
    form->installEventFilter(this);
}

FittedView::~FittedView()
{
    if (m_form) {
        m_form->removeEventFilter(this);
        // Without this the proxy would delete the form with the scene.
        m_proxy->setWidget(nullptr);
    }
}

void FittedView::onSceneChanged(const QList<QRectF> &rects)
{
    if (rects.isEmpty() || m_changed)
        return;
    m_changed = true;
    // Asked of the form just before the window repaints, so that what it
    // tells is what that repaint draws.
    QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

bool FittedView::event(QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest && m_changed) {
        m_changed = false;
        const QRegion repaint = m_proxy->toRepaint();
        if (!repaint.isEmpty())
            viewport()->update(repaint);
    }
    return QGraphicsView::event(event);
}

void FittedView::paintEvent(QPaintEvent *event)
{
    // The viewport is the screen, pixel for pixel.
    if (m_fit.angle != 0)
        m_proxy->setExposed(event->region());
    QGraphicsView::paintEvent(event);
}

bool FittedView::eventFilter(QObject *watched, QEvent *event)
{
    // Only Close hides the form: nothing is left to show.
    if (watched == m_form && event->type() == QEvent::Hide)
        close();
    return false;
}

void FittedView::drawBackground(QPainter *painter, const QRectF &rect)
{
    // A turned form covers its place with opaque pixels, and keeps those
    // that did not change as they are: only the bands around it need the
    // background.
    if (m_fit.angle == 0) {
        QGraphicsView::drawBackground(painter, rect);
        return;
    }
    const QRegion bands = QRegion(rect.toAlignedRect()) - m_fit.target.toAlignedRect();
    for (const QRect &r : bands)
        painter->fillRect(r, backgroundBrush());
}
