#pragma once

#include "app/video/loopingvideo.h"

#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlparserstatus.h>

// A looping video for QML: plays `source`, switching once to `fallbackSource` when the first
// load fails, from the moment it is complete for as long as it exists. A new source starts a
// new player; an empty or unusable one plays nothing.
class LoopVideo : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString fallbackSource READ fallbackSource WRITE setFallbackSource NOTIFY
                   fallbackSourceChanged)
    // The player of the current source; null until one has started.
    Q_PROPERTY(QMediaPlayer *player READ player NOTIFY playerChanged)

public:
    using QObject::QObject;

    [[nodiscard]] QString source() const { return m_source; }
    void setSource(const QString &source);
    [[nodiscard]] QString fallbackSource() const { return m_fallbackSource; }
    void setFallbackSource(const QString &fallbackSource);
    [[nodiscard]] QMediaPlayer *player() const { return m_video.player.get(); }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void sourceChanged();
    void fallbackSourceChanged();
    void playerChanged();

private:
    void restart();

    QString m_source;
    QString m_fallbackSource;
    LoopingVideo m_video;
    bool m_complete = false;
};
