#ifndef SHOWNSTATE_H
#define SHOWNSTATE_H

#include <QtGlobal>

class QWidget;

// What a widget shows that a program sets with no event reaching the
// widget, which only calls update() (a button's or a label's text and
// picture, a button held down or checked, the status bar's message), over
// it and the widgets inside it, folded into one number: a different
// number, a different picture. Widgets of other kinds add nothing.
quint64 shownState(const QWidget *widget);

#endif
