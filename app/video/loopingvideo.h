#pragma once

#include <QMetaObject>
#include <QString>

#include <memory>

class QMediaPlayer;

// A muted, endlessly looping player for a remote video, and the one-time switch to a fallback
// URL when the first load fails. A loop is fetched whole (through an HTTP disk cache of its
// own, never with an account token) and played from memory, so the seek to the start at every
// end is instant.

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

// Creates a player for videoUrl in video (replacing what it held), arms the loop and, when
// fallback is another absolute http or https URL, the one switch to it should the first load
// fail, and plays. Does nothing when videoUrl is not an absolute http or https URL. GUI thread
// only.
void startLoopingVideo(const QString &videoUrl, const QString &fallback, LoopingVideo &video);
// A loop's fetch ends when its host sends fewer than a few kilobytes within this time (first
// bytes included), when its body passes 48 MB and when it follows more than a few redirects;
// then the fallback, when armed, takes over once. 5 s; tests shorten it.
void setLoopStallTimeout(int ms);
// Pauses the player and removes the loop observer. The player and the fallback observation
// stay until the state goes away.
void stopLoopingVideo(LoopingVideo &video);
