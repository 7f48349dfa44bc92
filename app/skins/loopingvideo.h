#pragma once

#include <QMetaObject>
#include <QRegularExpression>
#include <QString>

#include <memory>

class QMediaPlayer;

// A muted, endlessly looping player for a remote video, and the one-time fallback from the
// object-storage bucket host to the media origin when the first load fails. A loop is fetched
// whole (through an HTTP disk cache of its own, never with an account token) and played from
// memory, so the seek to the start at every end is instant.

// The public URL prefix of the object-storage bucket: "https://pub-", exactly 32 lowercase
// hexadecimal digits, ".", the bucket domain and the "/" that ends the host. Anchored at the
// start, case-sensitive.
[[nodiscard]] QRegularExpression storageURLPatternFor(const QString &storageDomain);
// The same for the LUMAVESPER_STORAGE_DOMAIN setting.
[[nodiscard]] const QRegularExpression &storageURLPattern();
// The LUMAVESPER_MEDIA_ORIGIN setting, always ending in "/".
[[nodiscard]] QString mediaOrigin();

// videoUrl with the prefix matched by pattern replaced literally by origin, the rest (path,
// query) unchanged; videoUrl itself when the pattern does not match (no fallback).
[[nodiscard]] QString mediaFallbackURL(const QString &videoUrl, const QRegularExpression &pattern,
                                       const QString &origin);
// The same with the deployment settings.
[[nodiscard]] QString mediaFallbackURL(const QString &videoUrl);

// The state a caller keeps for one shown video. Destroying it releases the player and both
// observations.
struct LoopingVideo {
    struct DeleteLater {
        void operator()(QMediaPlayer *player) const;
    };
    // The looping player; set once start has succeeded. Has no audio output at all.
    std::unique_ptr<QMediaPlayer, DeleteLater> player;
    // Observation of the first source's failure; only set when a fallback URL exists.
    QMetaObject::Connection failed;
    // The end-of-media observer that restarts the loop; cleared by stop.
    QMetaObject::Connection looper;

    LoopingVideo();
    LoopingVideo(LoopingVideo &&) noexcept;
    LoopingVideo &operator=(LoopingVideo &&) noexcept;
    ~LoopingVideo();
};

// Creates a player for videoUrl in video (replacing what it held), arms the loop and, when the
// URL is on the storage bucket host, the fallback, and plays. Does nothing when videoUrl is not
// an absolute http or https URL. GUI thread only.
void startLoopingVideo(const QString &videoUrl, LoopingVideo &video);
// The same with an explicit fallback computation (tests, other deployments).
void startLoopingVideo(const QString &videoUrl, LoopingVideo &video,
                       const QRegularExpression &pattern, const QString &origin);
// Pauses the player and removes the loop observer. The player and the fallback observation
// stay until the state goes away.
void stopLoopingVideo(LoopingVideo &video);
