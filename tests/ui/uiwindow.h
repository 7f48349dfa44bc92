#pragma once

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QtTest>

#include <functional>

// Finding things in a real window of the app: by object name or by accessible name, whether
// they are shown, and whether they lie inside every scrolling view around them.
namespace UiWindow {

// Walks both the object tree and the item tree: a Repeater's delegates and a popup's content
// sit only in the item tree.
inline QObject *search(QObject *from, const std::function<bool(QObject *)> &match,
                       QSet<QObject *> &seen)
{
    if (!from || seen.contains(from))
        return nullptr;
    seen.insert(from);
    if (match(from))
        return from;
    for (QObject *child : from->children()) {
        if (QObject *hit = search(child, match, seen))
            return hit;
    }
    if (auto *item = qobject_cast<QQuickItem *>(from)) {
        for (QQuickItem *child : item->childItems()) {
            if (QObject *hit = search(child, match, seen))
                return hit;
        }
    }
    return nullptr;
}

inline QObject *search(QQuickWindow *window, const std::function<bool(QObject *)> &match)
{
    if (!window)
        return nullptr;
    QSet<QObject *> seen;
    if (QObject *hit = search(window, match, seen))
        return hit;
    return search(window->contentItem(), match, seen);
}

template<typename T = QQuickItem>
T *find(QQuickWindow *window, const QString &name)
{
    return qobject_cast<T *>(
        search(window, [&name](QObject *o) { return o->objectName() == name; }));
}

// The item is on screen: visible all the way up and not faded out.
inline bool shown(QQuickItem *item)
{
    if (!item || !item->isVisible())
        return false;
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (i->opacity() < 0.99)
            return false;
    }
    return true;
}

// Whether the keyboard reaches window: it is the active window. A compositor without a seat (the
// headless Weston of the Wayland runs) never makes any window active, so keys reach none.
inline bool keyboardReaches(QWindow *window)
{
    return QTest::qWaitFor([window] { return window->isActive(); }, 5000);
}

// Clicks the middle of item once it is shown and enabled.
inline void click(QQuickWindow *window, QQuickItem *item)
{
    QVERIFY(item);
    QTRY_VERIFY(shown(item) && item->isEnabled());
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

// The shown item named `name`, where hidden ones share the name (the buttons of two alerts).
inline QQuickItem *findShown(QQuickWindow *window, const QString &name)
{
    return qobject_cast<QQuickItem *>(search(window, [&name](QObject *o) {
        auto *item = qobject_cast<QQuickItem *>(o);
        return item && item->objectName() == name && shown(item);
    }));
}

inline QString accessibleName(QObject *object)
{
    QAccessibleInterface *a = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    return a ? a->text(QAccessible::Name) : QString();
}

// The shown item whose accessible name is `name`.
inline QQuickItem *findNamed(QQuickWindow *window, const QString &name)
{
    return qobject_cast<QQuickItem *>(search(window, [&name](QObject *o) {
        auto *item = qobject_cast<QQuickItem *>(o);
        return item && shown(item) && accessibleName(item) == name;
    }));
}

// The item lies wholly inside the window and inside each scrolling view that holds it.
inline bool inView(QQuickItem *item)
{
    if (!item || !item->window())
        return false;
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (!QRectF(0, 0, item->window()->width(), item->window()->height()).contains(rect))
        return false;
    for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
        if (view->inherits("QQuickFlickable")
            && !view->mapRectToScene(QRectF(0, 0, view->width(), view->height())).contains(rect))
            return false;
    }
    return true;
}

// The focus ring of a focused control is drawn: the FocusRing in its own item tree (its
// background's or its own).
inline bool ringShown(QQuickItem *item)
{
    QSet<QObject *> seen;
    auto *ring = qobject_cast<QQuickItem *>(search(
        item, [](QObject *o) { return o->objectName() == QLatin1String("focusRing"); }, seen));
    return ring && ring->isVisible();
}

} // namespace UiWindow
