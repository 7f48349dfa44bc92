#pragma once

#include "app/session/session.h"
#include "app/ui/screens/screenstate.h"

#include <QColor>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// One presentation of a skin's detail sheet: the skin, whether it is on the chart or waiting to
// go there, whether it was sent from this sheet, and the one action, "Use on my chart".
class SkinDetailState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    // The skin's index in the catalog.
    Q_PROPERTY(int skin READ skin WRITE setSkin NOTIFY skinChanged)
    Q_PROPERTY(QString skinId READ skinId NOTIFY skinChanged)
    // Shown where no live preview can start.
    Q_PROPERTY(QUrl posterUrl READ posterUrl NOTIFY skinChanged)
    Q_PROPERTY(QString name READ name NOTIFY skinChanged)
    Q_PROPERTY(QString rarity READ rarity NOTIFY skinChanged)
    Q_PROPERTY(QColor rarityColor READ rarityColor NOTIFY skinChanged)
    Q_PROPERTY(bool onChart READ onChart NOTIFY badgeChanged)
    Q_PROPERTY(bool next READ next NOTIFY badgeChanged)
    Q_PROPERTY(bool sent READ sent NOTIFY sentChanged)
    // The "Sent to …" label: after a send from this sheet, or while the skin waits to go on.
    Q_PROPERTY(bool sentLabelShown READ sentLabelShown NOTIFY sentLabelShownChanged)
    Q_PROPERTY(Action action READ action NOTIFY actionChanged)

public:
    enum class Action { UseOnChart, ShowChart, OnChartNow };
    Q_ENUM(Action)

    using ScreenState::ScreenState;

    [[nodiscard]] int skin() const { return m_skin; }
    void setSkin(int index);
    [[nodiscard]] QString skinId() const;
    [[nodiscard]] QUrl posterUrl() const;
    [[nodiscard]] QString name() const;
    [[nodiscard]] QString rarity() const;
    [[nodiscard]] QColor rarityColor() const;
    [[nodiscard]] bool onChart() const { return m_onChart; }
    [[nodiscard]] bool next() const { return m_next; }
    [[nodiscard]] bool sent() const { return m_sent; }
    [[nodiscard]] bool sentLabelShown() const { return m_sent || next(); }
    [[nodiscard]] Action action() const;

    // Sends the skin to the browser (again, with a new time, after the first send). Does
    // nothing while the skin is on the chart.
    Q_INVOKABLE void use();

Q_SIGNALS:
    void skinChanged();
    void badgeChanged();
    void sentChanged();
    void sentLabelShownChanged();
    void actionChanged();

protected:
    void sessionReplaced() override;

private:
    // Reads the badge from the session and emits what moved since the last reading.
    void refresh();
    // A pick the record does not hold was not sent: the sheet says only what happened.
    void pickFailed(Session::RecordWrite operation);
    void setSent(bool sent);

    int m_skin = -1;
    bool m_sent = false;
    bool m_sending = false;
    bool m_sendFailed = false;
    bool m_onChart = false;
    bool m_next = false;
};
