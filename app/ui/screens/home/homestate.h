#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "app/session/browserinfo.h"
#include "app/session/session.h"
#include "app/ui/screens/screenstate.h"

// The Home screen's work: an account refresh when it first appears, and its refresh command
// (re-read the shared record, then refresh the account).
class HomeState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool seenOnChart READ seenOnChart NOTIFY seenOnChartChanged)
    Q_PROPERTY(QString heroTitle READ heroTitle NOTIFY seenOnChartChanged)

public:
    explicit HomeState(QObject *parent = nullptr);

    [[nodiscard]] bool seenOnChart() const;
    [[nodiscard]] QString heroTitle() const;

    Q_INVOKABLE void appeared();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openChart();

Q_SIGNALS:
    void seenOnChartChanged();

protected:
    void sessionReplaced() override;

private:
    const BrowserInfo m_browser;
    bool m_appeared = false;
};
