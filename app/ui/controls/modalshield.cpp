#include "controls/modalshield.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickWindow>

namespace {

// The shield as assistive tools see it: a pane with nothing in it and nothing shown.
class ShieldAccessible : public QAccessibleObject
{
public:
    explicit ShieldAccessible(ModalShield *shield)
        : QAccessibleObject(shield)
    {
    }

    ModalShield *shield() const { return static_cast<ModalShield *>(object()); }

    QWindow *window() const override { return shield()->window(); }
    QAccessibleInterface *parent() const override
    {
        QQuickWindow *window = shield()->window();
        return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Pane; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = true;
        state.offscreen = true;
        return state;
    }
    QRect rect() const override
    {
        const ModalShield *item = shield();
        if (!item->window())
            return {};
        const QPointF origin = item->mapToGlobal(QPointF(0, 0));
        return QRect(origin.toPoint(), QSize(int(item->width()), int(item->height())));
    }
};

QAccessibleInterface *shieldFactory(const QString &, QObject *object)
{
    if (auto *shield = qobject_cast<ModalShield *>(object))
        return new ShieldAccessible(shield);
    return nullptr;
}

} // namespace

ModalShield::ModalShield(QQuickItem *parent)
    : QQuickItem(parent)
{
    // The last factory installed is asked first, ahead of Qt Quick's own, which answers for
    // every item.
    QAccessible::installFactory(shieldFactory);
}

void ModalShield::setCovered(bool covered)
{
    if (m_covered == covered)
        return;
    m_covered = covered;
    Q_EMIT coveredChanged();
    // Tools that keep a copy of the tree read the window's children again.
    if (QQuickWindow *w = window()) {
        QAccessibleEvent event(w, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}
