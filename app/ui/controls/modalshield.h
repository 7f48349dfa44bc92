#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// What lies under a modal sheet or alert. While `covered`, assistive tools find it empty and
// not showing, so a screen reader's review cannot wander behind the dialog; the drawing is not
// touched. Qt Quick lifts the children of an item marked `Accessible.ignored` up to its parent
// instead of hiding them, so the item says "no children" itself; in QML it is marked ignored
// while uncovered, where it is meant to be transparent.
class ModalShield : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool covered READ covered WRITE setCovered NOTIFY coveredChanged)

public:
    explicit ModalShield(QQuickItem *parent = nullptr);

    [[nodiscard]] bool covered() const { return m_covered; }
    void setCovered(bool covered);

Q_SIGNALS:
    void coveredChanged();

private:
    bool m_covered = false;
};
