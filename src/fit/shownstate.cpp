#include "fit/shownstate.h"

#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QStatusBar>

namespace {

quint64 fold(quint64 state, quint64 value)
{
    return state * 1099511628211ull ^ value;
}

quint64 ownState(const QWidget *w, quint64 state)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
        state = fold(state, qHash(button->text()));
        state = fold(state, quint64(button->icon().cacheKey()));
        state = fold(state, quint64(button->isDown()) << 1 | quint64(button->isChecked()));
    } else if (const auto *label = qobject_cast<const QLabel *>(w)) {
        state = fold(state, qHash(label->text()));
        state = fold(state, quint64(label->pixmap(Qt::ReturnByValue).cacheKey()));
    } else if (const auto *bar = qobject_cast<const QStatusBar *>(w)) {
        state = fold(state, qHash(bar->currentMessage()));
    }
    return state;
}

quint64 treeState(const QWidget *w, quint64 state)
{
    state = ownState(w, state);
    for (const QObject *child : w->children())
        if (child->isWidgetType())
            state = treeState(static_cast<const QWidget *>(child), state);
    return state;
}

} // namespace

quint64 shownState(const QWidget *widget)
{
    return treeState(widget, 14695981039346656037ull);
}
