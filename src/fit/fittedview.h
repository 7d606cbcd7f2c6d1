#ifndef FITTEDVIEW_H
#define FITTEDVIEW_H

#include "fit/screenfit.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPointer>

class FittedForm;

// A frameless window the size of the screen that shows a form, a top-level
// window of its own, turned, scaled and centred as fit says; the rest of
// the screen is the form's own background colour. The form keeps its size
// and layout and works as before: painting, its frame pacer, keys, and
// mouse and touch input, which the view maps from the screen onto it. When
// the form closes, the view closes, so Close still ends the program.
//
// The view must be the first window of the two to exist on the platform:
// eglfs makes its first window the full-screen one and would resize the
// form instead. So make it before the form is first shown.
class FittedView : public QGraphicsView
{
    Q_OBJECT

public:
    // Borrows form, which must not have been shown yet; hands it back
    // when it goes.
    FittedView(QWidget *form, const ScreenFit &fit);
    ~FittedView() override;

    const ScreenFit &fit() const { return m_fit; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    void onSceneChanged(const QList<QRectF> &rects);

    const ScreenFit m_fit;
    QPointer<QWidget> m_form;
    QGraphicsScene m_scene;
    FittedForm *m_proxy = nullptr; // owned by the scene
    bool m_changed = false; // turned: the scene told of a change not yet asked about
};

#endif
