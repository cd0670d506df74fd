#pragma once

#include "downloadManager/SavedDownloadRecord.h"
#include "platform/LaterDelete.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

namespace varn {

namespace platform {
class HttpRequest;
struct HttpFailure;
} // namespace platform

// Whether another URL serves the file whose bytes a saved download holds, before the download
// goes on from it. The size alone cannot tell: two files of one size would be spliced into one.
// A few stretches of the bytes held (up to kMaxSamples, each at most kSampleBytes, among them
// the first and the last bytes held) are asked of the URL at the same offsets and compared.
//
// `passed` when every stretch the URL answered is the same, when nothing is held yet, and when
// the URL answers a stretch with the whole file (it ignores ranges: then no part but the one
// from byte 0 can use its answers, and that one starts over, so nothing can be spliced).
// `refused` with words for the user when a stretch differs, or when the URL's bytes could not
// be had (an error status, a wrong range, the network). Exactly one of the two is raised, once;
// nothing is written anywhere.
class HeldBytesCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxSamples = 4;
    static constexpr qint64 kSampleBytes = 16 * 1024;
    static constexpr int kAttempts = 3; // per stretch, for network failures

    // A stretch of the download's bytes: where it sits in the file and what is held there.
    struct Sample {
        quint64 offset = 0;
        QByteArray held;
    };

    // The stretches to compare, read from the files the record names, in offset order. Only the
    // bytes each entry counts are taken; what cannot be read is left out.
    static QList<Sample> samplesOf(const SavedDownloadRecord& record);

    // `url` as the download requests it; `fileSize` the size the record describes.
    HeldBytesCheck(QString url, QList<Sample> samples, quint64 fileSize, QObject* parent = nullptr);
    ~HeldBytesCheck() override;

    void start();

signals:
    void passed();
    void refused(const QString& reason);

private:
    void askNext();
    void onCompleted();
    void onFailed(const platform::HttpFailure& failure);
    void finishRequest();
    void refuse(const QString& reason);

    QString m_url;
    QList<Sample> m_samples;
    quint64 m_fileSize;
    int m_next = 0;                                      // the stretch being asked for
    int m_attempts = 0;                                  // of that stretch
    platform::LaterPtr<platform::HttpRequest> m_request; // let go of inside its own signals
    bool m_done = false;
};

} // namespace varn
